#pragma once

// What one evaluation computes once and every term reads: bitboards of the
// pieces, the per-colour lists of the piece scan, the squares
// each piece attacks and the two attack-count maps. The terms
// are written against this context so that the
// evaluation builds it once per call; their public forms, which take a
// Position, build one of their own. Nothing here allocates.

#include <cstdint>

#include "engine/board/bitboards.h"
#include "engine/board/geometry.h"
#include "engine/board/position.h"
#include "engine/board/squares.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Values of the terms
// ---------------------------------------------------------------------------

// A middlegame and an endgame value of one term.
struct MgEg {
    int mg = 0;
    int eg = 0;
};

// ---------------------------------------------------------------------------
// Attacks of one piece
// ---------------------------------------------------------------------------

// Squares the piece on `sq` of `board` attacks by the geometry of
// piece_attacks_square: its own pieces included, nothing beyond a blocker.
Bitboard piece_attack_set(const Board& board, int sq, Bitboard occupied);

// ---------------------------------------------------------------------------
// Piece-scan lists
// ---------------------------------------------------------------------------

// Squares of one colour's pieces of a kind, in square order.
struct PieceSquares {
    int count = 0;
    std::int8_t squares[64];

    void push(int sq) { squares[count++] = std::int8_t(sq); }
    int operator[](int i) const { return squares[i]; }
    const std::int8_t* begin() const { return squares; }
    const std::int8_t* end() const { return squares + count; }
};

// One colour's lists and counts, collected during the piece scan.
struct SideScan {
    PieceSquares pawns;
    PieceSquares knights;
    PieceSquares bishops;
    PieceSquares rooks;
    PieceSquares minors;        // knights and bishops together
    int pawns_on_file[8];
    int queens;
    int material;               // piece_value of every piece, the king's 20000 included
};

// ---------------------------------------------------------------------------
// The context
// ---------------------------------------------------------------------------

class EvalContext {
public:
    explicit EvalContext(const Position& position);
    EvalContext(const EvalContext&) = delete;
    EvalContext& operator=(const EvalContext&) = delete;

    // Copies of what the terms read of the position: the board letters and
    // the fields mobility and the passed-pawn race need. The context owns
    // them, so it may outlive the position it was built from.
    Board board;
    bool white_to_move;
    std::uint8_t castling;
    int en_passant;

    Bitboard occupied;
    Bitboard pieces[2];         // by colour index
    Bitboard pawns[2];
    Bitboard knights[2];
    Bitboard bishops[2];
    Bitboard rooks[2];
    Bitboard queens[2];
    Bitboard kings[2];
    int king[2];                // first square from a1 holding the king, or -1
    SideScan side[2];
    int phase;                  // P: knights and bishops 1, rooks 2, queens 4
    bool opening_phase;         // is_opening_phase of the position

    Bitboard attacks[64];       // per occupied square: what its piece attacks
    Bitboard attacked_by[2];    // union over a colour's pieces
    Bitboard pawn_attacked[2];  // union over a colour's pawns

    // The attack-count maps of both colours (attack_count_map) held as bit
    // planes: bit i of a square's count is bit `square` of plane i. Six
    // planes hold counts up to 63, more than a colour's pieces.
    static constexpr int CountPlanes = 6;
    Bitboard count_planes[2][CountPlanes];

    // A colour's attack count on a square.
    int attack_count(int colour, int sq) const {
        int n = 0;
        for (int i = 0; i < CountPlanes; ++i) n |= int((count_planes[colour][i] >> sq) & 1) << i;
        return n;
    }

    // Squares where colour a's count exceeds colour b's.
    Bitboard count_exceeds(int a, int b) const {
        Bitboard greater = 0, equal = ~Bitboard(0);
        for (int i = CountPlanes - 1; i >= 0; --i) {
            const Bitboard pa = count_planes[a][i], pb = count_planes[b][i];
            greater |= equal & pa & ~pb;
            equal &= ~(pa ^ pb);
        }
        return greater;
    }

    // Queens, rooks, knights or bishops of either colour.
    bool any_queen() const { return (queens[0] | queens[1]) != 0; }
    bool any_rook() const { return (rooks[0] | rooks[1]) != 0; }
    bool any_minor() const { return (knights[0] | knights[1] | bishops[0] | bishops[1]) != 0; }
};

}  // namespace tavofish
