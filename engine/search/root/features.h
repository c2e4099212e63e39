#pragma once

// What the chess knowledge says about one root move, before the first
// iteration: the raw results of the recognisers the root pass asks (some only
// under conditions that make their verdict useful), the feature levels built
// from them, the outpost and shelter flags, the sound-move verdict and the
// root order bonus. Everything here is a pure function of the root position,
// the move and the per-move values handed in, so the pass can keep one
// results record per root move and the tree read it instead of asking again.

#include <array>
#include <cstdint>
#include <span>

#include "engine/judges/move_facts.h"
#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// The recognisers the root pass asks, in the order it asks them
// ---------------------------------------------------------------------------

enum class RootRecogniser : std::uint8_t {
    RookJoinsRookOnOpenFile,
    PawnRamPushKnightOutpostScore,
    CentralPawnPushGainsOutposts,
    WingPawnPushWithStableCentre,
    PawnPushDeniesMinorSquares,
    FlankDoublePushBesideEnemyPawn,
    RookPawnDoublePushAwayFromKing,
    PawnDoublePushBlocksEnemyPawn,
    BishopOffersTradeToBishopPair,
    KnightSupportsBishopTradeOffer,
    KnightControlsPasserStopSquare,
    KnightMovePreparesFork,
    KnightOfferOpensLine,
    CentralPawnExchangeOpensFileForRook,
    CentralPawnCaptureOpensMinorLines,
    MinorExchangeAnsweredByPawnFork,
    MultiPatternMiddlegameBonus,
    PawnPushAttacksPieceOrOpensLine,
    FlankPawnPushExposesMinor,
    KnightRouteToPawnChainSupport,
    KnightRetreatUnblocksBishopPawn,
    KnightMoveAttacksPawnsAndMinor,
    CentralPawnPushExchangeSequence,
    LateMinorDevelopmentBonus,
    OpeningMinorDevelopmentBonus,
    OpeningMinorDevelopsBeforeQueen,
    OpeningPawnPushInsteadOfDevelopment,
    RepeatedMinorMovePenalty,
    PrematureMoveBeforeCastlingPenalty,
    HarassedEarlyQueenPenalty,
    QueenRegroupsOnBackRank,
    KingStepsToCornerUnderAttack,
    OpeningMinorTakesCentralPawn,
    OpeningEarlyQueenRaid,
    QueenTradeSpoilsRecapturingStructure,
    FlankPawnPushPenalty,
    KingCoverPawnPushScore,
    FGPawnPushNearKingPenalty,
    OutpostPawnPushVsUncastledKing,
    BishopTakesKnightNearKing,
    MinorTakesBishopCheckingCastledKing,
    MinorCaptureAttacksLoosePawns,
    QueenApproachesEnemyKingZone,
    RookTakesMinorSequenceHoldsMaterial,
    EvenTradeRecaptureDamageScore,
    QueenFormsBatteryOrDoubleAttack,
    BishopTradeOfferWithPawnRecapture,
    KnightAdvanceSurvivesQueenReply,
    BishopVsKnightPawnFixingPush,
    BishopCaptureControlsColourCentre,
    BishopAttacksRestrictedEnemyBishop,
    AttackedBishopEscapesWithSafeCheck,
    OpeningCheckBlockedByMinor,
    AttackedBishopRetreatsKeepingPair,
    BishopTradePawnRecaptureUncoversEnemyRook,
    FlankPawnCapturesTowardCentre,
    KnightRetreatFreesOwnBishop,
    QueenMoveThreatensFork,
    KnightDevelopmentTradeOpensRookFile,
    CentralPawnPushExchangeLineWithQueen,
    MinorDecoyFollowedByCheckingCapture,
    ExchangeSacrificePawnRecaptureScore,
    RookSacrificeYieldsPassedPawn,
    KnightForksRooks,
    KingStepsToGuardShelterPawn,
    MinorTradeDrawsQueenRecapture,
    CheckingKnightTradeBishopLine,
    PawnPushLuresBishopIntoTrade,
    KnightTakesMinorKeepingBishopPair,
    KnightMoveThreatensCheckingFork,
    MinorGrabsPawnWithRecaptureSupport,
    KnightOfferToBishopKeepsPair,
    RookTakesPawnThenQueenWinsMinor,
    QueenTradeBishopRecaptureKnightFollowUp,
    KnightOfferToPawnThenBishopWinsMinor,
    MinorOfferToPawnYieldsConnectedPawns,
    PawnCaptureHalfOpensRookFile,
    BishopTradeLetsRookRecaptureOnOpenFile,
    MinorMoveDiscoversRookAttack,
    SliderSkewersQueenToRook,
    SliderMovePinsPiece,
    RookToOpenFileConnected,
    QueenJoinsRookBattery,
    PawnMoveBuildsAdvancedOutpost,
    PawnPushSupportsNeighbourAdvance,
    RookAdvancesOnFileWithRookBacking,
    KingStepsOffFileBeforePawnExchange,
    KnightForksHeavyPiecesRookBacked,
    QueenlessPawnPushAttacksMinor,
    PawnLeverWithDoubledRooksBehind,
    RookOffersTradeWithRecapture,
    RookTradeQueenRecaptureMetByRook,
    RookTradeLeadsToBackRankEntry,
    MinorForPawnRookRecaptureCreatesPasser,
    RookOpenFileAttackOnMinor,
    KnightOutpostJumpWithBishopPair,
    PawnLeverDamagesEnemyStructure,
    PawnMoveBlocksEnemyPush,
    RookMovesBehindOwnPawn,
    RookBehindAdvancedPassedPawn,
    KnightAttacksUndefendablePawn,
    RearKnightChosenAttacksBishop,
    BishopUnblocksPawnAndFormsBattery,
    FlankPawnStormPush,
    PieceMoveFreesPawnAdvance,
    WingMajorityPawnAdvance,
    PawnCaptureImprovesStorm,
    DoubledPawnPushSeeksExchange,
    MinorTradeForcesDoubledPawns,
    PawnPushHitsRestrictedBishop,
    MinorExchangeSequenceWinsProtectedPasser,
    PawnExchangeAnswersRecaptureWithLever,
    PawnTakesMinorOpensFileForRook,
    RookPawnPushThreatensPoorKnight,
    CentralPawnPushInvitesExchange,
    LoneKnightEdgeRetreatStopsPawns,
    RookAdvanceInRookEnding,
    KingCentralisationInQueenlessEnding,
    KnightMovePreparesRookMate,
    MinorTradeDrawsRookRecapture,
    RookTakesPawnAllowsRookTrade,
    PawnPushInOppositeColourBishops,
    BishopJoinsPawnNearEnemyKing,
    KnightPreparesOutpostJumpQueenless,
    QueenTradeRookRecaptureAllowsRookCheck,
    PawnCaptureFreesOutpostForKnight,
    CentralPawnPushWithBishopAndKnight,
    BishopHitsKnightGuardingKnightTarget,
    PawnPushPreparesKnightOutpostSupport,
    CentralPawnPushUnmasksBishop,
    RookAttacksMinorDefendingPawn,
    MinorTradeForcesIsolatedPawn,
    PawnPushAttacksPawnChain,
    OpeningKnightStopsCentralPawnAdvance,
    HeavyPieceSupportsPawnLever,
    IsolatedPawnPushAttacksPawn,
    KnightAttacksCastledKingShelter,
    PawnDoublePushFormsRam,
    PawnLeverTwoPawnsOrKingShelter,
    KnightEyesSquareNearCastledKing,
    MinorMoveDeniesKnightSquares,
    PawnMoveKnightOutpostGain,
    KnightMoveToOutpostQueenless,
    KnightApproachesOutpostWithTargets,
    MinorMoveAttacksOutpostGuard,
    BishopPreparesAttackOnOutpostGuard,
    RookToOutpostSquare,
    PawnMoveSupportsRookOutpost,
    PawnPushGainsOutpostForMinor,
};

