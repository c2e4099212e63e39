#include "engine/eval/pawns.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/board/attacks.h"
#include "engine/board/geometry.h"

namespace tavofish {

namespace {

// Wing majority: the pieces' summed value from which the endgame weight
// starts to grow, and the value per point of that weight.
constexpr int MajorityFullPieces = 3600;
constexpr int MajorityValuePerPoint = 30;
constexpr int MajorityCap = 36;

// Doubled and isolated pawns, per extra or per pawn.
constexpr MgEg DoubledPawn = {13, 18};
constexpr MgEg IsolatedPawn = {11, 15};
constexpr MgEg IsolatedDoubledPawn = {12, 18};

// Backward pawn, middlegame only.
constexpr int BackwardPawn = 4;

constexpr int KingPathUnreachable = 16;

// Wedge of advanced pawns.
constexpr MgEg PawnWedge = {70, 220};

// The squares of a wing (0: files a to d, 1: files e to h) off the back ranks.
constexpr Bitboard wing_area(int wing) {
    return (wing == 0 ? QueenWingBb : KingWingBb) & ~rank_bb(0) & ~rank_bb(7);
}

}  // namespace

// ---------------------------------------------------------------------------
// King path and drawn endings
// ---------------------------------------------------------------------------

int king_path_distance(const Board& board, int from, int to, bool white_pawns_block) {
    if (from < 0 || from > 63 || to < 0 || to > 63) return KingPathUnreachable;
    const char blocker = white_pawns_block ? 'P' : 'p';
    return step_distance(Geo.king, from, to, 64, KingPathUnreachable,
                         [&board, blocker](int sq) { return board[sq] != blocker; });
}

int king_path_distance(Bitboard blockers, int from, int to) {
    if (from < 0 || from > 63 || to < 0 || to > 63) return KingPathUnreachable;
    if (from == to) return 0;
    const Bitboard target = square_bb(to);
    const Bitboard open = ~blockers;
    if (!(open & target)) return KingPathUnreachable;
    // The squares first reached after d steps, grown one king step at a
    // time: the same distances a breadth-first walk finds, a ring per step.
    Bitboard reached = square_bb(from), ring = reached;
    for (int d = 1;; ++d) {
        const Bitboard east = (ring << 1) & ~file_bb(0), west = (ring >> 1) & ~file_bb(7);
        const Bitboard row = ring | east | west;
        ring = (row | (row << 8) | (row >> 8)) & open & ~reached;
        if (ring & target) return d;
        if (!ring) return KingPathUnreachable;
        reached |= ring;
    }
}

int king_path_distance(const Position& pos, int from, int to, bool white_pawns_block) {
    return king_path_distance(pos.bits.pieces(white_pawns_block ? 0 : 1, SlotPawn), from, to);
}

bool is_king_pawn_draw(const Position& pos) {
    const Board& b = pos.board;
    // One pawn and nothing but kings besides it, read from the position's
    // bitboards: anything else on the board (a piece or any other letter)
    // makes the ending no king-and-pawn one.
    const BoardBits& bits = pos.bits;
    const Bitboard pawns = bits.kinds[SlotPawn];
    if (bits.occupied & ~(pawns | bits.kinds[SlotKing])) return false;
    if (!pawns || (pawns & (pawns - 1))) return false;
    const int pawn = lsb(pawns);
    const int white_king = king_square(pos, true), black_king = king_square(pos, false);
    if (white_king < 0 || black_king < 0) return false;

    const bool attacker_white = b[pawn] == 'P';
    const int f = file_of(pawn), r = rank_of(pawn);
    const int dir = attacker_white ? 8 : -8;
    int togo = attacker_white ? 7 - r : r;
    if (relative_rank(pawn, attacker_white) == 1 && !b[pawn + dir] && !b[pawn + 2 * dir]) togo -= 1;
    const int promotion = attacker_white ? 56 + f : f;
    const int defender = attacker_white ? black_king : white_king;
    const int attacker = attacker_white ? white_king : black_king;

    // The pawn runs home when the defending king is too slow.
    const int kd = king_path_distance(pos.bits.pieces(attacker_white ? 1 : 0, SlotPawn), defender, promotion);
    const int tempo = pos.white_to_move != attacker_white ? 1 : 0;
    if (togo + tempo < kd) return false;

    // The attacking king escorts the pawn when it is near its path's end.
    const int escort = std::max(std::abs(file_of(attacker) - f), std::abs(rank_of(attacker) - rank_of(promotion)));
    if (escort <= togo + 1) return false;

    return square_distance(attacker, pawn) > 2;
}

bool is_wrong_bishop_rook_pawn_draw(const SideScan& white_side, const SideScan& black_side,
                                    const Position& pos, bool white) {
    const SideScan& own = white ? white_side : black_side;
    const SideScan& opp = white ? black_side : white_side;
    if (own.pawns.count != 1 || own.bishops.count != 1 || opp.pawns.count != 0 || opp.bishops.count != 0)
        return false;
    const int pawn = own.pawns[0];
    const int f = file_of(pawn);
    if (f != 0 && f != 7) return false;
    const int promotion = white ? 56 + f : f;
    if (square_colour(own.bishops[0]) == square_colour(promotion)) return false;

    const int defender = king_square(pos, !white);
    if (defender == promotion) return true;
    if (defender < 0 || square_distance(defender, promotion) > 1) return false;
    const int own_king = king_square(pos, white);
    return own_king < 0 || square_distance(own_king, promotion) > 2;
}

// ---------------------------------------------------------------------------
// Structure terms
// ---------------------------------------------------------------------------

int closedness(const EvalContext& x) {
    // A White pawn with a Black pawn directly in front of it.
    const Bitboard blocked = x.pawns[0] & (x.pawns[1] >> 8);
    const int value = 25 * popcount(blocked & CentreFilesBb) + 10 * popcount(blocked & ~CentreFilesBb);
    return std::min(value, 100);
}

int outpost_square_count(const EvalContext& x, bool white) {
    const int c = colour_index(white);
    const Bitboard ranks = white ? rank_bb(4) | rank_bb(5) : rank_bb(3) | rank_bb(2);
    const Bitboard squares = ranks & ~x.occupied & x.pawn_attacked[c] & ~x.pawn_attacked[c ^ 1];
    // The squares lie on two ranks: a byte table read for each.
    return white ? count_in_byte(squares >> 32) + count_in_byte(squares >> 40)
                 : count_in_byte(squares >> 24) + count_in_byte(squares >> 16);
}

bool advanced_pawn_wedge(const EvalContext& x, bool white) {
    const Bitboard own = x.pawns[colour_index(white)], opp = x.pawns[colour_index(!white)];
    auto at = [white](int f, int rr) { return square_bb(make_square(f, white ? rr : 7 - rr)); };
    for (int f = 1; f <= 6; ++f) {
        if ((own & at(f, 5)) && (own & at(f - 1, 4)) && (own & at(f + 1, 4)) && (opp & at(f - 1, 6)) &&
            (opp & at(f + 1, 6)))
            return true;
    }
    return false;
}

bool advanced_pawn_wedge(const Position& pos, bool white) {
    EvalContext x(pos);
    return advanced_pawn_wedge(x, white);
}

int wing_pawn_majority_score(const EvalContext& x, const PawnStructure& ps, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    if (!(ps.wing_majority & (3u << (2 * c)))) return 0;
    // The weights of the middlegame and endgame parts by the pieces left,
    // worked out when a wing first has a value to weigh (egf < 0 before).
    int egf = -1, mgf = 0;
    auto weigh = [&] {
        int pieces = 0;
        for (int s = 0; s < 2; ++s)
            pieces += 320 * x.side[s].knights.count + 335 * x.side[s].bishops.count +
                      500 * x.side[s].rooks.count + 900 * x.side[s].queens;
        egf = pieces >= MajorityFullPieces ? 0
                                           : std::min((MajorityFullPieces - pieces) / MajorityValuePerPoint, 100);
        mgf = 100 - egf / 2;
    };
    const int queens = x.side[c].queens;
    const int enemy_king = x.king[o];
    // Own pawns with an empty square in front of them.
    const Bitboard free = x.pawns[c] & ~(white ? x.occupied >> 8 : x.occupied << 8);

    int total = 0;
    for (int wing = 0; wing < 2; ++wing) {
        if (!(ps.wing_majority & (1u << (2 * c + wing)))) continue;
        const int first_file = wing == 0 ? 0 : 4;
        const Bitboard area = wing_area(wing);
        const Bitboard free_here = free & area;
        // The files holding a free pawn (at most the wing's four), as bits
        // of one byte, and the neighbouring files both holding one.
        const Bitboard files = file_set(free_here);
        const int v = count_in_byte(files & (files >> 1));
        if (v <= 0) continue;
        const int u = count_in_byte(files);
        const int h = popcount(x.pawns[o] & area);
        const int g = popcount(free_here);
        const int w = ps.wing_advance[c][wing] / 2 + 2 * g;
        const int a = w + 2 * v + 4 * u - 4 * h;
        if (a <= 0) continue;
        if (egf < 0) weigh();
        const int k = popcount(x.pawns[c] & area);
        if (enemy_king >= 0 && (file_of(enemy_king) >= first_file && file_of(enemy_king) < first_file + 4) &&
            queens > 0)
            total += a * mgf / 100;
        total += std::max(0, w + 3 * u + 3 * v + 2 * k - 5 * h) * egf / 100;
    }
    return std::min(total, MajorityCap);
}

int wing_pawn_majority_score(const EvalContext& x, bool white) {
    return wing_pawn_majority_score(x, pawn_structure(x), white);
}

int wing_pawn_majority_score(const Position& pos, bool white) {
    EvalContext x(pos);
    return wing_pawn_majority_score(x, white);
}

void backward_pawn_penalty(const Position& pos, int& middlegame_sum, const PieceSquares& pawns, bool white) {
    backward_pawn_penalty(pos.board, middlegame_sum, pawns, white);
}

void backward_pawn_penalty(const Board& b, int& middlegame_sum, const PieceSquares& pawns, bool white) {
    const char own = white ? 'P' : 'p', opp = white ? 'p' : 'P';
    const int dir = white ? 1 : -1;
    const int second_rank = white ? 1 : 6;
    int count = 0;
    for (const int sq : pawns) {
        const int f = file_of(sq), r = rank_of(sq);
        // An opponent pawn controls the stop square from two ranks ahead.
        const int r2 = r + 2 * dir;
        if (r2 < 0 || r2 > 7) continue;
        const bool controlled = (f > 0 && b[r2 * 8 + f - 1] == opp) || (f < 7 && b[r2 * 8 + f + 1] == opp);
        if (!controlled) continue;
        const int rb = r - dir;
        if (rb >= 0 && rb <= 7 && ((f > 0 && b[rb * 8 + f - 1] == own) || (f < 7 && b[rb * 8 + f + 1] == own)))
            continue;
        // No neighbour on the pawn's rank or behind it can come up to support it.
        bool neighbour = false;
        for (int rank = r; !neighbour && (white ? rank >= second_rank : rank <= second_rank); rank -= dir)
            neighbour = (f > 0 && b[rank * 8 + f - 1] == own) || (f < 7 && b[rank * 8 + f + 1] == own);
        if (!neighbour) ++count;
    }
    if (white)
        middlegame_sum -= BackwardPawn * count;
    else
        middlegame_sum += BackwardPawn * count;
}

MgEg doubled_isolated_penalty(const EvalContext& x, bool white) {
    int on_file[8] = {};
    for (const int sq : x.side[colour_index(white)].pawns) ++on_file[file_of(sq)];
    MgEg p;
    for (int f = 0; f < 8; ++f) {
        const int n = on_file[f];
        if (n >= 2) {
            p.mg += DoubledPawn.mg * (n - 1);
            p.eg += DoubledPawn.eg * (n - 1);
        }
        const bool isolated = n >= 1 && (f == 0 || on_file[f - 1] == 0) && (f == 7 || on_file[f + 1] == 0);
        if (isolated) {
            p.mg += IsolatedPawn.mg * n;
            p.eg += IsolatedPawn.eg * n;
            if (n >= 2) {
                p.mg += IsolatedDoubledPawn.mg * (n - 1);
                p.eg += IsolatedDoubledPawn.eg * (n - 1);
            }
        }
    }
    return p;
}

namespace {

// The part of a pawn's own value that reads the pawns alone, with the facts
// the rest of its value starts from.
struct PawnOwnValue {
    MgEg value;
    bool connected = false;
    bool passed = false;
};

// A passed pawn with nothing of the opponent's further toward its edge and
// something of it on the other half.
bool is_outside_passer(Bitboard opp, int f) {
    if (!opp || (f > 2 && f < 5)) return false;
    const Bitboard further = f <= 2 ? files_bb((1u << f) - 1) : files_bb(0xFFu & ~((2u << f) - 1));
    const Bitboard other_half = f <= 2 ? KingWingBb : QueenWingBb;
    return !(opp & further) && (opp & other_half);
}

PawnOwnValue pawn_own_value(const Bitboard* pawns, int sq, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    const int f = file_of(sq), r = rank_of(sq), rr = relative_rank(sq, white);
    const Bitboard own = pawns[c];

    Bitboard near_ranks = rank_bb(r);
    if (r > 0) near_ranks |= rank_bb(r - 1);
    if (r < 7) near_ranks |= rank_bb(r + 1);
    PawnOwnValue p;
    p.connected = (own & EvalTab.adjacent_files[f] & near_ranks) != 0;
    // Own pawns diagonally behind: the squares from which an own pawn attacks sq.
    const int s = count_up_to<2>(own & EvalTab.pawn_attacks[o][sq]);

    int v = 9 * s + (p.connected ? 7 : 0) + (s == 2 ? 5 : 0);
    if (rr >= 3 && (f == 3 || f == 4)) v += 7;
    p.value = {v, v + (p.connected ? 3 : 0)};

    const Bitboard opp = pawns[o];
    p.passed = (opp & EvalTab.passed_span[c][sq]) == 0;
    if (!p.passed) return p;

    int mp = s == 0 ? 3 * rr * rr : 3 * rr * rr + 2 * rr + 7 * s + 5;
    int ep = mp + 2 * rr * rr;

    // Outside passed pawn (the part its king distance adds is read later).
    if (is_outside_passer(opp, f)) {
        mp += rr + 6;
        ep += 3 * rr + 14;
    }
    p.value.mg += mp;
    p.value.eg += ep;
    return p;
}

// The endgame value an outside passed pawn adds by the distance of the
// opponent's king from its file.
int outside_passer_king_value(const EvalContext& x, int sq, bool white) {
    const int o = colour_index(!white);
    if (x.king[o] < 0) return 0;
    const int d = std::abs(file_of(x.king[o]) - file_of(sq));
    return d > 4 ? 10 : 2 * d;
}

// Unstoppable pawn: only kings and pawns against it, a free path, and the
// opponent's king outside the pawn's square. The endgame value it adds.
int unstoppable_passer_value(const EvalContext& x, int sq, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    const bool bare = !(x.knights[o] | x.bishops[o] | x.rooks[o] | x.queens[o]);
    if (!bare || x.king[o] < 0 || (x.occupied & EvalTab.forward_file[c][sq])) return 0;
    const int f = file_of(sq), r = rank_of(sq), rr = relative_rank(sq, white);
    int togo = white ? 7 - r : r;
    if (rr == 1) togo -= 1;  // the path is free, so the double step is open
    if (x.white_to_move != white) togo += 1;
    const int promotion = white ? 56 + f : f;
    const int kd = king_path_distance(x.pawns[o], x.king[o], promotion);
    return kd > togo ? 520 + 30 * rr : 0;
}

// Squares in front of the pawns of a colour.
Bitboard pawn_fronts(Bitboard pawns, int c) { return c == 0 ? pawns << 8 : pawns >> 8; }

constexpr int BlockedLoosePawn = 8;  // a pawn without a neighbour, something in front of it

// The pawn memo: a few thousand structures per thread, each found by its two
// pawn bitboards, which are compared whole so that an entry is only ever
// read for the structure it was computed from.
constexpr int PawnMemoBits = 13;
constexpr std::size_t PawnMemoEntries = std::size_t(1) << PawnMemoBits;

using PawnMemoEntriesPtr = std::unique_ptr<PawnStructure[]>;

// Memo storage is made ready before a search and outlives the threads that
// used it: the first touch of a fresh memo's pages costs milliseconds, which
// a stop right after the "go" would wait for on a thread's first search. A
// thread takes kept storage when some is free and hands it back when it ends;
// taken storage starts empty, as new storage would.
class PawnMemoStore {
public:
    PawnMemoEntriesPtr take() {
        PawnMemoEntriesPtr entries;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                entries = std::move(free_.back());
                free_.pop_back();
            }
        }
        if (!entries) entries.reset(new PawnStructure[PawnMemoEntries]);
        empty(entries);
        return entries;
    }

