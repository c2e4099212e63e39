#pragma once

// Helpers shared by the tests of the move judges: positions from FEN, squares
// by name, legal moves by UCI text, and the one shape of a table of cases.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/board/movegen.h"
#include "engine/board/position.h"

namespace tavofish::testing_support {

inline Position from_fen(const char* fen) {
    Position pos;
    EXPECT_TRUE(set_fen(pos, fen)) << fen;
    return pos;
}

// The moves as UCI texts, in order.
inline std::vector<std::string> uci_list(const MoveVector& moves) {
    std::vector<std::string> out;
    for (const Move& m : moves) out.push_back(move_to_uci(m));
    return out;
}

inline int sq(const char* name) { return (name[1] - '1') * 8 + (name[0] - 'a'); }

// The legal move of `pos` whose UCI text is `text`; the no-move (and a test
// failure) when there is none.
inline Move find_move(const Position& pos, const std::string& text) {
    for (const Move& m : legal_moves(pos))
        if (move_to_uci(m) == text) return m;
    ADD_FAILURE() << "no legal move " << text << " in " << position_to_fen(pos);
    return NoMove;
}

// The same position seen from the other side: ranks flipped, colours and
// the side to move swapped.
inline Position mirrored(const Position& p) {
    Position m = p;
    for (int sq = 0; sq < 64; ++sq) {
        char c = p.board[sq ^ 56];
        if (is_white_piece(c))
            c = char(c - 'A' + 'a');
        else if (is_black_piece(c))
            c = char(c - 'a' + 'A');
        m.board[sq] = c;
    }
    m.white_to_move = !p.white_to_move;
    m.castling = std::uint8_t(((p.castling & 3) << 2) | ((p.castling >> 2) & 3));
    m.en_passant = p.en_passant >= 0 ? (p.en_passant ^ 56) : -1;
    m.white_king = p.black_king >= 0 ? (p.black_king ^ 56) : -1;
    m.black_king = p.white_king >= 0 ? (p.white_king ^ 56) : -1;
    m.rebuild_bits();
    return m;
}

// The mirrored position loaded afresh (keys and history its own), and the
// UCI text of a move seen from the other side.
inline Position mirrored_fen(const char* fen) {
    Position pos;
    EXPECT_TRUE(set_fen(pos, position_to_fen(mirrored(from_fen(fen)))));
    return pos;
}
inline std::string mirrored_uci(std::string text) {
    for (std::size_t i : {1u, 3u})
        if (i < text.size()) text[i] = char('1' + '8' - text[i]);
    return text;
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

// Checks every row of a table: `judge(pos, move)` must give the row's answer.
template <class T, class Judge>
void run_table(const std::initializer_list<JudgeCase<T>>& cases, Judge judge) {
    for (const JudgeCase<T>& c : cases) {
        SCOPED_TRACE(c.label);
        const Position pos = from_fen(c.fen);
        EXPECT_EQ(judge(pos, find_move(pos, c.uci_move)), c.expected);
    }
}

}  // namespace tavofish::testing_support
