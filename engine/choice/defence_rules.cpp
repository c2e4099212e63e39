/*
 * Implements the king-safety and active-defence rules that second-guess the chosen move after a
 * search. Each rule widens the chosen move with ctx.with_flags and returns NoMove unless the
 * chosen move and the position fit its pattern. It then sets a score window below the chosen
 * move's base value and walks the root moves, or in one fallback the legal moves. A CandidatePick,
 * or a LeastKeyRoot for the forced-mate rule, keeps the best-valued candidate. The rules read the
 * position and ask the RuleContext for move facts, dangers and exchange values; the thresholds are
 * the per-rule constants above.
 */
#include "engine/choice/defence_rules.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/choice/move_predicates.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_predicates.h"
#include "engine/judges/assessment.h"
#include "engine/judges/king_safety_moves.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// heavy_piece_tempo_defence: the margins below the chosen move for a quiet
// move and for a grab, the king score a grab's answer needs, the caps of
// the value's terms.
constexpr int TempoQuietMargin = 180;
constexpr int TempoGrabMargin = 450;
constexpr int TempoGrabKingScore = 900;
constexpr int TempoQueenDistance = 4;
constexpr int TempoKingScoreCap = 100;
constexpr int TempoOwnGainCap = 60;
constexpr int TempoEnemyGain = 200;

// piece_recapture_before_shield_pawn: the score floor and margin.
constexpr int ShieldRecaptureFloor = -28739;
constexpr int ShieldRecaptureMargin = 260;

// shield_pawn_queen_counterattack: the queen's margin and its threat.
constexpr int CounterattackMargin = 260;
constexpr int CounterattackThreat = 300;

// castled_king_battery_blocker: what the pawn must win, the wing pawn's
// distance, the retreat margin and the knight's bonus near the square in
// front of the king.
constexpr int BatteryGrabSee = 100;
constexpr int BatteryPawnRank = 3;
constexpr int BatteryPawnReach = 5;
constexpr int BatteryBlockerDistance = 2;
constexpr int BatteryMargin = 800;
constexpr int BatteryKnightBonus = 400;

// poisoned_wing_pawn_refusal.
constexpr int WingPawnFloor = -28499;
constexpr int WingPawnMargin = 500;
constexpr int WingPawnFiles = 2;

// rook_before_queen_entry.
constexpr int QueenEntryFloor = -28499;
constexpr int QueenEntryMargin = 500;
constexpr int QueenEntryOwnGain = 300;

// forced_queen_activity.
constexpr int QueenActivityFarMargin = 300;
constexpr int QueenActivityMargin = 64;
constexpr int QueenActivityFollowUp = 150;
constexpr int QueenActivityTarget = 100;
constexpr int QueenActivityFollowUpCap = 400;
constexpr int QueenActivityTargetCap = 160;

// defensive_minor_preferred.
constexpr int DecorativeCandidate = 3999;
constexpr int DecorativeOwnGain = 199;
constexpr int DefensiveMargin = 120;
constexpr int DefensiveCandidate = 9000;
constexpr int DefensiveScale = 100;

// forced_mate_avoided.
constexpr int ForcedMateDanger = 75000;
constexpr int MateByChecksLimit = 6;
constexpr int MateSeverityBase = 90000;
constexpr int MateSeverityPerMove = 1000;

// The own king stands on its first two ranks.
bool king_at_home(const Position& pos, bool white) {
    const int k = pos.king_of(white);
    // A missing king (-1) counts as away from home; relative rank 0 or 1 means the side's first
    // two ranks.
    return k >= 0 && relative_rank(k, white) <= 1;
}

// Any enemy queen on the board counts; a negative square means none stands.
bool has_enemy_queen(const Position& pos, bool white) {
    return find_piece_square(pos, piece_of_side('q', !white)) >= 0;
}

// The square is within one file and two ranks of the king.
bool near_king(int sq, int king) {
    // Without a king (-1) no square is near. Example: with the king on g1, f3 is one file and two
    // ranks away and counts, while e2 is two files away and does not.
    return king >= 0 && std::abs(file_of(sq) - file_of(king)) <= 1 && std::abs(rank_of(sq) - rank_of(king)) <= 2;
}

}  // namespace

// ---------------------------------------------------------------------------
// A heavy piece near the king attacked with tempo
// ---------------------------------------------------------------------------

