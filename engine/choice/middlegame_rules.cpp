/*
 * Middlegame rules for the final move choice. Each rule takes the rule context and the chosen move
 * and returns a root move to play instead, or NoMove when it has nothing to say. Most rules follow
 * the same path: re-read the chosen move through with_flags, leave on guards (no alternative,
 * check, mate scores, the kind of the moving piece, the chosen move's facts), set a threshold a
 * margin below the chosen move's base score, scan ctx.roots() without the chosen move, filter
 * candidates on gain_after, line_loss, danger and facts, and rank the rest by score plus a
 * rule-specific bonus. safe_activity_alternative calls material_debt_alternative on each
 * candidate, so it also pays for line replays. The tuning constants sit in two anonymous
 * namespaces, grouped by the rule that reads them.
 */
#include "engine/choice/middlegame_rules.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/draw_rules.h"
#include "engine/judges/king_safety_moves.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/choice/guard_rules.h"
#include "engine/choice/move_predicates.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_predicates.h"
#include "engine/knowledge/endings.h"
#include "engine/knowledge/heavy_pieces.h"
#include "engine/knowledge/move_heuristic.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/opening_development.h"
#include "engine/knowledge/outpost_squares.h"
#include "engine/knowledge/rook_files.h"
#include "engine/judges/assessment.h"

