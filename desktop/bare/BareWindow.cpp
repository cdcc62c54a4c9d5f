// The yardstick of the start-up benchmark: a bare Qt Widgets window that shows one label. It
// prints "painted" once the label has been painted, then quits.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>

#include <cstdio>

namespace {

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, [] {
                std::puts("painted");
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(o, e);
    }

private:
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Đăng nhập"));
    label.resize(390, 780);
    FirstPaint watch;
    label.installEventFilter(&watch);
    label.show();
    return app.exec();
}
