#pragma once
// libcurl, opened when the transport's first request goes out (platform/SharedLibrary.h): linked,
// it and some twenty libraries of its own (TLS, Kerberos, LDAP, SSH, compression) are loaded at
// every start, before the first screen is drawn. Its entry points are resolved by name and typed
// with curl's own prototypes.

#include <curl/curl.h>

#include <string>

namespace curl {

// The library's soname; libcurl 7.x and 8.x keep it.
inline constexpr const char* kLibraryFile = "libcurl.so.4";

// clang-format off
#define FAREPAY_CURL_ENTRIES(X)                                                                             \
    X(global_init) X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_strerror) X(easy_escape) \
    X(free) X(slist_append) X(slist_free_all) X(multi_init) X(multi_cleanup) X(multi_setopt)                  \
    X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_poll) X(multi_wakeup)                 \
    X(multi_info_read) X(share_init) X(share_cleanup) X(share_setopt) X(url) X(url_set) X(url_get)             \
    X(url_cleanup)
// clang-format on

struct Library {
#define FAREPAY_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    FAREPAY_CURL_ENTRIES(FAREPAY_CURL_MEMBER)
#undef FAREPAY_CURL_MEMBER
};

// The library in `file`, loaded and globally initialised on the first call for that file and
// kept for the life of the process; later calls return the same. Null where it cannot be used,
// with `error` saying why (the file missing, an entry point missing, its initialisation failed).
// Any thread.
const Library* open(const char* file, std::string& error);

}  // namespace curl
