#pragma once

// Inside the motif detector: the scan that every test of detect_motifs
// reads (the position, its inventory, the legal moves generated once) and
// the tests themselves, one function per step, in the detector's order.
// Only the detector's files include this header.

#include <vector>

#include "engine/board/movegen.h"
#include "engine/knowledge/motifs.h"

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
constexpr int square_colour(int sq) { return (file_of(sq) + rank_of(sq)) & 1; }

// Nobody has a rook or a queen.
inline bool no_heavy_pieces(const PieceInventory& inv) {
    return inv.rooks[0].empty() && inv.rooks[1].empty() && inv.queens[0].empty() && inv.queens[1].empty();
}
// Nobody has a rook, a queen or a minor piece.
inline bool only_kings_and_pawns(const PieceInventory& inv) {
    return no_heavy_pieces(inv) && inv.minors[0].empty() && inv.minors[1].empty();
}

// ---------------------------------------------------------------------------
// Pawn endings (kinds 0 to 5)
// ---------------------------------------------------------------------------
void test_square_rule(MotifScan& scan);        // kinds 0 and 1
void test_key_squares(MotifScan& scan);        // kind 2
void test_opposition(MotifScan& scan);         // kind 3
void test_breakthrough(MotifScan& scan);       // kind 4
void test_spare_tempo(MotifScan& scan);        // kind 5

// ---------------------------------------------------------------------------
// Minor-piece endings (kinds 6 to 13)
// ---------------------------------------------------------------------------
void test_knight_against_rook_pawn(MotifScan& scan);     // kind 6
void test_knight_blocks_passed_pawn(MotifScan& scan);    // kind 7
void test_wrong_bishop_four_men(MotifScan& scan);        // kind 8
void test_wrong_bishop_after_sacrifice(MotifScan& scan); // kind 8
void test_opposite_bishops(MotifScan& scan);             // kind 9
void test_same_bishops_blockade(MotifScan& scan);        // kind 10
void test_knight_ending(MotifScan& scan);                // kind 11
void test_same_bishops_activity(MotifScan& scan);        // kind 12
void test_bishop_knight_mate(MotifScan& scan);           // kind 13

// ---------------------------------------------------------------------------
// Queen endings and rook against a minor piece (kinds 14 to 20)
// ---------------------------------------------------------------------------
void test_queen_endings(MotifScan& scan);           // kind 14
void test_queen_endings_in_check(MotifScan& scan);  // kind 15
void test_queen_against_rook(MotifScan& scan);      // kind 16
void test_rook_against_minor(MotifScan& scan);      // kinds 17 and 18
void test_queen_against_pawn(MotifScan& scan);      // kinds 19 and 20

// ---------------------------------------------------------------------------
// Rook endings and king activity (kinds 21 to 27)
// ---------------------------------------------------------------------------
void test_rook_endings(MotifScan& scan);            // kinds 21 to 24
void test_active_rook(MotifScan& scan);             // kind 25
void test_rook_behind_passed_pawn(MotifScan& scan); // kind 26
void test_king_activity(MotifScan& scan);           // kind 27

// ---------------------------------------------------------------------------
// King attack and mates (kinds 28 to 34)
// ---------------------------------------------------------------------------
void test_attack_concentration(MotifScan& scan);    // kind 28
void test_mates_in_one(MotifScan& scan);            // kinds 29 and 30
void test_back_rank_mate(MotifScan& scan);          // kind 31
void test_back_rank_mate_in_two(MotifScan& scan);   // kind 32
void test_forced_lines(MotifScan& scan);            // kinds 33 and 34

}  // namespace tavofish::motif_detail
