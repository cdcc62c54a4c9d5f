/*
 * Records receipts and files in memory and reports each save as answerWith() last set it. A
 * cancelled or failed save still gets its callback but records nothing.
 */
#include "platform/Documents.h"

namespace platform {

// Reads cancel_ and error_ without locking, so the caller must hold mutex_.
SavedDocument MemoryDocumentSaver::answer(const std::string& name) {
    SavedDocument saved;
    saved.cancelled = cancel_;
    saved.error = error_;
    if (saved.ok()) saved.files.emplace_back(name);
    return saved;
}

void MemoryDocumentSaver::saveReceipt(const Receipt& receipt, Done done) {
    SavedDocument saved;
    {
        std::lock_guard lock(mutex_);
        saved = answer(receipt.fileName + ".png");
        if (saved.ok()) {
            receipts_.push_back(receipt);
            // answer() has already listed the picture: a receipt named "r" reports r.png, then
            // r.pdf.
            saved.files.emplace_back(receipt.fileName + ".pdf");
        }
    }
    if (done) done(saved);
}

void MemoryDocumentSaver::saveFile(const std::string& fileName, const std::string& bytes, Done done) {
    SavedDocument saved;
    {
        std::lock_guard lock(mutex_);
        saved = answer(fileName);
        if (saved.ok()) files_.push_back({fileName, bytes});
    }
    // Runs outside the lock, so the callback may save again or read files().
    if (done) done(saved);
}

std::vector<Receipt> MemoryDocumentSaver::receipts() const {
    std::lock_guard lock(mutex_);
    return receipts_;
}

std::vector<MemoryDocumentSaver::File> MemoryDocumentSaver::files() const {
    std::lock_guard lock(mutex_);
    return files_;
}

void MemoryDocumentSaver::answerWith(bool cancelled, std::string error) {
    std::lock_guard lock(mutex_);
    cancel_ = cancelled;
    error_ = std::move(error);
}

}  // namespace platform
