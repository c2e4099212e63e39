#include "engine/eval/king_safety.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"

namespace tavofish {

namespace {

// King attack: the cap of the attack score.
constexpr int KingAttackCap = 90;
constexpr int SupportedStormBonus = 120;
constexpr int ThreatCap = 120;

// King shelter, middlegame: per own pawn in front, on a castled square, per
// file beside the king without own pawns.
constexpr int ShelterPawn = 10;
constexpr int CastledSquare = 18;
constexpr int ShelterOpenFile = 9;

// Opening rules.
constexpr int OpeningCentreControl = 4;  // per attack on d4, e4, d5, e5
constexpr int OpeningCentrePawn = 28;    // pawn on the fourth rank (d or e)
constexpr int OpeningCentrePawnBack = 5; // pawn on the third rank instead
constexpr int OpeningCPawn = 9;          // c-pawn on the fourth rank
constexpr int OpeningDeveloped = 10;     // per minor piece off its square
constexpr int OpeningCastled = 28;
constexpr int OpeningMisplacedRook = 34;
constexpr int OpeningEarlyQueen = 20;    // plus 5 per undeveloped minor piece

constexpr int PawnStormCap = 240;

// Weight of a piece attacking the king zone: knight, bishop, rook, queen.
constexpr int attacker_weight(char kind) {
    return kind == 'q' ? 4 : kind == 'r' ? 3 : (kind == 'b' || kind == 'n') ? 2 : 0;
}

// The squares at most d king steps from a square, d = 1..4 (index 0 unused).
struct WithinTable {
    Bitboard squares[5][64];
};

constexpr WithinTable build_within() {
    WithinTable t{};
    for (int d = 1; d <= 4; ++d)
        for (int from = 0; from < 64; ++from)
            for (int to = 0; to < 64; ++to)
                if (to != from && square_distance(from, to) <= d) t.squares[d][from] |= square_bb(to);
    return t;
}

constexpr WithinTable WithinTab = build_within();
constexpr const Bitboard (&Within)[5][64] = WithinTab.squares;

// Files around a king: a to c on the queen's edge, f to h on the king's,
// else the king's file and its neighbours.
void king_files(int kf, int& lo, int& hi) {
    if (kf <= 2) {
        lo = 0;
        hi = 2;
    } else if (kf >= 5) {
        lo = 5;
        hi = 7;
    } else {
        lo = kf - 1;
        hi = kf + 1;
    }
}

int king_shelter_value(const EvalContext& x, int sq, bool white) {
    const int c = colour_index(white);
    const int f = file_of(sq), r = rank_of(sq);
    const Bitboard around = EvalTab.around_files[f];
    int v = 0;
    const int front = r + (white ? 1 : -1);
    // Both counts are of at most three files, read as one rank's byte.
    if (front >= 0 && front <= 7) v += ShelterPawn * count_in_byte((x.pawns[c] & around) >> (8 * front));
    if (white ? (sq == 2 || sq == 6) : (sq == 58 || sq == 62)) v += CastledSquare;
    // The king's file and its neighbours without an own pawn.
    v -= ShelterOpenFile * count_in_byte(around & ~file_set(x.pawns[c]));
    return v;
}

// The ranks at most d ranks from rank r.
Bitboard ranks_within(int r, int d) {
    const int lo = std::max(r - d, 0), hi = std::min(r + d, 7);
    return (~Bitboard(0) >> (8 * (7 - hi))) & (~Bitboard(0) << (8 * lo));
}


// Attack counts read from the caller's two maps.
struct MapCounts {
    const int* maps[2];
    int count(int colour, int sq) const { return maps[colour][sq]; }
    // Of `squares`, some where colour a's count is zero and colour b's is
    // not: none are known without reading the maps.
    Bitboard unattacked_defended(int, int, Bitboard) const { return 0; }
    Bitboard unattacked_undefended(int, int, Bitboard) const { return 0; }
    Bitboard exceeds(int a, int b, Bitboard squares) const {
        Bitboard out = 0;
        while (squares) {
            const int sq = pop_lsb(squares);
            if (maps[a][sq] > maps[b][sq]) out |= square_bb(sq);
        }
        return out;
    }
};

// Attack counts read from the context's planes (the evaluation's path).
struct PlaneCounts {
    const EvalContext& x;
    int count(int colour, int sq) const { return x.attack_count(colour, sq); }
    Bitboard exceeds(int a, int b, Bitboard squares) const { return x.count_exceeds(a, b) & squares; }
    Bitboard unattacked_defended(int a, int b, Bitboard squares) const {
        return squares & ~x.attacked_by[a] & x.attacked_by[b];
    }
    Bitboard unattacked_undefended(int a, int b, Bitboard squares) const {
        return squares & ~x.attacked_by[a] & ~x.attacked_by[b];
    }
};

// Some piece of `from` attacks the square, by the pieces' attack sets.
bool any_attacks(const EvalContext& x, Bitboard from, Bitboard target) {
    while (from)
        if (x.attacks[pop_lsb(from)] & target) return true;
    return false;
}

// The kind of the cheapest piece of colour c that can legally capture on
// the square, as least_valuable_attacker finds it: the capture must not
// leave c's king attacked. Returns its kind letter, or 0 when there is none.
char cheapest_legal_capturer(const EvalContext& x, int sq, int c) {
    const int s = c ^ 1;
    const Bitboard target = square_bb(sq);
    const int own_king = x.king[c];
    // After the capture the square holds the capturer: S's pieces are those
    // off the square, and only the square the capturer left is emptied.
    auto legal = [&](int from, bool king_moves) {
        const int king = king_moves ? sq : own_king;
        if (king < 0) return false;
        const Bitboard occupied = x.occupied & ~square_bb(from);
        const Bitboard keep = ~target;
        if (EvalTab.pawn_attacks[c][king] & x.pawns[s] & keep) return false;
        if (EvalTab.knight[king] & x.knights[s] & keep) return false;
        if (EvalTab.king[king] & x.kings[s] & keep) return false;
        if (bishop_attacks(king, occupied) & (x.bishops[s] | x.queens[s]) & keep) return false;
        return !(rook_attacks(king, occupied) & (x.rooks[s] | x.queens[s]) & keep);
    };
    // Candidates of each kind in value order: pawns, knights, bishops,
    // rooks, queens, then the king.
    auto first_legal = [&](Bitboard candidates, bool king_moves) {
        while (candidates)
            if (legal(pop_lsb(candidates), king_moves)) return true;
        return false;
    };
    auto attackers = [&](Bitboard from) {
        Bitboard out = 0;
        for (Bitboard b = from; b;) {
            const int sq_from = pop_lsb(b);
            if (x.attacks[sq_from] & target) out |= square_bb(sq_from);
        }
        return out;
    };
    if (first_legal(x.pawns[c] & EvalTab.pawn_attacks[s][sq], false)) return 'p';
    if (first_legal(x.knights[c] & EvalTab.knight[sq], false)) return 'n';
    if (first_legal(attackers(x.bishops[c]), false)) return 'b';
    if (first_legal(attackers(x.rooks[c]), false)) return 'r';
    if (first_legal(attackers(x.queens[c]), false)) return 'q';
    if (first_legal(x.kings[c] & EvalTab.king[sq], true)) return 'k';
    return 0;
}

// Some piece of colour c worth less than `limit` attacks the square, by the
// attack sets, legality aside: the cheapest attacker's value is below the
// limit. The kinds are asked in value order, each only while it is cheap
// enough. A pawn, knight or king attacks the square exactly when one stands
// where the same piece on the square would attack.
bool attacked_below(const EvalContext& x, int sq, int c, int limit) {
    const Bitboard target = square_bb(sq);
    if (piece_value('p') >= limit) return false;
    if (x.pawn_attacked[c] & target) return true;
    if (piece_value('n') >= limit) return false;
    if (x.knights[c] & EvalTab.knight[sq]) return true;
    if (piece_value('b') >= limit) return false;
    if (any_attacks(x, x.bishops[c], target)) return true;
    if (piece_value('r') >= limit) return false;
    if (any_attacks(x, x.rooks[c], target)) return true;
    if (piece_value('q') >= limit) return false;
    if (any_attacks(x, x.queens[c], target)) return true;
    return piece_value('k') < limit && (x.kings[c] & EvalTab.king[sq]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Attack counts
// ---------------------------------------------------------------------------

void attack_count_map(const Position& pos, bool white, int map[64]) {
    const EvalContext x(pos);
    const int c = colour_index(white);
    for (int sq = 0; sq < 64; ++sq) map[sq] += x.attack_count(c, sq);
}

// ---------------------------------------------------------------------------
// King attack
// ---------------------------------------------------------------------------

namespace {

template <class Counts>
int king_attack_impl(const EvalContext& x, bool white, const Counts& counts) {
    const int c = colour_index(white), o = c ^ 1;
    const int king = x.king[o];
    if (x.opening_phase || king < 0) return 0;
    const int kf = file_of(king), kr = rank_of(king);

    const int q = x.side[c].queens;
    const int qr = q + x.side[c].rooks.count;
    const int nb = x.side[c].bishops.count;
    // Central blocked pairs: White pawns on c3..f6 with a Black pawn in front.
    const Bitboard centre_ranks = rank_bb(2) | rank_bb(3) | rank_bb(4) | rank_bb(5);
    const Bitboard locked = x.pawns[0] & CentreFilesBb & centre_ranks & (x.pawns[1] >> 8);

    // The king's three files: files without the opponent's pawns, files
    // with one within two ranks of the king, and its pawns three or four
    // ranks away.
    int lo, hi;
    king_files(kf, lo, hi);
    const Bitboard files = EvalTab.around_files[lo + 1];
    const Bitboard near_ranks = ranks_within(kr, 2);
    const Bitboard shelter = x.pawns[o] & files;
    const Bitboard file_row = files & rank_bb(0);
    const int open_files = count_in_byte(file_row & ~file_set(shelter));
    const int near_files = count_in_byte(file_row & file_set(shelter & near_ranks));
    const int far = popcount(shelter & ranks_within(kr, 4) & ~near_ranks);
    const int bare_files = 3 - near_files;
    const bool sheltered = near_files == 3;

    const Bitboard zone = EvalTab.king_zone[king];
    const int won = popcount(counts.exceeds(c, o, zone & ~x.pieces[o]));

    // Pieces bearing on the zone, by weight (no piece attacks its own square).
    auto zone_weight = [&](int side) {
        int sum = 0;
        auto add = [&](Bitboard from, int weight) {
            while (from)
                if (x.attacks[pop_lsb(from)] & zone) sum += weight;
        };
        add(x.knights[side] | x.bishops[side], attacker_weight('n'));
        add(x.rooks[side], attacker_weight('r'));
        add(x.queens[side], attacker_weight('q'));
        return sum;
    };
    const int a = zone_weight(c), d = zone_weight(o);

    int f_score = 4 * far + 12 * bare_files + 10 * open_files + std::min(3 * won, 36) + 5 * std::max(a - d, 0);
    if (a >= 5 && q > 0) f_score += 12;
    const int g = open_files > 0 && qr > 0 ? f_score + 8 : f_score;
    // Fewer than two locked pairs: at most one bit set.
    const int j = nb >= 2 && !(locked & (locked - 1)) ? g + std::min(2 * won + 3 * bare_files, 18) + 10 : g;
    const int result = (d + 2 < a || won > 2 || !sheltered) ? j : j / 2;
    return std::clamp(result, 0, KingAttackCap);
}

}  // namespace

int king_attack_score(const EvalContext& x, bool white, const int* white_map, const int* black_map) {
    if (white_map && black_map) return king_attack_impl(x, white, MapCounts{{white_map, black_map}});
    return king_attack_impl(x, white, PlaneCounts{x});
}

int king_attack_score(const Position& pos, bool white, const int* white_map, const int* black_map) {
    EvalContext x(pos);
    return king_attack_score(x, white, white_map, black_map);
}

int supported_pawn_storm_bonus(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    const int king = x.king[o];
    if (!x.side[c].queens || king < 0) return 0;
    const int kf = file_of(king);
    if (rank_of(king) != (white ? 7 : 0) || kf == 3 || kf == 4) return 0;
    const Bitboard own = x.pawns[c];
    // The left pawns of side-by-side pairs on S's fifth to eighth ranks,
    // the pair within two files of the king: left files kf - 3 to kf + 2,
    // never the h-file.
    const unsigned span = kf >= 3 ? 0x3Fu << (kf - 3) : 0x3Fu >> (3 - kf);
    const Bitboard files = files_bb(span & 0x7F);
    const Bitboard ranks = white ? rank_bb(4) | rank_bb(5) | rank_bb(6) | rank_bb(7)
                                 : rank_bb(3) | rank_bb(2) | rank_bb(1) | rank_bb(0);
    const Bitboard pairs = own & (own >> 1) & files & ranks;
    if (!pairs) return 0;
    // Squares with an own pawn on them or on the square to their right: a
    // pair is supported when one stands one to three ranks behind it.
    const Bitboard either = own | (own >> 1);
    const Bitboard behind = white ? (either << 8) | (either << 16) | (either << 24)
                                  : (either >> 8) | (either >> 16) | (either >> 24);
    return (pairs & behind) ? SupportedStormBonus : 0;
}

int supported_pawn_storm_bonus(const Position& pos, bool white) {
    EvalContext x(pos);
    return supported_pawn_storm_bonus(x, white);
}

// ---------------------------------------------------------------------------
// Threatened pieces
// ---------------------------------------------------------------------------

namespace {

template <class Counts>
int threatened_pieces_impl(const EvalContext& x, bool white, const Counts& counts) {
    if (x.opening_phase) return 0;
    const int c = colour_index(white), o = c ^ 1;
    int total = 0;
    // Kind by kind; a piece the opponent does not attack and S defends
    // costs nothing.
    auto add = [&](Bitboard pieces, char kind) {
        const int value = piece_value(kind);
        pieces &= ~counts.unattacked_defended(o, c, pieces);
        // Neither attacked nor defended: only the undefended and the kind's
        // own penalty apply.
        const int loose = (kind == 'q' ? 32 : kind == 'r' ? 17 : 11) + (kind == 'q' ? 16 : kind == 'r' ? 8 : 0);
        const Bitboard unattacked = counts.unattacked_undefended(o, c, pieces);
        while (pieces) {
            const int sq = pop_lsb(pieces);
            if (unattacked & square_bb(sq)) {
                total += loose;
                continue;
            }
            const int a = counts.count(o, sq), d = counts.count(c, sq);
            if (a == 0 && d > 0) continue;
            int pen = 0;
            if (d == 0) pen += kind == 'q' ? 32 : kind == 'r' ? 17 : 11;
            if (d < a) pen += value * (a - d) / 32;
            if (d < 2 && a > 0) pen += value / 45;
            pen += kind == 'q' ? 16 : kind == 'r' ? 8 : 0;
            // A cheaper capturer wins material outright. The legal capturer
            // is never cheaper than the cheapest piece attacking the square,
            // so the legality test runs only when that one is cheap enough.
            if (a > 0 && attacked_below(x, sq, o, value - 80)) {
                const char capturer = cheapest_legal_capturer(x, sq, o);
                if (capturer && capturer != 'k') {
                    const int v = piece_value(capturer);
                    if (value > v + 80) pen += (value - v) / 22;
                }
            }
            total += pen;
        }
    };
    add(x.knights[c], 'n');
    add(x.bishops[c], 'b');
    add(x.rooks[c], 'r');
    add(x.queens[c], 'q');
    return std::clamp(total, 0, ThreatCap);
}

}  // namespace

int threatened_pieces_penalty(const EvalContext& x, bool white, const int* white_map, const int* black_map) {
    if (white_map && black_map) return threatened_pieces_impl(x, white, MapCounts{{white_map, black_map}});
    return threatened_pieces_impl(x, white, PlaneCounts{x});
}

int threatened_pieces_penalty(const Position& pos, bool white, const int* white_map, const int* black_map) {
    EvalContext x(pos);
    return threatened_pieces_penalty(x, white, white_map, black_map);
}

// ---------------------------------------------------------------------------
// The king in the centre
// ---------------------------------------------------------------------------

int development_lead_against_central_king(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    if (!x.side[0].queens || !x.side[1].queens) return 0;
    if (x.side[0].minors.count < 2 || x.side[1].minors.count < 2) return 0;
    const int own_king = x.king[c], opp_king = x.king[o];
    if (white ? (own_king != 2 && own_king != 6) : (own_king != 58 && own_king != 62)) return 0;
    if (opp_king < 0 || (file_of(opp_king) != 3 && file_of(opp_king) != 4) || relative_rank(opp_king, !white) > 1)
        return 0;

    // Knights off b1/g1 and bishops off c1/f1 (b8, g8, c8, f8 for Black).
    auto developed = [&](int side) {
        const Bitboard knight_home = side == 0 ? square_bb(1) | square_bb(6) : square_bb(57) | square_bb(62);
        const Bitboard bishop_home = side == 0 ? square_bb(2) | square_bb(5) : square_bb(58) | square_bb(61);
        return popcount(x.knights[side] & ~knight_home) + popcount(x.bishops[side] & ~bishop_home);
    };
    const int lead = developed(c) - developed(o);
    if (lead <= 0) return 0;

    const Bitboard ranks = white ? rank_bb(2) | rank_bb(3) | rank_bb(4) : rank_bb(5) | rank_bb(4) | rank_bb(3);
    const Bitboard centre_pawns = x.pawns[c] & CentreFilesBb & ranks;
    const int h = popcount(centre_pawns);
    const int j = popcount(centre_pawns & x.attacked_by[c]);
    if (h > 1 && j > 0) return 4 + std::min(4 * lead, 8) + std::min(2 * j, 4) + std::min(2 * h - 2, 4);
    return 0;
}

int development_lead_against_central_king(const Position& pos, bool white) {
    EvalContext x(pos);
    return development_lead_against_central_king(x, white);
}

int central_pawn_pressure_on_king(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    const int king = x.king[o];
    if (!x.side[c].queens || king < 0) return 0;
    if (relative_rank(king, !white) > 1 || file_of(king) == 3 || file_of(king) == 4) return 0;

    int e = 0, counted = 0;
    const Bitboard twice = x.attacked_twice(c);
    Bitboard pawns = x.pawns[c] & CentreFilesBb;
    while (pawns) {
        const int sq = pop_lsb(pawns);
        const int rr = relative_rank(sq, white);
        if (rr < 3 || rr > 5 || !(x.attacked_by[c] & square_bb(sq))) continue;
        const Bitboard targets = EvalTab.pawn_attacks[c][sq];
        if (x.pawns[o] & targets) continue;
        int add = 0;
        bool any = false;
        Bitboard t = targets;
        while (t) {
            const int to = pop_lsb(t);
            if (square_distance(to, king) > 2) continue;
            add += (twice & square_bb(to)) ? 11 : 7;
            any = true;
        }
        if (!any) continue;
        add += (file_of(sq) == 3 || file_of(sq) == 4) ? 6 : 3;
        if (rr >= 4) add += 3;
        e += add;
        ++counted;
    }
    if (!counted) return 0;

    // Pieces bearing on the king zone, a queen counting twice (no piece
    // attacks its own square).
    int m = 0;
    const Bitboard zone = EvalTab.king_zone[king];
    for (Bitboard b = x.knights[c] | x.bishops[c] | x.rooks[c]; b;)
        if (x.attacks[pop_lsb(b)] & zone) ++m;
    for (Bitboard b = x.queens[c]; b;)
        if (x.attacks[pop_lsb(b)] & zone) m += 2;
    return std::min((e + std::min(2 * m, 8) + 1) / 2, 16);
}

int central_pawn_pressure_on_king(const Position& pos, bool white) {
    EvalContext x(pos);
    return central_pawn_pressure_on_king(x, white);
}

// ---------------------------------------------------------------------------
// Kings
// ---------------------------------------------------------------------------

MgEg king_square_value(const EvalContext& x, int sq) {
    const bool white = x.board[sq] == 'K';
    const int c = colour_index(white), o = c ^ 1;
    const int f = file_of(sq), r = rank_of(sq);
    MgEg v;
    v.mg = king_shelter_value(x, sq, white);

    const int ctr = 18 - (std::abs(2 * r - 7) + std::abs(2 * f - 7));
    if (x.any_queen() || !(x.pawns[0] | x.pawns[1])) {
        v.eg = ctr;
        return v;
    }
    const bool rooks = x.any_rook();
    const int w = rooks ? 5 : x.any_minor() ? 12 : 16;
    const int m = rooks ? 1 : 3;
    const int fd = f < 3 ? 3 - f : f > 4 ? f - 4 : 0;
    const int rd = r < 3 ? 3 - r : r > 4 ? r - 4 : 0;
    const int dc = std::max(fd, rd);

    // 5 less the distance to the nearest pawn of the set, at least 0.
    auto nearness = [&](Bitboard pawns) {
        for (int d = 1; d <= 4; ++d)
            if (pawns & Within[d][sq]) return 5 - d;
        return 0;
    };
    int near = nearness(x.pawns[c]) + nearness(x.pawns[o]);
    near *= m;
    if (!rooks && x.pawns[c]) {
        Bitboard pawns = x.pawns[c];
        while (pawns) {
            const int p = pop_lsb(pawns);
            if (!(x.pawns[o] & EvalTab.passed_span[c][p])) near += 2 * std::max(5 - square_distance(sq, p), 0);
        }
    }
    v.eg = ctr + w * std::max(3 - dc, 0) + std::min(34, near);
    return v;
}

int king_pawn_shelter_score(const Position& pos, bool white) {
    EvalContext x(pos);
    const int king = x.king[colour_index(white)];
    if (x.opening_phase || king < 0) return 0;
    return king_shelter_value(x, king, white);
}

// ---------------------------------------------------------------------------
// Opening rules
// ---------------------------------------------------------------------------

int opening_rules_value(const EvalContext& x, bool white) {
    const int c = colour_index(white);
    const Board& b = x.board;
    // Squares named from White's side, mirrored for Black.
    auto sq = [white](int file, int rank) { return make_square(file, white ? rank : 7 - rank); };
    const char pawn = white ? 'P' : 'p', knight = white ? 'N' : 'n', bishop = white ? 'B' : 'b',
               queen = white ? 'Q' : 'q';

    // The attack counts on d4, e4, d5 and e5 summed plane by plane: each
    // plane's four centre bits gathered into one nibble and counted there.
    constexpr int NibbleCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    int centre = 0;
    for (int i = 0; i < EvalContext::CountPlanes; ++i) {
        const Bitboard p = x.count_planes[c][i];
        centre += NibbleCount[((p >> 27) & 3) | ((p >> 33) & 0xC)] << i;
    }
    int v = OpeningCentreControl * centre;

    for (int file : {3, 4}) {
        if (b[sq(file, 3)] == pawn)
            v += OpeningCentrePawn;
        else if (b[sq(file, 2)] == pawn)
            v += OpeningCentrePawnBack;
    }
    if (b[sq(2, 3)] == pawn) v += OpeningCPawn;

    const Bitboard knight_home = square_bb(sq(1, 0)) | square_bb(sq(6, 0));
    const Bitboard bishop_home = square_bb(sq(2, 0)) | square_bb(sq(5, 0));
    v += OpeningDeveloped * (few_count(x.knights[c] & ~knight_home) + few_count(x.bishops[c] & ~bishop_home));

    const int king = x.king[c];
    const bool castled = king == sq(6, 0) || king == sq(2, 0);
    if (castled) v += OpeningCastled;

    Bitboard rook_home = square_bb(sq(0, 0)) | square_bb(sq(7, 0));
    if (castled) rook_home |= square_bb(sq(3, 0)) | square_bb(sq(5, 0));
    v -= OpeningMisplacedRook * few_count(x.rooks[c] & ~rook_home);

    if (x.side[c].queens > 0 && b[sq(3, 0)] != queen) {
        const int undeveloped = (b[sq(6, 0)] == knight) + (b[sq(2, 0)] == bishop) + (b[sq(1, 0)] == knight) +
                                (b[sq(5, 0)] == bishop);
        if (undeveloped >= 2) v -= OpeningEarlyQueen + 5 * undeveloped;
    }
    return v;
}

int opening_development_score(const Position& pos, bool white) {
    EvalContext x(pos);
    return -opening_rules_value(x, white);
}

// ---------------------------------------------------------------------------
// Pawn storms used by the search
// ---------------------------------------------------------------------------

int pawn_storm_score(const Position& pos, bool white) {
    const Board& b = pos.board;
    const int king = king_square(b, !white);
    if (king < 0 || relative_rank(king, !white) > 1) return 0;
    int lo, hi;
    king_files(file_of(king), lo, hi);
    const char pawn = white ? 'P' : 'p';
    int squares[24];
    int n = 0, sum = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] != pawn || file_of(sq) < lo || file_of(sq) > hi) continue;
        const int rr = relative_rank(sq, white);
        if (rr < 3) continue;
        squares[n++] = sq;
        sum += 16 * rr - 24;
        Bitboard t = EvalTab.pawn_attacks[colour_index(white)][sq];
        while (t)
            if (square_distance(pop_lsb(t), king) <= 1) sum += 80;
    }
    int pairs = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (std::abs(file_of(squares[i]) - file_of(squares[j])) == 1 &&
                std::abs(rank_of(squares[i]) - rank_of(squares[j])) <= 1) {
                sum += 18;
                ++pairs;
            }
    if (n < 2 || pairs < 1) return 0;
    bool queen = false;
    for (const char p : b) queen |= p == (white ? 'Q' : 'q');
    if (!queen) sum /= 3;
    return std::clamp(sum, 0, PawnStormCap);
}

int pawn_push_near_castled_king(const Position& pos, const Move& move) {
    if (move.from < 0 || move.from > 63 || move.to < 0 || move.to > 63) return 0;
    if ((move.flags & MoveCapture) || move.promotion) return 0;
    const Board& b = pos.board;
    if (b[move.to]) return 0;
    const char p = b[move.from];
    if (piece_kind(p) != 'p') return 0;
    const bool white = is_white_piece(p);
    const int forward = white ? 8 : -8;
    if (move.to != move.from + forward) return 0;
    if (!pos.bits.pieces(colour_index(white), SlotQueen)) return 0;
    const int king = king_square(pos, !white);
    const int back = white ? 7 : 0;
    if (king < 0 || rank_of(king) != back || file_of(king) == 3 || file_of(king) == 4) return 0;
    const int f = file_of(move.to);
    if (std::abs(file_of(king) - f) > 2) return 0;
    if (relative_rank(move.to, white) < 4 || std::abs(rank_of(move.to) - back) > 3) return 0;
    const char pawn = white ? 'P' : 'p';
    if (!((f > 0 && b[move.to - 1] == pawn) || (f < 7 && b[move.to + 1] == pawn))) return 0;
    for (int k = 1; k <= 3; ++k) {
        const int behind = move.from - k * forward;
        if (behind < 0 || behind > 63) break;
        if (b[behind] == pawn) return 120;
    }
    return 0;
}

int pawn_capture_near_own_king(const Position& pos, const Move& move) {
    if (move.from < 0 || move.from > 63 || move.to < 0 || move.to > 63) return 0;
    const Board& b = pos.board;
    if (!((move.flags & MoveCapture) || b[move.to])) return 0;
    const bool white = pos.white_to_move;
    if (b[move.from] != (white ? 'P' : 'p')) return 0;
    const bool takes_pawn = (move.flags & MoveEnPassant) || b[move.to] == (white ? 'p' : 'P');
    if (!takes_pawn) return 0;
    if (rank_of(move.to) != rank_of(move.from) + (white ? 1 : -1) ||
        std::abs(file_of(move.to) - file_of(move.from)) != 1)
        return 0;
    const int king = king_square(b, white);
    if (king < 0 || (file_of(king) >= 3 && file_of(king) <= 4) || relative_rank(king, white) > 1) return 0;
    if (std::abs(file_of(move.from) - file_of(king)) > 2) return 0;

    int n = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = b[sq];
        if (!p || !piece_is_side(p, !white)) continue;
        const char kind = piece_kind(p);
        const int w = kind == 'q' ? 3 : kind == 'r' ? 2 : (kind == 'n' || kind == 'b') ? 1 : 0;
        if (w && (piece_attacks_square(b, sq, move.from) || piece_attacks_square(b, sq, move.to))) n += w;
    }
    return n == 0 ? 0 : n == 1 ? 80 : n == 2 ? 88 : 96;
}

}  // namespace tavofish
