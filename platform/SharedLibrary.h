#pragma once
// A shared library opened at run time rather than linked, for what the first screen does not
// need: linked, a library and its own dependencies are mapped, relocated and initialised at
// every start, before anything is drawn. Opened once and never closed: handles and callbacks of
// the library live until the process ends.

#include <string>

namespace platform {

class SharedLibrary {
public:
    // Opens `file` (a soname, found as the dynamic loader finds it); see ok() and error().
    explicit SharedLibrary(const char* file);

    // Points `entry` at the library's function `name`; a missing one is added to error().
    template <class Function>
    void resolve(Function*& entry, const char* name) {
        entry = reinterpret_cast<Function*>(symbol(name));
    }

    // Whether the library and every entry asked for were found.
    bool ok() const { return error_.empty(); }
    // Why not, naming the file: "libx.so.1 cannot be loaded: …" or "libx.so.1 lacks a, b".
    const std::string& error() const { return error_; }

private:
    void* symbol(const char* name);

    std::string file_;
    void* handle_ = nullptr;
    std::string error_;
    std::string missing_;
};

}  // namespace platform
