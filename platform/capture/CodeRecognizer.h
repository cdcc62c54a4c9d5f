#pragma once
// Finds the codes in one frame. The session calls it on its worker, one frame at a time.

#include <vector>

#include "platform/capture/Frame.h"
#include "platform/capture/RecognizedCode.h"

namespace platform::capture {

class CodeRecognizer {
public:
    virtual ~CodeRecognizer() = default;
    // The codes of the frame in reading order; empty when there are none.
    virtual std::vector<RecognizedCode> recognize(const Frame& frame) = 0;
};

}  // namespace platform::capture
