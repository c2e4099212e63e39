// The probe on real child processes: small shell scripts written for each
// case play the engine.
#include "app/engines/uci_probe.h"

#include "app/platform/headless_main_queue.h"
#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <thread>

#include <unistd.h>

namespace tavomac {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each case feeds its chunks to a fresh scanner and checks both the last feed's return and seen().
// The over-long cases show the bound: after a dropped line the next line is searched again, but
// "uciok" that arrives inside a second over-long line is dropped with it.
TEST(UciokLineScanner, LinesThatAreExactlyUciokFollowedByWhiteSpace) {
    // Ten bytes past the bound, so the first piece already overflows and the scanner starts
    // discarding.
    const std::string longLine(UciProbeMaximumLineBytes + 10, 'x');
    struct Case {
        const char* label;
        std::vector<std::string> chunks;
        bool seen;
    };
    const Case cases[] = {
        {"after identification lines", {"id name Tavo\nid author T\noption name Hash type spin\nuciok\n"}, true},
        {"in two chunks", {"uc", "iok\n"}, true},
        {"split after its line feed", {"id name x\nuci", "ok", "\n"}, true},
        {"spaces and a carriage return", {"uciok  \r\n"}, true},
        {"a tab", {"uciok\t\n"}, true},
        {"no line feed yet", {"id name x\nuciok"}, true},
        {"Unicode white space", {"uciok\xC2\xA0\n"}, true},
        {"after a carriage-return line end", {"id name x\ruciok\n"}, true},
        {"a blank before", {" uciok\n"}, false},
        {"letters after", {"uciokx\n"}, false},
        {"inside a line", {"info string uciok\n"}, false},
        {"upper case", {"UCIOK\n"}, false},
        {"split with a blank before", {" uci", "ok\n"}, false},
        {"after an over-long line", {longLine, "\nuciok\n"}, true},
        {"at the end of an over-long line", {longLine + "\n" + longLine, "uciok\n"}, false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UciokLineScanner scanner;
        bool seen = false;
        // seen keeps only the last feed's result; for "nothing" no chunk is fed and it stays
        // false.
        for (const auto& chunk : c.chunks) seen = scanner.feed(chunk);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(scanner.seen(), c.seen);
    }
}

// An engine played by a shell script in a folder of its own.
struct ScriptEngine {
    // Each engine gets a folder of its own, so the pid, received and child files one script writes
    // never meet another case's.
    testing::TempFolder folder;
    fs::path path;

    explicit ScriptEngine(const std::string& body, const std::string& name = "engine") : path(folder / name) {
        testing::writeText(path, "#!/bin/sh\n" + body);
        // Owner read, write and execute: the launcher starts the script through its "#!/bin/sh"
        // line.
        fs::permissions(path, fs::perms::owner_all);
    }
    std::string file(const std::string& name) const {
        // A file not yet written reads as empty text, which pid() and the wait loops below rely
        // on.
        std::ifstream in(folder / name);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text;
    }
    // The script's process, from the "pid" file it wrote.
    int pid() const { return std::atoi(file("pid").c_str()); }
};

// True once `pid` has ended and been reaped (no zombie left), waiting up to `limit`.
bool goneAndReaped(int pid, std::chrono::milliseconds limit = 10s) {
    // The /proc entry stays while the process is a zombie, so its absence means it ended and was
    // reaped.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!fs::exists("/proc/" + std::to_string(pid))) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// What one run observed: the result, the time to delivery, whether the completion ran on the main
// thread, how often it ran, and whether the script's process was reaped.
struct ProbeRun {
    UciProbeResult result;
    std::chrono::steady_clock::duration took{};
    bool onMainQueue = false;
    int deliveries = 0;
    bool reaped = false;
};

// Probes `executable`; when it writes a "pid" file beside itself, the prober
// lives on until that process has ended and been reaped (`reaped`).
ProbeRun probe(const fs::path& executable, std::chrono::milliseconds deadline) {
    platform::HeadlessMainQueue mainQueue;
    platform::PosixProcessLauncher launcher;
    ProbeRun run;
    const auto start = std::chrono::steady_clock::now();
    {
        // The prober lives in this scope so that it is destroyed after the answer and the reaping
        // check, and before runUntilIdle below.
        UciProber prober(launcher, mainQueue, deadline);
        prober.probeUciEngineInBackground(executable, [&](const UciProbeResult& result) {
            run.result = result;
            run.onMainQueue = mainQueue.isMainThread();
            ++run.deliveries;
        });
        // Runs the main queue until the completion has run, with 30 s of room past the probe's own
        // deadline; a failed wait leaves deliveries at 0.
        EXPECT_TRUE(mainQueue.runUntil([&] { return run.deliveries > 0; }, deadline + 30s));
        run.took = std::chrono::steady_clock::now() - start;
        // Read after delivery; scripts that write no pid file skip the check and leave reaped
        // false.
        std::ifstream pidFile(executable.parent_path() / "pid");
        int pid = 0;
        if (pidFile >> pid) run.reaped = goneAndReaped(pid);
    }
    // Drains what the main queue still holds once the prober is gone, so a second delivery would
    // show up in deliveries.
    mainQueue.runUntilIdle();
    return run;
}

// The script ignores SIGTERM so that it lives long enough to record "quit"; its read loop then
// ends when the probe closes its standard input.
TEST(UciProbe, AnEngineThatAnswersIsToldToQuitAndEnded) {
    ScriptEngine engine(
        "echo $$ > pid\n"
        // The termination follows "quit" at once: ignored here, so that the
        // script records "quit" before it ends at the end of its input.
        "trap '' TERM\n"
        "echo 'id name Fixture engine'\n"
        "echo 'id author Tests'\n"
        "echo 'option name Hash type spin default 16 min 1 max 1024'\n"
        "read line; printf '%s\\n' \"$line\" >> received\n"
        "[ \"$(pwd)\" = \"$(dirname \"$0\")\" ] && echo 'in its folder' >> received\n"
        "echo uciok\n"
        "while read line; do printf '%s\\n' \"$line\" >> received; done\n");
    const auto run = probe(engine.path, 20s);
    EXPECT_TRUE(run.result.launched);
    EXPECT_TRUE(run.result.uciokSeen);
    EXPECT_EQ(run.result.failureText, "");
    EXPECT_TRUE(run.onMainQueue);
    EXPECT_EQ(run.deliveries, 1);
    EXPECT_TRUE(run.reaped);
    // The first line read is "uci", the working folder is the script's own, and "quit" arrives
    // after "uciok"; nothing follows because the input is then closed.
    EXPECT_EQ(engine.file("received"), "uci\nin its folder\nquit\n");
}

TEST(UciProbe, WhatEndsTheWaitAndWhatItReports) {
    struct Case {
        const char* label;
        std::string script;
        std::chrono::milliseconds deadline;
        bool uciokSeen;
        const char* failureText;
    };
    const Case cases[] = {
        {"uciok in two chunks", "echo $$ > pid\nread l\nprintf 'uc'\nsleep 0.2\nprintf 'iok\\n'\nexec sleep 30\n",
         20s, true, ""},
        {"uciok with blanks and a carriage return", "echo $$ > pid\nread l\nprintf 'uciok  \\r\\n'\nexec sleep 30\n",
         20s, true, ""},
        {"a blank before uciok", "echo $$ > pid\nread l\nprintf ' uciok\\n'\n", 20s, false, ""},
        {"letters after uciok", "echo $$ > pid\nread l\nprintf 'uciokx\\n'\n", 20s, false, ""},
        // Ends at once: answered without waiting for the deadline.
        {"immediate exit", "echo $$ > pid\nexit 0\n", 60s, false, ""},
        {"output closed, still running", "echo $$ > pid\nexec >&-\nexec sleep 30\n", 60s, false, ""},
        {"silence", "echo $$ > pid\nexec sleep 30\n", 300ms, false, UciProbeTimeoutText},
        // Killed 2 s after the termination it ignores.
        {"SIGTERM ignored", "echo $$ > pid\ntrap '' TERM\nexec sleep 30\n", 300ms, false, UciProbeTimeoutText},
        // Standard error is never read: a full pipe there cannot stall the engine.
        {"1 MiB on standard error", "echo $$ > pid\nread l\nhead -c 1048576 /dev/zero >&2\necho uciok\nexec sleep 30\n",
         20s, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptEngine engine(c.script);
        const auto run = probe(engine.path, c.deadline);
        EXPECT_TRUE(run.result.launched);
        EXPECT_EQ(run.result.uciokSeen, c.uciokSeen);
        EXPECT_EQ(run.result.failureText, c.failureText);
        EXPECT_EQ(run.deliveries, 1);
        // Only long deadlines are timed: finishing well under them shows that uciok, the end of
        // output or the exit ended the wait, not the clock.
        if (c.deadline >= 20s) {
            EXPECT_LT(run.took, 15s) << "answered without waiting for the deadline";
        }
        EXPECT_TRUE(run.reaped);
    }
}

// True once `pid` has ended (gone, or a zombie left to whoever adopted it),
// waiting up to `limit`.
bool ended(int pid, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        if (!std::getline(stat, text)) return true;
        // The state letter follows the last ')' and a space; searching from the end skips any ')'
        // inside the command name.
        const auto close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Each script starts a background sleep and records its pid in "child"; whether the probe times
// out, the script ignores SIGTERM, exits at once or answers, that grandchild must end with the
// engine's process group.
TEST(UciProbe, WhatTheEngineStartedEndsWithIt) {
    const struct {
        const char* label;
        const char* script;
        std::chrono::milliseconds deadline;
    } cases[] = {
        {"silent until the deadline", "sleep 1000 &\necho $! > child\nwait\n", 300ms},
        {"ignoring SIGTERM", "trap '' TERM\nsleep 1000 &\necho $! > child\nwait\n", 300ms},
        {"ending at once", "sleep 1000 &\necho $! > child\nexit 0\n", 20s},
        {"after uciok", "sleep 1000 &\necho $! > child\nread l\necho uciok\nwait\n", 20s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptEngine engine(c.script);
        const auto run = probe(engine.path, c.deadline);
        EXPECT_TRUE(run.result.launched);
        const int child = std::atoi(engine.file("child").c_str());
        ASSERT_GT(child, 0);
        const bool childEnded = ended(child);
        EXPECT_TRUE(childEnded);
        // A leftover sleep is killed so that a failed case does not leave it running after the
        // test.
        if (!childEnded) ::kill(child, SIGKILL);
    }
}

// The system rejects each file at launch, so the completion still runs once, with launched false
// and the system's French description as failure text.
TEST(UciProbe, FilesTheSystemRefusesToStartAreNotLaunched) {
    testing::TempFolder folder;
    testing::writeText(folder / "not-executable", "#!/bin/sh\necho uciok\n");
    fs::permissions(folder / "not-executable", fs::perms::owner_read | fs::perms::owner_write);
    // Executable, but its interpreter does not exist, so the launch fails as for a missing file.
    testing::writeText(folder / "no-interpreter", "#!/nonexistent/interpreter\n");
    fs::permissions(folder / "no-interpreter", fs::perms::owner_all);
    struct Case {
        const char* label;
        fs::path file;
        const char* failureText;
    };
    const Case cases[] = {
        {"missing", folder / "missing", "Aucun fichier ou dossier de ce type"},
        {"not executable", folder / "not-executable", "Permission non accordée"},
        {"missing interpreter", folder / "no-interpreter", "Aucun fichier ou dossier de ce type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto run = probe(c.file, 20s);
        EXPECT_FALSE(run.result.launched);
        EXPECT_FALSE(run.result.uciokSeen);
        EXPECT_EQ(run.result.failureText, c.failureText);
        EXPECT_EQ(run.deliveries, 1);
    }
}

// The prober is destroyed while the probe still waits under a 60 s deadline; no completion may
// run, and the script, which ignores SIGTERM, must still be killed and reaped.
TEST(UciProbe, EndingTheProberEndsItsProbesWithoutAnswering) {
    ScriptEngine engine("echo $$ > pid\ntrap '' TERM\nexec sleep 30\n");
    platform::HeadlessMainQueue mainQueue;
    platform::PosixProcessLauncher launcher;
    int deliveries = 0;
    {
        UciProber prober(launcher, mainQueue, 60s);
        prober.probeUciEngineInBackground(engine.path, [&](const UciProbeResult&) { ++deliveries; });
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // Waits until the script has written its pid, so the probe has launched it before the
        // prober goes away.
        while (engine.file("pid").empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }
    mainQueue.runUntilIdle();
    EXPECT_EQ(deliveries, 0);
    // One second is below the 2 s kill delay: a cancelled probe kills its child at once instead of
    // sending SIGTERM first.
    EXPECT_TRUE(goneAndReaped(engine.pid(), 1s));
}

} // namespace
} // namespace tavomac
