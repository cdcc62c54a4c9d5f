/*
 * Saves receipts and other files by the same path: prepareFolder() makes the folder and fills in
 * its readable name, freeName() picks an unused name, the data is written, and `done` gets the
 * result. Each way through a save calls `done` once, before the save returns, with either the
 * written files or an error.
 */
#include "desktop/QtDocumentSaver.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStandardPaths>

#include "desktop/ReceiptDrawing.h"

namespace desktop {

namespace {

// Starts from a fresh result, so a failure carries its error but none of the folder or files
// gathered so far.
platform::SavedDocument failed(const QString& why) {
    platform::SavedDocument saved;
    saved.error = why.toStdString();
    return saved;
}

// The folder as a person finds it from their home ("Documents/farepay"); elsewhere the whole
// path, or its last two folders when that would not fit the toast's one line.
QString asFoundFromHome(const QString& folder) {
    // A folder outside home comes out as a path starting with "..", or as an absolute one when it
    // lies on another drive; both fall through to the forms below.
    const QString relative = QDir(QDir::homePath()).relativeFilePath(folder);
    if (!relative.startsWith(QLatin1String("..")) && !QDir::isAbsolutePath(relative)) return relative;
    if (folder.size() <= 32) return folder;
    const QDir dir(folder);
    // For example "/media/shared/archive/office/farepay" has 36 characters and becomes
    // "…/office/farepay", while "/srv/docs/farepay" has 17 and is returned whole above.
    return QStringLiteral("…/%1/%2").arg(QFileInfo(dir.absolutePath()).dir().dirName(), dir.dirName());
}

}  // namespace

QString freeName(const QString& folder, const QString& stem, const QStringList& extensions) {
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? stem : QStringLiteral("%1 (%2)").arg(stem).arg(n);
        bool free = true;
        // One taken extension rules the name out for all: if only "A.pdf" exists, a receipt "A" is
        // saved as "A (2).png" and "A (2).pdf".
        for (const QString& ext : extensions) free = free && !QFileInfo::exists(dir.filePath(name + ext));
        if (free) return name;
    }
}

QString QtDocumentSaver::userDocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir(QDir::homePath()).filePath(QStringLiteral("Documents")) : folder;
}

QString QtDocumentSaver::folder() const {
    return QDir(documents_.isEmpty() ? userDocumentsFolder() : documents_).filePath(QLatin1String(kFolderName));
}

bool QtDocumentSaver::prepareFolder(platform::SavedDocument& saved, QString& why) const {
    const QString at = folder();
    if (!QDir().mkpath(at)) {
        why = at;
        return false;
    }
    saved.where = asFoundFromHome(at).toStdString();
    return true;
}

void QtDocumentSaver::saveReceipt(const platform::Receipt& receipt, Done done) {
    platform::SavedDocument saved;
    QString why;
    if (!prepareFolder(saved, why)) return done(failed(why));
    const QString base = QDir(folder()).filePath(
        freeName(folder(), QString::fromStdString(receipt.fileName), {QStringLiteral(".png"), QStringLiteral(".pdf")}));
    const QImage image = receiptImage(receipt);
    if (!image.save(base + ".png", "PNG")) return done(failed(base + ".png"));
    saved.files.emplace_back((base + ".png").toStdString());
    if (!writeReceiptPdf(receipt, base + ".pdf", &why)) return done(failed(base + ".pdf: " + why));
    saved.files.emplace_back((base + ".pdf").toStdString());
    // Reached only when both files are written, so a failed save leaves the clipboard as it was.
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
    done(saved);
}

void QtDocumentSaver::saveFile(const std::string& fileName, const std::string& bytes, Done done) {
    platform::SavedDocument saved;
    QString why;
    if (!prepareFolder(saved, why)) return done(failed(why));
    const QFileInfo offered(QString::fromStdString(fileName));
    // Only the last suffix is split off, so the number goes before it: a second "data.tar.gz"
    // becomes "data.tar (2).gz". Folders in the offered name are dropped, as both ways of taking
    // the stem return the name part alone.
    const QString suffix = offered.suffix().isEmpty() ? QString() : QStringLiteral(".") + offered.suffix();
    const QString stem = suffix.isEmpty() ? offered.fileName() : offered.completeBaseName();
    const QString path = QDir(folder()).filePath(freeName(folder(), stem, {suffix}) + suffix);
    QSaveFile file(path);
    // The order matters: commit() puts the file in place and is reached only when every byte was
    // accepted. After an earlier failure QSaveFile discards its temporary file.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit())
        return done(failed(path + ": " + file.errorString()));
    saved.files.emplace_back(path.toStdString());
    done(saved);
}

}  // namespace desktop
