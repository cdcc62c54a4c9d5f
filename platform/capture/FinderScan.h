#pragma once
// A cheap look for QR finder patterns (the three nested squares in a code's corners) in a grey
// picture: rows are read as runs of dark and light, a run sequence of 1:1:3:1:1 is checked down
// its middle column, in both polarities. It costs a small part of a decoding pass and tells a
// camera frame that may hold a code from one that holds none, and where to look.

#include <cstdint>
#include <vector>

namespace platform::capture {

struct GreyPicture {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int rowStride = 0;
    int pixStride = 1;  // 1 for grey, 2 for the luminance bytes of packed YUV
};

struct FinderCandidate {
    double x = 0, y = 0;      // centre, pixels of the picture
    double moduleSize = 0;    // pixels
    bool lightOnDark = false; // light centre on a dark ring: a code shown in dark mode
    int hits = 0;             // rows that crossed it
    bool diagonal = false;    // a diagonal through its centre shows the pattern too
};

struct FinderScanOptions {
    int rowStep = 2;          // every n-th row is read
    int minContrast = 4;      // grey levels past the local mean before a run changes colour
    double noiseContrast = 1.5;  // and at least this many times the picture's noise
    double noise = -1;           // its standard deviation when known; estimated when negative
    // Patterns of smaller modules (pixels) are crossed by few rows at the step: the rows between
    // are read too, around them.
    double rescanBelow = 2.5;
    double maxModule = 0;  // larger patterns are not looked for (0: any size)
    double tolerance = 0.7;   // how far a run may be from its share of the pattern, relative
};

// The standard deviation of the picture's noise, estimated from its flat areas.
double noiseLevel(const GreyPicture& picture);

// The candidates, one per pattern found (rows crossing the same pattern merged).
std::vector<FinderCandidate> findFinderCandidates(const GreyPicture& picture, const FinderScanOptions& options = {});

// Where a code may lie: a group of patterns crossed by more than one row each (and, unless
// small, confirmed on a diagonal), of one polarity and like module sizes, as far apart as a
// code's corners, or one such pattern alone; the rectangle the code can cover, in the picture's
// pixels (right and bottom excluded).
struct CodeRegion {
    int left = 0, top = 0, right = 0, bottom = 0;
    double moduleSize = 0;
    bool lightOnDark = false;
    int patterns = 0;
};

// The regions of the candidates, the strongest first, at most `limit`.
std::vector<CodeRegion> codeRegions(std::vector<FinderCandidate> found, int width, int height, std::size_t limit = 3);

}  // namespace platform::capture
