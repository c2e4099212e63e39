/*
 * Rules that may replace the chosen move before the answer goes out. Each rule first tests the
 * chosen move against a pattern. When the pattern fires, it scans the search's root moves inside a
 * score window below the chosen move's base, scores each candidate that passes and lets a
 * CandidatePick keep the move to play. measure_exposures writes the exposure figures and the
 * learned queen rescue flag into the shared ChoiceState; propose_screen and propose_material_debt
 * read them later. The FirstHalfRows table binds each rule to a row number, flags, its info string
 * texts and the hooks that update shared state flags such as material_guard_fired, castled_by_rule
 * and pin_or_fork_played.
 */
#include "engine/choice/first_half_rules.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/king_safety_moves.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/choice/guard_rules.h"
#include "engine/choice/middlegame_rules.h"
#include "engine/choice/move_predicates.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_predicates.h"
#include "engine/knowledge/move_heuristic.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/opening_development.h"
#include "engine/uci/uci_engine.h"

namespace tavofish {

namespace {

// The most the opponent may win at once after a replacement, and the most a
// replacement may lose along its line.
constexpr int SafeGain = 100;
// safe_candidate reads both bounds together: gain_after at most 100 and line_loss at most 79.
// Several rules also test them directly on their candidates.
constexpr int LineLossBound = 79;

// heavy_piece_tempo_defence: the margins below the chosen move for a quiet
// move and for a grab, the king score a grab's answer needs, the caps of
// the value's terms.
constexpr int TempoQuietMargin = 180;
// Example with a chosen base of 50: a grab's window starts from 50 - 450 = -400 and a quiet move's
// from 50 - 180 = -130, before floored is applied.
constexpr int TempoGrabMargin = 450;
// A grab needs a candidate king score of at least this. A quiet chosen move needs only a positive
// king score.
constexpr int TempoGrabKingScore = 900;
// The enemy queen counts as near when its square distance to the own king is below this, so 3 or
// less.
constexpr int TempoQueenDistance = 4;
// The king score enters the value as k / 5 capped at 100, so any k of 500 or more adds the full
// 100.
constexpr int TempoKingScoreCap = 100;
// The own gain after a null move enters as a third of it, capped at 60. Any gain of 180 or more
// adds the full 60.
constexpr int TempoOwnGainCap = 60;
// A candidate whose best enemy capture afterwards exceeds this is skipped. Up to this bound, that
// capture is subtracted from the value.
constexpr int TempoEnemyGain = 200;

// two_rooks_recapture_kept: the loss that makes the two rooks' recapture worth keeping.
constexpr int TwoRooksLoss = 300;

// piece_recapture_before_shield_pawn and
// advanced_piece_exchange_before_chase: score floors and margins.
constexpr int ShieldRecaptureFloor = -28739;
// The window is max(base, floor) - margin, so a very low base is lifted to the floor first. For
// example, base -29000 gives -28739 - 260 = -28999.
constexpr int ShieldRecaptureMargin = 260;
// Same shape for the chase rule: base -29000 gives a window of -28839 - 160 = -28999.
constexpr int ChaseExchangeFloor = -28839;
constexpr int ChaseExchangeMargin = 160;

// shield_pawn_queen_counterattack: the queen's margin and its threat.
constexpr int CounterattackMargin = 260;
// The queen move must have an own capture after a null move of at least this. Half of that capture
// is then added to its value.
constexpr int CounterattackThreat = 300;

// castled_king_battery_blocker: what the pawn must win, the wing pawn's
// distance, the retreat margin and the knight's bonus near the square in
// front of the king.
constexpr int BatteryGrabSee = 100;
// The capturing pawn's exchange result must reach this before the battery rule looks further.
constexpr int BatteryPawnRank = 3;
// The storming enemy wing pawn must stand at least this far up from its own side, as relative_rank
// measures it.
constexpr int BatteryPawnReach = 5;
// The wing pawn's larger file or rank distance to the own king must be below this.
constexpr int BatteryBlockerDistance = 2;
// The blocker must stand within this square distance of the own king.
constexpr int BatteryMargin = 800;
// The chosen capture's base minus this gives the lowest score a blocker move may have.
constexpr int BatteryKnightBonus = 400;

// poisoned_wing_pawn_refusal.
constexpr int WingPawnFloor = -28499;
// The window is max(base, -28499) - 500. Only quiet replacements inside it are weighed.
constexpr int WingPawnMargin = 500;
// The king's file must lie within two files of the captured wing pawn's file.
constexpr int WingPawnFiles = 2;

// back_and_forth_avoided.
constexpr int BackAndForthFloor = -28799;
// A back-and-forth whose own capture after a null move exceeds 199 is left alone, as is one that
// leaves a piece hanging.
constexpr int BackAndForthMargin = 200;
constexpr int BackAndForthOwnGain = 199;

// first_rank_return_refusal.
constexpr int FirstRankFloor = -28819;
// The first-rank return is refused only while its own capture after a null move stays at 299 or
// below.
constexpr int FirstRankMargin = 180;
constexpr int FirstRankOwnGain = 299;
// Added to a candidate that creates a pin, a knight fork or a double attack.
constexpr int FirstRankTacticBonus = 160;

// rook_before_queen_entry.
constexpr int QueenEntryFloor = -28499;
// A chosen move that leaves an enemy piece hanging with an own capture of 300 or more keeps its
// place. The rule gives up then.
constexpr int QueenEntryMargin = 500;
constexpr int QueenEntryOwnGain = 300;

// heavy_piece_screen_kept: the exposure of a heavy piece and the margin of its screen.
constexpr int ScreenExposure = 500;
// The chosen move must carry an exposure of at least 500, as measured by measure_exposures.
// Candidates are then taken from 900 below its base.
constexpr int ScreenMargin = 900;

// The material debt row: the mate dangers that outweigh saved material.
constexpr int KingMoveDanger = 10000;
// KingMoveDanger refuses a material debt alternative only when the chosen move is a king move.
// MateDanger refuses it for any chosen move, and offered_piece_taken uses it too.
constexpr int MateDanger = 75000;

// offered_piece_taken.
constexpr int OfferedPieceFloorBound = -28398;
// A base below this bound sets the window to ScoreFloor outright. Otherwise the window is the base
// minus 600.
constexpr int OfferedPieceMargin = 600;
// A capture whose three-ply swing exceeds 79 is skipped even when its exchange wins the whole
// piece.
constexpr int OfferedPieceSwing = 79;

// second_pawn_tempo_refusal.
constexpr int SecondTempoRank = 2;
// The pushed pawn must start at relative rank 2 or higher, so it has already left its starting
// rank.
constexpr int SecondTempoOwnGain = 199;
constexpr int SecondTempoMargin = 360;
// Used instead of 360 when the search was cut short, which widens the window of development
// candidates.
constexpr int SecondTempoClockMargin = 850;
// Bonus added to a castling candidate's value.
constexpr int SecondTempoCastling = 120;

// rook_file_unblocked.
constexpr int RookFileFloor = -28839;
constexpr int RookFileMargin = 160;

// The learned queen rescue: the searched queen move's exposure, the chosen
// capture's exchange gain and its exposure.
constexpr int RescueBestExposure = 800;
// The chosen queen capture must win at least this by exchange. The searched queen move must be
// exposed to at least 800, and the chosen move to at most 200.
constexpr int RescueSee = 100;
constexpr int RescueChosenExposure = 200;

// A move is quiet when is_capture says it takes nothing. Promotion is tested separately by the
// callers.
bool quiet(const Position& pos, const Move& m) { return !is_capture(pos, m); }

// find_piece_square gives a negative square when the side has no queen.
bool has_enemy_queen(const Position& pos, bool white) {
    return find_piece_square(pos, piece_of_side('q', !white)) >= 0;
}

// The own king stands on its first two ranks.
bool king_at_home(const Position& pos, bool white) {
    // A missing king (negative square) counts as not at home. relative_rank 0 and 1 are the
    // mover's first two ranks.
    const int k = pos.king_of(white);
    // Both tests matter: a king on its third rank fails, and so does a position with no king.
    return k >= 0 && relative_rank(k, white) <= 1;
}

// The square is within one file and two ranks of the king.
bool near_king(int sq, int king) {
    // Example: king on g1 and square h3 differ by one file and two ranks, so the square is near.
    // h4 is three ranks away and is not near.
    return king >= 0 && std::abs(file_of(sq) - file_of(king)) <= 1 && std::abs(rank_of(sq) - rank_of(king)) <= 2;
}

// The common gate of the rules written here: a real chosen move with its
// flags and a choice of root moves.
bool has_choice(RuleContext& ctx, const Move& chosen) { return is_real_move(chosen) && ctx.root_count() >= 2; }

// Calm means the move gives no check and threatens no mate, per its facts.
bool calm(const MoveFacts& f) { return !f.gives_check && !f.threatens_mate; }

// Safe in the rules' usual sense: loses nothing at once (a capture), the
// opponent wins at most a pawn after it and its line loses less than 80.
bool safe_candidate(RuleContext& ctx, const Move& p) {
    // The capture test uses the flagged copy so the move's flags are known. A capture with a
    // negative exchange is rejected before the other two measures are paid for.
    if (is_capture(ctx.pos, ctx.with_flags(p)) && ctx.see(p) < 0) return false;
    return ctx.gain_after(p) <= SafeGain && ctx.line_loss(p) <= LineLossBound;
}

// The two-argument hooks receive the fired proposal. The one-argument unset matches the last slot
// of a row, the same slot that holds measure_exposures.
void clear_material_guard(SequenceCall& call, const Proposal&) { call.state.material_guard_fired = false; }
void set_material_guard(SequenceCall& call, const Proposal&) { call.state.material_guard_fired = true; }
void unset_material_guard(SequenceCall& call) { call.state.material_guard_fired = false; }

// Adapts a rule of the form (context, chosen move) to a row proposer. It reads the chosen move
// from the shared state and leaves the other Proposal fields at their defaults.
template <Move (*Rule)(RuleContext&, const Move&)>
Proposal plain(SequenceCall& call) {
    return {Rule(call.ctx, call.state.chosen)};
}

}  // namespace

// ---------------------------------------------------------------------------
// A heavy piece near the king attacked with tempo
// ---------------------------------------------------------------------------

Move heavy_piece_tempo_defence(RuleContext& ctx, const Move& chosen_move) {
    // Flags are attached first so the capture and promotion tests below see the move as played.
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // The rule stays silent on a single root move and when no_mate_score is false.
    if (!has_choice(ctx, chosen) || !ctx.no_mate_score()) return NoMove;
    const bool white = ctx.white();
    const MoveFacts& f = ctx.facts(chosen);
    bool grab = false;
    const char mover = kind_on(pos, chosen.from);
    // A grab is a capture of a pawn by a bishop, knight or queen. Any other capture ends the rule
    // at the next test.
    if (is_capture(pos, chosen) && kind_on(pos, chosen.to) == 'p' && (mover == 'b' || mover == 'n' || mover == 'q')) {
        const int king = pos.king_of(white);
        bool queen_near = false;
        // With no own king the loop never runs, so queen_near stays false and no grab is possible.
        for (int sq = 0; sq < 64 && king >= 0; ++sq)
            if (pos.board[sq] == piece_of_side('q', !white) && square_distance(sq, king) < TempoQueenDistance)
                queen_near = true;
        // A grab needs all four: an enemy queen near the king, at least one enemy rook, the own
        // king on its first two ranks, and at most 100 for the opponent's best capture afterwards.
        grab = queen_near && count_letter(pos.board, piece_of_side('r', !white)) > 0 && king_at_home(pos, white) &&
               f.best_enemy_capture_after <= SafeGain;
    }
    // Only a quiet move or a grab goes on. A promotion, a check or a mate threat keeps the chosen
    // move.
    if ((!quiet(pos, chosen) && !grab) || chosen.promotion || !calm(f)) return NoMove;
    const int window = floored(ctx.base(chosen) - (grab ? TempoGrabMargin : TempoQuietMargin));
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        // The chosen move itself and candidates below the window are never offered.
        if (p == chosen || rm.score < window) continue;
        const int k = minor_piece_move_king_score(pos, ctx.with_flags(p));
        // Every candidate needs a positive king score from minor_piece_move_king_score. Against a
        // grab it needs 900 or more.
        if (k <= 0 || (grab && k < TempoGrabKingScore)) continue;
        const MoveFacts& fp = ctx.facts(p);
        // The candidate must itself leave an enemy piece hanging, and cost at most 200 to the
        // opponent's best capture.
        if (!fp.leaves_opponent_piece_hanging || fp.best_enemy_capture_after > TempoEnemyGain) continue;
        // Example: k = 600 gives min(120, 100) = 100. With score 30, own gain 240 (80, capped to
        // 60) and enemy gain 100, the value is 100 + 30 + 60 - 100 = 90.
        pick.offer(p, std::min(k / 5, TempoKingScoreCap) + rm.score +
                          std::min(fp.best_own_capture_after_null / 3, TempoOwnGainCap) - fp.best_enemy_capture_after);
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// The two rooks' recapture kept
// ---------------------------------------------------------------------------

Move two_rooks_recapture_kept(RuleContext& ctx, const Move& chosen_move, int& loss) {
    // Reset first so the caller reads 0 whenever no replacement is returned.
    loss = 0;
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || !ctx.no_mate_score()) return NoMove;
    const int l = two_rooks_exchange_loss(pos, chosen);
    // Only an exchange loss of 300 or more makes the recapture worth keeping.
    if (l < TwoRooksLoss) return NoMove;
    // The window widens by the loss itself. A loss of 350 with base 20 lets candidates down to
    // -330 in, before floored.
    const int window = floored(ctx.base(chosen) - l);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Only quiet, non-promoting rook moves are candidates.
        if (p == chosen || kind_on(pos, p.from) != 'r' || !quiet(pos, p) || p.promotion || rm.score < window) continue;
        // A candidate must avoid any two-rooks loss and lose at most 79 along its line.
        if (two_rooks_exchange_loss(pos, p) >= 1 || ctx.line_loss(p) > LineLossBound) continue;
        pick.offer(rm.move, rm.score);
    }
    // The loss is reported only with a replacement. propose_two_rooks passes it as the proposal's
    // amount for the row's "{} cp" text.
    if (!pick.empty()) loss = l;
    return pick.move;
}

