/*
 * Drives a RunLoop by hand and checks which tasks have run after each step. The clock moves only
 * through advance, so delays of seconds cost no waiting, while runUntil keeps the loop going until
 * a predicate holds or its time limit passes. The last test does the same for a SerialQueue, whose
 * tasks run on a thread of their own and must be waited for.
 */
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/SerialQueue.h"

using namespace std::chrono_literals;
using platform::RunLoop;

TEST(RunLoop, DelayedTasksRunOnlyWhenTheVirtualClockReachesThem) {
    RunLoop loop;
    std::vector<int> order;
    loop.postDelayed(2s, [&] { order.push_back(2); });
    loop.postDelayed(500ms, [&] { order.push_back(1); });
    loop.post([&] { order.push_back(0); });
    loop.runPending();
    EXPECT_EQ(order, (std::vector<int>{0}));
    loop.advance(499ms);
    EXPECT_EQ(order, (std::vector<int>{0}));
    // 499 ms and 1 ms add up to exactly 500 ms: a task is due when the clock reaches its time, not
    // only once it has passed.
    loop.advance(1ms);
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    loop.advance(10s);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(RunLoop, ATaskSeesItsOwnDueTimeAndMayScheduleMore) {
    RunLoop loop;
    const auto start = loop.now();
    std::vector<platform::Duration> seen;
    loop.postDelayed(1s, [&] {
        seen.push_back(loop.now() - start);
        // The inner delay counts from the task's own due time, so it falls at 2 s and still runs
        // within the same 5 s advance.
        loop.postDelayed(1s, [&] { seen.push_back(loop.now() - start); });
    });
    loop.advance(5s);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 1s);
    EXPECT_EQ(seen[1], 2s);
    EXPECT_EQ(loop.now() - start, 5s);
}

TEST(RunLoop, EqualDueTimesKeepPostOrder) {
    RunLoop loop;
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) loop.postDelayed(1s, [&, i] { order.push_back(i); });
    loop.advance(1s);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RunLoop, RunUntilWakesForPostsFromOtherThreads) {
    RunLoop loop;
    std::atomic<bool> ranOnMain{false};
    std::thread other([&] { loop.post([&] { ranOnMain = loop.isMainThread(); }); });
    EXPECT_TRUE(loop.runUntil([&] { return ranOnMain.load(); }, 5s));
    other.join();
    EXPECT_TRUE(loop.isMainThread());
}

TEST(RunLoop, RunUntilGivesUpAtItsDeadline) {
    RunLoop loop;
    EXPECT_FALSE(loop.runUntil([] { return false; }, 20ms));
}

TEST(SerialQueue, RunsTasksInOrderOnItsOwnLabelledThread) {
    platform::SerialQueue queue("myQueue");
    std::vector<int> order;
    std::string label;
    for (int i = 0; i < 100; ++i)
        queue.async([&, i] {
            order.push_back(i);
            label = platform::SerialQueue::currentLabel();
        });
    // The queue's thread writes order and label without a lock, so they may be read here only
    // after it is idle.
    queue.waitIdle();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(label, "myQueue");
    EXPECT_EQ(platform::SerialQueue::currentLabel(), "");
}