Move heavy_piece_tempo_defence(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || !ctx.no_mate_score()) return NoMove;
    const bool white = ctx.white();
    const MoveFacts& f = ctx.facts(chosen);
    bool grab = false;
    const char mover = kind_on(pos, chosen.from);
    // grab turns on only for a pawn capture by a bishop, knight or queen, with an enemy queen
    // within distance 3 of our king, an enemy rook still on the board, our king on its first two
    // ranks and an opponent reply worth at most SafeGain.
    if (is_capture(pos, chosen) && kind_on(pos, chosen.to) == 'p' && (mover == 'b' || mover == 'n' || mover == 'q')) {
        const int king = pos.king_of(white);
        bool queen_near = false;
        for (int sq = 0; sq < 64 && king >= 0; ++sq)
            if (pos.board[sq] == piece_of_side('q', !white) && square_distance(sq, king) < TempoQueenDistance)
                queen_near = true;
        grab = queen_near && count_letter(pos.board, piece_of_side('r', !white)) > 0 && king_at_home(pos, white) &&
               f.best_enemy_capture_after <= SafeGain;
    }
    // Past this line the chosen move is a quiet move or a qualifying grab, never a promotion, and
    // its facts are calm.
    if ((!quiet(pos, chosen) && !grab) || chosen.promotion || !calm(f)) return NoMove;
    // A grab may be replaced by a move up to 450 below its base, a quiet move only by one up to
    // 180 below.
    const int window = floored(ctx.base(chosen) - (grab ? TempoGrabMargin : TempoQuietMargin));
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        if (p == chosen || rm.score < window) continue;
        const int k = minor_piece_move_king_score(pos, ctx.with_flags(p));
        // A candidate must raise our king score at all, and against a grab by at least 900.
        if (k <= 0 || (grab && k < TempoGrabKingScore)) continue;
        const MoveFacts& fp = ctx.facts(p);
        // It must also leave an opponent piece hanging while the opponent's best capture stays at
        // or under 200.
        if (!fp.leaves_opponent_piece_hanging || fp.best_enemy_capture_after > TempoEnemyGain) continue;
        // Example: king score 300 gives 60, an own gain of 240 after a null move gives 80 capped
        // to 60, so a root score of -50 with an enemy capture of 20 is valued 60 - 50 + 60 - 20 =
        // 50.
        pick.offer(p, std::min(k / 5, TempoKingScoreCap) + rm.score +
                          std::min(fp.best_own_capture_after_null / 3, TempoOwnGainCap) - fp.best_enemy_capture_after);
    }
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
    // The chosen move must be the pawn-for-minor trade that is_trade tests for, and must not lose
    // material by exchange.
    if (!is_trade(pos, chosen, "p", "nb") || ctx.see(chosen) < 0) return NoMove;
    const int king = pos.king_of(white);
    // Only with our king on its back rank, an enemy queen present and the capturing pawn within
    // one file and two ranks of the king, so that the pawn belongs to its shield.
    if (king < 0 || relative_rank(king, white) != 0 || !has_enemy_queen(pos, white)) return NoMove;
    if (!near_king(chosen.from, king)) return NoMove;

    // Flooring the base at -28739 keeps the window at or above -28999 however low the base is; a
    // base of 40 gives a window of -220.
    const int window = std::max(ctx.base(chosen), ShieldRecaptureFloor) - ShieldRecaptureMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Candidates are knight or bishop captures on the same square, tested on the flagged move
        // but returned as the plain root move.
        if (p == chosen || p.to != chosen.to || !is_minor(pos.board[p.from]) || !is_capture(pos, p)) continue;
        if (rm.score < window || ctx.see(p) < 0) continue;
        pick.offer(rm.move, rm.score);
    }
    // Root moves win whenever any qualifies; legal moves are scanned only when none did.
    if (!pick.empty()) return pick.move;
    for (const Move& l : ctx.legal()) {
        if (l.to != chosen.to || !is_minor(pos.board[l.from]) || !is_capture(pos, l) || ctx.see(l) < 0) continue;
        // These moves carry no search score, so they are ranked by the negated static evaluation
        // of the position after them.
        pick.offer(l, -ctx.searcher.evaluate(ctx.after(l)));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// The shield pawn kept; a queen counter-attack instead
// ---------------------------------------------------------------------------

Move shield_pawn_queen_counterattack(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || in_check(pos) || chosen.promotion || !ctx.no_mate_score()) return NoMove;
    const bool white = ctx.white();
    // A retreat is a quiet minor-piece move off a square the opponent attacks.
    const bool retreat =
        is_minor(pos.board[chosen.from]) && quiet(pos, chosen) && is_square_attacked(pos, chosen.from, !white);
    const bool shield_capture = is_trade(pos, chosen, "p", "nb");
    if (!retreat && !shield_capture) return NoMove;
    if (!has_enemy_queen(pos, white) || !king_at_home(pos, white)) return NoMove;
    // A shield capture counts only when the capturing pawn stands near the king.
    if (shield_capture && !near_king(chosen.from, pos.king_of(white))) return NoMove;
    const int window = floored(ctx.base(chosen) - CounterattackMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || kind_on(pos, p.from) != 'q' || !quiet(pos, p) || p.promotion || rm.score < window) continue;
        const MoveFacts& f = ctx.facts(p);
        if (!f.leaves_opponent_piece_hanging || f.best_own_capture_after_null < CounterattackThreat) continue;
        // Against a shield capture our side must still attack, after the queen move, the square
        // the pawn would have taken on.
        if (shield_capture && !is_square_attacked(ctx.after(p), chosen.to, white)) continue;
        const int z = move_defends_king_zone(pos, p);
        // The queen move must defend the king's zone, raise the danger no higher than the chosen
        // move does and lose no more than LineLossBound.
        if (z < 1 || ctx.danger(p) > ctx.danger(chosen) || ctx.line_loss(p) > LineLossBound) continue;
        // Example: score 10, zone defence 3 and an own gain of 400 give 10 + 6 + 200 = 216.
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
    // The eight rook and bishop directions a queen moves along.
    constexpr int QueenLines[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int q = 0; q < 64; ++q) {
        if (pos.board[q] != piece_of_side('q', !white)) continue;
        for (const auto& d : QueenLines) {
            int f = file_of(q) + d[0], r = rank_of(q) + d[1];
            // Walks one ray out from the queen; only the first piece met can be the blocker.
            for (; on_board(f, r); f += d[0], r += d[1]) {
                const int sq = make_square(f, r);
                const char p = pos.board[sq];
                if (!p) continue;
                if (is_own_piece(p, white) && is_minor(p) && square_distance(sq, king) <= BatteryBlockerDistance)
                    return sq;
                // Any other first piece, own or enemy, ends the ray.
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
    if (!has_choice(ctx, chosen) || in_check(pos) || !is_capture(pos, chosen) || chosen.promotion) return NoMove;
    if (!ctx.no_mate_score()) return NoMove;
    const bool white = ctx.white();
    // The pawn grab must win at least 100 by exchange to be second-guessed.
    if (!is_trade(pos, chosen, "p", "nb") || ctx.see(chosen) < BatteryGrabSee) return NoMove;
    const int king = pos.king_of(white);
    // The king must be on its first two ranks and off the d- and e-files.
    if (!king_at_home(pos, white) || on_d_or_e_file(king)) return NoMove;
    const int king_file = file_of(king);
    if (std::abs(file_of(chosen.from) - king_file) > 1) return NoMove;

    // A wing pawn of the opponent storming towards the king.
    const int edge = king_file >= 5 ? 7 : 0;
    bool storm = false;
    // The storm is looked for on the edge file of the king's wing: the h-file for a king on f to
    // h, the a-file otherwise.
    for (int rank = 0; rank < 8; ++rank) {
        const int sq = make_square(edge, rank);
        // Only pawns at least on their owner's fourth rank (relative rank 3) storm.
        if (pos.board[sq] != piece_of_side('p', !white) || relative_rank(sq, !white) < BatteryPawnRank) continue;
        // The file term is fixed per king: 1 for a king on g against the h-file, 2 for a king on c
        // against the a-file; a pawn five or more ranks from the king does not count.
        if (std::max(std::abs(rank - rank_of(king)), std::abs(king_file - edge)) < BatteryPawnReach) storm = true;
    }
    if (!storm) return NoMove;
    // Two enemy rooks on the king's wing.
    const bool queen_side = king_file <= 4;
    // The king is never on d or e here, so queen_side splits rooks on files a to c from rooks on f
    // to h.
    int rooks = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == piece_of_side('r', !white) && (queen_side ? file_of(sq) <= 2 : file_of(sq) >= 5)) ++rooks;
    if (rooks < 2) return NoMove;

    const int blocker = battery_blocker(pos, white, king);
    if (blocker < 0) return NoMove;
    // The king is on its first two ranks, so the square in front is on the board; it must hold our
    // own pawn.
    const int front = king + forward_step(white);
    if (pos.board[front] != piece_of_side('p', white)) return NoMove;

    const int window = floored(ctx.base(chosen) - BatteryMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Candidates are the blocker's own moves within 800 of the chosen move that pass
        // safe_candidate; the chosen pawn move can never be one.
        if (p.from != blocker || rm.score < window || !safe_candidate(ctx, p)) continue;
        int value = rm.score + move_defends_king_zone(pos, p);
        const int df = std::abs(file_of(p.to) - file_of(front)), dr = std::abs(rank_of(p.to) - rank_of(front));
        // A knight landing a knight's jump from the front square covers it: with our king on g1
        // and front g2, Ne1, Ne3, Nf4 or Nh4 gain 400.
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
    // The chosen move is a knight taking a pawn on the a-, b-, g- or h-file without losing by
    // exchange.
    if (!is_trade(pos, chosen, "n", "p") || ctx.see(chosen) < 0 || (file >= 2 && file <= 5)) return NoMove;
    const int king = pos.king_of(white);
    if (king < 0 || !has_enemy_queen(pos, white) || relative_rank(king, white) != 0) return NoMove;
    // Our king stands on its back rank, an enemy queen remains and the pawn is at most two files
    // from the king.
    if (std::abs(file_of(king) - file) > WingPawnFiles) return NoMove;
    // The chosen move's own zone defence is the bar each candidate must beat.
    const int z0 = move_defends_king_zone(pos, chosen);
    // The -28499 floor keeps the window at or above -28999.
    const int window = std::max(ctx.base(chosen), WingPawnFloor) - WingPawnMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || !quiet(pos, p) || rm.score < window) continue;
        const int z = move_defends_king_zone(pos, p);
        if (z <= z0 || ctx.gain_after(p) > SafeGain || ctx.line_loss(p) > LineLossBound) continue;
        // Zone defence weighs four times: a move 30 lower with zone value 10 beats one with zone
        // value 2 (s + 10 against s + 8).
        pick.offer(rm.move, rm.score + 4 * z);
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
    // A chosen move that is not calm, or that already threatens 300 or more by leaving an opponent
    // piece hanging, is left alone.
    if (!calm(f) || (f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= QueenEntryOwnGain))
        return NoMove;
    // The chosen move's own rook score is the bar; candidates of any kind are scored the same way
    // and only those above it survive.
    const int r0 = rook_move_queen_king_score(pos, chosen);
    const int window = std::max(ctx.base(chosen), QueenEntryFloor) - QueenEntryMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || rm.score < window) continue;
        const int r = rook_move_queen_king_score(pos, p);
        if (r <= r0 || ctx.gain_after(p) > SafeGain || ctx.line_loss(p) > LineLossBound) continue;
        // Nor may a candidate raise the danger above the chosen move's.
        if (ctx.danger(p) > ctx.danger(chosen)) continue;
        pick.offer(rm.move, r + rm.score);
    }
    return pick.move;
}

