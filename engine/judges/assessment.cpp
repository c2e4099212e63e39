/*
 * Builds a CriticalAssessment for the side to move and scores candidate moves with it.
 * assess_position scans the board once into a ColourScan per colour. It then forms differences,
 * own minus opponent, of king shelter, material, pawn structure, centre, space and best quiet-move
 * gain, plus a queenless evaluation when each side has exactly one queen. From these it picks a
 * dominant factor, decides whether the position is dynamic and sets the trade flags.
 * score_candidate combines that record with a move's MoveFacts into a clamped priority, and every
 * evaluation goes through the caller's EvalCache.
 */
#include "engine/judges/assessment.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/eval/evaluation.h"
#include "engine/eval/king_safety.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/board/squares.h"
#include "engine/judges/tactics.h"
#include "engine/board/zobrist.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// King shelter, per file beside and in front of the king.
constexpr int ShelterPawnInFront = 15;
constexpr int ShelterNoPawnInFront = -9;
constexpr int ShelterOpenFile = -8;
constexpr int ShelterCentralKingWithQueens = -22;
constexpr int ShelterCastledSquare = 18;       // c1, g1, c8, g8
constexpr int ShelterUncastledCanCastle = 18;  // on e1/e8 with queens, a right kept
constexpr int ShelterUncastledCannot = -40;    // on e1/e8 with queens, no right left

// Pawn structure.
constexpr int DoubledPawn = -15;
constexpr int IsolatedPawn = -11;
constexpr int PawnWithNeighbour = 5;
constexpr int AdvancedCentrePawn = 5;

// Centre and space.
constexpr int CentreGuard = 5;
constexpr int CentrePawnOn = 9;
constexpr int CentreAttack = 4;
constexpr int CentrePieceOn = 7;
constexpr int SpaceSquare = 4;

// The four centre squares and, for each colour, the two squares from which
// its pawn guards each of them (index: centre square; White then Black).
constexpr int CentreSquares[4] = {D4, E4, D5, E5};
constexpr int CentreGuards[2][4][2] = {
    {{18, 20}, {19, 21}, {26, 28}, {27, 29}},  // White: c3 e3, d3 f3, c4 e4, d4 f4
    {{34, 36}, {35, 37}, {42, 44}, {43, 45}},  // Black: c5 e5, d5 f5, c6 e6, d6 f6
};

// The best quiet gain is bounded so that one lucky square does not decide.
constexpr int QuietGainCap = 120;

// score_candidate
constexpr int DynamicCheck = 14000;
constexpr int DynamicMateThreat = 22000;
constexpr int DynamicHanging = 9000;
constexpr int DynamicBattery = 7000;
constexpr int DynamicDiscovered = 4500;
constexpr int DynamicCentralPawn = 2500;
constexpr int StaticSafeCaptureAhead = 4500;
constexpr int StaticEvalScale = 10;
constexpr int StaticEvalCap = 4500;
constexpr int QueenTradeAdjust = 12000;
constexpr int EvenTradeAdjust = 5000;
constexpr int SimplifyBonus = 3000;
constexpr int TradeWhenBehindDynamic = 2500;
constexpr int ExchangeChoiceBonus = 1000;
constexpr int StructureChoiceBonus = 800;
// These bound score_candidate's result; the six dynamic bonuses alone can sum to 59000, so the
// ceiling binds whenever several fire together.
constexpr int CandidateFloor = -12000;
constexpr int CandidateCeiling = 24000;

// position_is_tactical
constexpr int TacticalMaterialLead = 250;
constexpr int TacticalThreatGain = 400;

// Kings count as pieces here; empty squares (0) do not.
bool is_piece_not_pawn(char p) { return p && piece_kind(p) != 'p'; }

// What one scan of the board tells about one colour.
struct ColourScan {
    int king = -1;
    int material = 0;  // kings left out
    // Squares of the colour's pawns; only the first pawn_count entries are filled.
    int pawns[8 * 8] = {};
    int pawn_count = 0;
    std::array<int, 8> pawns_on_file{};
    int queens = 0;
};

