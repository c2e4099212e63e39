#include "engine/board/board_bits.h"

namespace tavofish {

const BoardBits& board_bits_of(const Board& b) {
    struct Memo {
        Board board{};
        BoardBits bits{Board{}};
    };
    thread_local Memo memo;
    if (memo.board != b) {
        memo.board = b;
        memo.bits = BoardBits(b);
    }
    return memo.bits;
}

}  // namespace tavofish
