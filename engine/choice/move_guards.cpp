#include "engine/choice/move_guards.h"

#include <algorithm>
#include <string>

#include "engine/judges/assessment.h"
#include "engine/board/attacks.h"
#include "engine/judges/look_ahead.h"
#include "engine/judges/safety.h"
#include "engine/choice/guard_rules.h"
#include "engine/choice/human_choice.h"
#include "engine/choice/middlegame_rules.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_predicates.h"
#include "engine/knowledge/bishop_pair.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/opening_development.h"

namespace tavofish {

const std::array<FixedOrderGuard, 5> FixedOrderGuards = {{
    {safe_capture_first, "info string hierarchie materielle: prise sûre prioritaire "},
    {queen_line_opening_move, "info string tactique: ligne liberee sur la dame par "},
    {queen_ending_king_shelter_move, "info string finale de dames: roi soustrait aux echecs par "},
    {premature_pawn_chase_alternative, "info string ouverture: chasse de pion prématurée; développement par "},
    {keep_rooks_instead_of_rook_check_capture,
     "info string finale lourde: liquidation RxP+ sans gain refusée; tours conservées par "},
}};

namespace {

// Root moves within this much of the top score are near-equal alternatives.
constexpr int NearTop = 45;

// An unproven checking sacrifice: what it gives up at least, and what an
// alternative may give up.
constexpr int SacrificeSee = -100;
constexpr int AlternativeWorstSee = -80;
constexpr int AlternativeWorstGain = 199;

// Castling in the opening: the margin below the top score, by depth.
constexpr int CastlingShallowMargin = 500;
constexpr int CastlingDepthFourMargin = 300;
constexpr int CastlingShallowDepth = 4;

// A losing pawn push: the opponent's gain that marks it.
constexpr int LosingPushGain = 80;

// A calm enemy threat: its size, the score margins by depth, the cap on the
// threat left to an alternative, and the recapture slack.
constexpr int CalmThreat = 300;
constexpr int CalmShallowMargin = 250;
constexpr int CalmDeepMargin = 180;
constexpr int CalmDeepDepth = 9;
constexpr int CalmThreatCap = 399;
constexpr int CalmThreatReduction = 100;
constexpr int CalmRecaptureFloor = 20;
constexpr int CalmRecaptureSlack = 80;

constexpr int QueenTradeMargin = 250;
constexpr int RedeploymentMargin = 300;

// The tournament opening: the last ply it covers.
constexpr int TournamentOpeningPly = 19;

// Converting a material advantage: the evaluation that counts as one, the
// losing capture it refuses and what the capture lets the opponent win.
constexpr int ConversionEvaluation = 500;
constexpr int ConversionSee = -150;
constexpr int ConversionGain = 200;
constexpr int ConversionMargin = 80;
constexpr int ConversionSafeGain = 80;

// Ratings at which the tournament opening and the conversion step stand.
constexpr int FullStrengthElo = 2600;
constexpr int ConversionElo = 2000;

// The result of a step: the move with its line, or nothing.
struct Verdict {
    bool decided = false;
    Move move = NoMove;
};

Verdict replace(RuleContext& ctx, const std::string& line, const Move& m) {
    announce(ctx, line, m);
    return {true, ctx.with_flags(m)};
}

Verdict keep(const Move& best) { return {true, best}; }

bool strength_at_least(RuleContext& ctx, int elo) { return !ctx.io.limit_strength || ctx.io.elo >= elo; }

// The free queen: asked first, since no other concern outweighs winning the
// enemy queen for nothing.
Verdict free_queen(RuleContext& ctx, const Move& best) {
    const QueenCapture q = find_free_queen_capture(ctx.pos);
    if (q.move.is_none() || q.move == best || !ctx.no_mate_score()) return {};
    ctx.io.send_line("info string hierarchie materielle: dame libre prise par " + move_to_uci(q.move) + " see_" +
                         std::to_string(q.see));
    return {true, q.move};
}

// The guards of fixed order (FixedOrderGuards above), asked right after the
// free queen; the first that finds a move replaces the best move.
Verdict fixed_order_guards(RuleContext& ctx, const Move& best) {
    for (const FixedOrderGuard& g : FixedOrderGuards) {
        const Move m = g.rule(ctx, best);
        if (is_real_move(m)) return replace(ctx, g.line, m);
    }
    return {};
}

// A checking capture that gives up material without a proven follow-up.
Verdict unproven_checking_sacrifice(RuleContext& ctx, const Move& best, int top) {
    const Position& pos = ctx.pos;
    const Move b = ctx.with_flags(best);
    if (!is_capture(pos, b) || !ctx.gives_check(best) || ctx.see(best) > SacrificeSee) return {};
    if (ctx.threatens_mate_in_one(best) || losing_pawn_capture_mate_follow_up(pos, b) || !ctx.no_mate_score())
        return {};
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        if (p == best || rm.score < ScoreFloor || top - rm.score > NearTop) continue;
        const bool capture = is_capture(pos, ctx.with_flags(p));
        if (capture && ctx.see(p) < AlternativeWorstSee) continue;
        if (ctx.gain_after(p) > AlternativeWorstGain) continue;
        pick.offer(p, rm.score + opening_move_bonus(pos, p) + (capture ? 2 * std::max(ctx.see(p), 0) : 0));
    }
    if (pick.empty()) return {};
    return replace(ctx, "info string securite: sacrifice avec echec non prouve; alternative ", pick.move);
}

// Castling in the opening instead of a quiet move.
Verdict opening_castling(RuleContext& ctx, const Move& best, int top) {
    const Position& pos = ctx.pos;
    const Move b = ctx.with_flags(best);
    if (!is_opening_phase(pos) || is_capture(pos, b) || b.promotion || ctx.gives_check(best)) return {};
    if (ctx.threatens_mate_in_one(best) || !ctx.no_mate_score()) return {};
    const int depth = ctx.result.info.depth;
    const int margin = depth < CastlingShallowDepth    ? CastlingShallowMargin
                       : depth == CastlingShallowDepth ? CastlingDepthFourMargin
                                                       : NearTop;
    const auto it = find_safe_castling_move(ctx.roots(), top, margin, ctx.searcher, pos);
    if (it == ctx.roots().end()) return {};
    return replace(ctx, "info string ouverture: roi mis en sécurité par ", it->move);
}

// A pawn push that lets the opponent win material.
Verdict losing_pawn_push(RuleContext& ctx, const Move& best, int top) {
    const Position& pos = ctx.pos;
    const Move b = ctx.with_flags(best);
    if (kind_on(pos, b.from) != 'p' || is_capture(pos, b) || b.promotion || ctx.gives_check(best)) return {};
    if (ctx.threatens_mate_in_one(best) || move_leaves_hanging_piece(pos, b)) return {};
    if (ctx.gain_after(best) < LosingPushGain || !ctx.no_mate_score()) return {};
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        if (p == best || top - rm.score > NearTop || ctx.gain_after(p) >= LosingPushGain) continue;
        pick.offer(p, rm.score + opening_move_bonus(pos, p) + development_bonus(pos, p));
    }
    if (pick.empty()) return {};
    return replace(ctx, "info string securite: poussée de pion perdante évitée par ", pick.move);
}

