#include "engine/judges/x_rays.h"

#include "engine/board/attacks.h"
#include "engine/board/geometry.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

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

}  // namespace tavofish
