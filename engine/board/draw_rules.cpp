#include "engine/board/draw_rules.h"

#include "engine/board/board_bits.h"

namespace tavofish {

bool is_repetition_draw(const Position& pos) {
    if (pos.halfmove_clock < 8 || pos.history_count < 9) return false;
    const int last = pos.history_count - 1;
    const std::uint64_t current = pos.history_key(last);
    // Only positions with the same side to move, after the last pawn move or
    // capture and since the history was last reset, can repeat this one.
    const int window = last < pos.halfmove_clock ? last : pos.halfmove_clock;
    int occurrences = 1;
    for (int i = 2; i <= window; i += 2) {
        if (pos.history_key(last - i) == current && ++occurrences >= 3) return true;
    }
    return false;
}

bool is_insufficient_material(const Board& board) {
    int minors = 0, knights = 0;
    bool light_bishop = false, dark_bishop = false;
    for (int sq = 0; sq < 64; ++sq) {
        switch (piece_kind(board[sq])) {
            case 'p': case 'r': case 'q':
                return false;
            case 'n':
                ++minors;
                ++knights;
                break;
            case 'b':
                ++minors;
                if (((sq & 7) + (sq >> 3)) % 2) light_bishop = true; else dark_bishop = true;
                break;
            default:
                break;
        }
    }
    if (minors < 2) return true;
    return knights == 0 && !(light_bishop && dark_bishop);
}

bool has_non_pawn_piece(const Board& board) {
    for (char p : board) {
        char k = piece_kind(p);
        if (k == 'n' || k == 'b' || k == 'r' || k == 'q') return true;
    }
    return false;
}

bool is_draw_by_rule(const Position& pos) {
    if (pos.halfmove_clock >= 100) return true;
    if (is_repetition_draw(pos)) return true;
    // A pawn, rook or queen anywhere is enough material: the carried
    // bitboards answer that without reading the board.
    const BoardBits& bits = pos.bits;
    if (bits.kinds[SlotPawn] | bits.kinds[SlotRook] | bits.kinds[SlotQueen]) return false;
    return is_insufficient_material(pos.board);
}

}  // namespace tavofish
