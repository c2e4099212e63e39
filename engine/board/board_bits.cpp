#include "engine/board/board_bits.h"

namespace tavofish {

const BoardBits& board_bits_of(const Board& b) {
    // A few boards per thread: a node's questions alternate between its own
    // board and a child's (a check after a move, a mate threat behind it),
    // and each keeps its build while the other is asked about.
    constexpr int Slots = 4;
    struct Memo {
        Board board[Slots]{};
        BoardBits bits[Slots]{BoardBits{Board{}}, BoardBits{Board{}}, BoardBits{Board{}}, BoardBits{Board{}}};
        int last = 0;
        int next = 0;
    };
    thread_local Memo memo;
    if (memo.board[memo.last] == b) return memo.bits[memo.last];
    for (int i = 0; i < Slots; ++i) {
        if (i != memo.last && memo.board[i] == b) {
            memo.last = i;
            return memo.bits[i];
        }
    }
    const int slot = memo.next;
    memo.next = (slot + 1) % Slots;
    memo.board[slot] = b;
    memo.bits[slot] = BoardBits(b);
    memo.last = slot;
    return memo.bits[slot];
}

}  // namespace tavofish
