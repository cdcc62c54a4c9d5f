/*
 * Looks through the arguments for a request for help or the version, writes the answer to the
 * caller's stream and gives an exit status, or nothing when the program should go on to start.
 */
#include "desktop/CommandLine.h"

#include <string_view>

namespace desktop {

namespace {

constexpr const char* kHelp =
    "usage: farepay [QT-OPTION...]\n"
    "       farepay --help | --version\n"
    "\n"
    "Pays a taxi fare to the payment server: type the fare, scan the ride's QR code, and see\n"
    "the payment in the history. The window opens on the sign-in screen.\n"
    "\n"
    "  -h, --help          print this help and exit\n"
    "  --version           print the version and exit\n"
    "  -platform NAME      Qt's display platform (wayland, xcb, offscreen, ...)\n"
    "  -display DISPLAY    the X display (xcb)\n"
    "\n"
    "Its settings and its record of payments under way are kept in $XDG_DATA_HOME/farepay\n"
    "(by default ~/.local/share/farepay). FAREPAY_QR_FOLDER names the folder the picture\n"
    "dialog opens in. See farepay(1).\n";

}  // namespace

// FAREPAY_VERSION is set on this file by the build (cmake/Version.cmake).
const char* programVersion() { return FAREPAY_VERSION; }

std::optional<int> answerCommandLine(int argc, const char* const* argv, std::ostream& out) {
    // Starts at 1 because argv[0] is the program's name. The first match wins, so `--version
    // --help` prints the version alone, and a match counts even where it stands in the place of
    // another option's value: `-platform --help` prints the help.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            out << kHelp;
            return 0;
        }
        if (arg == "--version") {
            out << "farepay " << programVersion() << "\n";
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace desktop
