#include "service/private/CurlLibrary.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/SharedLibrary.h"

namespace curl {

namespace {

struct Opened {
    std::unique_ptr<Library> library;
    std::string error;
};

Opened load(const char* file) {
    platform::SharedLibrary shared(file);
    auto library = std::make_unique<Library>();
#define FAREPAY_CURL_RESOLVE(name) shared.resolve(library->name, "curl_" #name);
    FAREPAY_CURL_ENTRIES(FAREPAY_CURL_RESOLVE)
#undef FAREPAY_CURL_RESOLVE
    if (!shared.ok()) return {nullptr, shared.error()};
    if (const CURLcode code = library->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        return {nullptr, std::string(file) + " cannot be initialised: " + library->easy_strerror(code)};
    return {std::move(library), {}};
}

}  // namespace

const Library* open(const char* file, std::string& error) {
    static std::mutex mutex;
    // Never destroyed, like the library itself: engines of objects that outlive this table
    // (the shared backend, a static) still call into it while the process exits.
    static auto& opened = *new std::map<std::string, Opened>;
    std::lock_guard lock(mutex);
    auto it = opened.find(file);
    if (it == opened.end()) it = opened.emplace(file, load(file)).first;
    error = it->second.error;
    return it->second.library.get();
}

}  // namespace curl
