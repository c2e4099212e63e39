#include "engine/board/board_bits.h"

#include "engine/board/squares.h"

namespace tavofish {

namespace {

// A few boards per thread: a node's questions alternate between its own
// board and a child's (a check after a move, a mate threat behind it), and
// each keeps its build while the other is asked about.
constexpr int MemoSlots = 4;

struct Memo {
    Board board[MemoSlots]{};
    BoardBits bits[MemoSlots]{BoardBits{Board{}}, BoardBits{Board{}}, BoardBits{Board{}}, BoardBits{Board{}}};
    int last = 0;
    int next = 0;

    int find(const Board& b) {
        if (board[last] == b) return last;
        for (int i = 0; i < MemoSlots; ++i)
            if (i != last && board[i] == b) return last = i;
        return -1;
    }

    BoardBits& store(const Board& b, const BoardBits& value) {
        const int slot = next;
        next = (slot + 1) % MemoSlots;
        board[slot] = b;
        bits[slot] = value;
        last = slot;
        return bits[slot];
    }
};

thread_local Memo memo;

void move_letter(BoardBits& bits, int sq, char letter, bool add) {
    const Bitboard b = square_bb(sq);
    if (add) {
        bits.slot[letter_slot(letter)] |= b;
        bits.slot[13] &= ~b;
        bits.occupied |= b;
    } else {
        bits.slot[letter_slot(letter)] &= ~b;
        bits.slot[13] |= b;
        bits.occupied &= ~b;
    }
}

}  // namespace

BoardBits board_bits_after_move(const BoardBits& before, const Position& pos, const Move& m) {
    // The same letters make_move writes: the mover leaves, what stood on the
    // target (or behind it, en passant) goes, the castling rook moves, and the
    // mover or its promotion lands.
    BoardBits bits = before;
    const Board& b = pos.board;
    const char moving = b[m.from], target = b[m.to];
    const bool white = is_white_piece(moving);
    move_letter(bits, m.from, moving, false);
    if (target) move_letter(bits, m.to, target, false);
    if (m.flags & MoveEnPassant) {
        const int behind = white ? m.to - 8 : m.to + 8;
        if (b[behind]) move_letter(bits, behind, b[behind], false);
    }
    if (m.flags & MoveCastling) {
        const CastlingRookMove rook_move = CastlingRookByKingTarget[m.to];
        const int corner = rook_move.from, rook_to = rook_move.to;
        if (corner >= 0 && b[corner]) {
            move_letter(bits, corner, b[corner], false);
            move_letter(bits, rook_to, b[corner], true);
        }
    }
    char placed = moving;
    if (m.promotion) {
        const char promo = piece_kind(m.promotion);
        placed = white ? char(promo - 'a' + 'A') : promo;
    }
    move_letter(bits, m.to, placed, true);
    return bits;
}

void remember_board_bits(const Board& b, const BoardBits& bits) {
    const int i = memo.find(b);
    if (i >= 0)
        memo.bits[i] = bits;
    else
        memo.store(b, bits);
}

const BoardBits& board_bits_of(const Board& b) {
    const int i = memo.find(b);
    if (i >= 0) return memo.bits[i];
    return memo.store(b, BoardBits(b));
}

}  // namespace tavofish
