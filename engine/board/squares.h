#pragma once

// Squares by name, the colour of a square, squares seen from either side, and
// the rook's part of each castling move.

#include <array>
#include <cstdint>

#include "engine/board/position.h"

namespace tavofish {

// Squares by name, a1 = 0 to h8 = 63.
constexpr int A1 = 0, B1 = 1, C1 = 2, D1 = 3, E1 = 4, F1 = 5, G1 = 6, H1 = 7;
constexpr int A2 = 8, B2 = 9, C2 = 10, D2 = 11, E2 = 12, F2 = 13, G2 = 14, H2 = 15;
constexpr int A3 = 16, B3 = 17, C3 = 18, D3 = 19, E3 = 20, F3 = 21, G3 = 22, H3 = 23;
constexpr int A4 = 24, B4 = 25, C4 = 26, D4 = 27, E4 = 28, F4 = 29, G4 = 30, H4 = 31;
constexpr int A5 = 32, B5 = 33, C5 = 34, D5 = 35, E5 = 36, F5 = 37, G5 = 38, H5 = 39;
constexpr int A6 = 40, B6 = 41, C6 = 42, D6 = 43, E6 = 44, F6 = 45, G6 = 46, H6 = 47;
constexpr int A7 = 48, B7 = 49, C7 = 50, D7 = 51, E7 = 52, F7 = 53, G7 = 54, H7 = 55;
constexpr int A8 = 56, B8 = 57, C8 = 58, D8 = 59, E8 = 60, F8 = 61, G8 = 62, H8 = 63;

// A square named from White's side, turned for Black: same file, rank
// counted from Black's back rank.
constexpr int own_square(int white_square, bool white) { return white ? white_square : white_square ^ 56; }

// The colour of a square: 0 for the dark squares (a1's), 1 for the light.
constexpr int square_colour(int sq) { return (file_of(sq) + rank_of(sq)) & 1; }

// The rook's move that goes with a castling king's move, by the king's
// target square; -1 on both sides for every other target.
struct CastlingRookMove {
    std::int8_t from = -1;
    std::int8_t to = -1;
};

inline constexpr std::array<CastlingRookMove, 64> CastlingRookByKingTarget = [] {
    std::array<CastlingRookMove, 64> t{};
    for (CastlingRookMove& none : t) none = {-1, -1};
    t[G1] = {H1, F1};
    t[C1] = {A1, D1};
    t[G8] = {H8, F8};
    t[C8] = {A8, D8};
    return t;
}();

}  // namespace tavofish