namespace tavofish {

namespace {

// A threat worth about a minor piece is a purpose of its own.
constexpr int PurposefulThreat = 300;
// castle_or_take_advanced_pawn counts castling only while its danger stays at or below this value;
// from 75000 up, castling is not considered.
constexpr int TolerableDanger = 74999;

// forcing_checks_defence_move: how worse we must stand, the margin, and the
// follow-up that counts (it must take at least a pawn).
constexpr int WorseBound = -79;
// Candidates must score at least base − 48.
constexpr int ChecksMargin = 48;
// Both the chosen move's follow-up and a candidate's follow-up count only if the capture they
// prepare is worth at least 100.
constexpr int FollowUpTarget = 100;
// A queen pawn grab keeps the chosen move only with SEE ≥ 100 and danger below the next bound.
constexpr int QueenPawnGrabSee = 100;
constexpr int QueenPawnGrabDanger = 20000;
// Taking the queen with SEE ≥ −40 keeps the chosen move, so a small deficit in the exchange is
// accepted.
constexpr int QueenCaptureSee = -40;

// rook_shuttle_alternative: the chosen rook move must have no purpose (a
// threat worth less than a minor piece); the margin, wider for a rook going
// straight back; how much each new pick must beat the last.
constexpr int ShuttleOwnGain = 199;
// With base 50 the threshold comes from −80; for a straight return it comes from −130.
constexpr int ShuttleMargin = 130;
constexpr int ShuttleBackMargin = 180;
// Example: with base 30 and no pick yet, a king move needs score plus activity above 46, and after
// a pick of value 70 the next one needs more than 86.
constexpr int ShuttleStep = 16;

// castle_or_take_advanced_pawn.
constexpr int AdvancedPawnRank = 4;
// A castling move counts only while the opponent's best gain after it is at most 350.
constexpr int CastlingGainBound = 350;
// A pawn grab that is not the search's best move must score at least 120 above the chosen move's
// base.
constexpr int PawnGrabLead = 120;
// A capture that scores more than 500 above castling is played instead of castling.
constexpr int CaptureFarAhead = 500;

// A rook capture with check and SEE above 100 is kept; replacements are quiet, at most 35 below,
// and leave the opponent a gain of at most 199.
constexpr int RookCheckCaptureSee = 100;
constexpr int RookCheckMargin = 35;
constexpr int RookCheckGainBound = 199;

// pin_or_fork_first: the margin with and without an outpost gain of the
// chosen move, and the candidate score a real tactic reaches.
constexpr int TacticMargin = 650;
// Example: base 100 gives a threshold from −80 when the chosen move has an outpost gain, and from
// −550 when it has none.
constexpr int TacticMarginWithGain = 180;
constexpr int TacticCandidateScore = 4000;

// The last-rook margin is added to the trade bonus t, and the shield margin to the push score p,
// so a bigger penalty widens the window.
constexpr int LastRookMargin = 80;
constexpr int ShieldMargin = 220;

// material_debt_alternative: the smallest debt worth a replacement, the
// part of it a replacement may give up in score, and the cap.
constexpr int DebtBound = 80;
// Example: a debt of 300 lets replacements go 280 below base; a debt of 1200 is capped at 900.
constexpr int DebtSlack = 20;
constexpr int DebtMarginCap = 900;

// save_attacked_piece_first: how far below the pawn move the rescue may score.
constexpr int SaveMargin = 140;

// A pawn capture with SEE above 150, or an own threat above 299 after it, is left alone;
// replacements may score up to 600 below.
constexpr int LiquidationSee = 150;
constexpr int LiquidationOwnGain = 299;
constexpr int LiquidationMargin = 600;

// free_central_pawn_capture.
constexpr int FreePawnSee = 100;
// A minor's capture is refused when its threat after the move falls in 300..335 and it scores more
// than 180 below base. A wing pawn move with an own threat of 200 or more keeps its place.
constexpr int FreePawnMargin = 600;
constexpr int FreePawnThreatLow = 300;
constexpr int FreePawnThreatHigh = 335;
constexpr int FreePawnThreatMargin = 180;
constexpr int WingThreatBound = 200;

// safe_activity_alternative: per centre step and per rank for a queen;
// the rook's open file; the knight's cap and base; the bishop's per square
// of new reach and base.
constexpr int QueenCentreStep = 160;
// A candidate rook may score up to 180 below base, any other piece only 32.
constexpr int QueenRankStep = 40;
constexpr int RookMargin = 180;
constexpr int OtherMargin = 32;
// A chosen capture whose danger exceeds 9999 ends safe_activity_alternative at once.
constexpr int DangerOfCapture = 9999;
// A non-queen candidate whose gain_after reaches SafeGain is still allowed while it exceeds the
// chosen move's gain by at most 80.
constexpr int ActivityGainSlack = 80;
constexpr int OpenFileRook = 260;
// Example: a knight gain of 250 is capped at 180, which gives t = 360; a pawn recapture loss above
// 79 disqualifies the knight.
constexpr int KnightGainCap = 180;
constexpr int KnightBase = 180;
constexpr int KnightRecaptureLoss = 79;
// Example: a bishop gaining 3 squares of diagonal reach scores 25·3 + 120 = 195; a gain of 1 is
// skipped.
constexpr int BishopReachNeeded = 2;
constexpr int BishopReachStep = 25;
constexpr int BishopBase = 120;

// The enemy queen must stand within distance 2 of the king, and a king move may score up to 180
// below base.
constexpr int QueenNearKingDistance = 2;
constexpr int QueenNearKingMargin = 180;

// The captured piece of a root move is an enemy pawn (en passant included).
bool takes_pawn(const Position& pos, const Move& m) {
    // En passant is accepted on its flag alone, because its destination square is empty and
    // kind_on would not find a pawn there.
    return (m.flags & MoveEnPassant) || (kind_on(pos, m.to) == 'p' && is_capture(pos, m));
}

// Queen activity of a move: 160 per step nearer the centre and 40 per rank
// forward; `c` and `a` receive the two raw measures.
int queen_activity(const Move& m, bool white, int& c, int& a) {
    // Example for white: c = 1, a = 3 gives 160 + 120 = 280. A negative part counts as zero in the
    // sum but is kept raw for the caller's tests.
    c = centre_chebyshev_distance(m.from) - centre_chebyshev_distance(m.to);
    a = white ? rank_of(m.to) - rank_of(m.from) : rank_of(m.from) - rank_of(m.to);
    return QueenCentreStep * std::max(c, 0) + QueenRankStep * std::max(a, 0);
}

// An enemy pawn stands on one of the two squares diagonally ahead of `sq`.
bool enemy_piece_diagonally_ahead(const Position& pos, int sq, bool white, bool (*wanted)(char)) {
    // The rank one step forward for the given side. A square on the last rank gives an off-board
    // rank, which on_board filters out.
    const int rank = rank_of(sq) + (white ? 1 : -1);
    for (const int df : {-1, 1}) {
        const int file = file_of(sq) + df;
        if (!on_board(file, rank)) continue;
        const char p = pos.board[make_square(file, rank)];
        // The `wanted` predicate picks which enemy kinds count; this file passes the pawn and
        // minor predicates.
        if (is_enemy_piece(p, white) && wanted(p)) return true;
    }
    return false;
}

// Plain functions, so they can be passed as the `wanted` pointer of enemy_piece_diagonally_ahead.
bool is_pawn_letter(char p) { return piece_kind(p) == 'p'; }
bool is_minor_letter(char p) { return is_minor(p); }

}  // namespace

// ---------------------------------------------------------------------------
// Defend by forcing checks
// ---------------------------------------------------------------------------

Move forcing_checks_defence_move(RuleContext& ctx, const Move& chosen_move) {
    // Later tests read this copy's flags, for example the en passant test in takes_pawn.
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || !ctx.no_mate_score()) return NoMove;
    // The rule runs only if the evaluation or the search score is at most −80. Example: evaluation
    // −90 with search score −60 goes on, while −70 and −60 stop here.
    if (ctx.evaluation() > WorseBound - 1 && ctx.search_score() > WorseBound - 1) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    const char mover = kind_on(pos, chosen.from);
    // (a) A rook move of the search in a pure rook ending that keeps its material.
    const bool only_rooks = std::none_of(pos.board.begin(), pos.board.end(), [](char p) {
        const char k = piece_kind(p);
        return k == 'n' || k == 'b' || k == 'q';
    });
    // The search's own rook move is kept when the opponent's best capture after it stays within
    // SafeGain.
    if (only_rooks && has_single_rooks(pos.board) &&
        chosen == ctx.result.best_move && mover == 'r' && f.best_enemy_capture_after <= SafeGain)
        return NoMove;
    // (b) The chosen move prepares a winning follow-up itself.
    if (f.has_follow_up && f.follow_up_capture_value >= FollowUpTarget) return NoMove;
    // (c) A queen takes a pawn safely.
    if (mover == 'q' && takes_pawn(pos, chosen) && ctx.see(chosen) >= QueenPawnGrabSee &&
        ctx.gain_after(chosen) <= SafeGain && ctx.danger(chosen) < QueenPawnGrabDanger)
        return NoMove;
    // (d) It takes a queen at no real cost.
    if (is_capture(pos, chosen) && kind_on(pos, chosen.to) == 'q' && ctx.see(chosen) >= QueenCaptureSee) return NoMove;

