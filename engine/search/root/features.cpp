/*
 * Looks up a judge for each root recogniser and decides which judges are run for a root move. It
 * then turns their results into the values the root move order reads. ask_root_recognisers fills a
 * RootRecogniserResults for one move, gating each judge by root_call_condition and
 * root_recogniser_asked. Those results feed root_raw_values, root_feature_summary,
 * root_outpost_values and root_outpost_flags, and root_order_sum, whose weighted total
 * root_order_bonus_of clamps into the bonus range. The judge table is built once, on the first
 * call of root_judges, and is shared by every later call. Both this table and RootFeatureRows are
 * read by index, so the order of their entries is part of their meaning.
 */
#include "engine/search/root/features.h"

#include <algorithm>

#include "engine/knowledge/catalogue.h"

namespace tavofish {

// One name per recogniser, in the order of the RootRecogniser values: root_judges finds the judge
// for index i by the i-th name, and callers index the judges by static_cast<int>(r). A name placed
// out of order therefore hands a recogniser another recogniser's judge without any error.
const std::array<const char*, RootRecogniserCount> RootRecogniserNames = {
    "rook_joins_rook_on_open_file",
    "pawn_ram_push_knight_outpost_score",
    "central_pawn_push_gains_outposts",
    "wing_pawn_push_with_stable_centre",
    "pawn_push_denies_minor_squares",
    "flank_double_push_beside_enemy_pawn",
    "rook_pawn_double_push_away_from_king",
    "pawn_double_push_blocks_enemy_pawn",
    "bishop_offers_trade_to_bishop_pair",
    "knight_supports_bishop_trade_offer",
    "knight_controls_passer_stop_square",
    "knight_move_prepares_fork",
    "knight_offer_opens_line",
    "central_pawn_exchange_opens_file_for_rook",
    "central_pawn_capture_opens_minor_lines",
    "minor_exchange_answered_by_pawn_fork",
    "multi_pattern_middlegame_bonus",
    "pawn_push_attacks_piece_or_opens_line",
    "flank_pawn_push_exposes_minor",
    "knight_route_to_pawn_chain_support",
    "knight_retreat_unblocks_bishop_pawn",
    "knight_move_attacks_pawns_and_minor",
    "central_pawn_push_exchange_sequence",
    "late_minor_development_bonus",
    "opening_minor_development_bonus",
    "opening_minor_develops_before_queen",
    "opening_pawn_push_instead_of_development",
    "repeated_minor_move_penalty",
    "premature_move_before_castling_penalty",
    "harassed_early_queen_penalty",
    "queen_regroups_on_back_rank",
    "king_steps_to_corner_under_attack",
    "opening_minor_takes_central_pawn",
    "opening_early_queen_raid",
    "queen_trade_spoils_recapturing_structure",
    "flank_pawn_push_penalty",
    "king_cover_pawn_push_score",
    "f_g_pawn_push_near_king_penalty",
    "outpost_pawn_push_vs_uncastled_king",
    "bishop_takes_knight_near_king",
    "minor_takes_bishop_checking_castled_king",
    "minor_capture_attacks_loose_pawns",
    "queen_approaches_enemy_king_zone",
    "rook_takes_minor_sequence_holds_material",
    "even_trade_recapture_damage_score",
    "queen_forms_battery_or_double_attack",
    "bishop_trade_offer_with_pawn_recapture",
    "knight_advance_survives_queen_reply",
    "bishop_vs_knight_pawn_fixing_push",
    "bishop_capture_controls_colour_centre",
    "bishop_attacks_restricted_enemy_bishop",
    "attacked_bishop_escapes_with_safe_check",
    "opening_check_blocked_by_minor",
    "attacked_bishop_retreats_keeping_pair",
    "bishop_trade_pawn_recapture_uncovers_enemy_rook",
    "flank_pawn_captures_toward_centre",
    "knight_retreat_frees_own_bishop",
    "queen_move_threatens_fork",
    "knight_development_trade_opens_rook_file",
    "central_pawn_push_exchange_line_with_queen",
    "minor_decoy_followed_by_checking_capture",
    "exchange_sacrifice_pawn_recapture_score",
    "rook_sacrifice_yields_passed_pawn",
    "knight_forks_rooks",
    "king_steps_to_guard_shelter_pawn",
    "minor_trade_draws_queen_recapture",
    "checking_knight_trade_bishop_line",
    "pawn_push_lures_bishop_into_trade",
    "knight_takes_minor_keeping_bishop_pair",
    "knight_move_threatens_checking_fork",
    "minor_grabs_pawn_with_recapture_support",
    "knight_offer_to_bishop_keeps_pair",
    "rook_takes_pawn_then_queen_wins_minor",
    "queen_trade_bishop_recapture_knight_follow_up",
    "knight_offer_to_pawn_then_bishop_wins_minor",
    "minor_offer_to_pawn_yields_connected_pawns",
    "pawn_capture_half_opens_rook_file",
    "bishop_trade_lets_rook_recapture_on_open_file",
    "minor_move_discovers_rook_attack",
    "slider_skewers_queen_to_rook",
    "slider_move_pins_piece",
    "rook_to_open_file_connected",
    "queen_joins_rook_battery",
    "pawn_move_builds_advanced_outpost",
    "pawn_push_supports_neighbour_advance",
    "rook_advances_on_file_with_rook_backing",
    "king_steps_off_file_before_pawn_exchange",
    "knight_forks_heavy_pieces_rook_backed",
    "queenless_pawn_push_attacks_minor",
    "pawn_lever_with_doubled_rooks_behind",
    "rook_offers_trade_with_recapture",
    "rook_trade_queen_recapture_met_by_rook",
    "rook_trade_leads_to_back_rank_entry",
    "minor_for_pawn_rook_recapture_creates_passer",
    "rook_open_file_attack_on_minor",
    "knight_outpost_jump_with_bishop_pair",
    "pawn_lever_damages_enemy_structure",
    "pawn_move_blocks_enemy_push",
    "rook_moves_behind_own_pawn",
    "rook_behind_advanced_passed_pawn",
    "knight_attacks_undefendable_pawn",
    "rear_knight_chosen_attacks_bishop",
    "bishop_unblocks_pawn_and_forms_battery",
    "flank_pawn_storm_push",
    "piece_move_frees_pawn_advance",
    "wing_majority_pawn_advance",
    "pawn_capture_improves_storm",
    "doubled_pawn_push_seeks_exchange",
    "minor_trade_forces_doubled_pawns",
    "pawn_push_hits_restricted_bishop",
    "minor_exchange_sequence_wins_protected_passer",
    "pawn_exchange_answers_recapture_with_lever",
    "pawn_takes_minor_opens_file_for_rook",
    "rook_pawn_push_threatens_poor_knight",
    "central_pawn_push_invites_exchange",
    "lone_knight_edge_retreat_stops_pawns",
    "rook_advance_in_rook_ending",
    "king_centralisation_in_queenless_ending",
    "knight_move_prepares_rook_mate",
    "minor_trade_draws_rook_recapture",
    "rook_takes_pawn_allows_rook_trade",
    "pawn_push_in_opposite_colour_bishops",
    "bishop_joins_pawn_near_enemy_king",
    "knight_prepares_outpost_jump_queenless",
    "queen_trade_rook_recapture_allows_rook_check",
    "pawn_capture_frees_outpost_for_knight",
    "central_pawn_push_with_bishop_and_knight",
    "bishop_hits_knight_guarding_knight_target",
    "pawn_push_prepares_knight_outpost_support",
    "central_pawn_push_unmasks_bishop",
    "rook_attacks_minor_defending_pawn",
    "minor_trade_forces_isolated_pawn",
    "pawn_push_attacks_pawn_chain",
    "opening_knight_stops_central_pawn_advance",
    "heavy_piece_supports_pawn_lever",
    "isolated_pawn_push_attacks_pawn",
    "knight_attacks_castled_king_shelter",
    "pawn_double_push_forms_ram",
    "pawn_lever_two_pawns_or_king_shelter",
    "knight_eyes_square_near_castled_king",
    "minor_move_denies_knight_squares",
    "pawn_move_knight_outpost_gain",
    "knight_move_to_outpost_queenless",
    "knight_approaches_outpost_with_targets",
    "minor_move_attacks_outpost_guard",
    "bishop_prepares_attack_on_outpost_guard",
    "rook_to_outpost_square",
    "pawn_move_supports_rook_outpost",
    "pawn_push_gains_outpost_for_minor",
};

namespace {

using Judge = int (*)(const Position&, const Move&);

// The judges behind the names, looked up once; a name without a judge
// would read 0 (the catalogue test checks that every name has one).
const std::array<Judge, RootRecogniserCount>& root_judges() {
    // A function-local static set by an immediately invoked lambda: the catalogue lookups by name
    // run only on the first call, with the thread-safe initialisation C++ gives such statics, and
    // every later call returns the same array.
    static const std::array<Judge, RootRecogniserCount> judges = [] {
        std::array<Judge, RootRecogniserCount> out{};
        for (int i = 0; i < RootRecogniserCount; ++i) {
            const RecogniserEntry* entry = recogniser_named(RootRecogniserNames[i]);
            // A name the catalogue does not know leaves a null judge; ask_root_recogniser and
            // ask_root_recognisers both read such a recogniser as 0 instead of calling it.
            out[i] = entry ? entry->judge : nullptr;
        }
        return out;
    }();
    return judges;
}

// R and X cast the two enums to the same 16-bit term field of RootOrderWeight; each row's extra
// flag tells root_order_sum which array the index belongs to, so a term must be built with the
// helper that matches its flag.
constexpr std::int16_t R(RootRecogniser r) { return static_cast<std::int16_t>(r); }
constexpr std::int16_t X(RootOrderExtra e) { return static_cast<std::int16_t>(e); }

// The order bonus: each row's result times its weight; a term named in
// several sums of a weight has a row per sum.
constexpr RootOrderWeight OrderWeights[] = {
    {X(RootOrderExtra::CentralPawnAdvanceScore), true, 1400},
    {R(RootRecogniser::RookJoinsRookOnOpenFile), false, 2500},
    {R(RootRecogniser::PawnRamPushKnightOutpostScore), false, 2500},
    {R(RootRecogniser::RookPawnDoublePushAwayFromKing), false, 2300},
    {R(RootRecogniser::OpeningPawnPushInsteadOfDevelopment), false, -1600},
    {R(RootRecogniser::KingStepsToCornerUnderAttack), false, -1000},
    {R(RootRecogniser::OutpostPawnPushVsUncastledKing), false, 500},
    {R(RootRecogniser::EvenTradeRecaptureDamageScore), false, 4200},
    {R(RootRecogniser::RookTakesMinorSequenceHoldsMaterial), false, 4200},
    {R(RootRecogniser::QueenMoveThreatensFork), false, 4200},
    {R(RootRecogniser::KnightDevelopmentTradeOpensRookFile), false, 4200},
    {R(RootRecogniser::BishopVsKnightPawnFixingPush), false, 3000},
    {R(RootRecogniser::KnightMoveAttacksPawnsAndMinor), false, 3000},
    {R(RootRecogniser::OpeningMinorDevelopmentBonus), false, 3000},
    {R(RootRecogniser::OpeningMinorDevelopsBeforeQueen), false, 3000},
    {R(RootRecogniser::CentralPawnPushExchangeLineWithQueen), false, 3000},
    {R(RootRecogniser::KingCentralisationInQueenlessEnding), false, 400},
    {R(RootRecogniser::PawnPushInOppositeColourBishops), false, 400},
    {R(RootRecogniser::QueenTradeRookRecaptureAllowsRookCheck), false, 900},
    {R(RootRecogniser::KnightOfferOpensLine), false, 800},
    {R(RootRecogniser::KnightMovePreparesRookMate), false, 800},
    {R(RootRecogniser::RookTakesPawnAllowsRookTrade), false, 800},
    {R(RootRecogniser::CentralPawnPushUnmasksBishop), false, 800},
    {R(RootRecogniser::BishopJoinsPawnNearEnemyKing), false, 700},
    {R(RootRecogniser::PawnCaptureFreesOutpostForKnight), false, 700},
    {R(RootRecogniser::CentralPawnPushWithBishopAndKnight), false, 700},
    {R(RootRecogniser::BishopHitsKnightGuardingKnightTarget), false, 700},
    {R(RootRecogniser::PawnPushPreparesKnightOutpostSupport), false, 700},
    {R(RootRecogniser::RookAttacksMinorDefendingPawn), false, 700},
    {R(RootRecogniser::FlankDoublePushBesideEnemyPawn), false, 2200},
    {R(RootRecogniser::BishopTakesKnightNearKing), false, 2200},
    {R(RootRecogniser::KnightAttacksCastledKingShelter), false, 2200},
    {R(RootRecogniser::KnightEyesSquareNearCastledKing), false, 2200},
    {R(RootRecogniser::MinorMoveDeniesKnightSquares), false, 2200},
    {R(RootRecogniser::WingPawnPushWithStableCentre), false, 2600},
    {R(RootRecogniser::PawnPushAttacksPieceOrOpensLine), false, 2600},
    {R(RootRecogniser::PawnLeverTwoPawnsOrKingShelter), false, 2600},
    {X(RootOrderExtra::OutpostGuardValue), true, 2600},
    {R(RootRecogniser::PawnDoublePushBlocksEnemyPawn), false, 2800},
    {R(RootRecogniser::FlankPawnPushExposesMinor), false, 2800},
    {R(RootRecogniser::KnightRetreatUnblocksBishopPawn), false, 2800},
    {R(RootRecogniser::KnightRetreatFreesOwnBishop), false, 2800},
    {R(RootRecogniser::PawnPushGainsOutpostForMinor), false, 2800},
    {R(RootRecogniser::CentralPawnExchangeOpensFileForRook), false, 2400},
    {R(RootRecogniser::KnightRouteToPawnChainSupport), false, 2400},
    {R(RootRecogniser::FlankPawnCapturesTowardCentre), false, 2400},
    {R(RootRecogniser::PawnDoublePushFormsRam), false, 2400},
    {X(RootOrderExtra::OutpostJumpValue), true, 2400},
    {R(RootRecogniser::PawnPushDeniesMinorSquares), false, 2400},
    {R(RootRecogniser::KnightMovePreparesFork), false, 4000},
    {R(RootRecogniser::KnightAdvanceSurvivesQueenReply), false, 4000},
    {R(RootRecogniser::AttackedBishopEscapesWithSafeCheck), false, 4000},
    {R(RootRecogniser::AttackedBishopRetreatsKeepingPair), false, 4000},
    {X(RootOrderExtra::PawnPlayPatternsBonus), true, 3800},
    {R(RootRecogniser::OpeningMinorTakesCentralPawn), false, 3200},
    {X(RootOrderExtra::CentralPawnStepToFourthRank), true, 3200},
    {X(RootOrderExtra::OutpostSupportValue), true, 3200},
    {R(RootRecogniser::CentralPawnCaptureOpensMinorLines), false, 3200},
    {R(RootRecogniser::KnightSupportsBishopTradeOffer), false, 3400},
    {R(RootRecogniser::MinorTakesBishopCheckingCastledKing), false, 3400},
    {R(RootRecogniser::MinorCaptureAttacksLoosePawns), false, 3400},
    {R(RootRecogniser::MinorExchangeAnsweredByPawnFork), false, 3400},
    {R(RootRecogniser::BishopTradeOfferWithPawnRecapture), false, 3400},
    {R(RootRecogniser::CentralPawnPushGainsOutposts), false, 3600},
    {R(RootRecogniser::KnightControlsPasserStopSquare), false, 3600},
    {R(RootRecogniser::QueenApproachesEnemyKingZone), false, 3600},
    {R(RootRecogniser::QueenFormsBatteryOrDoubleAttack), false, 3600},
    {R(RootRecogniser::BishopCaptureControlsColourCentre), false, -3600},
    {R(RootRecogniser::BishopAttacksRestrictedEnemyBishop), false, 3600},
    {R(RootRecogniser::SliderMovePinsPiece), false, 3600},
    {R(RootRecogniser::CentralPawnPushExchangeSequence), false, 3600},
    {R(RootRecogniser::MultiPatternMiddlegameBonus), false, 3600},
    {R(RootRecogniser::OpeningCheckBlockedByMinor), false, 4600},
    {R(RootRecogniser::BishopTradePawnRecaptureUncoversEnemyRook), false, -4600},
    {R(RootRecogniser::PawnExchangeAnswersRecaptureWithLever), false, 600},
    {R(RootRecogniser::PawnTakesMinorOpensFileForRook), false, 600},
    {R(RootRecogniser::RookPawnPushThreatensPoorKnight), false, 600},
    {R(RootRecogniser::CentralPawnPushInvitesExchange), false, 600},
    {R(RootRecogniser::LoneKnightEdgeRetreatStopsPawns), false, 600},
    {R(RootRecogniser::RookAdvanceInRookEnding), false, 600},
    {R(RootRecogniser::MinorTradeDrawsRookRecapture), false, 600},
    {R(RootRecogniser::KnightPreparesOutpostJumpQueenless), false, 600},
    {R(RootRecogniser::PawnPushSupportsNeighbourAdvance), false, 600},
    {R(RootRecogniser::RookAdvancesOnFileWithRookBacking), false, 600},
    {R(RootRecogniser::KingStepsOffFileBeforePawnExchange), false, 600},
    {R(RootRecogniser::KnightForksHeavyPiecesRookBacked), false, 600},
    {R(RootRecogniser::QueenlessPawnPushAttacksMinor), false, 600},
    {R(RootRecogniser::PawnLeverWithDoubledRooksBehind), false, 600},
    {R(RootRecogniser::RookOffersTradeWithRecapture), false, 600},
    {R(RootRecogniser::RookTradeQueenRecaptureMetByRook), false, 600},
    {R(RootRecogniser::RookTradeLeadsToBackRankEntry), false, 600},
    {R(RootRecogniser::MinorForPawnRookRecaptureCreatesPasser), false, 600},
    {R(RootRecogniser::RookOpenFileAttackOnMinor), false, 600},
    {R(RootRecogniser::KnightOutpostJumpWithBishopPair), false, 600},
    {R(RootRecogniser::PawnLeverDamagesEnemyStructure), false, 200},
    {R(RootRecogniser::PawnMoveBlocksEnemyPush), false, 200},
    {R(RootRecogniser::RookMovesBehindOwnPawn), false, 200},
    {R(RootRecogniser::KnightAttacksUndefendablePawn), false, 200},
    {R(RootRecogniser::RearKnightChosenAttacksBishop), false, 200},
    {R(RootRecogniser::BishopUnblocksPawnAndFormsBattery), false, 200},
    {R(RootRecogniser::FlankPawnStormPush), false, 200},
    {R(RootRecogniser::PieceMoveFreesPawnAdvance), false, 200},
    {R(RootRecogniser::WingMajorityPawnAdvance), false, 200},
    {R(RootRecogniser::PawnCaptureImprovesStorm), false, 200},
    {R(RootRecogniser::DoubledPawnPushSeeksExchange), false, 200},
    {R(RootRecogniser::MinorTradeForcesIsolatedPawn), false, 200},
    {R(RootRecogniser::PawnPushAttacksPawnChain), false, 200},
    {R(RootRecogniser::OpeningKnightStopsCentralPawnAdvance), false, 200},
    {R(RootRecogniser::HeavyPieceSupportsPawnLever), false, 200},
    {R(RootRecogniser::IsolatedPawnPushAttacksPawn), false, 200},
    {X(RootOrderExtra::MinorCaptureOpensLineToOwnKing), true, -1200},
    {X(RootOrderExtra::MoveLeavesKingSidePieceToQueen), true, -1200},
    {X(RootOrderExtra::RookTradePenaltyWhenBehind), true, -1200},
    {X(RootOrderExtra::CentralPawnThreatAfterMove), true, -1200},
    {R(RootRecogniser::RepeatedMinorMovePenalty), false, -1200},
    {R(RootRecogniser::QueenRegroupsOnBackRank), false, -1200},
};

}  // namespace

// Names the gate root_recogniser_asked tests before a recogniser's judge runs; every recogniser
// not listed here falls to Always and is asked for every move.
RootCallCondition root_call_condition(RootRecogniser r) {
    using enum RootRecogniser;
    switch (r) {
        case QueenRegroupsOnBackRank:
        case KingStepsToCornerUnderAttack: return RootCallCondition::NoDynamicChoiceWithMaterial;
        case RookOffersTradeWithRecapture: return RootCallCondition::NoCheckingTactic;
        case PawnLeverDamagesEnemyStructure:
        case PawnMoveBlocksEnemyPush:
        case RookMovesBehindOwnPawn:
        case RearKnightChosenAttacksBishop:
        case BishopUnblocksPawnAndFormsBattery:
        case PieceMoveFreesPawnAdvance:
        case WingMajorityPawnAdvance:
        case PawnCaptureImprovesStorm:
        case MinorTradeForcesIsolatedPawn: return RootCallCondition::NoQuietTactic;
        case KnightAttacksUndefendablePawn: return RootCallCondition::QuietPawnTarget;
        case FlankPawnStormPush: return RootCallCondition::NoQuietTacticCalm;
        case PawnPushAttacksPawnChain: return RootCallCondition::WingPawnChain;
        case OpeningKnightStopsCentralPawnAdvance:
        case HeavyPieceSupportsPawnLever: return RootCallCondition::NoQuietTacticSafe;
        case IsolatedPawnPushAttacksPawn: return RootCallCondition::NoQuietTacticOwnGainAhead;
        case KnightEyesSquareNearCastledKing: return RootCallCondition::DynamicAssessment;
        default: return RootCallCondition::Always;
    }
}

// True when the move's context lets recogniser r be asked. e is the value in
// best_enemy_capture_after and o the value in best_own_capture_after_null; the gates compare them
// with fixed thresholds (100) or with each other. For example, NoQuietTacticSafe with no quiet
// tactic asks the judge when e is 100 but not when e is 101.
bool root_recogniser_asked(RootRecogniser r, const RootMoveContext& ctx, const Move& m) {
    const int e = ctx.facts.best_enemy_capture_after;
    const int o = ctx.facts.best_own_capture_after_null;
    const bool quiet_free = !ctx.quiet_tactic_available;
    switch (root_call_condition(r)) {
        case RootCallCondition::Always: return true;
        case RootCallCondition::NoDynamicChoiceWithMaterial:
            return !(ctx.has_choice && ctx.dynamic && ctx.material >= 1);
        case RootCallCondition::NoCheckingTactic: return !ctx.checking_tactic_available;
        case RootCallCondition::NoQuietTactic: return quiet_free;
        case RootCallCondition::QuietPawnTarget:
            return !ctx.safe_pawn_trade_available && o <= 100 && (quiet_free || ctx.facts.knight_fork);
        case RootCallCondition::NoQuietTacticCalm: return quiet_free && o <= 100;
        case RootCallCondition::WingPawnChain: {
            // The low three bits of the from square give its file, so files 0, 1, 6 and 7 count as
            // wings: a from square of 8 gives file 0 and passes, 12 gives file 4 and does not.
            const int file = m.from & 7;
            return quiet_free && o >= e && (file <= 1 || file >= 6);
        }
        case RootCallCondition::NoQuietTacticSafe: return quiet_free && e <= 100;
        case RootCallCondition::NoQuietTacticOwnGainAhead: return quiet_free && o >= e;
        case RootCallCondition::DynamicAssessment: return ctx.dynamic;
    }
    // Reached only by a condition value that no case names; such a value asks the recogniser
    // rather than silencing it.
    return true;
}

// Asks one recogniser directly, without the call-condition gate; a recogniser with no judge reads
// 0.
int ask_root_recogniser(RootRecogniser r, const Position& root, const Move& m) {
    const Judge judge = root_judges()[static_cast<int>(r)];
    return judge ? judge(root, m) : 0;
}

// Writes every entry of out.value, so nothing from an earlier move survives. A recogniser without
// a judge, or one its gate does not ask, reads 0, the same value a judge may return itself, so
// readers cannot tell a silent recogniser from a zero verdict.
void ask_root_recognisers(const Position& root, const Move& m, const RootMoveContext& ctx,
                          RootRecogniserResults& out) {
    const auto& judges = root_judges();
    for (int i = 0; i < RootRecogniserCount; ++i) {
        const auto r = static_cast<RootRecogniser>(i);
        out.value[i] = judges[i] && root_recogniser_asked(r, ctx, m) ? judges[i](root, m) : 0;
    }
}

// Copies five results unchanged, with no threshold or weight, for callers that use the recogniser
// values as they are.
RootRawValues root_raw_values(const RootRecogniserResults& r) {
    RootRawValues v;
    v.pawn_capture_lines = r[RootRecogniser::CentralPawnCaptureOpensMinorLines];
    v.minor_exchange_fork = r[RootRecogniser::MinorExchangeAnsweredByPawnFork];
    v.middlegame_patterns = r[RootRecogniser::MultiPatternMiddlegameBonus];
    v.early_queen_raid = r[RootRecogniser::OpeningEarlyQueenRaid];
    v.queen_trade_structure = r[RootRecogniser::QueenTradeSpoilsRecapturingStructure];
    return v;
}

// One row per root feature, giving its recogniser, the test that makes it fire, the level it
// contributes and whether it only raises the level. The row index is the feature's number:
// root_feature_summary tests rows 7 and 8 by index, so rows cannot be moved. Rows 47, 72 and 75
// use Never with level 0 and never fire.
const std::array<RootFeatureRow, RootFeatureCount> RootFeatureRows = {{
    {RootRecogniser::BishopAttacksRestrictedEnemyBishop, FeatureTest::Positive, 192, false},  // 0
    {RootRecogniser::AttackedBishopEscapesWithSafeCheck, FeatureTest::NonZero, 208, false},  // 1
    {RootRecogniser::OpeningCheckBlockedByMinor, FeatureTest::Positive, 240, false},  // 2
    {RootRecogniser::AttackedBishopRetreatsKeepingPair, FeatureTest::Positive, 224, false},  // 3
    {RootRecogniser::FlankPawnCapturesTowardCentre, FeatureTest::NonZero, 128, false},  // 4
    {RootRecogniser::KnightRetreatFreesOwnBishop, FeatureTest::NonZero, 144, false},  // 5
    {RootRecogniser::QueenMoveThreatensFork, FeatureTest::Positive, 240, false},  // 6
    {RootRecogniser::KnightDevelopmentTradeOpensRookFile, FeatureTest::Positive, 384, false},  // 7
    {RootRecogniser::CentralPawnPushExchangeLineWithQueen, FeatureTest::Positive, 112, false},  // 8
    {RootRecogniser::MinorDecoyFollowedByCheckingCapture, FeatureTest::Positive, 192, false},  // 9
    {RootRecogniser::ExchangeSacrificePawnRecaptureScore, FeatureTest::Positive, 320, false},  // 10
    {RootRecogniser::RookSacrificeYieldsPassedPawn, FeatureTest::Positive, 304, false},  // 11
    {RootRecogniser::KnightForksRooks, FeatureTest::Positive, 240, false},  // 12
    {RootRecogniser::KingStepsToGuardShelterPawn, FeatureTest::Positive, 240, false},  // 13
    {RootRecogniser::MinorTradeDrawsQueenRecapture, FeatureTest::Positive, 224, false},  // 14
    {RootRecogniser::CheckingKnightTradeBishopLine, FeatureTest::Positive, 256, false},  // 15
    {RootRecogniser::PawnPushLuresBishopIntoTrade, FeatureTest::Positive, 192, false},  // 16
    {RootRecogniser::KnightTakesMinorKeepingBishopPair, FeatureTest::Positive, 192, false},  // 17
    {RootRecogniser::KnightMoveThreatensCheckingFork, FeatureTest::NonZero, 256, false},  // 18
    {RootRecogniser::MinorGrabsPawnWithRecaptureSupport, FeatureTest::Positive, 304, false},  // 19
    {RootRecogniser::KnightOfferToBishopKeepsPair, FeatureTest::Positive, 336, false},  // 20
    {RootRecogniser::RookTakesPawnThenQueenWinsMinor, FeatureTest::Positive, 320, false},  // 21
    {RootRecogniser::QueenTradeBishopRecaptureKnightFollowUp, FeatureTest::Positive, 224, false},  // 22
    {RootRecogniser::KnightOfferToPawnThenBishopWinsMinor, FeatureTest::Positive, 256, false},  // 23
    {RootRecogniser::MinorOfferToPawnYieldsConnectedPawns, FeatureTest::Positive, 336, false},  // 24
    {RootRecogniser::PawnCaptureHalfOpensRookFile, FeatureTest::NonZero, 240, false},  // 25
    {RootRecogniser::BishopTradeLetsRookRecaptureOnOpenFile, FeatureTest::NonZero, 272, false},  // 26
    {RootRecogniser::MinorMoveDiscoversRookAttack, FeatureTest::Positive, 288, false},  // 27
    {RootRecogniser::SliderSkewersQueenToRook, FeatureTest::Positive, 480, false},  // 28
    {RootRecogniser::RookToOpenFileConnected, FeatureTest::NonZero, 384, false},  // 29
    {RootRecogniser::QueenJoinsRookBattery, FeatureTest::NonZero, 160, false},  // 30
    {RootRecogniser::PawnMoveBuildsAdvancedOutpost, FeatureTest::Positive, 288, false},  // 31
    {RootRecogniser::PawnPushSupportsNeighbourAdvance, FeatureTest::Positive, 224, false},  // 32
    {RootRecogniser::RookAdvancesOnFileWithRookBacking, FeatureTest::Positive, 256, false},  // 33
    {RootRecogniser::KingStepsOffFileBeforePawnExchange, FeatureTest::Positive, 160, false},  // 34
    {RootRecogniser::KnightForksHeavyPiecesRookBacked, FeatureTest::Positive, 448, false},  // 35
    {RootRecogniser::QueenlessPawnPushAttacksMinor, FeatureTest::Positive, 448, false},  // 36
    {RootRecogniser::PawnLeverWithDoubledRooksBehind, FeatureTest::Positive, 336, false},  // 37
    {RootRecogniser::RookOffersTradeWithRecapture, FeatureTest::Positive, 512, false},  // 38
    {RootRecogniser::RookTradeQueenRecaptureMetByRook, FeatureTest::Positive, 448, false},  // 39
    {RootRecogniser::RookTradeLeadsToBackRankEntry, FeatureTest::Positive, 416, false},  // 40
    {RootRecogniser::MinorForPawnRookRecaptureCreatesPasser, FeatureTest::Positive, 432, false},  // 41
    {RootRecogniser::RookOpenFileAttackOnMinor, FeatureTest::Positive, 352, false},  // 42
    {RootRecogniser::KnightOutpostJumpWithBishopPair, FeatureTest::Positive, 512, false},  // 43
    {RootRecogniser::PieceMoveFreesPawnAdvance, FeatureTest::Positive, 272, false},  // 44
    {RootRecogniser::WingMajorityPawnAdvance, FeatureTest::NonZero, 176, false},  // 45
    {RootRecogniser::PawnCaptureImprovesStorm, FeatureTest::Positive, 192, false},  // 46
    {RootRecogniser::RookJoinsRookOnOpenFile, FeatureTest::Never, 0, false},  // 47: unused
    {RootRecogniser::DoubledPawnPushSeeksExchange, FeatureTest::Positive, 240, false},  // 48
    {RootRecogniser::MinorTradeForcesDoubledPawns, FeatureTest::Positive, 304, false},  // 49
    {RootRecogniser::PawnPushHitsRestrictedBishop, FeatureTest::Positive, 368, false},  // 50
    {RootRecogniser::MinorExchangeSequenceWinsProtectedPasser, FeatureTest::Positive, 384, false},  // 51
    {RootRecogniser::PawnExchangeAnswersRecaptureWithLever, FeatureTest::Positive, 608, false},  // 52
    {RootRecogniser::PawnTakesMinorOpensFileForRook, FeatureTest::Positive, 400, false},  // 53
    {RootRecogniser::RookPawnPushThreatensPoorKnight, FeatureTest::NonZero, 400, false},  // 54
    {RootRecogniser::CentralPawnPushInvitesExchange, FeatureTest::Positive, 416, false},  // 55
    {RootRecogniser::LoneKnightEdgeRetreatStopsPawns, FeatureTest::Positive, 608, false},  // 56
    {RootRecogniser::RookAdvanceInRookEnding, FeatureTest::Positive, 384, false},  // 57
    {RootRecogniser::KingCentralisationInQueenlessEnding, FeatureTest::Positive, 192, false},  // 58
    {RootRecogniser::KnightMovePreparesRookMate, FeatureTest::Positive, 640, false},  // 59
    {RootRecogniser::MinorTradeDrawsRookRecapture, FeatureTest::Positive, 416, false},  // 60
    {RootRecogniser::RookTakesPawnAllowsRookTrade, FeatureTest::Positive, 480, false},  // 61
    {RootRecogniser::PawnPushInOppositeColourBishops, FeatureTest::Positive, 256, false},  // 62
    {RootRecogniser::BishopJoinsPawnNearEnemyKing, FeatureTest::Positive, 448, false},  // 63
    {RootRecogniser::KnightPreparesOutpostJumpQueenless, FeatureTest::Positive, 384, false},  // 64
    {RootRecogniser::QueenTradeRookRecaptureAllowsRookCheck, FeatureTest::Positive, 640, false},  // 65
    {RootRecogniser::PawnCaptureFreesOutpostForKnight, FeatureTest::NonZero, 384, false},  // 66
    {RootRecogniser::CentralPawnPushWithBishopAndKnight, FeatureTest::Positive, 448, false},  // 67
    {RootRecogniser::BishopHitsKnightGuardingKnightTarget, FeatureTest::NonZero, 400, false},  // 68
    {RootRecogniser::PawnPushPreparesKnightOutpostSupport, FeatureTest::Positive, 448, false},  // 69
    {RootRecogniser::CentralPawnPushUnmasksBishop, FeatureTest::Positive, 576, true},  // 70
    {RootRecogniser::RookAttacksMinorDefendingPawn, FeatureTest::Positive, 448, true},  // 71
    {RootRecogniser::RookJoinsRookOnOpenFile, FeatureTest::Never, 0, false},  // 72: unused
    {RootRecogniser::MinorTradeForcesIsolatedPawn, FeatureTest::NonZero, 256, true},  // 73
    {RootRecogniser::PawnPushAttacksPawnChain, FeatureTest::Positive, 320, false},  // 74
    {RootRecogniser::RookJoinsRookOnOpenFile, FeatureTest::Never, 0, false},  // 75: unused
    {RootRecogniser::OpeningKnightStopsCentralPawnAdvance, FeatureTest::Positive, 288, false},  // 76
    {RootRecogniser::HeavyPieceSupportsPawnLever, FeatureTest::Positive, 320, false},  // 77
    {RootRecogniser::IsolatedPawnPushAttacksPawn, FeatureTest::Positive, 320, false},  // 78
}};

// Reads every row: level becomes the highest level among the rows that fire, and fired is set by
// any firing row without level_only. For example, if rows 6 (240) and 70 (576, level_only) fire,
// level is 576 and fired is set through row 6; if row 70 fires alone, level is still 576 but fired
// is left as it was.
RootFeatureSummary root_feature_summary(const RootRecogniserResults& r) {
    RootFeatureSummary s;
    for (int i = 0; i < RootFeatureCount; ++i) {
        const RootFeatureRow& row = RootFeatureRows[i];
        const int v = r[row.recogniser];
        // Positive needs a result of at least 1, NonZero accepts any nonzero result including a
        // negative one, and Never, like any other test, yields false.
        const bool fires = row.test == FeatureTest::Positive  ? v >= 1
                           : row.test == FeatureTest::NonZero ? v != 0
                                                              : false;
        if (!fires) continue;
        s.level = std::max<std::int32_t>(s.level, row.level);
        if (!row.level_only) s.fired = true;
        // Rows 7 and 8 are KnightDevelopmentTradeOpensRookFile and
        // CentralPawnPushExchangeLineWithQueen; a firing row also marks its own flag, besides
        // raising the level.
        if (i == 7) s.rook_file_trade = true;
        if (i == 8) s.queen_line_push = true;
    }
    return s;
}

// Each value is the largest of the results that feed it: jump takes two knight recognisers and a
// pawn term, guard and support take two recognisers each.
RootOutpostValues root_outpost_values(const RootRecogniserResults& r, const Move& m, bool mover_white) {
    using enum RootRecogniser;
    RootOutpostValues v;
    const int pawn_gain = r[PawnMoveKnightOutpostGain];
    // The pawn term counts only a gain of at least 20 from a square at relative rank 2 or higher,
    // and is then four times the gain. A gain of 25 from rank 3 gives 100; a gain of 19 gives 0 on
    // any rank. Since this term is never negative, jump is never below 0.
    const int pawn_term = pawn_gain >= 20 && relative_rank(m.from, mover_white) >= 2 ? 4 * pawn_gain : 0;
    v.jump = std::max({r[KnightMoveToOutpostQueenless], r[KnightApproachesOutpostWithTargets], pawn_term});
    v.guard = std::max(r[MinorMoveAttacksOutpostGuard], r[BishopPreparesAttackOnOutpostGuard]);
    v.support = std::max(r[RookToOutpostSquare], r[PawnMoveSupportsRookOutpost]);
    return v;
}

// Outpost flags for one move. With jump of at least 1 and e at most 100, the three outpost flags
// follow their values alone. With a larger e, the jump needs o to beat e by 100 and guard and
// support need o at least e. For example, e = 300 and o = 350 leaves outpost_jump false, since it
// would need 400, while guard can still be set.
RootOutpostFlags root_outpost_flags(const RootRecogniserResults& r, const RootOutpostValues& v,
                                    const MoveFacts& f) {
    const int e = f.best_enemy_capture_after;
    const int o = f.best_own_capture_after_null;
    RootOutpostFlags flags;
    flags.shelter_knight = r[RootRecogniser::KnightEyesSquareNearCastledKing] >= 1 && e <= 100;
    if (v.jump >= 1) {
        if (e <= 100) {
            flags.outpost_jump = true;
            // guard must be positive while support only needs to be nonzero, so a negative support
            // value still sets outpost_support.
            flags.outpost_guard = v.guard > 0;
            flags.outpost_support = v.support != 0;
        } else {
            flags.outpost_jump = o >= e + 100;
            flags.outpost_guard = v.guard >= 1 && o >= e;
            flags.outpost_support = v.support != 0 && o >= e;
        }
    } else {
        // Without a jump, outpost_jump keeps its default and guard and support need a safe move: e
        // at most 100, or o at least e.
        const bool safe = e <= 100 || o >= e;
        flags.outpost_guard = v.guard > 0 && safe;
        flags.outpost_support = v.support != 0 && safe;
    }
    // shelter_knight and outpost_push are set independently of the jump value, each requiring its
    // recogniser to give at least 1 and e at most 100.
    flags.outpost_push = r[RootRecogniser::PawnPushGainsOutpostForMinor] >= 1 && e <= 100;
    return flags;
}

// True as soon as any forcing fact holds, so the order of the tests does not change the answer. A
// pin counts only together with a hanging enemy piece, o at least 80 and e at most 100. A capture
// counts with see at least 80, and any move counts once best_own_capture_after_null reaches 320.
bool root_move_forcing(const MoveFacts& f) {
    if (f.gives_check || f.threatens_mate || f.knight_fork || f.prepares_pawn_fork ||
        f.pawn_push_uncovers_attack || f.pawn_capture_follow_up || f.line_attack)
        return true;
    if (f.forced_recapture_wins || f.has_follow_up || f.mating_follow_up || f.moved_piece_attacks ||
        f.battery_on_shelter)
        return true;
    if (f.creates_pin && f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= 80 &&
        f.best_enemy_capture_after <= 100)
        return true;
    if (f.is_capture && f.see >= 80) return true;
    return f.best_own_capture_after_null >= 320;
}

// Needs the fork-preparing recogniser to give at least 1, the line-opening result to reach 72 and
// best_enemy_capture_after to be at most 320.
bool root_knight_line(const RootRecogniserResults& r, const MoveFacts& f) {
    const auto opens = static_cast<std::uint32_t>(r[RootRecogniser::KnightOfferOpensLine]);
    return r[RootRecogniser::KnightMovePreparesFork] >= 1 && opens >= 72 && f.best_enemy_capture_after <= 320;
}

// Only a quiet pawn step counts: no capture, no promotion and an empty target square. It must
// leave an enemy piece hanging, with best_own_capture_after_null at least 220 and
// best_enemy_capture_after at most 100; a null move gives false at once.
bool root_pawn_push_threat(const Position& root, const Move& m, const MoveFacts& f) {
    if (m.is_none() || piece_kind(root.piece_on(m.from)) != 'p') return false;
    if (f.is_capture || m.promotion != 0 || root.piece_on(m.to) != 0) return false;
    return f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= 220 &&
           f.best_enemy_capture_after <= 100;
}

// Tests run in order and the first that decides returns. Any sound mark accepts the move first,
// then a prepared knight fork with e at most 100, then root_knight_line.
bool root_sound_move(const RootRecogniserResults& r, const RootMoveContext& ctx, const RootSoundMarks& marks) {
    const MoveFacts& f = ctx.facts;
    const int e = f.best_enemy_capture_after;
    if (marks.exchange_rewarded || marks.king_attack_sacrifice || marks.rook_pawn_sequence ||
        marks.pawn_capture_wins || marks.pawn_fork_regain != 0 || marks.queen_trap != 0)
        return true;
    if (r[RootRecogniser::KnightMovePreparesFork] >= 1 && e <= 100) return true;
    if (root_knight_line(r, f)) return true;
    // A pinning move is judged by this pin test alone: when it fails, the tactical test below is
    // never reached for that move.
    if (f.creates_pin) return f.best_own_capture_after_null > 79 && e <= 100 && f.leaves_opponent_piece_hanging;
    // A tactical move with e at most 100 is sound if it is quiet, or if it is a capture with a see
    // of 0 or more.
    if (ctx.tactical && e <= 100) return f.is_capture ? f.see >= 0 : true;
    return false;
}

// Exposes the fixed weight table as a read-only span over static storage, so the view stays valid
// for the whole program.
std::span<const RootOrderWeight> root_order_weights() { return OrderWeights; }

// Adds each table row's result times its weight, taking the value from in.extra or from the
// recogniser results as the row's flag says, then adds the fixed bonuses below. The 64-bit total
// keeps the large fixed bonuses and the weighted sums from overflowing before root_order_bonus_of
// clamps them.
std::int64_t root_order_sum(const RootRecogniserResults& r, const RootMoveContext& ctx, const RootOrderInputs& in) {
    const MoveFacts& f = ctx.facts;
    std::int64_t t = 0;
    for (const RootOrderWeight& w : OrderWeights) {
        const std::int64_t v = w.extra ? in.extra[w.term] : r.value[w.term];
        t += v * w.weight;
    }
    // The tactic score always enters at weight 24; a candidate score enters only for a non-forcing
    // move when ctx.has_choice is set.
    t += 24LL * tactic_score(f);
    if (ctx.has_choice && !root_move_forcing(f)) t += in.candidate_score;
    // The three mate-related bonuses exclude each other and the first fact that holds wins: a move
    // with both threatens_mate and mating_follow_up gets 160000, not 240000.
    if (f.threatens_mate)
        t += 160000;
    else if (f.mating_follow_up)
        t += 240000;
    else if (f.has_follow_up)
        t += 145000;
    // CentralPawnAdvanceScore also has a table row at weight 1400, so in a quiet choice a positive
    // score counts twice. A score of 2 adds 2800 from the table and 2400 here.
    if (ctx.has_choice && !ctx.tactical)
        t += 1200LL * std::max(0, in.extra[static_cast<int>(RootOrderExtra::CentralPawnAdvanceScore)]);
    // The second-rank rook penalty applies only while second_rank_own_capture is at most 219 and
    // the move has no follow-up.
    if (in.second_rank_own_capture <= 219 && !f.has_follow_up) t -= 1200LL * in.rook_second_rank;
    if (in.rook_pawn_sequence) t += 260000;
    if (in.knight_pawn_fork) t += 320000;
    if (in.knight_bishop_recapture) t += 180000;
    if (in.forcing_threat) t += 120000;
    if (in.movetime_set && in.pawn_push_threat) t += 160000;
    if (in.pawn_push_hazard) t -= 120000;
    // RookBehindAdvancedPassedPawn has no table row; it enters only when a move time is set, at
    // weight 600.
    if (in.movetime_set) t += 600LL * r[RootRecogniser::RookBehindAdvancedPassedPawn];
    return t;
}

// The clamp runs on the 64-bit sum before the narrowing cast, so the cast only sees values between
// RootOrderBonusMin and RootOrderBonusMax.
std::int32_t root_order_bonus_of(const RootRecogniserResults& r, const RootMoveContext& ctx,
                                 const RootOrderInputs& in) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(root_order_sum(r, ctx, in), RootOrderBonusMin,
                                                              RootOrderBonusMax));
}

}  // namespace tavofish
