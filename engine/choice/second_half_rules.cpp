/*
 * Holds a run of late-stage move-choice rules and the 42-row table that drives them. Each rule
 * first puts the flags on the move chosen so far with ctx.with_flags and tests whether its pattern
 * fits that move. If it does, the rule scans the root moves for an alternative inside a score
 * window set below the chosen move's score; the king-walk rule scans the legal moves instead. A
 * rule returns NoMove to keep the chosen move. Most rules rank the moves that pass through
 * CandidatePick, while a few keep their own best pointer with explicit tie-breaks. Adapters in the
 * lower anonymous namespace wrap each rule as a Proposal for a SequenceRow.
 */
#include "engine/choice/second_half_rules.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/judges/assessment.h"
#include "engine/board/attacks.h"
#include "engine/judges/king_safety_moves.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/choice/endgame_legal_rules.h"
#include "engine/choice/endgame_root_rules.h"
#include "engine/choice/guard_rules.h"
#include "engine/choice/middlegame_rules.h"
#include "engine/choice/move_predicates.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_predicates.h"
#include "engine/board/move_words.h"
#include "engine/uci/uci_engine.h"

namespace tavofish {

namespace {

// The most the opponent may win at once after a replacement.
constexpr int SafeGain = 100;

// losing_capture_refused.
constexpr int ClockSwing = 80;
// The swing is capped here before the margin is added, so a huge swing cannot push the window
// arbitrarily far below the chosen move.
constexpr int ClockSwingCap = 820;
constexpr int ClockMargin = 80;
// attacked_minor_evacuated_by_capture.
constexpr int EvacuationMargin = 32;
// higher_calculation_kept.
constexpr int ExposureMargin = 100;
// An exposure of the best move below this value lets the calculation rule act whatever the chosen
// move's exposure is.
constexpr int LowExposure = 300;
constexpr int CalculationLead = 32;
// safe_queen_trade_kept.
constexpr int QueenTradeMaxPieces = 4;
constexpr int QueenTradeMargin = 80;
constexpr int QueenTradeSee = -40;
constexpr int QueenTradeCheck = 30;
// king_closer_to_passed_pawns.
constexpr int KingWalkMaxPieces = 3;
constexpr int KingWalkMargin = 700;
constexpr int KingWalkCentre = 12;
constexpr int KingWalkStep = 140;
constexpr int KingWalkDistance = 40;
// king_in_front_of_protected_passer and piece_kept_with_counterplay.
constexpr int PasserRank = 5;
constexpr int PasserMargin = 400;
constexpr int PasserPawnWeight = 80;
constexpr int PasserSquareWeight = 300;
// free_pawn_before_calm_push.
constexpr int FreePawnMargin = 120;
constexpr int FreePawnSee = 100;
// pawn_near_promotion_captured.
constexpr int PromotionMargin = 700;
constexpr int PromotionLead = 500;
// active_rook_check_kept.
constexpr int RookCheckLead = 150;
// rook_trade_race_refused.
constexpr int RaceLossLow = 180;
constexpr int RaceLossHigh = 900;
// active_rook_before_king_walk.
constexpr int ActiveRookFloor = -28987;
constexpr int ActiveRookMargin = 12;
// forced_queen_activity.
constexpr int QueenActivityFarMargin = 300;
constexpr int QueenActivityMargin = 64;
constexpr int QueenActivityFollowUp = 150;
constexpr int QueenActivityTarget = 100;
constexpr int QueenActivityFollowUpCap = 400;
constexpr int QueenActivityTargetCap = 160;
// double_step_en_passant_refused.
constexpr int DoubleStepMargin = 250;
constexpr int DoubleStepGain = 200;
// defensive_minor_preferred.
constexpr int DecorativeCandidate = 3999;
constexpr int DecorativeOwnGain = 199;
constexpr int DefensiveMargin = 120;
constexpr int DefensiveCandidate = 9000;
constexpr int DefensiveScale = 100;
// forced_mate_avoided.
constexpr int ForcedMateDanger = 75000;
// Mates by checks are searched only to this length. The same limit sets the least severity a
// proven mate can take.
constexpr int MateByChecksLimit = 6;
constexpr int MateSeverityBase = 90000;
constexpr int MateSeverityPerMove = 1000;

// Any move that is_capture rejects counts as quiet, so every rule below treats quiet as the exact
// complement of capture.
bool quiet(const Position& pos, const Move& m) { return !is_capture(pos, m); }

// A rule guarded by this needs a real chosen move and at least one other root move to switch to.
bool has_choice(RuleContext& ctx, const Move& chosen) { return is_real_move(chosen) && ctx.root_count() >= 2; }

// Pieces other than kings and pawns, both colours.
int piece_count(const Board& b) {
    int n = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const char k = piece_kind(b[sq]);
        if (k && k != 'k' && k != 'p') ++n;
    }
    return n;
}

// Checks both the side-specific letter from piece_of_side(kind, true) and the plain letter, so
// either colour's piece makes this true.
bool any_of_kind(const Board& b, char kind) {
    return count_letter(b, piece_of_side(kind, true)) + count_letter(b, kind) > 0;
}

// The smallest king distance from the square to a piece of this letter.
int nearest(const Position& pos, int sq, char letter) {
    int best = INT_MAX;
    for (int s = 0; s < 64; ++s)
        if (pos.board[s] == letter) best = std::min(best, square_distance(sq, s));
    return best;
}

}  // namespace

