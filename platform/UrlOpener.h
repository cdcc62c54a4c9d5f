#pragma once
// Opens an address with the system (the browser, the store). Called on the main thread.

#include <mutex>
#include <string>
#include <vector>

namespace platform {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the address could not be opened (malformed, no handler).
    virtual bool openURL(const std::string& address) = 0;
};

// Records what it is asked to open (tests). Refuses empty addresses and, when told so, everything.
class MemoryUrlOpener : public UrlOpener {
public:
    bool openURL(const std::string& address) override;
    std::vector<std::string> opened() const;
    void setRefuseAll(bool refuse);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    bool refuse_ = false;
};

}  // namespace platform
