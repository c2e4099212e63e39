/*
 * Builds, in one pass over the board letters, the per-colour bitboards, square-ordered piece
 * lists, pawns per file, material and phase that the evaluation terms read. It then computes each
 * piece's attack set. It also keeps, per colour, the union of attacked squares, the pawn-attacked
 * squares and a bit-sliced count of attackers per square. Slider attacks use the occupancy of both
 * colours, fixed before any attack is computed.
 */
#include "engine/board/eval/eval_context.h"

namespace tavofish {

EvalContext::EvalContext(const Position& position)
    : board(position.board),
      white_to_move(position.white_to_move),
      castling(position.castling),
      en_passant(position.en_passant) {
    // The scan only ORs and increments, so every field is cleared first.
    occupied = 0;
    for (int c = 0; c < 2; ++c) {
        pieces[c] = pawns[c] = knights[c] = bishops[c] = rooks[c] = queens[c] = kings[c] = 0;
        attacked_by[c] = pawn_attacked[c] = 0;
        SideScan& s = side[c];
        s.pawns.count = s.knights.count = s.bishops.count = s.rooks.count = s.minors.count = 0;
        for (int& n : s.pawns_on_file) n = 0;
        s.queens = 0;
        s.material = 0;
    }
    phase = 0;
    int letters = 0;

    // The piece scan in square order, so every list is in square order.
    for (int sq = 0; sq < 64; ++sq) {
        const char p = board[sq];
        if (!p) continue;
        ++letters;
        const int c = is_white_piece(p) ? 0 : 1;
        const Bitboard b = square_bb(sq);
        SideScan& s = side[c];
        switch (piece_kind(p)) {
            case 'p':
                pawns[c] |= b;
                s.pawns.push(sq);
                ++s.pawns_on_file[file_of(sq)];
                break;
            case 'n':
                knights[c] |= b;
                s.knights.push(sq);
                s.minors.push(sq);
                // Phase weights are minor 1, rook 2, queen 4; the starting armies give 8 + 8 + 8 =
                // 24, and promotions can raise it.
                phase += 1;
                break;
            case 'b':
                bishops[c] |= b;
                s.bishops.push(sq);
                s.minors.push(sq);
                phase += 1;
                break;
            case 'r':
                rooks[c] |= b;
                s.rooks.push(sq);
                phase += 2;
                break;
            case 'q':
                queens[c] |= b;
                ++s.queens;
                phase += 4;
                break;
            case 'k': kings[c] |= b; break;
            default: continue;  // not a piece letter: not on the board for the terms
        }
        pieces[c] |= b;
        s.material += piece_value(p);
    }
    occupied = pieces[0] | pieces[1];
    // is_opening_phase: at most 19 plies and no more men missing than plies.
    const int plies = plies_played(position);
    // letters counts every non-zero square. After 10 plies with two men gone, 2 <= 10 sets the
    // flag; ply 20 clears it whatever the material.
    opening_phase = plies <= 19 && 32 - letters <= plies;
    // A colour without a king gets -1.
    for (int c = 0; c < 2; ++c) king[c] = kings[c] ? lsb(kings[c]) : -1;

    for (int c = 0; c < 2; ++c) {
        Bitboard* planes = count_planes[c];
        for (int i = 0; i < CountPlanes; ++i) planes[i] = 0;
        // Add 1 on every attacked square: a ripple-carry add on the planes.
        auto record = [&](int sq, Bitboard a) {
            // attacks is indexed by the piece's own square, so both colours share the array.
            attacks[sq] = a;
            attacked_by[c] |= a;
            Bitboard carry = a;
            // planes[i] holds bit i of a square's count: a square at 2 (plane 0 clear, plane 1
            // set) becomes 3 with the carry stopping at plane 0. A carry past the last plane is
            // dropped.
            for (int i = 0; carry && i < CountPlanes; ++i) {
                const Bitboard next = planes[i] & carry;
                planes[i] ^= carry;
                carry = next;
            }
        };
        for (Bitboard b = pawns[c]; b;) {
            const int sq = pop_lsb(b);
            record(sq, EvalTab.pawn_attacks[c][sq]);
            pawn_attacked[c] |= attacks[sq];
        }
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
    }
}

}  // namespace tavofish
