// The final move choice through the real engine program: searches cut short
// by a short clock and complete searches, each answered by one legal
// "bestmove" after its justification lines.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/judges/judge_test_support.h"

extern char** environ;

namespace tavofish {
namespace {

using namespace testing_support;

// The engine program on two pipes.
class EngineProcess {
public:
    EngineProcess() {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        char* argv[] = {const_cast<char*>(TAVO_ENGINE_BINARY), nullptr};
        if (posix_spawn(&pid_, TAVO_ENGINE_BINARY, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
    }
    ~EngineProcess() {
        send("quit");
        close(in_);
        close(out_);
        if (pid_ > 0) {
            int status = 0;
            // The program ends at "quit"; a generous wait, then a kill.
            for (int i = 0; i < 600 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(50000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
    }
    bool running() const { return pid_ > 0; }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        (void)!write(in_, text.data(), text.size());
    }

    // The lines up to and including the first that starts with `last`; the
    // lines read so far when the program falls silent for a minute.
    std::vector<std::string> read_until(const std::string& last) {
        std::vector<std::string> lines;
        for (;;) {
            const std::size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                lines.push_back(buffer_.substr(0, nl));
                buffer_.erase(0, nl + 1);
                if (lines.back().rfind(last, 0) == 0) return lines;
                continue;
            }
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) return lines;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return lines;
            buffer_.append(chunk, std::size_t(n));
        }
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

// Starts the program's protocol with one thread and no book.
void start_one_thread_without_book(EngineProcess& engine) {
    ASSERT_TRUE(engine.running());
    engine.send("uci");
    ASSERT_FALSE(engine.read_until("uciok").empty());
    engine.send("setoption name Threads value 1");
    engine.send("setoption name OwnBook value false");
}

// The move of a "bestmove" line.
std::string played_move(const std::string& bestmove_line) {
    return bestmove_line.substr(9, bestmove_line.find(' ', 9) - 9);
}

bool is_legal_uci(const Position& pos, const std::string& uci) {
    for (const Move& m : legal_moves(pos))
        if (move_to_uci(m) == uci) return true;
    return false;
}

TEST(EngineBinary, ClockedAndCompleteSearchesEndInOneLegalBestmove) {
    EngineProcess engine;
    ASSERT_NO_FATAL_FAILURE(start_one_thread_without_book(engine));
    const char* fens[] = {
        "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "6k1/5ppp/8/8/3q4/Q3n3/6PP/6K1 w - - 0 30",
        "4k3/8/3p4/4p3/8/5N2/P7/4K3 w - - 0 1",
    };
    // A short clock cuts the search by its budget (the clock-pressure rules
    // then run); a depth limit lets it finish (the guard cascade runs).
    for (const char* fen : fens)
        for (const char* go : {"go wtime 120 btime 120 winc 10 binc 10", "go movetime 60", "go depth 3"}) {
            SCOPED_TRACE(std::string(fen) + " / " + go);
            engine.send(std::string("position fen ") + fen);
            engine.send(go);
            const std::vector<std::string> lines = engine.read_until("bestmove ");
            ASSERT_FALSE(lines.empty());
            const std::string& last = lines.back();
            ASSERT_EQ(last.rfind("bestmove ", 0), 0u) << "no bestmove";
            const std::string move = played_move(last);
            EXPECT_TRUE(is_legal_uci(from_fen(fen), move)) << last;
            for (const std::string& l : lines) EXPECT_EQ(l.rfind("info ", 0) == 0 || &l == &last, true) << l;
        }
}

// The move of the last "info ... pv" line, or "" when none came.
std::string last_pv_move(const std::vector<std::string>& lines) {
    std::string move;
    for (const std::string& l : lines) {
        if (l.rfind("info ", 0) != 0) continue;
        const std::size_t at = l.find(" pv ");
        if (at == std::string::npos) continue;
        move = l.substr(at + 4, l.find(' ', at + 4) - (at + 4));
    }
    return move;
}

// A sharp position on a short clock: the first iteration may not complete in
// the time the clock allows (surely not in a sanitizer build), and the move
// played is still one the search judged, with a line, never the first move
// generated (Rb1). The line gives a score only for a searched move: a line
// that counted no node has none, and a line without a score reports no
// completed iteration.
TEST(EngineBinary, ShortClockPlaysAJudgedMoveWithItsLine) {
    EngineProcess engine;
    ASSERT_NO_FATAL_FAILURE(start_one_thread_without_book(engine));
    const char* kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const Position pos = from_fen(kiwipete);
    ASSERT_EQ(move_to_uci(legal_moves(pos).front()), "a1b1");
    for (const char* go : {"go wtime 2000 btime 2000", "go wtime 1000 btime 1000"}) {
        SCOPED_TRACE(go);
        engine.send("ucinewgame");
        engine.send(std::string("position fen ") + kiwipete);
        engine.send(go);
        const std::vector<std::string> lines = engine.read_until("bestmove ");
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        ASSERT_EQ(last.rfind("bestmove ", 0), 0u) << "no bestmove";
        const std::string move = played_move(last);
        EXPECT_TRUE(is_legal_uci(pos, move)) << last;
        EXPECT_NE(move, "a1b1");
        bool depth_line = false;
        for (const std::string& l : lines) {
            if (l.rfind("info depth ", 0) != 0) continue;
            depth_line |= l.find(" pv ") != std::string::npos;
            const bool scored = l.find(" score ") != std::string::npos;
            EXPECT_FALSE(scored && l.find(" nodes 0 ") != std::string::npos) << l;
            EXPECT_TRUE(scored || l.rfind("info depth 0 ", 0) == 0) << l;
        }
        EXPECT_TRUE(depth_line) << "no info line with a line";
        EXPECT_EQ(last_pv_move(lines), move) << "the last line shows another move than the one played";
    }
}

}  // namespace
}  // namespace tavofish
