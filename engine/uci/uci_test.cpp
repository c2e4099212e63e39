/*
 * Checks the command loop from outside and from inside. The first tests give the harness's
 * run_lines or run_script a set of commands and compare the engine's output lines with the
 * expected ones. The later tests build a front::UciEngine on string streams, run its loop to the
 * end of input, and read its public option fields, searcher and books afterwards. Each call starts
 * a fresh engine, so nothing carries over from one case to the next.
 */
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "engine/uci/test_harness.h"
#include "engine/uci/uci.h"

namespace tavofish {
namespace {

using testing_support::run_lines;

TEST(Uci, Identification) {
    auto lines = run_lines("uci\n");
    // Two "id" lines, sixteen option lines and "uciok" make 19. The option order matters: index 2
    // is the first option (Hash) and index 17 the last (Ponder).
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], "id name Tavo Engine 0.10.141");
    EXPECT_EQ(lines[1], "id author TavoSela");
    EXPECT_EQ(lines[2], "option name Hash type spin default 64 min 1 max 1024");
    EXPECT_EQ(lines[11], "option name OwnBook_File type string default <embedded>");
    EXPECT_EQ(lines[16], "option name Tavo Explain Top type spin default 8 min 1 max 32");
    EXPECT_EQ(lines[17], "option name Ponder type check default false");
    EXPECT_EQ(lines[18], "uciok");
}

TEST(Uci, ReadyStatusAndUnknownCommands) {
    // Only "isready" and "status" answer. "GO" in upper case starts no search, because command
    // names match case-sensitively; a search would add a "bestmove" line. Unknown words, empty
    // lines and lines of blanks are passed over silently.
    auto lines = run_lines("isready\nGO\nfoo bar\n\n   \nstatus\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"readyok", "info string status legal 20 check 0 draw 0"}));
}

TEST(Uci, PositionCommands) {
    struct Case {
        const char* label;
        const char* commands;
        const char* fen;  // what "d" shows afterwards
        bool invalid;
    };
    // The en passant square e3 stays in the FEN after the double step.
    const char* after_e4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    const Case cases[] = {
        {"startpos moves", "position startpos moves e2e4", after_e4, false},
        {"startpos without moves word", "position startpos e2e4", after_e4, false},
        {"fen six fields and moves", "position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 moves e1g1",
         "4k3/8/8/8/8/8/8/5RK1 b - - 1 1", false},
        {"fen then move without moves word", "position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1 e1g1",
         "4k3/8/8/8/8/8/8/5RK1 b - - 1 1", false},
        {"fen of four fields", "position fen 4k3/8/8/8/8/8/8/4K2R w K - moves h1f1",
         "4k3/8/8/8/8/8/8/4KR2 b - - 1 1", false},
        {"position alone", "position", nullptr, true},
        {"fen alone", "position fen", nullptr, true},
        {"fen of three fields", "position fen 4k3/8/8/8/8/8/8/4K2R w K", nullptr, true},
        {"bad first argument", "position start", nullptr, true},
        {"illegal move", "position startpos moves e2e5", nullptr, true},
        {"upper-case promotion", "position fen 7k/4P3/8/8/8/8/8/K7 w - - 0 1 moves e7e8Q", nullptr, true},
        {"bad fen", "position fen 4k3/8/8/8/8/8/8/4KK2 w - - 0 1", nullptr, true},
        {"second moves word is a move", "position startpos moves moves e2e4", nullptr, true},
    };
    // Every case runs on a fresh engine, so a refused command leaves the start position in place.
    const std::string before = "info string fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // "d" answers with one line: the current position as a FEN.
        auto lines = run_lines(std::string(c.commands) + "\nd\n");
        if (c.invalid) {
            ASSERT_EQ(lines.size(), 2u);
            // A refused command writes exactly this line and changes nothing, so "d" still shows
            // the start position.
            EXPECT_EQ(lines[0], "info string position UCI invalide");
            EXPECT_EQ(lines[1], before);
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], std::string("info string fen ") + c.fen);
        }
    }
}