// A calm enemy threat left by the best move.
Verdict calm_enemy_threat(RuleContext& ctx, const Move& best) {
    if (ctx.root_count() < 2 || !ctx.no_mate_score()) return {};
    const bool explain = ctx.io.explain;
    const int a = ctx.threat_after(best);
    if (explain)
        ctx.io.send_line("info string garde menace calme " + move_to_uci(best) + "_" + std::to_string(a) + "cp");
    if (a < CalmThreat || is_sound_capture(ctx.pos, ctx.with_flags(best)) || ctx.facts(best).has_follow_up) return {};
    const int g0 = ctx.gain_after(best);
    const int base = ctx.base(best);
    const int threshold =
        floored(base - (ctx.result.info.depth < CalmDeepDepth ? CalmShallowMargin : CalmDeepMargin));
    const int limit = std::min(a, CalmThreatCap) - CalmThreatReduction;
    const int recapture_bound = std::max(g0, CalmRecaptureFloor) + CalmRecaptureSlack;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        if (p == best || rm.score < threshold) continue;
        const int t = ctx.threat_after(p);
        if (t > limit) continue;
        const int r = ctx.gain_after(p);
        if (explain)
            ctx.io.send_line("info string garde candidat " + move_to_uci(p) + " score_" + std::to_string(rm.score) +
                                 " menace_" + std::to_string(t) + " reprise_" + std::to_string(r));
        if (r > recapture_bound) continue;
        pick.offer(p, rm.score - t / 2);
    }
    if (pick.empty()) return {};
    return replace(ctx,
                   "info string securite: menace tactique calme adverse réduite de " + std::to_string(a) + " à " +
                       std::to_string(ctx.threat_after(pick.move)) + " cp; alternative ",
                   pick.move);
}

