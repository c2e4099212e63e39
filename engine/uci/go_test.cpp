#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>

#include "engine/board/movegen.h"
#include "engine/search/info_line.h"
#include "engine/search/search_test_support.h"
#include "engine/uci/test_harness.h"
#include "engine/uci/uci.h"

namespace tavofish {
namespace {

using testing_support::bestmove_is_legal;
using testing_support::count_prefix;
using testing_support::run_lines;

TEST(InfoLine, Format) {
    Position pos;
    SearchInfo info;
    info.depth = 3;
    info.score = 28999;
    info.nodes = 5000;
    info.time_ms = 0;
    info.hashfull = 7;
    info.tt_hits = 2;
    info.tt_probes = 9;
    info.tt_collisions = 1;
    EXPECT_EQ(search_info_line(pos, info),
              "info depth 3 multipv 1 score cp 28999 nodes 5000 time 0 nps 5000000 hashfull 7 tthits 2 "
              "ttprobes 9 ttcollisions 1 pv");
    struct Case {
        int score;
        const char* text;
    };
    const Case mates[] = {{29000, "score mate 500"}, {29999, "score mate 1"}, {29998, "score mate 1"},
                          {29997, "score mate 2"},   {-29998, "score mate -1"}, {-29996, "score mate -2"}};
    for (const Case& c : mates) {
        info.score = c.score;
        EXPECT_NE(search_info_line(pos, info).find(c.text), std::string::npos) << c.score;
    }
    info.time_ms = 2000;
    info.score = -15;
    info.pv = {Move(12, 28), Move(52, 36), Move(1, 18)};
    EXPECT_EQ(search_info_line(pos, info),
              "info depth 3 multipv 1 score cp -15 nodes 5000 time 2000 nps 2500 hashfull 7 tthits 2 ttprobes 9 "
              "ttcollisions 1 pv e2e4 e7e5 b1c3");
    // A promotion keeps its lower-case letter; an illegal entry ends the line.
    Position promo;
    ASSERT_TRUE(set_fen(promo, "7k/4P3/8/8/8/8/8/K7 w - - 0 1"));
    info.pv = {Move(52, 60, 'q'), Move(0, 63)};
    const std::string line = search_info_line(promo, info);
    EXPECT_EQ(line.substr(line.size() - 9), " pv e7e8q");
    // A move no search scored: the line gives no score.
    info.searched_score = false;
    info.depth = 0;
    info.pv = {Move(12, 28)};
    EXPECT_EQ(search_info_line(pos, info),
              "info depth 0 multipv 1 nodes 5000 time 2000 nps 2500 hashfull 7 tthits 2 ttprobes 9 "
              "ttcollisions 1 pv e2e4");
}

TEST(GoCommand, EveryGoYieldsOneBestmove) {
    struct Case {
        const char* label;
        const char* input;
        int bestmoves;
    };
    const Case cases[] = {
        {"depth search", "position startpos moves e2e4 e7e5\ngo depth 3\nisready\n", 1},
        {"infinite then stop", "position startpos moves d2d4\ngo infinite\nstop\nisready\n", 1},
        {"infinite then end of input", "position startpos moves d2d4\ngo infinite\n", 1},
        {"infinite then position", "go infinite\nposition startpos moves e2e4\nd\n", 1},
        {"infinite then go", "ucinewgame\nposition startpos moves g1f3\ngo infinite\ngo depth 2\n", 2},
        {"infinite then setoption", "position startpos moves c2c4\ngo infinite\nsetoption name Hash value 2\n", 1},
        {"infinite then quit", "position startpos moves c2c4\ngo infinite\nquit\n", 1},
        {"node limit", "position startpos moves e2e4\ngo nodes 3000\n", 1},
        {"movetime", "position startpos moves e2e4 c7c5\ngo movetime 50\n", 1},
        {"clocks", "position startpos moves e2e4 c7c5 g1f3\ngo wtime 1000 btime 1000 winc 10 binc 10\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto lines = run_lines(c.input);
        EXPECT_EQ(count_prefix(lines, "bestmove "), c.bestmoves);
        if (std::string(c.input).find("isready") != std::string::npos) {
            EXPECT_EQ(count_prefix(lines, "readyok"), 1);
        }
    }
}

using testing_support::run_script;

TEST(GoCommand, BestmoveIsLegalAndInfoPrecedesIt) {
    auto lines = run_script({"setoption name OwnBook value false", "position startpos moves e2e4 e7e5 g1f3",
                             "go depth 4", "#wait"});
    ASSERT_FALSE(lines.empty());
    Position pos;
    for (const char* m : {"e2e4", "e7e5", "g1f3"}) ASSERT_TRUE(apply_uci_move(pos, m));
    EXPECT_TRUE(bestmove_is_legal(lines.back(), pos)) << lines.back();
    // The search's last line (the only one of an analysis on two threads),
    // then, when a guard replaced its move, the guard's line and the extra
    // line of the move played.
    const int depth_lines = count_prefix(lines, "info depth 4 ");
    EXPECT_TRUE(depth_lines == 1 || depth_lines == 2) << depth_lines;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("info depth 4 ", 0), 0u);
    if (depth_lines == 2) {
        EXPECT_EQ(lines[lines.size() - 3].rfind("info string ", 0), 0u);
    }
}

// Clock values far beyond any game (they saturate at the 64-bit limits when
// read) neither overflow the budget arithmetic nor keep the answer away.
TEST(GoCommand, HugeValuesStillGiveABestmove) {
    const char* const gos[] = {
        "go wtime 50000 winc 99999999999999999999",
        "go wtime 50000 winc -99999999999999999999",
        "go wtime 99999999999999999999 winc 99999999999999999999",
        "go wtime 1000 btime 99999999999999999999 binc 99999999999999999999",
        "go wtime 60000 movestogo 99999999999999999999",
        "go wtime 60000 movestogo -99999999999999999999",
        "go movetime 99999999999999999999",
        "go movetime -99999999999999999999 wtime 99999999999999999999",
        "go depth 99999999999999999999 wtime 99999999999999999999",
    };
    // Both sides to move, and a position with more time for tactics, which
    // stretches the budget too. One engine answers every "go" in turn.
    std::vector<std::string> script = {"setoption name OwnBook value false"};
    int gos_sent = 0;
    for (const char* position : {"position startpos", "position startpos moves e2e4",
                                 "position fen 6k1/8/8/8/3n4/8/8/R3K2R w - - 0 1"})
        for (const char* go : gos) {
            script.push_back(position);
            script.push_back(std::string(go) + " nodes 500");
            script.push_back("#wait");
            ++gos_sent;
        }
    auto lines = run_script(script);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
    EXPECT_EQ(count_prefix(lines, "bestmove "), gos_sent);
}

// The same with several threads: the timed task splits such budgets without
// overflow, and a "stop" still brings the one answer.
TEST(GoCommand, HugeClocksOnSeveralThreads) {
    const char* const gos[] = {
        "go wtime 50000 winc 99999999999999999999",
        "go wtime 2800 btime 6744 winc 2000 binc 0",
        "go wtime 99999999999999999999 btime 99999999999999999999",
        "go btime 50000 binc 99999999999999999999 movestogo 1",
    };
    std::vector<std::string> script = {"setoption name OwnBook value false", "setoption name Hash value 4",
                                       "setoption name Threads value 8"};
    int gos_sent = 0;
    for (const char* position : {"position startpos moves e2e4", "position fen 2r3k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1"})
        for (const char* go : gos) {
            script.push_back(position);
            script.push_back(go);
            script.push_back("#pause 100");
            script.push_back("stop");
            script.push_back("#wait");
            ++gos_sent;
        }
    auto lines = run_script(script);
    EXPECT_EQ(count_prefix(lines, "bestmove "), gos_sent);
}

// 20 s on the clock with a 0.1 s increment gives a 25 ms budget, less than
// the first iteration of this position takes: the move is still a searched
// one, its info line comes before "bestmove". The stretched allowance is a
// tenth of the clock (2 s), which a sanitizer build on a loaded machine can
// spend before its first iteration ends, so the check runs in optimised
// builds; the allowance itself is checked without a clock in time_test.
TEST(GoCommand, SmallBudgetStillSearchesOneIteration) {
#ifdef TAVO_SANITIZED_BUILD
    GTEST_SKIP() << "needs the speed of an optimised build";
#endif
    auto lines = run_script({"setoption name OwnBook value false",
                             "position fen r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2PP1N2/PP3PPP/RNBQ1RK1 w - - 0 7",
                             "go wtime 20000 btime 20000 winc 100 binc 100", "#wait"});
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 2].rfind("info depth ", 0), 0u) << lines[lines.size() - 2];
}

