#pragma once
// Loads a picture from an address in the background. The callback runs once, on the main queue,
// with the bytes or with the reason of the failure.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class SerialQueue;

struct ImageResult {
    bool ok = false;
    std::vector<std::uint8_t> bytes;
    std::string error;
};

class ImageLoader {
public:
    using Callback = std::function<void(ImageResult)>;
    virtual ~ImageLoader() = default;
    virtual void load(const std::string& address, Callback done) = 0;
};

// Serves pictures registered in memory, from a worker thread of its own (tests). Unknown
// addresses fail with "not found".
class MemoryImageLoader : public ImageLoader {
public:
    MemoryImageLoader();
    ~MemoryImageLoader() override;  // finishes what was asked
    void add(const std::string& address, std::vector<std::uint8_t> bytes);
    void load(const std::string& address, Callback done) override;
    std::vector<std::string> requests() const;
    // Blocks until every load asked for so far has been handed to the main queue.
    void waitIdle();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::uint8_t>> images_;
    std::vector<std::string> requests_;
    std::unique_ptr<SerialQueue> worker_;
};

}  // namespace platform
