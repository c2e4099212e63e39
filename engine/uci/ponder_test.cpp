// Pondering: "go ponder" answers only after "ponderhit" or "stop", whatever
// its search finds; "ponderhit" turns it into the move's search; the other
// commands keep working meanwhile.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "engine/board/movegen.h"
#include "engine/search/searcher.h"
#include "engine/tasks/ponder_signal.h"
#include "engine/uci/test_harness.h"
#include "engine/uci/uci.h"

namespace tavofish {
namespace {

using testing_support::count_prefix;
using testing_support::run_script;

bool legal_answer(const std::string& line, const std::string& fen) {
    Position pos;
    if (!fen.empty() && !set_fen(pos, fen)) return false;
    return testing_support::bestmove_is_legal(line, pos);
}

std::vector<std::string> bestmoves(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& l : lines)
        if (l.rfind("bestmove ", 0) == 0) found.push_back(l);
    return found;
}

// The lines written before the n-th mark.
std::vector<std::string> before_mark(const std::vector<std::string>& lines, const std::vector<int>& marks,
                                     std::size_t n) {
    const std::size_t end = std::min(lines.size(), std::size_t(marks.at(n)));
    return std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(end));
}

TEST(UciPonder, OptionIsOfferedAndAccepted) {
    auto lines = run_script({"uci", "setoption name Ponder value true", "setoption name Ponder value false",
                             "isready"});
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "option name Ponder type check default false");
    EXPECT_EQ(lines[lines.size() - 2], "uciok");
    EXPECT_EQ(lines.back(), "readyok");
}

TEST(UciPonder, PonderhitWithoutPonderingIsIgnored) {
    auto lines = run_script({"ponderhit", "go depth 1", "#wait", "ponderhit", "isready"});
    EXPECT_EQ(count_prefix(lines, "bestmove "), 1);
    EXPECT_EQ(lines.back(), "readyok");
}

// Whatever the pondering search meets, no answer comes before "stop" or
// "ponderhit"; then exactly one, legal.
TEST(UciPonder, NoAnswerBeforeTheEndOfPondering) {
    struct Case {
        const char* label;
        const char* threads;
        const char* fen;  // empty: the start position
        const char* go;
        const char* end;  // "stop" or "ponderhit"
    };
    const Case cases[] = {
        {"mate found, stopped", "1", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "go ponder wtime 30000 btime 30000", "stop"},
        {"mate found, hit", "4", "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "go ponder wtime 30000 btime 30000",
         "ponderhit"},
        {"depth reached", "1", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
         "go ponder depth 2 wtime 30000 btime 30000", "ponderhit"},
        {"one legal move", "1", "7k/8/8/8/8/8/6q1/7K w - - 0 1", "go ponder wtime 30000 btime 30000", "ponderhit"},
        {"one legal move, threads", "4", "7k/8/8/8/8/8/6q1/7K w - - 0 1", "go ponder wtime 30000 btime 30000",
         "stop"},
        {"book move, hit", "1", "", "go ponder wtime 30000 btime 30000", "ponderhit"},
        {"book move, stopped", "4", "", "go ponder wtime 30000 btime 30000", "stop"},
        {"timed task, stopped", "4", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
         "go ponder wtime 40000 btime 40000", "stop"},
        {"no clock", "4", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "go ponder depth 3",
         "ponderhit"},
    };
    for (const Case& c : cases) {
        const std::string fen = c.fen;
        const std::string position = fen.empty() ? "position startpos" : "position fen " + fen;
        std::vector<int> marks;
        auto lines = run_script({std::string("setoption name Threads value ") + c.threads, "setoption name Hash value 8",
                                 position, c.go, "#pause 400", "isready", "#mark", c.end, "#wait", "isready"},
                                &marks);
        const auto early = before_mark(lines, marks, 0);
        EXPECT_EQ(count_prefix(early, "bestmove "), 0) << c.label;
        // "isready" was answered while pondering (the search's own lines
        // may follow the answer before the mark).
        EXPECT_EQ(count_prefix(early, "readyok"), 1) << c.label;
        const auto answers = bestmoves(lines);
        ASSERT_EQ(answers.size(), 1u) << c.label;
        EXPECT_TRUE(legal_answer(answers[0], fen)) << c.label << ": " << answers[0];
        EXPECT_EQ(lines.back(), "readyok") << c.label;
    }
}

// The pondering search prints its lines as a normal search does, and after
// the hit the move's own search prints them again (a clock long enough for
// a further iteration after the hit, even in a sanitized build).
TEST(UciPonder, LinesWhilePonderingAndAfterTheHit) {
    std::vector<int> marks;
    auto lines = run_script({"setoption name Threads value 1", "setoption name OwnBook value false",
                             "position startpos moves e2e4 e7e5", "go ponder wtime 60000 btime 60000", "#until info depth ",
                             "#mark", "ponderhit", "#wait"},
                            &marks);
    const auto early = before_mark(lines, marks, 0);
    EXPECT_GT(count_prefix(early, "info depth "), 0);
    const std::vector<std::string> late(lines.begin() + std::ptrdiff_t(early.size()), lines.end());
    EXPECT_GT(count_prefix(late, "info depth "), 0);
    ASSERT_EQ(bestmoves(lines).size(), 1u);
    EXPECT_EQ(late.back().rfind("bestmove ", 0), 0u);
}

