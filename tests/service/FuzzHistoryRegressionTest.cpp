// Inputs found by fuzzing the history records, kept as regressions.

#include <gtest/gtest.h>

#include <string>

#include "service/History.h"

namespace {

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// A history text with a member nested some hundred thousand levels deep overflowed the stack
// while the record copied and printed the member. Such a text is refused like one that is not
// JSON; a member nested a few hundred levels is still kept as its JSON text.
TEST(FuzzHistoryRegression, DeeplyNestedTextsGiveNoRecords) {
    struct Case {
        int levels;
        bool kept;
    };
    const Case cases[] = {{1, true}, {200, true}, {100000, false}, {1000000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.levels) + " levels");
        const std::string member = nested(c.levels);
        const std::string text = R"([{"amount":"150000","desc":)" + member + R"(},{"transid":"7"}])";

        const auto records = historiesFromDataInfo(JSON(text));
        if (!c.kept) {
            EXPECT_TRUE(records.empty());
            EXPECT_TRUE(historiesFromJsonText(text).empty());
            continue;
        }
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].amount(), "150000");
        EXPECT_EQ(records[0].desc(), member);
        EXPECT_EQ(records[1].transid(), "7");
    }
}

TEST(FuzzHistoryRegression, DeeplyNestedArchivesAreRefused) {
    EXPECT_FALSE(History::initWithCoder(R"({"amount":)" + nested(100000) + "}").has_value());
    const auto kept = History::initWithCoder(R"({"amount":)" + nested(200) + "}");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->amount(), nested(200));
}

}  // namespace