// ---------------------------------------------------------------------------

Move losing_capture_refused(RuleContext& ctx, const Move& chosen_move, int& loss) {
    // Cleared first so the caller reads 0 on every path that keeps the chosen move. It is set only
    // on the single path that returns an alternative.
    loss = 0;
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Acts only when the search was interrupted and the chosen move is a capture. A checking or
    // mating capture is left alone on the next line.
    if (!is_real_move(chosen) || !ctx.result.interrupted || !is_capture(pos, chosen)) return NoMove;
    if (ctx.gives_check(chosen) || ctx.threatens_mate_in_one(chosen)) return NoMove;
    const int l = three_ply_capture_swing(pos, chosen);
    // Swings under 80 are tolerated, so a capture must lose at least that much over three plies to
    // be refused.
    if (l < ClockSwing) return NoMove;
    // For example, a swing of 300 with base 50 gives floored(50 - 380). A swing of 1000 is capped
    // at 820, so the window drops by 900 at most.
    const int window = floored(ctx.base(chosen) - (std::min(l, ClockSwingCap) + ClockMargin));
    const RootMove* pick = nullptr;
    int pick_swing = 0;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || rm.score < window) continue;
        const int s = is_capture(pos, p) ? three_ply_capture_swing(pos, p) : 0;
        // Non-captures count as a swing of 0. Only moves whose swing is strictly below the chosen
        // capture's can replace it.
        if (s >= l) continue;
        // Prefers the smallest swing, and on equal swings the higher root score. The first move
        // seen wins a full tie.
        if (!pick || s < pick_swing || (s == pick_swing && rm.score > pick->score)) {
            pick = &rm;
            pick_swing = s;
        }
    }
    if (!pick) return NoMove;
    // The swing is reported only when an alternative is returned.
    loss = l;
    return pick->move;
}

Move attacked_minor_evacuated_by_capture(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Triggers only on a pawn capture. The alternative must take on the same square with a knight
    // or bishop.
    if (!is_real_move(chosen) || kind_on(pos, chosen.from) != 'p' || !is_capture(pos, chosen)) return NoMove;
    const bool white = ctx.white();
    const int window = ctx.base(chosen) - EvacuationMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p.to != chosen.to || !is_minor(pos.board[p.from]) || !is_capture(pos, p) || rm.score < window) continue;
        // The minor must stand on a square the opponent attacks, so its capture also moves it out
        // of danger. Its exchange must not lose material.
        if (!is_square_attacked(pos, p.from, !white) || ctx.see(p) < 0) continue;
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

Move higher_calculation_kept(RuleContext& ctx, const ChoiceState& s) {
    const Move chosen = ctx.with_flags(s.chosen);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen)) return NoMove;
    const bool white = ctx.white();
    const char mover = kind_on(pos, chosen.from);
    const bool checked = in_check(pos);
    // Keeping the learned reference move, defending the king zone, or a rescue of the queen blocks
    // this rule further down.
    const bool same_as_reference = s.learned_accepted && is_real_move(s.reference) && chosen == s.reference;
    const bool defends_zone = s.learned_accepted && mover != 'p' && !checked && move_defends_king_zone(pos, chosen) > 0;
    bool pawn_storm = false;
    if (s.learned_accepted && mover == 'p') {
        const int king = pos.king_of(white);
        // A pawn storm is a two-square push on the king's file or an adjacent one. It counts only
        // when the learned move was accepted.
        pawn_storm = king >= 0 && std::abs(file_of(chosen.from) - file_of(king)) <= 1 &&
                     std::abs(rank_of(chosen.to) - rank_of(chosen.from)) == 2;
    }
    const bool quiet_queen_activity =
        is_real_move(s.safe_activity_move) && chosen == s.safe_activity_move && mover == 'q' && quiet(pos, chosen);
    // Needs one of three triggers: the side is in check, it is a pawn storm, or the chosen move is
    // the stored safe quiet queen move.
    if (!quiet_queen_activity && !pawn_storm && !checked) return NoMove;
    if (s.material_guard_fired || same_as_reference || defends_zone || s.learned_queen_rescue) return NoMove;
    // Mate scores bypass this rule, and so does a root list with only one move.
    if (ctx.root_count() < 2 || !ctx.no_mate_score()) return NoMove;
    const RootMove* top = nullptr;
    // Linear scan for the top root score. On ties the earliest entry is kept.
    for (const RootMove& rm : ctx.roots())
        if (!top || rm.score > top->score) top = &rm;
    const RootMove* own = ctx.root_entry(chosen);
    if (!own) return NoMove;
    const Move& best = ctx.result.best_move;
    const bool best_king_move = is_real_move(best) && kind_on(pos, best.from) == 'k';
    // Proceeds when the chosen move is not 100 less exposed than the best, when the best's
    // exposure is under 300, or when the best move is a king move.
    if (!(s.chosen_exposure + ExposureMargin >= s.best_exposure || s.best_exposure < LowExposure || best_king_move))
        return NoMove;
    // The top root move replaces the chosen one only if it leads by more than 32. A lead of
    // exactly 32 keeps the chosen move.
    return top->score - own->score > CalculationLead ? top->move : NoMove;
}

