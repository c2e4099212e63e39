// A process launcher for tests that never starts anything: it records each
// launch and hands back processes that end when the test says so (or when
// they are terminated), reporting their end as a real process would, from
// outside the main queue's turn.
#pragma once

#include "app/platform/loopback_listeners.h"
#include "app/platform/process.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavomac::testing {

class FakeProcess final : public platform::Process {
public:
    explicit FakeProcess(platform::ProcessHandlers handlers) : handlers_(std::move(handlers)) {}

    int processIdentifier() const override { return 4242; }
    bool isRunning() const override;
    bool writeToStandardInput(std::string_view) override { return false; }
    void closeStandardInput() override {}
    void terminate() override; // ends it at once with SIGTERM, unless ignoring
    void interrupt() override {}
    void kill() override;
    void waitUntilExit() override {}
    int terminationStatus() const override;
    platform::TerminationReason terminationReason() const override;

    // The process ends with `status` (an exit code or, with a signal, its number).
    void end(int status, platform::TerminationReason reason = platform::TerminationReason::Exit);
    // Output written by the process.
    void write(std::string_view text);
    // A process that ignores SIGTERM.
    void ignoreTerminate() { ignoresTerminate_ = true; }
    int terminateCount() const;

private:
    mutable std::mutex mutex_;
    platform::ProcessHandlers handlers_;
    bool running_ = true;
    bool ignoresTerminate_ = false;
    int status_ = 0;
    platform::TerminationReason reason_ = platform::TerminationReason::Exit;
    int terminates_ = 0;
};

class FakeProcessLauncher final : public platform::ProcessLauncher {
public:
    std::shared_ptr<platform::Process> launch(const platform::ProcessSpec& spec, platform::ProcessHandlers handlers,
                                              std::string* error = nullptr) override;

    // Every launch asked for, successful or not, in order.
    std::vector<platform::ProcessSpec> specs;
    // The processes handed out, in order.
    std::vector<std::shared_ptr<FakeProcess>> processes;
    // When set, launches fail with this text.
    std::optional<std::string> failure;
};

// Who listens on a port, as the test says: by default the port is free and
// the process asked about is the listener. It counts the questions, each of
// which reads the system's socket tables in the real one.
class FakeLoopbackListeners final : public platform::LoopbackListeners {
public:
    bool isPortFree(int) override {
        ++reads;
        return portFree;
    }
    platform::LoopbackListener listenerOf(int, int) override {
        ++reads;
        return listener;
    }

    bool portFree = true;
    platform::LoopbackListener listener = platform::LoopbackListener::OwnedByProcess;
    int reads = 0;
};

} // namespace tavomac::testing
