/*
 * Keeps the shared instance behind one lock; callers hold shared pointers, so an object already
 * handed out survives its replacement.
 */
#include "service/DataManager.h"

#include <mutex>

namespace {
std::mutex classLock;
std::shared_ptr<DataManager> instance;
}  // namespace

std::shared_ptr<DataManager> DataManager::ShareInstance() {
    std::lock_guard lock(classLock);
    if (!instance) instance = std::make_shared<DataManager>();
    return instance;
}

void DataManager::setShareInstance(std::shared_ptr<DataManager> replacement) {
    std::lock_guard lock(classLock);
    instance = std::move(replacement);
}
