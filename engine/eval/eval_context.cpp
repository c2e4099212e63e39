#include "engine/eval/eval_context.h"

#include "engine/board/board_bits.h"
#include "engine/eval/pawns.h"

namespace tavofish {

EvalContext::EvalContext(const Position& position)
    : board(position.board),
      white_to_move(position.white_to_move),
      castling(position.castling),
      en_passant(position.en_passant) {
    // The pieces by colour and kind from the bitboards the position carries.
    const BoardBits& bits = position.bits;
    // The evaluation looks the pawn structure up next: its entry loads while
    // the context is built.
    prefetch_pawn_structure(bits.pieces(0, SlotPawn), bits.pieces(1, SlotPawn));
    phase = 0;
    for (int c = 0; c < 2; ++c) {
        pawns[c] = bits.pieces(c, SlotPawn);
        knights[c] = bits.pieces(c, SlotKnight);
        bishops[c] = bits.pieces(c, SlotBishop);
        rooks[c] = bits.pieces(c, SlotRook);
        queens[c] = bits.pieces(c, SlotQueen);
        kings[c] = bits.pieces(c, SlotKing);
        pieces[c] = pawns[c] | knights[c] | bishops[c] | rooks[c] | queens[c] | kings[c];
        SideScan& s = side[c];
        s.pawns.set(pawns[c]);
        s.knights.set_few(knights[c]);
        s.bishops.set_few(bishops[c]);
        s.rooks.set_few(rooks[c]);
        s.minors.bits = knights[c] | bishops[c];
        s.minors.count = s.knights.count + s.bishops.count;
        s.queens = few_count(queens[c]);
        phase += s.minors.count + 2 * s.rooks.count + 4 * s.queens;
        king[c] = kings[c] ? lsb(kings[c]) : -1;
    }
    occupied = pieces[0] | pieces[1];
    // is_opening_phase: at most 19 plies and no more men missing than plies.
    const int plies = plies_played(position);
    opening_phase = plies <= 19 && 32 - popcount(occupied) <= plies;

    for (int c = 0; c < 2; ++c) {
        // The pawns all at once: a square is attacked by at most one pawn
        // from each side, so the counts of the two capture directions are
        // their sum on two planes.
        const Bitboard p = pawns[c];
        const Bitboard west = c == 0 ? (p & ~file_bb(0)) << 7 : (p & ~file_bb(0)) >> 9;
        const Bitboard east = c == 0 ? (p & ~file_bb(7)) << 9 : (p & ~file_bb(7)) >> 7;
        // The planes are held in locals while the pieces are added, so that
        // no store to the attack sets makes the compiler read them again.
        Bitboard p0 = west ^ east, p1 = west & east, p2 = 0, p3 = 0, p4 = 0;
        pawn_attacked[c] = west | east;
        Bitboard all = pawn_attacked[c];
        // Add 1 on every square a piece attacks: a ripple-carry add on the
        // planes, stopped when nothing carries; a carry out of the top plane
        // is dropped (no count reaches 32).
        auto record = [&](int sq, Bitboard a) {
            attacks[sq] = a;
            all |= a;
            Bitboard carry = p0 & a;
            p0 ^= a;
            if (!carry) return;
            Bitboard next = p1 & carry;
            p1 ^= carry;
            if (!next) return;
            carry = p2 & next;
            p2 ^= next;
            if (!carry) return;
            p4 ^= p3 & carry;
            p3 ^= carry;
        };
        for (Bitboard b = knights[c]; b;) {
            const int sq = pop_lsb(b);
            record(sq, EvalTab.knight[sq]);
        }
        for (Bitboard b = bishops[c]; b;) {
            const int sq = pop_lsb(b);
            record(sq, bishop_attacks(sq, occupied));
        }
        for (Bitboard b = rooks[c]; b;) {
            const int sq = pop_lsb(b);
            record(sq, rook_attacks(sq, occupied));
        }
        for (Bitboard b = queens[c]; b;) {
            const int sq = pop_lsb(b);
            record(sq, rook_attacks(sq, occupied) | bishop_attacks(sq, occupied));
        }
        for (Bitboard b = kings[c]; b;) {
            const int sq = pop_lsb(b);
            record(sq, EvalTab.king[sq]);
        }
        static_assert(CountPlanes == 5, "the planes are unrolled above");
        Bitboard* planes = count_planes[c];
        planes[0] = p0;
        planes[1] = p1;
        planes[2] = p2;
        planes[3] = p3;
        planes[4] = p4;
        attacked_by[c] = all;
    }
}

}  // namespace tavofish
