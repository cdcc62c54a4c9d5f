/*
 * Opens a camera's frame source through the factory given at construction, and turns denied
 * access, an empty factory or a null source into an error.
 */
#include "platform/capture/VideoDevice.h"

namespace platform::capture {

VideoDevice::VideoDevice(std::string name, SourceFactory openSource, Access access)
    : name_(std::move(name)), openSource_(std::move(openSource)), access_(access) {}

std::shared_ptr<VideoDevice> VideoDevice::over(std::string name, std::shared_ptr<FrameSource> source) {
    // The lambda shares ownership of the source, so every opening returns the same one.
    return std::make_shared<VideoDevice>(std::move(name), [source]() -> Expected<std::shared_ptr<FrameSource>> {
        return source;
    });
}

Expected<std::shared_ptr<FrameSource>> VideoDevice::openSource() const {
    if (access() == Access::Denied) return accessDeniedError(name_);
    if (!openSource_) return deviceUnavailableError(name_, "");
    auto opened = openSource_();
    if (opened && !opened.value()) return deviceUnavailableError(name_, "");
    return opened;
}

}  // namespace platform::capture
