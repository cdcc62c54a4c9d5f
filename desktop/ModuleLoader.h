#pragma once
// Parts of the front end that the first screen does not need (Qt Multimedia, Qt Network) are
// shared modules loaded on first use: linked into the program, their libraries would be mapped
// and relocated at every start.

#include <string>

namespace desktop {

// The entry point `symbol` of the module file `fileName`: in an installed program, from its
// module folder (desktop/InstallPaths.h); otherwise beside the program and then where the build
// put it. Null (logged once per module) when it cannot be loaded. The module stays loaded for
// the life of the process.
using ModuleEntry = void (*)();
ModuleEntry moduleEntry(const std::string& fileName, const char* builtPath, const char* symbol);

}  // namespace desktop
