/*
 * Passes a document to the platform's saver and turns its answer into a message on the screen that
 * asked. The two entry points differ only in the saver call and the success text; without a saver
 * they alert at once and nothing is written.
 */
#include "screens/history/DocumentSaving.h"

#include <memory>

#include "app/BaseViewController.h"
#include "platform/Environment.h"

namespace documents {

namespace {

// The saver answers once; the screen may be gone by then.
platform::DocumentSaver::Done reportTo(BaseViewController& screen, std::string savedMessage) {
    // Held weakly so that a pending save does not keep a closed screen alive; an answer for such a
    // screen is dropped.
    auto weak = std::weak_ptr<BaseViewController>(
        std::dynamic_pointer_cast<BaseViewController>(screen.shared_from_this()));
    return [weak, savedMessage = std::move(savedMessage)](const platform::SavedDocument& saved) {
        auto s = weak.lock();
        if (!s || saved.cancelled) return;
        if (saved.ok()) s->showToastWithMessage(saved.where.empty() ? savedMessage : savedMessage + kSavedInto + saved.where);
        else s->showAlertView(kNotSaved + saved.error);
    };
}

}  // namespace

void saveReceipt(BaseViewController& screen, const platform::Receipt& receipt) {
    auto saver = platform::environment().documents;
    if (!saver) return screen.showAlertView(kNoSaver);
    saver->saveReceipt(receipt, reportTo(screen, kReceiptSaved));
}

void saveFile(BaseViewController& screen, const std::string& fileName, const std::string& bytes) {
    auto saver = platform::environment().documents;
    if (!saver) return screen.showAlertView(kNoSaver);
    saver->saveFile(fileName, bytes, reportTo(screen, kFileSaved));
}

}  // namespace documents
