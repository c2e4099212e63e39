/*
 * Scores one candidate move, or the position itself, by playing short lines on copied positions
 * and reading the material they leave. Each judge builds positions with position_after_move, or
 * with position_after_null_move to ask what the mover could do if the opponent passed. It
 * generates legal moves at each node and keeps only captures, checks or recaptures, scoring them
 * with static_exchange_value or with the balance helpers at the top. No state is shared between
 * calls and nothing is written back to the caller's position.
 */
#include "engine/judges/look_ahead.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/eval/pawns.h"
#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/judges/tactics.h"

namespace tavofish {

namespace {

// Seeds the running minima below and is larger than any material sum they can reach, so the first
// candidate always replaces it.
constexpr int Infinity = 32000;

// Material of `white` minus material of the other colour, kings left out.
int balance_without_kings(const Board& b, bool white) {
    return material_without_kings(b, white) - material_without_kings(b, !white);
}

// The same with kings counted; they cancel while both are on the board.
int balance_with_kings(const Board& b, bool white) {
    // Walks all board squares; empty squares hold 0 and add nothing, and each piece adds its value
    // with a sign set by its side.
    int sum = 0;
    for (char p : b)
        if (p) sum += piece_is_side(p, white) ? piece_value(p) : -piece_value(p);
    return sum;
}

// Largest exchange value among the side to move's captures, and the value
// of the piece the best of them takes (the larger one on equal exchange
// values). Captures that lose material are ignored; (0, 0) when none is left.
struct BestCapture {
    int gain = 0;
    int taken = 0;
};

int taken_value(const Position& pos, const Move& m) {
    // The pawn taken en passant is not on the destination square, which is empty, so its value is
    // given directly.
    if (m.flags & MoveEnPassant) return 100;
    return piece_value(pos.board[m.to]);  // a promotion onto an empty square takes 0
}

// Only the first non-losing capture may set the result with a gain of 0; the found flag tells that
// case apart from the zero-initialised default.
BestCapture best_capture_with_victim(const Position& pos) {
    MoveList moves;
    generate_legal(pos, moves);
    BestCapture best;
    bool found = false;
    for (const Move& c : moves) {
        if (!is_capture_or_promotion(pos, c)) continue;
        const int s = static_exchange_value(pos, c);
        if (s < 0) continue;
        const int v = taken_value(pos, c);
        if (!found || s > best.gain) {
            best = {s, v};
            found = true;
        } else if (s == best.gain) {
            best.taken = std::max(best.taken, v);
        }
    }
    return best;
}

// Largest exchange value among the side to move's captures, 0 when none is
// positive.
int best_positive_capture(const Position& pos) {
    MoveList moves;
    generate_legal(pos, moves);
    // Starting at 0 means a capture with a negative exchange value never lowers the result.
    int best = 0;
    for (const Move& c : moves)
        if (is_capture_or_promotion(pos, c)) best = std::max(best, static_exchange_value(pos, c));
    return best;
}

}  // namespace

// ---------------------------------------------------------------------------
// Exchange look-aheads
// ---------------------------------------------------------------------------

int forgone_capture_gain(const Position& pos, const Move& m) {
    if (!is_quiet_move(pos, m)) return 0;
    const Position after = position_after_move(pos, m);
    MoveList captures;
    // Captures are generated in the position before the move, since they are what the move
    // declines; the escape is then tested in `after`.
    generate_legal(pos, captures);
    int best = 0;
    for (const Move& c : captures) {
        // Promotions and en passant are left out, so only plain captures of a piece standing on
        // the destination square are judged.
        if (!is_capture_or_promotion(pos, c) || c.promotion || (c.flags & MoveEnPassant)) continue;
        const char target = pos.board[c.to];
        if (!target || piece_kind(target) == 'p') continue;
        const int d = static_exchange_value(pos, c);
        if (d < 220) continue;
        // Skips the capture when the piece on the target square after the move differs from the
        // one that could have been taken.
        if (after.board[c.to] != target) continue;  // our move took care of it

        // The target may step away; what it can win on its way out counts too.
        int escape = Infinity;
        bool can_move = false;
        MoveList replies;
        generate_legal(after, replies);
        for (const Move& q : replies) {
            if (q.from != c.to) continue;
            // Each reply from the target's square is a way for it to step away; `escape` is the
            // smallest exchange gain the mover still finds after any of them, so it reflects the
            // opponent's best escape.
            escape = std::min(escape, best_capture_gain(position_after_move(after, q)));
            can_move = true;
        }
        // A target with no legal move is not counted. Example: a rook worth 500 escapes and leaves
        // nothing to take, so 500 - max(0, 0) = 500.
        if (can_move) best = std::max(best, d - std::max(escape, 0));
    }
    return best;
}

int best_capture_gain_elsewhere(const Position& pos, const Move& m) {
    // A move with a negative square gives 0.
    if (m.from < 0 || m.to < 0) return 0;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    int best = 0;
    // Captures on the destination square are excluded; only gains elsewhere count, and negative
    // gains never lower the 0 start.
    for (const Move& r : replies)
        if (r.to != m.to && is_capture_or_promotion(after, r))
            best = std::max(best, static_exchange_value(after, r));
    return best;
}

int three_ply_capture_swing(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0 || m.promotion || !is_capture(pos, m)) return 0;
    const bool white = pos.white_to_move;
    // The balance is taken before the mover's own capture, so the swing nets what that capture
    // won. Example: queen against two pawns gives 700; after Qxd5 exd5 it is -100, and 700 -
    // (-100) = 800.
    const int base = balance_without_kings(pos.board, white);
    const Position after = position_after_move(pos, m);