// The analysis of two groups merges the groups' completed iterations only:
// the line a group's search adds for a move its final rules play instead
// must not be taken for the group's deepest iteration. In the first
// position that line (a one-move line, c2c3) would become the merged move
// and lead the final choice to f1f3 instead of g2g3 (f7e8, which scores
// alike only as a bound, loses the queen); in the second, g5g4 would replace the
// group's searched e6f5 and the answer would be e6f5 instead of c6d6. The
// groups' depth-6 searches take seconds, so the check runs in optimised
// builds.
TEST(GoCommand, DepthAnalysisMergesOnlyCompletedIterations) {
#ifdef TAVO_SANITIZED_BUILD
    GTEST_SKIP() << "needs the speed of an optimised build";
#endif
    struct Case {
        const char* fen;
        const char* answer;
    };
    const Case cases[] = {{"1rbq2rk/p3bQ1p/p3p3/7N/2ppP3/8/1PP3PP/R1B2RK1 w - - 0 1", "bestmove c1h6"},
                          {"rnb1k2r/1p1p3p/p1q1p2n/5Pp1/2P1p3/1P5P/P2K2PR/R1BQ1BN1 b kq - 0 11", "bestmove e6f5"}};
    for (const Case& c : cases)
        for (int threads : {2, 4}) {
            SCOPED_TRACE(std::string(c.fen) + " / Threads " + std::to_string(threads));
            auto lines = testing_support::run_script({"setoption name OwnBook value false",
                                                      "setoption name Threads value " + std::to_string(threads),
                                                      std::string("position fen ") + c.fen, "go depth 6", "#wait"});
            ASSERT_FALSE(lines.empty());
            const std::string& last = lines.back();
            EXPECT_TRUE(last == c.answer || last.rfind(std::string(c.answer) + " ", 0) == 0) << last;
        }
}

