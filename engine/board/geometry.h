#pragma once

// Board geometry built once at compile time: knight and king targets and the
// squares along each ray, in the generator's direction orders.

#include <array>
#include <cstdint>

namespace tavofish {

// Rook directions first (towards h, a, 8th rank, 1st rank), then the bishop
// diagonals (up-right, down-right, up-left, down-left), as (file, rank) steps.
constexpr int DirFile[8] = {+1, -1, 0, 0, +1, +1, -1, -1};
constexpr int DirRank[8] = {0, 0, +1, -1, +1, -1, +1, -1};
constexpr int RookDirFirst = 0, RookDirEnd = 4, BishopDirFirst = 4, BishopDirEnd = 8;

// Knight and king steps in generation order.
constexpr int KnightFile[8] = {+1, +2, +2, +1, -1, -2, -2, -1};
constexpr int KnightRank[8] = {+2, +1, -1, -2, -2, -1, +1, +2};
constexpr int KingFile[8] = {-1, -1, -1, 0, 0, +1, +1, +1};
constexpr int KingRank[8] = {-1, 0, +1, -1, +1, -1, 0, +1};

struct SquareList {
    std::int8_t count = 0;
    std::int8_t squares[8] = {};
};

struct Geometry {
    SquareList knight[64];
    SquareList king[64];
    SquareList ray[64][8];  // squares along each direction, nearest first
};

constexpr Geometry build_geometry() {
    Geometry g{};
    for (int sq = 0; sq < 64; ++sq) {
        int f = sq & 7, r = sq >> 3;
        for (int i = 0; i < 8; ++i) {
            int nf = f + KnightFile[i], nr = r + KnightRank[i];
            if (nf >= 0 && nf < 8 && nr >= 0 && nr < 8)
                g.knight[sq].squares[g.knight[sq].count++] = std::int8_t(nr * 8 + nf);
            nf = f + KingFile[i];
            nr = r + KingRank[i];
            if (nf >= 0 && nf < 8 && nr >= 0 && nr < 8)
                g.king[sq].squares[g.king[sq].count++] = std::int8_t(nr * 8 + nf);
        }
        for (int d = 0; d < 8; ++d) {
            int nf = f + DirFile[d], nr = r + DirRank[d];
            while (nf >= 0 && nf < 8 && nr >= 0 && nr < 8) {
                g.ray[sq][d].squares[g.ray[sq][d].count++] = std::int8_t(nr * 8 + nf);
                nf += DirFile[d];
                nr += DirRank[d];
            }
        }
    }
    return g;
}

inline constexpr Geometry Geo = build_geometry();

// Fewest steps from `from` to `to` (both on the board), each step one of
// `steps[square]` (Geo.king, Geo.knight), entering only the squares `open`
// accepts (the target among them) and taking at most `max_depth` steps;
// `unreached` when there is no such path. Breadth first, on the stack: it
// allocates nothing.
template <class Open>
int step_distance(const SquareList (&steps)[64], int from, int to, int max_depth, int unreached, Open open) {
    if (from == to) return 0;
    std::int8_t dist[64];
    for (std::int8_t& d : dist) d = -1;
    std::int8_t queue[64];
    int head = 0, tail = 0;
    dist[from] = 0;
    queue[tail++] = std::int8_t(from);
    while (head < tail) {
        const int cur = queue[head++];
        if (dist[cur] >= max_depth) continue;
        const SquareList& next_squares = steps[cur];
        for (int i = 0; i < next_squares.count; ++i) {
            const int next = next_squares.squares[i];
            if (dist[next] >= 0 || !open(next)) continue;
            dist[next] = std::int8_t(dist[cur] + 1);
            if (next == to) return dist[next];
            queue[tail++] = std::int8_t(next);
        }
    }
    return unreached;
}

}  // namespace tavofish
