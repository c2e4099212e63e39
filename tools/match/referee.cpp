// Plays games between two UCI engines and checks the protocol and the rules:
// every move legal, every answer in time, no hang, no crash.
//
//   tavo-referee --first CMD --second CMD [--games N] [--time MS --inc MS | --movetime MS]
//                [--max-plies N] [--first-option NAME=VALUE]... [--second-option NAME=VALUE]...
//
// An option is sent as "setoption name NAME value VALUE" after "uci".
//
// CMD is an executable path with optional arguments separated by blanks. The
// engines alternate colours. The exit status is 1 when any engine made an
// illegal move, lost on time, hung or died; 0 otherwise. A move answered
// without any "info depth" line since its "go" (and not announced as a book
// move) is listed with the clock and the position: a move nothing was
// searched for, unless the engine answers some positions without a search.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/board/attacks.h"
#include "engine/board/draw_rules.h"
#include "engine/board/movegen.h"

using namespace tavofish;

namespace {

using Clock = std::chrono::steady_clock;

class EngineProcess {
public:
    explicit EngineProcess(const std::string& command) {
        std::istringstream words(command);
        std::vector<std::string> argv_text;
        for (std::string w; words >> w;) argv_text.push_back(w);
        int to_child[2], from_child[2];
        if (argv_text.empty() || pipe(to_child) != 0 || pipe(from_child) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            close(to_child[1]);
            close(from_child[0]);
            std::vector<char*> argv;
            for (auto& a : argv_text) argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
    }
    ~EngineProcess() {
        if (pid_ > 0) {
            send("quit");
            close(in_);
            int status = 0;
            for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(20000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            close(out_);
        }
    }
    bool ok() const { return pid_ > 0; }
    void send(const std::string& line) {
        std::string text = line + "\n";
        if (write(in_, text.data(), text.size()) < 0) dead_ = true;
    }
    // Reads lines until one starts with `prefix`; false on timeout or end.
    // The lines read before it are appended to `before` when given.
    bool wait_for(const std::string& prefix, int timeout_ms, std::string& line,
                  std::vector<std::string>* before = nullptr) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            auto nl = buffer_.find('\n');
            while (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                if (line.rfind(prefix, 0) == 0) return true;
                if (before) before->push_back(line);
                nl = buffer_.find('\n');
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, int(left)) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) {
                dead_ = true;
                return false;
            }
            buffer_.append(chunk, std::size_t(n));
        }
    }
    bool dead() const { return dead_; }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool dead_ = false;
    std::string buffer_;
};

struct Settings {
    std::string first, second;
    std::vector<std::string> options[2];  // "NAME=VALUE" of the first and the second engine
    int games = 2;
    long long time_ms = 10000, inc_ms = 100, movetime_ms = 0;
    int max_plies = 300;
};

// Whether the lines an engine wrote before its "bestmove" show a search (an
// "info depth" line) or a book answer (our engine's "info string livre ...
// choix pondere ..." line).
bool answer_shows_search_or_book(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (l.rfind("info depth ", 0) == 0 ||
            (l.rfind("info string livre ", 0) == 0 && l.find("choix pondere") != std::string::npos))
            return true;
    return false;
}

