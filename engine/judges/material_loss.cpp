#include "engine/judges/material_loss.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/look_ahead.h"
#include "engine/judges/move_facts.h"
#include "engine/board/movegen.h"
#include "engine/judges/tactics.h"
#include "engine/judges/minor_exchanges.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// Mate in the material-only look-ahead: far outside any material balance.
constexpr int MaterialMate = 30000;

// Plies of the minimax after the move.
constexpr int MaterialLookAheadDepth = 6;

// Below this a loss is noise; every loss reported is at least this much.
constexpr int SmallestLoss = 80;

// The opponent's capture gain after a quiet move from which its threat is
// worth a full look-ahead.
constexpr int ThreatLookAheadGain = 220;

// A replayed line cancels the loss after this many checks in a row that
// leave the opponent at most CheckReplyLimit replies.
constexpr int ChecksThatCancelLoss = 3;
constexpr int CheckReplyLimit = 4;

int captured_value(const Position& pos, const Move& m) {
    return (m.flags & MoveEnPassant) ? piece_value('p') : piece_value(pos.board[m.to]);
}

// Material-only minimax for the side `mover_white`, from the mover's point of
// view. Only captures, promotions and (in check) every evasion are examined;
// a side not in check may stand pat. A mate in one for either side ends the
// line at once, at every depth.
//
// The tree grows with every capture on the board, so it is searched with
// alpha-beta inside the window (alpha, beta), the stand-pat value serving as
// the first bound of a side not in check. Called with the full window it
// returns exactly the plain minimax value; captures of the most valuable
// pieces are tried first only to cut sooner.
int material_minimax(const Position& s, int depth, bool mover_white, int alpha, int beta) {
    const int sum = signed_material_for_side(mover_white, s);
    const bool mover_to_move = s.white_to_move == mover_white;
    // One generation serves the mate test and the moves examined.
    MoveList moves;
    generate_legal(s, moves);
    if (!find_mate_in_one(s, moves).is_none()) return mover_to_move ? MaterialMate : -MaterialMate;
    if (depth < 1) return sum;

    const bool checked = in_check(s);
    if (moves.empty()) {
        if (!checked) return sum;  // stalemate
        return mover_to_move ? -MaterialMate : MaterialMate;
    }

    // The examined moves, most valuable victim first (stable for equal ones).
    int order[MoveList::Capacity];
    int count = 0;
    for (int i = 0; i < moves.size(); ++i)
        if (checked || is_capture_or_promotion(s, moves[i])) order[count++] = i;
    std::stable_sort(order, order + count,
                     [&](int a, int b) { return captured_value(s, moves[a]) > captured_value(s, moves[b]); });

    if (mover_to_move) {
        int best = checked ? -MaterialMate : sum;
        if (best >= beta) return best;
        alpha = std::max(alpha, best);
        for (int i = 0; i < count; ++i) {
            const int v = material_minimax(position_after_move(s, moves[order[i]]), depth - 1, mover_white,
                                           alpha, beta);
            best = std::max(best, v);
            if (best >= beta) return best;
            alpha = std::max(alpha, best);
        }
        return best;
    }
    int best = checked ? MaterialMate : sum;
    if (best <= alpha) return best;
    beta = std::min(beta, best);
    for (int i = 0; i < count; ++i) {
        const int v =
            material_minimax(position_after_move(s, moves[order[i]]), depth - 1, mover_white, alpha, beta);
        best = std::min(best, v);
        if (best <= alpha) return best;
        beta = std::min(beta, best);
    }
    return best;
}

// The legal move of `pos` equal to `m` (squares and promotion), with the
// generator's flags; the no-move when there is none.
Move matching_legal_move(const Position& pos, const Move& m) {
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& x : moves)
        if (x == m) return x;
    return NoMove;
}