Move minor_kept_before_two_pawns(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !is_capture(pos, chosen) || ctx.gives_check(chosen)) return NoMove;
    // Triggers when a knight or bishop captures a pawn without giving check.
    if (!is_minor(pos.board[chosen.from]) || kind_on(pos, chosen.to) != 'p') return NoMove;
    const Position& after = ctx.after(chosen);
    const MoveVector replies = legal_moves(after);
    // Needs at least one opponent pawn able to recapture on the capture square in the position
    // after the move. Without such a reply the capture stands.
    if (std::none_of(replies.begin(), replies.end(),
                     [&](const Move& r) { return r.to == chosen.to && kind_on(after, r.from) == 'p'; }))
        return NoMove;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Every other quiet root move is offered at its plain score, with no window, so even a
        // much lower quiet move can win.
        if (p == chosen || !quiet(pos, p)) continue;
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

Move safe_queen_trade_kept(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Applies only from EndgameRulesPly on and when the chosen move does not threaten mate in one.
    if (!is_real_move(chosen) || plies_played(pos) < EndgameRulesPly || ctx.threatens_mate_in_one(chosen)) return NoMove;
    // At most four non-king, non-pawn pieces may remain, counted over both colours.
    if (piece_count(pos.board) > QueenTradeMaxPieces) return NoMove;
    const int window = ctx.base(chosen) - QueenTradeMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Takes captures landing on a queen square within 80 of the base, with a SEE of at least
        // -40. The chosen move itself is not excluded.
        if (!is_capture(pos, p) || kind_on(pos, p.to) != 'q' || rm.score < window || ctx.see(p) < QueenTradeSee)
            continue;
        // A checking queen capture gets 30 added to its ranking value.
        pick.offer(rm.move, rm.score + (ctx.gives_check(p) ? QueenTradeCheck : 0));
    }
    return pick.move;
}

Move king_closer_to_passed_pawns(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || kind_on(pos, chosen.from) != 'k' || !quiet(pos, chosen)) return NoMove;
    // Only for quiet king moves from EndgameRulesPly on, with no queen of either colour on the
    // board.
    if (plies_played(pos) < EndgameRulesPly || any_of_kind(pos.board, 'q')) return NoMove;
    if (piece_count(pos.board) > KingWalkMaxPieces) return NoMove;
    const char enemy_pawn = piece_of_side('p', !ctx.white());
    // Bails out when the opponent has no pawn, which also keeps nearest from returning INT_MAX
    // below.
    if (count_letter(pos.board, enemy_pawn) == 0) return NoMove;
    const int d0 = nearest(pos, chosen.to, enemy_pawn);
    // The floor uses ctx.score rather than ctx.base. It reaches 700 below the chosen move.
    const int floor = ctx.score(chosen) - KingWalkMargin;
    CandidatePick pick;
    // Scans the legal moves, not the root list, so king moves the search did not rank can still be
    // considered.
    for (const Move& q : ctx.legal()) {
        if (q == chosen || kind_on(pos, q.from) != 'k' || !quiet(pos, q)) continue;
        const int d = nearest(pos, q.to, enemy_pawn);
        // Only king steps that end strictly nearer the closest opponent pawn than the chosen step
        // qualify.
        if (d >= d0) continue;
        const int s = ctx.score(q);
        if (s < floor) continue;
        int spread = 0;
        // Sums the king distance from the target to every opponent pawn. Each unit costs 40 in the
        // ranking.
        for (int sq = 0; sq < 64; ++sq)
            if (pos.board[sq] == enemy_pawn) spread += square_distance(q.to, sq);
        // Twice the distance from the board centre along file and rank. Example: file 3, rank 3
        // gives 1 + 1 = 2, so 7 - 1 = 6 and a bonus of 72. A corner gives 14 and a bonus of 0.
        const int c = std::abs(2 * file_of(q.to) - 7) + std::abs(2 * rank_of(q.to) - 7);
        // Each step gained toward the pawn adds 140, and the move's own score is added on top.
        pick.offer(q, (7 - c / 2) * KingWalkCentre + (d0 - d) * KingWalkStep + s - KingWalkDistance * spread);
    }
    return pick.move;
}