    void give_back(PawnMemoEntriesPtr entries) {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(std::move(entries));
    }

    std::size_t ready() {
        std::lock_guard<std::mutex> lock(mutex_);
        return free_.size();
    }

    void keep_ready(std::size_t count) {
        std::lock_guard<std::mutex> lock(mutex_);
        while (free_.size() < count) {
            PawnMemoEntriesPtr entries(new PawnStructure[PawnMemoEntries]);
            empty(entries);  // touches every page now
            free_.push_back(std::move(entries));
        }
    }

private:
    static void empty(const PawnMemoEntriesPtr& entries) {
        // Both colours on every square: no board has these pawns.
        for (std::size_t i = 0; i < PawnMemoEntries; ++i) entries[i].pawns[0] = entries[i].pawns[1] = ~Bitboard(0);
    }

    std::mutex mutex_;
    std::vector<PawnMemoEntriesPtr> free_;
};

// Never destroyed: threads may end after the program's static objects.
PawnMemoStore& pawn_memo_store() {
    static PawnMemoStore* store = new PawnMemoStore;
    return *store;
}

struct PawnMemo {
    PawnMemoEntriesPtr entries;

    PawnMemo() = default;
    PawnMemo(const PawnMemo&) = delete;
    PawnMemo& operator=(const PawnMemo&) = delete;
    ~PawnMemo() {
        if (entries) pawn_memo_store().give_back(std::move(entries));
    }