    const int threshold = floored(ctx.base(chosen) - ChecksMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& q = rm.move;
        // Only quiet, non-promoting moves are candidates. Checking moves are dropped on the next
        // line.
        if (q == chosen || is_capture(pos, q) || q.promotion || rm.score < threshold) continue;
        if (ctx.gives_check(q)) continue;
        const MoveFacts& fq = ctx.facts(q);
        // A candidate must prepare a capture of its own worth at least 100 and leave the opponent
        // nothing above SafeGain.
        if (!fq.has_follow_up || fq.follow_up_capture_value < FollowUpTarget || fq.best_enemy_capture_after > SafeGain)
            continue;
        // Both bonuses are capped. Example: follow-up gain 200 and capture 300 add min(50,32) +
        // min(30,16) = 48, while gain 60 and capture 100 add 15 + 10 = 25.
        pick.offer(q, rm.score + std::min(fq.follow_up_gain / 4, 32) + std::min(fq.follow_up_capture_value / 10, 16));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// An active king instead of a rook shuttle
// ---------------------------------------------------------------------------

Move rook_shuttle_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // While in check, the move answers the check and is not a shuttle.
    if (!has_choice(ctx, chosen) || in_check(pos)) return NoMove;
    if (kind_on(pos, chosen.from) != 'r' || is_capture(pos, chosen) || chosen.promotion) return NoMove;
    // A rook move that reaches a draw by rule is kept whatever the alternatives.
    if (is_draw_by_rule(ctx.after(chosen))) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    // A check, a mate threat, a follow-up, a hanging enemy piece or an own threat above 199 gives
    // the rook move a purpose.
    if (f.gives_check || f.threatens_mate || f.has_follow_up || f.leaves_opponent_piece_hanging ||
        f.best_own_capture_after_null > ShuttleOwnGain)
        return NoMove;
    // A rook move with a purpose of its own is no shuttle.
    if (rook_open_file_cuts_king(pos, chosen) + rook_to_outpost_square(pos, chosen) +
            rook_joins_rook_on_open_file(pos, chosen) + rook_behind_advanced_passed_pawn(pos, chosen) >
        0)
        return NoMove;
    // Going straight back to where the rook came from on our previous move
    // is the shuttle proper: a wider margin for the king move.
    int margin = ShuttleMargin;
    const std::vector<Move>& history = ctx.io.history;
    if (history.size() >= 2) {
        // The last history entry is the opponent's reply, so the one before it is our own previous
        // move.
        const Move& previous = history[history.size() - 2];
        if (chosen.from == previous.to && chosen.to == previous.from) margin = ShuttleBackMargin;
    }
    const int base = ctx.base(chosen);
    const int threshold = floored(base - margin);
    // The bar starts at base, not at the threshold: a king move must beat base + 16 with score
    // plus activity, and must also score at least the threshold.
    int best_value = base;
    Move pick = NoMove;
    for (const RootMove& rm : ctx.roots()) {
        const Move& m = rm.move;
        const int a = rook_ending_king_activity(pos, m);
        // Moves without king activity in the rook ending are skipped, as are those below the
        // threshold.
        if (a < 1 || rm.score < threshold) continue;
        if (ctx.gain_after(m) > SafeGain || ctx.line_loss(m) > LineLossBound) continue;
        // Each new pick must beat the last by more than the noise of the scores.
        if (rm.score + a > best_value + ShuttleStep) {
            best_value = rm.score + a;
            pick = m;
        }
    }
    return pick;
}

// ---------------------------------------------------------------------------
// Take an advanced pawn, or castle instead of a modest grab
// ---------------------------------------------------------------------------

Move castle_or_take_advanced_pawn(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || !ctx.no_mate_score()) return NoMove;
    const bool white = ctx.white();
    const int base = ctx.base(chosen);
    // Both picks range over the whole root list: the chosen move may itself
    // be the pawn grab that castling replaces.
    const RootMove* castling = nullptr;
    const RootMove* capture = nullptr;
    int capture_value = 0;
    for (const RootMove& rm : ctx.roots()) {
        const Move& q = rm.move;
        // Keeps the highest-scoring castling move that clears the floor, the gain bound and the
        // danger bound.
        if (is_castling_move(pos, q) && rm.score >= ScoreFloor && ctx.gain_after(q) <= CastlingGainBound &&
            ctx.danger(q) <= TolerableDanger && (!castling || rm.score > castling->score))
            castling = &rm;
        // The target must be an enemy pawn at relative rank 4 or more from its own side. En
        // passant lands on an empty square and never qualifies.
        if (pos.board[q.to] != piece_of_side('p', !white) || relative_rank(q.to, !white) < AdvancedPawnRank) continue;
        // Example: with base 40, a capture other than the search's best move must score at least
        // 160.
        if (!(q == ctx.result.best_move) && rm.score < base + PawnGrabLead) continue;
        const int see = ctx.see(q);
        if (see < 0 || ctx.gain_after(q) > SafeGain || ctx.line_loss(q) > LineLossBound) continue;
        // Ranked by score plus SEE; on equal sums the earlier root stays.
        if (!capture || rm.score + see > capture_value) {
            capture = &rm;
            capture_value = rm.score + see;
        }
    }
    if (!capture) return NoMove;
    // With no castling available, the capture is returned, even when it is the chosen move itself.
    if (!castling) return capture->move;
    const Move& take = capture->move;
    if (capture->score - castling->score > CaptureFarAhead || ctx.gives_check(take)) return take;
    const char capturer = kind_on(pos, take.from);
    // Captures by a rook, queen or king are always kept over castling.
    if (capturer != 'b' && capturer != 'n' && capturer != 'p') return take;
    const MoveFacts& f = ctx.facts(take);
    // A minor or pawn capture beats castling only with a check, a mate threat or a threat worth a
    // minor piece; otherwise castling is played.
    if (f.gives_check || f.threatens_mate ||
        (f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= PurposefulThreat))
        return take;
    return castling->move;
}

// ---------------------------------------------------------------------------
// Keep the rooks instead of a checking rook capture
// ---------------------------------------------------------------------------

