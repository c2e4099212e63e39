#include "engine/judges/forks.h"

#include "engine/board/geometry.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// A checking knight forks anything it also hits; without check the targets
// must be worth at least two pawns together.
constexpr int ForkWithCheckMinimum = 100;
constexpr int ForkWithoutCheckMinimum = 200;

}  // namespace

bool knight_fork_after_move(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return false;
    const char piece = moving_piece(pos, m);
    if (!piece) return false;
    if (piece_kind(piece) != 'n' && piece_kind(m.promotion) != 'n') return false;
    const bool white = is_white_piece(piece);

    // Only the knight's targets matter, and a knight's jump cannot be
    // blocked, so the board after the move is the board before it with the
    // knight on its new square and the square it left empty.
    bool king = false;
    int others = 0, value = 0;
    const SquareList& jumps = Geo.knight[m.to];
    for (int i = 0; i < jumps.count; ++i) {
        const int sq = jumps.squares[i];
        if (sq == m.from) continue;
        const char p = pos.board[sq];
        if (!is_enemy_piece(p, white)) continue;
        if (piece_kind(p) == 'k') {
            king = true;
        } else {
            ++others;
            value += piece_value(p);
        }
    }
    if (king) return value >= ForkWithCheckMinimum;
    return others >= 2 && value >= ForkWithoutCheckMinimum;
}

}  // namespace tavofish
