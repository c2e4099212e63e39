#pragma once

// The chess knowledge that alpha-beta consults per move: extra depth, the
// bounded score bonus of root moves, the root moves that get an exact
// full-window search, and the danger to a king whose shelter a root check
// breaks open.
//
// The terms that read the root knowledge tables or the board alone are
// computed here; the terms that ask the move recognisers at the root read the
// results the root pass kept for the move (recogniser_root_*).

#include "engine/board/position.h"

namespace tavofish {

class Searcher;
struct ScoredMove;

// A capture of a pawn (en passant included) within two files and two ranks
// of the enemy king.
bool pawn_capture_near_enemy_king(const Position& pos, const Move& move);

// Danger to the king of the given colour when its pawn shield has gaps and
// enemy pieces, a queen among them, bear on its zone: 0 to 750.
int king_shelter_danger(const Position& pos, bool white);

// Everything the node procedure needs to know about one move before it
// searches it.
struct MoveKnowledge {
    int child_depth = 0;       // depth of the child search
    bool lever = false;        // a supported pawn lever push
    int root_bonus = 0;        // added to a root move's score, shifts its window
    bool root_full_window = false;
    bool sound_move = false;   // may be searched again with its full window
    int sound_margin = 32;     // how far below alpha the sound-move rule reaches
    int king_danger = 0;       // subtracted from the move's score when > 0
};

struct NodeFacts {
    int ply = 0;
    int node_depth = 0;        // depth after the check and single-reply extensions
    bool in_check = false;
    Move previous_move{};      // the root move at ply 1
};

MoveKnowledge move_knowledge(Searcher& searcher, const Position& pos, const Position& child,
                             const ScoredMove& scored, const NodeFacts& node, int alpha, int beta);

// ---------------------------------------------------------------------------
// The recognisers at the root (read from what the root pass kept per move)
// ---------------------------------------------------------------------------

// Extra depth a root move earns from recognisers that fire on it.
int recogniser_root_extension(const Searcher& searcher, const Position& pos, const Move& move, int node_depth);
// The root score bonus: the move's knowledge, tactical correction and
// centre penalty within the cap its ideas allow, floored at -900.
// `order_flag` is the move's mate-threat mark of the ordering.
int recogniser_root_bonus(const Searcher& searcher, const Position& pos, const Move& move, int node_depth,
                          int alpha, int beta, bool order_flag);
// A recogniser asks for an exact full-window search of this root move.
bool recogniser_root_full_window(const Searcher& searcher, const Position& pos, const Move& move, int node_depth);
// How strongly a root knight move prepares a fork (60 and more counts).
int recogniser_root_fork_preparation(const Searcher& searcher, const Position& pos, const Move& move);
// A quiet pawn push to the sixth or seventh rank with no enemy pawn ahead
// on its file or the files beside it.
bool recogniser_push_creates_passer(const Position& pos, const Move& move);

}  // namespace tavofish
