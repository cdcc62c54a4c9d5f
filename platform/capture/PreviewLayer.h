#pragma once
// The model of a camera preview: the session's latest frame, how it is fitted into the layer's
// frame, and the view that hosts it. A front end draws what the model holds and redraws when an
// observer is told of a change; the model itself never draws.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/capture/Frame.h"

namespace platform::capture {

class CaptureSession;

enum class VideoGravity {
    Resize,            // stretched over the whole layer, aspect ratio not kept
    ResizeAspect,      // fitted inside the layer, aspect kept (bars where it does not fill)
    ResizeAspectFill,  // filling the layer, aspect kept (cropped where it overflows)
};

class PreviewLayer : public std::enable_shared_from_this<PreviewLayer> {
public:
    using Observer = std::function<void()>;

    // A preview of `session` (kept alive by the layer). It shows frames while the session runs.
    static std::shared_ptr<PreviewLayer> create(std::shared_ptr<CaptureSession> session);
    ~PreviewLayer();

    const std::shared_ptr<CaptureSession>& session() const { return session_; }

    void setVideoGravity(VideoGravity gravity);
    VideoGravity videoGravity() const;
    void setFrame(Rect frame);  // in the host view's coordinates, points
    Rect frame() const;

    // Puts the layer into the view with this id, in place of any preview hosted there before.
    void attachTo(const std::string& viewId);
    void detach();
    std::string hostViewId() const;
    // The preview hosted by a view, if any: what a front end draws in that view.
    static std::shared_ptr<PreviewLayer> attachedTo(const std::string& viewId);

    // The latest picture. Once the session stops there is no live picture: the last frame stays
    // (a still, isLive() false) until the session runs again.
    std::optional<Frame> latestFrame() const;
    bool isLive() const;
    std::uint64_t framesShown() const;

    // Observers hear of every change (frame, gravity, geometry, host, live state). They are
    // called on the main queue when the environment has one, with changes in a burst merged
    // into one call; without a main queue, on the thread that made the change.
    int addObserver(Observer observer);
    void removeObserver(int token);

    // The session's side.
    void show(const Frame& frame);
    void setLive(bool live);

private:
    explicit PreviewLayer(std::shared_ptr<CaptureSession> session);
    void changed();
    void notifyObservers();

    const std::shared_ptr<CaptureSession> session_;
    mutable std::mutex mutex_;
    VideoGravity gravity_ = VideoGravity::ResizeAspect;
    Rect frame_{};
    std::string hostViewId_;
    std::optional<Frame> latest_;
    bool live_ = false;
    std::uint64_t framesShown_ = 0;
    bool notifyPending_ = false;
    int nextToken_ = 1;
    std::map<int, Observer> observers_;
};

}  // namespace platform::capture
