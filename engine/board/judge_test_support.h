#pragma once

// Helpers shared by the tests of the move judges: positions from FEN, squares
// by name, legal moves by UCI text, and the one shape of a table of cases.

#include <gtest/gtest.h>

#include "engine/board/movegen.h"
#include "engine/board/position.h"

namespace tavofish::testing_support {

inline Position from_fen(const char* fen) {
    Position pos;
    EXPECT_TRUE(set_fen(pos, fen)) << fen;
    return pos;
}

inline int sq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

// The legal move of `pos` whose UCI text is `text`; the no-move (and a test
// failure) when there is none.
inline Move find_move(const Position& pos, const char* text) {
    for (const Move& m : legal_moves(pos))
        if (move_to_uci(m) == text) return m;
    ADD_FAILURE() << "no legal move " << text << " in " << position_to_fen(pos);
    return NoMove;
}

// One row of a judge's table: a position, a move of its side to move and the
// answer the judge must give.
template <class T>
struct JudgeCase {
    const char* label;
    const char* fen;
    const char* uci_move;
    T expected;
};

}  // namespace tavofish::testing_support
