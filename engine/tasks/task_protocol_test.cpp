// The search tasks seen from the protocol: which task a "go" runs, what it
// writes, and that every "go" ends with exactly one "bestmove" whatever
// interrupts it.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "engine/uci/test_harness.h"

namespace tavofish {
namespace {

using testing_support::count_prefix;
using testing_support::run_script;

// A light position (rooks and pawns), so that the threaded tests stay quick
// under ThreadSanitizer.
const char* const RookEndingFen = "position fen 2r3k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";

// Compares only at position 0, so it is true exactly when `line` begins with `prefix`; an empty
// prefix matches every line.
bool starts_with(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// After the task's one info line only the final choice writes: explanation
// lines, at most one more info line for a replaced move, and "bestmove".
void expect_one_task_line_then_the_choice(const std::vector<std::string>& lines, std::size_t task_line) {
    // A failed ASSERT here returns from this helper only, and the calling test goes on with the
    // failure recorded.
    ASSERT_LT(task_line, lines.size());
    EXPECT_TRUE(starts_with(lines[task_line], "info depth ")) << lines[task_line];
    int later_depth_lines = 0;
    // The bound `i + 1 < lines.size()` leaves out the last line, which is checked on its own as
    // the "bestmove".
    for (std::size_t i = task_line + 1; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(starts_with(lines[i], "info string ") || starts_with(lines[i], "info depth ")) << lines[i];
        later_depth_lines += starts_with(lines[i], "info depth ");
    }
    // One more depth line is allowed for the final choice replacing the task's move; a second
    // would mean the task itself wrote again.
    EXPECT_LE(later_depth_lines, 1);
    EXPECT_TRUE(starts_with(lines.back(), "bestmove ")) << lines.back();
}

// With four threads and a clock, the single task line must be the very first output line, since no
// explanation option is set to write before it.
TEST(GoCommandThreads, ClockedMoveRunsTheTimedTask) {
    // The book is off so that a search always runs, and the small hash keeps the threaded runs
    // quick.
    auto lines = run_script({"setoption name OwnBook value false", "setoption name Threads value 4", "setoption name Hash value 8", RookEndingFen,
                             "go wtime 40000 btime 40000", "#wait"});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(count_prefix(lines, "bestmove "), 1);
    expect_one_task_line_then_the_choice(lines, 0);
    // With one thread the single search writes a line per iteration.
    auto single = run_script({"setoption name OwnBook value false", "setoption name Threads value 1", "setoption name Hash value 8", RookEndingFen,
                              "go depth 4", "#wait"});
    // With one thread each iteration of depth 4 writes its own line, so at least four are
    // expected, against exactly one for the threaded task.
    EXPECT_GE(count_prefix(single, "info depth "), 4);
}

TEST(GoCommandThreads, DepthAnalysisRunsTwoGroups) {
    auto lines = run_script({"setoption name OwnBook value false", "setoption name Threads value 4", "setoption name Hash value 8",
                             "setoption name Tavo Explain value true", RookEndingFen, "go depth 6", "#wait"});
    ASSERT_FALSE(lines.empty());
    // With Tavo Explain on, each of the two groups reports once, and both reached depth 6, so the
    // common depth is 6 as well.
    EXPECT_EQ(count_prefix(lines, "info string threads partition_1 profondeur_6 commune_6 "), 1);
    EXPECT_EQ(count_prefix(lines, "info string threads partition_2 profondeur_6 commune_6 "), 1);
    // The explanation lines come before the task's line, so the first "info depth " line is
    // searched for instead of taken at index 0.
    std::size_t task_line = 0;
    while (task_line < lines.size() && !starts_with(lines[task_line], "info depth ")) ++task_line;
    ASSERT_LT(task_line, lines.size());
    EXPECT_TRUE(starts_with(lines[task_line], "info depth 6 ")) << lines[task_line];
    expect_one_task_line_then_the_choice(lines, task_line);
}

TEST(GoCommandThreads, InfiniteAnalysisAnswersOnlyAfterStop) {
    // The mate is found at once, and the groups end early; a move time
    // beside "infinite" (the timed task, whose searches then run until
    // "stop") is long past at "stop": the answer still waits.
    struct Case {
        const char* position;
        const char* go;
        const char* pause;
        bool task_line;  // a "stop" during the timed task's first search gives none
    };
    // In the third case the pause of 1200 ms outlasts the move time of 1100 ms, so the answer is
    // held only by "infinite".
    const Case cases[] = {
        {"position fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "go infinite", "#pause 300", true},
        {RookEndingFen, "go infinite", "#pause 300", true},
        {"position fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "go movetime 1100 infinite", "#pause 1200", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.position) + " / " + c.go);
        std::vector<int> marks;
        auto lines = run_script({"setoption name OwnBook value false", "setoption name Threads value 4",
                                 "setoption name Hash value 8", c.position, c.go, c.pause, "#mark", "stop", "#wait"},
                                &marks);
        // The one mark, taken just before "stop", must find the count at 0, so nothing was
        // answered while the search was still allowed to run.
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0], 0);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(count_prefix(lines, "bestmove "), 1);
        // The third case skips the line check because a "stop" during the timed task's first
        // search leaves no task line.
        if (c.task_line) expect_one_task_line_then_the_choice(lines, 0);
    }
}

TEST(GoCommandThreads, StopAndQuitInEveryPhaseAnswerOnce) {
    struct Case {
        const char* label;
        std::vector<std::string> commands;
        int bestmoves;
    };
    // Each case counts the "bestmove" lines; only "timed, then a new go" expects two, one for each
    // "go".
    const Case cases[] = {
        {"timed, stop at once", {"go wtime 40000 btime 40000", "stop"}, 1},
        {"timed, stop during the helpers", {"go wtime 40000 btime 40000", "#pause 700", "stop"}, 1},
        {"timed, quit during the helpers", {"go wtime 40000 btime 40000", "#pause 700", "quit"}, 1},
        {"timed, then a new go", {"go movetime 3000", "#pause 200", "go depth 2"}, 2},
        {"timed, then a position", {"go movetime 3000", "#pause 500", "position startpos"}, 1},
        {"analysis, stop at once", {"go infinite", "stop"}, 1},
        {"analysis, quit", {"go infinite", "#pause 100", "quit"}, 1},
        {"depth analysis, setoption", {"go depth 40", "#pause 100", "setoption name Hash value 2"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::string> script = {"setoption name OwnBook value false", "setoption name Threads value 4", "setoption name Hash value 8",
                                           RookEndingFen};
        // Each case's commands follow the same setup as the other tests, with four threads and the
        // rook ending.
        script.insert(script.end(), c.commands.begin(), c.commands.end());
        script.push_back("#expect " + std::to_string(c.bestmoves - 1));
        script.push_back("#wait");
        script.push_back("isready");
        auto lines = run_script(script);
        EXPECT_EQ(count_prefix(lines, "bestmove "), c.bestmoves);
    }
}

// The real program through pipes, with four threads.
class EnginePipe {
public:
    // When either pipe cannot be made, `pid_` stays -1 and `ok()` reports false.
    EnginePipe() {
        int to_engine[2], from_engine[2];
        if (pipe(to_engine) != 0 || pipe(from_engine) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The child's stdin and stdout become the pipe ends; all four original descriptors are
            // then closed so that only the duplicates stay open.
            dup2(to_engine[0], 0);
            dup2(from_engine[1], 1);
            close(to_engine[0]);
            close(to_engine[1]);
            close(from_engine[0]);
            close(from_engine[1]);
            execl(TAVO_ENGINE_BINARY, TAVO_ENGINE_BINARY, static_cast<char*>(nullptr));
            // `_exit` leaves the child without running the test process's exit handlers when the
            // exec fails.
            _exit(127);
        }
        // The parent closes the ends it does not use, so that reading sees end of file once the
        // engine's output closes.
        close(to_engine[0]);
        close(from_engine[1]);
        in_ = fdopen(to_engine[1], "w");
        out_ = fdopen(from_engine[0], "r");
    }
    // Closing the input first gives the engine end of file on stdin before the parent waits for
    // it.
    ~EnginePipe() {
        if (in_) fclose(in_);
        if (out_) fclose(out_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool ok() const { return pid_ > 0 && in_ && out_; }
    // Flushing after each line makes the engine receive the command at once instead of when the
    // buffer fills.
    void send(const std::string& line) {
        fputs((line + "\n").c_str(), in_);
        fflush(in_);
    }
    // The lines up to and including the next one that starts with `prefix`.
    std::vector<std::string> read_until(const std::string& prefix) {
        std::vector<std::string> lines;
        char buf[8192];
        // At end of file the loop ends with whatever was read, so an empty result means the engine
        // wrote nothing more.
        while (fgets(buf, sizeof buf, out_)) {
            std::string l(buf);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            lines.push_back(l);
            if (starts_with(l, prefix)) break;
        }
        return lines;
    }
    // Returns the raw wait status for WIFEXITED and WEXITSTATUS; clearing `pid_` keeps the
    // destructor from waiting a second time.
    int finish() {
        fclose(in_);
        in_ = nullptr;
        int status = -1;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    FILE* in_ = nullptr;
    FILE* out_ = nullptr;
};

// One engine process serves four searches in a row: timed, depth, infinite, and timed then "quit".
TEST(EngineBinary, TasksWithFourThreadsThroughPipes) {
    EnginePipe engine;
    ASSERT_TRUE(engine.ok());
    engine.send("setoption name OwnBook value false");
    engine.send("setoption name Threads value 4");
    engine.send("setoption name Hash value 8");
    engine.send(RookEndingFen);
    engine.send("go wtime 40000 btime 40000 winc 100 binc 100");
    auto timed = engine.read_until("bestmove ");
    ASSERT_FALSE(timed.empty());
    expect_one_task_line_then_the_choice(timed, 0);

    engine.send("go depth 6");
    auto depth = engine.read_until("bestmove ");
    ASSERT_FALSE(depth.empty());
    EXPECT_TRUE(starts_with(depth[0], "info depth 6 ")) << depth[0];
    expect_one_task_line_then_the_choice(depth, 0);

    // "isready" during an infinite search must be answered at once with only "readyok", before any
    // search output.
    engine.send("go infinite");
    engine.send("isready");
    auto ready = engine.read_until("readyok");
    EXPECT_EQ(ready, std::vector<std::string>{"readyok"});
    engine.send("stop");
    auto infinite = engine.read_until("bestmove ");
    ASSERT_FALSE(infinite.empty());
    expect_one_task_line_then_the_choice(infinite, 0);

    engine.send("go wtime 40000 btime 40000");
    // "quit" during a timed search still yields exactly one "bestmove".
    engine.send("quit");
    auto quit = engine.read_until("bestmove ");
    EXPECT_EQ(count_prefix(quit, "bestmove "), 1);
    // A second read finding nothing shows the engine wrote no further answer before it closed its
    // output.
    auto rest = engine.read_until("bestmove ");
    EXPECT_TRUE(rest.empty());
    const int status = engine.finish();
    // The engine must end normally with exit code 0 after "quit" and the closed input.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace tavofish
