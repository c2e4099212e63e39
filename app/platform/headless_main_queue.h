// Headless main queue: a run loop driven by the test (or the command line)
// with a virtual clock. Nothing runs until the owner calls runUntilIdle() or
// advance(); delayed items run when the virtual clock reaches their due time.
#pragma once

#include "app/platform/main_queue.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tavomac::platform {

class HeadlessClock;

class HeadlessMainQueue final : public MainQueue {
public:
    // The constructing thread is the main thread.
    HeadlessMainQueue();

    void async(Work work) override;
    void asyncAfter(std::chrono::milliseconds delay, Work work) override;
    bool isMainThread() const override;

    // Virtual time since the queue was created.
    std::chrono::milliseconds now() const;

    // Runs every ready item, including items that those items post, until
    // none is ready at the current virtual time. Returns how many ran.
    std::size_t runUntilIdle();

    // Moves the virtual clock forward by `delta`, running each delayed item at
    // its own due time (and everything it makes ready) in due-time order.
    std::size_t advance(std::chrono::milliseconds delta);

    // Real-time wait for items posted from other threads: runs items until
    // `done` holds or `timeout` (real time) passes. Returns done().
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Items waiting: ready ones and delayed ones.
    std::size_t pendingCount() const;
    std::size_t delayedCount() const;

    // Makes the calling thread the main thread (for a queue built elsewhere).
    void adoptCurrentThreadAsMain();

    // Moves `clock` forward with the virtual time from now on, so that an item
    // reads the clock at its own due time. The clock must outlive the queue's
    // use of it; nullptr detaches it.
    void attachClock(HeadlessClock* clock);

private:
    struct Timer {
        std::chrono::milliseconds due;
        std::uint64_t sequence; // keeps posting order among equal due times
        Work work;
    };

    bool runOneReady();
    bool promoteNextTimerUpTo(std::chrono::milliseconds limit);
    // Under mutex_: sets the virtual time, moving an attached clock along.
    void moveTo(std::chrono::milliseconds time);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Work> ready_;
    std::vector<Timer> timers_;
    std::uint64_t nextSequence_ = 0;
    std::chrono::milliseconds now_{0};
    std::thread::id mainThread_;
    HeadlessClock* clock_ = nullptr;
};

} // namespace tavomac::platform
