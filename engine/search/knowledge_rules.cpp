/*
 * Works out, for each move the alpha-beta loop visits, how deep its child is searched and, at the
 * root, its score bonus, whether it gets a full window, and its re-search margin. move_knowledge
 * starts from the node depth minus one and adds extensions, some valid anywhere and many only at
 * ply 0. The ply-0 extensions are read from the per-move flags in s.root and from the root
 * recognisers. RootResults reuses the recogniser results the root pass recorded for a move, or
 * asks the recognisers afresh. The bonus is then capped by the strongest idea that fires.
 */
#include "engine/search/knowledge_rules.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/mate_score.h"
#include "engine/board/draw_rules.h"
#include "engine/board/exchange.h"
#include "engine/eval/king_safety.h"
#include "engine/knowledge/centre_pins.h"
#include "engine/knowledge/minor_pieces.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"
#include "engine/search/ordering.h"
#include "engine/search/searcher.h"

namespace tavofish {

namespace {

// Extra depth in endings of kings and pawns, where the root moves decide races
// that a shallow search misjudges.
int pawn_ending_term(const Position& pos, bool time_limit) {
    // The scan returns 0 as soon as any piece other than a king or pawn appears, so only pure
    // king-and-pawn endings get extra depth.
    const Board& b = pos.board;
    int men = 0, white_pawns = 0, black_pawns = 0;
    for (char p : b) {
        if (!p) continue;
        char k = piece_kind(p);
        if (k != 'p' && k != 'k') return 0;
        ++men;
        if (p == 'P') ++white_pawns;
        if (p == 'p') ++black_pawns;
    }
    // Three to five men means both kings plus one to three pawns.
    if (men >= 3 && men <= 5) return 2;
    // Six to nine men: 2 when one side's passed pawns lie more than one file apart. For example,
    // passers on b and e give 4 - 1 = 3, while passers on adjacent c and d give 1, which does not
    // count.
    if (men >= 6 && men <= 9) {
        for (bool white : {true, false}) {
            int lo = 8, hi = -1;
            for (int sq = 0; sq < 64; ++sq)
                if (b[sq] == (white ? 'P' : 'p') && pawn_is_passed(b, sq, white)) {
                    lo = std::min(lo, file_of(sq));
                    hi = std::max(hi, file_of(sq));
                }
            if (hi >= 0 && hi - lo > 1) return 2;
        }
        return 0;
    }
    // Ten to fourteen men need at least four pawns per side and at least four pawns in contact
    // with an enemy pawn.
    if (men >= 10 && men <= 14) {
        if (white_pawns < 4 || black_pawns < 4) return 0;
        int blocked = 0;
        for (int sq = 0; sq < 64; ++sq) {
            char p = b[sq];
            if (piece_kind(p) != 'p') continue;
            bool white = p == 'P';
            // The next rank in the pawn's direction of travel; a pawn on the last rank has none
            // and is skipped.
            int r = rank_of(sq) + (white ? 1 : -1);
            if (r < 0 || r > 7) continue;
            // A pawn counts once when an enemy pawn stands directly ahead of it or diagonally
            // ahead.
            for (int df = -1; df <= 1; ++df) {
                int f = file_of(sq) + df;
                if (f >= 0 && f < 8 && b[r * 8 + f] == (white ? 'p' : 'P')) {
                    ++blocked;
                    break;
                }
            }
        }
        if (blocked < 4) return 0;
        // True when a side's pawns occupy at least four files forming one unbroken run. Files c to
        // f give 5 - 2 + 1 = 4, equal to the count of 4. Files c, d, f and g give a span of 5
        // against a count of 4, which fails.
        auto one_group = [&](char pawn) {
            bool files[8] = {};
            for (int sq = 0; sq < 64; ++sq)
                if (b[sq] == pawn) files[file_of(sq)] = true;
            int first = -1, last = -1, count = 0;
            for (int f = 0; f < 8; ++f)
                if (files[f]) {
                    if (first < 0) first = f;
                    last = f;
                    ++count;
                }
            return count >= 4 && last - first + 1 == count;
        };
        // Two locked, unbroken chains get 4 plies, or 1 under a movetime limit.
        if (one_group('P') && one_group('p')) return time_limit ? 1 : 4;
    }
    return 0;
}

}  // namespace

// True for a capture of a pawn, en passant included, landing within two files and two ranks of the
// enemy king, a 5x5 box around it.
bool pawn_capture_near_enemy_king(const Position& pos, const Move& m) {
    // A move with a negative square yields false before the board is indexed.
    if (m.from < 0 || m.to < 0) return false;
    const char mover = pos.board[m.from];
    if (!mover) return false;
    const bool white = is_white_piece(mover);
    // The en passant flag counts as taking a pawn even though the target square itself holds no
    // piece.
    const bool pawn_taken = (m.flags & MoveEnPassant) || piece_kind(pos.board[m.to]) == 'p';
    if (!is_capture(pos, m) || !pawn_taken) return false;
    const int king = king_square(pos.board, !white);
    if (king < 0) return false;
    return std::abs(file_of(king) - file_of(m.to)) <= 2 && std::abs(rank_of(king) - rank_of(m.to)) <= 2;
}

// Rates how exposed a side's king is, from 0 to 750. The score is 0 when all three shield files
// have a pawn, or when the enemy lacks a queen among enough attackers of the king zone.
int king_shelter_danger(const Position& pos, bool white) {
    const Board& b = pos.board;
    const char king = white ? 'K' : 'k';
    int ks = -1;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == king) ks = sq;
    if (ks < 0) return 0;
    const int kf = file_of(ks), kr = rank_of(ks);
    // The three files around the king, shifted inward at the edges. A king on a to c uses a to c,
    // a king on f to h uses f to h, and a king on d uses c to e.
    const int first_file = kf <= 2 ? 0 : (kf >= 5 ? 5 : kf - 1);