    PawnStructure& slot(Bitboard white, Bitboard black) {
        if (!entries) entries = pawn_memo_store().take();
        return entries[index(white, black)];
    }

    static std::size_t index(Bitboard white, Bitboard black) {
        const std::uint64_t h = (white * 0x9E3779B97F4A7C15ULL) ^ (black * 0xC2B2AE3D27D4EB4FULL);
        return std::size_t((h ^ (h >> 29)) >> (64 - PawnMemoBits));
    }
};

thread_local PawnMemo pawn_memo;

void build_pawn_structure(const EvalContext& x, PawnStructure& ps) {
    ps.pawns[0] = x.pawns[0];
    ps.pawns[1] = x.pawns[1];
    ps.closedness = std::int8_t(closedness(x));
    MgEg sum;
    if (advanced_pawn_wedge(x, true)) {
        sum.mg += PawnWedge.mg;
        sum.eg += PawnWedge.eg;
    }
    if (advanced_pawn_wedge(x, false)) {
        sum.mg -= PawnWedge.mg;
        sum.eg -= PawnWedge.eg;
    }
    const MgEg white_doubled = doubled_isolated_penalty(x, true), black_doubled = doubled_isolated_penalty(x, false);
    sum.mg += black_doubled.mg - white_doubled.mg;
    sum.eg += black_doubled.eg - white_doubled.eg;
    backward_pawn_penalty(x.board, sum.mg, x.side[0].pawns, true);
    backward_pawn_penalty(x.board, sum.mg, x.side[1].pawns, false);
    for (int c = 0; c < 2; ++c) {
        const bool white = c == 0;
        const int sign = white ? 1 : -1;
        ps.unconnected[c] = ps.passed[c] = 0;
        for (const int sq : x.side[c].pawns) {
            const PawnOwnValue p = pawn_own_value(x.pawns, sq, white);
            sum.mg += sign * p.value.mg;
            sum.eg += sign * p.value.eg;
            if (!p.connected) ps.unconnected[c] |= square_bb(sq);
            if (p.passed) ps.passed[c] |= square_bb(sq);
        }
        for (int wing = 0; wing < 2; ++wing) {
            const Bitboard own = x.pawns[c] & wing_area(wing);
            int advance = 0;
            for (Bitboard b = own; b;) {
                const int sq = pop_lsb(b);
                advance += white ? rank_of(sq) - 1 : 6 - rank_of(sq);
            }
            ps.wing_advance[c][wing] = std::int8_t(advance);
        }
    }
    ps.wing_majority = 0;
    for (int c = 0; c < 2; ++c)
        for (int wing = 0; wing < 2; ++wing) {
            const int k = popcount(x.pawns[c] & wing_area(wing)), h = popcount(x.pawns[c ^ 1] & wing_area(wing));
            if (k > 1 && k > h) ps.wing_majority |= std::uint8_t(1u << (2 * c + wing));
        }
    ps.fixed = sum;
}

}  // namespace

