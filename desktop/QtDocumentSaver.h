#pragma once
// Documents on the desktop, written without asking: into the folder `farepay` of the user's
// Documents folder (made when missing), under the offered name, never over an earlier file (a
// taken name gets " (2)", " (3)", …). The receipt is NAME.png and NAME.pdf side by side with its
// picture put on the clipboard; other files are written whole or not at all (QSaveFile).

#include <QString>

#include <functional>

#include "platform/Documents.h"

namespace desktop {

class QtDocumentSaver : public platform::DocumentSaver {
public:
    // The folder the application's documents go in.
    static constexpr const char* kFolderName = "farepay";

    QtDocumentSaver() = default;
    // The user's Documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents.
    static QString userDocumentsFolder();
    // Another Documents folder (tests, screenshots); empty: the user's.
    void setDocumentsFolder(QString folder) { documents_ = std::move(folder); }
    // Where the files go: kFolderName inside the Documents folder.
    QString folder() const;

    void saveReceipt(const platform::Receipt& receipt, Done done) override;
    void saveFile(const std::string& fileName, const std::string& bytes, Done done) override;

private:
    // The folder made if missing, and how a person finds it; false (with `why`) when it cannot be made.
    bool prepareFolder(platform::SavedDocument& saved, QString& why) const;

    QString documents_;
};

// `stem` + " (n)" for the first n ≥ 2 (none at first) for which no `stem` + extension exists in
// `folder`, for every one of `extensions` (".png"): one free name for files that go together.
QString freeName(const QString& folder, const QString& stem, const QStringList& extensions);

}  // namespace desktop
