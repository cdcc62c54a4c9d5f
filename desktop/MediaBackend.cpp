/*
 * Asks the media module's entry point for its backend once and keeps the answer; a null is not
 * retried.
 */
#include "desktop/MediaBackend.h"

#include "desktop/ModuleLoader.h"

namespace desktop {

MediaBackend* mediaBackend() {
    static MediaBackend* backend = [] {
        auto entry = reinterpret_cast<MediaBackend* (*)()>(
            moduleEntry("libfarepay_media.so", FAREPAY_MEDIA_MODULE, "farepay_media_backend"));
        return entry ? entry() : nullptr;
    }();
    return backend;
}

}  // namespace desktop