// A queen trade offered while the trade is unwelcome.
Verdict queen_trade_while_behind(RuleContext& ctx, const Move& best) {
    const Position& pos = ctx.pos;
    if (ctx.root_count() < 2 || !ctx.no_mate_score() || !ctx.assessment().queen_trade_unwelcome) return {};
    if (!offers_queen_trade(pos, ctx.with_flags(best)) || ctx.threatens_mate_in_one(best)) return {};
    const int threshold = floored(ctx.base(best) - QueenTradeMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        if (p == best || rm.score < threshold || offers_queen_trade(pos, ctx.with_flags(p))) continue;
        if (ctx.gain_after(p) > SafeGain) continue;
        pick.offer(p, rm.score - ctx.threat_after(p) / 2);
    }
    if (pick.empty()) return {};
    return replace(ctx, "info string strategie: échange des dames refusé avec déficit; alternative ", pick.move);
}

// A knight or bishop move that can be punished.
Verdict fragile_minor_move(RuleContext& ctx, const Move& best) {
    const Move m = fragile_minor_move_alternative(ctx, best);
    if (!is_real_move(m)) return {};
    return replace(ctx, "info string securite: saut de piece mineure tactiquement fragile; alternative ", m);
}

// The same minor piece moved again in the opening.
Verdict opening_redeployment(RuleContext& ctx, const Move& best, int top) {
    const Position& pos = ctx.pos;
    const Move b = ctx.with_flags(best);
    if (repeated_minor_move_penalty(pos, b) < 1 || opening_check_blocked_by_minor(pos, b) != 0) return {};
    if (ctx.gives_check(best) || !ctx.no_mate_score()) return {};
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        const int d = development_bonus(pos, p);
        const int o = opening_move_bonus(pos, p);
        if (d <= 0 && o < 1) continue;
        if (repeated_minor_move_penalty(pos, p) > 0 || top - rm.score > RedeploymentMargin) continue;
        if (ctx.gain_after(p) > SafeGain) continue;
        pick.offer(rm.move, o + d + rm.score);
    }
    if (pick.empty()) return {};
    return replace(ctx, "info string developpement: redéploiement évité par ", pick.move);
}

// Material given up along the line.
Verdict material_debt(RuleContext& ctx, const Move& best) {
    int debt = 0;
    const Move m = material_debt_alternative(ctx, best, debt);
    if (!is_real_move(m)) return {};
    return replace(ctx, "info string hierarchie materielle: abandon de " + std::to_string(debt) + " cp refuse; alternative ",
                   m);
}

// The last rook kept.
Verdict last_rook(RuleContext& ctx, const Move& best) {
    const Move m = keep_last_rook_alternative(ctx, best);
    if (!is_real_move(m)) return {};
    return replace(ctx, "info string contre-jeu: échange de la dernière tour refusé; conservation par ", m);
}

// A quiet opening move of the tournament repertoire: among the moves
// near the top, the best opening bonus that leaves no more en prise. Ends
// the cascade even when it keeps the best move, so the conversion and the
// human choice are not asked in those openings.
Verdict tournament_opening(RuleContext& ctx, const Move& best, int top) {
    const Position& pos = ctx.pos;
    if (!strength_at_least(ctx, FullStrengthElo) || !is_opening_phase(pos) || plies_played(pos) > TournamentOpeningPly)
        return {};
    if (is_forcing_move(pos, ctx.with_flags(best)) || !assessment_no_dynamic_choice(ctx.assessment())) return {};
    const int g0 = ctx.gain_after(best);
    Move pick = best;
    int value = top + opening_move_bonus(pos, ctx.with_flags(best));
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        const int delta = top - rm.score;
        if (rm.score < ScoreFloor || delta < 0 || delta > NearTop) continue;
        if (!(p == best) && ctx.gain_after(p) > g0) continue;
        const int v = rm.score + opening_move_bonus(pos, ctx.with_flags(p));
        if (v > value) {
            pick = p;
            value = v;
        }
    }
    if (pick == best) return keep(best);
    return replace(ctx, "info string ouverture de tournoi: ", pick);
}