    int covered = 0, attacked = 0;
    for (int f = first_file; f < first_file + 3; ++f) {
        bool has_pawn = false;
        for (int r = 0; r < 8; ++r) {
            int sq = r * 8 + f;
            // Only own pawns within three ranks of the king shield it. Each of those that the
            // enemy attacks later adds 70 to the base.
            if (b[sq] != (white ? 'P' : 'p') || std::abs(r - kr) > 3) continue;
            has_pawn = true;
            if (is_square_attacked(b, sq, !white)) ++attacked;
        }
        covered += has_pawn;
    }
    if (covered == 3) return 0;
    const int base = 220 + 70 * attacked;

    int defenders = 0, weight = 0;
    bool enemy_queen = false;
    // Every knight, bishop, rook or queen that attacks a square within two files and ranks of the
    // king is counted. Own pieces count as defenders (a queen counts 2). Enemy pieces add weight:
    // 1 for a minor, 2 for a rook, 3 for a queen.
    for (int sq = 0; sq < 64; ++sq) {
        char p = b[sq];
        char k = piece_kind(p);
        if (k != 'n' && k != 'b' && k != 'r' && k != 'q') continue;
        bool hits_zone = false;
        for (int r = std::max(0, kr - 2); r <= std::min(7, kr + 2) && !hits_zone; ++r)
            for (int f = std::max(0, kf - 2); f <= std::min(7, kf + 2); ++f)
                if (piece_attacks_square(b, sq, r * 8 + f)) {
                    hits_zone = true;
                    break;
                }
        if (!hits_zone) continue;
        if (piece_is_side(p, white)) {
            defenders += k == 'q' ? 2 : 1;
        } else {
            weight += k == 'q' ? 3 : (k == 'r' ? 2 : 1);
            if (k == 'q') enemy_queen = true;
        }
    }
    // An enemy queen alone weighs 3 and is not enough; a queen plus a minor weighs 4 and passes.
    if (!(weight > 3 && enemy_queen)) return 0;
    // Worked: two covered files, no attacked pawns, an enemy queen and rook (weight 5) and one
    // defender give 220 + 90 + 55*4 + 160 = 690, under the 750 ceiling.
    int danger = base + 90 * (3 - covered) + 55 * std::max(0, weight - defenders) + (defenders < 2 ? 160 : 0);
    return std::clamp(danger, 0, 750);
}