TEST(Uci, FailedPositionKeepsThePreviousOne) {
    // The second e2e4 is illegal, so the whole command is refused. The position from the first
    // command survives: White to move at move 2, with e6 as the en passant square.
    auto lines = run_lines("position startpos moves e2e4 e7e5\nposition startpos moves e2e4 e2e4\nd\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string position UCI invalide");
    EXPECT_EQ(lines[1], "info string fen rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
}

TEST(Uci, UcinewgameRestoresStart) {
    auto lines = run_lines("position startpos moves e2e4\nucinewgame\nd\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "info string fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

TEST(Uci, Perft) {
    struct Case {
        const char* command;
        const char* reply;  // nullptr: no reply
    };
    // The depth is read like a command value. "-1" counts at depth 0 and gets 1 node, reported as
    // depth 0. An unreadable "x" counts at depth 1. "2abc" reads its leading 2. With no value at
    // all, nothing is answered.
    const Case cases[] = {
        {"perft 3", "info string perft 3 nodes 8902"},
        {"perft -1", "info string perft 0 nodes 1"},
        {"perft x", "info string perft 1 nodes 20"},
        {"perft 2abc", "info string perft 2 nodes 400"},
        {"perft", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        auto lines = run_lines(std::string(c.command) + "\n");
        // A null reply means the engine must write no line at all for that command.
        if (!c.reply) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.reply);
        }
    }
}

TEST(Uci, PositionThatCannotAriseIsRefused) {
    // Three positions no game can reach. The first has 24 black pawns. The second has eight white
    // pawns beside a third rook, which needs a promotion. The third has a white pawn on the eighth
    // rank.
    const char* fens[] = {
        "rnbqkbnr/pppppppp/pppppppp/pppppppp/PPPPPPPP/PPPPPPPP/PPPPPPPP/RNBQKBNR w - - 0 1",
        "4k3/8/8/8/8/8/PPPPPPPP/RRR1K3 w - - 0 1",
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        auto lines = run_lines(std::string("position startpos moves e2e4\nposition fen ") + fen + "\nd\n");
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "info string position UCI invalide",
                             "info string fen rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"}));
    }
    // Every pawn promoted is a position a game can reach.
    auto lines = run_lines("position fen rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1\nd\n");
    // Sixteen queens and no pawns fit: each side's eight pawns each became a queen.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "info string fen rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1"}));
}

// A count too long to finish during the test: only the loop's other
// commands can end it.
TEST(UciPerft, IsreadyAndStatusAnsweredWhileItCounts) {
    // Depth 8 from the start runs far longer than the script, so the count is still running when
    // "isready" and "status" arrive. Both are answered at once. "stop" then ends the count with
    // its "interrompu" line, and "d" shows the position unchanged.
    auto lines = testing_support::run_script({"perft 8", "#pause 50", "isready", "status", "#pause 50", "stop", "d"});
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "readyok", "info string status legal 20 check 0 draw 0", "info string perft 8 interrompu",
                         "info string fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"}));
}

TEST(UciPerft, StopGivesUpEveryCountWaiting) {
    // The second count waits for the first; stop gives up both, each with
    // its line, and a count asked afterwards runs to its end.
    auto lines = testing_support::run_script({"perft 8", "perft 7", "#pause 50", "stop", "perft 2"});
    // Each count joins the one before it, so "perft 7" is still waiting when "stop" arrives. The
    // lines come out in the order the counts were asked. "perft 2" after the stop runs normally
    // and gives 400.
    EXPECT_EQ(lines, (std::vector<std::string>{"info string perft 8 interrompu", "info string perft 7 interrompu",
                                               "info string perft 2 nodes 400"}));
}

