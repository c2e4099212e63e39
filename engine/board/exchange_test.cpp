// The static exchange and the cheapest capturer against a plain walk over
// the bitboards (one legality test per candidate, the letters on the square
// followed as the exchange goes, a swap list resolved from its end):
// on every capture and promotion, legal or not, of random-game positions and
// of the same positions with the other side to move, and on boards of
// random letters (no king, several kings, letters that are no piece) with
// moves of any shape.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/board/board_bits.h"
#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/board/reference_test_support.h"

namespace tavofish {
namespace {

// The plain walk: the exchange on one square read from the bitboards of the
// board before it, without copying them: the squares the exchange has emptied are kept in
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
struct PlainWalk {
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

    PlainWalk(const BoardBits& b, const Board& l, int sq)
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

int plain_least_valuable_attacker(const Position& pos, int square, bool white) {
    return PlainWalk(pos.bits, pos.board, square).least_valuable_attacker(white);
}

int plain_static_exchange_value(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0) return 0;
    if (!(m.flags & MoveCapture) && !pos.board[m.to] && !m.promotion) return 0;
    const Board& letters = pos.board;
    PlainWalk b(pos.bits, letters, m.to);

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

// Every square for both colours, in the position's form and the bare
// board's; returns the number of differences.
int compare_attackers(const Position& pos) {
    int failures = 0;
    for (int sq = 0; sq < 64; ++sq)
        for (const bool white : {true, false}) {
            const int slow = plain_least_valuable_attacker(pos, sq, white);
            const int fast = least_valuable_attacker(pos, sq, white);
            const int bare = least_valuable_attacker(pos.board, sq, white);
            EXPECT_EQ(fast, slow) << position_to_fen(pos) << " " << square_name(sq) << " " << white;
            EXPECT_EQ(bare, slow) << position_to_fen(pos) << " " << square_name(sq) << " " << white;
            failures += (fast != slow) + (bare != slow);
        }
    return failures;
}

int compare_exchange(const Position& pos, const Move& m) {
    const int slow = plain_static_exchange_value(pos, m), fast = static_exchange_value(pos, m);
    EXPECT_EQ(fast, slow) << position_to_fen(pos) << " " << m.from << "-" << m.to << " promotion "
                          << int(m.promotion) << " flags " << int(m.flags);
    return fast != slow;
}

TEST(StaticExchangeWalk, AgreesWithThePlainWalkOnGamePositions) {
    int failures = 0;
    for (const Position& played : testing_support::random_game_positions(3'000, 0x5851F42D4C957F2DULL)) {
        if (failures > 5) break;
        for (const Position& pos : {played, position_after_null_move(played)}) {
            // Pseudo-legal moves too: a capture that leaves the own king
            // attacked, by a pinned piece or the king itself.
            for (const Move& m : pseudo_legal_moves(pos, false))
                if ((m.flags & MoveCapture) || pos.board[m.to] || m.promotion) failures += compare_exchange(pos, m);
            failures += compare_attackers(pos);
        }
    }
}

TEST(StaticExchangeWalk, AgreesWithThePlainWalkOnBoardsOfRandomLetters) {
    // Weighted towards pawns and line pieces; 'x' is a letter that is no
    // piece (it blocks lines and belongs to no side).
    static constexpr char Letters[] = "PPPPNNBBRRQQKpppPnnbbrrqqkx";
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&](std::uint64_t n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return int((state >> 33) % n);
    };
    int failures = 0;
    for (int round = 0; round < 10'000 && failures <= 5; ++round) {
        Position pos;
        pos.board.fill(0);
        const int pieces = 2 + next(30);
        for (int i = 0; i < pieces; ++i) pos.board[next(64)] = Letters[next(sizeof(Letters) - 1)];
        pos.rebuild_bits();
        for (int i = 0; i < 24; ++i) {
            Move m(next(64), next(64));
            const int shape = next(10);
            if (shape < 6) m.flags = MoveCapture;
            if (shape == 6) m.promotion = "qrbnQx"[next(6)];
            if (shape == 7 && rank_of(m.to) >= 1 && rank_of(m.to) <= 6) m.flags = MoveCapture | MoveEnPassant;
            failures += compare_exchange(pos, m);
        }
        if (round % 4 == 0) failures += compare_attackers(pos);
    }
}

}  // namespace
}  // namespace tavofish