// Returns the child's search depth and the lever flag for every move. root_bonus,
// root_full_window, sound_move and sound_margin are set only at ply 0, and king_danger only for a
// damaging reply to the single root check.
MoveKnowledge move_knowledge(Searcher& s, const Position& pos, const Position& child, const ScoredMove& scored,
                             const NodeFacts& node, int alpha, int beta) {
    MoveKnowledge k;
    const Move& m = scored.move;
    const int nd = node.node_depth;
    const int ply = node.ply;
    // A movetime limit shrinks or disables several extensions below, so a clocked search stays
    // inside its budget.
    const bool time_limit = s.limits.movetime_ms > 0;
    const bool capture = is_capture(pos, m);
    const bool lever = is_supported_pawn_lever_push(pos, m);
    const bool passer_push = recogniser_push_creates_passer(pos, m);

    // Extensions that apply anywhere in the tree.
    int d = nd - 1;
    if (scored.order_flag) d += 1;
    // A supported pawn lever gets four extra plies unclocked, but only one under movetime.
    if (lever) d += time_limit ? 1 : 4;
    if (scored.shelter_capture_flag) d += 1;
    if (ply <= 1 && nd <= 8 && pawn_push_near_castled_king(pos, m) != 0) d += 2;
    // A push that creates a passed pawn, and is not already a lever, gets one ply once piece
    // material is at most 1300.
    if (passer_push && !lever && piece_material(pos.board) <= 1300) d += 1;
    // At ply 1, a capture worth at least 320 by exchange that answers a root move flagged
    // counter_threat gets two plies when three remain.
    if (ply == 1 && nd == 3 && capture && !node.previous_move.is_none() &&
        s.root.counter_threat[node.previous_move.from][node.previous_move.to] &&
        static_exchange_value(pos, m) >= 320)
        d += 2;

    // A pawn move that answers the only checking root move and tears open
    // the king's shelter is searched deeper and charged for the damage.
    if (ply == 1 && node.in_check && nd <= 10 && !node.previous_move.is_none() &&
        s.root.only_check[node.previous_move.from][node.previous_move.to] &&
        piece_kind(pos.board[m.from]) == 'p') {
        const int before = king_shelter_danger(pos, pos.white_to_move);
        const int after = king_shelter_danger(child, pos.white_to_move);
        // Worked: danger rising from 200 to 290 passes both tests (290 > 179 and 290 >= 280). The
        // move gets two plies, and alpha_beta subtracts the 290 from its score.
        if (after > 179 && after >= before + 80) {
            d += 2;
            k.king_danger = after;
        }
    }

    // From here on, everything applies to root moves only.
    if (ply == 0) {
        const int f = m.from, t = m.to;
        const bool them = !pos.white_to_move;
        if (capture) {
            // A root capture that cuts a pawn storm above 159 by at least 80 gets two plies.
            const int storm = pawn_storm_score(pos, them);
            if (storm > 159 && pawn_storm_score(child, them) <= storm - 80) d += 2;
        }
        // Only in searches with neither a node nor a movetime limit: a pawn grab near the enemy
        // king that loses by exchange is looked at one ply deeper.
        if (nd <= 6 && s.limits.nodes == 0 && !time_limit && pawn_capture_near_enemy_king(pos, m) &&
            static_exchange_value(pos, m) < 0)
            d += 1;
        if (nd <= 10 && !lever && !passer_push) d += pawn_ending_term(pos, time_limit);
        if ((nd == 3 || nd == 4) && s.root.follow_up_gain[f][t] > 499) d += 1;
        // Adding 7 - nd lifts these moves to at least depth 6. For example, nd 4 gives d = 3 + 3 =
        // 6; the same pattern applies to minor_pawn_grab, pawn_fork_regain and queen_trap below.
        if (s.root.mate_follow_up[f][t] && nd >= 4 && nd <= 6) d += 7 - nd;
        // exchange_ok extends by two plies through nd 13 and by one at nd 14.
        if (s.root.exchange_ok[f][t] && nd >= 3 && nd <= 14) d += nd == 14 ? 1 : 2;
        if (s.root.strong_tactic[f][t] && nd >= 3 && nd <= 7) d += nd == 7 ? 1 : 2;
        if (s.root.king_attack_sacrifice[f][t] && (nd == 3 || nd == 4)) d += 3;
        if (s.root.single_reply_check[f][t] && nd <= 8) d += 1;
        if (s.root.rook_file_trade[f][t]) d += 2;
        if (s.root.queen_line_push[f][t]) d += 1;
        if (nd >= 3 && nd <= 6) {
            if (s.root.minor_pawn_grab[f][t]) d += 7 - nd;
            if (s.root.pawn_push_hazard[f][t] && nd <= 5) d += 1;
            if (s.root.pawn_discovered_attack[f][t]) d += 2;
            if (s.root.pawn_capture_wins[f][t]) d += 2;
            if (s.root.forcing_threat[f][t]) d += 1;
            if (s.root.shelter_knight[f][t] && nd <= 5) d += 1;
            if (s.root.central_advance[f][t]) d += 1;
            if (s.root.middlegame_patterns[f][t] >= 1) d += 2;
            if (s.root.pawn_play[f][t] >= 1) d += 2;
            if (s.root.pawn_fork_regain[f][t]) d += 7 - nd;
            if (s.root.queen_trap[f][t]) d += 7 - nd;
        }
        d += recogniser_root_extension(s, pos, m, nd);
        // Under a clock no root move may cost more than two extra plies.
        if (time_limit && d > nd + 1) d = nd + 1;

        k.root_bonus = recogniser_root_bonus(s, pos, m, nd, alpha, beta, scored.order_flag != 0);

        const int fork_prep = recogniser_root_fork_preparation(s, pos, m);
        const char victim = pos.board[m.to];
        // An enemy pawn one step from promoting, taken without loss by exchange, earns the move a
        // full-window search.
        const bool takes_seventh_rank_pawn =
            capture && piece_kind(victim) == 'p' && !piece_is_side(victim, pos.white_to_move) &&
            rank_of(m.to) == (is_white_piece(victim) ? 6 : 1) && static_exchange_value(pos, m) >= 0;
        // A full window makes alpha_beta search the move with -Infinity..Infinity instead of the
        // PVS null window, so its score is exact rather than a bound.
        k.root_full_window =
            takes_seventh_rank_pawn || (nd <= 4 && time_limit && has_non_pawn_piece(pos.board)) ||
            (nd == 4 && s.root.exchange_ok[f][t]) ||
            (nd >= 4 && (s.root.central_pawn_threat[f][t] >= 1 || s.root.feature_fired[f][t] ||
                         recogniser_root_full_window(s, pos, m, nd))) ||
            s.root.mate_follow_up[f][t] || s.root.minor_pawn_grab[f][t] || s.root.pawn_discovered_attack[f][t] ||
            s.root.pawn_capture_wins[f][t] || (nd >= 4 && nd <= 8 && s.root.check_sacrifice[f][t]) ||
            (nd == 4 && s.root.king_attack_sacrifice[f][t]) || (nd >= 5 && fork_prep >= 60) ||
            (nd == 4 && s.root.rook_pawn_sequence[f][t]);
        // alpha_beta re-searches a sound move with the full window when its score lands within
        // sound_margin below alpha: 192 if the move prepares a knight fork scoring at least 60,
        // otherwise 32.
        k.sound_move = nd >= 5 && s.root.sound_move[f][t];
        k.sound_margin = fork_prep > 59 ? 192 : 32;
    }
    k.child_depth = d;
    k.lever = lever;
    return k;
}