TEST(GoCommand, CrowdedBoardsCompleteDepthFour) {
    // Nine queens a side, positions a game can reach by promotions: the
    // search must come to its end (how fast is the benchmark's concern).
    const char* fens[] = {
        "qqqqkqqq/qq6/8/8/8/8/QQ6/QQQQKQQQ w - - 0 1",
        "rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        auto lines = testing_support::run_script(
            {"setoption name Threads value 1", std::string("position fen ") + fen, "go depth 4", "#wait"});
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u) << lines.back();
        EXPECT_GE(count_prefix(lines, "info depth 4 "), 1);
    }
}

TEST(GoCommand, MateAndNoMove) {
    auto mate = run_script({"position fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", "go depth 3", "#wait"});
    EXPECT_EQ(mate.back().rfind("bestmove a1a8", 0), 0u);
    auto none = run_script({"position fen R5k1/5ppp/8/8/8/8/8/K7 b - - 0 1", "go depth 3", "#wait"});
    EXPECT_EQ(none.back(), "bestmove 0000");
}

TEST(GoCommand, BookAnswerFromTheStart) {
    // The drawn move is either played at once (two lines) or refused by the
    // gate (1.g3 strips the castled king's cover), and then the most frequent
    // book move is searched as the only candidate and played.
    for (int run = 0; run < 12; ++run) {
        auto lines = run_lines("ucinewgame\nposition startpos\ngo wtime 60000 btime 60000\n");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(bestmove_is_legal(lines.back(), Position())) << lines.back();
        if (lines[0] == "info string livre ecarte: securite, materiel ou developpement insuffisant") {
            ASSERT_GE(lines.size(), 4u);
            EXPECT_EQ(lines[1], "info string livre TavoBook Blancs intégré · analyse des choix du repertoire");
            ASSERT_EQ(lines[2].rfind("info string tavo_book_moves ", 0), 0u);
            const std::string candidate = lines[2].substr(std::string("info string tavo_book_moves ").size());
            EXPECT_EQ(lines.back().rfind("bestmove " + candidate, 0), 0u);
        } else {
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(lines[0],
                      "info string livre TavoBook Blancs intégré · choix pondere parmi les cinq meilleurs · variete_80");
            EXPECT_NE(lines[1], "bestmove g2g3");
        }
    }
    // No book: a search.
    auto searched = run_script({"setoption name OwnBook value false", "position startpos", "go depth 2", "#wait"});
    EXPECT_EQ(count_prefix(searched, "info string livre"), 0);
    EXPECT_EQ(count_prefix(searched, "bestmove "), 1);
}