inline constexpr int RootRecogniserCount = static_cast<int>(RootRecogniser::PawnPushGainsOutpostForMinor) + 1;

// The knowledge name of each recogniser, indexed by RootRecogniser.
extern const std::array<const char*, RootRecogniserCount> RootRecogniserNames;

// The first recogniser asked only after the feature levels are built; this
// and every later one feed the outpost, shelter and order-bonus terms.
inline constexpr RootRecogniser FirstLateRootRecogniser = RootRecogniser::KnightAttacksCastledKingShelter;

// The raw results of one root move; a recogniser that was not asked reads 0.
struct RootRecogniserResults {
    std::array<std::int32_t, RootRecogniserCount> value{};

    std::int32_t operator[](RootRecogniser r) const { return value[static_cast<int>(r)]; }
    std::int32_t& operator[](RootRecogniser r) { return value[static_cast<int>(r)]; }
};

// The per-move values of the pass that decide which recognisers are asked
// and that the flags and the order bonus read.
struct RootMoveContext {
    MoveFacts facts;                         // the move's facts (E and O among them)
    bool has_choice = false;                 // of the root assessment
    bool dynamic = false;                    // of the root assessment
    std::int32_t material = 0;               // of the root assessment
    bool quiet_tactic_available = false;     // some root move is a quiet tactic
    bool checking_tactic_available = false;  // some root move is a checking tactic
    bool safe_pawn_trade_available = false;  // some root move is a safe pawn trade
    bool tactical = false;                   // this move is tactical
};

