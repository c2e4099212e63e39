/*
 * Implements the test process and launcher. Process state sits under a mutex, so queries from any
 * thread see a consistent value. end() is where a running process stops: it records the status and
 * reason and calls the termination handler, if set, outside the lock. terminate() counts each
 * request even when it is ignored, while kill() ends the process with SIGKILL. The launcher
 * records every spec, then either fails with its set text or hands out a new FakeProcess.
 */
#include "app/tests/fake_process.h"

#include <csignal>

namespace tavomac::testing {

bool FakeProcess::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void FakeProcess::terminate() {
    {
        std::lock_guard lock(mutex_);
        ++terminates_;
        // An ignoring process keeps running; only the count changes.
        if (ignoresTerminate_) return;
    }
    end(SIGTERM, platform::TerminationReason::UncaughtSignal);
}

void FakeProcess::kill() {
    end(SIGKILL, platform::TerminationReason::UncaughtSignal);
}

int FakeProcess::terminationStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

platform::TerminationReason FakeProcess::terminationReason() const {
    std::lock_guard lock(mutex_);
    return reason_;
}

int FakeProcess::terminateCount() const {
    std::lock_guard lock(mutex_);
    return terminates_;
}

void FakeProcess::end(int status, platform::TerminationReason reason) {
    {
        std::lock_guard lock(mutex_);
        // Only the first end counts. Later ends, terminates or kills keep the first status and
        // call no handler again.
        if (!running_) return;
        running_ = false;
        status_ = status;
        reason_ = reason;
    }
    // The handler runs after the lock is released, so it may query this process without
    // deadlocking.
    if (handlers_.onTermination) handlers_.onTermination(status, reason);
}

void FakeProcess::write(std::string_view text) {
    if (handlers_.onStandardOutput) handlers_.onStandardOutput(text);
}

std::shared_ptr<platform::Process> FakeProcessLauncher::launch(const platform::ProcessSpec& spec,
                                                               platform::ProcessHandlers handlers, std::string* error) {
    specs.push_back(spec);
    if (failure) {
        if (error != nullptr) *error = *failure;
        return nullptr;
    }
    auto process = std::make_shared<FakeProcess>(std::move(handlers));
    processes.push_back(process);
    return process;
}

} // namespace tavomac::testing
