#include "engine/board/exchange.h"

#include <algorithm>
#include <limits>

#include "engine/board/attacks.h"
#include "engine/board/board_bits.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// Centipawn values by kind slot, as piece_value gives them.
constexpr int KindValues[6] = {piece_value('p'), piece_value('n'), piece_value('b'),
                               piece_value('r'), piece_value('q'), piece_value('k')};

// piece_value of every letter, read by a load instead of a case analysis.
struct LetterValueTable {
    int value[256];
};

constexpr LetterValueTable build_letter_values() {
    LetterValueTable t{};
    for (int i = 0; i < 256; ++i) t.value[i] = piece_value(char(i));
    return t;
}

inline constexpr LetterValueTable LetterValues = build_letter_values();

inline int letter_value(char p) { return LetterValues.value[static_cast<unsigned char>(p)]; }

// Colour c's king square when, in an exchange on `square` that starts with
// the squares `emptied` gone, no capture by another piece of that colour
// can leave it attacked; -1 when that is not known. The king is the only
// one of its colour, with no enemy knight, pawn or king next to it, and no
// enemy line piece attacks it even through a board without every piece
// that could leave during the exchange: the pieces that leave are attackers
// of the square (on its lines or a knight's jump away) or emptied, and an
// attack set only grows as the occupancy loses pieces. Pieces only leave
// their squares for the exchange square, where the next capture takes them,
// so this holds for the whole exchange while the king stays home.
[[gnu::noinline]] int quiet_king_square(const BoardBits& bits, int c, int square, Bitboard emptied) {
    const Bitboard kings = bits.pieces(c, SlotKing);
    if (!kings || (kings & (kings - 1))) return -1;
    const int k = lsb(kings);
    const Bitboard* kind = bits.kinds;
    const Bitboard enemy = bits.colours[c ^ 1];
    const Bitboard near =
        (EvalTab.pawn_attacks[c][k] & kind[SlotPawn]) | (EvalTab.knight[k] & kind[SlotKnight]) | (EvalTab.king[k] & kind[SlotKing]);
    if (near & enemy) return -1;
    const Bitboard diagonal = Lines.diagonal[k] & (kind[SlotBishop] | kind[SlotQueen]) & enemy;
    const Bitboard straight = Lines.straight[k] & (kind[SlotRook] | kind[SlotQueen]) & enemy;
    if (!(diagonal | straight)) return k;
    const Bitboard staying =
        bits.occupied & ~(Lines.diagonal[square] | Lines.straight[square] | EvalTab.knight[square] | emptied);
    if (diagonal && (bishop_attacks(k, staying) & diagonal)) return -1;
    if (straight && (rook_attacks(k, staying) & straight)) return -1;
    return k;
}

// The capture on `square` by the piece of colour c on `from` (of kind
// `slot`) leaves its own king unattacked, the squares `gone` emptied and
// `occupied` the occupancy (with the square). A piece other than a king
// needs its colour's king on the board (the lowest if more than one), off
// the square; the piece on the square is the one taken.
inline bool capture_is_legal(const BoardBits& bits, int square, Bitboard gone, Bitboard occupied, int c, int from,
                             int slot) {
    const Bitboard removed = gone | square_bb(square);
    const Bitboard occ = occupied & ~square_bb(from);
    if (slot == SlotKing) return !is_attacked_by(bits, square, c ^ 1, occ, removed);
    const Bitboard kings = bits.kinds[SlotKing] & bits.colours[c] & ~removed;
    return kings && !is_attacked_by(bits, lsb(kings), c ^ 1, occ, removed);
}

// The first of `mine` (colour c's attackers of the square) by kind, from
// pawns to kings, then by square, whose capture is legal, as
// `from + 64 * slot`; -1 when none is. `kinds_first` is the first kind to
// try: every capture of a lighter kind is known to be illegal or absent.
[[gnu::noinline]] int first_legal_capture(const BoardBits& bits, int square, Bitboard gone, Bitboard occupied, int c,
                                          Bitboard mine, int kinds_first) {
    const Bitboard own_kings = bits.kinds[SlotKing] & bits.colours[c] & ~(gone | square_bb(square));
    // Without its king a side's only legal captures are the king's own.
    for (int slot = own_kings ? kinds_first : SlotKing; slot <= SlotKing; ++slot)
        for (Bitboard a = mine & bits.kinds[slot]; a;) {
            const int from = pop_lsb(a);
            if (capture_is_legal(bits, square, gone, occupied, c, from, slot)) return from + 64 * slot;
        }
    return -1;
}

