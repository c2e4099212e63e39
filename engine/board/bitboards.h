#pragma once

// Bitboards of the engine: bit n is square n (a1 = 0, h8 = 63). The bit
// operations, the tables of piece and pawn attacks, rays, files and zones
// built at compile time, and the sliding attacks over an occupancy, looked up
// in tables built once at start-up. The rules of chess ask their attack
// questions with them, and the evaluation reads the same tables. Nothing
// here allocates.

#include <bit>
#include <cstdint>

#include "engine/board/geometry.h"
#include "engine/board/position.h"
#include "engine/board/squares.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Bitboards: bit n is square n (a1 = 0, h8 = 63)
// ---------------------------------------------------------------------------

using Bitboard = std::uint64_t;

constexpr Bitboard square_bb(int sq) { return Bitboard(1) << sq; }
constexpr Bitboard FileABb = 0x0101010101010101ULL;
constexpr Bitboard file_bb(int f) { return FileABb << f; }
constexpr Bitboard rank_bb(int r) { return Bitboard(0xFF) << (8 * r); }
// Without a population-count instruction (baseline x86-64) the compiler
// calls a library routine; the SWAR sum is faster than that call.
inline int popcount(Bitboard b) {
#if defined(__POPCNT__) || defined(__aarch64__)
    return std::popcount(b);
#else
    b = b - ((b >> 1) & 0x5555555555555555ULL);
    b = (b & 0x3333333333333333ULL) + ((b >> 2) & 0x3333333333333333ULL);
    b = (b + (b >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((b * 0x0101010101010101ULL) >> 56);
#endif
}
inline int lsb(Bitboard b) { return std::countr_zero(b); }
inline int msb(Bitboard b) { return 63 - std::countl_zero(b); }
inline int pop_lsb(Bitboard& b) {
    int sq = lsb(b);
    b &= b - 1;
    return sq;
}

// Colour index of the tables: 0 White, 1 Black.
constexpr int colour_index(bool white) { return white ? 0 : 1; }

// ---------------------------------------------------------------------------
// Tables built at compile time
// ---------------------------------------------------------------------------

struct EvalTables {
    Bitboard knight[64];
    Bitboard king[64];
    Bitboard pawn_attacks[2][64];  // squares a pawn of the colour on sq attacks
    Bitboard ray[8][64];           // squares along each geometry direction
    Bitboard forward_file[2][64];  // same file, strictly forward for the colour
    Bitboard passed_span[2][64];   // own and adjacent files, strictly forward
    Bitboard adjacent_files[8];    // the files beside a file
    Bitboard around_files[8];      // the file and its neighbours
    Bitboard king_zone[64];        // files and ranks within two of the square, clipped
    Bitboard square_colour[2];     // squares with (file + rank) mod 2 = index
};

constexpr EvalTables build_eval_tables() {
    EvalTables t{};
    for (int sq = 0; sq < 64; ++sq) {
        for (int i = 0; i < Geo.knight[sq].count; ++i) t.knight[sq] |= square_bb(Geo.knight[sq].squares[i]);
        for (int i = 0; i < Geo.king[sq].count; ++i) t.king[sq] |= square_bb(Geo.king[sq].squares[i]);
        for (int d = 0; d < 8; ++d)
            for (int i = 0; i < Geo.ray[sq][d].count; ++i) t.ray[d][sq] |= square_bb(Geo.ray[sq][d].squares[i]);
        const int f = sq & 7, r = sq >> 3;
        t.square_colour[(f + r) & 1] |= square_bb(sq);
        for (int zf = f - 2; zf <= f + 2; ++zf)
            for (int zr = r - 2; zr <= r + 2; ++zr)
                if (zf >= 0 && zf < 8 && zr >= 0 && zr < 8) t.king_zone[sq] |= square_bb(zr * 8 + zf);
        for (int c = 0; c < 2; ++c) {
            const int dir = c == 0 ? 1 : -1;
            if (r + dir >= 0 && r + dir < 8) {
                if (f > 0) t.pawn_attacks[c][sq] |= square_bb((r + dir) * 8 + f - 1);
                if (f < 7) t.pawn_attacks[c][sq] |= square_bb((r + dir) * 8 + f + 1);
            }
            for (int rr = r + dir; rr >= 0 && rr < 8; rr += dir) {
                t.forward_file[c][sq] |= square_bb(rr * 8 + f);
                for (int ff = f - 1; ff <= f + 1; ++ff)
                    if (ff >= 0 && ff < 8) t.passed_span[c][sq] |= square_bb(rr * 8 + ff);
            }
        }
    }
    for (int f = 0; f < 8; ++f) {
        if (f > 0) t.adjacent_files[f] |= file_bb(f - 1);
        if (f < 7) t.adjacent_files[f] |= file_bb(f + 1);
        t.around_files[f] = t.adjacent_files[f] | file_bb(f);
    }
    return t;
}

inline constexpr EvalTables EvalTab = build_eval_tables();

// Files given as a mask of file bits (bit f for file f): FileABb times the
// mask repeats it on every rank without carries.
constexpr Bitboard files_bb(unsigned file_bits) { return FileABb * (file_bits & 0xFF); }
constexpr Bitboard QueenWingBb = files_bb(0x0F);  // files a to d
constexpr Bitboard KingWingBb = files_bb(0xF0);   // files e to h
constexpr Bitboard CentreFilesBb = files_bb(0x3C); // files c to f

// Squares attacked along one geometry direction: up to and including the
// first occupied square. Directions 0 (east), 2 (north), 4 (north-east) and
// 6 (north-west) run toward higher squares.
inline Bitboard ray_attacks(int sq, int dir, Bitboard occupied) {
    const Bitboard ray = EvalTab.ray[dir][sq];
    const Bitboard blockers = ray & occupied;
    if (!blockers) return ray;
    const bool upward = (dir & 1) == 0;
    const int first = upward ? lsb(blockers) : msb(blockers);
    return ray ^ EvalTab.ray[dir][first];
}

// ---------------------------------------------------------------------------
// Sliding attacks by magic multiplication
// ---------------------------------------------------------------------------

// A line piece's attacks from one square depend only on the occupancy of its
// lines without their last squares (`mask`). The multiplier `magic` sends
// every occupancy of the mask, in its top 64 - `shift` bits, to a slot of
// the square's part of the table (`attacks`) that holds its attack set; two
// occupancies share a slot only when their attack sets are equal. The
// multipliers are found when the program starts (engine/board/magics.cpp),
// so only a multiplication and a shift are asked of the processor.
struct SliderMagic {
    Bitboard mask;
    Bitboard magic;
    const Bitboard* attacks;
    unsigned shift;
};

struct SliderMagicTables {
    SliderMagic rook[64];
    SliderMagic bishop[64];
};

// Zero until built; read without a lock once built.
extern SliderMagicTables SliderMagics;

// Builds the tables once in the process (under a one-time guard: any thread
// may call it, concurrently or not); later calls return at once.
void init_slider_magics_once();

namespace bitboards_detail {
// Every translation unit that includes this header builds the tables during
// its own static initialisation, ahead of the objects it defines after the
// include: a lookup never meets an unbuilt table, from main() or from the
// constructor of any object of static storage in such a unit.
struct SliderMagicsInit {
    SliderMagicsInit() { init_slider_magics_once(); }
};
static const SliderMagicsInit slider_magics_init;
}  // namespace bitboards_detail

inline Bitboard rook_attacks(int sq, Bitboard occupied) {
    const SliderMagic& m = SliderMagics.rook[sq];
    return m.attacks[((occupied & m.mask) * m.magic) >> m.shift];
}

inline Bitboard bishop_attacks(int sq, Bitboard occupied) {
    const SliderMagic& m = SliderMagics.bishop[sq];
    return m.attacks[((occupied & m.mask) * m.magic) >> m.shift];
}

}  // namespace tavofish
