#include "desktop/QtDocumentSaver.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "desktop/ReceiptDrawing.h"

namespace desktop {

namespace {

QString askWithDialog(const QString& title, const QString& suggested, const QString& filter) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, suggested, filter);
}

platform::SavedDocument failed(const QString& why) {
    platform::SavedDocument saved;
    saved.error = why.toStdString();
    return saved;
}

platform::SavedDocument cancelled() {
    platform::SavedDocument saved;
    saved.cancelled = true;
    return saved;
}

}  // namespace

QtDocumentSaver::QtDocumentSaver() : chooser_(askWithDialog) {}

QString QtDocumentSaver::documentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

void QtDocumentSaver::saveReceipt(const platform::Receipt& receipt, Done done) {
    const QString name = QString::fromStdString(receipt.fileName);
    const QString chosen = chooser_(QStringLiteral("Lưu biên lai"), QDir(documentsFolder()).filePath(name + ".png"),
                                    QStringLiteral("Ảnh PNG và PDF (*.png)"));
    if (chosen.isEmpty()) return done(cancelled());
    // One name for both files, whatever extension was typed.
    const QFileInfo info(chosen);
    const QString base = info.dir().filePath(info.suffix().compare("png", Qt::CaseInsensitive) == 0 ||
                                                     info.suffix().compare("pdf", Qt::CaseInsensitive) == 0
                                                 ? info.completeBaseName()
                                                 : info.fileName());
    const QImage image = receiptImage(receipt);
    platform::SavedDocument saved;
    if (!image.save(base + ".png", "PNG")) return done(failed(base + ".png"));
    saved.files.emplace_back((base + ".png").toStdString());
    QString why;
    if (!writeReceiptPdf(receipt, base + ".pdf", &why)) return done(failed(base + ".pdf: " + why));
    saved.files.emplace_back((base + ".pdf").toStdString());
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setImage(image);
    done(saved);
}

void QtDocumentSaver::saveFile(const std::string& fileName, const std::string& bytes, Done done) {
    const QString name = QString::fromStdString(fileName);
    const QString suffix = QFileInfo(name).suffix();
    const QString filter = suffix.isEmpty() ? QString() : QStringLiteral("*.%1").arg(suffix);
    const QString chosen = chooser_(QStringLiteral("Lưu tệp"), QDir(documentsFolder()).filePath(name), filter);
    if (chosen.isEmpty()) return done(cancelled());
    QSaveFile file(chosen);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit())
        return done(failed(chosen + ": " + file.errorString()));
    platform::SavedDocument saved;
    saved.files.emplace_back(chosen.toStdString());
    done(saved);
}

}  // namespace desktop
