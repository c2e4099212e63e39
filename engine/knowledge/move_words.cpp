#include "engine/knowledge/move_words.h"

#include "engine/board/attacks.h"
#include "engine/board/geometry.h"

namespace tavofish {

bool gives_check(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return false;
    Board b = pos.board;
    char piece = b[m.from];
    if (!piece) return false;
    const bool white = is_white_piece(piece);
    b[m.from] = 0;

    if (m.flags & MoveEnPassant) b[white ? m.to - 8 : m.to + 8] = 0;
    if ((m.flags & MoveCastling) && piece_kind(piece) == 'k') {
        const int rank = rank_of(m.from);
        const bool king_side = file_of(m.to) == 6;
        const int rook_from = make_square(king_side ? 7 : 0, rank);
        const int rook_to = make_square(king_side ? 5 : 3, rank);
        b[rook_to] = b[rook_from];
        b[rook_from] = 0;
    }
    if (m.promotion) piece = piece_of_side(piece_kind(m.promotion), white);
    b[m.to] = piece;

    // The position keeps its kings' squares; a board a recogniser changed by
    // hand may not match them, and is then scanned.
    const char enemy_king = piece_of_side('k', !white);
    int king = pos.king_of(!white);
    if (king < 0 || king > 63 || b[king] != enemy_king) king = king_square(b, !white);
    if (king < 0) return false;
    if (piece_attacks_square(b, m.to, king)) return true;

    // Lines from the king: a discovered check, the castled rook, or a line
    // opened by the pawn that was taken en passant.
    for (int d = 0; d < 8; ++d) {
        const bool straight = d < RookDirEnd;
        const SquareList& ray = Geo.ray[king][d];
        for (int i = 0; i < ray.count; ++i) {
            const char p = b[ray.squares[i]];
            if (!p) continue;
            if (piece_is_side(p, white)) {
                const char k = piece_kind(p);
                if (k == 'q' || k == (straight ? 'r' : 'b')) return true;
            }
            break;
        }
    }
    return false;
}

}  // namespace tavofish
