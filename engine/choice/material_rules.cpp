/*
 * Rules that each compare the chosen root move with the other root moves and may propose one of
 * them on material grounds: rook recaptures, screens of heavy pieces, offered pieces, losing
 * captures, minor-piece evacuations, queen trades and free pawns. Each rule takes the chosen move
 * with its flags from the context, returns NoMove at once when its gate fails, then scans the root
 * list, usually within a window measured down from the chosen move's base score. The survivors go
 * to CandidatePick or LeastKeyRoot, and the rule returns that pick's move. measure_exposures
 * writes exposures and the queen-rescue flag into the choice state; heavy_piece_screen_kept
 * instead takes an exposure as an argument.
 */
#include "engine/choice/material_rules.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/choice/endgame_legal_rules.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_predicates.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// two_rooks_recapture_kept: the loss that makes the two rooks' recapture worth keeping.
constexpr int TwoRooksLoss = 300;

// The learned queen rescue: the searched queen move's exposure, the chosen
// capture's exchange gain and its exposure.
constexpr int RescueBestExposure = 800;
constexpr int RescueSee = 100;
constexpr int RescueChosenExposure = 200;

// heavy_piece_screen_kept: the exposure of a heavy piece and the margin of its screen.
constexpr int ScreenExposure = 500;
constexpr int ScreenMargin = 900;

// The material debt row: the mate danger that outweighs saved material.
constexpr int MateDanger = 75000;

// offered_piece_taken.
constexpr int OfferedPieceFloorBound = -28398;
constexpr int OfferedPieceMargin = 600;
constexpr int OfferedPieceSwing = 79;

// losing_capture_refused.
constexpr int ClockSwing = 80;
constexpr int ClockSwingCap = 820;
constexpr int ClockMargin = 80;

// attacked_minor_evacuated_by_capture.
constexpr int EvacuationMargin = 32;

// safe_queen_trade_kept.
constexpr int QueenTradeMaxPieces = 4;
constexpr int QueenTradeMargin = 80;
constexpr int QueenTradeSee = -40;
constexpr int QueenTradeCheck = 30;

// free_pawn_before_calm_push.
constexpr int FreePawnMargin = 120;
constexpr int FreePawnSee = 100;

}  // namespace

// ---------------------------------------------------------------------------
// The two rooks' recapture kept
// ---------------------------------------------------------------------------

Move two_rooks_recapture_kept(RuleContext& ctx, const Move& chosen_move, int& loss) {
    // Cleared first, so a caller reads 0 on every path that proposes nothing.
    loss = 0;
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || !ctx.no_mate_score()) return NoMove;
    const int l = two_rooks_exchange_loss(pos, chosen);
    if (l < TwoRooksLoss) return NoMove;
    // The window is the chosen move's base score less its exchange loss: base 120 with a loss of
    // 350 admits root moves from -230 up, before floored is applied.
    const int window = floored(ctx.base(chosen) - l);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Only quiet, non-promoting rook moves other than the chosen one are considered.
        if (p == chosen || kind_on(pos, p.from) != 'r' || !quiet(pos, p) || p.promotion || rm.score < window) continue;
        // A candidate must lose nothing in the same two-rooks exchange and must keep its line loss
        // within LineLossBound.
        if (two_rooks_exchange_loss(pos, p) >= 1 || ctx.line_loss(p) > LineLossBound) continue;
        pick.offer(rm.move, rm.score);
    }
    // The loss is reported only alongside a proposal.
    if (!pick.empty()) loss = l;
    return pick.move;
}

// ---------------------------------------------------------------------------
// Measures once the king-safety rules are done
// ---------------------------------------------------------------------------

