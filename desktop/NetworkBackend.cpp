/*
 * Asks for the network module's entry point on the first call and keeps the answer, null included,
 * so a failed load is not tried again.
 */
#include "desktop/NetworkBackend.h"

#include "desktop/ModuleLoader.h"

namespace desktop {

NetworkBackend* networkBackend() {
    static NetworkBackend* backend = [] {
        auto entry = reinterpret_cast<NetworkBackend* (*)()>(
            moduleEntry("libfarepay_network.so", FAREPAY_NETWORK_MODULE, "farepay_network_backend"));
        return entry ? entry() : nullptr;
    }();
    return backend;
}

}  // namespace desktop