TEST(GoCommand, InfiniteUsesTheBookCandidate) {
    auto lines = run_lines("position startpos\ngo infinite\nstop\n");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "info string livre TavoBook Blancs intégré · analyse des choix du repertoire");
    ASSERT_EQ(lines[1].rfind("info string tavo_book_moves ", 0), 0u);
    const std::string candidate = lines[1].substr(std::string("info string tavo_book_moves ").size());
    EXPECT_EQ(lines.back().rfind("bestmove " + candidate, 0), 0u);
}

TEST(EngineBinary, AnswersThroughPipes) {
    // The real program, its standard input a file of commands.
    char script[] = "/tmp/tavo-uci-XXXXXX";
    int fd = mkstemp(script);
    ASSERT_GE(fd, 0);
    const std::string input =
        "uci\nisready\nposition startpos moves e2e4\ngo depth 3\nposition fen 8/8/8/8/8/8/8/8 w - - 0 1\n"
        "d\nperft 3\n";
    ASSERT_EQ(write(fd, input.data(), input.size()), ssize_t(input.size()));
    close(fd);
    FILE* pipe = popen((std::string(TAVO_ENGINE_BINARY) + " < " + script).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    char buf[4096];
    while (fgets(buf, sizeof buf, pipe)) {
        std::string l(buf);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    EXPECT_EQ(pclose(pipe), 0);
    unlink(script);
    EXPECT_EQ(count_prefix(lines, "uciok"), 1);
    EXPECT_EQ(count_prefix(lines, "readyok"), 1);
    EXPECT_EQ(count_prefix(lines, "bestmove "), 1);
    EXPECT_EQ(count_prefix(lines, "info string position UCI invalide"), 1);
    EXPECT_EQ(lines.back(), "info string perft 3 nodes 13160");  // the bad FEN kept 1.e4
}

}  // namespace
}  // namespace tavofish