// Why a recogniser is asked only sometimes; Always for most.
enum class RootCallCondition : std::uint8_t {
    Always,
    NoDynamicChoiceWithMaterial,  // not (has_choice, dynamic and material >= 1)
    NoCheckingTactic,
    NoQuietTactic,
    QuietPawnTarget,          // no safe pawn trade, O <= 100, and no quiet tactic or a knight fork
    NoQuietTacticCalm,        // no quiet tactic and O <= 100
    WingPawnChain,            // no quiet tactic, O >= E, from-square on file a, b, g or h
    NoQuietTacticSafe,        // no quiet tactic and E <= 100
    NoQuietTacticOwnGainAhead,  // no quiet tactic and O >= E
    DynamicAssessment,
};

RootCallCondition root_call_condition(RootRecogniser r);

// Whether the pass asks the recogniser about this move.
bool root_recogniser_asked(RootRecogniser r, const RootMoveContext& ctx, const Move& m);

// Asks one recogniser about the move, whatever the conditions.
int ask_root_recogniser(RootRecogniser r, const Position& root, const Move& m);

// Asks every recogniser that the conditions allow, in order; the others read 0.
void ask_root_recognisers(const Position& root, const Move& m, const RootMoveContext& ctx,
                          RootRecogniserResults& out);

// The raw-value tables that copy one result each.
struct RootRawValues {
    std::int32_t pawn_capture_lines = 0;
    std::int32_t minor_exchange_fork = 0;
    std::int32_t middlegame_patterns = 0;
    std::int32_t early_queen_raid = 0;
    std::int32_t queen_trade_structure = 0;
};
RootRawValues root_raw_values(const RootRecogniserResults& r);

// ---------------------------------------------------------------------------
// Feature levels
// ---------------------------------------------------------------------------

enum class FeatureTest : std::uint8_t { Never, Positive, NonZero };

struct RootFeatureRow {
    RootRecogniser recogniser;  // unused when the test is Never
    FeatureTest test;
    std::int16_t level;
    bool level_only;  // raises the level without counting as a fired feature
};

inline constexpr int RootFeatureCount = 79;
extern const std::array<RootFeatureRow, RootFeatureCount> RootFeatureRows;

struct RootFeatureSummary {
    std::int32_t level = 0;  // the largest level of a fired entry
    bool fired = false;      // an entry fired that counts beyond the level
    bool rook_file_trade = false;
    bool queen_line_push = false;
};
RootFeatureSummary root_feature_summary(const RootRecogniserResults& r);

// ---------------------------------------------------------------------------
// Outposts, shelter, forcing moves and sound moves
// ---------------------------------------------------------------------------

struct RootOutpostValues {
    std::int32_t jump = 0;
    std::int32_t guard = 0;
    std::int32_t support = 0;
};
// `mover_white`: the side that makes the move.
RootOutpostValues root_outpost_values(const RootRecogniserResults& r, const Move& m, bool mover_white);

struct RootOutpostFlags {
    bool shelter_knight = false;
    bool outpost_jump = false;
    bool outpost_guard = false;
    bool outpost_support = false;
    bool outpost_push = false;
};
RootOutpostFlags root_outpost_flags(const RootRecogniserResults& r, const RootOutpostValues& v,
                                    const MoveFacts& f);

// A check, a mate threat, a fork or another move the opponent must answer.
bool root_move_forcing(const MoveFacts& f);

// A knight move that prepares a fork behind an offer that opens a line.
bool root_knight_line(const RootRecogniserResults& r, const MoveFacts& f);

// A quiet pawn push to an empty square that leaves an enemy piece hanging,
// wins at least 220 were the opponent to pass and costs little.
bool root_pawn_push_threat(const Position& root, const Move& m, const MoveFacts& f);

