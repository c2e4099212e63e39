#include "app/engines/uci_probe.h"

#include "app/platform/regular_expression.h"

#include <condition_variable>
#include <thread>

namespace tavomac {

namespace fs = std::filesystem;

namespace {

// Probes that may run at once; more wait their turn.
constexpr int ConcurrentProbes = 8;

const platform::RegularExpression& uciokLine() {
    // ICU's \s and line ends, as the platform's multi-line search has them.
    static const platform::RegularExpression pattern("^uciok\\s*$", {.anchorsMatchLines = true});
    return pattern;
}

} // namespace

// ---- Finding "uciok" ---------------------------------------------------------

bool UciokLineScanner::lineMatches(std::string_view line) const {
    if (line.find("uciok") == std::string_view::npos) return false; // the usual line, at no cost
    return uciokLine().firstMatch(std::string(line)).has_value();
}

bool UciokLineScanner::feed(std::string_view chunk) {
    if (seen_) return true;
    while (!chunk.empty()) {
        const auto end = chunk.find('\n');
        const std::string_view piece = chunk.substr(0, end);
        if (!discarding_) {
            if (partial_.size() + piece.size() > UciProbeMaximumLineBytes) {
                partial_.clear();
                discarding_ = true;
            } else {
                partial_.append(piece);
            }
        }
        if (end == std::string_view::npos) break;
        // A complete line.
        if (!discarding_ && lineMatches(partial_)) return seen_ = true;
        partial_.clear();
        discarding_ = false;
        chunk.remove_prefix(end + 1);
    }
    // The unfinished last line: "uciok" may stand there before its line feed.
    if (!discarding_ && lineMatches(partial_)) seen_ = true;
    return seen_;
}

// ---- The probe -------------------------------------------------------------------

// What the output reader, the termination watcher and the waiting probe
// share. One lock guards the scanner and the flags; the condition wakes the
// probe once, whoever comes first.
struct UciProber::Probe {
    std::mutex mutex;
    std::condition_variable wake;
    UciokLineScanner scanner;
    bool uciokSeen = false;
    bool signalled = false;
    bool cancelled = false;

    void signalOnce() {
        {
            std::lock_guard lock(mutex);
            if (signalled) return;
            signalled = true;
        }
        wake.notify_all();
    }
};

UciProber::UciProber(platform::ProcessLauncher& launcher, platform::MainQueue& mainQueue,
                     std::chrono::milliseconds deadline)
    : launcher_(launcher),
      mainQueue_(mainQueue),
      deadline_(deadline),
      queue_("com.tavomac.engine-probe", platform::QualityOfService::UserInitiated, ConcurrentProbes) {}

UciProber::~UciProber() {
    std::lock_guard lock(mutex_);
    ending_ = true;
    for (const auto& probe : running_) {
        {
            std::lock_guard probeLock(probe->mutex);
            probe->cancelled = true;
        }
        probe->signalOnce();
    }
}

void UciProber::probeUciEngineInBackground(const fs::path& executable, Completion completion) {
    queue_.async([this, executable, completion = std::move(completion)]() mutable {
        probeUciEngine(executable, std::move(completion));
    });
}

void UciProber::probeUciEngine(const fs::path& executable, Completion completion) {
    auto deliver = [this, &completion](UciProbeResult result) {
        mainQueue_.async([completion = std::move(completion), result = std::move(result)] {
            if (completion) completion(result);
        });
    };

    auto probe = std::make_shared<Probe>();
    {
        std::lock_guard lock(mutex_);
        if (ending_) return; // the application is going away: nobody to tell
        running_.insert(probe);
    }
    struct Unregister {
        UciProber& prober;
        std::shared_ptr<Probe> probe;
        ~Unregister() {
            std::lock_guard lock(prober.mutex_);
            prober.running_.erase(probe);
        }
    } unregister{*this, probe};

    // No arguments, the application's own environment, the executable's
    // folder as working folder. Standard error goes nowhere: an engine that
    // writes much there must not block on a full pipe nobody reads.
    platform::ProcessSpec spec;
    spec.executable = executable.string();
    spec.workingDirectory = executable.parent_path().string();
    spec.standardInput = platform::StreamMode::Pipe;
    spec.standardOutput = platform::StreamMode::Pipe;
    spec.standardError = platform::StreamMode::Null;
    // Whatever the engine starts is ended with it.
    spec.ownProcessGroup = true;

    // The output reader and the termination watcher, set before the launch so
    // that no output or end is missed.
    platform::ProcessHandlers handlers;
    std::weak_ptr<Probe> weak = probe;
    handlers.onStandardOutput = [weak](std::string_view chunk) {
        auto shared = weak.lock();
        if (!shared) return;
        bool matched;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->signalled) return; // decided: later output is discarded
            matched = shared->scanner.feed(chunk);
            if (matched) shared->uciokSeen = true;
        }
        if (matched) shared->signalOnce();
    };
    handlers.onStandardOutputEnd = [weak] {
        if (auto shared = weak.lock()) shared->signalOnce();
    };
    // Every output chunk is handed over before the termination is reported.
    handlers.onTermination = [weak](int, platform::TerminationReason) {
        if (auto shared = weak.lock()) shared->signalOnce();
    };

    // The launch; a program that cannot start is reported at once.
    std::string launchError;
    auto process = launcher_.launch(spec, std::move(handlers), &launchError);
    if (!process) {
        deliver({false, false, launchError});
        return;
    }

    // "uci"; a child that has already gone fails the write, and its end wakes
    // the wait below.
    (void)process->writeToStandardInput("uci\n");

    // Wait for the first of "uciok", the end of the output or of the process,
    // and the deadline; then read the flag.
    bool uciokSeen, timedOut, cancelled;
    {
        std::unique_lock lock(probe->mutex);
        timedOut = !probe->wake.wait_for(lock, deadline_, [&] { return probe->signalled; });
        probe->signalled = true; // decided: later output is discarded
        uciokSeen = probe->uciokSeen;
        cancelled = probe->cancelled;
    }
    if (cancelled) {
        process->kill();
        process->waitUntilExit();
        return;
    }

    // A child still running is asked to quit (after "uciok") and then to end
    // at once.
    if (process->isRunning()) {
        if (uciokSeen) (void)process->writeToStandardInput("quit\n");
        process->terminate();
    }
    // Its input is closed whatever it did.
    process->closeStandardInput();
    // The answer goes out now, before the wait for the child to end, so the
    // caller never waits on a slow exit.
    deliver({true, uciokSeen, timedOut ? UciProbeTimeoutText : ""});

    // A child that ignores SIGTERM is killed; the process's watcher reaps it,
    // so no probe leaves a zombie behind.
    const auto killAt = std::chrono::steady_clock::now() + UciProbeKillDelay;
    while (process->isRunning() && std::chrono::steady_clock::now() < killAt) {
        {
            std::lock_guard lock(probe->mutex);
            if (probe->cancelled) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (process->isRunning()) process->kill();
    process->waitUntilExit();
}

} // namespace tavomac