// ---------------------------------------------------------------------------
// A piece recaptures, not a shield pawn
// ---------------------------------------------------------------------------

Move piece_recapture_before_shield_pawn(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen)) return NoMove;
    const bool white = ctx.white();
    // The chosen move is a pawn taking a knight or bishop without losing the exchange, the same
    // trade shape the battery rule tests.
    if (!is_trade(pos, chosen, "p", "nb") || ctx.see(chosen) < 0) return NoMove;
    const int king = pos.king_of(white);
    // Needs the own king on its first rank and an enemy queen still on the board.
    if (king < 0 || relative_rank(king, white) != 0 || !has_enemy_queen(pos, white)) return NoMove;
    // Only a pawn that stands near the king counts as a shield pawn.
    if (!near_king(chosen.from, king)) return NoMove;

    // Example: base 100 gives a window of 100 - 260 = -160.
    const int window = std::max(ctx.base(chosen), ShieldRecaptureFloor) - ShieldRecaptureMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // A candidate is a minor piece capturing on the very square the pawn would take on.
        if (p == chosen || p.to != chosen.to || !is_minor(pos.board[p.from]) || !is_capture(pos, p)) continue;
        if (rm.score < window || ctx.see(p) < 0) continue;
        pick.offer(rm.move, rm.score);
    }
    // A root move inside the window wins. Only when none qualifies does the scan widen to every
    // legal move.
    if (!pick.empty()) return pick.move;
    // This fallback has no window. Each legal minor-piece recapture that does not lose the
    // exchange is scored by minus the static evaluation after it.
    for (const Move& l : ctx.legal()) {
        if (l.to != chosen.to || !is_minor(pos.board[l.from]) || !is_capture(pos, l) || ctx.see(l) < 0) continue;
        pick.offer(l, -ctx.searcher.evaluate(ctx.after(l)));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// Exchange the advanced piece rather than chase it with a pawn
// ---------------------------------------------------------------------------

Move advanced_piece_exchange_before_chase(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Only a quiet, non-promoting pawn push can be a chase.
    if (!has_choice(ctx, chosen) || kind_on(pos, chosen.from) != 'p' || !quiet(pos, chosen) || chosen.promotion)
        return NoMove;
    // The push must leave an enemy piece hanging, which is what makes it a chase.
    if (!ctx.facts(chosen).leaves_opponent_piece_hanging) return NoMove;
    const bool white = ctx.white();
    // The rank one step past the pawn's target. With the adjacent-file test below, the candidate
    // captures on a square the pushed pawn would attack. For example, a white pawn going to e5
    // points at d6 and f6.
    const int forward_rank = rank_of(chosen.to) + (white ? 1 : -1);
    const int window = std::max(ctx.base(chosen), ChaseExchangeFloor) - ChaseExchangeMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Candidates are knight-or-bishop for knight-or-bishop trades inside the window with a
        // non-negative exchange.
        if (p == chosen || !is_trade(pos, p, "nb", "nb") || rm.score < window || ctx.see(p) < 0) continue;
        if (std::abs(file_of(p.to) - file_of(chosen.to)) != 1 || rank_of(p.to) != forward_rank) continue;
        if (relative_rank(p.to, white) > 3) continue;  // the mover's own half only
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// The shield pawn kept; a queen counter-attack instead
// ---------------------------------------------------------------------------

Move shield_pawn_queen_counterattack(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Silent when in check, on a promotion or when no_mate_score is false.
    if (!has_choice(ctx, chosen) || in_check(pos) || chosen.promotion || !ctx.no_mate_score()) return NoMove;
    const bool white = ctx.white();
    // A retreat is a quiet minor-piece move away from a square the opponent attacks.
    const bool retreat =
        is_minor(pos.board[chosen.from]) && quiet(pos, chosen) && is_square_attacked(pos, chosen.from, !white);
    const bool shield_capture = is_trade(pos, chosen, "p", "nb");
    if (!retreat && !shield_capture) return NoMove;
    if (!has_enemy_queen(pos, white) || !king_at_home(pos, white)) return NoMove;
    // A shield capture must start near the king. A retreat need not.
    if (shield_capture && !near_king(chosen.from, pos.king_of(white))) return NoMove;
    const int window = floored(ctx.base(chosen) - CounterattackMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Candidates are quiet, non-promoting queen moves.
        if (p == chosen || kind_on(pos, p.from) != 'q' || !quiet(pos, p) || p.promotion || rm.score < window) continue;
        const MoveFacts& f = ctx.facts(p);
        // The queen move must leave an enemy piece hanging with an own capture of at least 300.
        if (!f.leaves_opponent_piece_hanging || f.best_own_capture_after_null < CounterattackThreat) continue;
        // Against a shield capture, the piece the pawn would have taken must still be under own
        // attack after the queen move.
        if (shield_capture && !is_square_attacked(ctx.after(p), chosen.to, white)) continue;
        const int z = move_defends_king_zone(pos, p);
        // The queen move must defend the king zone, add no danger over the chosen move and lose at
        // most 79 along its line.
        if (z < 1 || ctx.danger(p) > ctx.danger(chosen) || ctx.line_loss(p) > LineLossBound) continue;
        // Example: score 40, zone value 3 and own capture 300 give 40 + 6 + 150 = 196.
        pick.offer(rm.move, rm.score + 2 * z + f.best_own_capture_after_null / 2);
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// The castled king before a queen and rooks battery
// ---------------------------------------------------------------------------

namespace {

// The first own knight or bishop, near the own king, that stands first on
// one of an enemy queen's lines; -1 when there is none.
int battery_blocker(const Position& pos, bool white, int king) {
    // The eight file, rank and diagonal steps of a queen.
    constexpr int QueenLines[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    // Every enemy queen is scanned, and the first qualifying piece found is returned.
    for (int q = 0; q < 64; ++q) {
        if (pos.board[q] != piece_of_side('q', !white)) continue;
        for (const auto& d : QueenLines) {
            int f = file_of(q) + d[0], r = rank_of(q) + d[1];
            for (; on_board(f, r); f += d[0], r += d[1]) {
                const int sq = make_square(f, r);
                const char p = pos.board[sq];
                // Empty squares are skipped. The first occupied square decides the ray: an own
                // minor within two of the king is returned, anything else stops the ray.
                if (!p) continue;
                if (is_own_piece(p, white) && is_minor(p) && square_distance(sq, king) <= BatteryBlockerDistance)
                    return sq;
                break;
            }
        }
    }
    return -1;
}

}  // namespace

Move castled_king_battery_blocker(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Only a non-promoting capture can be a material grab, and never while in check.
    if (!has_choice(ctx, chosen) || in_check(pos) || !is_capture(pos, chosen) || chosen.promotion) return NoMove;
    if (!ctx.no_mate_score()) return NoMove;
    const bool white = ctx.white();
    // The grab must be a pawn taking a knight or bishop that wins at least 100 by exchange.
    if (!is_trade(pos, chosen, "p", "nb") || ctx.see(chosen) < BatteryGrabSee) return NoMove;
    const int king = pos.king_of(white);
    // A king still on the d or e file is left to other rules.
    if (!king_at_home(pos, white) || on_d_or_e_file(king)) return NoMove;
    const int king_file = file_of(king);
    // The capturing pawn must come from the king's file or an adjacent one.
    if (std::abs(file_of(chosen.from) - king_file) > 1) return NoMove;

    // A wing pawn of the opponent storming towards the king.
    const int edge = king_file >= 5 ? 7 : 0;
    // The edge is the h-file for a king on files f to h and the a-file otherwise. Only an enemy
    // pawn on that edge, advanced at least three ranks, can storm.
    bool storm = false;
    for (int rank = 0; rank < 8; ++rank) {
        const int sq = make_square(edge, rank);
        if (pos.board[sq] != piece_of_side('p', !white) || relative_rank(sq, !white) < BatteryPawnRank) continue;
        // Example: own king g1 and enemy pawn on h5 differ by 4 ranks and 1 file. The larger
        // figure, 4, is below 5, so the pawn storms.
        if (std::max(std::abs(rank - rank_of(king)), std::abs(king_file - edge)) < BatteryPawnReach) storm = true;
    }
    if (!storm) return NoMove;
    // Two enemy rooks on the king's wing.
    const bool queen_side = king_file <= 4;
    // Counts enemy rooks on files a to c for a queen-side king, or f to h otherwise. Fewer than
    // two means no battery.
    int rooks = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == piece_of_side('r', !white) && (queen_side ? file_of(sq) <= 2 : file_of(sq) >= 5)) ++rooks;
    if (rooks < 2) return NoMove;

    const int blocker = battery_blocker(pos, white, king);
    if (blocker < 0) return NoMove;
    // The square straight in front of the king must still hold an own pawn.
    const int front = king + forward_step(white);
    if (pos.board[front] != piece_of_side('p', white)) return NoMove;

    const int window = floored(ctx.base(chosen) - BatteryMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Only moves of the blocker piece count, and each must pass safe_candidate.
        if (p.from != blocker || rm.score < window || !safe_candidate(ctx, p)) continue;
        int value = rm.score + move_defends_king_zone(pos, p);
        const int df = std::abs(file_of(p.to) - file_of(front)), dr = std::abs(rank_of(p.to) - rank_of(front));
        // A knight landing a knight's jump from the square in front of the king gains 400. For
        // example, with the front square g2, landing on f4 or e3 qualifies.
        if (kind_on(pos, p.from) == 'n' && ((df == 1 && dr == 2) || (df == 2 && dr == 1))) value += BatteryKnightBonus;
        pick.offer(rm.move, value);
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// A poisoned wing pawn refused
// ---------------------------------------------------------------------------

Move poisoned_wing_pawn_refusal(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos) || !is_capture(pos, chosen) || chosen.promotion) return NoMove;
    const bool white = ctx.white();
    const int file = file_of(chosen.to);
    // The chosen move is a knight taking a pawn on the a, b, g or h file without losing the
    // exchange.
    if (!is_trade(pos, chosen, "n", "p") || ctx.see(chosen) < 0 || (file >= 2 && file <= 5)) return NoMove;
    const int king = pos.king_of(white);
    if (king < 0 || !has_enemy_queen(pos, white) || relative_rank(king, white) != 0) return NoMove;
    if (std::abs(file_of(king) - file) > WingPawnFiles) return NoMove;
    // The chosen capture's own king-zone defence is the bar every candidate must beat.
    const int z0 = move_defends_king_zone(pos, chosen);
    const int window = std::max(ctx.base(chosen), WingPawnFloor) - WingPawnMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || !quiet(pos, p) || rm.score < window) continue;
        const int z = move_defends_king_zone(pos, p);
        // A candidate must defend the king zone strictly better than the capture and pass both
        // safety bounds.
        if (z <= z0 || ctx.gain_after(p) > SafeGain || ctx.line_loss(p) > LineLossBound) continue;
        // Zone defence weighs four times over. For example, score 10 and zone 3 give 22.
        pick.offer(rm.move, rm.score + 4 * z);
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
    const std::vector<Move>& history = ctx.engine.history;
    // The second-to-last history entry is read as the mover's own previous move, so at least two
    // entries are needed.
    if (history.size() < 2) return NoMove;
    const Move& own_last = history[history.size() - 2];
    // Only a minor piece undoing its own last move exactly. For example, after Nf3-g5, the move
    // Ng5-f3 qualifies.
    if (!is_minor(pos.board[chosen.from]) || chosen.from != own_last.to || chosen.to != own_last.from) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    // A return that checks, threatens mate, leaves a piece hanging or keeps an own capture above
    // 199 is kept.
    if (!calm(f) || f.leaves_opponent_piece_hanging || f.best_own_capture_after_null > BackAndForthOwnGain)
        return NoMove;
    const int window = std::max(ctx.base(chosen), BackAndForthFloor) - BackAndForthMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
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
    // King and pawn moves are exempt. The rule targets a piece moving onto its first rank from
    // elsewhere.
    if (mover == 'k' || mover == 'p') return NoMove;
    if (relative_rank(chosen.to, white) != 0 || relative_rank(chosen.from, white) == 0) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    if (!calm(f) || f.leaves_opponent_piece_hanging || f.best_own_capture_after_null > FirstRankOwnGain) return NoMove;
    // A return that defends the king zone at all is kept.
    if (move_defends_king_zone(pos, chosen) >= 1) return NoMove;
    const int window = std::max(ctx.base(chosen), FirstRankFloor) - FirstRankMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // A candidate must not land on the first rank itself.
        if (p == chosen || relative_rank(p.to, white) == 0 || rm.score < window) continue;
        if (!safe_candidate(ctx, p) || ctx.danger(p) > ctx.danger(chosen)) continue;
        const MoveFacts& fp = ctx.facts(p);
        const bool tactic = fp.creates_pin || fp.knight_fork || fp.double_attack;
        // The candidate's score adds the heuristic score, the motif prior and the tactic bonus.
        pick.offer(rm.move, rm.score + move_heuristic_score(pos, p) + move_prior_with_motifs(pos, p) +
                                (tactic ? FirstRankTacticBonus : 0));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// A rook before the queen's entry square
// ---------------------------------------------------------------------------

Move rook_before_queen_entry(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos)) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    // A check or mate threat, or a hanging piece worth 300 or more, keeps the chosen move.
    if (!calm(f) || (f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= QueenEntryOwnGain))
        return NoMove;
    // The chosen move's own score for rooks before the queen's entry square. Each candidate must
    // exceed it.
    const int r0 = rook_move_queen_king_score(pos, chosen);
    const int window = std::max(ctx.base(chosen), QueenEntryFloor) - QueenEntryMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || rm.score < window) continue;
        const int r = rook_move_queen_king_score(pos, p);
        if (r <= r0 || ctx.gain_after(p) > SafeGain || ctx.line_loss(p) > LineLossBound) continue;
        if (ctx.danger(p) > ctx.danger(chosen)) continue;
        // The value is the entry score plus the root score. For example, r = 50 and score 20 give
        // 70.
        pick.offer(rm.move, r + rm.score);
    }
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
    // The larger of the opponent's gain and best capture after the chosen move, or 0 without a
    // real move. The screen row reads it.
    s.chosen_exposure =
        is_real_move(chosen) ? std::max(ctx.gain_after(chosen), ctx.facts(chosen).best_enemy_capture_after) : 0;
    // The searched best move's exposure also counts the threat after it.
    s.best_exposure = is_real_move(best) ? std::max({ctx.facts(best).best_enemy_capture_after, ctx.gain_after(best),
                                                     ctx.threat_after(best)})
                                         : 0;
    const Position& pos = ctx.pos;
    // Set only after the learned correction was accepted: a searched quiet queen move exposed to
    // 800 or more was replaced by a queen capture winning 100 or more with exposure at most 200.
    // propose_material_debt stands down when it is set.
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
    // chosen_exposure is the figure measure_exposures stored, passed in by propose_screen.
    if (!is_real_move(chosen) || !quiet(pos, chosen) || chosen_exposure < ScreenExposure) return NoMove;
    // A move that threatens mate in one keeps its place.
    if (ctx.threatens_mate_in_one(chosen)) return NoMove;
    // The square of the first heavy piece the opponent could take.
    const bool white = ctx.white();
    // The target of the first legal reply, in generation order, that lands on an own queen or
    // rook. -1 when no reply reaches one.
    int screened = -1;
    const Position& after = ctx.after(chosen);
    for (const Move& r : legal_moves(after)) {
        const char target = after.board[r.to];
        if (is_own_piece(target, white) && (piece_kind(target) == 'q' || piece_kind(target) == 'r')) {
            screened = r.to;
            break;
        }
    }
    const int window = floored(ctx.base(chosen) - ScreenMargin);
    const RootMove* pick = nullptr;
    bool pick_moves_screened = false;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        if (p == chosen || rm.score < window) continue;
        // Candidates must leave the opponent at most 100 by either measure.
        if (std::max(ctx.gain_after(p), ctx.facts(p).best_enemy_capture_after) > SafeGain) continue;
        const bool moves_screened = p.from == screened;
        // A candidate that does not move the screened piece beats one that does. Between equals
        // the higher score wins, and the first passing candidate is always taken.
        if (!pick || (pick_moves_screened && !moves_screened) ||
            (pick_moves_screened == moves_screened && rm.score > pick->score)) {
            pick = &rm;
            pick_moves_screened = moves_screened;
        }
    }
    return pick ? pick->move : NoMove;
}