// The exchange on one square read from the bitboards of the board before
// it, without copying them: the squares the exchange has emptied are kept in
// `gone` (out of every piece set and of the occupancy) and the square itself
// counts as occupied, whatever stands there. `attackers` holds the pieces of
// both colours that attack the square through the occupancy: attack sets of
// the square never contain the square, so what stands there never attacks
// it, and a line piece behind a capturer joins in as soon as the capturer
// leaves (the occupancy no longer blocks it).
struct ExchangeWalk {
    const BoardBits& bits;
    int square;
    Bitboard gone;
    Bitboard occupied;  // the board's occupancy less `gone`, with the square
    Bitboard attackers;
    Bitboard emptied;  // gone before the first recapture
    // Per colour, read when first needed: quiet_king_square, or -2 not read
    // yet. While that king stays home (not gone, not on the square) any
    // capture by another piece of its colour is legal.
    int quiet_king[2] = {-2, -2};

    // `diagonal` and `straight`: the square's attack sets through the
    // occupancy when looked up already, or 0 (no looked-up set is empty:
    // every square has a neighbour on its diagonals and on its file or rank).
    ExchangeWalk(const BoardBits& b, int sq, Bitboard emptied, Bitboard diagonal = 0, Bitboard straight = 0)
        : bits(b), square(sq), gone(emptied), occupied((b.occupied & ~emptied) | square_bb(sq)), emptied(emptied) {
        const Bitboard* k = bits.kinds;
        attackers = ((EvalTab.pawn_attacks[1][sq] & bits.colours[0]) | (EvalTab.pawn_attacks[0][sq] & bits.colours[1])) &
                    k[SlotPawn];
        attackers |= (EvalTab.knight[sq] & k[SlotKnight]) | (EvalTab.king[sq] & k[SlotKing]);
        attackers &= ~emptied;
        const Bitboard diagonal_sliders = (k[SlotBishop] | k[SlotQueen]) & occupied;
        if (diagonal_sliders & Lines.diagonal[sq]) {
            if (!diagonal) diagonal = bishop_attacks(sq, occupied);
            attackers |= diagonal & diagonal_sliders;
        }
        const Bitboard straight_sliders = (k[SlotRook] | k[SlotQueen]) & occupied;
        if (straight_sliders & Lines.straight[sq]) {
            if (!straight) straight = rook_attacks(sq, occupied);
            attackers |= straight & straight_sliders;
        }
    }

    bool king_is_quiet(int c) {
        if (quiet_king[c] == -2) quiet_king[c] = quiet_king_square(bits, c, square, emptied);
        const int k = quiet_king[c];
        return k >= 0 && !((gone | square_bb(square)) & square_bb(k));
    }

    // The piece on `from` (not the exchange square) leaves for the square:
    // the line pieces behind it, if it stood on the square's lines, join.
    void leave(int from) {
        const Bitboard b = square_bb(from);
        gone |= b;
        occupied &= ~b;
        attackers &= ~b;
        const Bitboard* k = bits.kinds;
        if (b & Lines.diagonal[square]) {
            const Bitboard sliders = (k[SlotBishop] | k[SlotQueen]) & occupied & Lines.diagonal[square];
            if (sliders) attackers |= bishop_attacks(square, occupied) & sliders;
        } else if (b & Lines.straight[square]) {
            const Bitboard sliders = (k[SlotRook] | k[SlotQueen]) & occupied & Lines.straight[square];
            if (sliders) attackers |= rook_attacks(square, occupied) & sliders;
        }
    }

    // The cheapest piece of colour c that can legally capture on the square
    // (the lowest square among equals) as `from + 64 * slot`, or -1: the
    // capture must not leave its own king attacked.
    int least_valuable_attacker(int c) {
        const Bitboard mine = attackers & bits.colours[c];
        if (!mine) return -1;
        if (!king_is_quiet(c)) return first_legal_capture(bits, square, gone, occupied, c, mine, SlotPawn);
        // Any capture but the king's is legal: the first of the cheapest kind.
        const Bitboard* k = bits.kinds;
        if (const Bitboard a = mine & k[SlotPawn]) return lsb(a);
        if (const Bitboard a = mine & k[SlotKnight]) return lsb(a) + 64 * SlotKnight;
        if (const Bitboard a = mine & k[SlotBishop]) return lsb(a) + 64 * SlotBishop;
        if (const Bitboard a = mine & k[SlotRook]) return lsb(a) + 64 * SlotRook;
        if (const Bitboard a = mine & k[SlotQueen]) return lsb(a) + 64 * SlotQueen;
        return first_legal_capture(bits, square, gone, occupied, c, mine, SlotKing);
    }
};

