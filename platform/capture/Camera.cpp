/*
 * Looks up the default camera and opens a device into an input that a session can take; a missing
 * device or a failed open comes back as an error in place of the input.
 */
#include "platform/capture/Camera.h"

#include "platform/Environment.h"

namespace platform::capture {

std::shared_ptr<VideoDevice> FixedCamera::defaultVideoDevice() {
    std::lock_guard lock(mutex_);
    return device_;
}

void FixedCamera::setDevice(std::shared_ptr<VideoDevice> device) {
    std::lock_guard lock(mutex_);
    device_ = std::move(device);
}

std::shared_ptr<VideoDevice> defaultVideoDevice() {
    auto camera = environment().camera;
    return camera ? camera->defaultVideoDevice() : nullptr;
}

Expected<std::shared_ptr<DeviceInput>> DeviceInput::make(const std::shared_ptr<VideoDevice>& device) {
    if (!device) return noDeviceError();
    auto source = device->openSource();
    if (!source) return source.error();
    // Built with new because the private constructor is out of make_shared's reach.
    return std::shared_ptr<DeviceInput>(new DeviceInput(device, std::move(source.value())));
}

}  // namespace platform::capture