// The loss figure of the move before the line is looked at: 0 when the
// move's facts excuse it or nothing worth 80 is at stake.
int estimated_loss(const Position& pos, const Move& m, const MoveFacts& f) {
    const char kind = piece_kind(pos.board[m.from]);

    int recapture_loss = 0, threat_loss = 0, king_loss = 0, counter_gain = 0;
    if (f.is_capture) {
        const int lost = unanswered_material_loss_after_move(pos, m);
        recapture_loss = std::max(0, lost - f.captured_value);
    }
    if (!f.is_capture && f.best_enemy_capture_after >= ThreatLookAheadGain)
        threat_loss = unanswered_material_loss_after_move(pos, m);
    if (kind == 'k' && !f.gives_check) {
        // The opponent's best forcing check after the king move, less the
        // one it already had.
        const int after = best_check_sequence_gain(position_after_move(pos, m));
        if (in_check(pos)) {
            king_loss = std::max(0, after);
        } else {
            const int before = best_check_sequence_gain(position_after_null_move(pos));
            king_loss = std::max(0, after - before);
        }
    }
    const int pawn_loss = minor_move_pawn_recapture_loss(pos, m);
    if (!f.is_capture && !f.gives_check) counter_gain = attacked_piece_counter_capture_gain(pos, m);

    // Which moves are looked at further.
    const bool zero_test_passes = counter_gain || threat_loss || king_loss || pawn_loss;
    if (f.is_capture) {
        const bool cheap_minor_grab =
            (kind == 'n' || kind == 'b') && f.captured_value <= 100 && f.see <= -100;
        if (!cheap_minor_grab && recapture_loss < SmallestLoss && f.see > -81) return 0;
    } else if (f.gives_check) {
        if (!zero_test_passes) return 0;
    } else {
        // A quiet move with a tactical point of its own is only held to
        // account when one of the loss components shows something.
        const bool tactical_point = f.threatens_mate || f.knight_fork || f.prepares_pawn_fork ||
                                    f.pawn_push_uncovers_attack || f.pawn_capture_follow_up ||
                                    f.line_attack || f.forced_recapture_wins || f.has_follow_up ||
                                    f.mating_follow_up || f.moved_piece_attacks || f.battery_on_shelter;
        const bool winning_pin = f.creates_pin && f.leaves_opponent_piece_hanging &&
                                 f.best_own_capture_after_null >= 80 && f.best_enemy_capture_after <= 100;
        if ((tactical_point || winning_pin || f.best_own_capture_after_null > 319) && !zero_test_passes)
            return 0;
    }

    if (f.threatens_mate || f.mating_follow_up) return 0;
    if (minor_exchange_sequence_wins_protected_passer(pos, m) > 0) return 0;
    if (!f.is_capture) {
        // What the opponent could already take before the move is not this
        // move's loss, and neither is what our own threat wins back.
        const int standing = in_check(pos) ? 0 : best_capture_gain(position_after_null_move(pos));
        const int answered = std::max(f.best_own_capture_after_null, standing);
        recapture_loss = std::max(0, f.best_enemy_capture_after - answered);
    }
    int estimate = std::max({recapture_loss, threat_loss, king_loss, pawn_loss, counter_gain});
    if (f.is_capture && f.see < 0 && -f.see >= estimate) estimate = -f.see;
    return estimate < SmallestLoss ? 0 : estimate;
}

}  // namespace

int signed_material_for_side(bool white, const Position& pos) {
    return material_without_kings(pos.board, white) - material_without_kings(pos.board, !white);
}

int unanswered_material_loss_after_move(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion) return 0;
    const bool mover_white = pos.white_to_move;
    const Position after = position_after_move(pos, m);

    // Checks are forcing and not counted as losses, except a knight or
    // bishop check that the opponent can simply take.
    if (in_check(after)) {
        const char kind = piece_kind(pos.board[m.from]);
        if (is_capture(pos, m) || (kind != 'n' && kind != 'b')) return 0;
        MoveList replies;
        generate_legal(after, replies);
        const bool can_take = std::any_of(replies.begin(), replies.end(),
                                          [&](const Move& r) { return recaptures_on(after, r, m.to); });
        if (!can_take) return 0;
    }
    if (best_capture_gain(after) == 0) return 0;

    const int base = signed_material_for_side(mover_white, after);
    const int end =
        material_minimax(after, MaterialLookAheadDepth, mover_white, -MaterialMate - 1, MaterialMate + 1);
    return std::max(0, base - end);
}

int material_loss_along_line(const Position& pos, const Move& m, std::span<const Move> line) {
    if (!is_real_move(m) || m.promotion) return 0;
    return material_loss_along_line(pos, m, line, analyse_move_tactics(pos, m));
}

int material_loss_along_line(const Position& pos, const Move& m, std::span<const Move> line,
                             const MoveFacts& facts) {
    if (!is_real_move(m) || m.promotion) return 0;
    const int estimate = estimated_loss(pos, m, facts);
    if (estimate == 0) return 0;

    // Replay the move and the line. `lost` is the material the opponent has
    // taken on the line; `checks` counts the mover's checks in a row, once
    // that material is gone, that leave the opponent few replies.
    const bool mover_white = pos.white_to_move;
    const bool prepend = line.empty() || !(line.front() == m);
    Position s = pos;
    int lost = 0, checks = 0;
    for (std::size_t i = 0; i < line.size() + (prepend ? 1 : 0); ++i) {
        const Move& wanted = prepend ? (i == 0 ? m : line[i - 1]) : line[i];
        const Move x = matching_legal_move(s, wanted);
        if (x.is_none()) break;
        const bool mover_moves = s.white_to_move == mover_white;
        if (!mover_moves && is_capture(s, x)) lost += captured_value(s, x);
        make_move(s, x);
        if (!mover_moves) continue;

        const bool opponent_checked = in_check(s);
        const int replies = opponent_checked ? count_legal_moves(s) : 0;
        if (lost >= estimate) {
            if (opponent_checked && replies <= CheckReplyLimit) {
                if (++checks == ChecksThatCancelLoss) return 0;
            } else {
                checks = 0;
            }
        }
        if (opponent_checked && replies == 0) return 0;  // the opponent is mated
    }

    if (lost < estimate) return estimate;
    const int diff = signed_material_for_side(mover_white, pos) - signed_material_for_side(mover_white, s);
    return diff <= 0 ? 0 : std::max(diff, SmallestLoss);
}

}  // namespace tavofish
