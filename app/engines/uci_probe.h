// The UCI handshake probe: starts an engine executable as a child process,
// sends "uci" and waits for a line "uciok", so that the application knows
// that a file really starts here and speaks UCI before it approves or
// installs it. The result reaches the caller on the main queue.
#pragma once

#include "app/platform/main_queue.h"
#include "app/platform/process.h"
#include "app/platform/work_queue.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace tavomac {

struct UciProbeResult {
    bool launched = false;   // the process could be started
    bool uciokSeen = false;  // a "uciok" line came before the wait ended
    // Not launched: the system's description of the refusal; launched and
    // the wait ran out: UciProbeTimeoutText; otherwise empty.
    std::string failureText;
};

inline constexpr const char* UciProbeTimeoutText = "Le moteur n’a pas répondu dans le délai prévu.";

// How long the probe waits for "uciok" after writing "uci".
inline constexpr std::chrono::milliseconds UciProbeDeadline{90000};
// How long a child has to end after SIGTERM before it is killed.
inline constexpr std::chrono::milliseconds UciProbeKillDelay{2000};
// An output line longer than this cannot be "uciok": it is dropped unread.
inline constexpr std::size_t UciProbeMaximumLineBytes = 64 * 1024;

// Finds "uciok" lines in output that arrives in pieces. Only the unfinished
// last line is kept (complete lines are searched as they end), so a chatty
// engine costs no memory; a line past UciProbeMaximumLineBytes is dropped.
class UciokLineScanner {
public:
    // Feeds one chunk; true once a line that is exactly "uciok", followed by
    // nothing but white space, has been seen (in this chunk or before). The
    // unfinished last line counts as a line for this test.
    bool feed(std::string_view chunk);
    bool seen() const { return seen_; }

private:
    bool lineMatches(std::string_view line) const;
    std::string partial_;
    bool discarding_ = false; // inside a line that outgrew the bound
    bool seen_ = false;
};

// Runs probes on a queue of its own, several at once. Destroying it ends the
// probes still running: their children are killed and their completions
// dropped.
class UciProber {
public:
    using Completion = std::function<void(const UciProbeResult&)>;

    UciProber(platform::ProcessLauncher& launcher, platform::MainQueue& mainQueue,
              std::chrono::milliseconds deadline = UciProbeDeadline);
    ~UciProber();

    UciProber(const UciProber&) = delete;
    UciProber& operator=(const UciProber&) = delete;

    // Submits probeUciEngine to the probe queue and returns at once.
    void probeUciEngineInBackground(const std::filesystem::path& executable, Completion completion);

    // The probe itself: blocks the calling thread until "uciok", the end of
    // the engine's output or of the engine itself, or the deadline; then
    // submits `completion` with the result to the main queue (exactly once).
    void probeUciEngine(const std::filesystem::path& executable, Completion completion);

    std::chrono::milliseconds deadline() const { return deadline_; }

private:
    struct Probe;

    platform::ProcessLauncher& launcher_;
    platform::MainQueue& mainQueue_;
    const std::chrono::milliseconds deadline_;
    std::mutex mutex_;
    std::set<std::shared_ptr<Probe>> running_;
    bool ending_ = false;
    // Last: destroyed first, after the destructor has woken every probe.
    platform::WorkQueue queue_;
};

} // namespace tavomac
