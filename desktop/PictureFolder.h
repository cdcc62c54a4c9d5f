#pragma once
// The folder whose pictures "Chọn ảnh mã QR" lists: the one named by FAREPAY_QR_FOLDER (make run
// points it at the demo's QR images), else the user's Pictures folder, else home. Only folders
// that exist are taken, so the list never shows a missing folder as an empty one.

#include <QString>

namespace desktop {

// The first existing folder of `requested`, `pictures`, `home` (empty values are skipped).
QString firstExistingFolder(const QString& requested, const QString& pictures, const QString& home);

// The same, from the environment and the user's standard folders.
QString pictureFolder();

}  // namespace desktop