Move keep_rooks_instead_of_rook_check_capture(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || !ctx.no_mate_score()) return NoMove;
    // The rule only looks at a rook taking a pawn with check.
    if (kind_on(pos, chosen.from) != 'r' || !takes_pawn(pos, chosen) || !ctx.gives_check(chosen)) return NoMove;
    // The check capture stays if it wins more than 100 on SEE, or if either the evaluation or the
    // search score is zero or better.
    if (ctx.see(chosen) > RookCheckCaptureSee || ctx.evaluation() >= 0 || ctx.search_score() >= 0) return NoMove;
    const int threshold = floored(ctx.base(chosen) - RookCheckMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        if (rm.move == chosen || is_capture(pos, rm.move) || rm.score < threshold) continue;
        // Quiet candidates may leave the opponent a gain of up to 199, which is looser than
        // SafeGain.
        if (ctx.gain_after(rm.move) > RookCheckGainBound) continue;
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// A pin or fork first
// ---------------------------------------------------------------------------

Move pin_or_fork_first(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos) || is_capture(pos, chosen) || chosen.promotion) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    if (f.gives_check || f.threatens_mate) return NoMove;
    // A quiet move that already threatens a minor-sized gain without leaving material hanging is
    // itself the tactic.
    if (f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= PurposefulThreat &&
        f.best_enemy_capture_after <= SafeGain)
        return NoMove;
    // An outpost gain of the chosen move narrows the window from 650 to 180, so the tactic must
    // stand closer to its score.
    const int g = minor_move_eval_gain(pos, chosen);
    const int threshold = floored(ctx.base(chosen) - (g > 0 ? TacticMarginWithGain : TacticMargin));
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& q = rm.move;
        // Only quiet, non-promoting knight or bishop moves are candidates.
        if (q == chosen || !is_minor(pos.board[q.from]) || is_capture(pos, q) || q.promotion || rm.score < threshold)
            continue;
        const MoveFacts& fq = ctx.facts(q);
        // The x-ray of the move is its pin (creates_pin).
        if (!(fq.creates_pin || fq.knight_fork || fq.double_attack) || !fq.leaves_opponent_piece_hanging) continue;
        if (fq.best_own_capture_after_null < PurposefulThreat || fq.best_enemy_capture_after > SafeGain) continue;
        // The candidate scorer must reach 4000, which filters out weak motifs that pass the fact
        // checks.
        if (score_candidate(ctx.searcher.eval, pos, q, fq, ctx.assessment()) < TacticCandidateScore) continue;
        const Position& after = ctx.after(q);
        const MoveVector replies = legal_moves(after);
        // All legal replies are generated; one safe capture with check refutes the tactic.
        if (has_safe_checking_capture(replies, after)) continue;
        // Ranked by score plus the threatened gain plus the motif's tactic score.
        pick.offer(q, rm.score + fq.best_own_capture_after_null + tactic_score(fq));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// Keep the last rook
// ---------------------------------------------------------------------------