void scan_board(const Board& b, ColourScan& white, ColourScan& black) {
    for (int sq = 0; sq < 64; ++sq) {
        const char p = b[sq];
        if (!p) continue;
        ColourScan& s = is_white_piece(p) ? white : black;
        switch (piece_kind(p)) {
            // continue skips the material sum, so kings add nothing, while every other piece,
            // pawns included, adds piece_value.
            case 'k': s.king = s.king < 0 ? sq : s.king; continue;
            case 'p':
                s.pawns[s.pawn_count++] = sq;
                ++s.pawns_on_file[file_of(sq)];
                break;
            case 'q': ++s.queens; break;
            default: break;
        }
        s.material += piece_value(p);
    }
}

int king_shelter_of(const Position& pos, const ColourScan& s, bool white, bool queens_on_board) {
    if (s.king < 0) return 0;
    const int kf = file_of(s.king), ahead_rank = rank_of(s.king) + (white ? 1 : -1);
    const char own_pawn = white ? 'P' : 'p';
    int shelter = 0;
    // This covers up to three files, fewer at the edge: +15 for an own pawn directly ahead, else
    // -9, and -8 more if the file has no own pawn at all. Kg1 behind f2, g2 and h2 with queens on
    // gives 3 * 15 + 18 = 63.
    for (int f = std::max(kf - 1, 0); f <= std::min(kf + 1, 7); ++f) {
        // For a king on its last rank, ahead_rank falls off the board and no pawn is found in
        // front.
        const bool pawn_in_front =
            ahead_rank >= 0 && ahead_rank < 8 && pos.board[make_square(f, ahead_rank)] == own_pawn;
        shelter += pawn_in_front ? ShelterPawnInFront : ShelterNoPawnInFront;
        if (s.pawns_on_file[f] == 0) shelter += ShelterOpenFile;
    }
    if (kf >= 2 && kf <= 5 && queens_on_board) shelter += ShelterCentralKingWithQueens;
    const int back = white ? 0 : 7;
    if (s.king == make_square(2, back) || s.king == make_square(6, back)) shelter += ShelterCastledSquare;
    if (queens_on_board && s.king == make_square(4, back)) {
        const bool can_castle =
            pos.castling & (white ? (WhiteKingSide | WhiteQueenSide) : (BlackKingSide | BlackQueenSide));
        shelter += can_castle ? ShelterUncastledCanCastle : ShelterUncastledCannot;
    }
    return shelter;
}

int centre_pawn_score(const Board& b, bool white) {
    const char own_pawn = white ? 'P' : 'p';
    int score = 0;
    // A pawn can score twice: a White pawn on e4 gets 9 for standing on a centre square and 5 as a
    // guard of d5.
    for (int c = 0; c < 4; ++c) {
        for (int g : CentreGuards[white ? 0 : 1][c])
            if (b[g] == own_pawn) score += CentreGuard;
        if (b[CentreSquares[c]] == own_pawn) score += CentrePawnOn;
    }
    return score;
}

int centre_control_score(const Position& pos, bool white) {
    int map[64] = {};
    attack_count_map(pos, white, map);
    const char own_pawn = white ? 'P' : 'p';
    int score = 0;
    for (int c = 0; c < 4; ++c) {
        const int sq = CentreSquares[c];
        int pawn_guards = 0;
        for (int g : CentreGuards[white ? 0 : 1][c])
            if (pos.board[g] == own_pawn) ++pawn_guards;
        // Each attacker counted by attack_count_map beyond the own pawns on the guard squares adds
        // 4; the max keeps a square from going negative.
        score += CentreAttack * std::max(map[sq] - pawn_guards, 0);
        const char p = pos.board[sq];
        // Any own non-pawn piece on a centre square, king included, adds 7.
        if (is_piece_not_pawn(p) && piece_is_side(p, white)) score += CentrePieceOn;
    }
    return score;
}

