// The kept threads the search tasks run on.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <unistd.h>
#include <vector>

#include "engine/tasks/task_threads.h"

namespace tavofish {
namespace {

using front::TaskThread;

// A task's thread, as the kernel numbers it: a new thread gets a new number.
pid_t current_thread_id() { return gettid(); }

// Joining returns once the task has run and what it captured is gone, and the
// next task runs on the same thread rather than a new one.
TEST(TaskThreads, JoinWaitsForTheTaskAndTheThreadIsKept) {
    std::vector<pid_t> ids;
    for (int round = 0; round < 3; ++round) {
        auto released = std::make_shared<int>(0);
        std::weak_ptr<int> watch = released;
        std::atomic<bool> ran{false};
        pid_t id = 0;
        TaskThread thread;
        ASSERT_TRUE(front::start_search_thread(thread, [captured = std::move(released), &ran, &id] {
            id = current_thread_id();
            ran = true;
        }));
        EXPECT_TRUE(thread.running());
        thread.join();
        EXPECT_FALSE(thread.running());
        EXPECT_TRUE(ran.load());
        EXPECT_TRUE(watch.expired()) << "the task's captures outlived the join";
        EXPECT_NE(id, current_thread_id());
        ids.push_back(id);
    }
    EXPECT_EQ(ids[1], ids[0]);
    EXPECT_EQ(ids[2], ids[0]);
}

// Threads made ready beforehand take tasks at once, all running together;
// every one has the search's 16 MiB stack, and each goes back to wait.
TEST(TaskThreads, ReadyThreadsRunTasksTogetherOnLargeStacks) {
    constexpr std::size_t Count = 4;
    ASSERT_GE(front::keep_search_threads_ready(Count), Count);
    ASSERT_GE(front::idle_search_thread_count(), Count);

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t arrived = 0;
    bool release = false;
    std::vector<std::size_t> stack_sizes(Count, 0);
    std::vector<TaskThread> threads(Count);
    for (std::size_t i = 0; i < Count; ++i)
        ASSERT_TRUE(front::start_search_thread(threads[i], [&, i] {
            pthread_attr_t attr;
            if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                pthread_attr_getstacksize(&attr, &stack_sizes[i]);
                pthread_attr_destroy(&attr);
            }
            std::unique_lock<std::mutex> lock(mutex);
            ++arrived;
            changed.notify_all();
            // Only when every task runs at once do they all get here.
            changed.wait(lock, [&] { return release || arrived == Count; });
            release = true;
            changed.notify_all();
        }));
    for (TaskThread& thread : threads) thread.join();
    EXPECT_EQ(arrived, Count);
    for (std::size_t size : stack_sizes) EXPECT_GE(size, std::size_t(16) << 20);
    EXPECT_GE(front::idle_search_thread_count(), Count);
}

// A handle moved away no longer runs anything; the one it went to joins, and
// a handle dropped while its task runs waits for it.
TEST(TaskThreads, MovedAndDroppedHandlesJoinTheirTask) {
    std::atomic<int> finished{0};
    {
        TaskThread first;
        ASSERT_TRUE(front::start_search_thread(first, [&finished] { ++finished; }));
        TaskThread second = std::move(first);
        EXPECT_FALSE(first.running());
        EXPECT_TRUE(second.running());
        first.join();  // nothing to wait for
        second.join();
        EXPECT_EQ(finished.load(), 1);

        ASSERT_TRUE(front::start_search_thread(second, [&finished] {
            usleep(20'000);
            ++finished;
        }));
    }
    EXPECT_EQ(finished.load(), 2);
}

}  // namespace
}  // namespace tavofish
