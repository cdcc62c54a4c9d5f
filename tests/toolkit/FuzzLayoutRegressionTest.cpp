// Inputs found by fuzzing the layout reader, kept as regressions.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "toolkit/Label.h"
#include "toolkit/LayoutLoader.h"

namespace {

std::string layoutWith(const std::string& tag, const std::string& lines, const std::string& red) {
    return R"(<ui version="4.0"><widget class="QWidget" name="root">)"
           R"(<widget class="QLabel" name="lbTitle">)"
           R"(<property name="tag" stdset="0"><number>)" + tag + R"(</number></property>)"
           R"(<property name="numberOfLines" stdset="0"><number>)" + lines + R"(</number></property>)"
           R"(<property name="textColor" stdset="0"><color><red>)" + red +
           R"(</red><green>0</green><blue>255</blue></color></property>)"
           R"(</widget></widget></ui>)";
}

// Numbers beyond the int range were converted to int directly (undefined behaviour); they are
// cut to the range, NaN reads as 0, and numbers inside the range read as before.
TEST(FuzzLayoutRegression, NumbersOutsideTheIntRangeAreCutToIt) {
    struct Case {
        const char* tag;
        const char* lines;
        const char* red;
        int wantTag;
        int wantLines;
        double wantRed;
    };
    const Case cases[] = {
        {"5.55556e+89", "-1e300", "5.55556e+89", INT_MAX, INT_MIN, INT_MAX / 255.0},
        {"1e999", "-1e999", "-1e20", INT_MAX, INT_MIN, INT_MIN / 255.0},
        {"nan", "NAN", "nan", 0, 0, 0.0},
        {"2147483647", "-2147483648", "51", INT_MAX, INT_MIN, 51 / 255.0},
        {"7.9", "-3.9", "254.9", 7, -3, 254 / 255.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("tag ") + c.tag + ", lines " + c.lines + ", red " + c.red);
        const auto result = ui::LayoutLoader::parse(layoutWith(c.tag, c.lines, c.red), "Numbers");
        ASSERT_TRUE(result) << result.error;
        const auto label = std::dynamic_pointer_cast<ui::Label>(result.layout->view("lbTitle"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->tag(), c.wantTag);
        EXPECT_EQ(label->numberOfLines(), c.wantLines);
        EXPECT_DOUBLE_EQ(label->textColor().red, c.wantRed);
        EXPECT_DOUBLE_EQ(label->textColor().blue, 1.0);
    }
}

}  // namespace
