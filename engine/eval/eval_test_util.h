#pragma once

// Helpers shared by the evaluation tests: positions from FEN, the colour
// mirror, and a fixed set of positions from pseudo-random games.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"
#include "engine/board/position.h"

namespace tavofish::eval_test {

inline constexpr auto& fen = testing_support::from_fen;

using testing_support::mirrored;

// Positions of fixed pseudo-random games from the start and a middlegame.
inline std::vector<Position> game_positions(int games, int plies) {
    std::vector<Position> out;
    std::uint64_t state = 12345;
    const char* seeds[] = {StartFen, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"};
    for (int g = 0; g < games; ++g) {
        Position pos;
        set_fen(pos, seeds[g % 2]);
        for (int ply = 0; ply < plies; ++ply) {
            MoveList moves;
            generate_legal(pos, moves);
            if (moves.empty()) break;
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            make_move(pos, moves[int((state >> 33) % std::uint64_t(moves.size()))]);
            out.push_back(pos);
        }
    }
    return out;
}

}  // namespace tavofish::eval_test
