#include "engine/knowledge/endings.h"

#include <algorithm>
#include <cstdlib>

#include "engine/knowledge/move_words.h"

namespace tavofish {

namespace {

// Knights, bishops, rooks and queens of both sides together; above this the
// back rank is rarely the whole story.
constexpr int CutOffMaterialLimit = 1200;
constexpr int CutOffBase = 44;
constexpr int CutOffPerFile = 4;      // per file between the rook and the king
constexpr int CutOffFileBonusCap = 20;


}  // namespace

int rook_open_file_cuts_king(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion) return 0;
    const char rook = moving_piece(pos, m);
    if (piece_kind(rook) != 'r') return 0;
    const bool white = is_white_piece(rook);
    const Board& b = pos.board;

    // The cheap tests on the file and the back rank come first: move ordering
    // asks this of every rook move; the material count is the last gate.
    const int file = file_of(m.to);
    for (int r = 0; r < 8; ++r)
        if (piece_kind(b[make_square(file, r)]) == 'p') return 0;

    const int back_rank = rank_index_of(8, white);  // the enemy's first rank
    if (rank_of(m.to) == back_rank) return 0;

    // The path up the file to (not onto) the enemy's back rank is clear; the
    // square the rook leaves counts as empty.
    const int step = white ? 1 : -1;
    for (int r = rank_of(m.to) + step; r != back_rank; r += step) {
        const int s = make_square(file, r);
        if (b[s] && s != m.from) return 0;
    }

    int king = -1;
    for (int s = 0; s < 64; ++s)
        if (b[s] == piece_of_side('k', !white)) {
            king = s;
            break;
        }
    if (king < 0 || rank_of(king) != back_rank) return 0;

    if (piece_material(b) > CutOffMaterialLimit) return 0;

    // The king is shut in: its own pieces fill the squares in front of it.
    Board after = b;
    after[m.from] = 0;
    after[m.to] = rook;
    const int second_rank = rank_index_of(7, white);
    for (int f = file_of(king) - 1; f <= file_of(king) + 1; ++f) {
        if (f < 0 || f > 7) continue;
        if (!is_enemy_piece(after[make_square(f, second_rank)], white)) return 0;
    }
    return CutOffBase + std::min(CutOffPerFile * std::abs(file - file_of(king)), CutOffFileBonusCap);
}

}  // namespace tavofish
