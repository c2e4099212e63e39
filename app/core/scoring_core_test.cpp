/*
 * Exercises the scoring core only through its header: the version, exact and near scores of fixed
 * diagrams, the failure value, the rule that reading stops at 64 characters, and normalize_clock
 * through a table of worked cases plus a check that failures leave both outputs untouched. Two
 * helpers build the diagrams, one by reversing the start string and one by placing given pieces on
 * an otherwise empty board.
 */
#include "app/core/scoring_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace tavomac::core {
namespace {

// Reversal maps index i to 63 - i, which mirrors every piece through the board's centre: in the
// a8-to-h1 order, White's pieces move to ranks 8 and 7 and Black's to ranks 2 and 1.
std::string reversedStart() {
    std::string s(StartDiagram);
    std::reverse(s.begin(), s.end());
    return s;
}

// A diagram with the given pieces on otherwise empty squares (index = row*8+file from a8).
std::string diagramWith(std::initializer_list<std::pair<int, char>> pieces) {
    // The caller's indices are not checked, so each must be 0 to 63. When two pairs name the same
    // index, the later one overwrites the earlier.
    std::string s(64, '.');
    for (auto [index, piece] : pieces) s[static_cast<std::size_t>(index)] = piece;
    return s;
}

TEST(ScoringCore, VersionIsTwo) { EXPECT_EQ(native_core_version(), 2); }

TEST(ScoringCore, StartStringScoresTheExactDouble) {
    // 4 x 35.2 + 30 + 30 + 12 + 6 + 6 + 260, with H summed step by step.
    const double score = score_diagram(StartDiagram);
    // The exact check pins the rounding of the sum as score_diagram adds it up, so reordering its
    // additions can change the last bits and fail here even when the near check still passes.
    EXPECT_EQ(score, 484.80000000000007);
    EXPECT_NEAR(score, 484.8, 1e-9);
}

TEST(ScoringCore, EmptyBoardScoresMinus238) {
    EXPECT_EQ(score_diagram(std::string(64, '.').c_str()), -238.0);
}

TEST(ScoringCore, ReversedStartScoresMinus2516Point8) {
    EXPECT_NEAR(score_diagram(reversedStart().c_str()), -2516.8, 1e-9);
}

TEST(ScoringCore, ColourSwappedStartGetsTheCaseBlindBonus) {
    const std::string swapped = "RNBQKBNRPPPPPPPP................................pppppppprnbqkbnr";
    EXPECT_NEAR(score_diagram(swapped.c_str()), -2166.8, 1e-9);
}

TEST(ScoringCore, TwoKingsOnly) {
    // e8 is index 4, e1 index 60.
    EXPECT_NEAR(score_diagram(diagramWith({{4, 'k'}, {60, 'K'}}).c_str()), 92.8, 1e-9);
}

TEST(ScoringCore, FailureValueForNullShortAndBadCharacters) {
    EXPECT_EQ(score_diagram(nullptr), -9999.0);
    // Sixty-three dots put the NUL at index 63, inside the 64 characters that are read, so the
    // call fails like the null pointer and the bad characters below.
    EXPECT_EQ(score_diagram(std::string(63, '.').c_str()), -9999.0);
    std::string withX(64, '.');
    withX[10] = 'x';
    EXPECT_EQ(score_diagram(withX.c_str()), -9999.0);
    std::string withBlank(64, '.');
    withBlank[63] = ' ';
    EXPECT_EQ(score_diagram(withBlank.c_str()), -9999.0);
}

TEST(ScoringCore, SixtyFifthCharacterIsNeverRead) {
    // The 65th character is an 'x', which would fail the score if it were read; the result equals
    // the empty board's -238.
    std::string longer = std::string(64, '.') + "x";
    EXPECT_EQ(score_diagram(longer.c_str()), -238.0);
    // A buffer of exactly 64 bytes without a NUL: reading past it would be
    // caught by the address sanitizer.
    char exact[64];
    // The buffer has no terminator at all, so this call is only well defined because nothing past
    // the 64th byte is read.
    std::memset(exact, '.', sizeof exact);
    EXPECT_EQ(score_diagram(exact), -238.0);
}

TEST(ScoringCore, BackRankPawnCosts35WhateverItsColour) {
    const double kings = score_diagram(diagramWith({{4, 'k'}, {60, 'K'}}).c_str());
    // A white pawn on a1 (index 56: own half, no intruder) and a black pawn on
    // h8 (index 7: own half): each costs 35 besides its half step.
    const double whitePawn = score_diagram(diagramWith({{4, 'k'}, {60, 'K'}, {56, 'P'}}).c_str());
    // The difference isolates the pawn's cost: the half step of 4 × 1.1 minus 35 gives -30.6.
    EXPECT_NEAR(whitePawn - kings, 4 * 1.1 - 35 , 1e-9);
    const double blackPawn = score_diagram(diagramWith({{4, 'k'}, {60, 'K'}, {7, 'p'}}).c_str());
    EXPECT_NEAR(blackPawn - kings, 4 * 1.1 - 35, 1e-9);
}

TEST(ScoringCore, CoreNameIsTavomacCpp) { EXPECT_STREQ(NativeCoreName, "tavomac-cpp"); }

// ---- normalize_clock ----

struct ClockCase {
    const char* label;
    double white, black, fallback;
    std::int64_t elapsed;
    std::int32_t side, running;
    // result is the expected return value; whiteMs and blackMs are the expected outputs.
    std::int32_t result;
    std::int64_t whiteMs, blackMs;
};

TEST(NormalizeClock, WorkedValues) {
    // Worked example: in "white running", 30 s becomes 30000 ms and White's running clock loses
    // the 2500 ms elapsed, giving 27500, while Black's 45.5 s becomes 45500. In "above seven
    // days", 700000 s is clamped to 604800 s, which is 604800000 ms. In "halves away from zero",
    // 0.0005 s is 0.5 ms and rounds to 1.
    const ClockCase cases[] = {
        {"white running", 30, 45.5, 300, 2500, 1, 1, 1, 27500, 45500},
        {"not running", 30, 45.5, 300, 2500, 1, 0, 1, 30000, 45500},
        {"black running", 30, 45.5, 300, 2500, 2, 1, 1, 30000, 43000},
        {"page default -1 takes the fallback", -1, -1, 300, 0, 0, 0, 1, 300000, 300000},
        {"above seven days", 700000, 1, 300, 0, 0, 0, 1, 604800000, 1000},
        {"elapsed beyond the clock", 2, 5, 300, 10000, 1, 1, 1, 0, 5000},
        {"negative elapsed deducts nothing", 2, 5, 300, -500, 1, 1, 1, 2000, 5000},
        {"side 0 deducts nothing", 2, 5, 300, 500, 0, 1, 1, 2000, 5000},
        {"other side deducts nothing", 2, 5, 300, 500, 3, 1, 1, 2000, 5000},
        {"halves away from zero", 0.0005, 0.0015, 300, 0, 0, 0, 1, 1, 2},
        {"negative zero is taken", -0.0, 1, 300, 0, 0, 0, 1, 0, 1000},
        {"elapsed clamped to seven days", 604800, 604800, 300, 999999999999LL, 1, 1, 1, 0, 604800000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The outputs are seeded with -7 so an output that was never written can't pass as an
        // expected value.
        std::int64_t w = -7, b = -7;
        EXPECT_EQ(normalize_clock(c.white, c.black, c.fallback, c.elapsed, c.side, c.running, &w, &b), c.result);
        EXPECT_EQ(w, c.whiteMs);
        EXPECT_EQ(b, c.blackMs);
    }
}

TEST(NormalizeClock, FailuresWriteNothing) {
    std::int64_t w = -7, b = -7;
    // Each call fails for a different reason: White's -1 with a negative fallback, Black's NaN
    // with an infinite fallback, then each null output in turn. The -7 checks that follow show
    // that no failing call wrote even through its valid pointer.
    EXPECT_EQ(normalize_clock(-1, 10, -5, 0, 0, 0, &w, &b), 0);
    EXPECT_EQ(normalize_clock(10, NAN, INFINITY, 0, 0, 0, &w, &b), 0);
    EXPECT_EQ(normalize_clock(10, 10, 300, 0, 0, 0, nullptr, &b), 0);
    EXPECT_EQ(normalize_clock(10, 10, 300, 0, 0, 0, &w, nullptr), 0);
    EXPECT_EQ(w, -7);
    EXPECT_EQ(b, -7);
    // Not finite white seconds take the fallback.
    EXPECT_EQ(normalize_clock(INFINITY, 10, 60, 0, 0, 0, &w, &b), 1);
    EXPECT_EQ(w, 60000);
}

} // namespace
} // namespace tavomac::core
