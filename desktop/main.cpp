// farepay on the desktop: the phone application in a phone-sized window.

#include <QApplication>
#include <QIcon>

#include <csignal>
#include <iostream>

#include "desktop/CommandLine.h"
#include "desktop/DesktopApp.h"
#include "desktop/PhoneWindow.h"
#include "desktop/QuitOnSignals.h"

// The command line is answered before QApplication exists, so such a run needs no display.
// DesktopApp is declared after the QApplication, so it is also destroyed before it, as widgets
// require.
int main(int argc, char** argv) {
    if (auto status = desktop::answerCommandLine(argc, argv, std::cout)) return *status;
    QApplication::setApplicationName(QStringLiteral("farepay"));
    QApplication::setDesktopFileName(QStringLiteral("vn.farepay.farepay"));  // its desktop entry
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/images/app_icon.svg")));
    desktop::QuitOnSignals quitOnSignals({SIGTERM, SIGINT});

    desktop::DesktopApp farepay({});
    farepay.launch();
    farepay.window().show();
    return app.exec();
}
