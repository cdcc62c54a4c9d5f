/*
 * Opens a library by file name and looks functions up in it, keeping whatever went wrong as text.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::SharedLibrary(const char* file) : file_(file) {
    handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error_ = file_ + " cannot be loaded: " + dlerror();
}

void* SharedLibrary::symbol(const char* name) {
    if (!handle_) return nullptr;
    void* found = dlsym(handle_, name);
    if (!found) {
        // The whole list of missing names is kept, so a second miss reads "lacks a, b".
        missing_ += std::string(missing_.empty() ? "" : ", ") + name;
        error_ = file_ + " lacks " + missing_;
    }
    return found;
}

}  // namespace platform
