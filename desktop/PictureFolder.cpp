/*
 * Takes the first candidate that is a real folder, falling back on home, which is returned without
 * a check.
 */
#include "desktop/PictureFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace desktop {

QString firstExistingFolder(const QString& requested, const QString& pictures, const QString& home) {
    for (const QString& folder : {requested, pictures}) {
        // A relative path is resolved against the current directory, so callers get an absolute
        // one.
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) return QDir(folder).absolutePath();
    }
    return home;
}

QString pictureFolder() {
    return firstExistingFolder(qEnvironmentVariable("FAREPAY_QR_FOLDER"),
                               QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), QDir::homePath());
}

}  // namespace desktop
