#pragma once
// Documents a person keeps outside the application: a receipt of one transaction (a picture and
// a PDF, the picture also on the clipboard) and plain files such as an export. The device puts
// them where documents go (the desktop: a folder of the Documents folder) and reports once, on
// the main thread, what it wrote and where.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// What a receipt shows, top to bottom; the device only draws it.
struct Receipt {
    struct Row {
        std::string caption;
        std::string value;
        bool operator==(const Row&) const = default;
    };
    std::string title;
    std::string amount;  // as the screen shows it, "150.000 VNĐ"
    bool paid = true;    // the amount in the paid colour, else the refused one
    std::string code;    // "PG - 98765"
    std::vector<Row> rows;
    // The name the files are offered under, without folder or extension.
    std::string fileName;
    bool operator==(const Receipt&) const = default;
};

struct SavedDocument {
    bool cancelled = false;  // the person said no
    std::string error;       // why nothing (or not everything) was written; "" on success
    std::vector<std::filesystem::path> files;
    std::string where;       // the folder, as a person finds it ("Documents/farepay"); "" if unsaid
    bool ok() const { return !cancelled && error.empty(); }
};

class DocumentSaver {
public:
    using Done = std::function<void(const SavedDocument&)>;
    virtual ~DocumentSaver() = default;
    // The receipt as NAME.png and NAME.pdf side by side, the picture copied to the clipboard.
    virtual void saveReceipt(const Receipt& receipt, Done done) = 0;
    // `bytes` as one file offered as `fileName` (with its extension).
    virtual void saveFile(const std::string& fileName, const std::string& bytes, Done done) = 0;
};

// Keeps what it is given instead of writing it (tests, headless runs); answers with the
// cancellation or the error it is told to.
class MemoryDocumentSaver : public DocumentSaver {
public:
    struct File {
        std::string fileName;
        std::string bytes;
    };
    void saveReceipt(const Receipt& receipt, Done done) override;
    void saveFile(const std::string& fileName, const std::string& bytes, Done done) override;

    std::vector<Receipt> receipts() const;
    std::vector<File> files() const;
    // Every later save answers this way ("" error and no cancel: success).
    void answerWith(bool cancelled, std::string error);

private:
    SavedDocument answer(const std::string& name);

    mutable std::mutex mutex_;
    std::vector<Receipt> receipts_;
    std::vector<File> files_;
    bool cancel_ = false;
    std::string error_;
};

}  // namespace platform