void measure_exposures(SequenceCall& call) {
    RuleContext& ctx = call.ctx;
    ChoiceState& s = call.state;
    const Move chosen = ctx.with_flags(s.chosen);
    const Move best = ctx.with_flags(ctx.result.best_move);
    // A missing move counts as exposure 0; the best move's exposure also counts the quiet threat
    // after it, while the chosen move's does not.
    s.chosen_exposure =
        is_real_move(chosen) ? std::max(ctx.gain_after(chosen), ctx.facts(chosen).best_enemy_capture_after) : 0;
    s.best_exposure = is_real_move(best) ? std::max({ctx.facts(best).best_enemy_capture_after, ctx.gain_after(best),
                                                     ctx.threat_after(best)})
                                         : 0;
    const Position& pos = ctx.pos;
    // Set when an accepted learned correction turned a quiet queen move into a queen capture.
    // Example: best exposure 900, chosen see 300 and chosen exposure 0 meet all the bounds.
    s.learned_queen_rescue = s.learned_accepted && is_real_move(best) && is_real_move(chosen) &&
                             kind_on(pos, best.from) == 'q' && kind_on(pos, chosen.from) == 'q' && quiet(pos, best) &&
                             is_capture(pos, chosen) && ctx.see(chosen) >= RescueSee &&
                             s.best_exposure >= RescueBestExposure && s.chosen_exposure <= RescueChosenExposure;
}

// ---------------------------------------------------------------------------
// The heavy-piece screen kept
// ---------------------------------------------------------------------------

Move heavy_piece_screen_kept(RuleContext& ctx, const Move& chosen_move, int chosen_exposure) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Only a quiet chosen move that leaves at least 500 to take is looked at, and one threatening
    // mate in one is kept.
    if (!is_real_move(chosen) || !quiet(pos, chosen) || chosen_exposure < ScreenExposure) return NoMove;
    if (ctx.threatens_mate_in_one(chosen)) return NoMove;
    // The square of the first heavy piece the opponent could take.
    const bool white = ctx.white();
    int screened = -1;
    const Position& after = ctx.after(chosen);
    // The first legal enemy reply that lands on one of our queens or rooks marks that square.
    // Screened stays -1 when there is none, so no root move starts there and every key is false.
    for (const Move& r : legal_moves(after)) {
        const char target = after.board[r.to];
        if (is_own_piece(target, white) && (piece_kind(target) == 'q' || piece_kind(target) == 'r')) {
            screened = r.to;
            break;
        }
    }
    // The window lies 900 below the chosen move's base score.
    const int window = floored(ctx.base(chosen) - ScreenMargin);
    // A move of another piece than the screened one first.
    LeastKeyRoot<bool> pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        if (p == chosen || rm.score < window) continue;
        // A candidate that leaves more than SafeGain to take is dropped.
        if (std::max(ctx.gain_after(p), ctx.facts(p).best_enemy_capture_after) > SafeGain) continue;
        const bool moves_screened = p.from == screened;
        pick.offer(rm, moves_screened);
    }
    return pick.move();
}

// ---------------------------------------------------------------------------
// An offered enemy piece taken
// ---------------------------------------------------------------------------

Move offered_piece_taken(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos) || !quiet(pos, chosen) || chosen.promotion) return NoMove;
    if (!calm(ctx.facts(chosen))) return NoMove;
    const int base = ctx.base(chosen);
    // Near mate scores the window falls to ScoreFloor. Otherwise it lies 600 below the base: base
    // 100 admits captures from -500 up.
    const int window = base < OfferedPieceFloorBound ? ScoreFloor : base - OfferedPieceMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (!is_capture(pos, p) || rm.score < window) continue;
        int v = 0;
        // Only captures of a bishop, knight, queen or rook count; any other target skips the move.
        switch (kind_on(pos, p.to)) {
            case 'b': v = 335; break;
            case 'n': v = 320; break;
            case 'q': v = 900; break;
            case 'r': v = 500; break;
            default: continue;
        }
        // The exchange must win at least the full piece value, and the three-ply swing may be at
        // most 79.
        if (ctx.see(p) < v || three_ply_capture_swing(pos, p) > OfferedPieceSwing) continue;
        // A capture is dropped if it crosses the 75000 mate-danger level while the chosen move
        // stays below it.
        if (ctx.danger(chosen) < MateDanger && ctx.danger(p) >= MateDanger) continue;
        // The piece value is tripled in the key. A rook capture at -50 keys 1450 and beats a
        // knight capture at 100, which keys 1060.
        pick.offer(rm.move, rm.score + 3 * v);
    }
    return pick.move;
}

