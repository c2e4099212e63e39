#include "engine/knowledge/move_heuristic.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "engine/eval/king_safety.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/catalogue.h"
#include "engine/knowledge/centre_pawns.h"
#include "engine/knowledge/centre_pins.h"
#include "engine/knowledge/minor_pieces.h"
#include "engine/knowledge/motifs/motifs.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/opening_development.h"

namespace tavofish {

namespace {

constexpr int HeuristicBound             = 120;

// A pawn move that raises the enemy's knight outpost term costs twice the
// rise.
constexpr int OutpostRiseWeight          = 2;

// The bishop pair won in an open position: fewer than three rams in the
// centre.
constexpr int BishopPairWon              = 20;
constexpr int ClosedCentreRams           = 3;

// Prior: the heuristic, then the centre and opening terms with their caps.
constexpr int CentreAdvanceCap           = 84;
constexpr int OpeningBonusCap            = 80;

// Shelter change: a loss beyond 24 costs a flat 48; otherwise twice the
// change, 96 at most.
constexpr int ShelterLossThreshold       = -24;
constexpr int ShelterLossPenalty         = -48;
constexpr int ShelterGainWeight          = 2;
constexpr int ShelterGainBelow           = 95;
constexpr int ShelterGainCap             = 96;

// Development change: its floor (higher when the bishop finds a better
// diagonal) and its cap.
constexpr int DevelopmentFloor           = -60;
constexpr int DevelopmentFloorBishop     = -20;
constexpr int DevelopmentCap             = 100;

// Motif terms: the confidence counts a quarter, at most 24, and nothing
// below -3; the gain counts a 25th, at most 40.
constexpr int ConfidenceFloor            = -3;
constexpr int ConfidenceDivisor          = 4;
constexpr int ConfidenceCap              = 24;
constexpr int GainDivisor                = 25;
constexpr int GainCap                    = 40;

// The prior's bounds: a quiet move, a forcing one, and the floor.
constexpr int QuietPriorCap              = 180;
constexpr int ForcingPriorCap            = 220;
constexpr int PriorFloor                 = -80;

// Kind bonus of a recommending motif, one row per MotifKind in the kinds'
// order; a kind past the table adds none (its confidence and gain still
// count). The spare tempo kind is skipped altogether (SkippedMotifKind).
constexpr int MotifKindBonus[MotifKindCount] = {
    48,  // MotifPawnOutsideSquare
    48,  // MotifKingInsidePawnSquare
    48,  // MotifPawnKeySquares
    48,  // MotifPawnOpposition
    72,  // MotifPawnBreakthrough
    0,   // MotifPawnSpareTempo
    72,  // MotifKnightTouchesRookPawnRoute
    72,  // MotifKnightBlocksPassedPawn
    72,  // MotifWrongBishopRookPawn
    48,  // MotifOppositeBishopsBlockade
    48,  // MotifSameBishopsBlockade
    24,  // MotifKnightEndingActivity
    24,  // MotifSameBishopsActivity
    72,  // MotifBishopKnightMate
    24,  // MotifQueenEndingSafeCheck
    4,   // MotifQueenEndingEscape
    4,   // MotifQueenAgainstRook
    4,   // MotifRookAgainstKnight
    4,   // MotifRookAgainstBishop
    72,  // MotifQueenAgainstPawnTempo
    72,  // MotifQueenAgainstPawnFortress
    72,  // MotifLucenaBridge
    72,  // MotifPhilidorBarrier
    72,  // MotifVancuraDefence
    72,  // MotifLaskerFrontalDefence
    48,  // MotifActiveRookCutsKing
    48,  // MotifRookBehindPassedPawn
    12,  // MotifActivateKing
    96,  // MotifKingAttackConcentration
    96,  // MotifProvenMatePicture
    96,  // MotifNamedMatePicture
    96,  // MotifBackRankMate
    96,  // MotifBackRankMateInTwo
    96,  // MotifForcedMatingNet
    96,  // MotifProfitableForcedAttack
};
constexpr int SkippedMotifKind           = MotifPawnSpareTempo;

int sum_of(std::span<const RecogniserEntry> terms, const Position& pos, const Move& m) {
    int sum = 0;
    for (const RecogniserEntry& t : terms) sum += t.judge(pos, m);
    return sum;
}

// Whether the side has two bishops or more.
bool has_bishop_pair(const Board& b, bool white) { return count_letter(b, piece_of_side('b', white)) >= 2; }

int bishop_balance(const Board& b, bool white) { return int(has_bishop_pair(b, white)) - int(has_bishop_pair(b, !white)); }

// Rams inside c3-f6: a White pawn with a Black pawn directly above it, both
// on files c-f and ranks 3-6.
int central_rams(const Board& b) {
    int rams = 0;
    for (int f = 2; f <= 5; ++f)
        for (int r = 2; r <= 4; ++r) rams += b[make_square(f, r)] == 'P' && b[make_square(f, r + 1)] == 'p';
    return rams;
}

bool judges(const Position& pos, const Move& m) { return is_real_move(m) && pos.board[m.from]; }

}  // namespace

// ---------------------------------------------------------------------------
// The heuristic
// ---------------------------------------------------------------------------

int heuristic_outpost_term(const Position& pos, const Move& m) {
    return -OutpostRiseWeight * pawn_move_raises_knight_outpost_potential(pos, m);
}

int heuristic_bishop_pair_term(const Position& pos, const Move& m) {
    if (!judges(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board after = position_after_move(pos, m).board;
    if (bishop_balance(after, white) <= bishop_balance(pos.board, white)) return 0;
    return central_rams(after) < ClosedCentreRams ? BishopPairWon : 0;
}

HeuristicParts move_heuristic_parts(const Position& pos, const Move& m) {
    HeuristicParts parts;
    if (!judges(pos, m)) return parts;
    parts.bonuses = sum_of(heuristic_bonus_terms(), pos, m);
    parts.penalties = sum_of(heuristic_penalty_terms(), pos, m);
    parts.outpost = heuristic_outpost_term(pos, m);
    parts.bishop_pair = heuristic_bishop_pair_term(pos, m);
    return parts;
}

int heuristic_from_parts(const HeuristicParts& parts) {
    const int sum = parts.bonuses - parts.penalties + parts.outpost + parts.bishop_pair;
    return std::clamp(sum, -HeuristicBound, HeuristicBound);
}

int move_heuristic_score(const Position& pos, const Move& m) {
    if (!judges(pos, m)) return 0;
    return heuristic_from_parts(move_heuristic_parts(pos, m));
}

// ---------------------------------------------------------------------------
// The prior
// ---------------------------------------------------------------------------

int motif_prior_bonus(const Motif& motif, const Move& m) {
    if (motif.kind == SkippedMotifKind) return 0;
    if (std::find(motif.moves.begin(), motif.moves.end(), m) == motif.moves.end()) return 0;
    int bonus = motif.kind < int(std::size(MotifKindBonus)) ? MotifKindBonus[motif.kind] : 0;
    if (motif.confidence >= ConfidenceFloor) bonus += std::min(motif.confidence / ConfidenceDivisor, ConfidenceCap);
    if (motif.gain > 0) bonus += std::min(motif.gain / GainDivisor, GainCap);
    return bonus;
}

int move_prior_score(const Position& pos, const Move& m, const std::vector<Motif>& motifs) {
    if (!judges(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);

    int v = prior_heuristic_share(move_heuristic_score(pos, m));
    v += std::clamp(central_pawn_advance_score(pos, m), 0, CentreAdvanceCap);
    v += std::clamp(opening_move_bonus(pos, m), 0, OpeningBonusCap);

    const int shelter = (king_pawn_shelter_score(after, white) - king_pawn_shelter_score(pos, white)) -
                        (king_pawn_shelter_score(after, !white) - king_pawn_shelter_score(pos, !white));
    if (shelter < ShelterLossThreshold) {
        v += ShelterLossPenalty;
    } else {
        const int gain = ShelterGainWeight * shelter;
        v += gain < ShelterGainBelow ? gain : ShelterGainCap;
    }

    const int development = (opening_development_score(after, !white) - opening_development_score(pos, !white)) -
                            (opening_development_score(after, white) - opening_development_score(pos, white));
    const int floor = bishop_move_to_better_diagonal(pos, m) > 0 ? DevelopmentFloorBishop : DevelopmentFloor;
    v += std::clamp(development, floor, DevelopmentCap);

    for (const Motif& motif : motifs) v += motif_prior_bonus(motif, m);

    const bool quiet = !gives_check(pos, m) && !(m.flags & MoveCapture) && !pos.board[m.to] && !m.promotion;
    if (v < PriorFloor) return PriorFloor;
    return std::min(v, quiet ? QuietPriorCap : ForcingPriorCap);
}

int move_prior_with_motifs(const Position& pos, const Move& m) {
    if (!judges(pos, m)) return 0;
    return move_prior_score(pos, m, detect_motifs(pos));
}

}  // namespace tavofish