    int worst = 0;
    MoveList replies;
    generate_legal(after, replies);
    // Only the opponent's non-losing captures are tried; if there are none the result stays 0, and
    // quiet replies are never looked at.
    for (const Move& r : replies) {
        if (!is_capture_or_promotion(after, r) || static_exchange_value(after, r) < 0) continue;
        const Position b = position_after_move(after, r);
        int d = balance_without_kings(b.board, white);  // we may decline to recapture
        MoveList ours;
        generate_legal(b, ours);
        for (const Move& p : ours) {
            if (!is_capture_or_promotion(b, p) || static_exchange_value(b, p) < 0) continue;
            const Position c = position_after_move(b, p);
            int f = balance_without_kings(c.board, white);  // and so may they
            MoveList theirs;
            generate_legal(c, theirs);
            for (const Move& q : theirs) {
                if (!is_capture_or_promotion(c, q) || static_exchange_value(c, q) < 0) continue;
                f = std::min(f, balance_without_kings(position_after_move(c, q).board, white));
            }
            // At our ply the better of stopping or recapturing is kept; at their ply the worse for
            // us. The outer maximum lets the opponent pick the reply that hurts most.
            d = std::max(d, f);
        }
        worst = std::max(worst, base - d);
    }
    return worst;
}

int double_attack_gain(const Position& pos, const Move& m) {
    if (!is_quiet_move(pos, m)) return 0;
    const Position after = position_after_move(pos, m);
    // A move that gives check returns 0 before any null move is played.
    if (in_check(after)) return 0;
    const Position again = position_after_null_move(after);
    MoveList moves;
    generate_legal(again, moves);
    int first = 0, second = 0;  // the two largest positive gains
    for (const Move& p : moves) {
        // Only captures by the piece on the destination square count, so a second attacker
        // elsewhere does not form the double attack.
        if (p.from != m.to || !is_capture_or_promotion(again, p)) continue;
        const int g = static_exchange_value(again, p);
        if (g <= 0) continue;
        // A gain equal to `first` lands in the else branch, so two equal targets of 500 both count
        // and give 500.
        if (g > first) {
            second = first;
            first = g;
        } else if (g > second) {
            second = g;
        }
    }
    return second;
}

int attacked_piece_counter_capture_gain(const Position& pos, const Move& m) {
    if (!is_quiet_move(pos, m)) return 0;
    const Position after = position_after_move(pos, m);
    if (in_check(after)) return 0;
    MoveList replies;
    generate_legal(after, replies);
    int best = 0;
    for (const Move& p : replies) {
        if (!is_capture_or_promotion(after, p)) continue;
        // Keeps only replies whose capturing piece stands on a square the moved piece attacks.
        if (!piece_attacks_square(after, m.to, p.from)) continue;
        const int c = static_exchange_value(after, p);
        if (c < 220) continue;
        const Position q = position_after_move(after, p);
        if (!find_mate_in_one(q).is_none()) continue;  // we mate instead
        // The net can be negative when the mover wins back more than was taken; `best` starts at 0
        // and ignores those.
        best = std::max(best, c - best_capture_gain(q));
    }
    return best;
}

