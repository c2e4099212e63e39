#include "engine/board/exchange.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/board_bits.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// The exchange on one square read from the bitboards of the board before
// it, without copying them: the squares the exchange has emptied are kept in
// `gone` (masked out of every piece set and of the occupancy), and the square
// itself holds `occupant`, the last piece to arrive. Attack sets of the square
// never contain the square, so what stands there never attacks it; a line
// piece behind a capturer joins in as soon as the capturer leaves (the
// occupancy no longer blocks it).
//
// The square's attackers are read once: the pawns, knights and kings that
// attack it (pieces only leave, so these only lose members, masked by
// `gone`), and its diagonal and straight attack sets through the occupancy,
// read again only when a piece leaves one of them (a piece behind another
// does not change them).
struct ExchangeWalk {
    const BoardBits& bits;
    const Board& letters;  // the board before the exchange
    int square;
    Bitboard target;
    Bitboard gone = 0;
    char occupant;
    // Per colour: a king of that colour has left its square or been taken.
    bool king_moved[2] = {false, false};
    // Per colour, read when first needed: before the exchange its one king
    // had no enemy knight, pawn or king next to it and no enemy line piece
    // anywhere on its lines, whatever stood between (1), or not (0). During
    // an exchange pieces only leave their squares for the exchange square,
    // where the next capture takes them, so such a king stays out of check
    // while it stays home and any capture by another piece of its colour is
    // legal.
    int quiet_king[2] = {-1, -1};
    // Pawns (each attacking towards the enemy), knights and kings of both
    // colours that attack the square.
    Bitboard steppers;
    // The square's attack sets through the occupancy less `gone`, and
    // whether a piece has left them since they were read.
    Bitboard diagonal = 0, straight = 0;
    bool diagonal_stale = true, straight_stale = true;

    ExchangeWalk(const BoardBits& b, const Board& l, int sq)
        : bits(b),
          letters(l),
          square(sq),
          target(square_bb(sq)),
          occupant(l[sq]),
          steppers((EvalTab.pawn_attacks[1][sq] & b.pieces(0, SlotPawn)) |
                   (EvalTab.pawn_attacks[0][sq] & b.pieces(1, SlotPawn)) |
                   (EvalTab.knight[sq] & b.kinds[SlotKnight]) | (EvalTab.king[sq] & b.kinds[SlotKing])) {}

    bool king_is_quiet(int c) {
        if (king_moved[c]) return false;
        if (quiet_king[c] < 0) {
            const Bitboard kings = bits.pieces(c, SlotKing);
            bool quiet = false;
            if (kings && !(kings & (kings - 1))) {
                const int k = lsb(kings), e = c ^ 1;
                const Bitboard diagonal_lines = Lines.diagonal[k], straight_lines = Lines.straight[k];
                quiet = !(EvalTab.pawn_attacks[c][k] & bits.pieces(e, SlotPawn)) &&
                        !(EvalTab.knight[k] & bits.pieces(e, SlotKnight)) &&
                        !(EvalTab.king[k] & bits.pieces(e, SlotKing)) &&
                        !(diagonal_lines & (bits.pieces(e, SlotBishop) | bits.pieces(e, SlotQueen))) &&
                        !(straight_lines & (bits.pieces(e, SlotRook) | bits.pieces(e, SlotQueen)));
            }
            quiet_king[c] = quiet ? 1 : 0;
        }
        return quiet_king[c] == 1;
    }

    void note_leaving(char p) {
        if (p == 'K') king_moved[0] = true;
        if (p == 'k') king_moved[1] = true;
    }

    // The piece on `sq` (not the exchange square) leaves the board.
    void clear(int sq) {
        note_leaving(letters[sq]);
        const Bitboard b = square_bb(sq);
        gone |= b;
        if (diagonal & b) diagonal_stale = true;
        if (straight & b) straight_stale = true;
    }

    // `p` replaces what stands on the exchange square.
    void put(char p) {
        note_leaving(occupant);
        occupant = p;
    }

