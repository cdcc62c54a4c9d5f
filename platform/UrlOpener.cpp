/*
 * Keeps the opened addresses in memory, with one lock guarding both the list and the refusal
 * switch.
 */
#include "platform/UrlOpener.h"

namespace platform {

bool MemoryUrlOpener::openURL(const std::string& address) {
    std::lock_guard lock(mutex_);
    // A refused address is not recorded.
    if (refuse_ || address.empty()) return false;
    opened_.push_back(address);
    return true;
}

std::vector<std::string> MemoryUrlOpener::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

void MemoryUrlOpener::setRefuseAll(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_ = refuse;
}

}  // namespace platform