int best_quiet_move_threat_gain(const Position& pos) {
    // A quiet move threatens only where it leaves an enemy piece hanging.
    return best_quiet_move_value(pos, [](const Position& after) {
        // `after` has the opponent to move, so the test looks at the opponent's pieces; the null
        // move then hands the turn back to score the mover's best capture.
        return side_has_hanging_piece(after) ? best_capture_gain(position_after_null_move(after)) : 0;
    });
}

bool side_has_hanging_piece(const Position& pos) {
    const bool white = pos.white_to_move;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = pos.board[sq];
        // Kings are skipped, and so is any piece below 320, which leaves pawns out as the test
        // tables show.
        if (!p || !piece_is_side(p, white) || piece_kind(p) == 'k' || piece_value(p) < 320) continue;
        const int attacker = least_valuable_attacker(pos, sq, !white);
        if (attacker < 0) continue;
        // The exchange is tried as a capture by the cheapest attacker even though the attacked
        // side is to move. Example: a knight attacked by a pawn gives 320 - 100 = 220, which meets
        // the 80 threshold.
        if (static_exchange_value(pos, Move(attacker, sq, 0, MoveCapture)) >= 80) return true;
    }
    return false;
}

int best_check_sequence_gain(const Position& pos) {
    const bool white = pos.white_to_move;
    const int base = balance_without_kings(pos.board, white);
    MoveList moves;
    generate_legal(pos, moves);
    int best = 0;
    for (const Move& m : moves) {
        const Position checked = position_after_move(pos, m);
        if (!in_check(checked)) continue;
        MoveList replies;
        generate_legal(checked, replies);
        // No replies means mate and is skipped; more than six replies count as not forcing enough.
        if (replies.empty() || replies.size() > 6) continue;
        int worst = Infinity;
        for (const Move& r : replies) {
            const Position b = position_after_move(checked, r);
            const int h = best_positive_capture(b);
            // Each reply is scored by the material change against the start plus the best capture
            // that follows; `worst` keeps the reply that defends best.
            worst = std::min(worst, balance_without_kings(b.board, white) - base + h);
        }
        best = std::max(best, worst);
    }
    return best;
}

int minor_move_pawn_recapture_loss(const Position& pos, const Move& m) {
    if (!is_quiet_move(pos, m)) return 0;
    const char kind = piece_kind(pos.board[m.from]);
    if (kind != 'n' && kind != 'b') return 0;
    // The moved piece and the pawn that recaptured, less what was taken back.
    const int lost = (kind == 'n' ? 320 : 335) + 100;
    const bool white = pos.white_to_move;
    const Position after = position_after_move(pos, m);

    int worst = 0;
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& p : replies) {
        if (!recaptures_on(after, p, m.to)) continue;
        const int taker = piece_value(after.board[p.from]);
        const Position b = position_after_move(after, p);
        MoveList ours;
        generate_legal(b, ours);
        for (const Move& q : ours) {
            // Our second step must be a recapture on the same square by one of our pawns; the
            // character tested depends on the mover's colour.
            if (!recaptures_on(b, q, m.to) || b.board[q.from] != (white ? 'P' : 'p')) continue;
            const Position d = position_after_move(b, q);
            MoveList theirs;
            generate_legal(d, theirs);
            for (const Move& r : theirs) {
                // One safe enemy recapture is enough to count the line, so the loop stops at the
                // first.
                if (recaptures_on(d, r, m.to) && static_exchange_value(d, r) >= 0) {
                    worst = std::max(worst, lost - taker);
                    break;
                }
            }
        }
    }
    return worst;
}

// ---------------------------------------------------------------------------
// Follow-ups and mate tests
// ---------------------------------------------------------------------------

bool move_threatens_mate_in_one(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0) return false;
    const Position after = position_after_move(pos, m);
    // A move that gives check is never reported as a threat.
    if (in_check(after)) return false;  // a check is not a threat
    return !find_mate_in_one(position_after_null_move(after)).is_none();
}