// ---------------------------------------------------------------------------
// An offered enemy piece taken
// ---------------------------------------------------------------------------

Move offered_piece_taken(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos) || !quiet(pos, chosen) || chosen.promotion) return NoMove;
    // The chosen move must be quiet, non-promoting and calm. Since it is quiet, it can never be a
    // candidate itself.
    if (!calm(ctx.facts(chosen))) return NoMove;
    const int base = ctx.base(chosen);
    // Example: base 200 gives a window of -400. A base below -28398 opens the window to
    // ScoreFloor.
    const int window = base < OfferedPieceFloorBound ? ScoreFloor : base - OfferedPieceMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (!is_capture(pos, p) || rm.score < window) continue;
        int v = 0;
        // Only captures of a bishop, knight, queen or rook count. Any other victim is skipped.
        switch (kind_on(pos, p.to)) {
            case 'b': v = 335; break;
            case 'n': v = 320; break;
            case 'q': v = 900; break;
            case 'r': v = 500; break;
            default: continue;
        }
        // The exchange must win at least the victim's full value.
        if (ctx.see(p) < v || three_ply_capture_swing(pos, p) > OfferedPieceSwing) continue;
        // A capture that walks into mate danger is skipped when the chosen move did not.
        if (ctx.danger(chosen) < MateDanger && ctx.danger(p) >= MateDanger) continue;
        // The victim weighs three times over, so taking a queen adds 2700 to the root score.
        pick.offer(rm.move, rm.score + 3 * v);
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
    // Only a pawn push that premature_move_before_castling_penalty scores above zero is refused.
    if (kind_on(pos, chosen.from) != 'p' || premature_move_before_castling_penalty(pos, chosen) <= 0) return NoMove;
    if (relative_rank(chosen.from, white) < SecondTempoRank) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    if (!calm(f) || f.leaves_opponent_piece_hanging || f.best_own_capture_after_null > SecondTempoOwnGain)
        return NoMove;
    // Example: base 0 gives -360 after a complete search and -850 after one cut short.
    const int window =
        floored(ctx.base(chosen) - (ctx.result.interrupted ? SecondTempoClockMargin : SecondTempoMargin));
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen) continue;
        const bool castles = is_castling_move(pos, p);
        const int d = development_bonus(pos, p);
        // A candidate must castle or earn a positive development bonus.
        if ((!castles && d <= 0) || rm.score < window) continue;
        if (ctx.gain_after(p) > SafeGain || ctx.facts(p).best_enemy_capture_after > SafeGain) continue;
        if (ctx.danger(p) > ctx.danger(chosen)) continue;
        // Castling adds 120 and development counts twice.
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
    const int front = chosen.to + forward_step(white);
    // The square in front of the rook's target is range-checked before the board is read.
    if (front < 0 || front > 63 || pos.board[front] != piece_of_side('p', white)) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    if (!calm(f) || f.leaves_opponent_piece_hanging) return NoMove;
    const int window = std::max(ctx.base(chosen), RookFileFloor) - RookFileMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || kind_on(pos, p.from) != 'r' || !quiet(pos, p) || p.promotion) continue;
        // A candidate rook that would itself stand behind an own pawn is no better, so it is
        // skipped.
        if (rook_behind_own_pawn(pos, p) || rm.score < window) continue;
        if (ctx.gain_after(p) > SafeGain || ctx.line_loss(p) > LineLossBound) continue;
        pick.offer(rm.move, rm.score + move_heuristic_score(pos, p));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// The rows
