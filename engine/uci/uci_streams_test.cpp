// Command streams fed to the real program through pipes, line by line with
// short pauses, while it prints: every "go" that starts a search or answers
// from the book ends in exactly one "bestmove", every "isready" in one
// "readyok", every line comes out whole, and the program reports nothing on
// its error output (the sanitizer builds report there).

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "engine/uci/test_harness.h"

namespace tavofish {
namespace {

using testing_support::count_prefix;

struct StreamRun {
    std::vector<std::string> out_lines;
    std::string err;
    int status = -1;
    bool finished = false;
};

std::string first_word(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    return word;
}

// The lines the engine reads, up to and including the first "quit".
std::vector<std::string> lines_read(const std::vector<std::string>& lines) {
    std::vector<std::string> read;
    for (const std::string& line : lines) {
        read.push_back(line);
        if (first_word(line) == "quit") break;
    }
    return read;
}

int count_commands(const std::vector<std::string>& lines, const std::string& command) {
    int n = 0;
    for (const std::string& line : lines_read(lines)) n += first_word(line) == command;
    return n;
}

// Runs the program on the lines, each followed by a pause of 0 to
// `max_pause_us` microseconds drawn from `seed`; then closes its input and
// collects everything it writes until it exits (killed after three minutes).
StreamRun run_stream(const std::vector<std::string>& lines, unsigned seed, int max_pause_us) {
    StreamRun run;
    std::signal(SIGPIPE, SIG_IGN);
    int to_engine[2], from_engine[2], errors[2];
    if (pipe(to_engine) != 0 || pipe(from_engine) != 0 || pipe(errors) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(to_engine[0], 0);
        dup2(from_engine[1], 1);
        dup2(errors[1], 2);
        for (int fd : {to_engine[0], to_engine[1], from_engine[0], from_engine[1], errors[0], errors[1]}) close(fd);
        execl(TAVO_ENGINE_BINARY, TAVO_ENGINE_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to_engine[0]);
    close(from_engine[1]);
    close(errors[1]);
    if (pid < 0) {
        close(to_engine[1]);
        close(from_engine[0]);
        close(errors[0]);
        return run;
    }

    std::string out_text;
    std::thread reader([&] {
        pollfd fds[2] = {{from_engine[0], POLLIN, 0}, {errors[0], POLLIN, 0}};
        int open_count = 2;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        char buf[65536];
        while (open_count > 0) {
            if (std::chrono::steady_clock::now() > give_up) {
                kill(pid, SIGKILL);
                break;
            }
            if (poll(fds, 2, 1000) <= 0) continue;
            for (pollfd& p : fds) {
                if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = read(p.fd, buf, sizeof buf);
                if (n > 0) {
                    (p.fd == from_engine[0] ? out_text : run.err).append(buf, std::size_t(n));
                } else {
                    p.fd = -1;
                    --open_count;
                }
            }
        }
    });

    std::mt19937 pauses(seed);
    for (const std::string& line : lines_read(lines)) {
        const std::string text = line + "\n";
        if (write(to_engine[1], text.data(), text.size()) != ssize_t(text.size())) break;
        std::this_thread::sleep_for(std::chrono::microseconds(pauses() % unsigned(max_pause_us + 1)));
    }
    close(to_engine[1]);
    reader.join();
    close(from_engine[0]);
    close(errors[0]);
    run.finished = waitpid(pid, &run.status, 0) == pid;

    std::istringstream read_back(out_text);
    for (std::string l; std::getline(read_back, l);) run.out_lines.push_back(l);
    return run;
}

std::vector<std::string> fixture_lines(const std::string& name) {
    std::ifstream in(std::string(TAVO_SOURCE_DIR) + "/engine/uci/test_streams/" + name, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Every line the program writes is one of its own, whole.
bool whole_engine_line(const std::string& line) {
    static const char* const Starts[] = {"id name ", "id author ", "option name ", "uciok",
                                         "readyok",  "info ",      "bestmove "};
    bool known = false;
    for (const char* start : Starts) known |= line.rfind(start, 0) == 0;
    const bool single = line.find("bestmove", 1) == std::string::npos && line.find("readyok", 1) == std::string::npos;
    return known && single && (line.rfind("readyok", 0) != 0 || line == "readyok") &&
           (line.rfind("uciok", 0) != 0 || line == "uciok");
}

void expect_answers(const std::vector<std::string>& input, const StreamRun& run) {
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    EXPECT_EQ(count_prefix(run.out_lines, "bestmove "), count_commands(input, "go"));
    EXPECT_EQ(count_prefix(run.out_lines, "readyok"), count_commands(input, "isready"));
    for (const std::string& line : run.out_lines) EXPECT_TRUE(whole_engine_line(line)) << line;
    EXPECT_EQ(run.err, "");
}

// Two recorded sessions of random commands (random bytes included) in which
// a "go" once got two answers.
TEST(UciStreams, RecordedSessionsAnswerEveryGoOnce) {
    for (const char* name : {"extra-bestmove-a.txt", "extra-bestmove-b.txt"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> input = fixture_lines(name);
        ASSERT_GT(input.size(), 80u);
        const StreamRun run = run_stream(input, 7, 4000);
        expect_answers(input, run);
    }
}

// The short streams that showed two answers for one "go": searches started
// while another runs, then stopped.
TEST(UciStreams, GoDuringASearchThenStop) {
    const std::vector<std::vector<std::string>> streams = {
        {"isready", "isready", "isready", "go wtime x btime -99999999999999999999 winc 0 binc -50",
         "go nodes 50000", "go infinite", "go movetime 5", "stop"},
        {"position fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1 moves f1f2", "stop",
         "isready", "go infinite", "stop", "go", "isready", "go depth 5", "go movetime 1",
         "setoption name OwnBook value true", "stop"},
    };
    for (int threads : {1, 4}) {
        for (std::size_t i = 0; i < streams.size(); ++i) {
            SCOPED_TRACE(std::to_string(threads) + " threads, stream " + std::to_string(i));
            std::vector<std::string> input = {"setoption name Hash value 8",
                                              "setoption name Threads value " + std::to_string(threads)};
            input.insert(input.end(), streams[i].begin(), streams[i].end());
            expect_answers(input, run_stream(input, unsigned(i + 1), 3000));
        }
    }
}

// Random searches, stops, positions, options and readiness questions in
// quick succession at every thread count, ended by "quit".
TEST(UciStreams, RacingCommandsAtEveryThreadCount) {
    const std::vector<std::string> commands = {
        "go infinite",
        "go movetime 40",
        "go depth 4",
        "go nodes 3000",
        "go wtime 3000 btime 3000 winc 100 binc 100",
        "go wtime 50000 winc 99999999999999999999",
        "go",
        "stop",
        "stop",
        "isready",
        "isready",
        "position startpos moves e2e4 e7e5 g1f3",
        "position fen 2r3k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
        "position fen r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "setoption name Hash value 4",
        "setoption name OwnBook value false",
        "setoption name MultiPV value 2",
        "setoption name MultiPV value 1",
        "ucinewgame",
    };
    for (int threads : {1, 2, 4, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::mt19937 draw(unsigned(100 + threads));
        std::vector<std::string> input = {"setoption name Hash value 8",
                                          "setoption name Threads value " + std::to_string(threads)};
        for (int i = 0; i < 60; ++i) input.push_back(commands[draw() % commands.size()]);
        input.push_back("go infinite");
        input.push_back("isready");
        input.push_back("quit");
        expect_answers(input, run_stream(input, unsigned(threads), 12000));
    }
}

// Commands that need no answer arrive in a stream while a search prints its
// lines: each line of a search comes out once (reading a command never
// writes the output a second time).
TEST(UciStreams, SearchLinesAppearOnceWhileCommandsArrive) {
    std::vector<std::string> input = {"setoption name Threads value 1", "setoption name MultiPV value 3",
                                      "setoption name OwnBook value false",
                                      "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"};
    for (int go = 0; go < 12; ++go) {
        input.push_back("go infinite");
        for (int i = 0; i < 1000; ++i) input.push_back("x");
        input.push_back("stop");
    }
    const StreamRun run = run_stream(input, 3, 80);
    expect_answers(input, run);
    // Within one search's output no depth and line number repeat.
    std::vector<std::string> seen;
    int repeated = 0;
    for (const std::string& line : run.out_lines) {
        if (line.rfind("bestmove ", 0) == 0) {
            seen.clear();
            continue;
        }
        std::istringstream words(line);
        std::string key, word;
        for (int i = 0; i < 5 && words >> word; ++i) key += word + ' ';
        for (const std::string& earlier : seen) repeated += earlier == key;
        seen.push_back(key);
    }
    EXPECT_EQ(repeated, 0);
}

}  // namespace
}  // namespace tavofish
