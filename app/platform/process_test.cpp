/*
 * Tests PosixProcessLauncher by running /bin/sh, /bin/cat and /bin/sleep and checking folder,
 * environment, piped output, exit codes, signal endings, launch failure and the dropping of a
 * process from inside its own handlers. Collected records what the handlers report under one mutex
 * and wakes waiters through a condition variable, so a test thread can wait with a bound instead
 * of guessing timing. Each test declares its Collected before the process, so the process is
 * destroyed first while the captured object still exists.
 */
#include "app/platform/process.h"

#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

namespace tavomac::platform {
namespace {

// Handlers run on the process's reader and watcher threads, so each field is written only under
// mutex and every write notifies changed; tests read the fields while holding mutex.
struct Collected {
    std::mutex mutex;
    std::condition_variable changed;
    std::string out, err;
    bool terminated = false;
    int status = -1;
    TerminationReason reason = TerminationReason::Exit;

    // The lambdas capture this, so this Collected must outlive every thread that can still call
    // them.
    ProcessHandlers handlers() {
        ProcessHandlers h;
        h.onStandardOutput = [this](std::string_view c) {
            std::lock_guard lock(mutex);
            out += c;
            changed.notify_all();
        };
        h.onStandardError = [this](std::string_view c) {
            std::lock_guard lock(mutex);
            err += c;
            changed.notify_all();
        };
        h.onTermination = [this](int s, TerminationReason r) {
            std::lock_guard lock(mutex);
            terminated = true;
            status = s;
            reason = r;
            changed.notify_all();
        };
        return h;
    }
    // Returns false when done is still false after 10 seconds, turning a hung child into a failed
    // expectation instead of a stuck test.
    bool waitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), done);
    }
};

TEST(PosixProcess, RunsInItsFolderWithItsEnvironment) {
    testing::TempFolder folder;
    PosixProcessLauncher launcher;
    ProcessSpec spec;
    spec.executable = "/bin/sh";
    // One run covers the working folder, two environment values, a line on standard error and exit
    // code 3.
    spec.arguments = {"-c", "pwd; echo \"$PORT:$TAVOMAC_LOCAL_SESSION_TOKEN\"; echo oops >&2; exit 3"};
    spec.workingDirectory = folder.path().string();
    // spec.environment is the child's whole environment, so the test starts from the current one
    // and adds its two keys on top.
    auto environment = currentEnvironment();
    environment["PORT"] = "28502";
    environment["TAVOMAC_LOCAL_SESSION_TOKEN"] = "abc";
    spec.environment = environment;
    spec.standardInput = StreamMode::Null;
    spec.standardOutput = StreamMode::Pipe;
    spec.standardError = StreamMode::Pipe;
    Collected c;
    auto process = launcher.launch(spec, c.handlers());
    ASSERT_TRUE(process);
    EXPECT_GT(process->processIdentifier(), 0);
    // The expectations below read the collected results without waiting, so they assume output and
    // onTermination have been delivered by the time waitUntilExit returns.
    process->waitUntilExit();
    EXPECT_FALSE(process->isRunning());
    std::lock_guard lock(c.mutex);
    EXPECT_TRUE(c.terminated);
    EXPECT_EQ(c.status, 3);
    EXPECT_EQ(c.reason, TerminationReason::Exit);
    // The expected folder is the canonical path, since that is what pwd prints here for the
    // temporary folder.
    EXPECT_EQ(c.out, std::filesystem::canonical(folder.path()).string() + "\n28502:abc\n");
    EXPECT_EQ(c.err, "oops\n");
}

TEST(PosixProcess, TalksThroughPipesAndIsTerminated) {
    PosixProcessLauncher launcher;
    ProcessSpec spec;
    spec.executable = "/bin/cat";
    spec.standardInput = StreamMode::Pipe;
    spec.standardOutput = StreamMode::Pipe;
    spec.standardError = StreamMode::Null;
    Collected c;
    auto process = launcher.launch(spec, c.handlers());
    ASSERT_TRUE(process);
    EXPECT_TRUE(process->writeToStandardInput("uci\n"));
    // cat echoes its input back through the output pipe; the echo arrives on a reader thread, so
    // the test waits for it.
    EXPECT_TRUE(c.waitFor([&] { return c.out == "uci\n"; }));
    EXPECT_TRUE(process->isRunning());
    process->terminate();
    process->waitUntilExit();
    EXPECT_EQ(process->terminationReason(), TerminationReason::UncaughtSignal);
    // For UncaughtSignal the status is the signal number, here SIGTERM.
    EXPECT_EQ(process->terminationStatus(), SIGTERM);
    // Writing to a process that has gone fails instead of raising SIGPIPE.
    EXPECT_FALSE(process->writeToStandardInput("quit\n"));
}