Move king_in_front_of_protected_passer(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !quiet(pos, chosen) || !is_minor(pos.board[chosen.from])) return NoMove;
    // Triggers on a quiet knight or bishop move while opponent_advanced_passed_pawn holds, with no
    // queens or rooks of either colour.
    if (!opponent_advanced_passed_pawn(pos, true)) return NoMove;
    if (any_of_kind(pos.board, 'q') || any_of_kind(pos.board, 'r')) return NoMove;
    const bool white = ctx.white();
    const int king = pos.king_of(white);
    if (king < 0) return NoMove;
    const char enemy_pawn = piece_of_side('p', !white);
    int passer = -1;
    // Keeps the last matching square in board order when several opponent pawns have reached the
    // rank.
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == enemy_pawn && relative_rank(sq, !white) >= PasserRank) passer = sq;
    if (passer < 0) return NoMove;
    // The pawn's promotion square, on file of the passer and on the rank of this side's back row.
    const int queening = make_square(file_of(passer), white ? 0 : 7);
    const int dp = square_distance(king, passer), dz = square_distance(king, queening);
    const int window = ctx.base(chosen) - PasserMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || kind_on(pos, p.from) != 'k' || !quiet(pos, p) || rm.score < window) continue;
        const int tz = square_distance(p.to, queening), tp = square_distance(p.to, passer);
        // The king must get strictly closer to the promotion square and end at most one step
        // farther from the pawn. The opponent may then win at most 100.
        if (tz >= dz || tp > dp + 1 || ctx.gain_after(p) > SafeGain) continue;
        // Each step toward the promotion square weighs 300 and each step toward the pawn weighs
        // 80, on top of the root score.
        pick.offer(rm.move, (dp - tp) * PasserPawnWeight + (dz - tz) * PasserSquareWeight + rm.score);
    }
    return pick.move;
}

Move piece_kept_with_counterplay(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !is_minor(pos.board[chosen.from]) || any_of_kind(pos.board, 'q')) return NoMove;
    if (!opponent_advanced_passed_pawn(pos, false)) return NoMove;
    // Acts only if the chosen minor move leaves something the opponent can capture for more than
    // 100.
    if (ctx.facts(chosen).best_enemy_capture_after <= SafeGain) return NoMove;
    const int window = ctx.base(chosen) - PasserMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Alternatives must move the same piece, be quiet, and score within 400 of the base.
        if (p == chosen || p.from != chosen.from || !quiet(pos, p) || rm.score < window) continue;
        const MoveFacts& f = ctx.facts(p);
        // The new square must be safe, and the piece must threaten a capture worth at least 100 if
        // the opponent passes.
        if (f.best_enemy_capture_after > SafeGain || f.best_own_capture_after_null < SafeGain) continue;
        // Ranked by that threatened capture plus the root score.
        pick.offer(rm.move, f.best_own_capture_after_null + rm.score);
    }
    return pick.move;
}

Move free_pawn_before_calm_push(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Triggers on a quiet pawn move.
    if (!is_real_move(chosen) || kind_on(pos, chosen.from) != 'p' || !quiet(pos, chosen)) return NoMove;
    const int window = ctx.base(chosen) - FreePawnMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || !is_capture(pos, p) || kind_on(pos, p.to) != 'p' || rm.score < window) continue;
        const int see = ctx.see(p);
        // The pawn capture must win at least 100 by SEE and leave no enemy capture over 100.
        if (see < FreePawnSee || ctx.facts(p).best_enemy_capture_after > SafeGain) continue;
        // A capture is also rejected if ctx.danger reports more danger for it than for the chosen
        // push.
        if (ctx.danger(p) > ctx.danger(chosen)) continue;
        // Ranked by root score plus SEE, so a bigger gain can outweigh a somewhat lower score.
        pick.offer(rm.move, rm.score + see);
    }
    return pick.move;
}

Move pawn_near_promotion_captured(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen)) return NoMove;
    // Baseline promotion-threat answer score of the chosen move, against which each capture is
    // measured.
    const int a0 = promotion_threat_answer_score(pos, chosen);
    const int window = ctx.base(chosen) - PromotionMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Pawn captures down to 700 below the base are allowed, provided they do not lose by SEE.
        if (!is_capture(pos, p) || kind_on(pos, p.to) != 'p' || rm.score < window || ctx.see(p) < 0) continue;
        if (ctx.gain_after(p) > SafeGain) continue;
        const int a = promotion_threat_answer_score(pos, p);
        // The capture must answer the threat by at least 500 more than the chosen move. The chosen
        // move therefore can never pass this test, even though it is not excluded.
        if (a < a0 + PromotionLead) continue;
        // The answer score counts twice in the ranking.
        pick.offer(rm.move, rm.score + 2 * a);
    }
    return pick.move;
}