TEST(UciPerft, QuitEndsTheProgramDuringACount) {
    // The loop returns at all: without the stop the count runs for minutes.
    const auto start = std::chrono::steady_clock::now();
    // The check against 60 seconds is the proof that "quit" ends the running count rather than
    // waiting for it to finish.
    auto lines = testing_support::run_script({"position startpos moves e2e4", "perft 8", "#pause 50", "quit"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(lines, (std::vector<std::string>{"info string perft 8 interrompu"}));
}

TEST(UciPerft, EndOfInputWaitsForTheCount) {
    auto lines = testing_support::run_script({"perft 4", "position startpos moves e2e4", "perft 3"});
    // At the end of input the loop waits for the counts to finish. The position given while the
    // first count runs does not change it: 197281 is the start position's depth-4 count. The
    // second count uses the new position: 13160 at depth 3 after e2e4.
    EXPECT_EQ(lines, (std::vector<std::string>{"info string perft 4 nodes 197281", "info string perft 3 nodes 13160"}));
}

TEST(Uci, StatusOfMateAndDraw) {
    // Ra8 is a back-rank mate, so there are no legal moves and the side is in check.
    auto mate = run_lines("position fen 6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1 moves a1a8\nstatus\n");
    EXPECT_EQ(mate.back(), "info string status legal 0 check 1 draw 0");
    // King and knight against king is a draw by material. The eight legal moves are four king
    // moves (d1, d2, e2, f2) and four knight moves (d2, e3, g3, h2).
    auto draw = run_lines("position fen 4k3/8/8/8/8/8/8/4KN2 w - - 0 1\nstatus\n");
    EXPECT_EQ(draw.back(), "info string status legal 8 check 0 draw 1");
}

TEST(Uci, EnPassantTargetThatCannotBeOneIsIgnored) {
    struct Case {
        const char* fen;
        const char* shown;
        std::vector<std::string> legal;
    };
    // Each en passant square sits on the wrong rank for the side to move, so it is dropped: "d"
    // shows "-". Only the five listed moves are legal, and perft at depth 1 agrees with that.
    const Case cases[] = {
        {"4k3/8/8/8/8/8/3Pp3/7K w - e3 0 1", "4k3/8/8/8/8/8/3Pp3/7K w - - 0 1",
         {"h1g1", "h1g2", "h1h2", "d2d3", "d2d4"}},
        {"k7/3pP3/8/8/8/8/8/4K3 b - e6 0 1", "k7/3pP3/8/8/8/8/8/4K3 b - - 0 1",
         {"a8a7", "a8b7", "a8b8", "d7d6", "d7d5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        auto lines = testing_support::run_script(
            {"setoption name Threads value 1", std::string("position fen ") + c.fen, "d", "status", "perft 1",
             "go depth 6", "#wait"});
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[0], std::string("info string fen ") + c.shown);
        EXPECT_EQ(lines[1], "info string status legal 5 check 0 draw 0");
        EXPECT_EQ(lines[2], "info string perft 1 nodes 5");
        const std::string& last = lines.back();
        ASSERT_EQ(last.rfind("bestmove ", 0), 0u) << last;
        // The move starts after the nine characters of "bestmove ". When no ponder move follows,
        // find returns npos, and substr then takes the rest of the line.
        const std::string move = last.substr(9, last.find(' ', 9) - 9);
        EXPECT_TRUE(std::find(c.legal.begin(), c.legal.end(), move) != c.legal.end()) << last;
    }
}

TEST(Uci, QuitEndsTheLoopAndLastLineWithoutNewline) {
    // Lines after "quit" are never read. A last line without a newline is still run.
    EXPECT_EQ(run_lines("quit\nisready\n").size(), 0u);
    EXPECT_EQ(run_lines("isready"), std::vector<std::string>{"readyok"});
}

TEST(Uci, ParseBool) {
    // The match is exact and case-sensitive: "ON", "True" and "yes" all read as false.
    for (const char* t : {"true", "1", "on"}) EXPECT_TRUE(parse_uci_bool(t)) << t;
    for (const char* f : {"yes", "True", "", "ON", "0", "false"}) EXPECT_FALSE(parse_uci_bool(f)) << f;
}

}  // namespace
}  // namespace tavofish

