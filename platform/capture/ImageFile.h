#pragma once
// Reading pictures from files: PGM and PPM (binary P5/P6 and plain P2/P3, up to 16 bits per
// sample) and PNG. Grey pictures become Gray8 frames, colour ones RGB24.

#include <filesystem>

#include "platform/capture/CaptureError.h"
#include "platform/capture/Frame.h"

namespace platform::capture {

// A BadImage error names the file and says what is wrong with it.
Expected<Frame> loadImageFile(const std::filesystem::path& path);

}  // namespace platform::capture