Move keep_last_rook_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || !ctx.no_mate_score()) return NoMove;
    // A positive trade bonus marks the chosen move as trading off the last rook.
    const int t = rook_trade_bonus_single_rooks(pos, chosen);
    if (t < 1) return NoMove;
    // Example: bonus 100 and base 20 put the threshold from −160.
    const int threshold = floored(ctx.base(chosen) - t - LastRookMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& q = rm.move;
        // A candidate that trades the rook too is skipped.
        if (q == chosen || rm.score < threshold || rook_trade_bonus_single_rooks(pos, q) > 0) continue;
        if (ctx.gain_after(q) > SafeGain || ctx.line_loss(q) > LineLossBound) continue;
        pick.offer(q, rm.score);
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// Keep the king's pawn shield
// ---------------------------------------------------------------------------

Move keep_king_shield_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos) || !ctx.no_mate_score()) return NoMove;
    // The sum of the cover-pawn push score and the f/g pawn penalty measures how much the move
    // weakens the shield.
    const int p = king_cover_pawn_push_score(pos, chosen) + f_g_pawn_push_near_king_penalty(pos, chosen);
    if (p < 1) return NoMove;
    const bool white = ctx.white();
    // A pawn facing an enemy pawn diagonally may have to move.
    if (kind_on(pos, chosen.from) == 'p' && enemy_piece_diagonally_ahead(pos, chosen.from, white, is_pawn_letter))
        return NoMove;
    const int threshold = floored(ctx.base(chosen) - p - ShieldMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& q = rm.move;
        if (q == chosen || is_capture(pos, q) || q.promotion || rm.score < threshold) continue;
        const int e = king_cover_pawn_push_score(pos, q) + f_g_pawn_push_near_king_penalty(pos, q);
        // A candidate must weaken the shield strictly less than the chosen move.
        if (e >= p) continue;
        // A non-checking king move counts as regrouping worth p and is spared the material checks
        // below.
        const bool k = kind_on(pos, q.from) == 'k' && !ctx.gives_check(q);
        const int s = king_regroup_score(pos, q) + move_defends_king_zone(pos, q) + (k ? p : 0);
        if (s < 1 || ctx.danger(q) > ctx.danger(chosen)) continue;
        if (!k && (ctx.gain_after(q) > SafeGain || ctx.line_loss(q) > LineLossBound)) continue;
        // Example: score 10, regroup worth 40 and weakening 0 give 90.
        pick.offer(q, rm.score + 2 * s - e);
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// Material debt
// ---------------------------------------------------------------------------

Move material_debt_alternative(RuleContext& ctx, const Move& chosen_move, int& debt) {
    // Reset first, so every NoMove return leaves a debt of 0.
    debt = 0;
    const Move chosen = ctx.with_flags(chosen_move);
    if (!has_choice(ctx, chosen) || !ctx.no_mate_score()) return NoMove;
    // The debt is the material the chosen move's own line loses; below 80 nothing is replaced.
    const int d = ctx.line_loss(chosen);
    if (d < DebtBound) return NoMove;
    const int threshold = floored(ctx.base(chosen) - std::min(d - DebtSlack, DebtMarginCap));
    LeastKeyRoot<int> best;
    for (const RootMove& rm : ctx.roots()) {
        if (rm.move == chosen || rm.score < threshold) continue;
        // Each loss replays a line with its capture look-aheads: past the
        // choice's deadline the scan gives up.
        if (ctx.out_of_time()) return NoMove;
        // Only a root that loses strictly less than the chosen move can replace it.
        const int l = ctx.line_loss(rm.move);
        if (l >= d) continue;
        // The smallest loss, then the higher score; full ties keep the earlier entry.
        best.offer(rm, l);
    }
    if (best.empty()) return NoMove;
    // The debt is reported only when a replacement is returned.
    debt = d;
    return best.move();
}

// ---------------------------------------------------------------------------
// Save an attacked piece first
// ---------------------------------------------------------------------------

Move save_attacked_piece_first(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos)) return NoMove;
    // Only a quiet, non-promoting pawn move can be replaced by a rescue.
    if (kind_on(pos, chosen.from) != 'p' || is_capture(pos, chosen) || chosen.promotion) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    // A pawn move that checks, threatens mate or creates a minor-sized threat is kept.
    if (f.gives_check || f.threatens_mate ||
        (f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= PurposefulThreat))
        return NoMove;
    const bool white = ctx.white();
    const Position& after_chosen = ctx.after(chosen);
    const int threshold = floored(ctx.base(chosen) - SaveMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& q = rm.move;
        const char kind = kind_on(pos, q.from);
        // Candidates move a knight, bishop, rook or queen, never the piece on the pawn's square.
        if (q.from == chosen.from || (kind != 'n' && kind != 'b' && kind != 'r' && kind != 'q')) continue;
        // The piece must be attacked where it stands now.
        if (!is_square_attacked(pos, q.from, !white) || rm.score < threshold) continue;
        // A rescue by capture must not lose on SEE.
        if (is_capture(pos, q) && ctx.see(q) < 0) continue;
        // The pawn move already saves the piece: it stands there unattacked.
        if (after_chosen.board[q.from] == pos.board[q.from] && !is_square_attacked(after_chosen, q.from, !white))
            continue;
        // The piece must not be attacked on its new square after the move.
        if (is_square_attacked(ctx.after(q), q.to, !white)) continue;
        if (ctx.facts(q).best_enemy_capture_after > SafeGain || ctx.danger(q) > ctx.danger(chosen)) continue;
        // Ranked by score plus the move-ordering heuristic.
        pick.offer(q, rm.score + move_heuristic_score(pos, q));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// No central liquidation that trades queens with check
// ---------------------------------------------------------------------------

Move avoid_central_liquidation_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Applies only in the opening phase, and not while in check.
    if (!has_choice(ctx, chosen) || in_check(pos) || !is_opening_phase(pos)) return NoMove;
    // The pawn itself captures here: the liquidation opens its file.
    if (kind_on(pos, chosen.from) != 'p' || !is_capture(pos, chosen) || chosen.promotion) return NoMove;
    const bool white = ctx.white();
    // Squares 4 and 60 are e1 and e8 on the board numbering the next comment uses.
    const int king_home = white ? 4 : 60;
    if (pos.board[king_home] != piece_of_side('k', white)) return NoMove;
    int minors_home = 0;
    for (const int white_square : {1, 2, 5, 6}) {  // b1, c1, f1, g1
        // XOR with 56 mirrors the rank, so square 1 (b1) becomes 57 (b8) for black.
        const char p = pos.board[white ? white_square : white_square ^ 56];
        if (is_own_piece(p, white) && is_minor(p)) ++minors_home;
    }
    // At least two minors must still stand at home, and the capture must win at most 150.
    if (minors_home < 2 || ctx.see(chosen) > LiquidationSee) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    // A capture that checks, threatens mate or leaves an own threat above 299 is kept.
    if (f.gives_check || f.threatens_mate || f.best_own_capture_after_null > LiquidationOwnGain) return NoMove;
    const Position& after = ctx.after(chosen);
    MoveList replies;
    generate_legal(after, replies);
    // The liquidation counts only if some legal reply takes our queen with the enemy queen and
    // gives check.
    const bool queen_trade_with_check = std::any_of(replies.begin(), replies.end(), [&](const Move& r) {
        return kind_on(after, r.from) == 'q' && kind_on(after, r.to) == 'q' && gives_check(after, r);
    });
    if (!queen_trade_with_check) return NoMove;

    const int threshold = floored(ctx.base(chosen) - LiquidationMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& q = rm.move;
        if (q == chosen || rm.score < threshold) continue;
        const int b = development_bonus(pos, q);
        // Only developing moves qualify, and they must leave the opponent nothing above SafeGain
        // either way.
        if (b < 1 || ctx.gain_after(q) > SafeGain || ctx.facts(q).best_enemy_capture_after > SafeGain) continue;
        if (ctx.danger(q) > ctx.danger(chosen)) continue;
        // Ranked by score plus twice the development bonus plus the opening bonus.
        pick.offer(q, rm.score + 2 * b + opening_move_bonus(pos, q));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// A free central pawn instead of a wing pawn move
// ---------------------------------------------------------------------------

Move free_central_pawn_capture(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos)) return NoMove;
    const int file = file_of(chosen.from);
    // File indexes 0, 1, 6 and 7: only a-, b-, g- and h-pawn pushes are replaced.
    if (kind_on(pos, chosen.from) != 'p' || is_capture(pos, chosen) || chosen.promotion || (file > 1 && file < 6))
        return NoMove;
    const bool white = ctx.white();
    // The wing pawn now hits an enemy minor piece: heavy pieces may take too.
    const bool hits_minor = enemy_piece_diagonally_ahead(ctx.after(chosen), chosen.to, white, is_minor_letter);
    const MoveFacts& f = ctx.facts(chosen);
    if (f.gives_check || f.threatens_mate) return NoMove;
    // Without a minor under attack, a wing push that leaves a piece hanging or threatens 200 or
    // more is kept.
    if (!hits_minor && (f.leaves_opponent_piece_hanging || f.best_own_capture_after_null >= WingThreatBound))
        return NoMove;
    const int base = ctx.base(chosen);
    const int threshold = floored(base - FreePawnMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& q = rm.move;
        // En passant is excluded even though takes_pawn accepts it.
        if (q == chosen || !takes_pawn(pos, q) || (q.flags & MoveEnPassant)) continue;
        // The pawn taken must stand on files c to f.
        if (file_of(q.to) < 2 || file_of(q.to) > 5) continue;
        const char capturer = kind_on(pos, q.from);
        const bool minor = capturer == 'n' || capturer == 'b';
        // Rooks and queens may take only when the wing push attacks a minor piece.
        if (!minor && !(hits_minor && (capturer == 'r' || capturer == 'q'))) continue;
        const int e = ctx.see(q);
        // The capture must win at least a pawn on SEE and stay within 600 of base.
        if (e < FreePawnSee || rm.score < threshold || ctx.gain_after(q) > SafeGain) continue;
        if (minor) {
            const int threat = ctx.threat_after(q);
            if (threat >= FreePawnThreatLow && threat <= FreePawnThreatHigh && rm.score < base - FreePawnThreatMargin)
                continue;
        }
        if (ctx.danger(q) > ctx.danger(chosen)) continue;
        // SEE weighs three times, so a clean pawn win adds 300.
        pick.offer(q, rm.score + 3 * e + opening_move_bonus(pos, q));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// Safe activity
// ---------------------------------------------------------------------------

Move safe_activity_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos) || !ctx.no_mate_score()) return NoMove;
    if (is_capture(pos, chosen) && ctx.danger(chosen) > DangerOfCapture) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    if (f.gives_check || f.threatens_mate || f.has_follow_up) return NoMove;
    if (f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= PurposefulThreat &&
        f.best_enemy_capture_after <= SafeGain && (f.knight_fork || f.double_attack))
        return NoMove;
    const char mover = kind_on(pos, chosen.from);
    // Only pawn and queen moves are replaced by activity.
    if (mover != 'p' && mover != 'q') return NoMove;
    const bool white = ctx.white();
    // e is the chosen move's gain_after, the slack reference for non-queen candidates below.
    const int e = ctx.gain_after(chosen);
    const int base = ctx.base(chosen);

    int chosen_c = 0, chosen_a = 0;
    const int chosen_activity = mover == 'q' ? queen_activity(chosen, white, chosen_c, chosen_a) : 0;
    const bool chosen_active_queen =
        mover == 'q' && !is_capture(pos, chosen) && (chosen_c > 0 || chosen_a >= 1);
    // An active, non-capturing queen move raises the bar by its own activity. Example: c = 1, a =
    // 0 gives base + 160.
    int best_value = base + (chosen_active_queen ? chosen_activity : 0);
    Move pick = NoMove;
    for (const RootMove& rm : ctx.roots()) {
        const Move& q = rm.move;
        if (q == chosen || is_capture(pos, q) || q.promotion) continue;
        const char kind = kind_on(pos, q.from);
        // King and pawn moves are never activity candidates.
        if (kind == 'k' || kind == 'p') continue;
        if (rm.score < base - (kind == 'r' ? RookMargin : OtherMargin) || rm.score < ScoreFloor) continue;
        if (ctx.facts(q).best_enemy_capture_after > SafeGain) continue;
        const int g = ctx.gain_after(q);
        // A queen candidate at or above SafeGain is dropped; other pieces are dropped only above
        // the chosen move's gain plus 80.
        if (g >= SafeGain && (kind == 'q' || g > e + ActivityGainSlack)) continue;

        int t = 0;
        if (kind == 'r') {
            // The bonus applies when no own pawn stands on the destination file after the move.
            t = pawns_on_file(ctx.after(q).board, file_of(q.to), piece_of_side('p', white)) == 0 ? OpenFileRook : 0;
        } else if (kind == 'n') {
            const int u = minor_move_eval_gain(pos, q);
            if (u < 1 || minor_move_pawn_recapture_loss(pos, q) > KnightRecaptureLoss) continue;
            t = std::min(u, KnightGainCap) + KnightBase;
        } else if (kind == 'b') {
            const int u = diagonal_reach(ctx.after(q), q.to) - diagonal_reach(pos, q.from);
            if (u < BishopReachNeeded) continue;
            t = BishopReachStep * u + BishopBase;
        } else if (kind == 'q') {
            int c = 0, a = 0;
            t = queen_activity(q, white, c, a);
            // Only a queen move may be replaced by a queen that gains ground
            // without coming nearer the centre.
            if (c <= 0 && !(mover == 'q' && a > 0)) continue;
        }
        if (t < 1) continue;
        const int value = rm.score + t;
        // The value must strictly exceed the best so far, which starts at the chosen move's value.
        if (value <= best_value) continue;
        // The mate danger last: the costliest test, asked only of a move
        // that would become the pick.
        if (ctx.danger(q) > ctx.danger(chosen)) continue;
        // The activity must not cost material along its own line.
        int scratch = 0;
        // The candidate is run through the debt rule as if it were the chosen move. Any
        // replacement found means its line loses at least 80 more than some root, so it is
        // skipped. A NoMove from that rule for any reason, including its deadline, lets the
        // candidate through.
        if (!material_debt_alternative(ctx, q, scratch).is_none()) continue;
        best_value = value;
        pick = q;
    }
    return pick;
}