// Empty squares of the opponent's near half (ranks 5-6 for White, 4-3 for
// Black) that the side's pawns hold and the opponent's pawns do not contest.
int space_count(const Board& b, bool white) {
    int count = 0;
    const int first = white ? 4 : 2;
    for (int sq = first * 8; sq < (first + 2) * 8; ++sq)
        if (!b[sq] && pawn_attacks_square(b, sq, white) && !pawn_attacks_square(b, sq, !white)) ++count;
    return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Filling the record
// ---------------------------------------------------------------------------

int pawn_structure_score(std::span<const int> pawn_squares, const std::array<int, 8>& file_counts,
                         bool white) {
    auto has_pawn_on = [&](int f) { return f >= 0 && f < 8 && file_counts[f] > 0; };
    int score = 0;
    for (int f = 0; f < 8; ++f) {
        const int c = file_counts[f];
        // A doubled file costs 15 per extra pawn, and an isolated file costs 11 per pawn on it;
        // pawns a2, a3 and c2 give -15 - 22 - 11 = -48.
        if (c >= 2) score += DoubledPawn * (c - 1);
        if (c >= 1 && !has_pawn_on(f - 1) && !has_pawn_on(f + 1)) score += IsolatedPawn * c;
    }
    for (int sq : pawn_squares) {
        const int f = file_of(sq);
        if (has_pawn_on(f - 1) || has_pawn_on(f + 1)) score += PawnWithNeighbour;
        // Square 24 starts rank index 3 and 40 starts rank index 5, so White d- and e-pawns count
        // from the fourth rank up and Black ones from the fifth rank down.
        const bool advanced = white ? sq >= 24 : sq < 40;
        if ((f == 3 || f == 4) && advanced) score += AdvancedCentrePawn;
    }
    return score;
}

int best_quiet_move_gain(EvalCache& cache, const Position& pos) {
    const int before = evaluate(pos, cache);
    const int best =
        best_quiet_move_value(pos, [&](const Position& after) { return -evaluate(after, cache) - before; });
    return std::min(best, QuietGainCap);
}

CriticalAssessment assess_position(EvalCache& cache, const Position& pos) {
    CriticalAssessment a{};
    const bool us = pos.white_to_move;
    ColourScan white, black;
    scan_board(pos.board, white, black);
    const ColourScan& own = us ? white : black;
    const ColourScan& opp = us ? black : white;
    const bool queens_on_board = white.queens + black.queens > 0;
    const bool one_queen_each = white.queens == 1 && black.queens == 1;

    a.material = own.material - opp.material;
    a.king_shelter =
        king_shelter_of(pos, own, us, queens_on_board) - king_shelter_of(pos, opp, !us, queens_on_board);

    // Without exactly one queen each, this stays the raw material difference; with one each, it
    // becomes a full evaluate() of the queenless copy, which is a different scale.
    a.material_without_queens = a.material;
    if (one_queen_each) {
        Position traded = pos;
        for (char& p : traded.board)
            if (piece_kind(p) == 'q') p = 0;
        // The copy's bitboards and key are rebuilt to match the edited board before it is
        // evaluated.
        traded.rebuild_bits();
        traded.key = compute_key(traded);
        a.material_without_queens = evaluate(traded, cache);
    }

    a.pawn_structure =
        pawn_structure_score(std::span<const int>(own.pawns, own.pawn_count), own.pawns_on_file, us) -
        pawn_structure_score(std::span<const int>(opp.pawns, opp.pawn_count), opp.pawns_on_file, !us);
    a.centre_pawns = centre_pawn_score(pos.board, us) - centre_pawn_score(pos.board, !us);
    a.centre_control = centre_control_score(pos, us) - centre_control_score(pos, !us);
    a.centre_total = a.centre_pawns + a.centre_control;
    a.space = SpaceSquare * (space_count(pos.board, us) - space_count(pos.board, !us));
    a.material_and_pawns = a.material + a.pawn_structure;
    // Our best quiet gain minus the opponent's, the latter measured on the position with the move
    // passed; total counts it at half weight.
    a.mobility_gain =
        best_quiet_move_gain(cache, pos) - best_quiet_move_gain(cache, position_after_null_move(pos));
    a.total = a.king_shelter + a.mobility_gain / 2 + a.centre_total + a.space;

    // Choices among the legal moves.
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& m : moves) {
        const char mover = pos.board[m.from], target = pos.board[m.to];
        // A set capture flag counts as a capture even when the target square is empty.
        const bool capture = (m.flags & MoveCapture) || target;
        // structure_choice is set by any capture by or of a pawn, or a pawn move to a central
        // file; exchange_choice is set by a non-pawn capturing a non-pawn within 180 in value.
        if (capture && (piece_kind(mover) == 'p' || piece_kind(target) == 'p')) a.structure_choice = true;
        if (capture && is_piece_not_pawn(mover) && is_piece_not_pawn(target) &&
            std::abs(piece_value(mover) - piece_value(target)) <= 180)
            a.exchange_choice = true;
        if (piece_kind(mover) == 'p' && on_central_file(m.to)) a.structure_choice = true;
    }
    a.forced_sequence_end = pos.last_move_forced;
    a.has_choice = a.exchange_choice || a.structure_choice || a.forced_sequence_end;

    // The dominant factor and its value.
    int dominant_value = a.mobility_gain;
    // Factors are tried in this order and the first past its threshold wins; if none does, factor
    // 6 keeps the mobility gain. Shelter 20 and material -60 give factor 2 with value -60.
    if (std::abs(a.king_shelter) >= 35) {
        a.dominant_factor = 1, dominant_value = a.king_shelter;
    } else if (std::abs(a.material) > 49) {
        a.dominant_factor = 2, dominant_value = a.material;
    } else if (std::abs(a.material_without_queens) > 34) {
        a.dominant_factor = 3, dominant_value = a.material_without_queens;
    } else if (std::abs(a.pawn_structure) > 19) {
        a.dominant_factor = 4, dominant_value = a.pawn_structure;
    } else if (std::abs(a.total) > 23) {
        a.dominant_factor = 5, dominant_value = a.total;
    } else {
        a.dominant_factor = 6;
    }

    // Static when the kings are safe enough, the dominant factor is ours and
    // we are not worse overall.
    const bool kings_quiet = std::abs(a.king_shelter) <= 34 || !queens_on_board;
    // A static position needs all three: quiet kings, a non-negative dominant value and a total of
    // at least -23, so the -60 above makes the position dynamic.
    a.dynamic = !(kings_quiet && dominant_value >= 0 && a.total >= -23);

    // Trades of like pieces.
    const bool edge = a.space >= 12 || a.centre_total >= 24 || a.total >= 35;
    // The two exchange flags are never both true, because each path that sets exchanges_welcome
    // clears exchanges_unwelcome.
    if ((a.centre_total >= -23 && a.space >= -11) || a.material < -99) {
        a.exchanges_welcome = a.material_and_pawns > 79 && !edge;
        if (a.exchanges_welcome) {
            a.exchanges_unwelcome = false;
        } else if (a.material < -99) {
            a.exchanges_unwelcome = true;
        } else if (a.material >= 100) {
            a.exchanges_unwelcome = false;
        } else {
            // With roughly even material, trades are unwelcome exactly when the side holds an edge
            // in space, centre or total.
            a.exchanges_unwelcome = edge;
        }
    } else {
        // Cramped or outplayed in the centre while not 100 down: trades relieve.
        a.exchanges_welcome = true;
        a.exchanges_unwelcome = false;
    }

    // The queen trade.
    const bool safe_king = a.king_shelter >= 35 && a.material <= 499;
    const bool ahead =
        (a.material_and_pawns > 99 || a.material > 99) && a.material_without_queens >= 0 && !safe_king;
    const bool relief = (a.king_shelter < -34 && a.material_without_queens >= -20) ||
                        (a.exchanges_welcome && a.material_without_queens >= 0);
    if (ahead) {
        // Simplifying when ahead needs either a large lead of 500 or a modest total of 39 or less.
        a.simplify_when_ahead = a.material >= 500 || a.total <= 39;
        a.queen_trade_welcome = one_queen_each && (a.simplify_when_ahead || relief);
    } else {
        a.simplify_when_ahead = false;
        a.queen_trade_welcome = one_queen_each && !safe_king && relief;
    }
    a.exposed_king_no_relief = one_queen_each && a.king_shelter < -34 && a.material_without_queens < -20;
    // Welcome, unwelcome and exposed_king_no_relief exclude one another for queen trades;
    // unwelcome also needs one of four reasons to keep the queens.
    a.queen_trade_unwelcome =
        one_queen_each && !a.queen_trade_welcome && !a.exposed_king_no_relief &&
        (a.king_shelter >= 35 || a.material < -99 || a.material_without_queens < -35 || a.total > 34);
    return a;
}

