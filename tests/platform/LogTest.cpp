/*
 * Checks that log templates are filled from their arguments in order and that a filled line
 * reaches the installed environment's sink.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>

#include "platform/Environment.h"

TEST(Log, FormatFillsEachPlaceholderInOrder) {
    EXPECT_EQ(platform::format("%@", {"Could not connect"}), "Could not connect");
    EXPECT_EQ(platform::format("a %@ b %@", {"1", "2"}), "a 1 b 2");
    EXPECT_EQ(platform::format("100%% %@", {"x"}), "100% x");
    // With two placeholders and one argument, the second prints as (null).
    EXPECT_EQ(platform::format("%@ %@", {"only"}), "only (null)");
}

TEST(Log, LinesGoToTheInstalledSink) {
    auto sink = std::make_shared<platform::MemoryLogSink>();
    platform::Environment env;
    env.log = sink;
    // Keeps the environment installed until the test ends.
    platform::ScopedEnvironment scope(std::move(env));
    platform::log("%@", {"timed out"});
    ASSERT_EQ(sink->lines().size(), 1u);
    EXPECT_EQ(sink->lines()[0], "timed out");
}
