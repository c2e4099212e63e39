#include "engine/knowledge/predicates.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/geometry.h"
#include "engine/knowledge/move_words.h"

namespace tavofish {

namespace {

// Colour complex around a castled king: per hole of one square colour, with
// and without the own bishop of that colour, with the enemy's, and when the
// enemy already attacks it; one colour counts from two holes on.
constexpr int HoleWithOwnBishop          = 4;
constexpr int HoleWithoutOwnBishop       = 8;
constexpr int HoleFacingEnemyBishop      = 2;
constexpr int AttackedHole               = 2;
constexpr int HolesForWeakColour         = 2;
constexpr int WeakColourCap              = 30;
constexpr int ColourComplexCap           = 44;

// Square colour: 1 for light squares (file + rank odd; a1 is dark).
constexpr int square_colour(int sq) { return (file_of(sq) + rank_of(sq)) & 1; }

// Walks the lines of the slider on `square` of the board after the move
// (directions `first` to `end` of the geometry order: rook lines, then
// bishop lines) and adds the pins and skewers it finds. A line whose front
// piece the slider already attacked from `origin` before the move is no new
// finding.
unsigned scan_lines(const Board& before, const Board& after, int origin, int square, bool white,
                    int first, int end) {
    unsigned found = 0;
    for (int d = first; d < end; ++d) {
        const SquareList& ray = Geo.ray[square][d];
        int front = -1;
        for (int i = 0; i < ray.count; ++i) {
            const int s = ray.squares[i];
            const char p = after[s];
            if (!p) continue;
            if (is_own_piece(p, white)) break;
            if (front < 0) {
                front = s;
                continue;
            }
            if (piece_attacks_square(before, origin, front)) break;
            const char f = after[front];
            if (piece_kind(p) == 'k') {
                found |= XRayPin;
            } else if (piece_kind(f) == 'k') {
                found |= XRaySkewer;
            } else if (piece_value(f) < piece_value(p)) {
                found |= XRayPin;
            } else if (piece_value(p) < piece_value(f)) {
                found |= XRaySkewer;
            }
            break;
        }
    }
    return found;
}

}  // namespace

unsigned move_creates_x_ray(const Position& before, const Position& after, const Move& m) {
    if (!is_real_move(m)) return 0;
    const char mover = before.board[m.from];
    if (!mover) return 0;
    const bool white = is_white_piece(mover);
    unsigned found = 0;

    const char slider = after.board[m.to];
    if (is_own_piece(slider, white)) {
        switch (piece_kind(slider)) {
            case 'b':
                found |= scan_lines(before.board, after.board, m.from, m.to, white, BishopDirFirst,
                                    BishopDirEnd);
                break;
            case 'r':
                found |= scan_lines(before.board, after.board, m.from, m.to, white, RookDirFirst,
                                    RookDirEnd);
                break;
            case 'q':
                found |= scan_lines(before.board, after.board, m.from, m.to, white, RookDirFirst,
                                    BishopDirEnd);
                break;
            default: break;
        }
    }

    if ((m.flags & MoveCastling) && piece_kind(mover) == 'k') {
        const int rank = rank_of(m.from);
        const bool king_side = file_of(m.to) > file_of(m.from);
        const int rook_from = make_square(king_side ? 7 : 0, rank);
        const int rook_to = make_square(king_side ? 5 : 3, rank);
        if (after.board[rook_to] == piece_of_side('r', white))
            found |= scan_lines(before.board, after.board, rook_from, rook_to, white, RookDirFirst,
                                RookDirEnd);
    }
    return found;
}

bool pawn_is_passed(const Board& b, int square, bool white) {
    if (square < 0 || square > 63) return false;
    const char enemy_pawn = piece_of_side('p', !white);
    const int file = file_of(square), forward = white ? 1 : -1;
    for (int r = rank_of(square) + forward; r >= 0 && r < 8; r += forward)
        for (int f = file - 1; f <= file + 1; ++f)
            if (f >= 0 && f < 8 && b[make_square(f, r)] == enemy_pawn) return false;
    return true;
}

bool pawn_is_passed(const Position& pos, int square, bool white) { return pawn_is_passed(pos.board, square, white); }

bool pawn_move_attacks_enemy_pawn(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return false;
    const char pawn = moving_piece(pos, m);
    if (piece_kind(pawn) != 'p' || (m.flags & MoveCapture) || pos.board[m.to]) return false;
    // The squares the pawn attacks from its new square lie ahead of it, so
    // the from-square it leaves is never one of them: the board before the
    // move answers for the board after it.
    const bool white = is_white_piece(pawn);
    const int rank = rank_of(m.to) + (white ? 1 : -1);
    if (rank < 0 || rank > 7) return false;
    for (int f = file_of(m.to) - 1; f <= file_of(m.to) + 1; f += 2)
        if (f >= 0 && f < 8 && pos.board[make_square(f, rank)] == piece_of_side('p', !white)) return true;
    return false;
}

int castled_king_colour_complex_score(const Position& pos, bool white) {
    const Board& b = pos.board;
    const int king = king_square(b, white);
    if (king < 0 || file_of(king) == 3 || file_of(king) == 4) return 0;
    if (relative_rank_number(king, white) > 2) return 0;

    // [colour][0] own bishop on that colour, [colour][1] enemy bishop.
    bool bishop_on[2][2] = {};
    for (int sq = 0; sq < 64; ++sq)
        if (piece_kind(b[sq]) == 'b') bishop_on[square_colour(sq)][piece_is_side(b[sq], white) ? 0 : 1] = true;

    const char own_pawn = piece_of_side('p', white);
    const int forward = white ? 1 : -1;
    int holes[2] = {}, attacked[2] = {};
    for (int step = 1; step <= 2; ++step) {
        const int r = rank_of(king) + step * forward;
        if (r < 0 || r > 7) continue;
        for (int f = file_of(king) - 1; f <= file_of(king) + 1; ++f) {
            if (f < 0 || f > 7) continue;
            const int sq = make_square(f, r);
            if (b[sq] == own_pawn || pawn_attacks_square(b, sq, white)) continue;
            ++holes[square_colour(sq)];
            if (is_square_attacked(b, sq, !white)) ++attacked[square_colour(sq)];
        }
    }
    int total = 0;
    for (int c = 0; c < 2; ++c) {
        if (holes[c] < HolesForWeakColour) continue;
        int score = holes[c] * (bishop_on[c][0] ? HoleWithOwnBishop : HoleWithoutOwnBishop);
        if (bishop_on[c][1]) score += holes[c] * HoleFacingEnemyBishop;
        score += attacked[c] * AttackedHole;
        total += std::min(score, WeakColourCap);
    }
    return std::min(total, ColourComplexCap);
}

}  // namespace tavofish