// ---------------------------------------------------------------------------
// Options: the engine object is inspected after the loop has run.
// ---------------------------------------------------------------------------

#include "engine/uci/uci_engine.h"

namespace tavofish {
namespace {

std::unique_ptr<front::UciEngine> run_engine_object(const std::string& input, std::string* output = nullptr) {
    // The engine keeps references to these streams, so they must outlive the returned engine;
    // making them static does that. clear() resets the end-of-input state left by the previous run
    // before str() puts in the new text.
    static std::istringstream in;
    static std::ostringstream out;
    in.clear();
    in.str(input);
    out.str("");
    auto engine = std::make_unique<front::UciEngine>(in, out);
    engine->run();
    if (output) *output = out.str();
    return engine;
}

TEST(UciOptions, ParsingAndClamping) {
    struct Case {
        const char* label;
        const char* commands;
        int front::UciEngine::*field;
        int expected;
    };
    using E = front::UciEngine;
    // Values are clamped to each option's range, except where none can be read or the value leaves
    // 32 bits; then the default stays. Skill Level maps to 1000 + 80 × level, then clamps to
    // 1000..2600. For example, 10 gives 1800, 19 gives 2520, 25 gives 2600 and -5 gives 1000.
    // Names are matched after runs of blanks collapse, and case-sensitively.
    const Case cases[] = {
        {"hash clamps high", "setoption name Hash value 4096", &E::hash_mb, 1024},
        {"hash clamps low", "setoption name Hash value 0", &E::hash_mb, 1},
        {"hash unreadable keeps", "setoption name Hash value big", &E::hash_mb, 64},
        {"hash reads a prefix", "setoption name Hash value 16MB", &E::hash_mb, 16},
        {"hash out of 32 bits keeps", "setoption name Hash value 99999999999", &E::hash_mb, 64},
        {"threads", "setoption name Threads value 99", &E::threads, 16},
        {"elo low", "setoption name UCI_Elo value 500", &E::elo, 1000},
        {"elo high", "setoption name UCI_Elo value 9999", &E::elo, 2600},
        {"skill 0", "setoption name Skill Level value 0", &E::elo, 1000},
        {"skill 10", "setoption name Skill Level value 10", &E::elo, 1800},
        {"skill 19", "setoption name Skill Level value 19", &E::elo, 2520},
        {"skill 25", "setoption name Skill Level value 25", &E::elo, 2600},
        {"skill -5", "setoption name Skill Level value -5", &E::elo, 1000},
        {"multipv", "setoption name MultiPV value 0", &E::multipv, 1},
        {"style", "setoption name Tavo Style value 90", &E::style, 75},
        {"book depth", "setoption name OwnBook_Depth value 100", &E::own_book_depth, 80},
        {"variety", "setoption name OwnBook_Variety value -3", &E::own_book_variety, 0},
        {"book variety shares the field", "setoption name Book Variety value 33", &E::own_book_variety, 33},
        {"explain top", "setoption name Tavo Explain Top value 40", &E::explain_top, 32},
        {"names collapse blanks", "setoption name   Tavo    Explain   Top value 3", &E::explain_top, 3},
        {"name is case-sensitive", "setoption name hash value 128", &E::hash_mb, 64},
        {"no name", "setoption Hash value 128", &E::hash_mb, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto engine = run_engine_object(std::string(c.commands) + "\n");
        // c.field is a pointer to an int member, so one table checks a different option field in
        // each case.
        EXPECT_EQ((*engine).*(c.field), c.expected);
    }
}

TEST(UciOptions, SwitchesAndSkill) {
    auto engine = run_engine_object(
        "setoption name OwnBook value yes\nsetoption name Tavo Explain value on\n"
        "setoption name Skill Level value 19\n");
    // "yes" is not a true value, so OwnBook goes from its default of true to false. Any Skill
    // Level also turns on limit_strength.
    EXPECT_FALSE(engine->own_book);
    EXPECT_TRUE(engine->explain);
    EXPECT_TRUE(engine->limit_strength);
    EXPECT_EQ(engine->elo, 2520);
    engine = run_engine_object("setoption name Skill Level value 20\nsetoption name UCI_LimitStrength value true\n");
    EXPECT_TRUE(engine->limit_strength);
    EXPECT_EQ(engine->elo, 2600);
}

TEST(UciOptions, HashSizesTheTableAndStyleReachesTheSearcher) {
    // The table is sized once it is needed: at "isready" (or "go").
    auto engine = run_engine_object("setoption name Hash value 1\nsetoption name Tavo Style value 30\nisready\n");
    // 1 MiB of 32-byte entries: the smallest power of two above 2^20 / 64 entries.
    EXPECT_EQ(engine->searcher.tt.size(), 32768u);
    EXPECT_EQ(engine->searcher.style, 30);
    engine = run_engine_object("setoption name Hash value nonsense\nisready\n");
    // An unreadable Hash keeps 64 MiB. With 32-byte entries that is 2^26 / 2^5 = 2^21 = 2097152
    // entries.
    EXPECT_EQ(engine->searcher.tt.size(), 2097152u);
}

TEST(UciOptions, EmbeddedBooksReadWhenFirstNeeded) {
    // "uci" alone reads no book; "isready" (as "go") reads the embedded ones.
    auto engine = run_engine_object("uci\n");
    EXPECT_TRUE(engine->white_book.empty());
    EXPECT_TRUE(engine->black_book.empty());
    engine = run_engine_object("uci\nisready\n");
    // The books carry names, which shows they were read from the embedded data.
    EXPECT_EQ(engine->white_book.name, "TavoBook Blancs intégré");
    EXPECT_EQ(engine->black_book.name, "TavoBook Noirs intégré");
    EXPECT_FALSE(engine->black_book.empty());
}

TEST(UciOptions, ExternalBook) {
    std::string out;
    auto engine = run_engine_object("setoption name OwnBook_File value /nonexistent/book.json\n", &out);
    // A book that cannot be read leaves the embedded books in place; the white book is not empty
    // afterwards.
    EXPECT_EQ(out, "info string livre externe illisible; livres précédents conservés\n");
    EXPECT_FALSE(engine->white_book.empty());
    EXPECT_EQ(engine->white_book.name, "TavoBook Blancs intégré");

    // A ".bin" name reads the JSON book of the same name.
    // The process id keeps parallel runs of this test (other build folders) apart.
    const std::string base = ::testing::TempDir() + "tavo_uci_book_" + std::to_string(::getpid());
    {
        std::ofstream json(base + ".json");
        json << R"({"index":{"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w":{"d2d4":5}}})";
    }
    // The option names base.bin, but the message and both book names show that base.json is what
    // gets read. One book then serves both colours.
    engine = run_engine_object("setoption name OwnBook_File value " + base + ".bin\n", &out);
    EXPECT_EQ(out, "info string livre chargé pour les deux couleurs: " + base + ".json\n");
    EXPECT_EQ(engine->white_book.name, base + ".json");
    EXPECT_EQ(engine->black_book.name, base + ".json");
    // "<embedded>" afterwards keeps the external book.
    engine = run_engine_object("setoption name OwnBook_File value " + base + ".json\n"
                               "setoption name OwnBook_File value <embedded>\n", &out);
    EXPECT_EQ(engine->white_book.name, base + ".json");
    // Removes the temporary book so that runs do not leave files behind.
    std::remove((base + ".json").c_str());
}

}  // namespace
}  // namespace tavofish