Move active_rook_check_kept(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Move best = ctx.with_flags(ctx.result.best_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !is_real_move(best) || best == chosen) return NoMove;
    // Applies when the search's best move is a rook check and the chosen move is a king move.
    if (kind_on(pos, best.from) != 'r' || !ctx.gives_check(best) || kind_on(pos, chosen.from) != 'k') return NoMove;
    if (ctx.facts(best).best_enemy_capture_after > SafeGain) return NoMove;
    // For example, the rook check is restored if its base is 170 and the king move scores 20,
    // since 170 >= 20 + 150.
    return ctx.base(best) >= ctx.score(chosen) + RookCheckLead ? best : NoMove;
}

Move rook_trade_race_refused(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen)) return NoMove;
    // A positive loss means the chosen move leads into a lost pawn race after the rook trade.
    const int t = rook_trade_pawn_race_loss(pos, chosen);
    if (t <= 0) return NoMove;
    // The window is widened by the loss clamped to 180..900. A loss of 50 widens it by 180, and a
    // loss of 2000 widens it by 900.
    const int window = floored(ctx.base(chosen) - std::min(std::max(t, RaceLossLow), RaceLossHigh));
    const RootMove* pick = nullptr;
    int pick_loss = 0;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || rm.score < window) continue;
        const int l = rook_trade_pawn_race_loss(pos, p);
        // Only moves with a strictly smaller race loss count. The lowest loss wins, and a higher
        // score breaks ties.
        if (l >= t) continue;
        if (!pick || l < pick_loss || (l == pick_loss && rm.score > pick->score)) {
            pick = &rm;
            pick_loss = l;
        }
    }
    return pick ? pick->move : NoMove;
}

Move active_rook_before_king_walk(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || kind_on(pos, chosen.from) != 'k' || !quiet(pos, chosen)) return NoMove;
    const Board& b = pos.board;
    // Requires exactly one rook per side and no other non-king, non-pawn piece.
    if (count_letter(b, 'R') != 1 || count_letter(b, 'r') != 1 || piece_count(b) != 2) return NoMove;
    // Only a 12-point drop from the bounded base is allowed, so the rook move must be close to
    // equal.
    const int window = std::max(ctx.base(chosen), ActiveRookFloor) - ActiveRookMargin;
    const RootMove* pick = nullptr;
    int pick_follow = 0;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || kind_on(pos, p.from) != 'r' || !quiet(pos, p) || rm.score < window) continue;
        // Any rook move with a race loss of 1 or more is rejected outright.
        if (rook_trade_pawn_race_loss(pos, p) >= 1) continue;
        const MoveFacts& f = ctx.facts(p);
        // The rook move must have a follow-up and must not leave anything capturable for more than
        // 100, either now or after the reply.
        if (!f.has_follow_up || f.best_enemy_capture_after > SafeGain || ctx.gain_after(p) > SafeGain) continue;
        // Higher root score wins, and a larger follow-up gain breaks ties.
        if (!pick || rm.score > pick->score || (rm.score == pick->score && f.follow_up_gain > pick_follow)) {
            pick = &rm;
            pick_follow = f.follow_up_gain;
        }
    }
    return pick ? pick->move : NoMove;
}

Move forced_queen_activity(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !is_minor(pos.board[chosen.from]) || !quiet(pos, chosen) || ctx.gives_check(chosen))
        return NoMove;
    const bool white = ctx.white();
    // Both queens must be on the board, and this side's king must still be on its first two ranks.
    if (count_letter(pos.board, 'Q') == 0 || count_letter(pos.board, 'q') == 0) return NoMove;
    const int king = pos.king_of(white);
    if (king < 0 || relative_rank(king, white) > 1) return NoMove;
    const int base = ctx.base(chosen);
    const int enemy_first_rank = white ? 7 : 0;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // A queen move below ScoreFloor is skipped before the margins are applied.
        if (p == chosen || kind_on(pos, p.from) != 'q' || rm.score < ScoreFloor) continue;
        const bool along_back_rank = rank_of(p.from) == enemy_first_rank && rank_of(p.to) == enemy_first_rank;
        // A move along the opponent's back rank is allowed 300 below the base. Any other queen
        // move is allowed only 64 below.
        if (rm.score < base - (along_back_rank ? QueenActivityFarMargin : QueenActivityMargin)) continue;
        const MoveFacts& f = ctx.facts(p);
        // The queen must stay safe, gain at least 150 on the follow-up, and target a capture worth
        // at least 100.
        if (f.best_enemy_capture_after > SafeGain || f.follow_up_gain < QueenActivityFollowUp ||
            f.follow_up_capture_value < QueenActivityTarget)
            continue;
        // The ranking caps the follow-up gain at 400 and the target value at 160. The target value
        // is the larger of the follow-up capture and the capture available after a pass.
        pick.offer(rm.move, std::min(f.follow_up_gain, QueenActivityFollowUpCap) + rm.score +
                                std::min(std::max(f.follow_up_capture_value, f.best_own_capture_after_null),
                                         QueenActivityTargetCap));
    }
    return pick.move;
}