namespace tavofish {
namespace {

using testing_support::run_script;

TEST(GoCommand, DepthWordAndStrengthCapBoundTheSearch) {
    // The search's first info line shows the depth it reached; a node limit
    // or a depth bounds what the engine does. These check the "go" words.
    struct Case {
        const char* label;
        std::vector<std::string> script;
        const char* expect;  // a line that must appear
    };
    const Case cases[] = {
        {"depth 0 searches depth 1",
         {"setoption name OwnBook value false", "go depth 0", "#wait"}, "info depth 1 "},
        {"limited strength at Elo 1000 caps depth 2",
         {"setoption name OwnBook value false", "setoption name UCI_LimitStrength value true",
          "setoption name UCI_Elo value 1000", "go depth 10", "#wait"},
         "info depth 2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto lines = run_script(c.script);
        bool found = false, deeper = false;
        for (const auto& l : lines) {
            found |= l.rfind(c.expect, 0) == 0;
            deeper |= l.rfind("info depth 3 ", 0) == 0;
        }
        EXPECT_TRUE(found);
        EXPECT_FALSE(deeper);
        EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
    }
}

TEST(GoCommand, PlaysAGameAgainstItself) {
    // Forty plies at a small node budget: every answer is a legal move of the
    // position the moves so far reached.
    std::vector<std::string> moves;
    Position pos;
    for (int ply = 0; ply < 40; ++ply) {
        std::string position = "position startpos";
        if (!moves.empty()) {
            position += " moves";
            for (const auto& m : moves) position += " " + m;
        }
        auto lines = run_script({position, "go nodes 2000 wtime 5000 btime 5000", "#wait"});
        ASSERT_FALSE(lines.empty());
        std::istringstream in(lines.back());
        std::string word, move;
        in >> word >> move;
        ASSERT_EQ(word, "bestmove");
        if (move == "0000") break;
        ASSERT_TRUE(apply_uci_move(pos, move)) << move << " in " << position_to_fen(pos);
        moves.push_back(move);
    }
    EXPECT_GE(moves.size(), 10u);
}

}  // namespace
}  // namespace tavofish

#include <limits>

#include "engine/judges/assessment.h"
#include "engine/search/time.h"
#include "engine/uci/uci_engine.h"

namespace tavofish {
namespace {

std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

TEST(GoLimits, WordsBudgetsDeadlinesAndDepthCaps) {
    std::istringstream in;
    std::ostringstream out;
    auto engine = std::make_unique<front::UciEngine>(in, out);
    struct Case {
        const char* line;
        int depth;
        std::int64_t movetime;
        std::uint64_t nodes;
        bool infinite;
    };
    const Case cases[] = {
        {"go movetime 5", 64, 1, 0, false},
        {"go movetime 1000", 64, 990, 0, false},
        {"go", 64, 1000, 0, false},
        {"go depth 7", 7, 0, 0, false},
        {"go depth 0", 1, 0, 0, false},
        {"go depth 500", 96, 0, 0, false},
        {"go depth", 1, 0, 0, false},
        {"go depth x", 1, 0, 0, false},
        {"go nodes -5", 64, 1000, 0, false},
        {"go nodes 5000", 64, 0, 5000, false},
        {"go infinite", 64, 0, 0, true},
        {"go searchmoves e2e4 depth 3", 3, 0, 0, false},
        // Start position, 60 s: 54,000 ms spread over 32 moves, or over the
        // moves to go when they are given.
        {"go wtime 60000 btime 1", 64, 1687, 0, false},
        {"go wtime 60000 btime 1 movestogo 30", 64, 1800, 0, false},
        {"go btime 5000 wtime 0", 64, 1000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const SearchLimits l = engine->build_search_limits(words_of(c.line));
        EXPECT_EQ(l.depth, c.depth);
        EXPECT_EQ(l.movetime_ms, c.movetime);
        EXPECT_EQ(l.nodes, c.nodes);
        EXPECT_EQ(l.infinite, c.infinite);
        EXPECT_TRUE(l.searchmoves.empty());
    }
    // Values beyond the 64-bit range saturate; none overflows the budget.
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    // 90 per cent of the clock over 32 moves, plus (3 x increment) / 5.
    constexpr std::int64_t HugeClockHugeIncrement = (Max - Max / 10) / 32 + 3 * (Max / 5) + (3 * (Max % 5)) / 5;
    const Case huge[] = {
        {"go wtime 50000 winc 99999999999999999999", 64, 45'000, 0, false},
        {"go wtime 50000 winc -99999999999999999999", 64, 1, 0, false},
        {"go wtime 99999999999999999999", 64, (Max - Max / 10) / 32, 0, false},
        {"go wtime 99999999999999999999 winc 99999999999999999999", 64, HugeClockHugeIncrement, 0, false},
        {"go wtime 60000 movestogo 99999999999999999999", 64, 270, 0, false},
        {"go wtime 60000 movestogo -99999999999999999999", 64, 54'000, 0, false},
        {"go movetime 99999999999999999999", 64, Max - 10, 0, false},
        {"go depth 99999999999999999999 nodes 99999999999999999999", 96, 0, std::uint64_t(Max), false},
    };
    for (const Case& c : huge) {
        SCOPED_TRACE(c.line);
        const SearchLimits l = engine->build_search_limits(words_of(c.line));
        EXPECT_EQ(l.depth, c.depth);
        EXPECT_EQ(l.movetime_ms, c.movetime);
        EXPECT_EQ(l.nodes, c.nodes);
    }
    // The final choice stops its rules shortly after the move's budget, on
    // the clock as for a fixed move time, counted from the "go" (never from
    // a hard limit: a quarter of the clock is no time to plan with), without
    // overflow for any clock.
    const struct {
        const char* line;
        std::int64_t deadline_ns;
    } deadlines[] = {
        {"go wtime 60000 btime 1", 1'000 + (1'687 + ClockedChoiceMarginMs) * 1'000'000},
        {"go wtime 3000 winc 50", 1'000 + (25 + ClockedChoiceMarginMs) * 1'000'000},
        {"go wtime 3000 depth 3", 1'000 + (37 + ClockedChoiceMarginMs) * 1'000'000},
        {"go wtime 99999999999999999999", 1'000 + (1'000'000'000 + ClockedChoiceMarginMs) * 1'000'000},
        {"go btime 5000 wtime 0", 1'000 + (1'000 + FixedMoveTimeChoiceMarginMs) * 1'000'000},
        {"go movetime 1000", 1'000 + (990 + FixedMoveTimeChoiceMarginMs) * 1'000'000},
        {"go movetime 99999999999999999999", 1'000 + (1'000'000'000 + FixedMoveTimeChoiceMarginMs) * 1'000'000},
        {"go depth 7", 0},
        {"go nodes 5000", 0},
        {"go infinite wtime 60000", 0},
        {"go", 1'000 + (1'000 + FixedMoveTimeChoiceMarginMs) * 1'000'000},
    };
    for (const auto& c : deadlines) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(final_choice_deadline_ns(1'000, engine->build_search_limits(words_of(c.line))), c.deadline_ns);
    }

    // A tactical position stretches the budget up to four times, capped.
    ASSERT_TRUE(set_fen(engine->position, "6k1/8/8/8/3n4/8/8/R3K2R w - - 0 1"));
    ASSERT_TRUE(position_is_tactical(engine->position));
    EXPECT_EQ(engine->build_search_limits(words_of("go wtime 30000")).movetime_ms, 4 * (27'000 / 32));
    EXPECT_EQ(engine->build_search_limits(words_of("go wtime 99999999999999999999 winc 99999999999999999999"))
                  .movetime_ms,
              HugeClockHugeIncrement);
    ASSERT_TRUE(set_fen(engine->position, StartFen));

    // Limited strength at Elo 1000 caps every search at depth 2; at 2600, 18.
    engine->limit_strength = true;
    engine->elo = 1000;
    EXPECT_EQ(engine->build_search_limits(words_of("go depth 10")).depth, 2);
    engine->elo = 2600;
    EXPECT_EQ(engine->build_search_limits(words_of("go")).depth, 18);
}

}  // namespace
}  // namespace tavofish

#include "engine/tasks/task_test_support.h"

namespace tavofish {
namespace {

// A search thread that cannot be created is reported, and that "go" gets no
// "bestmove"; the engine still answers afterwards.
TEST(GoCommand, SearchThreadThatCannotStartWritesNoBestmove) {
    for (const char* go : {"go depth 2", "go infinite", "go wtime 60000 btime 60000"}) {
        SCOPED_TRACE(go);
        testing_support::EngineFixture f;
        f.engine->search_thread_launcher = [](front::TaskThread&, std::function<void()>) { return false; };
        f.in.str(std::string("setoption name OwnBook value false\nsetoption name Hash value 1\nposition fen "
                             "2r3k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1\n") +
                 go + "\nisready\n");
        f.engine->run();
        const std::vector<std::string> lines = f.lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "info string erreur creation thread recherche");
        EXPECT_EQ(lines[1], "readyok");
    }
}

}  // namespace
}  // namespace tavofish
