/*
 * Loads a curl library by file name at run time, fills a table of its functions and initialises
 * it. open() keeps each outcome under the file name, failures included, so a file is tried once
 * per process.
 */
#include "service/CurlLibrary.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

namespace curl {

namespace {

struct Opened {
    std::unique_ptr<Library> library;
    std::string error;
};

Opened load(const char* file) {
    // Never closed: handles and callbacks of the library live until the process ends.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return {nullptr, std::string(file) + " cannot be loaded: " + dlerror()};
    auto library = std::make_unique<Library>();
    std::string missing;
#define FAREPAY_CURL_RESOLVE(name)                                                           \
    library->name = reinterpret_cast<decltype(Library::name)>(dlsym(handle, "curl_" #name)); \
    if (!library->name) missing += std::string(missing.empty() ? "" : ", ") + "curl_" #name;
    // Goes through all entries before giving up, so the error lists every absent function,
    // separated by commas.
    FAREPAY_CURL_ENTRIES(FAREPAY_CURL_RESOLVE)
#undef FAREPAY_CURL_RESOLVE
    if (!missing.empty()) return {nullptr, std::string(file) + " lacks " + missing};
    if (const CURLcode code = library->global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        return {nullptr, std::string(file) + " cannot be initialised: " + library->easy_strerror(code)};
    return {std::move(library), {}};
}

}  // namespace

// Returns null with `error` filled, or the library with `error` emptied. The lock is held during
// loading, so simultaneous first calls cannot initialise a file twice.
const Library* open(const char* file, std::string& error) {
    static std::mutex mutex;
    static std::map<std::string, Opened> opened;
    std::lock_guard lock(mutex);
    auto it = opened.find(file);
    if (it == opened.end()) it = opened.emplace(file, load(file)).first;
    error = it->second.error;
    return it->second.library.get();
}

}  // namespace curl
