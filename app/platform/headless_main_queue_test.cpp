/*
 * Checks the headless main queue's ordering, virtual-time and main-thread rules, and a worker
 * queue's serial and bounded-concurrency behaviour. Each test builds its own queue, posts work,
 * and drains it with runUntilIdle, advance, runUntil or waitUntilIdle. It then checks the order,
 * times or threads of what ran.
 */
#include "app/platform/headless_main_queue.h"
#include "app/platform/work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace tavomac::platform {
namespace {

using namespace std::chrono_literals;

TEST(HeadlessMainQueue, AsyncRunsLaterInOrder) {
    HeadlessMainQueue queue;
    std::vector<int> ran;
    queue.async([&] { ran.push_back(1); });
    queue.async([&] {
        ran.push_back(2);
        queue.async([&] { ran.push_back(4); }); // posted while running: after 3
    });
    queue.async([&] { ran.push_back(3); });
    EXPECT_TRUE(ran.empty()); // never inside the posting call
    // Four items run. The one posted while running joins the back of the ready list and is still
    // drained within the same call.
    EXPECT_EQ(queue.runUntilIdle(), 4u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(HeadlessMainQueue, DelayedItemsRunAtTheirVirtualTime) {
    HeadlessMainQueue queue;
    std::vector<std::pair<int, long long>> ran;
    queue.asyncAfter(2200ms, [&] { ran.emplace_back(2, queue.now().count()); });
    queue.asyncAfter(1500ms, [&] {
        ran.emplace_back(1, queue.now().count());
        queue.asyncAfter(100ms, [&] { ran.emplace_back(3, queue.now().count()); });
    });
    queue.asyncAfter(1500ms, [&] { ran.emplace_back(4, queue.now().count()); }); // same due: posting order
    queue.runUntilIdle();
    EXPECT_TRUE(ran.empty());
    // At 1000 nothing is due yet. The second advance reaches 2500 and runs both 1500 items in
    // posting order, then the 1600 item that the first one posted, then the 2200 item.
    queue.advance(1000ms);
    EXPECT_TRUE(ran.empty());
    queue.advance(1500ms);
    EXPECT_EQ(ran, (std::vector<std::pair<int, long long>>{{1, 1500}, {4, 1500}, {3, 1600}, {2, 2200}}));
    EXPECT_EQ(queue.now(), 2500ms);
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(HeadlessMainQueue, PostsFromOtherThreadsKeepTheirOrder) {
    HeadlessMainQueue queue;
    std::vector<int> ran;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) queue.async([&ran, i] { ran.push_back(i); });
    });
    // Joining before draining means all 100 items are already queued, in the worker's posting
    // order, when runUntilIdle starts.
    worker.join();
    queue.runUntilIdle();
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(HeadlessMainQueue, RunUntilWaitsForWorkFromAnotherThread) {
    HeadlessMainQueue queue;
    std::atomic<bool> done{false};
    bool onMain = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);
        queue.async([&] {
            onMain = queue.isMainThread();
            done = true;
        });
    });
    // runUntil blocks in real time until the worker's post arrives, then runs it on this thread,
    // so isMainThread inside the item is true.
    EXPECT_TRUE(queue.runUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(onMain);
}

TEST(HeadlessMainQueue, IsMainThreadOnlyOnTheCreatingThread) {
    HeadlessMainQueue queue;
    EXPECT_TRUE(queue.isMainThread());
    bool other = true;
    // A temporary thread is not the creating thread, so the answer is false.
    std::thread([&] { other = queue.isMainThread(); }).join();
    EXPECT_FALSE(other);
}

TEST(WorkQueue, SerialQueueRunsInOrderOnOneThread) {
    WorkQueue queue("com.tavosela.database-archives", QualityOfService::Utility);
    EXPECT_FALSE(queue.hasStartedThreads()); // creating a queue starts nothing
    std::vector<int> ran;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 50; ++i)
        queue.async([&, i] {
            ran.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    queue.waitUntilIdle();
    ASSERT_EQ(ran.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    // All 50 items ran on a single thread, and in posting order.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(queue.label(), "com.tavosela.database-archives");
}

TEST(WorkQueue, OperationQueueRunsAtMostTwoAtATime) {
    WorkQueue queue("com.tavomac.interactive-pdf-export", QualityOfService::Unspecified, 2);
    std::atomic<int> running{0}, peak{0};
    for (int i = 0; i < 8; ++i)
        queue.async([&] {
            int now = ++running;
            int seen = peak.load();
            // Lock-free maximum: the loop raises peak to now unless another thread has already
            // stored a higher value.
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
            std::this_thread::sleep_for(5ms);
            --running;
        });
    queue.waitUntilIdle();
    EXPECT_LE(peak.load(), 2);
    // The upper bound is the rule under test; the lower bound only confirms that the work ran.
    EXPECT_GE(peak.load(), 1);
}

} // namespace
} // namespace tavomac::platform