// ---------------------------------------------------------------------------
// Reading it
// ---------------------------------------------------------------------------

bool assessment_no_dynamic_choice(const CriticalAssessment& a) { return !(a.has_choice && a.dynamic); }

int score_candidate(EvalCache& cache, const Position& pos, const Move& m, const MoveFacts& f,
                    const CriticalAssessment& a) {
    if (!is_real_move(m)) return 0;
    const char mover = pos.board[m.from], target = pos.board[m.to];
    // An even exchange is a capture whose SEE lies within 20 either way.
    const bool even_exchange = f.is_capture && std::abs(f.see) <= 20;

    int b = 0;
    // Dynamic positions reward tactical features only, while static ones use the evaluation
    // change.
    if (a.dynamic) {
        if (f.gives_check) b += DynamicCheck;
        if (f.threatens_mate) b += DynamicMateThreat;
        if (f.leaves_opponent_piece_hanging) b += DynamicHanging;
        if (f.battery_on_shelter) b += DynamicBattery;
        if (f.discovered_attack) b += DynamicDiscovered;
        if (piece_kind(mover) == 'p' && on_central_file(m.to)) b += DynamicCentralPawn;
    } else {
        if (a.material >= 100 && f.is_capture && f.see >= -20) b = StaticSafeCaptureAhead;
        // The change is taken from the mover's view: the evaluation after the move, negated, minus
        // the evaluation before. It is scaled by 10 and clamped, so a gain of 30 adds 300 and any
        // gain past 450 adds the full 4500.
        const int change = -evaluate(position_after_move(pos, m), cache) - evaluate(pos, cache);
        b += std::clamp(StaticEvalScale * change, -StaticEvalCap, StaticEvalCap);
    }

    // Queen takes queen uses the queen-trade flags whatever the SEE; other like-for-like trades
    // need an even exchange.
    if (piece_kind(mover) == 'q' && piece_kind(target) == 'q') {
        if (a.queen_trade_welcome) b += QueenTradeAdjust;
        if (a.queen_trade_unwelcome) b -= QueenTradeAdjust;
    } else if (even_exchange && is_piece_not_pawn(mover) && is_piece_not_pawn(target) &&
               std::abs(piece_value(mover) - piece_value(target)) <= 180) {
        if (a.exchanges_welcome) b += EvenTradeAdjust;
        if (a.exchanges_unwelcome) b -= EvenTradeAdjust;
    }
    if (a.simplify_when_ahead && even_exchange) b += SimplifyBonus;
    // When 100 or more behind in a dynamic position, even trades without check are discouraged.
    if (a.dynamic && a.material <= -100 && even_exchange && !f.gives_check) b -= TradeWhenBehindDynamic;
    if (a.exchange_choice && f.is_capture) b += ExchangeChoiceBonus;
    if (a.structure_choice && piece_kind(mover) == 'p') b += StructureChoiceBonus;
    // A check plus a mate threat alone gives 36000, which is clamped to 24000.
    return std::clamp(b, CandidateFloor, CandidateCeiling);
}

bool position_is_tactical(const Position& pos) {
    // A position is never tactical while in check, when the mover leads by less than 250 in
    // material, or when any queen is on the board.
    if (in_check(pos)) return false;
    const bool us = pos.white_to_move;
    if (material_without_kings(pos.board, us) - material_without_kings(pos.board, !us) < TacticalMaterialLead)
        return false;
    if (std::any_of(pos.board.begin(), pos.board.end(), [](char p) { return piece_kind(p) == 'q'; }))
        return false;
    // The threat gain is measured with the move passed to the opponent.
    return best_quiet_move_threat_gain(position_after_null_move(pos)) >= TacticalThreatGain;
}

}  // namespace tavofish
