// The engine program under the strength limit, driven through pipes as a
// client drives it: one "go" at a time, each answered before the next.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

class EngineChild {
public:
    EngineChild() {
        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            close(to_child[1]);
            close(from_child[0]);
            execl(TAVO_ENGINE_BINARY, TAVO_ENGINE_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
    }
    ~EngineChild() {
        if (pid_ <= 0) return;
        send("quit");
        close(in_);
        int status = 0;
        for (int i = 0; i < 500 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(10000);
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        close(out_);
    }
    bool ok() const { return pid_ > 0; }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(in_, text.data(), text.size()), ssize_t(text.size()));
    }
    // The lines up to and including the first that starts with `prefix`;
    // empty when the engine falls silent for two minutes or ends.
    std::vector<std::string> read_until(const std::string& prefix) {
        std::vector<std::string> lines;
        for (;;) {
            const std::size_t eol = buffer_.find('\n');
            if (eol != std::string::npos) {
                lines.push_back(buffer_.substr(0, eol));
                buffer_.erase(0, eol + 1);
                if (lines.back().rfind(prefix, 0) == 0) return lines;
                continue;
            }
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 120000) <= 0) return {};
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return {};
            buffer_.append(chunk, std::size_t(n));
        }
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffer_;
};

TEST(EngineBinary, LimitedStrengthPlaysHumanChoices) {
    // Quiet endings where several moves score close together and no rule
    // objects to them, and two middlegames.
    const char* const positions[] = {
        "8/8/4k3/3p4/3P4/4K3/8/8 w - - 0 50",
        "4k3/pp3ppp/8/8/8/8/PP3PPP/4K3 w - - 0 30",
        "4k3/8/8/3N4/8/8/2B5/4K3 w - - 0 60",
        "6k1/5p2/6p1/8/7P/6P1/5PK1/3b4 b - - 0 45",
        "r2q1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9",
        "r1bqr1k1/pp1n1ppp/2pb1n2/3p4/3P4/2NBPN2/PPQ2PPP/R1B2RK1 w - - 0 10",
    };
    EngineChild engine;
    ASSERT_TRUE(engine.ok());
    engine.send("uci");
    ASSERT_FALSE(engine.read_until("uciok").empty());
    for (const char* option : {"setoption name OwnBook value false", "setoption name UCI_LimitStrength value true",
                               "setoption name UCI_Elo value 1000"})
        engine.send(option);
    int human = 0, direct = 0;
    const std::string choice = "info string niveau 1000 Elo: choix humain ";
    // Each position twice: the choice is random, and over twelve decisions
    // at the weakest rating some leave the searched move (in the endings
    // here three decisions in four do).
    for (int round = 0; round < 2; ++round)
        for (const char* fen : positions) {
            engine.send(std::string("position fen ") + fen);
            engine.send("go depth 6");
            const std::vector<std::string> lines = engine.read_until("bestmove ");
            ASSERT_FALSE(lines.empty()) << fen;
            int bestmoves = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                bestmoves += lines[i].rfind("bestmove ", 0) == 0;
                if (lines[i].rfind(choice, 0) != 0) continue;
                ++human;
                // The extra info line of the move played, then that move
                // (unless a rule of the main sequence, announced by its own
                // line, replaces the human choice in turn).
                const std::string move = lines[i].substr(choice.size());
                ASSERT_LT(i + 2, lines.size());
                if (lines[i + 1].rfind("info string ", 0) == 0) continue;
                EXPECT_EQ(lines[i + 1].rfind("info depth ", 0), 0u) << lines[i + 1];
                EXPECT_NE(lines[i + 1].find(" pv " + move), std::string::npos) << lines[i + 1];
                EXPECT_EQ(lines[i + 2], "bestmove " + move);
                ++direct;
            }
            EXPECT_EQ(bestmoves, 1);
            // Ask again at once: the engine is still answering.
            engine.send("isready");
            const std::vector<std::string> ready = engine.read_until("readyok");
            ASSERT_FALSE(ready.empty());
            EXPECT_EQ(ready.size(), 1u) << ready.front();
        }
    EXPECT_GT(human, 0);
    EXPECT_GT(direct, 0);
}

TEST(EngineBinary, ExplainReportAroundTheSearch) {
    EngineChild engine;
    ASSERT_TRUE(engine.ok());
    engine.send("uci");
    ASSERT_FALSE(engine.read_until("uciok").empty());
    engine.send("setoption name OwnBook value false");
    engine.send("setoption name Tavo Explain value true");
    engine.send("setoption name Tavo Explain Top value 3");
    engine.send("position fen r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    engine.send("go depth 5");
    const std::vector<std::string> lines = engine.read_until("bestmove ");
    ASSERT_GE(lines.size(), 8u);
    auto stage = [](const std::string& l) {
        const std::string head = "info string reflexion etape ";
        return l.rfind(head, 0) == 0 ? l[head.size()] - '0' : 0;
    };
    // The report before the search (evaluation, motifs, candidates), in
    // order, before the first info line of the search.
    std::size_t i = 0;
    int last = 1;
    for (; i < lines.size() && lines[i].rfind("info depth ", 0) != 0; ++i) {
        const int s = stage(lines[i]);
        if (s == 0) continue;
        EXPECT_GE(s, last) << lines[i];
        EXPECT_LE(s, 3) << lines[i];
        last = s;
    }
    EXPECT_EQ(last, 3);
    ASSERT_LT(i, lines.size());
    // Stages 4 (three root moves) and 5 just before the single bestmove.
    const std::size_t n = lines.size();
    ASSERT_GE(n, 5u);
    EXPECT_EQ(stage(lines[n - 2]), 5) << lines[n - 2];
    for (std::size_t k = n - 5; k < n - 2; ++k) EXPECT_EQ(stage(lines[k]), 4) << lines[k];
    const std::string played = lines[n - 1].substr(9, lines[n - 1].find(' ', 9) - 9);
    EXPECT_EQ(lines[n - 2].rfind("info string reflexion etape 5 choix " + played + " profondeur_", 0), 0u)
        << lines[n - 2];
    for (std::size_t k = i; k + 5 < n; ++k) EXPECT_EQ(stage(lines[k]), 0) << lines[k];
    engine.send("isready");
    const std::vector<std::string> ready = engine.read_until("readyok");
    ASSERT_FALSE(ready.empty());
    EXPECT_EQ(ready.size(), 1u) << ready.front();
}

}  // namespace
