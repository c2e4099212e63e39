// Clocks: a monotonic clock for durations and timeouts, and the wall clock for
// dates written into files and page addresses.
#pragma once

#include <chrono>
#include <mutex>

namespace tavomac::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time, for measuring durations only.
    virtual std::chrono::nanoseconds monotonicNow() const = 0;
    // Wall-clock time (system time since 1970-01-01 UTC).
    virtual std::chrono::system_clock::time_point wallNow() const = 0;
};

class SystemClock final : public Clock {
public:
    std::chrono::nanoseconds monotonicNow() const override;
    std::chrono::system_clock::time_point wallNow() const override;
};

// A clock that moves only when told to.
class HeadlessClock final : public Clock {
public:
    explicit HeadlessClock(std::chrono::system_clock::time_point wallStart =
                               std::chrono::system_clock::time_point{});
    std::chrono::nanoseconds monotonicNow() const override;
    std::chrono::system_clock::time_point wallNow() const override;

    // Moves both clocks forward.
    void advance(std::chrono::nanoseconds delta);
    void setWallNow(std::chrono::system_clock::time_point wall);

private:
    mutable std::mutex mutex_;
    std::chrono::nanoseconds monotonic_{0};
    std::chrono::system_clock::time_point wall_;
};

} // namespace tavomac::platform
