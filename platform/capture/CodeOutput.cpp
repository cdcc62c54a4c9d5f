/*
 * Holds what an output wants recognised and whom to tell about it. One mutex guards types,
 * delegate and queue, and the getters return copies, so the session's worker can read them while
 * another thread changes them.
 */
#include "platform/capture/CodeOutput.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/SerialQueue.h"

namespace platform::capture {

std::vector<CodeType> CodeOutput::availableCodeTypes() { return {CodeType::QR}; }

bool CodeOutput::setCodeTypes(std::vector<CodeType> types) {
    const auto available = availableCodeTypes();
    for (auto t : types) {
        if (std::find(available.begin(), available.end(), t) == available.end()) {
            log("The code type %@ cannot be recognised; only QR codes can", {codeTypeName(t)});
            return false;
        }
    }
    // Reached only when every type has passed, so a refused list leaves the old one whole. An
    // empty list passes and turns the output off.
    std::lock_guard lock(mutex_);
    types_ = std::move(types);
    return true;
}

std::vector<CodeType> CodeOutput::codeTypes() const {
    std::lock_guard lock(mutex_);
    return types_;
}

bool CodeOutput::wants(CodeType type) const {
    std::lock_guard lock(mutex_);
    return std::find(types_.begin(), types_.end(), type) != types_.end();
}

bool CodeOutput::setDelegate(std::weak_ptr<CodeOutputDelegate> delegate, std::shared_ptr<SerialQueue> queue) {
    std::lock_guard lock(mutex_);
    // An empty or expired delegate with a null queue is accepted, which clears the pair; a live
    // delegate without a queue is refused and the earlier pair is dropped too.
    if (!queue && !delegate.expired()) {
        log("A code output delegate needs a queue to be called on; the delegate was not set");
        delegate_.reset();
        queue_.reset();
        return false;
    }
    delegate_ = std::move(delegate);
    queue_ = std::move(queue);
    return true;
}

std::weak_ptr<CodeOutputDelegate> CodeOutput::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

std::shared_ptr<SerialQueue> CodeOutput::delegateQueue() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

}  // namespace platform::capture
