/*
 * Looks addresses up in a map on a worker thread and posts each outcome to the main queue that was
 * installed when load() was called. One mutex covers the pictures and the request log, which
 * callers and worker share.
 */
#include "platform/ImageLoader.h"

#include "platform/Environment.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

namespace platform {

MemoryImageLoader::MemoryImageLoader() : worker_(std::make_unique<SerialQueue>("image-loader")) {}

MemoryImageLoader::~MemoryImageLoader() = default;

void MemoryImageLoader::add(const std::string& address, std::vector<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    images_[address] = std::move(bytes);
}

void MemoryImageLoader::load(const std::string& address, Callback done) {
    {
        std::lock_guard lock(mutex_);
        // Logged before the look-up, so unknown and repeated addresses are listed too, in call
        // order.
        requests_.push_back(address);
    }
    auto queue = environment().mainQueue;  // the queue of the caller, kept alive for the answer
    worker_->async([this, address, done = std::move(done), queue]() mutable {
        ImageResult result;
        {
            // Looked up when the worker gets here, so a picture added after load() but before this
            // moment is still found.
            std::lock_guard lock(mutex_);
            auto it = images_.find(address);
            if (it != images_.end()) {
                result.ok = true;
                result.bytes = it->second;
            } else {
                result.error = "not found";
            }
        }
        if (queue) queue->post([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
    });
}

std::vector<std::string> MemoryImageLoader::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void MemoryImageLoader::waitIdle() { worker_->waitIdle(); }

}  // namespace platform
