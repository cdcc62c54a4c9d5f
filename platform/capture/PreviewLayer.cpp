/*
 * Holds the state of a camera preview and a process-wide table of which preview each view id
 * hosts. Setters and the session's calls alter the state under the layer's own mutex, release it,
 * then go through changed(), which tells observers directly or by one posted task. The table has a
 * separate mutex, and neither mutex is taken while the other is held. Observers receive no data
 * and read the new state through the getters.
 */
#include "platform/capture/PreviewLayer.h"

#include "platform/Environment.h"
#include "platform/MainQueue.h"
#include "platform/capture/CaptureSession.h"

namespace platform::capture {

namespace {
// Which preview each view hosts. Weak: a preview nobody keeps leaves its view empty.
std::mutex gHostsMutex;
// Callers hold gHostsMutex for as long as they use the returned map or an iterator into it.
std::map<std::string, std::weak_ptr<PreviewLayer>>& hosts() {
    static std::map<std::string, std::weak_ptr<PreviewLayer>> map;
    return map;
}
}  // namespace

PreviewLayer::PreviewLayer(std::shared_ptr<CaptureSession> session) : session_(std::move(session)) {}

std::shared_ptr<PreviewLayer> PreviewLayer::create(std::shared_ptr<CaptureSession> session) {
    // The session is handed a shared_ptr, so the layer must be owned by one before addPreview;
    // weak_from_this() also depends on that.
    std::shared_ptr<PreviewLayer> layer(new PreviewLayer(session));
    if (session) session->addPreview(layer);
    return layer;
}

PreviewLayer::~PreviewLayer() {
    std::lock_guard lock(gHostsMutex);
    auto it = hosts().find(hostViewId_);
    // This layer's own entry has already expired by the time its destructor runs. An entry that is
    // still alive belongs to a preview that took over the view, and stays.
    if (it != hosts().end() && it->second.expired()) hosts().erase(it);
}

void PreviewLayer::setVideoGravity(VideoGravity gravity) {
    {
        std::lock_guard lock(mutex_);
        gravity_ = gravity;
    }
    // Called once the lock's scope has closed, because changed() locks the same non-recursive
    // mutex.
    changed();
}

VideoGravity PreviewLayer::videoGravity() const {
    std::lock_guard lock(mutex_);
    return gravity_;
}

void PreviewLayer::setFrame(Rect frame) {
    {
        std::lock_guard lock(mutex_);
        frame_ = frame;
    }
    changed();
}

Rect PreviewLayer::frame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

void PreviewLayer::attachTo(const std::string& viewId) {
    // Declared outside the locked scope: if this turns out to be the last reference, the
    // destructor it runs needs gHostsMutex itself.
    std::shared_ptr<PreviewLayer> replaced;
    {
        std::lock_guard hostsLock(gHostsMutex);
        replaced = hosts()[viewId].lock();
        hosts()[viewId] = weak_from_this();
    }
    if (replaced && replaced.get() != this) {
        {
            std::lock_guard lock(replaced->mutex_);
            replaced->hostViewId_.clear();
        }
        replaced->changed();
    }
    {
        std::lock_guard lock(mutex_);
        hostViewId_ = viewId;
    }
    changed();
}

void PreviewLayer::detach() {
    std::string viewId;
    {
        std::lock_guard lock(mutex_);
        viewId.swap(hostViewId_);
    }
    if (viewId.empty()) return;
    {
        std::lock_guard hostsLock(gHostsMutex);
        auto it = hosts().find(viewId);
        // Another preview may have taken the view since the id was swapped out; its entry must
        // survive.
        if (it != hosts().end() && it->second.lock().get() == this) hosts().erase(it);
    }
    changed();
}

std::string PreviewLayer::hostViewId() const {
    std::lock_guard lock(mutex_);
    return hostViewId_;
}

std::shared_ptr<PreviewLayer> PreviewLayer::attachedTo(const std::string& viewId) {
    std::lock_guard lock(gHostsMutex);
    auto it = hosts().find(viewId);
    return it == hosts().end() ? nullptr : it->second.lock();
}

std::optional<Frame> PreviewLayer::latestFrame() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

bool PreviewLayer::isLive() const {
    std::lock_guard lock(mutex_);
    return live_;
}

std::uint64_t PreviewLayer::framesShown() const {
    std::lock_guard lock(mutex_);
    return framesShown_;
}

int PreviewLayer::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    const int token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void PreviewLayer::removeObserver(int token) {
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

void PreviewLayer::show(const Frame& frame) {
    {
        std::lock_guard lock(mutex_);
        if (!live_) return;  // a stopped session shows no live picture
        latest_ = frame;     // shares the pixels
        ++framesShown_;
    }
    changed();
}

void PreviewLayer::setLive(bool live) {
    {
        std::lock_guard lock(mutex_);
        if (live_ == live) return;
        live_ = live;
    }
    changed();
}

void PreviewLayer::changed() {
    auto queue = environment().mainQueue;
    if (!queue) {
        notifyObservers();
        return;
    }
    {
        // Frames arrive at camera rate; one pending notification carries them all.
        std::lock_guard lock(mutex_);
        if (notifyPending_) return;
        notifyPending_ = true;
    }
    queue->post([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            {
                std::lock_guard lock(self->mutex_);
                // Cleared before the observers run, so a change made during their calls posts a
                // new task. Three frames shown before the queue gets here raise framesShown_ by 3
                // but cause one round of calls.
                self->notifyPending_ = false;
            }
            self->notifyObservers();
        }
    });
}

void PreviewLayer::notifyObservers() {
    std::map<int, Observer> observers;
    {
        std::lock_guard lock(mutex_);
        // Calling from a copy, unlocked, lets an observer use the getters or add and remove
        // observers without deadlock; one removed mid-round is still called in that round.
        observers = observers_;
    }
    for (auto& [token, observer] : observers) observer();
}

}  // namespace platform::capture