// ---------------------------------------------------------------------------

namespace {

Proposal propose_two_rooks(SequenceCall& call) {
    Proposal p;
    // The loss goes into amount for the row's "{} cp" text.
    p.move = two_rooks_recapture_kept(call.ctx, call.state.chosen, p.amount);
    return p;
}

Proposal propose_castle_or_pawn(SequenceCall& call) {
    Proposal p{castle_or_take_advanced_pawn(call.ctx, call.state.chosen)};
    // other_line marks a pawn capture rather than castling, which matches the row's second text.
    p.other_line = is_real_move(p.move) && !is_castling_move(call.ctx.pos, p.move);
    return p;
}
// castled_by_rule is set only when castling fired. propose_material_debt then stands down.
void castled(SequenceCall& call, const Proposal& p) { call.state.castled_by_rule = !p.other_line; }

// Once set, the rows flagged NoPinOrForkPlayed and propose_material_debt stand down.
void pin_or_fork(SequenceCall& call, const Proposal&) { call.state.pin_or_fork_played = true; }

Proposal propose_screen(SequenceCall& call) {
    // Passes the exposure that measure_exposures stored for the chosen move.
    return {heavy_piece_screen_kept(call.ctx, call.state.chosen, call.state.chosen_exposure)};
}

// The material debt rule, refused when saving the material walks into a
// mate.
Proposal propose_material_debt(SequenceCall& call) {
    const ChoiceState& s = call.state;
    // Any earlier castling, pin or fork, imposed advanced pawn capture or learned queen rescue
    // silences the debt row.
    if (s.pin_or_fork_played || s.castled_by_rule || s.forced_advanced_pawn_capture || s.learned_queen_rescue)
        return {};
    // When a real reference move exists and is the chosen move, the debt row stays silent.
    if (is_real_move(s.reference) && s.chosen == s.reference) return {};
    Proposal p;
    p.move = material_debt_alternative(call.ctx, s.chosen, p.amount);
    if (!is_real_move(p.move)) return {};
    RuleContext& ctx = call.ctx;
    // Example: alternative danger 80000 against chosen danger 5000 is refused, since 80000 reaches
    // 75000 and exceeds 5000. For a chosen king move, 10000 already suffices.
    const int alternative_danger = ctx.danger(p.move);
    const bool king_move = is_real_move(s.chosen) && kind_on(ctx.pos, s.chosen.from) == 'k';
    if (((alternative_danger >= KingMoveDanger && king_move) || alternative_danger >= MateDanger) &&
        ctx.danger(s.chosen) < alternative_danger) {
        p.move = NoMove;
        // refused tells the caller the rule fired but was turned down, unlike a plain empty
        // proposal.
        p.refused = true;
    }
    return p;
}

Proposal propose_safe_activity(SequenceCall& call) { return {safe_activity_alternative(call.ctx, call.state.chosen)}; }
// The stored move is what the AfterSafeActivity row that follows depends on.
void safe_activity(SequenceCall& call, const Proposal& p) { call.state.safe_activity_move = p.move; }

// Reuses the material debt alternative, without propose_material_debt's stand-down and mate
// checks.
Proposal propose_activity_debt(SequenceCall& call) {
    Proposal p;
    p.move = material_debt_alternative(call.ctx, call.state.chosen, p.amount);
    return p;
}

}  // namespace

