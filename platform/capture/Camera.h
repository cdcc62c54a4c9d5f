#pragma once
// The device's cameras as installed in Environment::camera (absent on a device without one), and
// the input a capture session takes from a camera.

#include <memory>
#include <mutex>

#include "platform/capture/VideoDevice.h"

namespace platform {

class Camera {
public:
    virtual ~Camera() = default;
    // The camera to scan with by default; null when the device has none.
    virtual std::shared_ptr<capture::VideoDevice> defaultVideoDevice() = 0;
};

namespace capture {

// A Camera with one device, or none; the device may change (a camera plugged in or out).
class FixedCamera : public Camera {
public:
    explicit FixedCamera(std::shared_ptr<VideoDevice> device = nullptr) : device_(std::move(device)) {}
    std::shared_ptr<VideoDevice> defaultVideoDevice() override;
    void setDevice(std::shared_ptr<VideoDevice> device);

private:
    std::mutex mutex_;
    std::shared_ptr<VideoDevice> device_;
};

// The default camera of the installed environment; null without a Camera or without a device.
std::shared_ptr<VideoDevice> defaultVideoDevice();

// What a session captures from: a device whose source is open.
class DeviceInput {
public:
    // Fails with a description for people when there is no device (null), when access to it is
    // denied or when it cannot be opened.
    static Expected<std::shared_ptr<DeviceInput>> make(const std::shared_ptr<VideoDevice>& device);

    const VideoDevice& device() const { return *device_; }
    FrameSource& source() const { return *source_; }

private:
    DeviceInput(std::shared_ptr<VideoDevice> device, std::shared_ptr<FrameSource> source)
        : device_(std::move(device)), source_(std::move(source)) {}

    std::shared_ptr<VideoDevice> device_;
    std::shared_ptr<FrameSource> source_;
};

}  // namespace capture
}  // namespace platform
