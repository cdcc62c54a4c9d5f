// Server texts as screens show them: every character that reorders what is read is gone, and
// nothing else changes.
#include <gtest/gtest.h>

#include "platform/BidiText.h"

namespace {

// The rows that stay unchanged guard the edges of the removed ranges: U+202F follows U+202E,
// U+2065 and U+206A enclose the isolates, and U+061B and U+061D enclose U+061C. The cut sequence
// holds the first two of a control's three UTF-8 bytes, so a match must not read past the end.
TEST(BidiText, EveryReorderingCharacterGoesAndNothingElse) {
    struct Case {
        const char* what;
        std::string in, shown;
    } cases[] = {
        {"right-to-left override", "PG - 1000\u202E0031\u202C", "PG - 10000031"},
        {"left-to-right override", "\u202DAB\u202C", "AB"},
        {"embeddings", "\u202Aa\u202Bb\u202C", "ab"},
        {"isolates", "\u2066x\u2067y\u2068z\u2069", "xyz"},
        {"marks", "\u200Ea\u200Fb\u061Cc", "abc"},
        {"Vietnamese stays", "Nguyễn Văn Bình · 150.000 VNĐ", "Nguyễn Văn Bình · 150.000 VNĐ"},
        {"neighbours of the controls stay", "\u2010\u2011\u2027\u202F\u2065\u206A\u061B\u061D",
         "\u2010\u2011\u2027\u202F\u2065\u206A\u061B\u061D"},
        {"Arabic and Hebrew letters stay", "\u05D0\u0627", "\u05D0\u0627"},
        {"a cut sequence stays as it came", "a\xE2\x80", "a\xE2\x80"},
        {"empty", "", ""},
    };
    // EXPECT rather than ASSERT, so one failing row does not hide the rest.
    for (const auto& c : cases) EXPECT_EQ(platform::withoutBidiControls(c.in), c.shown) << c.what;
}

}  // namespace