TEST(PosixProcess, ClosingInputEndsACat) {
    PosixProcessLauncher launcher;
    ProcessSpec spec;
    spec.executable = "/bin/cat";
    spec.standardInput = StreamMode::Pipe;
    spec.standardOutput = StreamMode::Pipe;
    // Standard error stays Inherit; the flag sends it into the output pipe instead.
    spec.mergeStandardErrorIntoOutput = true;
    Collected c;
    auto process = launcher.launch(spec, c.handlers());
    ASSERT_TRUE(process);
    process->writeToStandardInput("a\nb\n");
    // End of file on input lets cat exit by itself with status 0, without any signal.
    process->closeStandardInput();
    process->waitUntilExit();
    std::lock_guard lock(c.mutex);
    EXPECT_EQ(c.out, "a\nb\n"); // all output arrives before the termination
    EXPECT_EQ(c.status, 0);
}

TEST(PosixProcess, MissingExecutableFailsToLaunch) {
    PosixProcessLauncher launcher;
    ProcessSpec spec;
    spec.executable = "/nonexistent/engine";
    std::string error;
    // Empty handlers are enough because no process starts; error receives the system's text.
    EXPECT_EQ(launcher.launch(spec, {}, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(PosixProcess, DroppingARunningProcessKillsIt) {
    PosixProcessLauncher launcher;
    ProcessSpec spec;
    spec.executable = "/bin/sleep";
    spec.arguments = {"30"};
    auto process = launcher.launch(spec, {});
    ASSERT_TRUE(process);
    const auto start = std::chrono::steady_clock::now();
    // sleep would last 30 seconds, so returning within 5 shows that dropping the only reference
    // ended the child.
    process.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
} // namespace tavomac::platform

namespace tavomac::platform {
namespace {

// A handler may drop the last reference to its own process; the threads
// that called it must not touch the process object afterwards (ASan reports
// any write to the freed object).
TEST(PosixProcess, LastReferenceDroppedInsideEachHandler) {
    enum class Where { Output, Error, Termination };
    // Three rounds, each dropping the last reference inside a different handler.
    for (Where where : {Where::Output, Where::Error, Where::Termination}) {
        SCOPED_TRACE(static_cast<int>(where));
        // The slot is shared and copied into drop, so it lives as long as the handlers; resetting
        // it inside a handler releases the only reference to the process.
        auto holder = std::make_shared<std::shared_ptr<Process>>();
        std::mutex mutex;
        std::condition_variable changed;
        bool dropped = false;
        auto drop = [&, holder](Where at) {
            if (at != where) return;
            std::lock_guard lock(mutex);
            // Only the first matching call drops; later calls, such as a second output chunk, find
            // the slot empty.
            if (!*holder) return;
            holder->reset(); // the last reference
            dropped = true;
            changed.notify_all();
        };
        ProcessSpec spec;
        spec.executable = "/bin/sh";
        spec.arguments = {"-c", "echo out; echo err >&2; sleep 0.1"};
        spec.standardInput = StreamMode::Null;
        spec.standardOutput = StreamMode::Pipe;
        spec.standardError = StreamMode::Pipe;
        ProcessHandlers handlers;
        handlers.onStandardOutput = [drop](std::string_view) { drop(Where::Output); };
        handlers.onStandardError = [drop](std::string_view) { drop(Where::Error); };
        handlers.onTermination = [drop](int, TerminationReason) { drop(Where::Termination); };
        {
            // Launching under the mutex makes a handler that fires at once wait until the slot is
            // filled; otherwise it would find the slot empty and never drop.
            std::lock_guard lock(mutex);
            *holder = PosixProcessLauncher().launch(spec, handlers);
            ASSERT_TRUE(*holder);
        }
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return dropped; }));
        lock.unlock();
        // The detached thread finishes its work on the shared state now.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
}

// Checks that the parent-death setting does not change normal output and exit status, and that a
// failed launch is still reported with it set.
TEST(PosixProcess, ChildEndingWithItsParentStillRunsLikeAnyOther) {
    Collected collected;
    ProcessSpec spec;
    spec.executable = "/bin/sh";
    spec.arguments = {"-c", "echo here; exit 4"};
    spec.standardInput = StreamMode::Null;
    spec.standardOutput = StreamMode::Pipe;
    spec.standardError = StreamMode::Null;
    spec.endWithParent = true;
    auto process = PosixProcessLauncher().launch(spec, collected.handlers());
    ASSERT_TRUE(process);
    ASSERT_TRUE(collected.waitFor([&] { return collected.terminated; }));
    EXPECT_EQ(collected.out, "here\n");
    EXPECT_EQ(collected.status, 4);

    // The spec keeps endWithParent set; only the program changes.
    spec.executable = "/nonexistent/program";
    std::string error;
    EXPECT_EQ(PosixProcessLauncher().launch(spec, {}, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace tavomac::platform
