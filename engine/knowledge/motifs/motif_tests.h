#pragma once

// Inside the motif detector: the scan that every test of detect_motifs
// reads (the position, its inventory, the legal moves generated once) and
// the tests themselves, one function per step, in the detector's order.
// Only the detector's files include this header.

#include <vector>

#include "engine/board/movegen.h"
#include "engine/board/squares.h"
#include "engine/knowledge/motifs/motifs.h"

namespace tavofish::motif_detail {

// One detection: what the tests read and the list they append to.
class MotifScan {
public:
    MotifScan(const Position& position, const PieceInventory& inventory, std::vector<Motif>& output)
        : pos(position), inv(inventory), out(output) {}

    const Position& pos;
    const PieceInventory& inv;
    std::vector<Motif>& out;

    // Inventory index of the side to move (0 White) and of the other side.
    int mover() const { return pos.white_to_move ? 0 : 1; }
    int other() const { return pos.white_to_move ? 1 : 0; }
    bool to_move(int side) const { return side == mover(); }

    // The legal moves of the position in generation order, generated on
    // first use: most tests stop at their material test and never need them.
    const MoveList& legal() {
        if (!generated_) {
            generate_legal(pos, legal_);
            generated_ = true;
        }
        return legal_;
    }

private:
    MoveList legal_;
    bool generated_ = false;
};

// A record of the kind for the side (inventory index), with the confidence.
inline Motif make_motif(MotifKind kind, int side, int confidence) {
    Motif m;
    m.kind = kind;
    m.side = side == 0 ? 1 : 0;
    m.confidence = confidence;
    return m;
}

// Appends the move unless the motif already recommends it.
void recommend(Motif& motif, const Move& m);

// Some legal reply of the position after a move captures on `to`.
bool capturable_on_arrival(const Position& after, int to);

// The pawn move promotes or leaves a passed pawn on its to-square.
bool promotes_or_passed_after(const Position& after, const Move& m, bool white);

// The move lands on `target`, or its piece attacks `target` from its
// to-square.
bool lands_on_or_attacks(const Position& after, const Move& m, int target);

// Sorts the moves by from-square, to-square and promotion, repeats dropped.
void sort_unique(MoveVector& moves);

// Distance to the nearest of d4, e4, d5, e5 (0 to 3).
int centre_distance(int sq);

// The square of the pawn's file on its promotion rank.
constexpr int promotion_square(int sq, bool white) { return make_square(file_of(sq), white ? 7 : 0); }

// The square one step forward of a pawn, -1 off the board.
constexpr int front_square(int sq, bool white) {
    const int r = rank_of(sq) + (white ? 1 : -1);
    return r < 0 || r > 7 ? -1 : make_square(file_of(sq), r);
}

constexpr bool on_edge_file(int sq) { return file_of(sq) == 0 || file_of(sq) == 7; }

// Nobody has a rook or a queen.
inline bool no_heavy_pieces(const PieceInventory& inv) {
    return inv.rooks[0].empty() && inv.rooks[1].empty() && inv.queens[0].empty() && inv.queens[1].empty();
}
// Nobody has a rook, a queen or a minor piece.
inline bool only_kings_and_pawns(const PieceInventory& inv) {
    return no_heavy_pieces(inv) && inv.minors[0].empty() && inv.minors[1].empty();
}

// ---------------------------------------------------------------------------
// Pawn endings
// ---------------------------------------------------------------------------
void test_square_rule(MotifScan& scan);  // MotifPawnOutsideSquare, MotifKingInsidePawnSquare
void test_key_squares(MotifScan& scan);  // MotifPawnKeySquares
void test_opposition(MotifScan& scan);   // MotifPawnOpposition
void test_breakthrough(MotifScan& scan); // MotifPawnBreakthrough
void test_spare_tempo(MotifScan& scan);  // MotifPawnSpareTempo

// ---------------------------------------------------------------------------
// Minor-piece endings
// ---------------------------------------------------------------------------
void test_knight_against_rook_pawn(MotifScan& scan);     // MotifKnightTouchesRookPawnRoute
void test_knight_blocks_passed_pawn(MotifScan& scan);    // MotifKnightBlocksPassedPawn
void test_wrong_bishop_four_men(MotifScan& scan);        // MotifWrongBishopRookPawn
void test_wrong_bishop_after_sacrifice(MotifScan& scan); // MotifWrongBishopRookPawn
void test_opposite_bishops(MotifScan& scan);             // MotifOppositeBishopsBlockade
void test_same_bishops_blockade(MotifScan& scan);        // MotifSameBishopsBlockade
void test_knight_ending(MotifScan& scan);                // MotifKnightEndingActivity
void test_same_bishops_activity(MotifScan& scan);        // MotifSameBishopsActivity
void test_bishop_knight_mate(MotifScan& scan);           // MotifBishopKnightMate

// ---------------------------------------------------------------------------
// Queen endings and rook against a minor piece
// ---------------------------------------------------------------------------
void test_queen_endings(MotifScan& scan);          // MotifQueenEndingSafeCheck
void test_queen_endings_in_check(MotifScan& scan); // MotifQueenEndingEscape
void test_queen_against_rook(MotifScan& scan);     // MotifQueenAgainstRook
void test_rook_against_minor(MotifScan& scan);     // MotifRookAgainstKnight, MotifRookAgainstBishop
void test_queen_against_pawn(MotifScan& scan);     // MotifQueenAgainstPawnTempo, MotifQueenAgainstPawnFortress

// ---------------------------------------------------------------------------
// Rook endings and king activity
// ---------------------------------------------------------------------------
void test_rook_endings(MotifScan& scan);            // MotifLucenaBridge to MotifLaskerFrontalDefence
void test_active_rook(MotifScan& scan);             // MotifActiveRookCutsKing
void test_rook_behind_passed_pawn(MotifScan& scan); // MotifRookBehindPassedPawn
void test_king_activity(MotifScan& scan);           // MotifActivateKing

// ---------------------------------------------------------------------------
// King attack and mates
// ---------------------------------------------------------------------------
void test_attack_concentration(MotifScan& scan);  // MotifKingAttackConcentration
void test_mates_in_one(MotifScan& scan);          // MotifProvenMatePicture, MotifNamedMatePicture
void test_back_rank_mate(MotifScan& scan);        // MotifBackRankMate
void test_back_rank_mate_in_two(MotifScan& scan); // MotifBackRankMateInTwo
void test_forced_lines(MotifScan& scan);          // MotifForcedMatingNet, MotifProfitableForcedAttack

}  // namespace tavofish::motif_detail
