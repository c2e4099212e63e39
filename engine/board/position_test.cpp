/*
 * Tests of FEN reading and writing, move text, move equality, the game phase and the piece values.
 * Each FEN test runs a text through set_fen and then checks the result three ways: position_to_fen
 * writes it back, the stored key equals a fresh compute_key, and the history holds that key alone.
 * A refused text must leave every field as it was. An en passant target that no double step could
 * have left is dropped on reading, and the tests check that such a target changes neither the key
 * nor the moves generated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/board/movegen.h"
#include "engine/board/position.h"
#include "engine/board/zobrist.h"

namespace tavofish {
namespace {

// A default Position is the start board: castling 15 is all four rights (1|2|4|8), the kings stand
// on e1 = 4 and e8 = 60, and the history holds one key.
TEST(Fen, StartPositionRoundTrip) {
    Position pos;
    EXPECT_EQ(position_to_fen(pos), StartFen);
    EXPECT_EQ(fen_placement_and_side(pos), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
    EXPECT_TRUE(pos.white_to_move);
    EXPECT_EQ(pos.castling, 15);
    EXPECT_EQ(pos.en_passant, -1);
    EXPECT_EQ(pos.white_king, 4);
    EXPECT_EQ(pos.black_king, 60);
    EXPECT_EQ(pos.history_count, 1);
    EXPECT_EQ(pos.history_key(0), pos.key);
    EXPECT_EQ(pos.key, compute_key(pos));
}

// One set_fen case: whether the text is accepted and, if so, the FEN that position_to_fen gives
// back.
struct FenCase {
    const char* label;
    const char* fen;
    bool accepted;
    const char* written;  // FEN written back when accepted (nullptr: same text)
};

// The cases set out set_fen's reading rules. Missing, negative or non-numeric clock fields fall
// back to 0 and 1, and a leading number such as "12abc" is read as 12. Numbers too large clamp to
// 1000000000, and a move number of 0 is written as 1. Any run of whitespace separates fields and
// text after the sixth field is skipped. Castling letters are deduplicated and written in KQkq
// order, even with no rooks. A placement error, a bad side letter or the side not to move in check
// refuses the whole text.
const FenCase FenCases[] = {
    {"four fields", "4k3/8/8/8/8/8/8/4K3 w - -", true, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
    {"negative clocks", "4k3/8/8/8/8/8/8/4K3 w - - -5 0", true, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
    {"clock not a number", "4k3/8/8/8/8/8/8/4K3 b - - x 7", true, "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
    {"number prefix", "4k3/8/8/8/8/8/8/4K3 w - - 12abc 7", true, "4k3/8/8/8/8/8/8/4K3 w - - 12 1"},
    {"move number not a number", "4k3/8/8/8/8/8/8/4K3 w - - 3 x", true, "4k3/8/8/8/8/8/8/4K3 w - - 3 1"},
    {"huge move numbers clamp", "4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 99999999999999999999",
     true, "4k3/8/8/8/8/8/8/4K3 w - - 1000000000 1"},
    {"huge move number clamps", "4k3/8/8/8/8/8/8/4K3 w - - 0 99999999999999999999", true,
     "4k3/8/8/8/8/8/8/4K3 w - - 0 1000000000"},
    {"trailing text ignored", "4k3/8/8/8/8/8/8/4K3 w - - 1 2 extra", true, "4k3/8/8/8/8/8/8/4K3 w - - 1 2"},
    {"ninth rank", "4k3/8/8/8/8/8/8/8/4K3 w - - 0 1", false, nullptr},
    {"rank of seven", "4k3/7/8/8/8/8/8/4K3 w - - 0 1", false, nullptr},
    {"rank of nine", "4k3/8/8/8/8/8/8/4K3p w - - 0 1", false, nullptr},
    {"digit overflow", "4k3/44p/8/8/8/8/8/4K3 w - - 0 1", false, nullptr},
    {"seven ranks", "4k3/8/8/8/8/8/4K3 w - - 0 1", false, nullptr},
    {"two white kings", "4k3/8/8/8/8/8/8/3KK3 w - - 0 1", false, nullptr},
    {"no black king", "8/8/8/8/8/8/8/4K3 w - - 0 1", false, nullptr},
    {"digit zero", "4k3/08/8/8/8/8/8/4K3 w - - 0 1", false, nullptr},
    {"digit nine", "4k3/9/8/8/8/8/8/4K3 w - - 0 1", false, nullptr},
    {"bad letter", "4k3/8/8/8/8/8/8/4K2X w - - 0 1", false, nullptr},
    {"empty placement", "", false, nullptr},
    {"three fields", "4k3/8/8/8/8/8/8/4K3 w -", false, nullptr},
    {"upper-case side", "4k3/8/8/8/8/8/8/4K3 W - - 0 1", false, nullptr},
    {"castling with minus", "4k3/8/8/8/8/8/8/4K3 w KQ- - 0 1", false, nullptr},
    {"castling bad letter", "4k3/8/8/8/8/8/8/4K3 w KX - 0 1", false, nullptr},
    {"en passant on e4", "4k3/8/8/8/8/8/8/4K3 w - e4 0 1", false, nullptr},
    {"en passant bad file", "4k3/8/8/8/8/8/8/4K3 w - i3 0 1", false, nullptr},
    {"en passant one char", "4k3/8/8/8/8/8/8/4K3 w - e 0 1", false, nullptr},
    {"en passant extra letter", "4k3/8/8/8/4P3/8/8/4K3 b - e3x 0 1", true, "4k3/8/8/8/4P3/8/8/4K3 b - e3 0 1"},
    {"en passant e6 without a pawn dropped", "4k3/8/8/8/8/8/8/4K3 w - e6 0 1", true, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
    {"castling repeated", "4k3/8/8/8/8/8/8/4K3 w KK - 0 1", true, "4k3/8/8/8/8/8/8/4K3 w K - 0 1"},
    {"castling rights without rooks", "4k3/8/8/8/8/8/8/4K3 w qkQK - 0 1", true,
     "4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1"},
    {"pawns on last rank accepted", "P3k3/8/8/8/8/8/8/4K2p w - - 0 1", true, nullptr},
    {"side not to move in check", "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1", false, nullptr},
    {"side to move in check", "4k3/4R3/8/8/8/8/8/4K3 b - - 0 1", true, nullptr},
    {"tabs and newlines", "4k3/8/8/8/8/8/8/4K3\tw\n-  - 5 9", true, "4k3/8/8/8/8/8/8/4K3 w - - 5 9"},
};

TEST(Fen, AcceptAndRefuse) {
    for (const FenCase& c : FenCases) {
        SCOPED_TRACE(c.label);
        Position pos;
        // A starting point with castling rights and clocks of 3 and 17 unlike the defaults, so
        // that a refusal that reset any field would show in the FEN comparison.
        ASSERT_TRUE(set_fen(pos, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 3 17"));
        Position before = pos;
        bool ok = set_fen(pos, c.fen);
        EXPECT_EQ(ok, c.accepted);
        if (ok) {
            // An accepted text also resets the history to the new key alone and clears
            // last_move_forced.
            EXPECT_EQ(position_to_fen(pos), c.written ? c.written : c.fen);
            EXPECT_EQ(pos.key, compute_key(pos));
            EXPECT_EQ(pos.history_count, 1);
            EXPECT_FALSE(pos.last_move_forced);
        } else {
            // All or nothing: not one field changed.
            EXPECT_EQ(position_to_fen(pos), position_to_fen(before));
            EXPECT_EQ(pos.key, before.key);
            EXPECT_EQ(pos.history_count, before.history_count);
        }
    }
}

// The same FEN with its en passant field replaced by "-".
std::string without_en_passant(const std::string& fen) {
    // Each find gives the next blank and the +1 steps past it, so after three blanks `at` is the
    // start of the en passant field. The second find keeps everything from the blank after that
    // field. Example: "4k3/... w - e6 0 1" becomes "4k3/... w - - 0 1".
    std::size_t at = 0;
    for (int blanks = 0; blanks < 3; ++blanks) at = fen.find(' ', at) + 1;
    return fen.substr(0, at) + "-" + fen.substr(fen.find(' ', at));
}

TEST(Fen, MaterialThatCanAriseInAGame) {
    struct Case {
        const char* fen;
        bool can_arise;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true},
        // Every pawn promoted: nine queens a side.
        {"rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w - - 0 1", true},
        // Three rooks, one pawn short.
        {"4k3/8/8/8/8/8/PPPPPPP1/RRRQK3 w - - 0 1", true},
        // Three rooks with all eight pawns.
        {"4k3/8/8/8/8/8/PPPPPPPP/RRR1K3 w - - 0 1", false},
        // Nine pawns.
        {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", false},
        // Seventeen men, the black side.
        {"rnbqkbnr/pppppppp/n7/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", false},
        // A pawn on the last or the first rank.
        {"P3k3/8/8/8/8/8/8/4K3 w - - 0 1", false},
        {"4k3/8/8/8/8/8/8/p3K3 w - - 0 1", false},
        // Two queens and three knights are two promoted pieces: one pawn
        // missing is too few, two are enough.
        {"4k3/8/8/8/8/8/PPPPPPP1/NNNQQ1K1 w - - 0 1", false},
        {"4k3/8/8/8/8/8/PPPPPP2/NNNQQ1K1 w - - 0 1", true},
        {"rnbqkbnr/pppppppp/pppppppp/pppppppp/PPPPPPPP/PPPPPPPP/PPPPPPPP/RNBQKBNR w - - 0 1", false},
    };
    // set_fen accepts every one of these boards, including those material_can_arise refuses; only
    // the second call decides.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position pos;
        ASSERT_TRUE(set_fen(pos, c.fen));
        EXPECT_EQ(material_can_arise(pos), c.can_arise);
    }
}

// A target is kept only when it lies behind a double step of the side not to move: the enemy pawn
// stands just past it, and the target and the pawn's origin square are both empty. Whether any
// pawn can take does not matter, as "no pawn can take" is kept.
TEST(Fen, EnPassantTargetThatNoDoubleStepLeftIsDropped) {
    struct Case {
        const char* label;
        const char* fen;
        bool kept;
    };
    const Case cases[] = {
        {"third rank with White to move", "4k3/8/8/8/8/8/3Pp3/7K w - e3 0 1", false},
        {"sixth rank with Black to move", "k7/3pP3/8/8/8/8/8/4K3 b - e6 0 1", false},
        {"third rank, White to move, White pawn past it", "4k3/8/8/8/4P3/8/8/4K3 w - e3 4 9", false},
        {"no pawn past it", "4k3/8/8/8/8/8/8/4K3 w - e6 0 1", false},
        {"own pawn past it", "4k3/8/8/4P3/8/8/8/4K3 w - e6 0 1", false},
        {"enemy knight past it", "4k3/8/8/4n3/8/8/8/4K3 w - e6 0 1", false},
        {"enemy pawn still on its origin", "4k3/4p3/8/8/8/8/8/4K3 w - e6 0 1", false},
        {"target occupied", "4k3/8/4n3/3Pp3/8/8/8/4K3 w - e6 0 1", false},
        {"target occupied, Black to move", "4k3/8/8/8/4Pp2/4N3/8/4K3 b - e3 0 1", false},
        {"origin occupied", "4k3/4b3/8/3Pp3/8/8/8/4K3 w - e6 0 1", false},
        {"origin occupied, Black to move", "4k3/8/8/8/4Pp2/8/4B3/4K3 b - e3 0 1", false},
        {"after 1.e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", true},
        {"a pawn can take", "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", true},
        {"no pawn can take", "4k3/8/8/4p3/8/8/8/4K3 w - e6 0 1", true},
        {"a-file, Black to move", "4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", true},
        {"h-file, White to move", "4k3/8/8/6Pp/8/8/8/4K3 w - h6 5 9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both texts are read, one with the field and one without it. A dropped target must give
        // the same key and FEN as the text without it. A kept one must change the key, even where
        // no pawn can take.
        const std::string plain = without_en_passant(c.fen);
        Position with_field, without_field;
        ASSERT_TRUE(set_fen(with_field, c.fen));
        ASSERT_TRUE(set_fen(without_field, plain));
        if (c.kept) {
            EXPECT_GE(with_field.en_passant, 0);
            EXPECT_EQ(position_to_fen(with_field), c.fen);
            EXPECT_NE(with_field.key, without_field.key);
        } else {
            // Every other field is read as written.
            EXPECT_EQ(with_field.en_passant, -1);
            EXPECT_EQ(position_to_fen(with_field), plain);
            EXPECT_EQ(with_field.key, without_field.key);
        }
        EXPECT_EQ(with_field.key, compute_key(with_field));
        EXPECT_EQ(with_field.history_key(0), with_field.key);
    }
}

// With the dropped target, no capture onto it is generated. In the first case the White pawn on d2
// shows only its two pushes, with no d2e3; in the second, Black's d7 pawn shows no d7e6.
TEST(Fen, DroppedEnPassantTargetOffersNoCapture) {
    struct Case {
        const char* fen;
        std::vector<std::string> moves;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/3Pp3/7K w - e3 0 1", {"d2d3", "d2d4", "h1g1", "h1g2", "h1h2"}},
        {"k7/3pP3/8/8/8/8/8/4K3 b - e6 0 1", {"a8a7", "a8b7", "a8b8", "d7d5", "d7d6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        Position pos;
        ASSERT_TRUE(set_fen(pos, c.fen));
        std::vector<std::string> moves;
        // Sorted, so the comparison does not depend on the order of generation.
        for (const Move& m : legal_moves(pos)) moves.push_back(move_to_uci(m));
        std::sort(moves.begin(), moves.end());
        EXPECT_EQ(moves, c.moves);
    }
}

// Square numbers are rank * 8 + file: g1 = 6, f3 = 21, e7 = 52 and e8 = 60. The promotion letter
// is appended to the move text, and NoMove is written "0000".
TEST(MoveText, Uci) {
    EXPECT_EQ(move_to_uci(Move(6, 21)), "g1f3");
    EXPECT_EQ(move_to_uci(Move(52, 60, 'q')), "e7e8q");
    EXPECT_EQ(move_to_uci(NoMove), "0000");
    EXPECT_EQ(square_name(64), "-");
    EXPECT_EQ(square_name(-1), "-");
    EXPECT_EQ(square_name(63), "h8");
}

// A double-push flag does not make two moves differ, but a different promotion letter does.
TEST(MoveText, EqualityIgnoresFlags) {
    EXPECT_EQ(Move(12, 28, 0, MoveDoublePush), Move(12, 28, 0, 0));
    EXPECT_FALSE(Move(52, 60, 'q') == Move(52, 60, 'n'));
}

TEST(Phase, PliesAndOpening) {
    Position pos;
    EXPECT_EQ(plies_played(pos), 0);
    EXPECT_TRUE(is_opening_phase(pos));
    // After 1.e4 it is Black to move at move 1, which counts as one ply played.
    ASSERT_TRUE(apply_uci_move(pos, "e2e4"));
    EXPECT_EQ(plies_played(pos), 1);
    EXPECT_TRUE(is_opening_phase(pos));

    // Move 11 with White to move: 20 plies played.
    ASSERT_TRUE(set_fen(pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 11"));
    // Plies come from the move number and the side: (11 - 1) * 2 = 20 with White to move, (10 - 1)
    // * 2 + 1 = 19 with Black. On the full start board the opening phase holds at 19 plies and
    // ends at 20.
    EXPECT_EQ(plies_played(pos), 20);
    EXPECT_FALSE(is_opening_phase(pos));
    ASSERT_TRUE(set_fen(pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 10"));
    EXPECT_EQ(plies_played(pos), 19);
    EXPECT_TRUE(is_opening_phase(pos));
    // Few pieces at move 1: more pieces missing than plies played.
    ASSERT_TRUE(set_fen(pos, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    EXPECT_FALSE(is_opening_phase(pos));
}

// Upper and lower case give the same value. A value of 0 matches no kind, so piece_value(0) falls
// through to the default.
TEST(PieceValues, Table) {
    EXPECT_EQ(piece_value('P'), 100);
    EXPECT_EQ(piece_value('n'), 320);
    EXPECT_EQ(piece_value('B'), 335);
    EXPECT_EQ(piece_value('r'), 500);
    EXPECT_EQ(piece_value('Q'), 900);
    EXPECT_EQ(piece_value('k'), 20000);
    EXPECT_EQ(piece_value(0), 0);
}

}  // namespace
}  // namespace tavofish
