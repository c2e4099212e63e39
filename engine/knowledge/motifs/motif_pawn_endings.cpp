// Motifs of king and pawn endings: the rule of the square, the key squares
// of a pawn, the opposition, the breakthrough that makes a passed pawn and
// the spare pawn move that wins a tempo.

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/mate_patterns.h"
#include "engine/knowledge/motifs/motif_tests.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish::motif_detail {

namespace {

constexpr int SquareRuleConfidence   = 100;
constexpr int KeySquaresConfidence   = 98;
constexpr int OppositionConfidence   = 90;
constexpr int BreakthroughConfidence = 88;
constexpr int SpareTempoConfidence   = 58;

// Men on the board for the spare-tempo test: a pawn ending with a few pawns.
constexpr int SpareTempoMenFrom = 6;
constexpr int SpareTempoMenTo   = 14;

// The smallest distance from a square to any of the squares.
int nearest(int from, const int* squares, int count) {
    int best = 8;
    for (int i = 0; i < count; ++i) best = std::min(best, square_distance(from, squares[i]));
    return best;
}

bool is_pawn_move(const Position& pos, const Move& m) { return piece_kind(pos.board[m.from]) == 'p'; }

}  // namespace

// The square of the pawn: can the defending king reach the promotion square
// in time?
void test_square_rule(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    for (int s = 0; s < 2; ++s) {
        if (inv.pawns[s].size() != 1) continue;
        const bool white = s == 0;
        const int o = 1 - s, pawn = inv.pawns[s][0];
        int n = white ? 7 - rank_of(pawn) : rank_of(pawn);
        // The double step from the initial rank saves a move.
        if (relative_rank(pawn, white) == 1) {
            const int one = front_square(pawn, white), two = front_square(one, white);
            if (!scan.pos.board[one] && !scan.pos.board[two]) --n;
        }
        if (!scan.to_move(s)) ++n;
        const int promotion = promotion_square(pawn, white);
        const int d = square_distance(inv.king[o], promotion);

        if (d <= n) {
            Motif motif = make_motif(MotifKingInsidePawnSquare, o, SquareRuleConfidence);
            if (scan.to_move(o))
                for (const Move& m : scan.legal())
                    if (m.from == inv.king[o] && square_distance(m.to, promotion) < square_distance(m.from, promotion))
                        recommend(motif, m);
            scan.out.push_back(std::move(motif));
        } else {
            Motif motif = make_motif(MotifPawnOutsideSquare, s, SquareRuleConfidence);
            if (scan.to_move(s))
                for (const Move& m : scan.legal())
                    if (is_pawn_move(scan.pos, m)) recommend(motif, m);
            scan.out.push_back(std::move(motif));
        }
    }
}

// Key squares: the squares whose occupation by the own king wins the pawn
// ending.
void test_key_squares(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    for (int s = 0; s < 2; ++s) {
        if (inv.pawns[s].size() != 1) continue;
        const bool white = s == 0;
        const int pawn = inv.pawns[s][0], rel = relative_rank_number(pawn, white), f = file_of(pawn);
        if (rel < 2 || rel > 5 || on_edge_file(pawn)) continue;

        int keys[6], count = 0;
        const int first = rel <= 4 ? rel + 2 : 6, last = rel <= 4 ? rel + 2 : 7;
        for (int r = first; r <= last; ++r)
            for (int df = -1; df <= 1; ++df) keys[count++] = make_square(f + df, rank_index_of(r, white));

        const int d0 = nearest(inv.king[s], keys, count);
        Motif motif = make_motif(MotifPawnKeySquares, s, KeySquaresConfidence);
        if (scan.to_move(s))
            for (const Move& m : scan.legal())
                if (m.from == inv.king[s] && nearest(m.to, keys, count) < d0) recommend(motif, m);
        scan.out.push_back(std::move(motif));
    }
}

// Opposition: a king step into vertical, horizontal or diagonal opposition.
void test_opposition(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const int k = inv.king[scan.mover()], e = inv.king[scan.other()];
    Motif motif = make_motif(MotifPawnOpposition, scan.mover(), OppositionConfidence);
    for (const Move& m : scan.legal()) {
        if (m.from != k) continue;
        const int df = std::abs(file_of(m.to) - file_of(e)), dr = std::abs(rank_of(m.to) - rank_of(e));
        if ((df == 0 && dr == 2) || (df == 2 && (dr == 0 || dr == 2))) recommend(motif, m);
    }
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

// Breakthrough: a pawn move that makes a new passed pawn, or the breakthrough
// of three pawns against three.
void test_breakthrough(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const int me = scan.mover(), them = scan.other();
    if (!only_kings_and_pawns(inv) || inv.pawns[me].size() < 2 || inv.pawns[them].empty()) return;
    const bool white = me == 0;
    const Board& b = scan.pos.board;
    const char own_pawn = piece_of_side('p', white), enemy_pawn = piece_of_side('p', !white);
    const int base = count_passed_pawns(b, inv, me);

    Motif motif = make_motif(MotifPawnBreakthrough, me, BreakthroughConfidence);
    for (const Move& m : scan.legal()) {
        if (!is_pawn_move(scan.pos, m)) continue;
        const Position after = position_after_move(scan.pos, m);
        if (count_passed_pawns(after.board, PieceInventory(after.board), me) > base) {
            recommend(motif, m);
            continue;
        }
        const int f = file_of(m.from), r = rank_of(m.from), ahead = r + (white ? 2 : -2);
        if (f < 1 || f > 6 || m.to != m.from + (white ? 8 : -8) || ahead < 0 || ahead > 7) continue;
        if (b[make_square(f - 1, r)] != own_pawn || b[make_square(f + 1, r)] != own_pawn) continue;
        if (b[make_square(f - 1, ahead)] == enemy_pawn && b[make_square(f, ahead)] == enemy_pawn &&
            b[make_square(f + 1, ahead)] == enemy_pawn)
            recommend(motif, m);
    }
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

// Spare tempo: in a blocked pawn ending, a pawn move that no enemy pawn can
// take, to hand the move to the opponent.
void test_spare_tempo(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    if (!only_kings_and_pawns(inv) || inv.men < SpareTempoMenFrom || inv.men > SpareTempoMenTo) return;
    for (const Move& m : scan.legal())
        if (is_capture(scan.pos, m)) return;
    const int me = scan.mover(), them = scan.other();
    const bool white = me == 0;
    Motif motif = make_motif(MotifPawnSpareTempo, me, SpareTempoConfidence);
    for (const Move& m : scan.legal()) {
        if (!is_pawn_move(scan.pos, m) || m.promotion || pawn_is_passed(scan.pos.board, m.from, white)) continue;
        if (inv.pawns[them].empty()) {
            recommend(motif, m);
            continue;
        }
        const Position after = position_after_move(scan.pos, m);
        bool attacked = false;
        for (const int p : inv.pawns[them]) attacked |= board_piece_attacks_square(after.board, p, m.to);
        if (!attacked) recommend(motif, m);
    }
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

}  // namespace tavofish::motif_detail
