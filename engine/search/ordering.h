#pragma once

// Move ordering: the scored move lists of alpha-beta and quiescence search
// and the pawn patterns that ordering and reductions share. The scores
// themselves are Searcher members (they read its killers, histories and root
// tables) and live in ordering.cpp: Searcher::move_order_score, the common
// base, and Searcher::score_moves / score_quiescence_moves, which add each
// search's own terms and sort.

#include <cstdint>

#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Scored move lists
// ---------------------------------------------------------------------------

// One move of a node's ordered list. Quiescence fills the score, the move and
// gives_check; the other flags are alpha-beta's.
struct ScoredMove {
    std::int32_t order_score = 0;
    Move move{};
    std::uint8_t gives_check = 0;
    std::uint8_t order_flag = 0;            // marked as a mate threat
    std::uint8_t mate_reply_flag = 0;       // the opponent has no mate in one after it
    std::uint8_t shelter_capture_flag = 0;  // shelter_pawn_capture_opens_king
};

// Fixed capacity on the stack of each node: as many moves as a move list
// can hold. The entries are left unconstructed until pushed: a
// node would otherwise clear some 5 KB it mostly never reads.
class ScoredMoveList {
public:
    static constexpr int Capacity = MoveList::Capacity;

    ScoredMoveList() {}

    void push(const ScoredMove& m) { moves_[size_++] = m; }
    void clear() { size_ = 0; }
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const ScoredMove& operator[](int i) const { return moves_[i]; }
    ScoredMove& operator[](int i) { return moves_[i]; }
    const ScoredMove* begin() const { return moves_; }
    const ScoredMove* end() const { return moves_ + size_; }
    ScoredMove* begin() { return moves_; }
    ScoredMove* end() { return moves_ + size_; }

    // Highest order score first; equal scores keep their order in the list.
    void sort_by_score();

private:
    union {
        ScoredMove moves_[Capacity];
    };
    int size_ = 0;
};

// ---------------------------------------------------------------------------
// Order score terms
// ---------------------------------------------------------------------------

// What ordering adds for a capture: a bonus by the piece taken, less the
// value of the piece that takes (most valuable victim, least valuable
// attacker). En passant takes a pawn.
constexpr int CaptureOrderBase = 100'000;
int capture_victim_bonus(char victim);

// ---------------------------------------------------------------------------
// Pawn patterns
// ---------------------------------------------------------------------------

// A quiet pawn push to the mover's sixth or seventh rank on files b to g
// that meets enemy pawns on both squares diagonally in front and is backed
// by own pawns on both squares diagonally behind: a lever that breaks a
// pawn chain.
bool is_supported_pawn_lever_push(const Position& pos, const Move& move);

// A pawn capture by a pawn of the king's shelter (the king on its first
// rank, the pawn at most a file and two ranks from it) after which an enemy
// pawn can take back and let an enemy rook or queen bear on the opened file
// in front of the king.
bool shelter_pawn_capture_opens_king(const Position& pos, const Move& move);

}  // namespace tavofish