// ---------------------------------------------------------------------------
// Keep the queen near the king
// ---------------------------------------------------------------------------

Move keep_queen_near_king_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos)) return NoMove;
    if (kind_on(pos, chosen.from) != 'q' || is_capture(pos, chosen) || chosen.promotion) return NoMove;
    // A queen move that checks or threatens mate in one is kept.
    if (ctx.gives_check(chosen) || ctx.threatens_mate_in_one(chosen)) return NoMove;
    const bool white = ctx.white();
    int king = -1, queen = -1;
    // Scans for our king and the enemy queen; with two enemy queens the higher-indexed square is
    // kept, and −1 stays when none is found.
    for (int sq = 0; sq < 64; ++sq) {
        if (pos.board[sq] == piece_of_side('k', white)) king = sq;
        if (pos.board[sq] == piece_of_side('q', !white)) queen = sq;
    }
    if (king < 0 || queen < 0 || square_distance(king, queen) > QueenNearKingDistance) return NoMove;
    // Only a queen move that goes farther from our own king is replaced.
    if (square_distance(king, chosen.to) <= square_distance(king, chosen.from)) return NoMove;
    // A king move may give up as much as the chosen move does, and never less than SafeGain.
    const int cap = std::max(ctx.gain_after(chosen), SafeGain);
    const int threshold = floored(ctx.base(chosen) - QueenNearKingMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& q = rm.move;
        // Only king moves replace the queen move.
        if (q == chosen || kind_on(pos, q.from) != 'k' || rm.score < threshold) continue;
        if (ctx.danger(q) > ctx.danger(chosen) || ctx.gain_after(q) > cap) continue;
        pick.offer(q, rm.score + move_defends_king_zone(pos, q));
    }
    return pick.move;
}

