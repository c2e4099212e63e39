#pragma once

// Move tests shared by the final move choice and the opening-book gate of the
// "go" command. Each reads a position and a move, evaluates with the given
// searcher where it must, and changes nothing but the searcher's evaluation
// cache.

#include <cstdint>
#include <unordered_map>

#include "engine/board/position.h"
#include "engine/search/searcher.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Mate danger and mates by checks
// ---------------------------------------------------------------------------

// What searches for a mate by checks have judged, by position: the longest
// length known to give no mate and the shortest known to give one (a mate
// within n moves is one within any longer length too). One memo may serve
// every search of one decision: the positions after the root moves share
// much of their checks and replies.
class MateByChecksMemo {
public:
    struct Bounds {
        std::int8_t longest_without = 0;  // no mate within this many moves
        std::int8_t shortest_with = 127;  // a mate within this many moves
    };
    Bounds& at(std::uint64_t key) { return bounds_[key]; }

    // On a crowded board (is_crowded_board) the checks are countless: the
    // searches that share the memo may then visit only so many positions
    // between them, and judge those beyond as giving no mate.
    void limit_visits_if_crowded(const Position& pos) {
        if (visits_left_ < 0 && is_crowded_board(pos)) visits_left_ = CrowdedBoardMateVisits;
    }
    // False once the visits are used up; counts one visit otherwise.
    bool take_visit() {
        if (visits_left_ < 0) return true;
        if (visits_left_ == 0) return false;
        --visits_left_;
        return true;
    }

    static constexpr std::int64_t CrowdedBoardMateVisits = 20'000;

private:
    std::unordered_map<std::uint64_t, Bounds> bounds_;
    std::int64_t visits_left_ = -1;  // -1: no limit
};

// How badly the opponent can mate after the side to move plays `m`, larger
// is worse: 100000 a mate in one, 75000 a mate by checks within six moves
// against a king still on its first two ranks with the enemy queen on, 50000
// a check after which every answer allows a mate in one, 20000 a check after
// which every answer allows a mate or a mate threat, 10000 a quiet reply that
// threatens mate in one, 0 none. 0 for a move that is not legal.
int mate_danger_after_move(const Position& pos, const Move& m);
// The same, its search for a mate by checks reading and filling `memo`.
int mate_danger_after_move(const Position& pos, const Move& m, MateByChecksMemo& memo);

// The side to move mates within `n` moves by giving check on every move,
// whatever the defence. Quiet moves are never tried.
bool has_forced_mate_by_checks(const Position& pos, int n);
bool has_forced_mate_by_checks(const Position& pos, int n, MateByChecksMemo& memo);

// The fewest moves, at most `n`, of such a mate by checks; 0 when none.
int forced_mate_by_checks_length(const Position& pos, int n);
int forced_mate_by_checks_length(const Position& pos, int n, MateByChecksMemo& memo);

// ---------------------------------------------------------------------------
// Enemy pawns about to promote
// ---------------------------------------------------------------------------

// How well `m` answers enemy pawns on their sixth or seventh rank: taking
// them, stopping on the queening square, newly attacking the pawn or its
// queening square, or taking a piece that escorts it. The best value over
// those pawns; 0 when the move answers none (or is not legal).
int promotion_threat_answer_score(const Position& pos, const Move& m);

// A quiet rook's-pawn push past the third rank while queens are on: a
// loosening move the final choice distrusts.
bool is_edge_pawn_push_with_queens(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// Quiet moves that help the own king
// ---------------------------------------------------------------------------

// A quiet move that brings a queen, rook or bishop back next to the own king
// without dropping material (by how far it comes, plus the shelter-pawn and
// king-zone guards it adds); for king, knight and pawn moves only the
// shelter-pawn guard. 0 for captures, promotions and moves that are not legal.
int king_regroup_score(const Position& pos, const Move& m);

// A quiet rook move, near the own king, that covers the empty squares beside
// the king on which the enemy queen could land: (3 - distance) * 80 + 240 per
// square covered, 0 when it covers none or stays three or more squares away.
int rook_move_queen_king_score(const Position& pos, const Move& m);

// A quiet knight or bishop move that newly attacks an enemy queen (900) or
// rook (500) standing within three squares of the own king; 0 otherwise.
int minor_piece_move_king_score(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// Opening alternatives
// ---------------------------------------------------------------------------

// Whether `m` keeps the material balance and most of the value of the
// alternative it is weighed against: the opponent's best capture after it
// wins at most a pawn, and its evaluation (mover's view) is at least
// `base - margin`. False for the no-move.
bool reply_keeps_material(Searcher& searcher, const Position& pos, int base, const Move& m, int margin);

// A pawn push to the seventh rank that hangs material, while the same pawn
// could take an enemy pawn safely instead: the best such capture, or NoMove.
Move safe_pawn_capture_instead_of_push(Searcher& searcher, const Position& pos, const Move& chosen);

// A weak quiet opening move before castling: the developing move to play
// instead (Nf3 once both centre pawns have moved, the e2 knight or the f1
// bishop, then castling), or NoMove. It may return the chosen move itself.
Move opening_development_alternative(Searcher& searcher, const Position& pos, const Move& chosen);

}  // namespace tavofish
