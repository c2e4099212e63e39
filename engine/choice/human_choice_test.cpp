#include "engine/choice/human_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/choice/move_guards.h"
#include "engine/choice/rule_test_support.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Move 30, a bare king against king and pawns: four quiet moves close
// together and nothing any guard objects to.
constexpr char Quiet[] = "4k3/8/8/8/8/8/PPP5/4K3 w - - 0 30";
const std::vector<HandRoot> QuietRoots = {{"a2a3", 0}, {"b2b3", -5}, {"c2c3", -10}, {"e1d2", -15}};

TestEngine& choice_engine(bool limit, int elo, std::uint64_t seed) {
    static TestEngine* e = new TestEngine;
    e->out.str("");
    e->engine.explain = false;
    e->engine.limit_strength = limit;
    e->engine.elo = elo;
    e->engine.rng.seed(seed);
    return *e;
}

struct ChoiceRun {
    std::string move;
    std::string out;
    int draws = -1;  // outputs taken from the generator, -1 when more than 4
};

// The whole cascade over a hand-built result, with the generator seeded;
// counts the generator outputs the call took.
ChoiceRun run_choice(const char* fen, const std::vector<HandRoot>& roots, bool limit, int elo, std::uint64_t seed) {
    TestEngine& e = choice_engine(limit, elo, seed);
    const Position pos = from_fen(fen);
    const SearchResult result = hand_result(pos, roots);
    const std::mt19937_64 before = e.engine.rng;
    RuleContext ctx(e.engine.choice_io(), pos, result);
    ChoiceRun run{move_to_uci(apply_move_guards(ctx)), e.out.str()};
    std::mt19937_64 probe = before;
    for (int n = 0; n <= 4; ++n) {
        if (probe == e.engine.rng) {
            run.draws = n;
            break;
        }
        probe();
    }
    return run;
}

TEST(HumanChoice, ErrorMargin) {
    struct Row {
        int elo;
        double u;
        int margin;
    } rows[] = {
        {1000, 0.0, 350},   {1000, 0.139, 350}, {1000, 0.14, 120}, {1000, 0.499, 120}, {1000, 0.5, 0},
        {800, 0.1, 350},    {1001, 0.079, 350}, {1200, 0.08, 120}, {1200, 0.319, 120}, {1200, 0.32, 0},
        {1201, 0.034, 350}, {1400, 0.035, 120}, {1400, 0.179, 120}, {1400, 0.18, 0},   {1401, 0.0, 0},
        {2600, 0.0, 0},     {1000, -3.0, 350},  {1000, 7.0, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(limited_strength_error_margin(r.elo, r.u), r.margin) << r.elo << " " << r.u;
}

TEST(HumanChoice, WindowAndScale) {
    EXPECT_EQ(human_window(1000, 0).window, 395);
    EXPECT_DOUBLE_EQ(human_window(1000, 0).scale, 203);
    EXPECT_EQ(human_window(2200, 0).window, 95);
    EXPECT_EQ(human_window(2599, 0).window, 35);
    EXPECT_EQ(human_window(2199, 0).window, 125);  // int(360 * 401 / 1600) + 35, not yet capped
    // A blunder margin widens the window to at least 360.
    EXPECT_EQ(human_window(1400, 350).window, 360);
    EXPECT_EQ(human_window(1000, 350).window, 395);
    EXPECT_EQ(human_window(1400, 120).window, 305);
    EXPECT_EQ(human_window(2000, 350).window, 360);
    EXPECT_DOUBLE_EQ(strength_level(1000), 1.0);
    EXPECT_DOUBLE_EQ(strength_level(2600), 0.0);
    EXPECT_DOUBLE_EQ(strength_level(3000), 0.0);
}

TEST(HumanChoice, Draws) {
    // A uniform draw is one output scaled by 2^-64.
    std::mt19937_64 rng(42), copy(42);
    EXPECT_DOUBLE_EQ(uniform_draw(rng), double(copy()) / 18446744073709551616.0);
    // The weighted draw returns the first cumulative share above u, the last
    // index when none is.
    const double weights[] = {1, 1, 2};
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        std::mt19937_64 a(seed), b(seed);
        const double u = uniform_draw(b);
        const int expected = u < 0.25 ? 1 : u < 0.5 ? 2 : 3;
        EXPECT_EQ(weighted_draw(a, weights), expected) << u;
        EXPECT_TRUE(a == b);  // one output per draw
    }
}

TEST(HumanChoice, NothingDrawnAtFullStrength) {
    for (const auto& [limit, elo] : {std::pair{false, 1000}, std::pair{true, 2600}}) {
        const ChoiceRun r = run_choice(Quiet, QuietRoots, limit, elo, 7);
        EXPECT_EQ(r.move, "a2a3");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.draws, 0);
    }
}

TEST(HumanChoice, WeakestRatingKeepsTheBestOnlyAboveNineTenths) {
    int kept = 0, drawn = 0, human = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        std::mt19937_64 g(seed);
        uniform_draw(g);
        const double u2 = uniform_draw(g);
        const ChoiceRun r = run_choice(Quiet, QuietRoots, true, 1000, seed);
        if (u2 > 0.9) {
            // Best kept after two draws.
            EXPECT_EQ(r.draws, 2) << seed;
            EXPECT_EQ(r.move, "a2a3");
            EXPECT_EQ(r.out, "");
            ++kept;
            continue;
        }
        // All four moves are candidates: a third draw picks one.
        EXPECT_EQ(r.draws, 3) << seed;
        ++drawn;
        if (r.move == "a2a3") {
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.out, "info string niveau 1000 Elo: choix humain " + r.move + "\n");
            ++human;
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(drawn, 0);
    EXPECT_GT(human, 0);
}

TEST(HumanChoice, OnlyTheBestSurvivesTwoDraws) {
    // 500 below the top is outside every window.
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const ChoiceRun r = run_choice(Quiet, {{"a2a3", 0}, {"b2b3", -500}}, true, 1000, seed);
        EXPECT_EQ(r.draws, 2);
        EXPECT_EQ(r.move, "a2a3");
        EXPECT_EQ(r.out, "");
    }
}

TEST(HumanChoice, QuietThreatVeto) {
    // Black's knight threatens Nc2, forking the rooks; Re8+ leaves no
    // threat, h3 one of 180, above the margin of 0 at 1500.
    constexpr char Fork[] = "7k/8/8/8/1n6/8/7P/R3R2K w - - 0 30";
    int vetoes = 0;
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const ChoiceRun r = run_choice(Fork, {{"e1e8", 0}, {"h2h3", -5}}, true, 1500, seed);
        EXPECT_EQ(r.move, "e1e8");
        if (r.out.empty()) continue;
        EXPECT_EQ(r.out, "info string securite: menace calme adverse detectee apres h2h3\n");
        EXPECT_EQ(r.draws, 3);
        ++vetoes;
    }
    EXPECT_GT(vetoes, 0);
}

}  // namespace
}  // namespace tavofish
