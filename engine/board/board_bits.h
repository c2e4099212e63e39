#pragma once

// Bitboards of a board of letters by colour and kind, built from the
// occupied squares alone, for the routines that ask many attack questions about one
// board (legality, static exchange, checks). Nothing here allocates.

#include <array>
#include <cstdint>

#include "engine/board/bitboards.h"
#include "engine/board/position.h"

namespace tavofish {

// Kind index of the bitboards: pawns, knights, bishops, rooks, queens, kings.
enum PieceSlot { SlotPawn, SlotKnight, SlotBishop, SlotRook, SlotQueen, SlotKing };

namespace board_bits_detail {

// Letter to slot: White's pieces 0..5, Black's 6..11, any other letter 12
// (it still blocks lines), an empty square 13.
constexpr std::array<std::uint8_t, 256> build_letter_slots() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = 12;
    t[0] = 13;
    const char letters[12] = {'P', 'N', 'B', 'R', 'Q', 'K', 'p', 'n', 'b', 'r', 'q', 'k'};
    for (int i = 0; i < 12; ++i) t[static_cast<unsigned char>(letters[i])] = std::uint8_t(i);
    return t;
}

inline constexpr std::array<std::uint8_t, 256> LetterSlots = build_letter_slots();

}  // namespace board_bits_detail

// The letters of rank `rank` as one word, the a-file in the low byte.
inline std::uint64_t rank_letters(const Board& b, int rank) {
    std::uint64_t w = 0;
    for (int j = 0; j < 8; ++j) w |= std::uint64_t(static_cast<unsigned char>(b[8 * rank + j])) << (8 * j);
    return w;
}

// The slot of a letter: 0..5 White, 6..11 Black, 12 another letter, 13 empty.
inline int letter_slot(char p) { return board_bits_detail::LetterSlots[static_cast<unsigned char>(p)]; }

struct BoardBits {
    Bitboard slot[14];  // by letter_slot
    Bitboard occupied;

    explicit BoardBits(const Board& b) {
        // Two sets of slots, filled by alternate pieces and joined at the
        // end, so that runs of one kind (a row of pawns) do not wait on each
        // other's update.
        Bitboard odd[14] = {};
        for (Bitboard& s : slot) s = 0;
        occupied = occupied_squares(b);
        for (Bitboard o = occupied; o;) {
            const int sq = pop_lsb(o);
            slot[letter_slot(b[sq])] |= square_bb(sq);
            if (!o) break;
            const int next = pop_lsb(o);
            odd[letter_slot(b[next])] |= square_bb(next);
        }
        for (int i = 0; i < 13; ++i) slot[i] |= odd[i];
        slot[13] = ~occupied;
    }

    // The non-empty squares, eight letters at a time: a byte's top bit is
    // set exactly when the byte is not zero, and the eight top bits are
    // gathered into one byte by a multiplication.
    static Bitboard occupied_squares(const Board& b) {
        Bitboard occ = 0;
        for (int i = 0; i < 8; ++i) {
            const std::uint64_t w = rank_letters(b, i);
            constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
            const std::uint64_t nonzero = (((w & Low7) + Low7) | w) & ~Low7;  // top bit per non-zero byte
            occ |= Bitboard(((nonzero >> 7) * 0x0102040810204080ULL) >> 56) << (8 * i);
        }
        return occ;
    }

    // Pieces of colour c (0 White, 1 Black) of a kind.
    Bitboard pieces(int c, int kind) const { return slot[6 * c + kind]; }

    // Colour c attacks `sq` through the occupancy `occ`, the pieces on
    // `removed` left out.
    bool attacked_by(int sq, int c, Bitboard occ, Bitboard removed = 0) const {
        const Bitboard* k = slot + 6 * c;
        const Bitboard keep = ~removed;
        if (EvalTab.pawn_attacks[c ^ 1][sq] & k[SlotPawn] & keep) return true;
        if (EvalTab.knight[sq] & k[SlotKnight] & keep) return true;
        if (EvalTab.king[sq] & k[SlotKing] & keep) return true;
        if (bishop_attacks(sq, occ) & (k[SlotBishop] | k[SlotQueen]) & keep) return true;
        return (rook_attacks(sq, occ) & (k[SlotRook] | k[SlotQueen]) & keep) != 0;
    }
};

// The bitboards after a move of `pos` (one the generator made), updated from
// `before`, the bitboards of pos.board: equal to a build from the new board.
BoardBits board_bits_after_move(const BoardBits& before, const Position& pos, const Move& m);

// Makes `bits` this thread's remembered bitboards of `b` (which they must
// describe), so that the next questions about `b` need no build.
void remember_board_bits(const Board& b, const BoardBits& bits);

// The bitboards of `b`, remembered per thread for the last few boards asked
// about: the questions of one node (its check test, legality, static
// exchanges, checks of each move, the evaluation context) share one build.
// The reference holds until this thread's next call.
const BoardBits& board_bits_of(const Board& b);

}  // namespace tavofish
