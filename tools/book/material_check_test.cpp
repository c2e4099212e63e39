/*
 * Checks loses_material against a table of labelled opening positions, each with a move in UCI and
 * whether the guard must reject it.
 */
#include "tools/book/material_check.h"

#include <gtest/gtest.h>

#include "engine/board/movegen.h"

namespace tavofish::book_tools {
namespace {

struct GuardCase {
    const char* label;
    const char* fen;
    const char* uci;
    bool loses;
};

TEST(MaterialCheck, KeepsLosingMovesOut) {
    const char* AfterE4E5 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2";
    const char* AfterE4D5 = "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2";
    const char* AfterE4E5Nf3 = "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2";
    const char* AfterE4E5D4 = "rnbqkbnr/pppp1ppp/8/4p3/3PP3/8/PPP2PPP/RNBQKBNR b KQkq d3 0 2";
    // The cases cover both sides to move: even trades and winning captures that must pass, and
    // moves that hang a piece or give up a pawn, which must be caught.
    const GuardCase cases[] = {
        {"quiet developing move", StartFen, "g1f3", false},
        {"knight to an unattacked rim square", StartFen, "b1a3", false},
        {"pawn push answered by an even exchange", AfterE4E5, "d2d4", false},
        {"capture that wins a pawn", AfterE4D5, "e4d5", false},
        {"bishop for knight trade", "r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4",
         "b5c6", false},
        {"queen onto a bishop's diagonal", AfterE4D5, "d1g4", true},
        {"bishop takes a defended pawn", "rnbqkbnr/ppp2ppp/3p4/4p3/2B1P3/8/PPPP1PPP/RNBQK1NR w KQkq - 0 3",
         "c4f7", true},
        {"pawn given up in a gambit", "rnbqkbnr/ppp1pppp/8/3p4/3P4/8/PPP1PPPP/RNBQKBNR w KQkq - 0 2", "c2c4",
         true},
        {"black knight develops", AfterE4E5Nf3, "b8c6", false},
        {"black pawn takes back the centre", AfterE4E5D4, "e5d4", false},
        {"black queen where a knight takes it", AfterE4E5Nf3, "d8g5", true},
        {"black bishop where a pawn takes it", AfterE4E5D4, "f8a3", true},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.label);
        Position pos;
        ASSERT_TRUE(set_fen(pos, c.fen));
        // The move is looked up among the legal moves by its UCI text, so a case naming an illegal
        // move fails the assertion below instead of testing a move that cannot be played.
        Move move = NoMove;
        for (const Move& m : legal_moves(pos))
            if (move_to_uci(m) == c.uci) move = m;
        ASSERT_FALSE(move.is_none());
        EXPECT_EQ(loses_material(pos, move), c.loses);
    }
}

}  // namespace
}  // namespace tavofish::book_tools