// Plays one game; returns a one-line verdict and sets `fault` when an engine
// broke the rules or the protocol. Moves answered without a search line are
// described in `unsearched` and counted in `unsearched_count` by engine
// (0 first, 1 second).
std::string play_game(const Settings& s, bool first_is_white, int& first_points2, bool& fault,
                      std::vector<std::string>& unsearched, int unsearched_count[2]) {
    EngineProcess first(s.first), second(s.second);
    EngineProcess* side[2] = {first_is_white ? &first : &second, first_is_white ? &second : &first};
    const char* name[2] = {first_is_white ? "first" : "second", first_is_white ? "second" : "first"};
    std::string line;
    for (int k = 0; k < 2; ++k) {
        EngineProcess* e = k == 0 ? &first : &second;
        if (!e->ok()) {
            fault = true;
            return "engine did not start";
        }
        e->send("uci");
        if (!e->wait_for("uciok", 10000, line)) {
            fault = true;
            return "no uciok";
        }
        for (const std::string& option : s.options[k]) {
            const std::size_t eq = option.find('=');
            if (eq == std::string::npos) continue;
            e->send("setoption name " + option.substr(0, eq) + " value " + option.substr(eq + 1));
        }
        e->send("ucinewgame");
        e->send("isready");
        if (!e->wait_for("readyok", 10000, line)) {
            fault = true;
            return "no readyok";
        }
    }
    Position pos;
    std::string moves;
    long long clock[2] = {s.time_ms, s.time_ms};
    for (int ply = 0; ply < s.max_plies; ++ply) {
        const int c = pos.white_to_move ? 0 : 1;
        if (legal_moves(pos).empty()) {
            const bool mated = in_check(pos);
            const int winner = mated ? 1 - c : -1;
            if (winner < 0) first_points2 += 1;
            else if ((winner == 0) == first_is_white) first_points2 += 2;
            return (mated ? std::string(name[1 - c]) + " mates" : std::string("stalemate")) + " after " +
                   std::to_string(ply) + " plies";
        }
        if (is_draw_by_rule(pos)) {
            first_points2 += 1;
            return "draw by rule after " + std::to_string(ply) + " plies";
        }
        EngineProcess& e = *side[c];
        e.send("position startpos" + (moves.empty() ? std::string() : " moves" + moves));
        std::string go;
        if (s.movetime_ms > 0) {
            go = "go movetime " + std::to_string(s.movetime_ms);
        } else {
            go = "go wtime " + std::to_string(clock[0]) + " btime " + std::to_string(clock[1]) + " winc " +
                 std::to_string(s.inc_ms) + " binc " + std::to_string(s.inc_ms);
        }
        const auto t0 = Clock::now();
        e.send(go);
        const long long allowance = s.movetime_ms > 0 ? s.movetime_ms + 5000 : clock[c] + 5000;
        const long long clock_before = clock[c];
        std::vector<std::string> before;
        if (!e.wait_for("bestmove ", int(allowance), line, &before)) {
            fault = true;
            return std::string(name[c]) + (e.dead() ? " died" : " hung") + " at ply " + std::to_string(ply);
        }
        const long long used =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
        if (s.movetime_ms == 0) {
            clock[c] -= used;
            if (clock[c] < 0) {
                fault = true;
                return std::string(name[c]) + " lost on time at ply " + std::to_string(ply);
            }
            clock[c] += s.inc_ms;
        }
        std::istringstream words(line);
        std::string word, move;
        words >> word >> move;
        if (!answer_shows_search_or_book(before)) {
            ++unsearched_count[(c == 0) == first_is_white ? 0 : 1];
            unsearched.push_back(std::string(name[c]) + " answered " + move + " without a search line at ply " +
                                 std::to_string(ply) + ", clock " +
                                 (s.movetime_ms > 0 ? std::string("-") : std::to_string(clock_before)) +
                                 " ms, in " + position_to_fen(pos));
        }
        if (!apply_uci_move(pos, move)) {
            fault = true;
            return std::string(name[c]) + " played an illegal move " + move + " in " + position_to_fen(pos);
        }
        moves += " " + move;
    }
    first_points2 += 1;
    return "draw by move limit";
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--first") s.first = value;
        else if (key == "--second") s.second = value;
        else if (key == "--games") s.games = std::atoi(value.c_str());
        else if (key == "--time") s.time_ms = std::atoll(value.c_str());
        else if (key == "--inc") s.inc_ms = std::atoll(value.c_str());
        else if (key == "--movetime") s.movetime_ms = std::atoll(value.c_str());
        else if (key == "--max-plies") s.max_plies = std::atoi(value.c_str());
        else if (key == "--first-option") s.options[0].push_back(value);
        else if (key == "--second-option") s.options[1].push_back(value);
    }
    if (s.first.empty() || s.second.empty()) {
        std::fprintf(stderr, "usage: tavo-referee --first CMD --second CMD [--games N] [--time MS --inc MS | "
                             "--movetime MS] [--max-plies N] [--first-option NAME=VALUE]... "
                             "[--second-option NAME=VALUE]...\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    int points2 = 0;
    bool any_fault = false;
    int unsearched_count[2] = {0, 0};
    for (int g = 0; g < s.games; ++g) {
        bool fault = false;
        std::vector<std::string> unsearched;
        const std::string verdict = play_game(s, g % 2 == 0, points2, fault, unsearched, unsearched_count);
        std::printf("game %d (first plays %s): %s%s\n", g + 1, g % 2 == 0 ? "White" : "Black", verdict.c_str(),
                    fault ? "  [FAULT]" : "");
        for (const std::string& note : unsearched) std::printf("  %s\n", note.c_str());
        std::fflush(stdout);
        any_fault |= fault;
    }
    std::printf("first scored %.1f of %d\n", points2 / 2.0, s.games);
    std::printf("moves without a search line: first %d, second %d\n", unsearched_count[0], unsearched_count[1]);
    return any_fault ? 1 : 0;
}