MgEg pawn_square_value(const EvalContext& x, int sq) {
    const bool white = x.board[sq] == 'P';
    const int c = colour_index(white);
    const PawnOwnValue p = pawn_own_value(x.pawns, sq, white);
    MgEg value = p.value;
    if (!p.connected && (pawn_fronts(square_bb(sq), c) & x.occupied)) {
        value.mg -= BlockedLoosePawn;
        value.eg -= BlockedLoosePawn;
    }
    if (p.passed) {
        if (is_outside_passer(x.pawns[c ^ 1], file_of(sq))) value.eg += outside_passer_king_value(x, sq, white);
        value.eg += unstoppable_passer_value(x, sq, white);
    }
    return value;
}

void prefetch_pawn_structure(Bitboard white_pawns, Bitboard black_pawns) {
#if defined(__GNUC__) || defined(__clang__)
    if (pawn_memo.entries) __builtin_prefetch(&pawn_memo.entries[PawnMemo::index(white_pawns, black_pawns)]);
#else
    (void)white_pawns;
    (void)black_pawns;
#endif
}

void keep_pawn_memos_ready(std::size_t count) { pawn_memo_store().keep_ready(count); }

std::size_t ready_pawn_memo_count() { return pawn_memo_store().ready(); }

const PawnStructure& pawn_structure(const EvalContext& x) {
    PawnStructure& ps = pawn_memo.slot(x.pawns[0], x.pawns[1]);
    if (ps.pawns[0] != x.pawns[0] || ps.pawns[1] != x.pawns[1]) build_pawn_structure(x, ps);
    return ps;
}

MgEg pawn_structure_value(const EvalContext& x, const PawnStructure& ps) {
    MgEg sum = ps.fixed;
    for (int c = 0; c < 2; ++c) {
        const bool white = c == 0;
        const int sign = white ? 1 : -1;
        const Bitboard blocked_loose = pawn_fronts(ps.unconnected[c], c) & x.occupied;
        if (blocked_loose) {
            const int blocked = BlockedLoosePawn * popcount(blocked_loose);
            sum.mg -= sign * blocked;
            sum.eg -= sign * blocked;
        }
        for (Bitboard b = ps.passed[c]; b;) {
            const int sq = pop_lsb(b);
            if (is_outside_passer(x.pawns[c ^ 1], file_of(sq))) sum.eg += sign * outside_passer_king_value(x, sq, white);
            sum.eg += sign * unstoppable_passer_value(x, sq, white);
        }
    }
    return sum;
}

}  // namespace tavofish
