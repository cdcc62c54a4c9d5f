#pragma once
// A machine-readable code found in a frame: its type, its text and where it lies.

#include <array>
#include <string>
#include <vector>

namespace platform::capture {

// The kinds of code a metadata output can be asked for. Only QR codes are recognised here; asking
// for another kind is refused (see CodeOutput::setCodeTypes).
enum class CodeType { QR, Aztec, DataMatrix, PDF417, EAN13, Code128 };

const char* codeTypeName(CodeType type);

struct CornerPoint {
    double x = 0, y = 0;  // pixels of the frame
    bool operator==(const CornerPoint&) const = default;
};

struct RecognizedCode {
    CodeType type = CodeType::QR;
    std::string stringValue;                // the code's text, UTF-8; may be empty
    std::array<CornerPoint, 4> corners{};   // top-left, top-right, bottom-right, bottom-left of the symbol

    CornerPoint center() const;
};

// Puts codes in reading order: rows from top to bottom (codes whose centres lie within half a
// code's height of each other share a row), each row from left to right.
void sortInReadingOrder(std::vector<RecognizedCode>& codes);

}  // namespace platform::capture
