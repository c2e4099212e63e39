#include "engine/judges/forks.h"

#include <cstdint>

#include "engine/board/board_bits.h"
#include "engine/board/geometry.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// A checking knight forks anything it also hits; without check the targets
// must be worth at least two pawns together.
constexpr int ForkWithCheckMinimum = 100;
constexpr int ForkWithoutCheckMinimum = 200;

// What a knight of a colour sees in each letter, read from a table instead of
// tested letter by letter: an enemy king, another enemy piece and its value.
struct Target {
    std::uint8_t king = 0;
    std::uint8_t other = 0;
    std::int32_t value = 0;
};

struct TargetTable {
    Target of[2][256];  // [the knight's colour: 0 White, 1 Black][letter]
};

constexpr TargetTable build_targets() {
    TargetTable t{};
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i) {
            const char p = char(i);
            if (!is_enemy_piece(p, c == 0)) continue;
            if (piece_kind(p) == 'k') {
                t.of[c][i].king = 1;
            } else {
                t.of[c][i].other = 1;
                t.of[c][i].value = piece_value(p);
            }
        }
    return t;
}

constexpr TargetTable Targets = build_targets();

}  // namespace

bool knight_fork_after_move(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return false;
    const char piece = moving_piece(pos, m);
    if (!piece) return false;
    if (piece_kind(piece) != 'n' && piece_kind(m.promotion) != 'n') return false;
    const bool white = is_white_piece(piece);
    // A fork needs two enemy men on the knight's targets (the king and one
    // more, or two others): with one or none it is none.
    const Bitboard hits = EvalTab.knight[m.to] & pos.bits.pieces(white ? 1 : 0);
    if (!(hits & (hits - 1))) return false;

    // Only the knight's targets matter, and a knight's jump cannot be
    // blocked, so the board after the move is the board before it with the
    // knight on its new square and the square it left empty.
    const Target* targets = Targets.of[white ? 0 : 1];
    int king = 0, others = 0, value = 0;
    const SquareList& jumps = Geo.knight[m.to];
    for (int i = 0; i < jumps.count; ++i) {
        const int sq = jumps.squares[i];
        const Target& t = targets[static_cast<unsigned char>(sq == m.from ? 0 : pos.board[sq])];
        king |= t.king;
        others += t.other;
        value += t.value;
    }
    if (king) return value >= ForkWithCheckMinimum;
    return others >= 2 && value >= ForkWithoutCheckMinimum;
}

}  // namespace tavofish