// "stop" and "ponderhit" at random moments, a new "go" without a stop, and
// "quit" while pondering, at one and at four threads.
TEST(UciPonder, ThreadsStopAndHitAtRandomMoments) {
    std::mt19937 rng(66);
    const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    for (const char* threads : {"1", "4"}) {
        std::vector<std::string> script = {std::string("setoption name Threads value ") + threads,
                                           "setoption name Hash value 8", "position fen " + fen};
        int expected = 0;
        for (int round = 0; round < 6; ++round) {
            // A budget of 1125 ms at 40 s: the timed task at four threads.
            script.push_back(round % 2 ? "go ponder wtime 40000 btime 40000 winc 0"
                                       : "go ponder wtime 3000 btime 3000 winc 100 binc 100");
            script.push_back("#pause " + std::to_string(rng() % 60));
            switch (round % 3) {
            case 0:
                script.push_back("stop");
                break;
            case 1:
                script.push_back("ponderhit");
                script.push_back("#pause " + std::to_string(rng() % 60));
                script.push_back("stop");
                break;
            default:
                script.push_back("ponderhit");
                break;
            }
            script.push_back("#wait");
            ++expected;
        }
        // A new "go" stops the pondering as it stops any search.
        script.push_back("go ponder wtime 40000 btime 40000");
        script.push_back("#pause " + std::to_string(rng() % 30));
        script.push_back("go depth 1");
        script.push_back("#expect " + std::to_string(expected));
        script.push_back("#wait");
        script.push_back("#wait");
        expected += 2;
        // "quit" while pondering ends the loop; the pondering answers.
        script.push_back("go ponder wtime 40000 btime 40000");
        script.push_back("#pause " + std::to_string(rng() % 30));
        script.push_back("quit");
        ++expected;
        auto lines = run_script(script);
        const auto answers = bestmoves(lines);
        EXPECT_EQ(int(answers.size()), expected) << threads;
        for (const std::string& a : answers) EXPECT_TRUE(legal_answer(a, fen)) << threads << ": " << a;
    }
}

TEST(UciPonder, SignalTakesOneEnd) {
    front::PonderSignal signal;
    EXPECT_TRUE(signal.ended());
    EXPECT_FALSE(signal.hit(5));  // nothing pondering
    signal.begin();
    EXPECT_FALSE(signal.ended());
    EXPECT_TRUE(signal.hit(7));
    EXPECT_FALSE(signal.hit(9));  // a second hit changes nothing
    signal.finish();              // the stop after a hit keeps the hit
    EXPECT_TRUE(signal.was_hit());
    EXPECT_EQ(signal.hit_ns(), 7);
    signal.begin();
    signal.finish();
    EXPECT_FALSE(signal.hit(11));  // too late: the pondering was stopped
    EXPECT_TRUE(signal.ended());
    EXPECT_FALSE(signal.was_hit());
}

// After a hit the final choice has the move's budget counted from the hit
// and its margin, as after a plain "go": never a quarter of the clock.
// Without a hit the move comes at once.
TEST(UciPonder, ChoiceDeadlineCountsTheBudgetFromTheHit) {
    SearchLimits clocked;
    clocked.clock_ms = 60'000;
    clocked.movetime_ms = 2'047;
    front::PonderSignal signal;
    signal.begin();
    signal.hit(1'000);
    EXPECT_EQ(signal.choice_deadline_ns(clocked), 1'000 + (2'047 + ClockedChoiceMarginMs) * 1'000'000);
    signal.begin();
    signal.finish();
    EXPECT_EQ(signal.choice_deadline_ns(clocked), 1);
}

// Waits up to five seconds for the flag.
bool comes(const std::atomic<bool>& flag) {
    for (int i = 0; i < 5000 && !flag.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag.load();
}

TEST(UciPonder, WatchEndsTheSearchesOnTheRightEvent) {
    constexpr std::int64_t Hour = 3'600'000;
    front::PonderSignal signal;
    std::atomic<bool> stop{false};
    {
        // A hit with an hour's budget: the searches go on until "stop".
        signal.begin();
        front::PonderWatch watch(signal, stop, Hour);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(watch.flag().load());
        signal.hit(steady_clock_ns());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(watch.flag().load());
        stop.store(true);
        EXPECT_TRUE(comes(watch.flag()));
    }
    stop.store(false);
    {
        // The pondering ends without a hit: at once, whatever the budget.
        signal.begin();
        front::PonderWatch watch(signal, stop, Hour);
        signal.finish();
        EXPECT_TRUE(comes(watch.flag()));
    }
    {
        // The budget already spent at the hit.
        signal.begin();
        front::PonderWatch watch(signal, stop, 5);
        signal.hit(steady_clock_ns() - 1'000'000'000);
        EXPECT_TRUE(comes(watch.flag()));
    }
}

}  // namespace
}  // namespace tavofish
