#include "engine/knowledge/move_words.h"

#include <string>

#include "engine/board/attacks.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"

namespace tavofish {

bool side_swapped_probe(const Position& pos, bool white_to_move, Position& out) {
    std::string fen = position_to_fen(pos);
    const std::size_t blank = fen.find(' ');
    if (blank == std::string::npos || blank + 1 >= fen.size()) return false;
    fen[blank + 1] = white_to_move ? 'w' : 'b';
    // set_fen refuses a text whose side not to move is in check, which is
    // what keeps a probe from letting a side capture the king; it loads every
    // field or none.
    return set_fen(out, fen);
}

bool probe_mover_moves_again(const Position& pos, const Move& m, Position& out) {
    if (!is_real_move(m) || !pos.board[m.from]) return false;
    return side_swapped_probe(position_after_move(pos, m), mover_is_white(pos, m), out);
}

bool probe_enemy_moves_first(const Position& pos, const Move& m, Position& out) {
    if (!is_real_move(m) || !pos.board[m.from]) return false;
    return side_swapped_probe(pos, !mover_is_white(pos, m), out);
}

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
