// COBS framing: the examples of its paper and of the usual references (runs of 254 and 255
// non-zero bytes included), and the refusals of malformed frames.

#include <gtest/gtest.h>

#include <string>

#include "platform/bytes/Cobs.h"

namespace {

using namespace platform::bytes;
using Code = EncodingError::Code;

// Values arrive as ints so that bytes above 0x7F can be written plainly and narrowed by the cast.
// The string is built byte by byte because a zero would end a C string literal early, and zeros
// are what these tests are about.
std::string hexBytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

// Bytes first, first + 1, ... last.
std::string run(int first, int last) {
    // Both ends are included, so run(0x01, 0xFE) yields 254 bytes. The counter is an int because a
    // one-byte counter would wrap after 0xFF and never pass a last of 0xFF.
    std::string out;
    for (int v = first; v <= last; ++v) out.push_back(static_cast<char>(v));
    return out;
}

TEST(Cobs, EncodesTheReferenceExamples) {
    struct Case {
        const char* name;
        std::string bytes, frame;
    };
    // Each code byte is one more than the number of non-zero bytes after it, and a block's end
    // implies a zero, except after 0xFF or at the end of the frame. So 11 22 00 33 becomes 03 11
    // 22, then 02 33. 0xFF means 254 bytes with no implied zero, which is why a zero after a full
    // block needs its own 01 before the closing 01, while a full block that ends the input adds
    // nothing.
    const Case cases[] = {
        {"empty", "", hexBytes({0x01})},
        {"one zero", hexBytes({0x00}), hexBytes({0x01, 0x01})},
        {"two zeros", hexBytes({0x00, 0x00}), hexBytes({0x01, 0x01, 0x01})},
        {"zero, byte, zero", hexBytes({0x00, 0x11, 0x00}), hexBytes({0x01, 0x02, 0x11, 0x01})},
        {"zero inside", hexBytes({0x11, 0x22, 0x00, 0x33}), hexBytes({0x03, 0x11, 0x22, 0x02, 0x33})},
        {"no zero", hexBytes({0x11, 0x22, 0x33, 0x44}), hexBytes({0x05, 0x11, 0x22, 0x33, 0x44})},
        {"trailing zeros", hexBytes({0x11, 0x00, 0x00, 0x00}), hexBytes({0x02, 0x11, 0x01, 0x01, 0x01})},
        {"254 non-zero", run(0x01, 0xFE), hexBytes({0xFF}) + run(0x01, 0xFE)},
        {"zero then 254 non-zero", hexBytes({0x00}) + run(0x01, 0xFE), hexBytes({0x01, 0xFF}) + run(0x01, 0xFE)},
        {"255 non-zero", run(0x01, 0xFF), hexBytes({0xFF}) + run(0x01, 0xFE) + hexBytes({0x02, 0xFF})},
        {"254 non-zero then zero", run(0x02, 0xFF) + hexBytes({0x00}),
         hexBytes({0xFF}) + run(0x02, 0xFF) + hexBytes({0x01, 0x01})},
        {"253 non-zero, zero, one", run(0x03, 0xFF) + hexBytes({0x00, 0x01}),
         hexBytes({0xFE}) + run(0x03, 0xFF) + hexBytes({0x02, 0x01})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cobsEncode(c.bytes), c.frame) << c.name;
        // A frame without zeros is what lets a zero byte separate frames on a stream.
        EXPECT_EQ(cobsEncode(c.bytes).find('\0'), std::string::npos) << c.name;
        // Decoding starts from the expected frame, not from the encoder's output, so matching
        // mistakes in the two functions cannot cancel out.
        auto back = cobsDecode(c.frame);
        ASSERT_TRUE(back) << c.name << ": " << back.error().localizedDescription;
        EXPECT_EQ(back.value(), c.bytes) << c.name;
    }
}

TEST(Cobs, LongInputsRoundTripWithTheBoundedOverhead) {
    // The lengths sit around one and two full blocks of 254 bytes, where the block count changes.
    for (std::size_t length : {253u, 254u, 255u, 508u, 509u, 10000u}) {
        for (char fill : {'\x00', '\x7f'}) {
            std::string bytes(length, fill);
            // XOR with 0x7f swaps the two fills at every 300th byte: the zeros get lone non-zero
            // bytes, and the 0x7f bytes get zeros with up to 299 non-zero bytes between them, more
            // than one block can hold.
            for (std::size_t i = 0; i < length; i += 300) bytes[i] = static_cast<char>(fill ^ 0x7f);
            const std::string frame = cobsEncode(bytes);
            // One code byte is always needed, plus one for each full 254 bytes: 10000 bytes may
            // grow by 39 + 1, to 10040.
            EXPECT_LE(frame.size(), length + length / 254 + 1) << length;
            EXPECT_EQ(frame.find('\0'), std::string::npos);
            auto back = cobsDecode(frame);
            ASSERT_TRUE(back);
            EXPECT_EQ(back.value(), bytes) << length;
        }
    }
}

TEST(Cobs, RefusesMalformedFrames) {
    struct Case {
        const char* name;
        std::string frame;
        Code code;
        // An index into the frame: the offending zero itself, or the frame's size when the input
        // runs out.
        std::size_t position;
    };
    // Code 0x05 promises four bytes but two follow, so input ends at 3; 0xFF promises 254 but 16
    // follow, so it ends at 17. In 02 11 00 22 the first block is complete, and the zero at 2
    // stands where the next code belongs.
    const Case cases[] = {
        {"empty frame", "", Code::Truncated, 0},
        {"zero as a code", hexBytes({0x00}), Code::ZeroInFrame, 0},
        {"zero in a block", hexBytes({0x03, 0x11, 0x00}), Code::ZeroInFrame, 2},
        {"zero as a later code", hexBytes({0x02, 0x11, 0x00, 0x22}), Code::ZeroInFrame, 2},
        {"code past the end", hexBytes({0x05, 0x11, 0x22}), Code::Truncated, 3},
        {"full block cut short", hexBytes({0xFF}) + run(0x01, 0x10), Code::Truncated, 17},
    };
    for (const auto& c : cases) {
        auto result = cobsDecode(c.frame);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().code, c.code) << c.name << ": " << result.error().localizedDescription;
        EXPECT_EQ(result.error().position, c.position) << c.name;
    }
}

}  // namespace
