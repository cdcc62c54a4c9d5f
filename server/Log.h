#pragma once
// The server's console: one line per event, whole lines even when threads write at once.

#include <string>
#include <string_view>

namespace sandbox {

// Control characters (a line break in a request's path among them) are written as \xNN, so
// nothing a client sends can forge a line of its own.
void logLine(std::string_view line);
std::string printable(std::string_view text);
// Silences the console (tests run many servers in one process).
void setLogQuiet(bool quiet);

// A card serial or one-time code for the log: at most its first and last four characters.
std::string mask(std::string_view secret);

}  // namespace sandbox
