#include "engine/eval/outposts.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/eval/pieces.h"
#include "engine/board/geometry.h"

namespace tavofish {

namespace {

constexpr int Unreached = 8;
constexpr int ReachDepth = 4;

// Reach score by knight distance 1..4.
constexpr int ReachByDistance[5] = {0, 6, 4, 2, 1};

// What a piece on an outpost attacks, per opponent piece: the reach score's
// knight targets and the occupation score's targets, indexed by kind.
constexpr int reach_target_value(char kind) {
    switch (kind) {
        case 'p': return 1;
        case 'n': case 'b': return 2;
        case 'r': return 3;
        case 'q': return 6;
        case 'k': return 4;
        default: return 0;
    }
}
constexpr int occupation_target_value(char kind) {
    switch (kind) {
        case 'p': return 1;
        case 'n': case 'b': return 3;
        case 'r': case 'k': return 4;
        case 'q': return 6;
        default: return 0;
    }
}

int target_sum(const EvalContext& x, Bitboard attacked, int opp, int (*value)(char)) {
    int t = 0;
    Bitboard hit = attacked & x.pieces[opp];
    while (hit) t += value(piece_kind(x.board[pop_lsb(hit)]));
    return t;
}

// Pawns of a colour on the half of the board (files a-d or e-h) of a file.
int pawns_on_half(const EvalContext& x, int colour, int file) {
    return popcount(x.pawns[colour] & (file <= 3 ? QueenWingBb : KingWingBb));
}

// pawn_can_challenge_square on the context's bitboards: beside the file of
// the square, an opponent pawn is the first piece met from the rank in front
// of the square onward, and no own pawn beside that file on the square's
// rank guards the square it would arrive on.
bool pawn_can_challenge(const EvalContext& x, int square, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    const int f = file_of(square), r = rank_of(square);
    const int arrival_rank = white ? r + 1 : r - 1;
    if (arrival_rank < 0 || arrival_rank > 7) return false;
    // The arrival rank and every rank beyond it, seen from S.
    const Bitboard onward = white ? ~Bitboard(0) << (8 * arrival_rank) : ~Bitboard(0) >> (8 * (7 - arrival_rank));
    const Bitboard own_on_rank = x.pawns[c] & rank_bb(r);
    for (const int g : {f - 1, f + 1}) {
        if (g < 0 || g > 7) continue;
        if (own_on_rank & EvalTab.adjacent_files[g]) continue;
        const Bitboard met = x.occupied & file_bb(g) & onward;
        if (!met) continue;
        if (x.pawns[o] & square_bb(white ? lsb(met) : msb(met))) return true;
    }
    return false;
}

// The shared start of the occupation scores: the number of own pawns
// diagonally behind the piece when it stands on an outpost, else 0.
int outpost_support(const EvalContext& x, int sq, bool white) {
    const int rr = relative_rank(sq, white);
    if (rr < 3 || rr > 5) return 0;
    const int c = colour_index(white);
    const int s = count_up_to<2>(x.pawns[c] & EvalTab.pawn_attacks[c ^ 1][sq]);
    if (s == 0 || pawn_can_challenge(x, sq, white)) return 0;
    return s;
}

// Of the pieces, those outpost_support can find on an outpost: on S's fourth
// to sixth rank with an own pawn diagonally behind.
Bitboard outpost_candidates(const EvalContext& x, Bitboard pieces, bool white) {
    const Bitboard ranks = white ? rank_bb(3) | rank_bb(4) | rank_bb(5) : rank_bb(4) | rank_bb(3) | rank_bb(2);
    return pieces & ranks & x.pawn_attacked[colour_index(white)];
}

// Every square a knight on one of the squares jumps to.
Bitboard knight_jumps(Bitboard knights) {
    const Bitboard not_a = ~file_bb(0), not_ab = ~(file_bb(0) | file_bb(1));
    const Bitboard not_h = ~file_bb(7), not_gh = ~(file_bb(6) | file_bb(7));
    return ((knights << 17) & not_a) | ((knights << 15) & not_h) | ((knights << 10) & not_ab) |
           ((knights << 6) & not_gh) | ((knights >> 17) & not_h) | ((knights >> 15) & not_a) |
           ((knights >> 10) & not_gh) | ((knights >> 6) & not_ab);
}

// The union of the squares the opponent's queens and rooks attack.
Bitboard heavy_attacks(const EvalContext& x, int opp) {
    Bitboard all = 0, heavy = x.queens[opp] | x.rooks[opp];
    while (heavy) all |= x.attacks[pop_lsb(heavy)];
    return all;
}

}  // namespace

bool pawn_can_challenge_square(const Board& b, int square, bool white) {
    if (square < 0 || square > 63) return false;
    const int f = file_of(square), r = rank_of(square);
    const int arrival_rank = white ? r + 1 : r - 1;
    if (arrival_rank < 0 || arrival_rank > 7) return false;
    const char opp_pawn = white ? 'p' : 'P', own_pawn = white ? 'P' : 'p';
    const int away = white ? 1 : -1;  // from the arrival rank toward the opponent's side
    for (const int g : {f - 1, f + 1}) {
        if (g < 0 || g > 7) continue;
        // An own pawn beside the arrival square's file on rank r guards it.
        if ((g > 0 && b[r * 8 + g - 1] == own_pawn) || (g < 7 && b[r * 8 + g + 1] == own_pawn)) continue;
        for (int rank = arrival_rank; rank >= 0 && rank <= 7; rank += away) {
            if (b[rank * 8 + g] != opp_pawn) continue;
            bool path_clear = true;
            for (int k = rank - away; path_clear && k != arrival_rank - away; k -= away)
                path_clear = !b[k * 8 + g];
            if (path_clear) return true;
        }
    }
    return false;
}

bool pawn_can_challenge_square(const Position& pos, int square, bool white) {
    return pawn_can_challenge_square(pos.board, square, white);
}

int knight_path_distance(const Board& b, int from, int to, bool white, int max_depth) {
    if (from < 0 || from > 63 || to < 0 || to > 63) return Unreached;
    return step_distance(Geo.knight, from, to, max_depth, Unreached,
                         [&b, white](int sq) { return !b[sq] && !pawn_attacks_square(b, sq, !white); });
}

int knight_outpost_reach_score(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    if (!x.knights[c]) return 0;

    // Distances from the nearest own knight, all knights at once: the least
    // of the single-knight distances of knight_path_distance. Layer d holds
    // the squares first reached in d jumps through passable squares.
    const Bitboard passable = ~x.occupied & ~x.pawn_attacked[o];
    Bitboard layer[ReachDepth + 1];
    layer[0] = x.knights[c];
    Bitboard reached = layer[0];
    for (int d = 1; d <= ReachDepth; ++d) {
        layer[d] = knight_jumps(layer[d - 1]) & passable & ~reached;
        reached |= layer[d];
    }
    auto distance = [&](int sq) {
        for (int d = 1; d <= ReachDepth; ++d)
            if (layer[d] & square_bb(sq)) return d;
        return int(Unreached);
    };

    const Bitboard ranks = white ? rank_bb(3) | rank_bb(4) | rank_bb(5) : rank_bb(4) | rank_bb(3) | rank_bb(2);
    const int back = white ? -8 : 8;
    int best = 0, second = 0;
    Bitboard candidates = ranks & ~x.occupied & (reached & ~layer[0]);
    while (candidates) {
        const int sq = pop_lsb(candidates);
        const int d = distance(sq);
        const int f = file_of(sq);
        const bool supported = (x.pawns[c] & EvalTab.pawn_attacks[o][sq]) != 0;
        bool supportable = false;
        for (const int g : {f - 1, f + 1}) {
            if (g < 0 || g > 7) continue;
            const int between = make_square(g, rank_of(sq)) + back;
            if (!x.board[between] && (x.pawns[c] & square_bb(between + back))) supportable = true;
        }
        if (!supported && !supportable) continue;
        if (pawn_can_challenge(x, sq, white)) continue;

        const int o_value = ReachByDistance[d];
        int value = (f >= 2 && f <= 5) ? 1 : 0;
        value += supported ? o_value : (o_value < 4 ? 1 : o_value - 2);
        if (relative_rank(sq, white) == 5) value += 2;
        value += std::min(8, target_sum(x, EvalTab.knight[sq], o, reach_target_value));
        if (value >= best) {
            second = best;
            best = value;
        } else if (value > second) {
            second = value;
        }
    }
    return best + second / 2;
}

int knight_outpost_reach_score(const Position& pos, bool white) {
    EvalContext x(pos);
    return knight_outpost_reach_score(x, white);
}

int knight_outpost_occupation_score(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    int total = 0;
    for (Bitboard b = outpost_candidates(x, x.knights[c], white); b;) {
        const int sq = pop_lsb(b);
        const int s = outpost_support(x, sq, white);
        if (!s) continue;
        const int f = file_of(sq), rr = relative_rank(sq, white);
        const Bitboard attacks = x.attacks[sq];

        int v = 3 * rr + ((f == 3 || f == 4) ? 8 : (f == 2 || f == 5) ? 5 : 0) + (s == 2 ? 40 : 21) - 9;
        const int safe = minor_piece_safe_squares(x, sq);
        v += 2 * safe <= 8 ? 2 * safe : 10;
        v += std::min(10, target_sum(x, attacks, o, occupation_target_value));

        // Guard duty: own pawns it defends that the opponent attacks.
        int guard = 0;
        Bitboard guarded = attacks & x.pawns[c] & x.attacked_by[o];
        while (guarded) {
            const int p = pop_lsb(guarded);
            int heavy = 0;
            Bitboard hq = x.queens[o] | x.rooks[o];
            while (hq)
                if (x.attacks[pop_lsb(hq)] & square_bb(p)) ++heavy;
            guard += 2 + 2 * std::min(2, heavy);
        }
        v += std::min(guard, 8);

        const int n = popcount(EvalTab.knight[sq] & ~x.occupied & heavy_attacks(x, o));
        v += 2 * n <= 6 ? 2 * n : 8;

        if (x.king[o] >= 0) {
            const int d = square_distance(sq, x.king[o]);
            if (d <= 3) v += 4 - d;
        }

        const int own_half = pawns_on_half(x, c, f), opp_half = pawns_on_half(x, o, f);
        if (own_half > opp_half) v += 2 + std::min(4, 2 * (own_half - opp_half));

        int w = 0;
        Bitboard pawns = x.pawns[c];
        while (pawns) {
            const int p = pop_lsb(pawns);
            const int prr = relative_rank(p, white);
            if (prr < 4 || (x.pawns[o] & EvalTab.passed_span[c][p])) continue;
            const int promotion = white ? 56 + file_of(p) : file_of(p);
            if (attacks & square_bb(promotion)) w = std::max(w, prr + 4);
        }
        v += std::min(10, w);

        const int enemy_knights = popcount(x.knights[o] & EvalTab.knight[sq]);
        const int enemy_bishops = popcount(x.bishops[o] & bishop_attacks(sq, x.occupied));
        const int per_bishop = x.side[o].bishops.count < 2 ? 4 : 1;
        v -= std::min(8, 4 * enemy_knights + per_bishop * enemy_bishops);

        total += std::max(0, v);
    }
    return total;
}

int knight_outpost_occupation_score(const Position& pos, bool white) {
    EvalContext x(pos);
    return knight_outpost_occupation_score(x, white);
}

int bishop_outpost_occupation_score(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    int total = 0;
    for (Bitboard b = outpost_candidates(x, x.bishops[c], white); b;) {
        const int sq = pop_lsb(b);
        const int s = outpost_support(x, sq, white);
        if (!s) continue;
        const int f = file_of(sq), rr = relative_rank(sq, white);
        const Bitboard attacks = x.attacks[sq];

        int v = 8 * s + 2 * rr + ((f >= 2 && f <= 5) ? 4 : 0) + ((f == 3 || f == 4) ? 2 : 0) + 2;
        v += std::min(minor_piece_safe_squares(x, sq), 10);
        v += std::min(10, target_sum(x, attacks, o, occupation_target_value));

        v += std::min(popcount(attacks & ~x.occupied & heavy_attacks(x, o)), 8);

        // Jump squares of opponent knights that the bishop covers.
        int cover = 0;
        Bitboard knights = x.knights[o];
        while (knights)
            cover += popcount(EvalTab.knight[pop_lsb(knights)] & ~square_bb(sq) & ~x.pieces[o] & attacks);
        v += 2 * cover <= 6 ? 2 * cover : 8;

        const int king = x.king[o];
        if (king >= 0) {
            const int k = popcount(EvalTab.king[king] & attacks & ~square_bb(sq));
            const int own_half = pawns_on_half(x, c, file_of(king)), opp_half = pawns_on_half(x, o, file_of(king));
            if (k >= 1 && own_half > opp_half) v += std::min(8, own_half - opp_half + 2 * k);
        }

        const int attackers =
            popcount(x.knights[o] & EvalTab.knight[sq]) + popcount(x.bishops[o] & bishop_attacks(sq, x.occupied));
        if (attackers == 1)
            v -= 4;
        else if (attackers >= 2)
            v -= 8;

        total += std::max(0, v);
    }
    return total;
}

int bishop_outpost_occupation_score(const Position& pos, bool white) {
    EvalContext x(pos);
    return bishop_outpost_occupation_score(x, white);
}

}  // namespace tavofish
