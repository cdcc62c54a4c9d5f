// The yardstick of the start-up benchmark: a bare Qt Widgets window that shows one label. It
// prints "painted" once the label has been painted, then quits.

#include <QApplication>
#include <QLabel>

#include "desktop/bare/FirstPaint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Đăng nhập"));
    label.resize(390, 780);
    FirstPaint watch;
    label.installEventFilter(&watch);
    label.show();
    return app.exec();
}
