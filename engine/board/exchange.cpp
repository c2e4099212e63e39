#include "engine/board/exchange.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/board_bits.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/move_words.h"

namespace tavofish {

namespace {

// A board held as letters and as bitboards by colour and kind, for the
// exchange walk: attackers are read from attack sets, each recapture updates
// the sets, and a line piece behind a capturer joins in as soon as the
// capturer leaves (the occupancy no longer blocks it).
struct ExchangeBoard : BoardBits {
    Board letters;
    // Per colour: its one king has no enemy knight, pawn or king next to it
    // and no enemy line piece anywhere on its lines, whatever stands between.
    // During an exchange pieces only leave their squares for the exchange
    // square, where the next capture takes them, so such a king stays out of
    // check and any capture by another piece of its colour is legal.
    bool quiet_king[2];

    explicit ExchangeBoard(const Board& b) : BoardBits(board_bits_of(b)), letters(b) {
        for (int c = 0; c < 2; ++c) {
            const Bitboard kings = pieces(c, SlotKing);
            quiet_king[c] = false;
            if (!kings || (kings & (kings - 1))) continue;
            const int k = lsb(kings), e = c ^ 1;
            Bitboard diagonal_lines = 0, straight_lines = 0;
            for (int d = 0; d < RookDirEnd; ++d) straight_lines |= EvalTab.ray[d][k];
            for (int d = BishopDirFirst; d < BishopDirEnd; ++d) diagonal_lines |= EvalTab.ray[d][k];
            quiet_king[c] = !(EvalTab.pawn_attacks[c][k] & pieces(e, SlotPawn)) &&
                            !(EvalTab.knight[k] & pieces(e, SlotKnight)) && !(EvalTab.king[k] & pieces(e, SlotKing)) &&
                            !(diagonal_lines & (pieces(e, SlotBishop) | pieces(e, SlotQueen))) &&
                            !(straight_lines & (pieces(e, SlotRook) | pieces(e, SlotQueen)));
        }
    }

    void clear(int sq) {
        // A king that leaves its square (or is taken) no longer answers for
        // its colour's captures.
        if (letters[sq] == 'K') quiet_king[0] = false;
        if (letters[sq] == 'k') quiet_king[1] = false;
        slot[letter_slot(letters[sq])] &= ~square_bb(sq);
        slot[13] |= square_bb(sq);
        occupied &= ~square_bb(sq);
        letters[sq] = 0;
    }

    void put(int sq, char p) {
        clear(sq);
        letters[sq] = p;
        slot[13] &= ~square_bb(sq);
        slot[letter_slot(p)] |= square_bb(sq);
        occupied |= square_bb(sq);
    }

    // The cheapest piece of the colour that can legally capture on `square`
    // (lowest square among equals), or -1: the capture must not leave its
    // own king attacked.
    int least_valuable_attacker(int square, bool white) const {
        const int c = white ? 0 : 1;
        const Bitboard* k = slot + 6 * c;
        const Bitboard target = square_bb(square);
        const Bitboard diagonal = bishop_attacks(square, occupied), straight = rook_attacks(square, occupied);
        const Bitboard attackers[6] = {
            EvalTab.pawn_attacks[c ^ 1][square] & k[0],
            EvalTab.knight[square] & k[1],
            diagonal & k[2],
            straight & k[3],
            (diagonal | straight) & k[4],
            EvalTab.king[square] & k[5],
        };
        for (int kind_index = 0; kind_index < 6; ++kind_index) {
            for (Bitboard a = attackers[kind_index]; a;) {
                const int from = pop_lsb(a);
                if (kind_index != 5 && quiet_king[c] && !(k[5] & target)) return from;
                // The board after the capture: `from` empty, the capturer on
                // the square in place of what stood there.
                const Bitboard occ = (occupied & ~square_bb(from)) | target;
                const Bitboard kings = kind_index == 5 ? target : k[5] & ~target;
                if (!kings) continue;
                if (!attacked_by(lsb(kings), c ^ 1, occ, target)) return from;
            }
        }
        return -1;
    }
};

}  // namespace

int least_valuable_attacker(const Board& board, int square, bool white) {
    return ExchangeBoard(board).least_valuable_attacker(square, white);
}

int static_exchange_value(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0) return 0;
    if (!(m.flags & MoveCapture) && !pos.board[m.to] && !m.promotion) return 0;
    ExchangeBoard b(pos.board);

    const char mover = b.letters[m.from];
    const bool white = is_white_piece(mover);
    char victim;
    if (m.flags & MoveEnPassant) {
        int behind = white ? m.to - 8 : m.to + 8;
        victim = b.letters[behind];
        b.clear(behind);
    } else {
        victim = b.letters[m.to];
    }
    b.clear(m.from);
    char promo = m.promotion ? piece_kind(m.promotion) : 0;
    b.put(m.to, promo ? (white ? char(promo - 'a' + 'A') : promo) : mover);

    int gain[32] = {};
    gain[0] = piece_value(victim) + (promo ? piece_value(promo) - 100 : 0);

    bool side = !white;
    const bool last_rank = rank_of(m.to) == 0 || rank_of(m.to) == 7;
    int n = 0;
    for (int i = 0; i < 31; ++i) {
        int a = b.least_valuable_attacker(m.to, side);
        if (a < 0) break;
        char lands = b.letters[a];
        int bonus = 0;
        if (piece_kind(lands) == 'p' && last_rank) {
            bonus = 800;
            lands = side ? 'Q' : 'q';
        }
        gain[i + 1] = piece_value(b.letters[m.to]) + bonus - gain[i];
        b.clear(a);
        b.put(m.to, lands);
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
    // Only a checking move can mate. While the enemy king stands on the
    // board unattacked, gives_check answers that question without playing
    // the move, so the other moves are passed over unplayed.
    const bool white = pos.white_to_move;
    const int enemy_king = king_square(pos.board, !white);
    const bool screen = enemy_king >= 0 && pos.king_of(!white) == enemy_king &&
                        !is_square_attacked(pos.board, enemy_king, white);
    for (const Move& m : moves) {
        if (screen && !gives_check(pos, m)) continue;
        Position next = position_after_move(pos, m);
        if (in_check(next) && count_legal_moves(next) == 0) return m;
    }
    return NoMove;
}

}  // namespace tavofish