std::pair<int, int> quiet_move_follow_up_gain(const Position& pos, const Move& m) {
    if (!is_quiet_move(pos, m)) return {0, 0};
    const Position after = position_after_move(pos, m);
    if (in_check(after)) return {0, 0};
    const bool white = pos.white_to_move;
    // Kings are counted here; while both stand they cancel, so this matches the material balance.
    const int base = balance_with_kings(after.board, white);
    const Position again = position_after_null_move(after);
    // A capture of 320 or more already available after the pass makes the whole judge return zero
    // for both values.
    if (best_capture_gain(again) > 319) return {0, 0};  // a plain capture is counted elsewhere

    int best_gain = 0, best_value = 0;
    MoveList checks;
    generate_legal(again, checks);
    for (const Move& c : checks) {
        const Position checked = position_after_move(again, c);
        if (!in_check(checked)) continue;
        MoveList replies;
        generate_legal(checked, replies);
        // Mating checks, with no reply, and checks with more than four replies are skipped.
        if (replies.empty() || replies.size() > 4) continue;
        int worst = Infinity, worst_value = Infinity;
        for (const Move& r : replies) {
            const Position d = position_after_move(checked, r);
            const BestCapture cap = best_capture_with_victim(d);
            worst = std::min(worst, balance_with_kings(d.board, white) - base + cap.gain);
            // The taken value is minimised over the replies on its own, so it need not come from
            // the reply that set `worst`.
            worst_value = std::min(worst_value, cap.taken);
        }
        // Ties on gain are broken by the larger taken value.
        if (worst > best_gain || (worst == best_gain && worst_value > best_value)) {
            best_gain = worst;
            best_value = worst_value;
        }
    }
    return {best_gain, best_value};
}

bool losing_pawn_capture_mate_follow_up(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0 || m.promotion || !is_capture(pos, m)) return false;
    const char mover = piece_kind(pos.board[m.from]);
    // Only bishop, rook, queen or king captures are judged.
    if (mover != 'b' && mover != 'r' && mover != 'q' && mover != 'k') return false;
    const char victim = piece_kind(pos.board[m.to]);
    if (victim == 'n' || victim == 'b' || victim == 'r' || victim == 'q' || victim == 'k') return false;
    // The capture must lose at least 100 by exchange; for example Rxd7 with a rook on d8 defending
    // gives 100 - 500 = -400.
    if (static_exchange_value(pos, m) > -100) return false;

    const Position after = position_after_move(pos, m);
    MoveList recaptures;
    generate_legal(after, recaptures);
    for (const Move& r : recaptures) {
        if (!recaptures_on(after, r, m.to)) continue;
        const Position b = position_after_move(after, r);
        MoveList ours;
        generate_legal(b, ours);
        for (const Move& c : ours) {
            const Position d = position_after_move(b, c);
            if (!in_check(d)) continue;
            MoveList replies;
            generate_legal(d, replies);
            // A check with no replies is mate, which answers the question at once.
            if (replies.empty()) return true;
            if (replies.size() > 4) continue;
            bool all_mated = true;
            for (const Move& x : replies) {
                // After each reply the mover is to move again, so every reply must allow a mate in
                // one.
                if (find_mate_in_one(position_after_move(d, x)).is_none()) {
                    all_mated = false;
                    break;
                }
            }
            if (all_mated) return true;
        }
    }
    return false;
}