// Rows are listed by number. The numberless row holding only measure_exposures sits after row 40,
// so the exposures and the rescue flag are stored before rows 41 and 42 read them. Row 52 appears
// twice, the second run only after safe activity.
const std::array<SequenceRow, 32> FirstHalfRows = {{
    {24, 0, plain<heavy_piece_tempo_defence>,
     "info string defense active: pièce lourde proche du roi attaquée avec tempo par ", nullptr, nullptr, nullptr},
    {25, 0, plain<forcing_checks_defence_move>, "info string defense active: menace d echecs forces choisie par ",
     nullptr, nullptr, nullptr},
    {26, 0, plain<rook_shuttle_alternative>, "info string finale de tours: navette passive évitée; roi activé par ",
     nullptr, nullptr, nullptr},
    {27, 0, propose_two_rooks,
     "info string tactique des deux tours: abandon de recapture de {} cp refuse; liaison preservee par ", nullptr,
     nullptr, nullptr},
    {28, 0, plain<piece_recapture_before_shield_pawn>,
     "info string securite du roi: reprise par piece preferee au pion du bouclier par ", nullptr, nullptr, nullptr},
    {29, 0, plain<advanced_piece_exchange_before_chase>,
     "info string activite: piece avancee echangee avant une simple chasse de pion par ", nullptr, nullptr, nullptr},
    {30, 0, propose_castle_or_pawn, "info string ouverture: roque prioritaire avant prise de pion par ",
     "info string finale: pion avancé capturé avant une défense passive par ", castled, nullptr},
    {31, 0, plain<shield_pawn_queen_counterattack>,
     "info string securite du roi: pion du bouclier conserve; contre-attaque de dame par ", nullptr, nullptr, nullptr},
    {32, 0, plain<castled_king_battery_blocker>,
     "info string securite du roque: prise materielle refusee devant une batterie dame-tours; bloqueur replie par ",
     nullptr, nullptr, nullptr},
    {33, 0, plain<keep_rooks_instead_of_rook_check_capture>,
     "info string finale lourde: liquidation RxP+ sans gain refusée; tours conservées par ", nullptr, nullptr, nullptr},
    {34, 0, plain<poisoned_wing_pawn_refusal>, "info string securite du roi: pion d aile empoisonne refuse; defense par ",
     nullptr, nullptr, nullptr},
    {35, 0, plain<back_and_forth_avoided>, "info string activite: aller-retour immediat de piece evite par ", nullptr,
     nullptr, nullptr},
    {36, NoLearnedCorrection, plain<pin_or_fork_first>,
     "info string activite tactique: clouage ou fourchette joue a la premiere occasion par ", nullptr, pin_or_fork,
     nullptr},
    {37, 0, plain<first_rank_return_refusal>, "info string activite: retour passif sur la premiere rangee refuse par ",
     nullptr, nullptr, nullptr},
    {38, 0, plain<rook_before_queen_entry>,
     "info string securite active: tour placee devant la case d entree de la dame par ", nullptr, nullptr, nullptr},
    {39, 0, plain<keep_last_rook_alternative>, "info string contre-jeu final: dernière tour conservée par ", nullptr,
     nullptr, nullptr},
    {40, 0, plain<keep_king_shield_alternative>,
     "info string securite du roi finale: avance du bouclier refusee; renfort par ", nullptr, nullptr, nullptr},
    {0, AlsoOnForcedMove, nullptr, "", nullptr, nullptr, measure_exposures},
    {41, AlsoOnForcedMove, propose_screen, "info string securite materielle finale: ecran de piece lourde conserve par ",
     nullptr, set_material_guard, unset_material_guard},
    {42, AlsoOnForcedMove, propose_material_debt,
     "info string hierarchie materielle finale: abandon de {} cp refuse; alternative ",
     "info string hierarchie materielle finale refusee: materiel non sauve au prix du mat", set_material_guard,
     nullptr},
    {43, 0, plain<premature_pawn_chase_alternative>,
     "info string ouverture finale: sécurité matérielle conservée; développement par ", nullptr, clear_material_guard,
     nullptr},
    {44, NoPinOrForkPlayed, plain<offered_piece_taken>, "info string materiel concret final: piece adverse offerte prise par ",
     nullptr, clear_material_guard, nullptr},
    {45, NoPinOrForkPlayed, plain<save_attacked_piece_first>,
     "info string securite active finale: piece attaquee sauvee avant un tempo lent par ", nullptr,
     clear_material_guard, nullptr},
    {46, NoPinOrForkPlayed, plain<second_pawn_tempo_refusal>,
     "info string ouverture finale: deuxieme tempo du meme pion refuse; developpement par ", nullptr,
     clear_material_guard, nullptr},
    {47, NoPinOrForkPlayed, plain<avoid_central_liquidation_alternative>,
     "info string ouverture finale: liquidation centrale avec echange des dames et perte du roque refusee; "
     "developpement par ",
     nullptr, clear_material_guard, nullptr},
    {48, NoPinOrForkPlayed, plain<free_central_pawn_capture>,
     "info string ouverture finale: pion central gratuit pris avant un tempo d aile par ", nullptr,
     clear_material_guard, nullptr},
    {49, OpensGroup | InGroup, plain<bishop_pair_keeping_alternative>,
     "info string paire de fous finale: echange volontaire fou contre cavalier refuse; developpement par ", nullptr,
     clear_material_guard, nullptr},
    {50, InGroup, plain<castling_instead_of_king_walk>,
     "info string securite du roi finale: marche volontaire du roi central refusee; roque par ", nullptr,
     clear_material_guard, nullptr},
    {51, InGroup, plain<rook_file_unblocked>,
     "info string activite des tours: colonne bloquee par son propre pion refusee; colonne active par ", nullptr,
     clear_material_guard, nullptr},
    {52, InGroup | NoLearnedCorrection, propose_safe_activity,
     "info string activite sure: colonne, diagonale ou avant-poste prefere sans dette materielle par ", nullptr,
     safe_activity, nullptr},
    {52, InGroup | AfterSafeActivity, propose_activity_debt,
     "info string activite refusee: dette materielle de {} cp; alternative ", nullptr, set_material_guard,
     unset_material_guard},
    {53, InGroup, plain<keep_queen_near_king_alternative>,
     "info string securite du roi: dame adverse proche; eloignement calme de la dame refuse par ", nullptr,
     clear_material_guard, nullptr},
}};

}  // namespace tavofish
