#pragma once
// The data folder holds spendable codes (QR images, the outbox in the database): its folders are
// the owner's only (0700) and its files too (0600), whatever the umask.

#include <png.h>

#include <filesystem>

namespace sandbox {

// Creates the folder and any missing parents, each new one 0700. False on failure.
bool createPrivateDirectories(const std::filesystem::path& dir);
// Tightens an existing tree: 0700 for `dir` and the folders below it, 0600 for every file.
void makePrivateTree(const std::filesystem::path& dir);
// Writes a PNG file aside, 0600, then renames it into place, so a reader never sees half an
// image. The folder is created when missing. False on failure (nothing is left behind).
bool writePrivatePng(png_image& image, const void* pixels, int rowStride, const std::filesystem::path& file);

}  // namespace sandbox
