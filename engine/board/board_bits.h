#pragma once

// The attack questions asked of the bitboards of a board (BoardBits, which a
// Position carries for its own board): legality, static exchange, checks.
// A board that is no position's is built into bitboards from its occupied
// squares alone. Nothing here allocates.

#include <cstdint>

#include "engine/board/bitboards.h"
#include "engine/board/position.h"

namespace tavofish {

// The letters of rank `rank` as one word, the a-file in the low byte.
inline std::uint64_t rank_letters(const Board& b, int rank) {
    std::uint64_t w = 0;
    for (int j = 0; j < 8; ++j) w |= std::uint64_t(static_cast<unsigned char>(b[8 * rank + j])) << (8 * j);
    return w;
}

// The non-empty squares, eight letters at a time: a byte's top bit is set
// exactly when the byte is not zero, and the eight top bits are gathered
// into one byte by a multiplication.
inline Bitboard occupied_bits(const Board& b) {
    Bitboard occ = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t w = rank_letters(b, i);
        constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
        const std::uint64_t nonzero = (((w & Low7) + Low7) | w) & ~Low7;  // top bit per non-zero byte
        occ |= Bitboard(((nonzero >> 7) * 0x0102040810204080ULL) >> 56) << (8 * i);
    }
    return occ;
}

// The squares of a square's diagonals, and of its file and rank, the square
// itself left out: a line piece off them attacks the square through no
// occupancy, so its attack set need not be looked up.
struct LineTables {
    Bitboard diagonal[64];
    Bitboard straight[64];
};

constexpr LineTables build_line_tables() {
    LineTables t{};
    for (int sq = 0; sq < 64; ++sq) {
        for (int d = RookDirFirst; d < RookDirEnd; ++d) t.straight[sq] |= EvalTab.ray[d][sq];
        for (int d = BishopDirFirst; d < BishopDirEnd; ++d) t.diagonal[sq] |= EvalTab.ray[d][sq];
    }
    return t;
}

inline constexpr LineTables Lines = build_line_tables();

// Colour c (0 White, 1 Black) attacks `sq` through the occupancy `occ`, the
// pieces on `removed` left out.
inline bool is_attacked_by(const BoardBits& bits, int sq, int c, Bitboard occ, Bitboard removed = 0) {
    const Bitboard side = bits.colours[c] & ~removed;
    if (EvalTab.pawn_attacks[c ^ 1][sq] & bits.kinds[SlotPawn] & side) return true;
    if (EvalTab.knight[sq] & bits.kinds[SlotKnight] & side) return true;
    if (EvalTab.king[sq] & bits.kinds[SlotKing] & side) return true;
    const Bitboard queens = bits.kinds[SlotQueen];
    const Bitboard diagonal = (bits.kinds[SlotBishop] | queens) & side & Lines.diagonal[sq];
    if (diagonal && (bishop_attacks(sq, occ) & diagonal)) return true;
    const Bitboard straight = (bits.kinds[SlotRook] | queens) & side & Lines.straight[sq];
    return straight && (rook_attacks(sq, occ) & straight);
}

}  // namespace tavofish