bool pinned_piece_moves_with_threat(const Position& before, const Position& after, const Move& m) {
    if (m.from < 0 || m.to < 0) return false;
    const char mover = before.board[m.from];
    if (!mover || piece_kind(mover) == 'k') return false;
    const bool white = is_white_piece(mover);
    const int v = piece_value(mover);

    // Straight lines first, then the diagonals; each walked both ways.
    constexpr int StepFile[4] = {1, 0, 1, 1};
    constexpr int StepRank[4] = {0, 1, 1, -1};
    // Returns the nearest occupied square from the mover's square in one direction, or -1 when the
    // edge comes first.
    auto first_piece = [&](int df, int dr) {
        int f = file_of(m.from) + df, r = rank_of(m.from) + dr;
        while (on_board(f, r)) {
            if (before.board[make_square(f, r)]) return make_square(f, r);
            f += df;
            r += dr;
        }
        return -1;
    };
    auto pins_along = [&](char slider, char shielded, bool diagonal) {
        const char k = piece_kind(slider);
        // The slider must match the line: a queen on either, a bishop on a diagonal, a rook on a
        // file or rank.
        const bool enemy_slider =
            slider && !piece_is_side(slider, white) && (k == 'q' || k == (diagonal ? 'b' : 'r'));
        const bool valuable_own = shielded && piece_is_side(shielded, white) &&
                                  piece_kind(shielded) != 'k' && piece_value(shielded) > v;
        return enemy_slider && valuable_own;
    };

    bool pinned = false;
    for (int d = 0; d < 4 && !pinned; ++d) {
        const int f = first_piece(StepFile[d], StepRank[d]);
        const int k = first_piece(-StepFile[d], -StepRank[d]);
        // A line that ends at the board edge on either side cannot hold a pin.
        if (f < 0 || k < 0) continue;
        const bool diagonal = d >= 2;
        // Both orders are tried, so the pinning slider may stand on either side of the mover.
        pinned = pins_along(before.board[f], before.board[k], diagonal) ||
                 pins_along(before.board[k], before.board[f], diagonal);
    }
    if (!pinned) return false;

    if (in_check(after)) return true;
    if (vacated_square_unmasks_attack(white, after, m.from)) return true;
    // Finally, any enemy non-king piece worth more than the mover and attacked from its new square
    // counts.
    for (int sq = 0; sq < 64; ++sq) {
        const char p = after.board[sq];
        if (p && !piece_is_side(p, white) && piece_kind(p) != 'k' && piece_value(p) > v &&
            piece_attacks_square(after, m.to, sq))
            return true;
    }
    return false;
}

bool attacks_immobile_piece(const Position& after, const Move& m, bool mover_white,
                            std::span<const Move> replies) {
    if (m.from < 0 || m.to < 0) return false;
    const char moved = after.board[m.to];
    // The moved piece is read from `after` and must belong to `mover_white`.
    if (!moved || !piece_is_side(moved, mover_white)) return false;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = after.board[sq];
        if (!p || piece_is_side(p, mover_white)) continue;
        const char k = piece_kind(p);
        if (k == 'p' || k == 'k') continue;
        if (!piece_attacks_square(after, m.to, sq)) continue;
        bool can_move = false;
        // Mobility comes only from the caller's reply list, which the test builds with
        // generate_legal on `after`.
        for (const Move& r : replies)
            if (r.from == sq) {
                can_move = true;
                break;
            }
        if (!can_move) return true;
    }
    return false;
}

bool king_catches_passed_pawn(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0 || !is_quiet_move(pos, m)) return false;
    const char pawn = pos.board[m.from];
    if (piece_kind(pawn) != 'p') return false;
    // Any piece other than a pawn or king makes the position not a pure pawn ending.
    for (char p : pos.board)
        if (p && piece_kind(p) != 'p' && piece_kind(p) != 'k') return false;

    const bool white = is_white_piece(pawn);
    const Position after = position_after_move(pos, m);
    const int file = file_of(m.to), rank = rank_of(m.to), step = white ? 1 : -1;

    // Passed, with nothing in its way to the last rank.
    for (int r = rank + step; r >= 0 && r < 8; r += step) {
        if (after.board[make_square(file, r)]) return false;
        for (int f = file - 1; f <= file + 1; ++f)
            if (f >= 0 && f < 8 && after.board[make_square(f, r)] == (white ? 'p' : 'P')) return false;
    }

    const int king = king_square(after.board, !white);
    if (king < 0) return false;
    const int promotion = make_square(file, white ? 7 : 0);
    const int distance = king_path_distance(after, king, promotion, !white);
    // Ranks run 0 to 7 from White's side. Example: a white pawn reaching e5 has rank 4 and needs 3
    // more steps; a king on a4 needs 4 moves to e8, and 4 <= 3 + 1 holds.
    const int to_go = white ? 7 - rank : rank;
    // The king is in time when it stands on the promotion square no later
    // than one move after the pawn would reach it.
    return distance <= to_go + 1;
}

}  // namespace tavofish
