// farepay on the desktop: the phone application in a phone-sized window.

#include <QApplication>
#include <QIcon>

#include "desktop/DesktopApp.h"
#include "desktop/PhoneWindow.h"

int main(int argc, char** argv) {
    QApplication::setApplicationName(QStringLiteral("farepay"));
    QApplication::setDesktopFileName(QStringLiteral("vn.farepay.farepay"));  // its desktop entry
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/images/app_icon.svg")));

    desktop::DesktopApp farepay({});
    farepay.launch();
    farepay.window().show();
    return app.exec();
}