Move losing_capture_refused(RuleContext& ctx, const Move& chosen_move, int& loss) {
    loss = 0;
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // The rule acts only when the search was interrupted and the chosen move is a capture.
    if (!is_real_move(chosen) || !ctx.result.interrupted || !is_capture(pos, chosen)) return NoMove;
    if (ctx.gives_check(chosen) || ctx.threatens_mate_in_one(chosen)) return NoMove;
    const int l = three_ply_capture_swing(pos, chosen);
    if (l < ClockSwing) return NoMove;
    // The allowed drop is the swing capped at 820, plus 80. A swing of 100 gives a window 180
    // below the base; a swing of 1000 gives one 900 below.
    const int window = floored(ctx.base(chosen) - (std::min(l, ClockSwingCap) + ClockMargin));
    LeastKeyRoot<int> pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || rm.score < window) continue;
        // Quiet moves key 0. Captures key their own swing and must lose strictly less than the
        // chosen one.
        const int s = is_capture(pos, p) ? three_ply_capture_swing(pos, p) : 0;
        if (s >= l) continue;
        pick.offer(rm, s);
    }
    if (pick.empty()) return NoMove;
    loss = l;
    return pick.move();
}

Move attacked_minor_evacuated_by_capture(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || kind_on(pos, chosen.from) != 'p' || !is_capture(pos, chosen)) return NoMove;
    const bool white = ctx.white();
    // The window lies 32 below the base score, with no floor applied.
    const int window = ctx.base(chosen) - EvacuationMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // The candidate is a minor piece's capture on the very square the chosen pawn capture
        // takes.
        if (p.to != chosen.to || !is_minor(pos.board[p.from]) || !is_capture(pos, p) || rm.score < window) continue;
        // The minor must stand attacked by the enemy where it is now, and its capture must not
        // lose material by exchange value.
        if (!is_square_attacked(pos, p.from, !white) || ctx.see(p) < 0) continue;
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

Move minor_kept_before_two_pawns(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !is_capture(pos, chosen) || ctx.gives_check(chosen)) return NoMove;
    if (!is_minor(pos.board[chosen.from]) || kind_on(pos, chosen.to) != 'p') return NoMove;
    const Position& after = ctx.after(chosen);
    const MoveVector replies = legal_moves(after);
    // The rule applies only if an enemy pawn can recapture on the captured square.
    if (std::none_of(replies.begin(), replies.end(),
                     [&](const Move& r) { return r.to == chosen.to && kind_on(after, r.from) == 'p'; }))
        return NoMove;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // There is no score window here: any other quiet root move may be proposed, ranked by its
        // score.
        if (p == chosen || !quiet(pos, p)) continue;
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

Move safe_queen_trade_kept(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // The rule needs at least EndgameRulesPly plies played and at most four pieces on the board.
    if (!is_real_move(chosen) || plies_played(pos) < EndgameRulesPly || ctx.threatens_mate_in_one(chosen)) return NoMove;
    if (piece_count(pos.board) > QueenTradeMaxPieces) return NoMove;
    const int window = ctx.base(chosen) - QueenTradeMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (!is_capture(pos, p) || kind_on(pos, p.to) != 'q' || rm.score < window || ctx.see(p) < QueenTradeSee)
            continue;
        // A checking queen capture gains 30 in the key. A check scoring 10 keys 40 and beats a
        // quiet trade scoring 30.
        pick.offer(rm.move, rm.score + (ctx.gives_check(p) ? QueenTradeCheck : 0));
    }
    return pick.move;
}

Move free_pawn_before_calm_push(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || kind_on(pos, chosen.from) != 'p' || !quiet(pos, chosen)) return NoMove;
    const int window = ctx.base(chosen) - FreePawnMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Candidates are pawn captures scoring within 120 of a quiet chosen pawn move.
        if (p == chosen || !is_capture(pos, p) || kind_on(pos, p.to) != 'p' || rm.score < window) continue;
        const int see = ctx.see(p);
        if (see < FreePawnSee || ctx.facts(p).best_enemy_capture_after > SafeGain) continue;
        // The capture must not raise the mate danger above the chosen move's.
        if (ctx.danger(p) > ctx.danger(chosen)) continue;
        // The key adds the exchange value, so a pawn won cleanly outranks a slightly better-scored
        // one won at a cost.
        pick.offer(rm.move, rm.score + see);
    }
    return pick.move;
}

}  // namespace tavofish
