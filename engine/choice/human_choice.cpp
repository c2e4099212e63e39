#include "engine/choice/human_choice.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/look_ahead.h"
#include "engine/judges/safety.h"
#include "engine/choice/rule_context.h"
#include "engine/knowledge/opening_development.h"

namespace tavofish {

namespace {

// Ratings of the strength scale.
constexpr int WeakestElo = 1000;
constexpr int StrongestElo = 2600;

// Error margins: a blunder tolerated, a smaller slip, none.
constexpr int BlunderMargin = 350;
constexpr int SlipMargin = 120;

// The chance to keep the best move outright grows with the rating.
constexpr double KeepBase = 0.08;
constexpr double KeepByLevel = 0.82;

// The window below the top score and the weight scale, by level.
constexpr double WindowByLevel = 360;
constexpr int WindowBase = 35;
constexpr int StrongElo = 2199;  // above it the window is capped
constexpr int StrongWindowCap = 95;
constexpr int BlunderWindow = 360;
constexpr double ScaleBase = 18;
constexpr double ScaleByLevel = 185;

// In the opening, moves this far below the best opening bonus need a
// tactical reason to be drawn.
constexpr int OpeningSpreadSlack = 20;
// A candidate whose pawn recapture line loses this much is no human slip
// but a blunder the choice refuses (unless it threatens mate).
constexpr int RecaptureLossBound = 80;
// The veto: a quiet threat this large after the drawn move.
constexpr int VetoThreat = 180;

}  // namespace

double strength_level(int elo) {
    return std::clamp(double(StrongestElo - elo) / double(StrongestElo - WeakestElo), 0.0, 1.0);
}

int limited_strength_error_margin(int elo, double u) {
    u = std::clamp(u, 0.0, 1.0);
    double blunder = 0, slip = 0;
    if (elo <= 1000) {
        blunder = 0.14;
        slip = 0.5;
    } else if (elo <= 1200) {
        blunder = 0.08;
        slip = 0.32;
    } else if (elo <= 1400) {
        blunder = 0.035;
        slip = 0.18;
    } else {
        return 0;
    }
    return u < blunder ? BlunderMargin : u < slip ? SlipMargin : 0;
}

HumanWindow human_window(int elo, int margin) {
    const double l = strength_level(elo);
    int w = int(WindowByLevel * l) + WindowBase;
    if (elo > StrongElo) w = std::min(w, StrongWindowCap);
    if (margin >= BlunderMargin) w = std::max(w, BlunderWindow);
    return {w, ScaleBase + ScaleByLevel * l};
}

double uniform_draw(std::mt19937_64& rng) { return double(rng()) * 0x1p-64; }

int weighted_draw(std::mt19937_64& rng, std::span<const double> weights) {
    const int n = int(weights.size());
    double total = 0;
    for (const double w : weights) total += w;
    const double u = uniform_draw(rng);
    double cumulative = 0;
    for (int i = 0; i + 1 < n; ++i) {
        cumulative += weights[i] / total;
        if (cumulative > u) return i + 1;
    }
    return n;
}

Move limited_strength_choice(RuleContext& ctx) {
    const Position& pos = ctx.pos;
    const Move best = ctx.result.best_move;
    const int elo = ctx.io.elo;
    const double level = strength_level(elo);

    const int margin = limited_strength_error_margin(elo, uniform_draw(ctx.io.rng));
    const int top = ctx.roots().empty() ? ctx.search_score() : ctx.roots().front().score;
    const int g0 = ctx.gain_after(best);

    // The opening spread: among the moves that leave no more en prise than
    // the margin allows, the best opening bonus sets the bar.
    bool spread = false;
    int opening_threshold = 0;
    if (is_opening_phase(pos)) {
        int bmax = 0;
        for (const RootMove& rm : ctx.roots()) {
            const int g = rm.move == best ? g0 : ctx.gain_after(rm.move);
            if (g > g0 + margin) continue;
            const int bonus = opening_move_bonus(pos, rm.move);
            if (!spread || bonus > bmax) bmax = bonus;
            spread = true;
        }
        opening_threshold = bmax - OpeningSpreadSlack;
    }

    const int best_bonus = opening_move_bonus(pos, best);
    const double u2 = uniform_draw(ctx.io.rng);
    if (u2 > KeepBase + KeepByLevel * level && !(spread && best_bonus < opening_threshold)) return best;

    const HumanWindow hw = human_window(elo, margin);
    std::vector<Move> candidates;
    std::vector<double> weights;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        if (rm.score < ScoreFloor) continue;
        const int delta = top - rm.score;
        if (delta < 0 || delta > hw.window) continue;
        const bool is_best = p == best;
        const Move legal = ctx.with_flags(p);
        if (!is_best && minor_move_pawn_recapture_loss(pos, legal) >= RecaptureLossBound &&
            !ctx.threatens_mate_in_one(p))
            continue;
        if (spread && opening_move_bonus(pos, p) < opening_threshold) {
            const bool tactical = (is_capture(pos, legal) && ctx.see(p) >= 0) || ctx.gives_check(p) ||
                                  move_leaves_hanging_piece(pos, legal) || ctx.threatens_mate_in_one(p);
            if (!tactical) continue;
        }
        if (!is_best && ctx.gain_after(p) > g0 + margin) continue;
        candidates.push_back(p);
        weights.push_back(std::exp(-double(delta) / hw.scale));
    }
    if (candidates.size() < 2) return best;

    const Move drawn = candidates[weighted_draw(ctx.io.rng, weights) - 1];
    if (drawn == best) return best;
    const int threat = ctx.threat_after(drawn);
    if (threat >= VetoThreat && threat > margin) {
        announce(ctx, "info string securite: menace calme adverse detectee apres ", drawn);
        return best;
    }
    announce(ctx, "info string niveau " + std::to_string(elo) + " Elo: choix humain ", drawn);
    return ctx.with_flags(drawn);
}

}  // namespace tavofish
