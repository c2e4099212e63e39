#pragma once

// What one evaluation computes once and every term reads: bitboards of the
// pieces by colour and kind with their counts, the squares each piece
// attacks and the two attack-count maps. The terms are written against this
// context so that the evaluation builds it once per call; their public
// forms, which take a Position, build one of their own. Every term reads the
// attack sets (mobility counts every piece's), so they are built with the
// context rather than on a term's first question. Nothing here allocates.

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

// The number of squares of the set, counted up to N: min(popcount(b), N).
// For the small sets the terms count (a pawn's two supporters, a king's three
// files) a few cleared bits cost less than a full count.
template <int N>
inline int count_up_to(Bitboard b) {
    int n = 0;
    for (int i = 0; i < N; ++i) {
        n += b != 0;
        b &= b - 1;
    }
    return n;
}

// The number of squares of a set within the first rank (a byte): one table
// read, where counting its bits one by one would take a step per bit.
struct ByteCountTable {
    std::uint8_t n[256];
};

constexpr ByteCountTable build_byte_counts() {
    ByteCountTable t{};
    for (int i = 0; i < 256; ++i) t.n[i] = std::uint8_t((i & 1) + (i >> 1 & 1) + (i >> 2 & 1) + (i >> 3 & 1) +
                                                         (i >> 4 & 1) + (i >> 5 & 1) + (i >> 6 & 1) + (i >> 7 & 1));
    return t;
}

inline constexpr ByteCountTable ByteCounts = build_byte_counts();

// popcount of a set of the first rank's squares (the bits above are ignored).
inline int count_in_byte(Bitboard b) { return ByteCounts.n[b & 0xFF]; }

// popcount for a set that mostly has at most two squares (a colour's
// knights, bishops, rooks or queens): two bit clears answer it, and only a
// larger set is counted in full.
inline int few_count(Bitboard b) {
    const Bitboard rest = b & (b - 1);
    if (rest & (rest - 1)) return popcount(b);
    return int(b != 0) + int(rest != 0);
}

// The files holding a square of the set, as the bits of one byte (bit f for
// file f).
inline Bitboard file_set(Bitboard b) {
    b |= b >> 32;
    b |= b >> 16;
    b |= b >> 8;
    return b & 0xFF;
}

// ---------------------------------------------------------------------------
// Attacks of one piece
// ---------------------------------------------------------------------------

// Squares the piece on `sq` of `board` attacks by the geometry of
// piece_attacks_square: its own pieces included, nothing beyond a blocker.
Bitboard piece_attack_set(const Board& board, int sq, Bitboard occupied);

// ---------------------------------------------------------------------------
// Piece-scan lists
// ---------------------------------------------------------------------------

// Squares of one colour's pieces of a kind, read in square order: a set of
// squares with its size, walked and indexed like a list.
struct PieceSquares {
    Bitboard bits = 0;
    int count = 0;

    void set(Bitboard b) {
        bits = b;
        count = popcount(b);
    }

    // set for a set that mostly has at most two squares.
    void set_few(Bitboard b) {
        bits = b;
        count = few_count(b);
    }

    // The i-th square from a1 (0 <= i < count).
    int operator[](int i) const {
        Bitboard b = bits;
        while (i-- > 0) b &= b - 1;
        return lsb(b);
    }

    struct Iterator {
        Bitboard rest;
        int operator*() const { return lsb(rest); }
        Iterator& operator++() {
            rest &= rest - 1;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return rest != other.rest; }
    };
    Iterator begin() const { return {bits}; }
    Iterator end() const { return {0}; }
};

// One colour's pieces by kind, with their counts.
struct SideScan {
    PieceSquares pawns;
    PieceSquares knights;
    PieceSquares bishops;
    PieceSquares rooks;
    PieceSquares minors;        // knights and bishops together
    int queens;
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

    // Per square holding a knight, bishop, rook, queen or king: what it
    // attacks. A pawn's attacks are EvalTab.pawn_attacks of its colour.
    Bitboard attacks[64];
    Bitboard attacked_by[2];    // union over a colour's pieces
    Bitboard pawn_attacked[2];  // union over a colour's pawns

    // The attack-count maps of both colours (attack_count_map) held as bit
    // planes: bit i of a square's count is bit `square` of plane i. A square
    // is reached along at most eight lines and from eight knight squares, so
    // its count is at most 16 and five planes hold it.
    static constexpr int CountPlanes = 5;
    Bitboard count_planes[2][CountPlanes];

    // A colour's attack count on a square.
    int attack_count(int colour, int sq) const {
        int n = 0;
        for (int i = 0; i < CountPlanes; ++i) n |= int((count_planes[colour][i] >> sq) & 1) << i;
        return n;
    }

    // Squares a colour attacks at least twice.
    Bitboard attacked_twice(int colour) const {
        Bitboard b = 0;
        for (int i = 1; i < CountPlanes; ++i) b |= count_planes[colour][i];
        return b;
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
