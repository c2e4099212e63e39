#include "engine/board/board_bits.h"

namespace tavofish {

BoardBits::BoardBits(const Board& b) : kinds{}, colours{}, occupied(occupied_bits(b)) {
    // Two sets of slots, filled by alternate pieces and joined at the end,
    // so that runs of one kind (a row of pawns) do not wait on each other's
    // update. Slot 12 (a letter that is no piece) is left in `occupied`.
    Bitboard even[13] = {}, odd[13] = {};
    for (Bitboard o = occupied; o;) {
        const int sq = pop_lsb(o);
        even[letter_slot(b[sq])] |= square_bb(sq);
        if (!o) break;
        const int next = pop_lsb(o);
        odd[letter_slot(b[next])] |= square_bb(next);
    }
    for (int k = 0; k < 6; ++k) {
        const Bitboard white = even[k] | odd[k], black = even[k + 6] | odd[k + 6];
        kinds[k] = white | black;
        colours[0] |= white;
        colours[1] |= black;
    }
}

}  // namespace tavofish