Move forced_queen_activity(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Only a non-checking quiet minor-piece move is replaced; has_choice is not consulted here.
    if (!is_real_move(chosen) || !is_minor(pos.board[chosen.from]) || !quiet(pos, chosen) || ctx.gives_check(chosen))
        return NoMove;
    const bool white = ctx.white();
    // Both queens must be on the board, whichever side is to move.
    if (count_letter(pos.board, 'Q') == 0 || count_letter(pos.board, 'q') == 0) return NoMove;
    const int king = pos.king_of(white);
    if (king < 0 || relative_rank(king, white) > 1) return NoMove;
    const int base = ctx.base(chosen);
    const int enemy_first_rank = white ? 7 : 0;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || kind_on(pos, p.from) != 'q' || rm.score < ScoreFloor) continue;
        // A queen move along the enemy's back rank may trail the base by 300, any other by 64:
        // with a base of 0, a queen move at -10 qualifies and one at -65 does not.
        const bool along_back_rank = rank_of(p.from) == enemy_first_rank && rank_of(p.to) == enemy_first_rank;
        if (rm.score < base - (along_back_rank ? QueenActivityFarMargin : QueenActivityMargin)) continue;
        const MoveFacts& f = ctx.facts(p);
        // The queen move must be safe and set up a follow-up worth at least 150 that takes at
        // least 100.
        if (f.best_enemy_capture_after > SafeGain || f.follow_up_gain < QueenActivityFollowUp ||
            f.follow_up_capture_value < QueenActivityTarget)
            continue;
        // Example: follow-up 500 capped to 400, score -10, and a target of 120 against an own gain
        // of 90 giving 120, for 510 in all.
        pick.offer(rm.move, std::min(f.follow_up_gain, QueenActivityFollowUpCap) + rm.score +
                                std::min(std::max(f.follow_up_capture_value, f.best_own_capture_after_null),
                                         QueenActivityTargetCap));
    }
    return pick.move;
}