Verdict material_conversion(RuleContext& ctx, const Move& best) {
    const Move m = material_conversion_move(ctx, best);
    if (!is_real_move(m)) return {};
    return replace(ctx, "info string conversion: avantage matériel préservé par ", m);
}

}  // namespace

Move material_conversion_move(RuleContext& ctx, const Move& best) {
    if (!is_real_move(best) || ctx.roots().empty()) return NoMove;
    const int top = ctx.roots().front().score;
    const Position& pos = ctx.pos;
    const Move b = ctx.with_flags(best);
    if (!strength_at_least(ctx, ConversionElo) || ctx.evaluation() < ConversionEvaluation) return NoMove;
    if (!is_capture(pos, b) || ctx.see(best) > ConversionSee || ctx.gives_check(best)) return NoMove;
    if (ctx.threatens_mate_in_one(best) || losing_pawn_capture_mate_follow_up(pos, b)) return NoMove;
    if (ctx.gain_after(best) < ConversionGain) return NoMove;
    // The greatest evaluation after the move.
    LeastKeyRoot<int> pick;
    for (const RootMove& rm : ctx.roots()) {
        const int delta = top - rm.score;
        if (rm.score < ScoreFloor || delta < 0 || delta > ConversionMargin) continue;
        if (ctx.gain_after(rm.move) > ConversionSafeGain) continue;
        const int v = -ctx.searcher.evaluate(ctx.after(rm.move));
        pick.offer(rm, -v);
    }
    return pick.move();
}

namespace {

// Runs one step of the cascade; a step that would replace the best move
// decides only on exact values (RuleContext::settle), and one that cannot
// have them decides nothing.
template <class Step>
bool decided(RuleContext& ctx, const Move& best, Verdict& v, Step step) {
    if (!ctx.settle(best, [&] {
            v = step();
            return v.decided ? v.move : NoMove;
        }))
        v = Verdict{};
    return v.decided;
}

}  // namespace

Move apply_move_guards(RuleContext& ctx) {
    const Move best = ctx.result.best_move;
    // Nothing to judge: no best move or no root moves.
    if (best.from < 0 || best.to < 0 || ctx.roots().empty()) return best;
    // The first root score, read anew by every step: a step may have
    // replaced a bound by the exact value.
    const auto top = [&ctx] { return ctx.roots().front().score; };

    Verdict v;
    if (decided(ctx, best, v, [&] { return free_queen(ctx, best); })) return v.move;
    if (decided(ctx, best, v, [&] { return fixed_order_guards(ctx, best); })) return v.move;
    if (decided(ctx, best, v, [&] { return unproven_checking_sacrifice(ctx, best, top()); })) return v.move;
    if (decided(ctx, best, v, [&] { return opening_castling(ctx, best, top()); })) return v.move;
    if (decided(ctx, best, v, [&] { return losing_pawn_push(ctx, best, top()); })) return v.move;
    if (decided(ctx, best, v, [&] { return calm_enemy_threat(ctx, best); })) return v.move;
    if (decided(ctx, best, v, [&] { return queen_trade_while_behind(ctx, best); })) return v.move;
    if (decided(ctx, best, v, [&] { return fragile_minor_move(ctx, best); })) return v.move;
    if (decided(ctx, best, v, [&] { return opening_redeployment(ctx, best, top()); })) return v.move;
    if (decided(ctx, best, v, [&] { return material_debt(ctx, best); })) return v.move;
    if (decided(ctx, best, v, [&] { return last_rook(ctx, best); })) return v.move;

    // The quiet steps (the tournament opening and the material conversion) come
    // after every guard and need a choice and no mate on the board.
    if (ctx.root_count() < 2 || !ctx.no_mate_score()) return best;
    if (decided(ctx, best, v, [&] { return tournament_opening(ctx, best, top()); })) return v.move;
    if (decided(ctx, best, v, [&] { return material_conversion(ctx, best); })) return v.move;

    // Last, the human choice under the strength limit, when no step has decided.
    if (ctx.io.limit_strength && ctx.io.elo < FullStrengthElo) return limited_strength_choice(ctx);
    return best;
}

}  // namespace tavofish
