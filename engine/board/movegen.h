#pragma once

// The rules of movement: pseudo-legal and legal moves in a fixed order,
// making moves on copies, the null move, and moves given as UCI text.

#include <cstdint>
#include <string>

#include "engine/board/board_bits.h"
#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Generation, in the fixed order: origin squares a1..h8, each piece's moves in
// its direction order, castling after the king's steps, promotions q r b n.
// ---------------------------------------------------------------------------

MoveVector pseudo_legal_moves(const Position& pos, bool captures_only);
MoveVector legal_moves(const Position& pos);

// The same lists into a fixed-capacity buffer, for the hot paths.
void generate_pseudo_legal(const Position& pos, MoveList& out, bool captures_only);
void generate_legal(const Position& pos, MoveList& out);
int count_legal_moves(const Position& pos);
// count_legal_moves(pos) > 0, answered at the first legal move found: the
// king's steps are tried before the rest is generated.
bool has_legal_move(const Position& pos);

// Captures and promotions only (every promotion, quiet or capturing), in the
// order the full list gives them: the full list filtered by "capture or
// promotion". The legal form is what quiescence searches out of check.
void generate_pseudo_tactical(const Position& pos, MoveList& out);
void generate_legal_tactical(const Position& pos, MoveList& out);

// The pseudo-legal moves that may capture, promote or give check, in the
// full list's order: the full list less moves that can do none of these
// (those of a piece that cannot check from its target nor uncover a line
// piece's check). Filtered by "capture, promotion or gives_check" it equals
// the full list so filtered; castling and en passant are always kept.
void generate_check_candidates(const Position& pos, MoveList& out);

// Decides for pseudo-legal moves of one position whether they leave the
// mover's king safe, reading pins and checks once: most moves are answered
// from them, the king's steps from the attack sets, castling, pinned pieces
// and en passant by playing them on the occupancy.
// The position must outlive the test.
class LegalityTest {
public:
    explicit LegalityTest(const Position& pos);
    bool legal(const Move& m) const;
    // in_check(pos) for the test's position, from the checks it has read:
    // the same answer whenever the mover's king field names the square of
    // the board's first king of the mover; asked of the board otherwise.
    bool in_check() const;
    const Position& position() const { return pos_; }
    // Keeps the legal moves of a pseudo-legal list, in order.
    void keep_legal(MoveList& moves) const;
    // Where a move of a knight, bishop, rook or queen on `from` can be legal
    // when its legality is read from the checks alone (legal exactly there):
    // every square for a pinned piece or one on the king's square, which
    // legal() plays out, and for a board without the king (nothing is legal).
    std::uint64_t free_piece_targets(int from) const {
        if (king_ < 0 || from == king_ || (pinned_ >> from & 1)) return ~std::uint64_t(0);
        return targets_;
    }
    // The mover has a king (without one no move is legal).
    bool has_king() const { return king_ >= 0; }
    // The square legal() takes for the mover's king's (-1 without one).
    int king_square() const { return king_; }
    // The pieces whose moves legal() plays out: pinned ones and the one on
    // the king's square. Any other knight's, line piece's or pawn's move
    // other than en passant is legal exactly when it lands on free_targets().
    std::uint64_t tested_pieces() const {
        return king_ < 0 ? ~std::uint64_t(0) : pinned_ | std::uint64_t(1) << king_;
    }
    // Where a move of a piece outside tested_pieces() answers the checks:
    // every square out of check.
    std::uint64_t free_targets() const { return targets_; }

private:
    const Position& pos_;
    const BoardBits& bits_;  // the position's
    int king_;
    std::uint64_t pinned_ = 0;
    std::uint64_t targets_ = 0;  // where a free piece's move is legal
    std::uint64_t checkers_ = 0;  // the enemy pieces attacking the king
};

// The same lists as generate_legal and generate_legal_tactical of the
// test's position, from a test the caller has built already (which may also
// have answered in_check), so that its pins and checks are read once.
void generate_legal(const LegalityTest& test, MoveList& out);
void generate_legal_tactical(const LegalityTest& test, MoveList& out);

// The check candidates of the test's position that are legal: the list of
// generate_check_candidates with the moves the test rejects left out, in the
// same order.
void generate_legal_check_candidates(const LegalityTest& test, MoveList& out);

// Removes the moves that leave the mover's king attacked from a pseudo-legal
// list of `pos`, keeping the order of the rest.
void keep_legal_moves(const Position& pos, MoveList& moves);

// A pseudo-legal move of `pos` leaves the mover's king safe.
bool is_legal_pseudo_move(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// Making moves (never unmade: successors are copies)
// ---------------------------------------------------------------------------

// The move must come from the generator for this position.
void make_move(Position& pos, const Move& m);
Position position_after_move(const Position& pos, const Move& m);
Position position_after_null_move(const Position& pos);

// Plays the legal move whose UCI text equals `text`; sets last_move_forced
// when the side to move had one legal move, or at most two while in check.
bool apply_uci_move(Position& pos, const std::string& text);

}  // namespace tavofish
