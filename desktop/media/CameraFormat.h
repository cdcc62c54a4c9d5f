#pragma once
// Which of a camera's formats the scanner asks for. Reading wants pixels (small and dense codes)
// up to about 720 rows; past that the recognizer halves the frame anyway, and every frame costs
// more to move and, compressed, to decode. And it wants at least 15 frames a second, so that a
// code held up is read before the hand tires. Plain C++, so that the choice is tested on its own.

#include <vector>

namespace desktop {

struct CameraMode {
    enum class Encoding {
        Luminance,   // planar or packed YUV, grey: the recognizer reads the luminance in place
        Converted,   // RGB and the like: converted to grey once a frame
        Compressed,  // MJPEG: decoded first, the costliest a frame
    };
    int width = 0, height = 0;
    Encoding encoding = Encoding::Luminance;
    double maxFrameRate = 0;
};

// The index of the mode to ask for, -1 for none (an empty list). Among the modes of at least 15
// frames a second (all of them when none is), the most rows up to 720, then the cheapest
// encoding, then the highest frame rate; larger frames only when nothing smaller runs that fast.
int chooseCameraMode(const std::vector<CameraMode>& modes);

}  // namespace desktop
