#include "engine/board/exchange.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"

namespace tavofish {

int least_valuable_attacker(const Board& board, int square, bool white) {
    int best = 32000, result = -1;
    for (int i = 0; i < 64; ++i) {
        char p = board[i];
        if (!p || !piece_is_side(p, white) || !piece_attacks_square(board, i, square)) continue;
        int v = piece_value(p);
        if (v >= best) continue;  // only a strictly cheaper piece can win
        // The capture must not leave the capturer's own king attacked: a pinned
        // piece, or a king taking a defended piece, cannot recapture.
        Board trial = board;
        trial[square] = p;
        trial[i] = 0;
        int ks = piece_kind(p) == 'k' ? square : king_square(trial, white);
        if (ks < 0 || is_square_attacked(trial, ks, !white)) continue;
        best = v;
        result = i;
    }
    return result;
}

int static_exchange_value(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0) return 0;
    Board b = pos.board;
    if (!(m.flags & MoveCapture) && !b[m.to] && !m.promotion) return 0;

    const char mover = b[m.from];
    const bool white = is_white_piece(mover);
    char victim;
    if (m.flags & MoveEnPassant) {
        int behind = white ? m.to - 8 : m.to + 8;
        victim = b[behind];
        b[behind] = 0;
    } else {
        victim = b[m.to];
    }
    b[m.from] = 0;
    char promo = m.promotion ? piece_kind(m.promotion) : 0;
    b[m.to] = promo ? (white ? char(promo - 'a' + 'A') : promo) : mover;

    int gain[32] = {};
    gain[0] = piece_value(victim) + (promo ? piece_value(promo) - 100 : 0);

    bool side = !white;
    const bool last_rank = rank_of(m.to) == 0 || rank_of(m.to) == 7;
    int n = 0;
    for (int i = 0; i < 31; ++i) {
        int a = least_valuable_attacker(b, m.to, side);
        if (a < 0) break;
        char lands = b[a];
        int bonus = 0;
        if (piece_kind(lands) == 'p' && last_rank) {
            bonus = 800;
            lands = side ? 'Q' : 'q';
        }
        gain[i + 1] = piece_value(b[m.to]) + bonus - gain[i];
        b[a] = 0;
        b[m.to] = lands;
        side = !side;
        n = i + 1;
    }
    for (int k = n; k >= 1; --k) gain[k - 1] = -std::max(-gain[k - 1], gain[k]);
    return gain[0];
}

int best_capture_gain(const Position& pos) {
    MoveList moves;
    generate_legal(pos, moves);
    int best = 0;
    for (const Move& m : moves) {
        if ((m.flags & MoveCapture) || pos.board[m.to] || m.promotion)
            best = std::max(best, static_exchange_value(pos, m));
    }
    return best;
}

Move find_mate_in_one(const Position& pos) {
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& m : moves) {
        Position next = position_after_move(pos, m);
        if (in_check(next) && count_legal_moves(next) == 0) return m;
    }
    return NoMove;
}

}  // namespace tavofish
