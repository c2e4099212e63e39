#pragma once

// The late rules of the learned correction and what they share with the
// early ones: one frame of quantities about the chosen move, measured once
// per call, and the board readings both use.

#include <optional>
#include <type_traits>
#include <utility>

#include "engine/judges/assessment.h"
#include "engine/judges/move_facts.h"
#include "engine/board/position.h"
#include "engine/choice/rule_context.h"

namespace tavofish {

// What the correction knows about the chosen move, measured once.
struct LearnedFrame {
    LearnedFrame(RuleContext& c, const Move& m) : ctx(c), pos(c.pos), chosen(m) {}

    RuleContext& ctx;
    const Position& pos;
    Move chosen;          // with its flags when it is legal
    bool white = true;    // the own side (the side to move)
    int cs = 0;           // its listed score (the search score off the list)
    char mover = 0;       // the kind of its mover
    bool pawn_capture = false;
    MoveFacts facts;      // its tactical facts
    int candidate = 0;    // score_candidate of it
    int gain_after = 0;   // the enemy's best capture after it
    int exposure = 0;     // the largest of that, the best capture in its facts and the quiet threat after it
    int see = 0;          // its exchange value when it captures, else 0
    bool queen_loss = false;       // it lets the enemy win our queen
    bool unsound_check = false;    // an unsound checking capture
    int evaluation = 0;   // the static evaluation of the position
};

// How the late rules end: a proposal, or a stop of the whole sequence.
struct LateVerdict {
    Move move = NoMove;
    bool stop = false;
};

// The later situations of the correction, tried in order after those of
// learned_correction.cpp: the first that matches decides.
LateVerdict learned_correction_late_rules(LearnedFrame& f, Move* reference);

namespace learned {

// The kind of the piece a move moves.
inline char kind_of_mover(const Position& pos, const Move& m) { return kind_on(pos, m.from); }
// The rank of the square counted from the given side's first rank.
inline int rel(int sq, bool white) { return relative_rank(sq, white); }
// The kind of the piece a move takes ('p' for en passant), or 0.
char captured_kind(const Position& pos, const Move& m);
// A capture whose captured piece is a pawn, en passant included.
bool takes_pawn(const Position& pos, const Move& m);
// The last square (a1 to h8 order) holding the letter, or -1.
int last_piece_square(const Position& pos, char letter);
// Manhattan distance of two squares.
int manhattan(int a, int b);
// A rook file: a or h.
constexpr bool rook_file(int sq) { return (sq & 7) == 0 || (sq & 7) == 7; }
// Some enemy legal reply after the move takes on its destination with a pawn.
bool pawn_can_take_on_destination(RuleContext& ctx, const Move& m);

// Walks the root moves in order and keeps the candidate of the largest key
// (the earlier on ties). `key` answers nullopt to drop a move; its value is
// anything BestPick ranks. Root moves below `low` are not looked at;
// `other` leaves the chosen move out. A key may probe the move at length:
// an unfinished walk past the choice's deadline picks nothing.
template <class Key>
Move best_root(LearnedFrame& f, int low, bool other, Key&& key) {
    using Value = typename std::invoke_result_t<Key&, const Move&, int>::value_type;
    BestPick<Value> pick;
    for (const RootMove& rm : f.ctx.roots()) {
        if (f.ctx.out_of_time()) return NoMove;
        if (rm.score < low || (other && rm.move == f.chosen)) continue;
        const Move m = f.ctx.with_flags(rm.move);
        if (const auto k = key(m, rm.score)) pick.offer(rm.move, *k);
    }
    return pick.move;
}

// The same, keeping the smallest mate danger first and the largest key
// among equal dangers. Dangers are small levels, so their negation ranks
// the least first.
template <class Key>
Move least_danger_root(LearnedFrame& f, int low, bool other, Key&& key) {
    return best_root(f, low, other, [&](const Move& m, int score) -> std::optional<std::pair<int, int>> {
        const std::optional<int> k = key(m, score);
        if (!k) return std::nullopt;
        return std::pair<int, int>{-f.ctx.danger(m), *k};
    });
}

}  // namespace learned

}  // namespace tavofish