// ---------------------------------------------------------------------------
// The recognisers at the root
// ---------------------------------------------------------------------------

namespace {

using RR = RootRecogniser;

// The recognisers' results for a root move: those the root pass kept, or,
// for a move it did not see, asked now.
struct RootResults {
    // fresh is filled only when the root pass kept no record for the move; results then points at
    // it.
    RootRecogniserResults fresh;
    const RootRecogniserResults* results = nullptr;
    std::int32_t central_step = 0;
    std::int32_t centre_penalty = 0;

    RootResults(const Searcher& s, const Position& pos, const Move& m) {
        // A recorded move reuses the stored results and centre terms instead of calling the
        // recognisers again.
        if (const RootMoveRecord* record = s.root.record(m)) {
            results = &record->results;
            central_step = record->central_step;
            centre_penalty = record->centre_penalty;
            return;
        }
        ask_root_recognisers(pos, m, RootMoveContext{}, fresh);
        results = &fresh;
        central_step = central_pawn_step_to_fourth_rank(pos, m);
        centre_penalty = pawn_leaves_centre_penalty(pos, m);
    }
    // A recogniser fires when its value is at least 1.
    bool fires(RR r) const { return (*results)[r] >= 1; }
    std::int32_t operator[](RR r) const { return (*results)[r]; }
};

// The base of a root move's bonus cap: the first idea that applies.
int root_bonus_base(const Searcher& s, const RootResults& r, int f, int t) {
    // Order matters: the first flag that applies sets the base. A move with both exchange_ok and
    // pawn_capture_wins gets 700, not 360.
    if (s.root.exchange_ok[f][t]) return 700;
    if (s.root.forcing_threat[f][t]) return 220;
    if (r.fires(RR::KnightAttacksCastledKingShelter)) return 180;
    if (r.fires(RR::PawnDoublePushFormsRam)) return 150;
    if (r.fires(RR::BishopTakesKnightNearKing)) return 180;
    if (s.root.pawn_discovered_attack[f][t]) return 168;
    if (s.root.pawn_capture_wins[f][t]) return 360;
    if (r.fires(RR::OutpostPawnPushVsUncastledKing)) return 340;
    if (r.fires(RR::KnightOfferOpensLine)) return 160;
    return 120;
}

// What each knowledge feature lets a root move's bonus reach.
struct FeatureCap {
    RR recogniser;
    std::int16_t cap;
};
// Each recogniser's ceiling for the bonus. root_feature_cap takes the largest among those that
// fire.
constexpr FeatureCap RecogniserCaps[] = {
    {RR::PawnLeverTwoPawnsOrKingShelter, 170},   {RR::WingPawnPushWithStableCentre, 160},
    {RR::CentralPawnPushGainsOutposts, 400},     {RR::QueenApproachesEnemyKingZone, 192},
    {RR::KnightSupportsBishopTradeOffer, 240},   {RR::KnightControlsPasserStopSquare, 192},
    {RR::MinorTakesBishopCheckingCastledKing, 192}, {RR::MinorCaptureAttacksLoosePawns, 192},
    {RR::RookTakesMinorSequenceHoldsMaterial, 240}, {RR::EvenTradeRecaptureDamageScore, 216},
    {RR::QueenFormsBatteryOrDoubleAttack, 192},  {RR::BishopTradeOfferWithPawnRecapture, 168},
    {RR::KnightAdvanceSurvivesQueenReply, 248},  {RR::BishopVsKnightPawnFixingPush, 160},
    {RR::FlankDoublePushBesideEnemyPawn, 152},   {RR::RookPawnDoublePushAwayFromKing, 208},
    {RR::MinorMoveDeniesKnightSquares, 140},     {RR::FlankPawnPushExposesMinor, 232},
    {RR::KnightRouteToPawnChainSupport, 200},    {RR::KnightRetreatUnblocksBishopPawn, 232},
    {RR::KnightMoveAttacksPawnsAndMinor, 232},   {RR::CentralPawnPushExchangeSequence, 300},
    {RR::OpeningMinorTakesCentralPawn, 128},
};

// Returns 0 when nothing fires; recogniser_root_bonus then falls back on the base alone.
int root_feature_cap(const Searcher& s, const RootResults& r, int f, int t) {
    int cap = 0;
    auto raise = [&](bool fires, int value) {
        if (fires) cap = std::max(cap, value);
    };
    for (const FeatureCap& c : RecogniserCaps) raise(r.fires(c.recogniser), c.cap);
    raise(s.root.knight_pawn_fork[f][t], 240);
    raise(s.root.knight_bishop_recapture[f][t], 200);
    // feature_level and early_queen_raid serve as their own caps.
    raise(s.root.feature_level[f][t] >= 1, s.root.feature_level[f][t]);
    raise(s.root.shelter_knight[f][t], 180);
    raise(s.root.central_advance[f][t], 150);
    raise(s.root.outpost_jump[f][t], 176);
    raise(s.root.outpost_guard[f][t], 144);
    raise(s.root.outpost_support[f][t], 176);
    raise(s.root.outpost_push[f][t], 160);
    raise(r[RR::KnightMovePreparesFork] >= 60, 176);
    // A push worth 256 or more may reach 384; otherwise it reaches 232.
    raise(r.fires(RR::PawnPushAttacksPieceOrOpensLine), r[RR::PawnPushAttacksPieceOrOpensLine] >= 256 ? 384 : 232);
    raise(r.central_step >= 1, 280);
    raise(s.root.pawn_capture_lines[f][t] >= 1, 248);
    raise(s.root.minor_exchange_fork[f][t] >= 1, 264);
    raise(s.root.middlegame_patterns[f][t] >= 1, 304);
    raise(s.root.pawn_play[f][t] >= 1, 360);
    raise(s.root.queen_trap[f][t], 192);
    raise(s.root.early_queen_raid[f][t] >= 1, s.root.early_queen_raid[f][t]);
    return cap;
}

// The recognisers that make a move a knowledge move, whose bonus counts even
// in a mate-score window.
constexpr RR KnowledgeRecognisers[] = {
    RR::BishopTakesKnightNearKing,          RR::KnightAttacksCastledKingShelter,
    RR::PawnDoublePushFormsRam,             RR::PawnLeverTwoPawnsOrKingShelter,
    RR::WingPawnPushWithStableCentre,       RR::CentralPawnPushGainsOutposts,
    RR::QueenApproachesEnemyKingZone,       RR::KnightSupportsBishopTradeOffer,
    RR::KnightControlsPasserStopSquare,     RR::MinorTakesBishopCheckingCastledKing,
    RR::MinorCaptureAttacksLoosePawns,      RR::RookTakesMinorSequenceHoldsMaterial,
    RR::EvenTradeRecaptureDamageScore,      RR::QueenFormsBatteryOrDoubleAttack,
    RR::BishopTradeOfferWithPawnRecapture,  RR::KnightAdvanceSurvivesQueenReply,
    RR::BishopVsKnightPawnFixingPush,       RR::PawnPushDeniesMinorSquares,
    RR::FlankDoublePushBesideEnemyPawn,     RR::RookPawnDoublePushAwayFromKing,
    RR::MinorMoveDeniesKnightSquares,       RR::KnightMovePreparesFork,
    RR::CentralPawnExchangeOpensFileForRook, RR::OpeningMinorTakesCentralPawn,
};

// True when any root flag, positive counter, central step or listed recogniser marks the move.
// Only such moves keep their knowledge bonus inside a mate-score window.
bool has_knowledge_feature(const Searcher& s, const RootResults& r, int f, int t) {
    if (s.root.pawn_discovered_attack[f][t] || s.root.pawn_capture_wins[f][t] || s.root.forcing_threat[f][t] ||
        s.root.feature_fired[f][t] || s.root.shelter_knight[f][t] || s.root.central_advance[f][t] ||
        s.root.pawn_fork_regain[f][t] || s.root.queen_trap[f][t])
        return true;
    if (s.root.pawn_capture_lines[f][t] > 0 || s.root.minor_exchange_fork[f][t] > 0 ||
        s.root.middlegame_patterns[f][t] > 0 || s.root.pawn_play[f][t] > 0 || s.root.early_queen_raid[f][t] > 0 ||
        s.root.queen_trade_structure[f][t] > 0)
        return true;
    if (r.central_step >= 1) return true;
    for (const RR k : KnowledgeRecognisers)
        if (r.fires(k)) return true;
    return false;
}

}  // namespace

