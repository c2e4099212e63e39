#pragma once

// The motif detector: names the endgame and mating ideas of a position (a
// pawn outside the square of the king, the key squares of a pawn, a knight
// that must touch a rook pawn's route, a named mate in one...) as Motif
// records, each with the side it works for and the moves of the side to
// move that carry it out. The root search orders its moves by them and a
// drawn king-and-pawn ending picks its move with them.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Motif kinds and names
// ---------------------------------------------------------------------------

enum MotifKind : std::uint8_t {
    MotifPawnOutsideSquare = 0,        // the defending king cannot catch the pawn
    MotifKingInsidePawnSquare = 1,     // it can
    MotifPawnKeySquares = 2,
    MotifPawnOpposition = 3,
    MotifPawnBreakthrough = 4,         // a breakthrough or a new passed pawn
    MotifPawnSpareTempo = 5,
    MotifKnightTouchesRookPawnRoute = 6,
    MotifKnightBlocksPassedPawn = 7,
    MotifWrongBishopRookPawn = 8,      // the defending king reaches the safe corner
    MotifOppositeBishopsBlockade = 9,
    MotifSameBishopsBlockade = 10,
    MotifKnightEndingActivity = 11,
    MotifSameBishopsActivity = 12,
    MotifBishopKnightMate = 13,
    MotifQueenEndingSafeCheck = 14,
    MotifQueenEndingEscape = 15,
    MotifQueenAgainstRook = 16,
    MotifRookAgainstKnight = 17,
    MotifRookAgainstBishop = 18,
    MotifQueenAgainstPawnTempo = 19,
    MotifQueenAgainstPawnFortress = 20,
    MotifLucenaBridge = 21,
    MotifPhilidorBarrier = 22,
    MotifVancuraDefence = 23,
    MotifLaskerFrontalDefence = 24,
    MotifActiveRookCutsKing = 25,
    MotifRookBehindPassedPawn = 26,
    MotifActivateKing = 27,
    MotifKingAttackConcentration = 28,
    MotifProvenMatePicture = 29,
    MotifNamedMatePicture = 30,
    MotifBackRankMate = 31,
    MotifBackRankMateInTwo = 32,
    MotifForcedMatingNet = 33,
    MotifProfitableForcedAttack = 34,
};
constexpr int MotifKindCount = 35;

// The 35 motif names in kind order, then the 22 names of the mating
// pictures in id order (entry 35 + id).
constexpr int MotifNameCount = 57;
extern const std::string_view motif_name_table[MotifNameCount];

// Display name of a kind; "motif inconnu" past the last kind.
std::string_view motif_name(unsigned kind);

// ---------------------------------------------------------------------------
// The record
// ---------------------------------------------------------------------------

struct Motif {
    std::uint8_t kind = 0;
    std::uint8_t side = 0;             // the side the idea works for: 1 White, 0 Black
    std::int32_t confidence = 0;       // 100 proven, 58..98 heuristic
    std::int32_t value = 0;            // named mate picture: 1; forced mating net: the mate length in moves
    std::int32_t gain = 0;             // profitable forced attack: the material gain
    std::uint8_t has_mate_pattern = 0; // 1 on a named mate picture
    std::uint8_t mate_pattern = 0;     // named mate picture: the picture's id
    MoveVector moves;                  // recommended moves of the side to move
};

// ---------------------------------------------------------------------------
// Piece inventory
// ---------------------------------------------------------------------------

// Squares of one kind of piece of one side, a1 first.
class SquareSet {
public:
    void push(int sq) { squares_[size_++] = std::int8_t(sq); }
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int operator[](int i) const { return squares_[i]; }
    const std::int8_t* begin() const { return squares_.data(); }
    const std::int8_t* end() const { return squares_.data() + size_; }

private:
    std::array<std::int8_t, 64> squares_{};
    int size_ = 0;
};

// The pieces of a 64-letter board, read once and shared by every test of
// one detection. Side index 0 is White, 1 Black (a Motif's side 1 is White).
struct PieceInventory {
    explicit PieceInventory(const Board& board);

    std::int32_t men = 0;                  // occupied squares, kings included
    std::array<std::int32_t, 2> king{-1, -1};  // the last king found per side, -1 when none
    std::array<SquareSet, 2> pawns;
    std::array<SquareSet, 2> rooks;
    std::array<SquareSet, 2> queens;
    std::array<SquareSet, 2> minors;       // knights and bishops together
    std::array<std::int32_t, 2> other_letters{};  // any other letter
};

// ---------------------------------------------------------------------------
// Detection
// ---------------------------------------------------------------------------

// The motifs of the position for both sides, in the detector's fixed order
// of tests; the position is only read.
std::vector<Motif> detect_motifs(const Position& pos);

// Pawns of the side (inventory index) that are passed on the board.
int count_passed_pawns(const Board& board, const PieceInventory& inventory, int side);

// How far a king on b stands from a on a queen's terms: 3 x their distance
// less b's distance to the centre (a king in the centre is harder to check).
int king_distance_term(int a, int b);

// Rook against a lone knight (letter 'n', MotifRookAgainstKnight) or bishop
// ('b', MotifRookAgainstBishop): appends the motif of the side to move, its
// moves in square order, when it has any.
void detect_rook_vs_minor_motif(const Position& pos, const PieceInventory& inventory, char minor_letter,
                                std::uint8_t kind, std::vector<Motif>& output);

// How well a king of side s (inventory index) on the square serves the
// passed pawns: near the front square of an enemy passed pawn (24 - 3 per
// step), near an own passed pawn (16 - 2 per step), less 2 per step from
// the centre.
int passed_pawn_king_proximity(const Board& board, const PieceInventory& inventory, int side, int square);

// Knight moves from one square to another on an empty board.
int knight_distance(int from, int to);

// Squares a bishop on the square attacks along its diagonals, each up to and
// including the first piece; 0 when no bishop stands there.
int bishop_mobility(const Position& pos, int square);

// A king, queen or rook takes at most a pawn with a check that leaves one
// reply and loses 320 or more by exchange, and the attack concentration
// motif of the side to move recommends it.
bool sacrifice_backed_by_king_attack_motif(const Position& pos, const Move& m);

}  // namespace tavofish
