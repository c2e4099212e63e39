// The sliding attacks looked up by magic multiplication against the same
// attacks built ray by ray.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/board/bitboards.h"
#include "engine/board/geometry.h"

namespace tavofish {
namespace {

Bitboard rook_attacks_by_rays(int sq, Bitboard occupied) {
    Bitboard a = 0;
    for (int d = RookDirFirst; d < RookDirEnd; ++d) a |= ray_attacks(sq, d, occupied);
    return a;
}

Bitboard bishop_attacks_by_rays(int sq, Bitboard occupied) {
    Bitboard a = 0;
    for (int d = BishopDirFirst; d < BishopDirEnd; ++d) a |= ray_attacks(sq, d, occupied);
    return a;
}

// Looked up while this file's objects of static storage are constructed,
// before main(): the tables must already be built.
struct LookedUpBeforeMain {
    Bitboard rook = rook_attacks(D4, square_bb(D6) | square_bb(B4));
    Bitboard bishop = bishop_attacks(C1, square_bb(E3));
};
const LookedUpBeforeMain looked_up_before_main;

TEST(SliderAttacks, LookupsBeforeMainSeeBuiltTables) {
    EXPECT_EQ(looked_up_before_main.rook, rook_attacks_by_rays(D4, square_bb(D6) | square_bb(B4)));
    EXPECT_EQ(looked_up_before_main.bishop, bishop_attacks_by_rays(C1, square_bb(E3)));
}

// Every occupancy of a piece's own lines (each subset of the squares its
// rays cross, edges included), from every square: all the cases the lookup
// can tell apart.
TEST(SliderAttacks, EveryOccupancyOfTheLinesMatchesTheRays) {
    int mismatches = 0;
    for (int sq = 0; sq < 64; ++sq) {
        Bitboard straight = 0, diagonal = 0;
        for (int d = RookDirFirst; d < RookDirEnd; ++d) straight |= EvalTab.ray[d][sq];
        for (int d = BishopDirFirst; d < BishopDirEnd; ++d) diagonal |= EvalTab.ray[d][sq];
        Bitboard subset = 0;
        do {
            if (rook_attacks(sq, subset) != rook_attacks_by_rays(sq, subset) && ++mismatches <= 5)
                ADD_FAILURE() << "rook on " << square_name(sq) << " occupancy " << std::hex << subset;
            subset = (subset - straight) & straight;
        } while (subset);
        do {
            if (bishop_attacks(sq, subset) != bishop_attacks_by_rays(sq, subset) && ++mismatches <= 5)
                ADD_FAILURE() << "bishop on " << square_name(sq) << " occupancy " << std::hex << subset;
            subset = (subset - diagonal) & diagonal;
        } while (subset);
    }
}

// Whole-board occupancies: empty, full, and random ones of several
// densities from a fixed seed, the piece's own square and squares off its
// lines occupied or not as they fall.
TEST(SliderAttacks, WholeBoardOccupanciesMatchTheRays) {
    std::vector<Bitboard> occupancies = {0, ~Bitboard(0), FileABb | rank_bb(0), ~(file_bb(3) | rank_bb(3))};
    std::uint64_t state = 0x0123456789ABCDEFULL;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 1000; ++i) {
        Bitboard r[8];
        for (Bitboard& v : r) v = next();
        occupancies.push_back(r[0]);                // half the squares
        occupancies.push_back(r[1] & r[2]);         // a quarter
        occupancies.push_back(r[3] & r[4] & r[5]);  // an eighth
        occupancies.push_back(r[6] | r[7]);         // three quarters
    }
    int mismatches = 0;
    for (const Bitboard occ : occupancies) {
        for (int sq = 0; sq < 64; ++sq) {
            if (rook_attacks(sq, occ) != rook_attacks_by_rays(sq, occ) && ++mismatches <= 5)
                ADD_FAILURE() << "rook on " << square_name(sq) << " occupancy " << std::hex << occ;
            if (bishop_attacks(sq, occ) != bishop_attacks_by_rays(sq, occ) && ++mismatches <= 5)
                ADD_FAILURE() << "bishop on " << square_name(sq) << " occupancy " << std::hex << occ;
        }
    }
}

}  // namespace
}  // namespace tavofish