// Only nodes of depth 3 to 6 are extended, and some terms stop at 5. A central step to the fourth
// rank counts 2, and the other terms count 1 each.
int recogniser_root_extension(const Searcher& s, const Position& pos, const Move& m, int nd) {
    if (nd < 3 || nd > 6) return 0;
    const RootResults r(s, pos, m);
    int d = 0;
    if (r.fires(RR::BishopTakesKnightNearKing) && nd <= 5) d += 1;
    if (r.fires(RR::KnightAttacksCastledKingShelter)) d += 1;
    if (r.fires(RR::PawnDoublePushFormsRam) && nd <= 5) d += 1;
    if (r.fires(RR::PawnLeverTwoPawnsOrKingShelter)) d += 1;
    if (r.fires(RR::MinorMoveDeniesKnightSquares) && nd <= 5) d += 1;
    if (r[RR::PawnPushAttacksPieceOrOpensLine] > 255) d += 1;
    if (r.central_step >= 1) d += 2;
    if (r.fires(RR::RookPawnDoublePushAwayFromKing)) d += 1;
    if (r.fires(RR::OpeningMinorTakesCentralPawn)) d += 1;
    return d;
}

// Worked: a value of 300 against a cap of 180 yields 180, a value of -500 stays -500, and a value
// of -1200 is floored at -900. The cap limits bonuses only, never penalties.
int recogniser_root_bonus(const Searcher& s, const Position& pos, const Move& m, int nd, int alpha, int beta,
                          bool order_flag) {
    const int f = m.from, t = m.to;
    const RootResults r(s, pos, m);
    // The knowledge of the move, its tactical correction and its centre.
    int adjust = s.root.tactical_adjust[f][t];
    // A negative tactical correction is forgiven at depth 4 and above when the move is also a
    // strong tactic.
    if (adjust < 0 && nd >= 4 && s.root.strong_tactic[f][t]) adjust = 0;
    const bool narrow = !is_mate_score(alpha, SearchMateBound) && !is_mate_score(beta, SearchMateBound);
    // With neither bound a mate score, every move gets its knowledge bonus; otherwise only moves
    // with a knowledge feature do.
    const int knowledge = has_knowledge_feature(s, r, f, t) || narrow ? s.root.knowledge_bonus[f][t] : 0;
    const int v = r.centre_penalty + adjust + knowledge;
    // The cap the move's ideas allow.
    int cap = std::max(root_bonus_base(s, r, f, t), root_feature_cap(s, r, f, t));
    // A queen trade that shapes the structure may always reach at least 144.
    if (s.root.queen_trade_structure[f][t] >= 1 && cap <= 143) cap = 144;
    const bool quiet = !is_capture(pos, m) && !m.promotion && !gives_check(pos, m);
    // When some pawn capture at the root wins 80 or more by exchange, a quiet move with no order
    // flag, threat or follow-up gain is held to 48.
    if (quiet && !order_flag && !s.root.forcing_threat[f][t] && s.root.follow_up_gain[f][t] == 0 &&
        s.root.best_pawn_capture_see >= 80)
        cap = std::min(cap, 48);
    // A bonus within its cap; a penalty floored.
    return v < -900 ? -900 : std::min(v, cap);
}

// Below depth 4 no recogniser asks for a full window; from depth 4, any of six listed recognisers
// does.
bool recogniser_root_full_window(const Searcher& s, const Position& pos, const Move& m, int nd) {
    if (nd < 4) return false;
    const RootResults r(s, pos, m);
    return r.fires(RR::KnightSupportsBishopTradeOffer) || r.fires(RR::EvenTradeRecaptureDamageScore) ||
           r.fires(RR::QueenFormsBatteryOrDoubleAttack) || r.fires(RR::BishopTradeOfferWithPawnRecapture) ||
           r.fires(RR::KnightAdvanceSurvivesQueenReply) || r.fires(RR::BishopVsKnightPawnFixingPush);
}

// Uses the recorded fork-preparation score when the root pass kept one; otherwise it computes the
// score now.
int recogniser_root_fork_preparation(const Searcher& s, const Position& pos, const Move& m) {
    if (const RootMoveRecord* record = s.root.record(m))
        return record->results[RR::KnightMovePreparesFork];
    return knight_move_prepares_fork(pos, m);
}

bool recogniser_push_creates_passer(const Position& pos, const Move& move) {
    return pawn_push_creates_passer(pos, move);
}

}  // namespace tavofish
