/*
 * Runs posted work on whichever thread calls the draining methods, against a virtual millisecond
 * clock that moves only when told to. async items go onto a FIFO ready list. asyncAfter items
 * become timers stamped with a due time and a sequence number, and are promoted one at a time to
 * the ready list, earliest first, as runUntilIdle or advance reach them. The lists, the clock and
 * the main-thread id share mutex_, which is never held while work runs. posted_ wakes runUntil
 * when another thread posts.
 */
#include "app/platform/headless_main_queue.h"

#include "app/platform/clock.h"

#include <algorithm>

namespace tavomac::platform {

HeadlessMainQueue::HeadlessMainQueue() : mainThread_(std::this_thread::get_id()) {}

void HeadlessMainQueue::async(Work work) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(work));
    }
    posted_.notify_all();
}

void HeadlessMainQueue::asyncAfter(std::chrono::milliseconds delay, Work work) {
    {
        std::lock_guard lock(mutex_);
        // Negative delays are clamped to zero, so a timer is never due before the current virtual
        // time.
        if (delay.count() < 0) delay = std::chrono::milliseconds(0);
        timers_.push_back(Timer{now_ + delay, nextSequence_++, std::move(work)});
    }
    posted_.notify_all();
}

bool HeadlessMainQueue::isMainThread() const {
    std::lock_guard lock(mutex_);
    return std::this_thread::get_id() == mainThread_;
}

void HeadlessMainQueue::adoptCurrentThreadAsMain() {
    std::lock_guard lock(mutex_);
    mainThread_ = std::this_thread::get_id();
}

void HeadlessMainQueue::attachClock(HeadlessClock* clock) {
    std::lock_guard lock(mutex_);
    clock_ = clock;
}

void HeadlessMainQueue::moveTo(std::chrono::milliseconds time) {
    // Time never moves backward. An attached clock advances by the same difference: with now at
    // 1500, a move to 1600 advances it by 100 ms.
    if (time <= now_) return;
    if (clock_ != nullptr) clock_->advance(time - now_);
    now_ = time;
}

std::chrono::milliseconds HeadlessMainQueue::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool HeadlessMainQueue::runOneReady() {
    Work work;
    {
        std::lock_guard lock(mutex_);
        if (ready_.empty()) return false;
        work = std::move(ready_.front());
        ready_.pop_front();
    }
    // The lock is released while the item runs: it may post more work.
    if (work) work();
    return true;
}

// Moves the earliest timer due at or before `limit` to the ready list and
// sets the clock to its due time. False when no timer is due by then.
bool HeadlessMainQueue::promoteNextTimerUpTo(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    if (timers_.empty()) return false;
    // A linear scan in which ties on due time go to the lower sequence, keeping posting order.
    auto earliest = std::min_element(timers_.begin(), timers_.end(),
        [](const Timer& a, const Timer& b) {
            return a.due < b.due || (a.due == b.due && a.sequence < b.sequence);
        });
    if (earliest->due > limit) return false;
    // The clock jumps to the timer's due time before the item runs, so the item reads now() equal
    // to its own due time.
    moveTo(earliest->due);
    ready_.push_back(std::move(earliest->work));
    timers_.erase(earliest);
    return true;
}

std::size_t HeadlessMainQueue::runUntilIdle() {
    std::size_t ran = 0;
    for (;;) {
        while (runOneReady()) ++ran;
        // Only timers due at or before the current virtual time are promoted here; later ones wait
        // for advance.
        if (!promoteNextTimerUpTo(now())) break;
    }
    return ran;
}

std::size_t HeadlessMainQueue::advance(std::chrono::milliseconds delta) {
    // Negative deltas count as zero. Example: at 1000, advance(1500ms) targets 2500. A timer due
    // at 1500 that posts one for +100 runs at 1500, and the new one runs at 1600; each is drained
    // fully before the next timer is promoted.
    const auto target = now() + std::max(delta, std::chrono::milliseconds(0));
    std::size_t ran = runUntilIdle();
    while (promoteNextTimerUpTo(target)) ran += runUntilIdle();
    {
        std::lock_guard lock(mutex_);
        // The clock reaches the target even when no timer is due exactly there.
        moveTo(target);
    }
    return ran + runUntilIdle();
}

bool HeadlessMainQueue::runUntil(const std::function<bool()>& done,
                                 std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        std::unique_lock lock(mutex_);
        // The wait ends only when a ready item appears. A timer posted from another thread wakes
        // the condition variable but fails the predicate, so the wait goes on.
        if (!posted_.wait_until(lock, deadline, [this] { return !ready_.empty(); })) {
            lock.unlock();
            runUntilIdle();
            // On timeout there is one last drain, and the result is whatever done reports then.
            return done();
        }
    }
}

std::size_t HeadlessMainQueue::pendingCount() const {
    std::lock_guard lock(mutex_);
    return ready_.size() + timers_.size();
}

std::size_t HeadlessMainQueue::delayedCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

} // namespace tavomac::platform
