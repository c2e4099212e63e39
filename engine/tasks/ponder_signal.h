#pragma once

// What the command thread tells a search started by "go ponder": the
// opponent played the predicted move ("ponderhit", with the moment it came),
// or the pondering is over without it ("stop", "quit", a new command that
// stops the search). The ponder search polls `end` as its stop flag; the task
// then reads whether it was a hit.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "engine/search/time.h"

namespace tavofish::front {

class PonderSignal {
public:
    // Command thread, before a ponder task is launched.
    void begin() {
        hit_.store(false);
        hit_ns_.store(0);
        end_.store(false);
        active_.store(true);
    }
    // Command thread, on "ponderhit": ends the pondering as a hit at `now_ns`
    // (steady_clock_ns). Nothing when no pondering is going on, or once it
    // was hit or ended. True when it was taken as a hit.
    bool hit(std::int64_t now_ns) {
        if (!active_.exchange(false)) return false;
        hit_ns_.store(now_ns);
        hit_.store(true);
        end_.store(true);
        return true;
    }
    // Command thread, whenever the search is stopped: the pondering, if any,
    // ends without a hit. A hit already taken stays a hit.
    void finish() {
        active_.store(false);
        end_.store(true);
    }

    // Task side. The flag the ponder searches take as their stop flag.
    const std::atomic<bool>& end_flag() const { return end_; }
    bool ended() const { return end_.load(); }
    // After `ended`: whether the pondering ended on "ponderhit", and when.
    bool was_hit() const { return hit_.load(); }
    std::int64_t hit_ns() const { return hit_ns_.load(); }
    // Waits until the pondering ends.
    void wait_for_end() const {
        while (!end_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // After the end: the final choice's deadline, counted from the hit as
    // a plain "go" counts it from its arrival; without a hit the move comes
    // at once, without rules that take time (1: long past).
    std::int64_t choice_deadline_ns(const SearchLimits& limits) const {
        return was_hit() ? final_choice_deadline_ns(hit_ns(), limits) : 1;
    }
    // After a hit on an infinite search, the answer waits for `stop`.
    void wait_for_stop_after_hit(bool infinite, const std::atomic<bool>& stop) const {
        while (was_hit() && infinite && !stop.load(std::memory_order_relaxed))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    std::atomic<bool> active_{false};
    std::atomic<bool> end_{true};
    std::atomic<bool> hit_{false};
    std::atomic<std::int64_t> hit_ns_{0};
};

// The stop flag of the searches that ponder and then go on as the move's
// search: set at once when the pondering ends without a hit; after a hit,
// once the search's allowance (search_allowance_ms: the budget less the
// final choice's share) counted from the hit has run out (never for an
// allowance below 1) or the engine's stop flag is set. A thread of its own
// watches, from construction to destruction.
class PonderWatch {
public:
    PonderWatch(const PonderSignal& signal, const std::atomic<bool>& stop, std::int64_t budget_ms)
        : thread_([this, &signal, &stop, budget_ms] { watch(signal, stop, budget_ms); }) {}
    ~PonderWatch() {
        done_.store(true);
        thread_.join();
    }
    PonderWatch(const PonderWatch&) = delete;
    PonderWatch& operator=(const PonderWatch&) = delete;

    const std::atomic<bool>& flag() const { return flag_; }

private:
    void watch(const PonderSignal& signal, const std::atomic<bool>& stop, std::int64_t budget_ms) {
        constexpr std::int64_t LongestBudgetMs = 1'000'000'000;
        while (!signal.ended() && !done_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (signal.ended() && signal.was_hit()) {
            const std::int64_t deadline_ns =
                budget_ms < 1 ? 0 : signal.hit_ns() + std::min(budget_ms, LongestBudgetMs) * 1'000'000;
            while (!done_.load() && !stop.load() && (deadline_ns == 0 || steady_clock_ns() < deadline_ns))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        flag_.store(true);
    }

    std::atomic<bool> flag_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace tavofish::front