Move double_step_en_passant_refused(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || in_check(pos) || kind_on(pos, chosen.from) != 'p' || !quiet(pos, chosen)) return NoMove;
    // Only a quiet two-square pawn push that lets the opponent capture en passant triggers this
    // rule, and only when not in check.
    if (std::abs(rank_of(chosen.to) - rank_of(chosen.from)) != 2 || !en_passant_reply_available(pos, chosen))
        return NoMove;
    const int window = floored(ctx.base(chosen) - DoubleStepMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // The replacement must not itself allow an en passant reply.
        if (p == chosen || rm.score < window || en_passant_reply_available(pos, p)) continue;
        // The replacement must also let the opponent gain no more than 200.
        if (ctx.gain_after(p) > DoubleStepGain) continue;
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

Move defensive_minor_preferred(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || in_check(pos) || !quiet(pos, chosen) || !is_minor(pos.board[chosen.from]))
        return NoMove;
    const bool white = ctx.white();
    // Applies only when the opponent has no queen and this side has at least two knights and
    // bishops together.
    if (count_letter(pos.board, piece_of_side('q', !white)) > 0) return NoMove;
    if (count_letter(pos.board, piece_of_side('n', white)) + count_letter(pos.board, piece_of_side('b', white)) < 2)
        return NoMove;
    const CriticalAssessment& a = ctx.assessment();
    const MoveFacts& f = ctx.facts(chosen);
    // The chosen move counts as decorative only if its candidate score is at most 3999 and it
    // threatens at most 199 after a pass.
    if (score_candidate(ctx.searcher.eval, pos, chosen, f, a) > DecorativeCandidate ||
        f.best_own_capture_after_null > DecorativeOwnGain)
        return NoMove;
    const int window = floored(ctx.base(chosen) - DefensiveMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // The chosen move is not excluded here. Its candidate score is at most 3999, though, so it
        // fails the 9000 threshold below.
        if (!is_minor(pos.board[p.from]) || !quiet(pos, p) || rm.score < window) continue;
        const MoveFacts& fp = ctx.facts(p);
        if (fp.best_enemy_capture_after > SafeGain) continue;
        const int s = score_candidate(ctx.searcher.eval, pos, p, fp, a);
        if (s < DefensiveCandidate) continue;
        // The candidate score is scaled down before it joins the ranking. For example, 9500 adds
        // 95 to the root score.
        pick.offer(rm.move, rm.score + s / DefensiveScale);
    }
    return pick.move;
}

Move forced_mate_avoided(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Acts only when the chosen move's danger already reaches the forced-mate level.
    if (!is_real_move(chosen) || ctx.danger(chosen) < ForcedMateDanger) return NoMove;
    // A proven mate by checks of length n scores 90000 - 1000n. For example, a mate in 2 gives
    // 88000. Otherwise the raw danger is used.
    auto severity = [&](const Move& m) {
        const int d = ctx.danger(m);
        if (d >= ForcedMateDanger) {
            const int n = forced_mate_by_checks_length(ctx.after(m), MateByChecksLimit);
            if (n > 0) return MateSeverityBase - MateSeverityPerMove * std::min(n, MateByChecksLimit);
        }
        return d;
    };
    // Severity of the chosen move, which every alternative must beat strictly.
    const int s0 = severity(chosen);
    const bool king_move = kind_on(pos, chosen.from) == 'k';
    const RootMove* pick = nullptr;
    int pick_severity = 0;
    // The least severity a move of danger d can have: a mate by checks
    // found within the limit costs at least the base less the longest mate.
    auto least_severity = [&](int d) {
        // With the limit of 6, a proven mate scores at least 84000, so a danger of 80000 or more
        // is bounded below by 84000 and a lower danger by itself.
        return d >= ForcedMateDanger ? std::min(d, MateSeverityBase - MateSeverityPerMove * MateByChecksLimit) : d;
    };
    for (const RootMove& rm : ctx.roots()) {
        // Each severity may prove a mate by checks: an unfinished scan past
        // the hard time limit keeps the chosen move.
        if (ctx.out_of_time()) return NoMove;
        // A move that can be no less severe than the chosen move, or than the
        // pick so far, changes nothing: its mate by checks is not looked for.
        const int least = least_severity(ctx.danger(rm.move));
        if (least >= s0 || (pick && least > pick_severity)) continue;
        const int s = severity(rm.move);
        if (s >= s0) continue;
        // When the chosen move is a king move, only king moves may replace it, unless the
        // alternative's severity is 0 or less.
        if (king_move && s > 0 && kind_on(pos, rm.move.from) != 'k') continue;
        // The lowest severity wins, and a higher root score breaks ties.
        if (!pick || s < pick_severity || (s == pick_severity && rm.score > pick->score)) {
            pick = &rm;
            pick_severity = s;
        }
    }
    return pick ? pick->move : NoMove;
}

// ---------------------------------------------------------------------------
// The rows
// ---------------------------------------------------------------------------

