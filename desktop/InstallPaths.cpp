#include "desktop/InstallPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "toolkit/LayoutLoader.h"

namespace desktop {

namespace {

// `relative` (from the program's folder, set by the build) when that folder exists.
QString besideProgram(const char* relative) {
    const QString dir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                        QString::fromUtf8(relative));
    return QFileInfo(dir).isDir() ? dir : QString();
}

}  // namespace

QString installedModuleDirectory() { return besideProgram(FAREPAY_MODULES_FROM_PROGRAM); }

void useInstalledResources() {
    const QString layouts = besideProgram(FAREPAY_LAYOUTS_FROM_PROGRAM);
    if (!layouts.isEmpty()) ui::LayoutLoader::setDirectory(layouts.toStdString());
}

}  // namespace desktop