int least_valuable_attacker_on(const BoardBits& bits, int square, bool white) {
    const int a = ExchangeWalk(bits, square, 0).least_valuable_attacker(white ? 0 : 1);
    return a < 0 ? -1 : a & 63;
}

}  // namespace

int least_valuable_attacker(const Board& board, int square, bool white) {
    return least_valuable_attacker_on(BoardBits(board), square, white);
}

int least_valuable_attacker(const Position& pos, int square, bool white) {
    return least_valuable_attacker_on(pos.bits, square, white);
}

namespace {

// The swap list read from the front: `balance` is the material the mover's
// side has won after each capture, and the value of the exchange, each side
// free to stop before any of its own captures after the first, is held
// between `low` and `high` (from the captures already made) and settled at
// the last balance. The walk starts with colour c to capture a piece worth
// `standing` on the square, the squares `emptied` gone, and the square's
// diagonal and straight attack sets as far as looked up.
[[gnu::noinline]] int exchange_after_first_capture(const BoardBits& bits, int square, Bitboard emptied,
                                                     Bitboard diagonal, Bitboard straight, int c, int balance,
                                                     int standing) {
    ExchangeWalk b(bits, square, emptied, diagonal, straight);
    const bool last_rank = rank_of(square) == 0 || rank_of(square) == 7;
    int low = std::numeric_limits<int>::min(), high = std::numeric_limits<int>::max();
    for (int i = 0; i < 31; ++i) {
        const int a = b.least_valuable_attacker(c);
        if (a < 0) break;
        const int slot = a >> 6;
        int taken = standing;
        standing = KindValues[slot];
        if (slot == SlotPawn && last_rank) {
            taken += 800;
            standing = KindValues[SlotQueen];
        }
        // The side that made the last capture may now stop (even i: the
        // mover's side, whose result the bound from above narrows) or the
        // other side may (odd i, from below).
        if (i % 2 == 0)
            high = std::min(high, std::max(low, balance));
        else
            low = std::min(std::max(low, balance), high);
        balance += i % 2 == 0 ? -taken : taken;
        b.leave(a & 63);
        c ^= 1;
    }
    return std::min(high, std::max(low, balance));
}

}  // namespace

int static_exchange_value(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0) return 0;
    const Board& letters = pos.board;
    if (!(m.flags & MoveCapture) && !letters[m.to] && !m.promotion) return 0;

    const char mover = letters[m.from];
    const bool white = is_white_piece(mover);
    Bitboard emptied = square_bb(m.from);
    int balance;
    if (m.flags & MoveEnPassant) {
        const int behind = white ? m.to - 8 : m.to + 8;
        balance = letter_value(letters[behind]);
        emptied |= square_bb(behind);
    } else {
        balance = letter_value(letters[m.to]);
    }
    // The value of the piece on the square, the next one to be taken.
    int standing = letter_value(mover);
    if (m.promotion) {
        standing = letter_value(m.promotion);
        balance += standing - 100;
    }

    // Most captures meet no recapturer at all: the answer without the walk.
    const BoardBits& bits = pos.bits;
    const int square = m.to, c = white ? 1 : 0;
    const Bitboard* k = bits.kinds;
    const Bitboard side = bits.colours[c] & ~emptied;
    if (!(((EvalTab.pawn_attacks[c ^ 1][square] & k[SlotPawn]) | (EvalTab.knight[square] & k[SlotKnight]) |
           (EvalTab.king[square] & k[SlotKing])) &
          side)) {
        const Bitboard occupied = (bits.occupied & ~emptied) | square_bb(square);
        Bitboard diagonal = 0, straight = 0;
        const Bitboard diagonal_side = (k[SlotBishop] | k[SlotQueen]) & side & Lines.diagonal[square];
        if (diagonal_side) diagonal = bishop_attacks(square, occupied);
        const Bitboard straight_side = (k[SlotRook] | k[SlotQueen]) & side & Lines.straight[square];
        if (straight_side) straight = rook_attacks(square, occupied);
        if (!((diagonal_side & diagonal) | (straight_side & straight))) return balance;
        return exchange_after_first_capture(bits, square, emptied, diagonal, straight, c, balance, standing);
    }
    return exchange_after_first_capture(bits, square, emptied, 0, 0, c, balance, standing);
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
