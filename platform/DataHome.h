#pragma once
// The user's data folder as the XDG base directories define it: $XDG_DATA_HOME, else
// $HOME/.local/share.

#include <filesystem>

namespace platform {

// Empty when neither variable is set.
std::filesystem::path userDataHome();

}  // namespace platform
