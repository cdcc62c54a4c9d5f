/*
 * Default answers for a store that keeps each secret at once: load() calls back before it returns,
 * keep() posts true to the main queue.
 */
#include "platform/CredentialStore.h"

#include "platform/Environment.h"
#include "platform/MainQueue.h"

namespace platform {

void CredentialStore::load(std::function<void()> loaded) {
    if (loaded) loaded();
}

void CredentialStore::keep(std::function<void(bool)> kept) {
    if (kept) mainQueue().post([kept = std::move(kept)] { kept(true); });
}

}  // namespace platform