namespace {

// advanced_piece_exchange_before_chase: the score floor and margin.
constexpr int ChaseExchangeFloor = -28839;
constexpr int ChaseExchangeMargin = 160;

// back_and_forth_avoided.
constexpr int BackAndForthFloor = -28799;
constexpr int BackAndForthMargin = 200;
constexpr int BackAndForthOwnGain = 199;

// first_rank_return_refusal.
constexpr int FirstRankFloor = -28819;
constexpr int FirstRankMargin = 180;
constexpr int FirstRankOwnGain = 299;
constexpr int FirstRankTacticBonus = 160;

// second_pawn_tempo_refusal.
constexpr int SecondTempoRank = 2;
constexpr int SecondTempoOwnGain = 199;
constexpr int SecondTempoMargin = 360;
constexpr int SecondTempoClockMargin = 850;
constexpr int SecondTempoCastling = 120;

// rook_file_unblocked.
constexpr int RookFileFloor = -28839;
constexpr int RookFileMargin = 160;

// double_step_en_passant_refused.
constexpr int DoubleStepMargin = 250;
constexpr int DoubleStepGain = 200;

}  // namespace

// ---------------------------------------------------------------------------
// Exchange the advanced piece rather than chase it with a pawn
// ---------------------------------------------------------------------------

Move advanced_piece_exchange_before_chase(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || kind_on(pos, chosen.from) != 'p' || !quiet(pos, chosen) || chosen.promotion)
        return NoMove;
    // The pawn move counts as a chase only if it leaves an enemy piece hanging.
    if (!ctx.facts(chosen).leaves_opponent_piece_hanging) return NoMove;
    const bool white = ctx.white();
    // The rank one step ahead of the pawn's destination, where its attacked squares lie.
    const int forward_rank = rank_of(chosen.to) + (white ? 1 : -1);
    // The base is raised to the floor before the margin is taken. Example: base −29000 gives a
    // window of −28999.
    const int window = std::max(ctx.base(chosen), ChaseExchangeFloor) - ChaseExchangeMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Candidates are trades that is_trade accepts for the n and b letters, scoring inside the
        // window and not losing on SEE.
        if (p == chosen || !is_trade(pos, p, "nb", "nb") || rm.score < window || ctx.see(p) < 0) continue;
        // The exchange must land on a square the pushed pawn would attack: the next file over, one
        // rank ahead.
        if (std::abs(file_of(p.to) - file_of(chosen.to)) != 1 || rank_of(p.to) != forward_rank) continue;
        // Relative rank 3 or lower, inside the mover's own half.
        if (relative_rank(p.to, white) > 3) continue;  // the mover's own half only
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// An immediate back-and-forth avoided
// ---------------------------------------------------------------------------

Move back_and_forth_avoided(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos) || !quiet(pos, chosen) || chosen.promotion) return NoMove;
    const std::vector<Move>& history = ctx.io.history;
    if (history.size() < 2) return NoMove;
    const Move& own_last = history[history.size() - 2];
    // Only a minor piece going straight back from where it came on our previous move.
    if (!is_minor(pos.board[chosen.from]) || chosen.from != own_last.to || chosen.to != own_last.from) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    // A move with tactical content, a hanging enemy piece or an own threat above 199 is kept.
    if (!calm(f) || f.leaves_opponent_piece_hanging || f.best_own_capture_after_null > BackAndForthOwnGain)
        return NoMove;
    const int window = std::max(ctx.base(chosen), BackAndForthFloor) - BackAndForthMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Any root move that passes safe_candidate and fits the window may replace the return.
        if (p == chosen || rm.score < window || !safe_candidate(ctx, p)) continue;
        pick.offer(rm.move, rm.score + move_defends_king_zone(pos, p));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// A passive return to the first rank refused