    // The cheapest piece of the colour that can legally capture on the
    // square (lowest square among equals), or -1: the capture must not leave
    // its own king attacked.
    int least_valuable_attacker(bool white) {
        const int c = white ? 0 : 1;
        const Bitboard* k = bits.kinds;
        const Bitboard keep = ~gone;
        const Bitboard side = bits.pieces(c) & keep;
        const Bitboard occupied = (bits.occupied & keep) | target;
        // Without a line piece of either colour on the square's lines the
        // set stays empty: pieces only leave.
        if (diagonal_stale) {
            const Bitboard sliders = (k[SlotBishop] | k[SlotQueen]) & keep & Lines.diagonal[square];
            diagonal = sliders ? bishop_attacks(square, occupied) : 0;
            diagonal_stale = false;
        }
        if (straight_stale) {
            const Bitboard sliders = (k[SlotRook] | k[SlotQueen]) & keep & Lines.straight[square];
            straight = sliders ? rook_attacks(square, occupied) : 0;
            straight_stale = false;
        }
        const Bitboard near = steppers & side, diagonal_side = diagonal & side, straight_side = straight & side;
        if (!(near | diagonal_side | straight_side)) return -1;
        const bool own_king_on_square = occupant == (white ? 'K' : 'k');
        const Bitboard attackers[6] = {
            near & k[SlotPawn],
            near & k[SlotKnight],
            diagonal_side & k[SlotBishop],
            straight_side & k[SlotRook],
            (diagonal_side | straight_side) & k[SlotQueen],
            near & k[SlotKing],
        };
        // With the king quiet any capture but the king's is legal: the
        // first of the cheapest kind.
        if (!own_king_on_square && king_is_quiet(c)) {
            for (int kind_index = 0; kind_index < SlotKing; ++kind_index)
                if (attackers[kind_index]) return lsb(attackers[kind_index]);
        }
        for (int kind_index = 0; kind_index < 6; ++kind_index) {
            for (Bitboard a = attackers[kind_index]; a;) {
                const int from = pop_lsb(a);
                // The board after the capture: `from` empty, the capturer on
                // the square in place of what stood there.
                const Bitboard occ = (occupied & ~square_bb(from)) | target;
                const Bitboard kings = kind_index == SlotKing ? target : k[SlotKing] & side & ~target;
                if (!kings) continue;
                if (!is_attacked_by(bits, lsb(kings), c ^ 1, occ, gone | target)) return from;
            }
        }
        return -1;
    }
};

}  // namespace

int least_valuable_attacker(const Board& board, int square, bool white) {
    const BoardBits bits(board);
    return ExchangeWalk(bits, board, square).least_valuable_attacker(white);
}

int least_valuable_attacker(const Position& pos, int square, bool white) {
    return ExchangeWalk(pos.bits, pos.board, square).least_valuable_attacker(white);
}

int static_exchange_value(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0) return 0;
    if (!(m.flags & MoveCapture) && !pos.board[m.to] && !m.promotion) return 0;
    const Board& letters = pos.board;
    ExchangeWalk b(pos.bits, letters, m.to);

    const char mover = letters[m.from];
    const bool white = is_white_piece(mover);
    char victim;
    if (m.flags & MoveEnPassant) {
        int behind = white ? m.to - 8 : m.to + 8;
        victim = letters[behind];
        b.clear(behind);
    } else {
        victim = letters[m.to];
    }
    b.clear(m.from);
    char promo = m.promotion ? piece_kind(m.promotion) : 0;
    b.put(promo ? (white ? char(promo - 'a' + 'A') : promo) : mover);

    int gain[32];  // written up to the last capture before it is read
    gain[0] = piece_value(victim) + (promo ? piece_value(promo) - 100 : 0);

    bool side = !white;
    const bool last_rank = rank_of(m.to) == 0 || rank_of(m.to) == 7;
    int n = 0;
    for (int i = 0; i < 31; ++i) {
        int a = b.least_valuable_attacker(side);
        if (a < 0) break;
        char lands = letters[a];
        int bonus = 0;
        if (piece_kind(lands) == 'p' && last_rank) {
            bonus = 800;
            lands = side ? 'Q' : 'q';
        }
        gain[i + 1] = piece_value(b.occupant) + bonus - gain[i];
        b.clear(a);
        b.put(lands);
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
    return find_mate_in_one(pos, moves);
}

Move find_mate_in_one(const Position& pos, const MoveList& moves) {
    // Only a checking move can mate. While the enemy king stands on the
    // board unattacked, gives_check answers that question without playing
    // the move, so the other moves are passed over unplayed.
    const bool white = pos.white_to_move;
    const int enemy_king = king_square(pos, !white);
    const bool screen = enemy_king >= 0 && pos.king_of(!white) == enemy_king &&
                        !is_square_attacked(pos, enemy_king, white);
    // The enemy king's lines are read once for all the moves.
    const CheckTest checks(pos);
    for (const Move& m : moves) {
        if (screen && !checks.gives_check(m)) continue;
        Position next = position_after_move(pos, m);
        if (in_check(next) && !has_legal_move(next)) return m;
    }
    return NoMove;
}

}  // namespace tavofish
