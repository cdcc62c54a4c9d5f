/*
 * Gives code types their display names and puts recognised codes in reading order. The sort works
 * in place on the caller's vector and judges every code by its four corners alone, so these must
 * be filled in first.
 */
#include "platform/capture/RecognizedCode.h"

#include <algorithm>
#include <cmath>

namespace platform::capture {

const char* codeTypeName(CodeType type) {
    switch (type) {
    case CodeType::QR: return "QR";
    case CodeType::Aztec: return "Aztec";
    case CodeType::DataMatrix: return "DataMatrix";
    case CodeType::PDF417: return "PDF417";
    case CodeType::EAN13: return "EAN-13";
    case CodeType::Code128: return "Code 128";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

CornerPoint RecognizedCode::center() const {
    CornerPoint c;
    for (const auto& p : corners) {
        c.x += p.x / 4;
        c.y += p.y / 4;
    }
    return c;
}

namespace {
// Height of the upright box around the corners, so a tilted code counts as taller than its own
// side.
double heightOf(const RecognizedCode& code) {
    double top = code.corners[0].y, bottom = code.corners[0].y;
    for (const auto& p : code.corners) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    return bottom - top;
}
}  // namespace

void sortInReadingOrder(std::vector<RecognizedCode>& codes) {
    // First by centre height; then each run of codes close in height forms a row, read left to right.
    std::stable_sort(codes.begin(), codes.end(),
                     [](const auto& a, const auto& b) { return a.center().y < b.center().y; });
    auto rowStart = codes.begin();
    while (rowStart != codes.end()) {
        auto rowEnd = rowStart + 1;
        // Each code is compared with the one before it, not with the row's first, so a row may
        // drift: with heights of 40, centres at 100, 115 and 130 share a row, as each gap of 15 is
        // under 20.
        while (rowEnd != codes.end() &&
               rowEnd->center().y - (rowEnd - 1)->center().y <
                   std::min(heightOf(*rowEnd), heightOf(*(rowEnd - 1))) / 2)
            ++rowEnd;
        std::stable_sort(rowStart, rowEnd, [](const auto& a, const auto& b) { return a.center().x < b.center().x; });
        rowStart = rowEnd;
    }
}

}  // namespace platform::capture