// The verdicts of the pass's tactical rules that make a move sound.
struct RootSoundMarks {
    bool exchange_rewarded = false;
    bool king_attack_sacrifice = false;
    bool rook_pawn_sequence = false;
    bool pawn_capture_wins = false;
    std::int32_t pawn_fork_regain = 0;  // minor_takes_pawn_regained_by_pawn_fork
    std::int32_t queen_trap = 0;        // the queen-trap result
};
bool root_sound_move(const RootRecogniserResults& r, const RootMoveContext& ctx, const RootSoundMarks& marks);

// ---------------------------------------------------------------------------
// Root order bonus
// ---------------------------------------------------------------------------

// Values the weight table and the knowledge bonus rules read beside the
// recognisers.
enum class RootOrderExtra : std::uint8_t {
    CentralPawnAdvanceScore,
    PawnPlayPatternsBonus,
    CentralPawnStepToFourthRank,
    OutpostJumpValue,
    OutpostGuardValue,
    OutpostSupportValue,
    MinorCaptureOpensLineToOwnKing,
    MoveLeavesKingSidePieceToQueen,
    RookTradePenaltyWhenBehind,
    CentralPawnThreatAfterMove,
    // Read by the knowledge bonus rules only: the verdicts of the pass's
    // tactical rules and the judges that only those rules ask.
    PawnForkRegain,                     // minor_takes_pawn_regained_by_pawn_fork
    QueenTrap,                          // the queen-trap result
    KnightPawnForkEntry,                // root.knight_pawn_fork
    KnightBishopRecaptureEntry,         // root.knight_bishop_recapture
    ForcingThreatEntry,                 // root.forcing_threat
    ShelterKnightEntry,                 // root.shelter_knight
    CentralAdvanceEntry,                // root.central_advance
    OutpostJumpEntry,                   // root.outpost_jump
    OutpostGuardEntry,                  // root.outpost_guard
    OutpostSupportEntry,                // root.outpost_support
    OutpostPushEntry,                   // root.outpost_push
    PawnPushHazardEntry,                // root.pawn_push_hazard
    FlankPawnPushEyesUnmovedCentralPawn,
    MinorMoveEvalGain,
    ExchangeStructureBalanceScore,
    MoveAllowsRookToSecondRank,
    KingMoveAllowsSafeCheck,
    PawnPushAllowsKnightFork,
    MinorMovePawnRecaptureLoss,
    MoveDefendsKingZone,
    KingActivityDeltaEnding,
    KingCatchesPassedPawn,
    TwoPawnsVsOneEndingMoveScore,
    KingPawnEndingManoeuvres,  // the four five-man king and pawn manoeuvres, summed
    PawnCaptureRecaptureHitsQueen,
    Count,
};
inline constexpr int RootOrderExtraCount = static_cast<int>(RootOrderExtra::Count);

// One term of the weight table: a recogniser, or an extra value when
// `extra` is set; its result times the signed weight joins the sum.
struct RootOrderWeight {
    std::int16_t term;  // a RootRecogniser, or a RootOrderExtra when `extra`
    bool extra;
    std::int32_t weight;
};
std::span<const RootOrderWeight> root_order_weights();

struct RootOrderInputs {
    std::array<std::int32_t, RootOrderExtraCount> extra{};
    std::int32_t candidate_score = 0;   // score_candidate, read only with a choice and a quiet move
    std::int32_t rook_second_rank = 0;  // move_allows_rook_to_second_rank
    std::int32_t second_rank_own_capture = 0;  // our best capture after the move and a pass
    bool movetime_set = false;
    bool pawn_push_threat = false;
    bool rook_pawn_sequence = false;
    bool knight_pawn_fork = false;
    bool knight_bishop_recapture = false;
    bool forcing_threat = false;
    bool pawn_push_hazard = false;

    std::int32_t& operator[](RootOrderExtra e) { return extra[static_cast<int>(e)]; }
};

inline constexpr std::int32_t RootOrderBonusMin = -60000;
inline constexpr std::int32_t RootOrderBonusMax = 350000;

// The unclamped sum and the stored bonus.
std::int64_t root_order_sum(const RootRecogniserResults& r, const RootMoveContext& ctx, const RootOrderInputs& in);
std::int32_t root_order_bonus_of(const RootRecogniserResults& r, const RootMoveContext& ctx,
                                 const RootOrderInputs& in);

}  // namespace tavofish