Move defensive_minor_preferred(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || in_check(pos) || !quiet(pos, chosen) || !is_minor(pos.board[chosen.from]))
        return NoMove;
    const bool white = ctx.white();
    // Only with no enemy queen and at least two of our knights and bishops.
    if (count_letter(pos.board, piece_of_side('q', !white)) > 0) return NoMove;
    if (count_letter(pos.board, piece_of_side('n', white)) + count_letter(pos.board, piece_of_side('b', white)) < 2)
        return NoMove;
    const CriticalAssessment& a = ctx.assessment();
    const MoveFacts& f = ctx.facts(chosen);
    // The chosen move must look decorative: a candidate score above 3999 or an own gain above 199
    // after a null move keeps it.
    if (score_candidate(ctx.searcher.eval, pos, chosen, f, a) > DecorativeCandidate ||
        f.best_own_capture_after_null > DecorativeOwnGain)
        return NoMove;
    const int window = floored(ctx.base(chosen) - DefensiveMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // Candidates are quiet minor-piece moves within 120 of the chosen move: with a base of 0,
        // one at -100 qualifies and one at -121 does not. The chosen move is not excluded, but its
        // candidate score of at most 3999 fails the 9000 bar.
        if (!is_minor(pos.board[p.from]) || !quiet(pos, p) || rm.score < window) continue;
        const MoveFacts& fp = ctx.facts(p);
        if (fp.best_enemy_capture_after > SafeGain) continue;
        const int s = score_candidate(ctx.searcher.eval, pos, p, fp, a);
        if (s < DefensiveCandidate) continue;
        // A candidate score of 9500 adds 95 to the root score.
        pick.offer(rm.move, rm.score + s / DefensiveScale);
    }
    return pick.move;
}

