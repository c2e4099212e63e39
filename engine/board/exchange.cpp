#include "engine/board/exchange.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"

namespace tavofish {

int least_valuable_attacker(const Board& board, int square, bool white) {
    // The pieces that attack the square are found from the square outwards
    // (pawns, knights, king, the first piece on each line), then tried from
    // the cheapest, lowest square first: the same answer as testing every
    // square of the board, without its cost.
    struct Candidate {
        int value;
        int square;
    };
    Candidate found[16];
    int n = 0;
    auto consider = [&](int sq) {
        const char p = board[sq];
        if (p && piece_is_side(p, white) && piece_attacks_square(board, sq, square))
            found[n++] = {piece_value(p), sq};
    };
    const int f = file_of(square), r = rank_of(square) + (white ? -1 : 1);
    if (r >= 0 && r < 8) {
        if (f > 0) consider(r * 8 + f - 1);
        if (f < 7) consider(r * 8 + f + 1);
    }
    for (int i = 0; i < Geo.knight[square].count; ++i) consider(Geo.knight[square].squares[i]);
    for (int i = 0; i < Geo.king[square].count; ++i) consider(Geo.king[square].squares[i]);
    for (int d = 0; d < 8; ++d) {
        const SquareList& ray = Geo.ray[square][d];
        for (int i = 0; i < ray.count; ++i)
            if (board[ray.squares[i]]) {
                consider(ray.squares[i]);
                break;
            }
    }
    std::sort(found, found + n, [](const Candidate& a, const Candidate& b) {
        return a.value != b.value ? a.value < b.value : a.square < b.square;
    });
    const int own_king = n ? king_square(board, white) : -1;
    for (int k = 0; k < n; ++k) {
        const int i = found[k].square;
        const char p = board[i];
        // The capture must not leave the capturer's own king attacked: a pinned
        // piece, or a king taking a defended piece, cannot recapture.
        Board trial = board;
        trial[square] = p;
        trial[i] = 0;
        const int ks = piece_kind(p) == 'k' ? square : (own_king == square ? king_square(trial, white) : own_king);
        if (ks < 0 || is_square_attacked(trial, ks, !white)) continue;
        return i;
    }
    return -1;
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
