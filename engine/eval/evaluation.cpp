#include "engine/eval/evaluation.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "engine/eval/king_safety.h"
#include "engine/eval/outposts.h"
#include "engine/eval/pawns.h"
#include "engine/eval/pieces.h"
#include "engine/board/zobrist.h"

namespace tavofish {

namespace {

// Material plus piece-square value of each piece (zobrist_piece_index order:
// P N B R Q K, then p n b r q k) on each square, middlegame and endgame,
// positive for either colour. With f the file, r the relative rank and
// c = 7 - (|2f - 7| + |2r - 7|) / 2 the centralisation (0 in a corner, 6 in
// the centre):
//   pawn 2c + 8r | 10r + c;  bishop 5c + 2r | 4c + r;  rook 3r | 4r;
//   queen c | 2c;  king 0 | 0;
//   knight 8c, -12 on its back rank, -22 on a rook file, -5 on a knight file
//        | 6c, -14 on a rook file, -3 on a knight file.
struct PieceSquareTables {
    int mg[12][64];
    int eg[12][64];
};

constexpr PieceSquareTables build_piece_square_tables() {
    PieceSquareTables t{};
    constexpr char Letters[12] = {'P', 'N', 'B', 'R', 'Q', 'K', 'p', 'n', 'b', 'r', 'q', 'k'};
    for (int i = 0; i < 12; ++i) {
        const char letter = Letters[i];
        const bool white = i < 6;
        for (int sq = 0; sq < 64; ++sq) {
            const int f = sq & 7, r = white ? sq >> 3 : 7 - (sq >> 3);
            const int df = 2 * f - 7 < 0 ? 7 - 2 * f : 2 * f - 7;
            const int dr = 2 * r - 7 < 0 ? 7 - 2 * r : 2 * r - 7;
            const int c = 7 - (df + dr) / 2;
            const bool rook_file = f == 0 || f == 7, knight_file = f == 1 || f == 6;
            int mg = 0, eg = 0;
            switch (piece_kind(letter)) {
                case 'p': mg = 2 * c + 8 * r; eg = 10 * r + c; break;
                case 'n':
                    mg = 8 * c - (r == 0 ? 12 : 0) - (rook_file ? 22 : 0) - (knight_file ? 5 : 0);
                    eg = 6 * c - (rook_file ? 14 : 0) - (knight_file ? 3 : 0);
                    break;
                case 'b': mg = 5 * c + 2 * r; eg = 4 * c + r; break;
                case 'r': mg = 3 * r; eg = 4 * r; break;
                case 'q': mg = c; eg = 2 * c; break;
                default: break;
            }
            t.mg[i][sq] = piece_value(letter) + mg;
            t.eg[i][sq] = piece_value(letter) + eg;
        }
    }
    return t;
}

constexpr PieceSquareTables PieceSquare = build_piece_square_tables();

// The same values with the middlegame one in the high 32 bits and the
// endgame one in the low: every entry is positive and below 2^31, so a sum
// of at most 64 of them carries nothing from one half into the other and
// one addition per piece sums both.
struct PackedPieceSquareTables {
    std::uint64_t v[12][64];
};

constexpr PackedPieceSquareTables pack_piece_square_tables() {
    PackedPieceSquareTables t{};
    for (int i = 0; i < 12; ++i)
        for (int sq = 0; sq < 64; ++sq) t.v[i][sq] = std::uint64_t(PieceSquare.mg[i][sq]) << 32 | std::uint64_t(PieceSquare.eg[i][sq]);
    return t;
}

constexpr bool piece_square_values_pack() {
    for (int i = 0; i < 12; ++i)
        for (int sq = 0; sq < 64; ++sq)
            if (PieceSquare.mg[i][sq] <= 0 || PieceSquare.eg[i][sq] <= 0 || PieceSquare.eg[i][sq] >= (1 << 25))
                return false;
    return true;
}
static_assert(piece_square_values_pack());

constexpr PackedPieceSquareTables PackedPieceSquare = pack_piece_square_tables();

// Tempo of the side to move.
constexpr MgEg Tempo = {8, 5};

constexpr int FullPhase = 24;

// Adds White's value and subtracts Black's.
inline void add_sides(MgEg& sum, MgEg white, MgEg black) {
    sum.mg += white.mg - black.mg;
    sum.eg += white.eg - black.eg;
}

std::int64_t saturate32(std::int64_t v) {
    return std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
}

}  // namespace

// ---------------------------------------------------------------------------
// Mobility
// ---------------------------------------------------------------------------

int pseudo_legal_move_count(const EvalContext& x, bool white) {
    const int c = colour_index(white), o = c ^ 1;
    const Board& b = x.board;
    const Bitboard own = x.pieces[c], enemy = x.pieces[o], empty = ~x.occupied;

    // Pieces: every attacked square not holding an own piece is a move.
    // Pawns: captures, pushes and double steps; promotions count four.
    //
    // The colour's attack counts are every piece's attack set and each
    // pawn's two capture squares added up, so their sum over the squares
    // without an own piece is the pieces' moves, plus the pawns' captures,
    // plus the pawns' capture squares that are empty, which come off again.
    const Bitboard pawns = x.pawns[c];
    const Bitboard west = white ? (pawns & ~file_bb(0)) << 7 : (pawns & ~file_bb(0)) >> 9;
    const Bitboard east = white ? (pawns & ~file_bb(7)) << 9 : (pawns & ~file_bb(7)) >> 7;
    int count = 0;
    for (int i = 0; i < EvalContext::CountPlanes; ++i)
        if (x.count_planes[c][i]) count += popcount(x.count_planes[c][i] & ~own) << i;
    count -= popcount(west & empty) + popcount(east & empty);

    // A double step and a single push never end on the same square: the
    // double step needs the square a single push would start from empty.
    const Bitboard single = (white ? pawns << 8 : pawns >> 8) & empty;
    const Bitboard doubles = (white ? (single & rank_bb(2)) << 8 : (single & rank_bb(5)) >> 8) & empty;
    count += popcount(single | doubles);
    const Bitboard promotion_rank = rank_bb(white ? 7 : 0);
    if ((single | west | east) & promotion_rank)
        count += 3 * (popcount(single & promotion_rank) + popcount(west & enemy & promotion_rank) +
                      popcount(east & enemy & promotion_rank));

    // The en passant square: the generator takes a capture onto it when the
    // enemy pawn stands behind it (or when it holds an enemy piece, which
    // counts once even on a promotion rank).
    const int ep = x.en_passant;
    if (ep >= 0 && ep < 64) {
        const int takers = popcount(pawns & EvalTab.pawn_attacks[o][ep]);
        if (takers) {
            const int behind = white ? ep - 8 : ep + 8;
            const bool enemy_on = (enemy & square_bb(ep)) != 0;
            const bool real = !b[ep] && behind >= 0 && behind < 64 && b[behind] == (white ? 'p' : 'P');
            const int generated = (real || enemy_on) ? 1 : 0;
            const int counted = enemy_on ? ((promotion_rank & square_bb(ep)) ? 4 : 1) : 0;
            count += takers * (generated - counted);
        }
    }

    // Castling, as the generator tests it: not in check, king and rook at
    // home, the squares between empty and the king's path unattacked.
    const std::uint8_t rights = x.castling & (white ? (WhiteKingSide | WhiteQueenSide)
                                                          : (BlackKingSide | BlackQueenSide));
    const int home = white ? 4 : 60;
    if (rights && b[home] == (white ? 'K' : 'k') && x.king[c] >= 0 &&
        !(x.attacked_by[o] & square_bb(x.king[c]))) {
        const char rook = white ? 'R' : 'r';
        const Bitboard attacked = x.attacked_by[o];
        const std::uint8_t king_side = white ? WhiteKingSide : BlackKingSide;
        const std::uint8_t queen_side = white ? WhiteQueenSide : BlackQueenSide;
        if ((rights & king_side) && b[home + 3] == rook && !b[home + 1] && !b[home + 2] &&
            !(attacked & (square_bb(home + 1) | square_bb(home + 2))))
            ++count;
        if ((rights & queen_side) && b[home - 4] == rook && !b[home - 1] && !b[home - 2] && !b[home - 3] &&
            !(attacked & (square_bb(home - 1) | square_bb(home - 2))))
            ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------
// The hand-written value
// ---------------------------------------------------------------------------

HandWrittenValue hand_written_evaluation(const Position& pos) {
    const EvalContext x(pos);
    const SideScan& ws = x.side[0];
    const SideScan& bs = x.side[1];

    // The wrong-bishop rook-pawn draw, taken first: it returns an exact 0
    // whatever the other terms would sum to.
    if (!x.any_queen() && !x.any_rook() && !(x.knights[0] | x.knights[1]) &&
        (is_wrong_bishop_rook_pawn_draw(ws, bs, pos, true) || is_wrong_bishop_rook_pawn_draw(ws, bs, pos, false)))
        return {0, true};

    MgEg sum;

    // Material and piece-square values, a colour's pieces kind by kind: the
    // kind's bitboard names the table, so no board letter is read.
    for (int c = 0; c < 2; ++c) {
        std::uint64_t packed = 0;
        auto add_kind = [&packed](Bitboard b, const std::uint64_t (&table)[64]) {
            while (b) packed += table[pop_lsb(b)];
        };
        const std::uint64_t (*tables)[64] = PackedPieceSquare.v + 6 * c;
        add_kind(x.pawns[c], tables[0]);
        add_kind(x.knights[c], tables[1]);
        add_kind(x.bishops[c], tables[2]);
        add_kind(x.rooks[c], tables[3]);
        add_kind(x.queens[c], tables[4]);
        add_kind(x.kings[c], tables[5]);
        const MgEg side = {int(packed >> 32), int(packed & 0xFFFFFFFFu)};
        c == 0 ? add_sides(sum, side, {}) : add_sides(sum, {}, side);
    }
    const int phase = x.phase;

    // The pawn structure, looked up once: its terms (wedges, doubled,
    // isolated and backward pawns, each pawn's own value) are added together
    // below.
    const PawnStructure& ps = pawn_structure(x);

    // From here on, a term is not called where its own first test gives 0
    // (a side without the pieces it needs): the same value without the call.

    // Closedness and the bishop pair.
    const int cl = ps.closedness;
    if (ws.bishops.count > 1 || bs.bishops.count > 1)
        add_sides(sum, bishop_pair_bonus(x, true, cl), bishop_pair_bonus(x, false, cl));

    // Minor-piece imbalance without queens.
    if (!x.any_queen()) add_sides(sum, minor_imbalance_bonus(x, true), minor_imbalance_bonus(x, false));

    // The pawn structure's terms: wedges, doubled, isolated and backward
    // pawns, and each pawn's own value.
    const MgEg pawns = pawn_structure_value(x, ps);
    sum.mg += pawns.mg;
    sum.eg += pawns.eg;

    // Trapped minor pieces: half in the endgame, rounding down.
    const int trapped = (ws.minors.bits ? trapped_minor_value(x, true) : 0) -
                        (bs.minors.bits ? trapped_minor_value(x, false) : 0);
    sum.mg += trapped;
    sum.eg += trapped >> 1;

    // Bad bishop.
    const int bad = (bs.bishops.count == 1 ? bad_bishop_penalty(x, false, cl) : 0) -
                    (ws.bishops.count == 1 ? bad_bishop_penalty(x, true, cl) : 0);
    sum.mg += bad;
    sum.eg += bad;

    // Wing pawn majority.
    const int wing = ((ps.wing_majority & 3u) ? wing_pawn_majority_score(x, ps, true) : 0) -
                     ((ps.wing_majority & 12u) ? wing_pawn_majority_score(x, ps, false) : 0);
    sum.mg += wing;
    sum.eg += wing;

    // Outpost squares.
    const int outposts = outpost_square_count(x, true) - outpost_square_count(x, false);
    sum.mg += 3 * outposts;
    sum.eg += outposts;

    // A king kept in the centre: the development lead against it and the
    // central pawns pressing it.
    if (ws.queens && bs.queens && ws.minors.count >= 2 && bs.minors.count >= 2)
        sum.mg += development_lead_against_central_king(x, true) - development_lead_against_central_king(x, false);
    sum.mg += (ws.queens ? central_pawn_pressure_on_king(x, true) : 0) -
              (bs.queens ? central_pawn_pressure_on_king(x, false) : 0);

    // Attack-count maps, king attack, storms and threats. In the
    // opening phase the maps stay zero and the terms that read them give 0.
    // The maps are the context's count planes (null map pointers).
    if (!x.opening_phase) {
        sum.mg += king_attack_score(x, true, nullptr, nullptr) - king_attack_score(x, false, nullptr, nullptr);
        sum.mg += threatened_pieces_penalty(x, false, nullptr, nullptr) -
                  threatened_pieces_penalty(x, true, nullptr, nullptr);
    }
    sum.mg += (ws.queens ? supported_pawn_storm_bonus(x, true) : 0) -
              (bs.queens ? supported_pawn_storm_bonus(x, false) : 0);

    // Outposts a knight can reach, late in the game.
    if (phase <= 8) {
        const int d = knight_outpost_reach_score(x, true) - knight_outpost_reach_score(x, false);
        sum.mg += d;
        sum.eg += d / 2;
    }

    // Rook pairs.
    if (ws.rooks.count > 1 || bs.rooks.count > 1) add_sides(sum, rook_pair_bonus(x, true), rook_pair_bonus(x, false));

    // Rook activity in light, queenless endings.
    if (!x.any_queen() && ws.minors.count + bs.minors.count <= 1)
        sum.eg += endgame_rook_activity(x, true) - endgame_rook_activity(x, false);

    // Back-rank pressure.
    if (phase <= 5) {
        const int d = back_rank_pressure(x, true) - back_rank_pressure(x, false);
        sum.mg += d;
        sum.eg += d;
    }

    // Outposts occupied.
    // Only a piece on a square an own pawn attacks can stand on an outpost.
    auto occupation = [&x](bool white) {
        const int c = colour_index(white);
        return ((x.knights[c] & x.pawn_attacked[c]) ? knight_outpost_occupation_score(x, white) : 0) +
               ((x.bishops[c] & x.pawn_attacked[c]) ? bishop_outpost_occupation_score(x, white) : 0);
    };
    const int occupied = occupation(true) - occupation(false);
    sum.mg += occupied / 8;
    sum.eg += occupied / 12;

    // Bishop and queen battery.
    const int battery = ((x.queens[0] && x.bishops[0]) ? bishop_queen_battery_score(x, true) : 0) -
                        ((x.queens[1] && x.bishops[1]) ? bishop_queen_battery_score(x, false) : 0);
    sum.mg += battery;
    sum.eg += battery / 2;

    // Per-square values of knights and rooks (the pawns' came with the pawn
    // structure above). Only a knight on its fourth to sixth rank and a rook
    // on a file without own pawns or on its seventh rank have one.
    for (int c = 0; c < 2; ++c) {
        MgEg side;
        const bool white = c == 0;
        const Bitboard knight_ranks =
            white ? rank_bb(3) | rank_bb(4) | rank_bb(5) : rank_bb(4) | rank_bb(3) | rank_bb(2);
        const Bitboard rook_squares = ~files_bb(unsigned(file_set(x.pawns[c]))) | rank_bb(white ? 6 : 1);
        for (Bitboard b = x.knights[c] & knight_ranks; b;) {
            const MgEg v = knight_square_value(x, pop_lsb(b));
            side.mg += v.mg;
            side.eg += v.eg;
        }
        for (Bitboard b = x.rooks[c] & rook_squares; b;) {
            const MgEg v = rook_square_value(x, pop_lsb(b));
            side.mg += v.mg;
            side.eg += v.eg;
        }
        c == 0 ? add_sides(sum, side, {}) : add_sides(sum, {}, side);
    }

    // Kings, every one on the board for its colour.
    for (int c = 0; c < 2; ++c) {
        Bitboard kings = x.kings[c];
        while (kings) {
            const MgEg v = king_square_value(x, pop_lsb(kings));
            c == 0 ? add_sides(sum, v, {}) : add_sides(sum, {}, v);
        }
    }

    // Opening principles, early in the game only.
    if (plies_played(pos) <= 19 && phase >= 18)
        sum.mg += opening_rules_value(x, true) - opening_rules_value(x, false);

    // Mobility.
    const int mobility = pseudo_legal_move_count(x, true) - pseudo_legal_move_count(x, false);
    sum.mg += 2 * mobility;
    sum.eg += mobility;

    // Tempo.
    if (pos.white_to_move)
        add_sides(sum, Tempo, {});
    else
        add_sides(sum, {}, Tempo);

    // Taper by the game phase, once every term is summed.
    const int p = std::clamp(phase, 0, FullPhase);
    int score = (sum.mg * p + sum.eg * (FullPhase - p)) / FullPhase;

    // A queen against lighter pieces keeps most of its material edge: after
    // the taper, so the floor applies to the final score.
    // Material: piece_value of every piece, the kings' 20000 included.
    auto material = [&](int c) {
        const SideScan& s = x.side[c];
        return piece_value('p') * s.pawns.count + piece_value('n') * s.knights.count +
               piece_value('b') * s.bishops.count + piece_value('r') * s.rooks.count +
               piece_value('q') * s.queens + piece_value('k') * popcount(x.kings[c]);
    };
    if (ws.queens && !bs.queens && !bs.rooks.count) {
        const int d = material(0) - material(1);
        if (d >= 320) score = std::max(score, 3 * d / 4);
    } else if (bs.queens && !ws.queens && !ws.rooks.count) {
        const int d = material(0) - material(1);
        if (d <= -320) score = std::min(score, -(3 * -d / 4));
    }

    // Last, turned to the side to move's point of view.
    return {pos.white_to_move ? score : -score, false, sum.mg, sum.eg, phase};
}

// ---------------------------------------------------------------------------
// The driver
// ---------------------------------------------------------------------------

namespace {

int evaluate_with(const Position& position, EvalCache& cache, bool test_king_pawn_draw) {
    std::optional<int> outside;
    if (cache.external_evaluator) {
        outside = cache.external_evaluator(position);
        if (outside && cache.evaluator_weight >= 100 && cache.evaluator_mode != 1) return *outside;
    }
    auto blend = [&](int value) -> int {
        if (!outside || cache.evaluator_weight < 1) return value;
        const std::int64_t w = cache.evaluator_weight, h = *outside;
        if (cache.evaluator_mode == 1) return int(saturate32(value + (w * h) / 100));
        return std::int32_t(((100 - w) * value + w * h) / 100);
    };

    if (test_king_pawn_draw && is_king_pawn_draw(position)) return 0;

    int cached = 0;
    if (cache.lookup(position.key, cached)) return blend(cached);

    const HandWrittenValue e = hand_written_evaluation(position);
    if (e.exact_draw) return 0;
    cache.store(position.key, e.value);
    return blend(e.value);
}

}  // namespace

int evaluate(const Position& position, EvalCache& cache) { return evaluate_with(position, cache, true); }

int evaluate_after_draw_test(const Position& position, EvalCache& cache) {
    return evaluate_with(position, cache, false);
}

}  // namespace tavofish
