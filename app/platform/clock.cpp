/*
 * Builds the real clocks on the standard steady and system clocks, and a headless clock whose two
 * readings move only through advance() and setWallNow(). One mutex guards both readings, so tests
 * may read them from any thread.
 */
#include "app/platform/clock.h"

namespace tavomac::platform {

std::chrono::nanoseconds SystemClock::monotonicNow() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

std::chrono::system_clock::time_point SystemClock::wallNow() const {
    return std::chrono::system_clock::now();
}

HeadlessClock::HeadlessClock(std::chrono::system_clock::time_point wallStart) : wall_(wallStart) {}

std::chrono::nanoseconds HeadlessClock::monotonicNow() const {
    std::lock_guard lock(mutex_);
    return monotonic_;
}

std::chrono::system_clock::time_point HeadlessClock::wallNow() const {
    std::lock_guard lock(mutex_);
    return wall_;
}

void HeadlessClock::advance(std::chrono::nanoseconds delta) {
    std::lock_guard lock(mutex_);
    monotonic_ += delta;
    // The wall clock's own unit may be coarser than nanoseconds, so the delta is truncated: 1500
    // ns becomes 1 µs where system_clock counts microseconds, while the monotonic reading keeps
    // all 1500 ns.
    wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(delta);
}

void HeadlessClock::setWallNow(std::chrono::system_clock::time_point wall) {
    std::lock_guard lock(mutex_);
    wall_ = wall;
}

} // namespace tavomac::platform
