#pragma once
// The application's own command-line options, answered before any Qt object exists, so that
// `farepay --help` and `farepay --version` print and exit on a machine without a display.
// Every other argument is Qt's (-platform, -display, -style, ...).

#include <optional>
#include <ostream>

namespace desktop {

// The version of the program, the project's.
const char* programVersion();

// When the arguments ask for help or the version: prints it to `out` and gives the exit status.
// Nothing when the application is to start.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::ostream& out);

}  // namespace desktop
