// The sliding attacks looked up by magic multiplication against the same
// attacks built ray by ray, and the line pieces' moves against a walk of
// their lines square by square.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/board/bitboards.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"
#include "engine/board/reference_test_support.h"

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

// The moves of the side to move's line pieces as a walk of the board finds
// them: origins a1 to h8, each piece's directions in order, along each the
// empty squares nearest first, then the first piece when it is an enemy.
MoveVector line_moves_by_walk(const Position& pos, bool captures_only) {
    MoveVector out;
    const bool white = pos.white_to_move;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = pos.board[sq];
        if (!p || !piece_is_side(p, white)) continue;
        const char kind = piece_kind(p);
        const int first = kind == 'b' ? BishopDirFirst : RookDirFirst;
        const int end = kind == 'r' ? RookDirEnd : BishopDirEnd;
        if (kind != 'b' && kind != 'r' && kind != 'q') continue;
        for (int d = first; d < end; ++d) {
            const SquareList& ray = Geo.ray[sq][d];
            for (int i = 0; i < ray.count; ++i) {
                const int to = ray.squares[i];
                const char there = pos.board[to];
                if (!there) {
                    if (!captures_only) out.push_back(Move(sq, to, 0, 0));
                    continue;
                }
                if (!piece_is_side(there, white)) out.push_back(Move(sq, to, 0, MoveCapture));
                break;
            }
        }
    }
    return out;
}

MoveVector line_moves_of(const Position& pos, const MoveVector& moves) {
    MoveVector out;
    for (const Move& m : moves) {
        const char kind = piece_kind(pos.board[m.from]);
        if (kind == 'b' || kind == 'r' || kind == 'q') out.push_back(m);
    }
    return out;
}

void expect_same_list(const MoveVector& expected, const MoveVector& actual, const Position& pos, const char* list) {
    bool same = expected.size() == actual.size();
    for (std::size_t i = 0; same && i < expected.size(); ++i)
        same = expected[i] == actual[i] && expected[i].flags == actual[i].flags;
    EXPECT_TRUE(same) << list << " of " << position_to_fen(pos);
}

// The generator's line moves, in its lists and their order: the full and
// the captures-only pseudo-legal lists, and the legal list (where a piece
// that must answer a check is generated onto fewer squares).
TEST(SliderMoves, ListsMatchAWalkOfTheLines) {
    std::vector<Position> positions = testing_support::random_game_positions(1500);
    for (const char* fen : {
             "4k3/8/8/8/3Q4/8/8/4K3 w - - 0 1",           // a queen alone in the centre
             "k7/2p5/8/8/8/8/1QQQ4/1QQQ1K2 w - - 0 1",    // crowded lines
             "4k3/4r3/8/8/1b6/8/3R4/4K3 w - - 0 1",       // a pinned rook, the king in check
             "4k3/8/2b5/8/8/5R2/8/4K2r w - - 0 1",        // a check along the first rank
             "r3k2r/8/8/3B4/8/1R6/8/q2NK2b b - - 0 1",     // Black's line pieces in the corners
         }) {
        Position pos;
        ASSERT_TRUE(set_fen(pos, fen)) << fen;
        positions.push_back(pos);
    }
    for (const Position& pos : positions) {
        const MoveVector all = line_moves_by_walk(pos, false);
        expect_same_list(all, line_moves_of(pos, pseudo_legal_moves(pos, false)), pos, "pseudo-legal moves");
        expect_same_list(line_moves_by_walk(pos, true), line_moves_of(pos, pseudo_legal_moves(pos, true)), pos,
                         "captures");
        MoveVector legal;
        for (const Move& m : all)
            if (is_legal_pseudo_move(pos, m)) legal.push_back(m);
        expect_same_list(legal, line_moves_of(pos, legal_moves(pos)), pos, "legal moves");
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace tavofish
