#pragma once
// A camera of the device: its name, whether the application may use it, and how to open its
// frame source. The front end makes one per camera it finds (a Qt camera wrapped in a
// FrameSource); tests and machines without a camera make one over files or memory.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/capture/FrameSource.h"

namespace platform::capture {

class VideoDevice {
public:
    using SourceFactory = std::function<Expected<std::shared_ptr<FrameSource>>()>;
    enum class Access { Granted, Denied };

    VideoDevice(std::string name, SourceFactory openSource, Access access = Access::Granted);

    // A device over one source that already exists (a MemoryFrameSource, an image sequence).
    static std::shared_ptr<VideoDevice> over(std::string name, std::shared_ptr<FrameSource> source);

    const std::string& name() const { return name_; }
    Access access() const { return access_.load(); }
    void setAccess(Access access) { access_.store(access); }  // the user changed the permission

    // The device's frame source; an error when access is denied or the device cannot be opened.
    Expected<std::shared_ptr<FrameSource>> openSource() const;

private:
    const std::string name_;
    const SourceFactory openSource_;
    std::atomic<Access> access_;
};

}  // namespace platform::capture
