#pragma once
// Account pictures: small PNG files in DATA/avatars/, served over plain HTTP at
// /sandbox/avatar/NAME, so the account screen has an address to load.

#include <filesystem>
#include <optional>
#include <string>

namespace sandbox {

inline constexpr const char* kAvatarPath = "/sandbox/avatar/";
inline constexpr const char* kDemoAvatar = "demo-driver.png";

std::filesystem::path avatarDir(const std::filesystem::path& dataDir);

// A name the route accepts: letters, digits, "-" and "_", ending in ".png"; never a path.
bool isAvatarName(const std::string& name);

// Draws a head-and-shoulders figure on a coloured disc, `size` pixels square, RGB. Written aside
// and renamed. False on failure.
bool writeAvatarPng(const std::filesystem::path& file, int size = 128);

}  // namespace sandbox
