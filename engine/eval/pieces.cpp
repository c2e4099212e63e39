/*
 * Computes piece-placement evaluation terms for one side, mostly from an EvalContext's bitboards:
 * per-square attack sets, pieces, pawns, pawn-attacked squares per colour and occupancy. Knight
 * and bishop mobility is counted either by walking knight jumps and bishop rays on a plain board
 * or from the context's attack sets. The trapped-minor, bad-bishop and battery terms build on the
 * context count. Rook terms look at pawn-free files, the seventh and eighth ranks and whether
 * opponent rooks reach a file. The Position overloads of the two standalone terms build an
 * EvalContext and delegate.
 */
#include "engine/eval/pieces.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/geometry.h"

namespace tavofish {

namespace {

// Bishop pair: value at closedness 0, and what closedness 100 takes off.
constexpr MgEg BishopPair = {10, 14};
// Together with BishopPair, closedness 100 gives 10 - 74 = -64 and 14 - 78 = -64, so a fully
// closed position turns the pair into a penalty.
constexpr MgEg BishopPairClosedLoss = {74, 78};

// Minor-piece imbalance: middlegame, endgame without rooks, endgame with rooks.
constexpr int ImbalanceMg = 24, ImbalanceEgNoRooks = 44, ImbalanceEgRooks = 32;

// Trapped minor piece, indexed by its safe squares 0..3.
constexpr int TrappedMinor[4] = {-18, -12, -6, -2};

constexpr int BadBishopCap = 20;

// Rooks doubled on an open and on a half-open file; two rooks on the seventh.
constexpr MgEg RooksOpenFile = {18, 14};
constexpr MgEg RooksHalfOpenFile = {8, 6};
constexpr MgEg RooksOnSeventh = {24, 34};

// Per-square rook values.
constexpr int RookOpenFile = 20, RookHalfOpenFile = 10;
constexpr MgEg RookOnSeventh = {22, 30};

constexpr int RookActivityCap = 80;
constexpr int BatteryCap = 18;

// The safe squares of colour c's knight or bishop on the square.
int safe_squares(const EvalContext& x, int sq, int c) {
    // Enemy pieces stay in the count because they can be captured; c ^ 1 is the other colour.
    return popcount(x.attacks[sq] & ~x.pieces[c] & ~x.pawn_attacked[c ^ 1]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Board helpers
// ---------------------------------------------------------------------------

int minor_piece_safe_squares(const Board& b, int square) {
    if (square < 0 || square > 63) return 0;
    const char p = b[square];
    const char kind = piece_kind(p);
    if (kind != 'n' && kind != 'b') return 0;
    const bool white = is_white_piece(p);
    auto safe = [&](int to) {
        return !piece_is_side(b[to], white) && !pawn_attacks_square(b, to, !white);
    };
    int count = 0;
    if (kind == 'n') {
        const SquareList& jumps = Geo.knight[square];
        for (int i = 0; i < jumps.count; ++i) count += safe(jumps.squares[i]);
        return count;
    }
    // Each ray stops after its first occupied square, which still counts if safe: Bc1 with a Black
    // knight on b2 gets b2 only on that diagonal, plus d2 to h6 on the other, 1 + 5.
    for (int d = BishopDirFirst; d < BishopDirEnd; ++d) {
        const SquareList& ray = Geo.ray[square][d];
        for (int i = 0; i < ray.count; ++i) {
            const int to = ray.squares[i];
            count += safe(to);
            if (b[to]) break;
        }
    }
    return count;
}

int minor_piece_safe_squares(const Position& pos, int square) {
    return minor_piece_safe_squares(pos.board, square);
}

// Unlike the Board version, this one does no range check on the square.
int minor_piece_safe_squares(const EvalContext& x, int square) {
    const char kind = piece_kind(x.board[square]);
    if (kind != 'n' && kind != 'b') return 0;
    return safe_squares(x, square, colour_index(is_white_piece(x.board[square])));
}

bool square_attacked_by_side(const Position& pos, int square, bool white) {
    return is_square_attacked(pos.board, square, white);
}

// ---------------------------------------------------------------------------
// Terms
// ---------------------------------------------------------------------------

MgEg bishop_pair_bonus(const EvalContext& x, bool white, int cl) {
    if (x.side[colour_index(white)].bishops.count <= 1) return {};
    // Integer division truncates: at closedness 75 this gives 10 - 5550/100 = -45 and 14 -
    // 5850/100 = -44.
    return {BishopPair.mg - BishopPairClosedLoss.mg * cl / 100, BishopPair.eg - BishopPairClosedLoss.eg * cl / 100};
}

MgEg minor_imbalance_bonus(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    if (x.any_queen()) return {};
    if (x.side[c].bishops.count < 2 || x.side[o].bishops.count != 1 || x.side[o].knights.count < 1) return {};
    // The opponent needs pawns on both wings; the endgame part is then 32 when any_rook() holds,
    // else 44.
    if (!(x.pawns[o] & QueenWingBb) || !(x.pawns[o] & KingWingBb)) return {};
    return {ImbalanceMg, x.any_rook() ? ImbalanceEgRooks : ImbalanceEgNoRooks};
}

int trapped_minor_value(const EvalContext& x, bool white) {
    const int c = colour_index(white);
    // Only fewer than four safe squares count, so each is counted up to four.
    const Bitboard unsafe = x.pieces[c] | x.pawn_attacked[c ^ 1];
    int m = 4;
    for (const int sq : x.side[c].minors) {
        const Bitboard safe = x.attacks[sq] & ~unsafe;
        // Each x & (x - 1) clears the lowest bit, so safe, two and three are nonzero when at least
        // one, two and three squares are safe; two safe squares give 1 + 1 + 0 = 2, hence
        // TrappedMinor[2] = -6.
        const Bitboard two = safe & (safe - 1), three = two & (two - 1);
        if (three & (three - 1)) continue;  // four or more: no fewer than m
        m = std::min(m, int(safe != 0) + int(two != 0) + int(three != 0));
    }
    return m < 4 ? TrappedMinor[m] : 0;
}

int bad_bishop_penalty(const EvalContext& x, bool white, int cl) {
    const int c = colour_index(white);
    if (x.side[c].bishops.count != 1) return 0;
    const int bishop = x.side[c].bishops[0];
    const Bitboard same = x.pawns[c] & EvalTab.square_colour[square_colour(bishop)];
    const Bitboard fronts = white ? same << 8 : same >> 8;
    // Two per own pawn on the bishop's colour, and four more for each such pawn whose front square
    // is occupied.
    const int v = 2 * popcount(same) + 4 * popcount(fronts & x.occupied);
    // A bishop with more than five safe squares gets half the penalty, and closedness scales it
    // from 50 to 150 percent; pawns d2 and e3 unblocked give v = 4, so 4 * 50 / 100 = 2 at
    // closedness 0.
    const int d = safe_squares(x, bishop, c) > 5 ? 200 : 100;
    return std::min(BadBishopCap, v * (cl + 50) / d);
}

MgEg rook_pair_bonus(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    const Bitboard rooks = x.rooks[c];
    if (!(rooks & (rooks - 1))) return {};
    // Two rooks see each other on a file when the first piece above the
    // lower one is the other: with three on a file, the outer two never do.
    bool open = false, half_open = false;
    for (Bitboard b = rooks; b;) {
        const int a = pop_lsb(b);
        // forward_file[0] is used for either colour, so the pairing test does not depend on which
        // side owns the rooks.
        const Bitboard above = x.occupied & EvalTab.forward_file[0][a];
        if (!above || !(rooks & square_bb(lsb(above)))) continue;
        const Bitboard file = file_bb(file_of(a));
        // Any open pair outranks half-open pairs when v is set below.
        if (!((x.pawns[0] | x.pawns[1]) & file))
            open = true;
        else if (!(x.pawns[c] & file) && (x.pawns[o] & file))
            half_open = true;
    }
    const Bitboard seventh = rank_bb(white ? 6 : 1);
    const Bitboard on_seventh = rooks & seventh;
    MgEg v = open ? RooksOpenFile : half_open ? RooksHalfOpenFile : MgEg{};
    if (on_seventh & (on_seventh - 1)) {
        v.mg += RooksOnSeventh.mg;
        v.eg += RooksOnSeventh.eg;
    }
    return v;
}

MgEg knight_square_value(const EvalContext& x, int sq) {
    const bool white = x.board[sq] == 'N';
    const int c = colour_index(white), o = c ^ 1;
    const int rr = relative_rank(sq, white);
    if (rr < 3 || rr > 5) return {};
    // An opponent pawn on an adjacent file ahead could still chase it.
    if (x.pawns[o] & EvalTab.passed_span[c][sq] & EvalTab.adjacent_files[file_of(sq)]) return {};
    const int s = count_up_to<2>(x.pawns[c] & EvalTab.pawn_attacks[o][sq]);
    // Ne5 on rr 4 supported by d4 and f4 scores 19 + 24 + 8 = 51 middlegame and 49 endgame.
    const int v = (rr == 3 ? 14 : 19) + 12 * s + (s == 2 ? 8 : 0);
    return {v, v - 2};
}

MgEg rook_square_value(const EvalContext& x, int sq) {
    const bool white = x.board[sq] == 'R';
    const int c = colour_index(white), o = c ^ 1;
    const Bitboard file = file_bb(file_of(sq));
    MgEg v;
    // An own pawn on the file leaves the file part at 0; the seventh-rank bonus below is added
    // regardless.
    if (!(x.pawns[c] & file)) v.mg = v.eg = (x.pawns[o] & file) ? RookHalfOpenFile : RookOpenFile;
    if (relative_rank(sq, white) == 6) {
        v.mg += RookOnSeventh.mg;
        v.eg += RookOnSeventh.eg;
    }
    return v;
}

int back_rank_pressure(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    const int king = x.king[o];
    if (king < 0 || x.side[c].rooks.count == 0) return 0;
    const int back = white ? 7 : 0, front = white ? 6 : 1;
    if (rank_of(king) != back) return 0;
    const int kf = file_of(king);
    // Each square in front of the king on its own and adjacent files must hold an opponent piece,
    // else the king has a free square and the term is 0.
    for (int f = std::max(kf - 1, 0); f <= std::min(kf + 1, 7); ++f)
        if (!(x.pieces[o] & square_bb(make_square(f, front)))) return 0;
    int best = 0;
    for (const int rook : x.side[c].rooks) {
        const int f = file_of(rook), r = rank_of(rook);
        if (r == back) continue;
        if ((x.pawns[0] | x.pawns[1]) & file_bb(f)) continue;
        bool clear = true;
        const int step = white ? 1 : -1;
        // Only the squares between the rook and the back rank must be empty; the back-rank square
        // itself is never checked.
        for (int rank = r + step; rank != back && clear; rank += step) clear = !x.board[make_square(f, rank)];
        // Rooks farther from the king's file score more: Rd1 against Kg8 gets 12 + 6 * 3 = 30, and
        // the best rook gives the value.
        if (clear) best = std::max(best, 12 + 6 * std::abs(f - kf));
    }
    return best;
}

int endgame_rook_activity(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    // The opponent's rooks reaching an empty square of a file along their
    // ranks: a rook off the file meets it on its own rank only.
    Bitboard reach = 0;
    for (Bitboard b = x.rooks[o]; b;) reach |= x.attacks[pop_lsb(b)];
    reach &= ~x.occupied;
    // A file is contested when an opponent rook stands on it or reaches it.
    const Bitboard contested_files = files_bb(unsigned(file_set(x.rooks[o] | reach)));
    const Bitboard seventh = rank_bb(white ? 6 : 1);
    const Bitboard below_last = ~rank_bb(white ? 7 : 0);
    int best = 0;
    for (const int rook : x.side[c].rooks) {
        const int f = file_of(rook);
        const Bitboard file = file_bb(f);
        if (x.pawns[c] & file) continue;
        int v = (x.pawns[o] & file) ? 8 : 14;
        if (!(contested_files & file)) v += 20;

        const int rr = relative_rank(rook, white);
        if (rr == 6) {
            v += 28;
        } else if (rr == 7) {
            v += 16;
        } else {
            // The first piece ahead of it short of the last rank: none, or
            // an opponent's piece on the seventh.
            const Bitboard ahead = EvalTab.forward_file[c][rook] & below_last & x.occupied;
            // lsb is the nearest piece for White and msb for Black; Ra1 on an empty a-file scores
            // 14 + 20 + 18 = 52.
            if (!ahead || (square_bb(white ? lsb(ahead) : msb(ahead)) & seventh & x.pieces[o])) v += 18;
        }
        best = std::max(best, v);
    }
    return std::min(best, RookActivityCap);
}

int endgame_rook_activity(const Position& pos, bool white) {
    // A full context is built on every call.
    EvalContext x(pos);
    return endgame_rook_activity(x, white);
}

int bishop_queen_battery_score(const EvalContext& x, bool white) {
    const int c = colour_index(white);
    if (!x.queens[c]) return 0;
    int total = 0;
    for (const int bishop : x.side[c].bishops) {
        const int f = file_of(bishop), rr = relative_rank(bishop, white);
        if (f < 2 || f > 5 || rr < 3 || rr > 5) continue;
        const int s = minor_piece_safe_squares(x, bishop);
        if (s <= 6) continue;
        int h = 0;
        Bitboard queens = x.queens[c];
        while (queens) h += popcount(x.attacks[bishop] & x.attacks[pop_lsb(queens)] & ~x.pieces[c]);
        // Bishops need seven or more safe squares and two or more shared targets: 13 safe squares
        // and six shared give 6 + min(14, 8) + 4 = 18.
        if (h >= 2) total += std::min(2 * h, 6) + std::min(2 * s - 12, 8) + 4;
    }
    return std::min(total, BatteryCap);
}

int bishop_queen_battery_score(const Position& pos, bool white) {
    EvalContext x(pos);
    return bishop_queen_battery_score(x, white);
}

}  // namespace tavofish
