/*
 * Answers attack questions for two inputs: a board of piece letters (uppercase White, lowercase
 * Black, zero empty) and a Position. The letter versions walk the geometry lists square by square.
 * The Position versions either test its carried bitboards or pass its board to the letter version.
 */
#include "engine/board/attacks.h"

#include <bit>
#include <cstdint>
#include <cstdlib>

#include "engine/board/board_bits.h"
#include "engine/board/geometry.h"

namespace tavofish {

bool pawn_attacks_square(const Board& b, int sq, bool by_white) {
    // The attacking pawn stands one rank behind the square, seen from its own side. For e4 (28)
    // and White, r = 2, so d3 (19) and f3 (21) are read; the file tests stop wraps past the a- and
    // h-files.
    int f = file_of(sq), r = rank_of(sq) + (by_white ? -1 : +1);
    if (r < 0 || r > 7) return false;
    char pawn = by_white ? 'P' : 'p';
    if (f > 0 && b[r * 8 + f - 1] == pawn) return true;
    if (f < 7 && b[r * 8 + f + 1] == pawn) return true;
    return false;
}

bool pawn_attacks_square(const Position& pos, int sq, bool by_white) {
    const int c = colour_index(by_white);
    // A pawn of colour c attacks sq exactly when a pawn of the other colour on sq would attack the
    // pawn's square, so the other colour's row is matched against c's pawns.
    return (EvalTab.pawn_attacks[c ^ 1][sq] & pos.bits.pieces(c, SlotPawn)) != 0;
}

bool is_square_attacked(const Board& b, int sq, bool by_white) {
    if (pawn_attacks_square(b, sq, by_white)) return true;

    const char knight = by_white ? 'N' : 'n';
    const SquareList& kn = Geo.knight[sq];
    for (int i = 0; i < kn.count; ++i)
        if (b[kn.squares[i]] == knight) return true;

    const char king = by_white ? 'K' : 'k';
    const SquareList& kg = Geo.king[sq];
    for (int i = 0; i < kg.count; ++i)
        if (b[kg.squares[i]] == king) return true;

    const char rook = by_white ? 'R' : 'r', bishop = by_white ? 'B' : 'b',
               queen = by_white ? 'Q' : 'q';
    // Each ray is read outward from sq and ends at the first letter of either colour; only a rook
    // or queen there counts.
    for (int d = RookDirFirst; d < RookDirEnd; ++d) {
        const SquareList& ray = Geo.ray[sq][d];
        for (int i = 0; i < ray.count; ++i) {
            char p = b[ray.squares[i]];
            if (!p) continue;
            if (p == rook || p == queen) return true;
            break;
        }
    }
    for (int d = BishopDirFirst; d < BishopDirEnd; ++d) {
        const SquareList& ray = Geo.ray[sq][d];
        for (int i = 0; i < ray.count; ++i) {
            char p = b[ray.squares[i]];
            if (!p) continue;
            if (p == bishop || p == queen) return true;
            break;
        }
    }
    return false;
}

bool is_square_attacked(const Position& pos, int sq, bool by_white) {
    return is_attacked_by(pos.bits, sq, colour_index(by_white), pos.bits.occupied);
}

bool piece_attacks_square(const Board& b, int from, int to) {
    if (from == to || from < 0 || from > 63 || to < 0 || to > 63) return false;
    char p = b[from];
    if (!p) return false;
    int df = file_of(to) - file_of(from), dr = rank_of(to) - rank_of(from);
    int adf = std::abs(df), adr = std::abs(dr);
    switch (piece_kind(p)) {
        // The king attacks at Chebyshev distance one. Knight and pawn return here; line pieces
        // fall through only when the squares share a file, rank or diagonal.
        case 'k': return (adf > adr ? adf : adr) == 1;
        case 'n': return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
        case 'p': return adf == 1 && dr == (is_white_piece(p) ? 1 : -1);
        case 'b':
            if (df == 0 || adf != adr) return false;
            break;
        case 'r':
            if (df != 0 && dr != 0) return false;
            break;
        case 'q':
            if (!(df == 0 || dr == 0 || adf == adr)) return false;
            break;
        default: return false;
    }
    // sf and sr are the signs of the deltas, so step is one square along the line. From a1 (0) to
    // h8 (63), step is 9, and squares 9, 18, ..., 54 must all be empty.
    int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    int step = sr * 8 + sf;
    for (int s = from + step; s != to; s += step)
        if (b[s]) return false;
    return true;
}

bool piece_attacks_square(const Position& pos, int from, int to) {
    return piece_attacks_square(pos.board, from, to);
}

int king_square(const Board& b, bool white) {
    // Eight letters at a time: a byte equal to the king letter becomes zero,
    // and the lowest zero byte of a word is found exactly by the borrow test.
    const std::uint64_t king = std::uint64_t(static_cast<unsigned char>(white ? 'K' : 'k')) * 0x0101010101010101ULL;
    for (int i = 0; i < 8; ++i) {
        const std::uint64_t w = rank_letters(b, i) ^ king;
        const std::uint64_t zero = (w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL;
        // The lowest zero byte's top bit is the lowest set bit, so countr_zero / 8 is the file: a
        // king on the e-file gives bit 39, file 4. Ranks are read upward, so the lowest matching
        // square wins.
        if (zero) return 8 * i + std::countr_zero(zero) / 8;
    }
    return -1;
}

}  // namespace tavofish