namespace {

// Adapts a rule that takes the context and the chosen move. The rule's result becomes the
// proposal's move.
template <Move (*Rule)(RuleContext&, const Move&)>
Proposal plain(SequenceCall& call) {
    return {Rule(call.ctx, call.state.chosen)};
}

// Adapts a rule that works on the searcher and position. The chosen move is flagged here, since
// such rules cannot call ctx.with_flags.
template <Move (*Rule)(Searcher&, const Position&, const Move&)>
Proposal on_searcher(SequenceCall& call) {
    RuleContext& ctx = call.ctx;
    return {Rule(ctx.searcher, ctx.pos, ctx.with_flags(call.state.chosen))};
}

// Skipped once the material guard has fired. Otherwise the refused capture's swing is passed out
// as the proposal amount.
Proposal propose_losing_capture(SequenceCall& call) {
    if (call.state.material_guard_fired) return {};
    Proposal p;
    p.move = losing_capture_refused(call.ctx, call.state.chosen, p.amount);
    return p;
}

// Passes the whole ChoiceState, because this rule reads learned, exposure and guard fields beyond
// the chosen move.
Proposal propose_higher_calculation(SequenceCall& call) { return {higher_calculation_kept(call.ctx, call.state)}; }

// A capture of the queen that wins material, with its exchange value.
Proposal propose_free_queen(SequenceCall& call) {
    if (!call.ctx.no_mate_score()) return {};
    // A mate score suppresses this proposal. So does finding no capture, or finding one equal to
    // the chosen move.
    const QueenCapture q = find_free_queen_capture(call.ctx.pos);
    if (!is_real_move(q.move) || q.move == call.state.chosen) return {};
    Proposal p;
    p.move = q.move;
    p.amount = q.see;
    return p;
}

// Thin adapter: the mate rule needs only the context and the chosen move.
Proposal propose_forced_mate_avoided(SequenceCall& call) { return {forced_mate_avoided(call.ctx, call.state.chosen)}; }

}  // namespace