Move forced_mate_avoided(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Acts only when the chosen move's danger reaches 75000.
    if (!is_real_move(chosen) || ctx.danger(chosen) < ForcedMateDanger) return NoMove;
    // A danger of 75000 or more with a mate by checks found in n moves scores 90000 - 1000n, so a
    // mate in 2 gives 88000 and one in 6 gives 84000; any other move scores its danger.
    auto severity = [&](const Move& m) {
        const int d = ctx.danger(m);
        if (d >= ForcedMateDanger) {
            const int n = ctx.mate_by_checks_length(m, MateByChecksLimit);
            if (n > 0) return MateSeverityBase - MateSeverityPerMove * std::min(n, MateByChecksLimit);
        }
        return d;
    };
    const int s0 = severity(chosen);
    const bool king_move = kind_on(pos, chosen.from) == 'k';
    LeastKeyRoot<int> pick;
    // The least severity a move of danger d can have: a mate by checks
    // found within the limit costs at least the base less the longest mate.
    auto least_severity = [&](int d) {
        return d >= ForcedMateDanger ? std::min(d, MateSeverityBase - MateSeverityPerMove * MateByChecksLimit) : d;
    };
    for (const RootMove& rm : ctx.roots()) {
        // Each severity may prove a mate by checks: an unfinished scan past
        // the choice's deadline keeps the chosen move.
        if (ctx.out_of_time()) return NoMove;
        // A move that can be no less severe than the chosen move, or than the
        // pick so far, changes nothing: its mate by checks is not looked for.
        const int least = least_severity(ctx.danger(rm.move));
        if (least >= s0 || (!pick.empty() && least > pick.key)) continue;
        const int s = severity(rm.move);
        // Only strictly less severe moves qualify.
        if (s >= s0) continue;
        // Against a chosen king move, a non-king move qualifies only when it leaves a severity of
        // 0 or less; other king moves need only be less severe.
        if (king_move && s > 0 && kind_on(pos, rm.move.from) != 'k') continue;
        pick.offer(rm, s);
    }
    return pick.move();
}

}  // namespace tavofish