// ---------------------------------------------------------------------------

Move first_rank_return_refusal(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos) || !quiet(pos, chosen) || chosen.promotion) return NoMove;
    const bool white = ctx.white();
    const char mover = kind_on(pos, chosen.from);
    if (mover == 'k' || mover == 'p') return NoMove;
    // The move must end on the mover's first rank and start somewhere else.
    if (relative_rank(chosen.to, white) != 0 || relative_rank(chosen.from, white) == 0) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    if (!calm(f) || f.leaves_opponent_piece_hanging || f.best_own_capture_after_null > FirstRankOwnGain) return NoMove;
    // A return that defends the king zone is not passive.
    if (move_defends_king_zone(pos, chosen) >= 1) return NoMove;
    const int window = std::max(ctx.base(chosen), FirstRankFloor) - FirstRankMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Candidates that go to the first rank themselves are skipped.
        if (p == chosen || relative_rank(p.to, white) == 0 || rm.score < window) continue;
        if (!safe_candidate(ctx, p) || ctx.danger(p) > ctx.danger(chosen)) continue;
        const MoveFacts& fp = ctx.facts(p);
        const bool tactic = fp.creates_pin || fp.knight_fork || fp.double_attack;
        // A pin, fork or double attack adds 160 on top of the heuristic and prior scores.
        pick.offer(rm.move, rm.score + move_heuristic_score(pos, p) + move_prior_with_motifs(pos, p) +
                                (tactic ? FirstRankTacticBonus : 0));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// A second tempo of the same pawn refused
// ---------------------------------------------------------------------------

Move second_pawn_tempo_refusal(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos) || !quiet(pos, chosen) || chosen.promotion) return NoMove;
    const bool white = ctx.white();
    // Only pawn moves that the before-castling penalty marks as premature.
    if (kind_on(pos, chosen.from) != 'p' || premature_move_before_castling_penalty(pos, chosen) <= 0) return NoMove;
    // Relative rank 2 or more means the pawn has already left its starting rank: this is its
    // second tempo.
    if (relative_rank(chosen.from, white) < SecondTempoRank) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    if (!calm(f) || f.leaves_opponent_piece_hanging || f.best_own_capture_after_null > SecondTempoOwnGain)
        return NoMove;
    // After a search cut short the window widens from 360 to 850.
    const int window =
        floored(ctx.base(chosen) - (ctx.result.interrupted ? SecondTempoClockMargin : SecondTempoMargin));
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen) continue;
        const bool castles = is_castling_move(pos, p);
        const int d = development_bonus(pos, p);
        // Candidates must castle or carry a positive development bonus.
        if ((!castles && d <= 0) || rm.score < window) continue;
        if (ctx.gain_after(p) > SafeGain || ctx.facts(p).best_enemy_capture_after > SafeGain) continue;
        if (ctx.danger(p) > ctx.danger(chosen)) continue;
        // Castling adds 120, development counts double, and the opening bonus is added on top.
        pick.offer(rm.move, rm.score + (castles ? SecondTempoCastling : 0) + 2 * d + opening_move_bonus(pos, p));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// A rook file blocked by its own pawn
// ---------------------------------------------------------------------------

Move rook_file_unblocked(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos) || !quiet(pos, chosen) || chosen.promotion) return NoMove;
    const bool white = ctx.white();
    if (kind_on(pos, chosen.from) != 'r') return NoMove;
    // The square one step ahead of the rook's destination; an own pawn there blocks the file. The
    // range test guards the board index.
    const int front = chosen.to + forward_step(white);
    if (front < 0 || front > 63 || pos.board[front] != piece_of_side('p', white)) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    // A rook move with tactical content or a hanging enemy piece is kept.
    if (!calm(f) || f.leaves_opponent_piece_hanging) return NoMove;
    const int window = std::max(ctx.base(chosen), RookFileFloor) - RookFileMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || kind_on(pos, p.from) != 'r' || !quiet(pos, p) || p.promotion) continue;
        // Candidates are quiet rook moves that do not end behind their own pawn.
        if (rook_behind_own_pawn(pos, p) || rm.score < window) continue;
        if (ctx.gain_after(p) > SafeGain || ctx.line_loss(p) > LineLossBound) continue;
        pick.offer(rm.move, rm.score + move_heuristic_score(pos, p));
    }
    return pick.move;
}

// A pawn double step that allows an en passant reply is replaced by a root move within 250 that
// allows none, ranked by score alone.
Move double_step_en_passant_refused(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // The guard is is_real_move, not has_choice as in the other rules.
    if (!is_real_move(chosen) || in_check(pos) || kind_on(pos, chosen.from) != 'p' || !quiet(pos, chosen)) return NoMove;
    // Only a two-rank pawn step that leaves an en passant reply available.
    if (std::abs(rank_of(chosen.to) - rank_of(chosen.from)) != 2 || !en_passant_reply_available(pos, chosen))
        return NoMove;
    const int window = floored(ctx.base(chosen) - DoubleStepMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // A candidate that also allows an en passant reply is skipped.
        if (p == chosen || rm.score < window || en_passant_reply_available(pos, p)) continue;
        // The opponent's best gain after the candidate may reach 200.
        if (ctx.gain_after(p) > DoubleStepGain) continue;
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

}  // namespace tavofish
