#pragma once
// Documents on the desktop: a save dialog that starts in the user's Documents folder with the
// offered name, the receipt written as NAME.png and NAME.pdf side by side and its picture put on
// the clipboard, other files written whole or not at all (QSaveFile).

#include <QString>

#include <functional>

#include "platform/Documents.h"

namespace desktop {

class QtDocumentSaver : public platform::DocumentSaver {
public:
    // Asks where to save: the suggested path (folder and name) and a dialog filter; an empty
    // answer is a cancel. The default is QFileDialog; tests answer themselves.
    using Chooser = std::function<QString(const QString& title, const QString& suggested, const QString& filter)>;

    QtDocumentSaver();
    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }
    // Folder the dialog starts in (default: the Documents folder).
    static QString documentsFolder();

    void saveReceipt(const platform::Receipt& receipt, Done done) override;
    void saveFile(const std::string& fileName, const std::string& bytes, Done done) override;

private:
    Chooser chooser_;
};

}  // namespace desktop