// Rows appear in the order they are listed. Each pairs a number, flags, a proposal function and an
// info-string text; rows whose proposal has an amount use a {} placeholder in the text.
const std::array<SequenceRow, 42> SecondHalfRows = {{
    {54, 0, propose_losing_capture,
     "info string securite materielle pendule: prise perdant {} cp sur une autre ligne refusee; alternative ",
     nullptr, nullptr, nullptr},
    {55, 0, plain<attacked_minor_evacuated_by_capture>,
     "info string tactique: piece mineure attaquee evacuee par capture sure ", nullptr, nullptr, nullptr},
    {56, 0, propose_higher_calculation, "info string apprentissage refuse: calcul superieur preserve par ", nullptr,
     nullptr, nullptr},
    {57, 0, plain<bishop_edge_retreat_alternative>,
     "info string developpement final: retraite du fou vers le bord refusee; reponse active par ", nullptr, nullptr,
     nullptr},
    {58, 0, propose_free_queen, "info string hierarchie materielle finale: dame gagnee contre piece par {move} see_{}",
     nullptr, nullptr, nullptr},
    {59, AlsoOnForcedMove, plain<minor_kept_before_two_pawns>,
     "info string hierarchie materielle finale: piece mineure conservee avant deux pions par ", nullptr, nullptr,
     nullptr},
    {60, OpensGroup | InGroup, plain<safe_queen_trade_kept>,
     "info string hierarchie materielle finale: echange de dames sur preserve par ", nullptr, nullptr, nullptr},
    {61, InGroup, plain<queen_check_winning_material>,
     "info string tactique finale: echec de dame avec gain materiel force par ", nullptr, nullptr, nullptr},
    {62, InGroup, plain<queen_ending_king_shelter_move>, "info string finale de dames finale: abri du roi par ",
     nullptr, nullptr, nullptr},
    {63, InGroup, plain<repel_infiltrated_queen_move>,
     "info string securite du roi finale: dame infiltrée repoussee avec tempo par ", nullptr, nullptr, nullptr},
    {64, InGroup, plain<save_piece_before_king_walk>,
     "info string finale sans dames: piece attaquee sauvee avant marche du roi par ", nullptr, nullptr, nullptr},
    {65, InGroup, plain<delay_wing_break_alternative>,
     "info string finale de pions: rupture d aile differee; roi actif par ", nullptr, nullptr, nullptr},
    {66, InGroup, plain<advance_pawn_before_passive_king>,
     "info string finale: pion avance avant marche passive du roi par ", nullptr, nullptr, nullptr},
    {67, InGroup, plain<defend_pawn_attacked_by_king>,
     "info string finale sans dames: pion attaque par le roi defendu par ", nullptr, nullptr, nullptr},
    {68, InGroup, plain<contain_connected_pawns_move>,
     "info string finale: pions lies proches contenus avec tempo par ", nullptr, nullptr, nullptr},
    {69, InGroup, plain<king_closer_to_passed_pawns>,
     "info string finale sans dames: roi rapproche des pions passes par ", nullptr, nullptr, nullptr},
    {70, InGroup, plain<safe_minor_check_with_tempo>,
     "info string finale sans dames: echec sur de piece mineure avec tempo par ", nullptr, nullptr, nullptr},
    {71, InGroup, plain<king_in_front_of_protected_passer>,
     "info string finale sans dames: roi devant le pion passe protege par ", nullptr, nullptr, nullptr},
    {72, InGroup, plain<piece_kept_with_counterplay>,
     "info string finale sans dames: piece conservee avec contre-jeu contre le pion passe par ", nullptr, nullptr,
     nullptr},
    {73, InGroup, plain<free_pawn_before_calm_push>,
     "info string hierarchie materielle finale: pion gratuit pris avant une poussee calme par ", nullptr, nullptr,
     nullptr},
    {74, InGroup, plain<avoid_capture_check_queen_fork>,
     "info string securite du roi finale: prise avec echec puis contre-fourchette de dame par ", nullptr, nullptr,
     nullptr},
    {75, InGroup, plain<pawn_near_promotion_captured>,
     "info string finale: pion proche de la promotion capture sans delai par ", nullptr, nullptr, nullptr},
    {76, InGroup, plain<pawn_stop_knight_fork_alternative>,
     "info string securite materielle finale: pion maintenu pour interdire la fourchette de cavalier par ", nullptr,
     nullptr, nullptr},
    {77, InGroup, plain<keep_shield_pawn_queen_ending>,
     "info string finale de dames: pion bouclier conserve devant le roi adverse par ", nullptr, nullptr, nullptr},
    {78, InGroup, plain<deflection_check_wins_queen>,
     "info string tactique finale: echec de deviation puis prise forcee de la dame par ", nullptr, nullptr, nullptr},
    {79, InGroup, plain<keep_king_shield_alternative>,
     "info string securite du roi ultime: pion du bouclier conserve; roi deplace par ", nullptr, nullptr, nullptr},
    {80, InGroup | NoPinOrForkPlayed, on_searcher<opening_development_alternative>,
     "info string ouverture finale: cavalier roi, fou roi puis petit roque par ", nullptr, nullptr, nullptr},
    {81, InGroup, on_searcher<safe_pawn_capture_instead_of_push>,
     "info string ouverture finale: pion adverse pris avant poussee prematuree en septieme par ", nullptr, nullptr,
     nullptr},
    {82, InGroup, plain<queen_interposition_against_checks>,
     "info string securite du roi finale: dame interposee pour eteindre le reseau d echecs par ", nullptr, nullptr,
     nullptr},
    {83, InGroup, plain<active_rook_check_kept>,
     "info string autorite du calcul finale: echec actif de tour conserve par ", nullptr, nullptr, nullptr},
    {84, OpensGroup | InGroup, plain<keep_last_minor_alternative>,
     "info string finale sans dames: echange de la derniere piece mineure refuse en deficit; piece conservee par ",
     nullptr, nullptr, nullptr},
    {85, InGroup, plain<rook_trade_race_refused>,
     "info string finale de tours: liquidation vers une course de pions perdante refusee; tour conservee par ",
     nullptr, nullptr, nullptr},
    {86, InGroup, plain<active_rook_before_king_walk>,
     "info string finale de tours: tour active avec tempo preferee a une marche egale du roi par ", nullptr, nullptr,
     nullptr},
    {87, OpensGroup | InGroup, plain<refuse_minor_capture_allowing_queen_check>,
     "info string calcul force: prise mineure ouvrant un echec de dame refusee par ", nullptr, nullptr, nullptr},
    {88, InGroup, plain<forced_queen_activity>,
     "info string securite du roi: activite forcee de la dame avant coup mineur passif par ", nullptr, nullptr,
     nullptr},
    {89, InGroup, plain<blockade_advanced_passed_pawn>, "info string finale: pion barrage du passe avance defendu par ",
     nullptr, nullptr, nullptr},
    {90, InGroup, plain<check_before_promotion_race>,
     "info string finale: echec avec tempo avant course de promotion par ", nullptr, nullptr, nullptr},
    {91, InGroup, plain<piece_offer_for_stronger_attack>,
     "info string calcul force: piece offerte pour degager une attaque plus rentable par ", nullptr, nullptr, nullptr},
    {92, InGroup, plain<double_step_en_passant_refused>,
     "info string structure: double poussee donnant une prise en passant et un pion passe refusee par ", nullptr,
     nullptr, nullptr},
    {93, InGroup, plain<defensive_minor_preferred>,
     "info string defense critique: piece mineure defensive preferee au redeploiement decoratif par ", nullptr,
     nullptr, nullptr},
    {94, InGroup, plain<attack_pawn_chain_base_move>,
     "info string finale de tours: base de la chaine de pions attaquee de cote par ", nullptr, nullptr, nullptr},
    // Runs on an imposed move too; skipped with the group when the chosen
    // move is not valid (it needs a valid move itself).
    {95, AlsoOnForcedMove, propose_forced_mate_avoided,
     "info string autorite tactique finale: mat force adverse evite ou retarde; defense ", nullptr, nullptr, nullptr},
}};

}  // namespace tavofish
