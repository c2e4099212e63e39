#pragma once

// The main rule sequence of the final move choice as data: a table of rows,
// each a gate on the working state, a rule that proposes a move, the line
// that announces it and the state it updates. The runner walks the rows in
// order; a row that fires replaces the chosen move and the rows after it
// judge the new move.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "engine/board/position.h"
#include "engine/choice/choice_state.h"

namespace tavofish {

class RuleContext;

// The name of each row of the rule tables, declared in the order in which
// the rows run: the early rules, the clock-pressure rules, then the main
// sequence. A rule that runs at two places has a name for each.
enum class RuleName : unsigned char {
    // The early rules.
    CheckingSacrificeRefused,
    EarlyBishopPairKept,
    EarlyCastlingBeforeKingWalk,
    PawnTensionKept,
    // The clock-pressure rules, after a search cut short.
    ClockSafeCaptureFirst,
    ClockFragileMinorMove,
    ClockPrematurePawnChase,
    CalmThreatReduced,
    QueenTradeDeficitRefused,
    LosingPushAvoided,
    KingBroughtToSafety,
    RedeploymentAvoided,
    // The main sequence: active defence and king safety, activity, then
    // the measures of the chosen move's exposure, the material guards and
    // the development group.
    HeavyPieceTempoDefence,
    ForcingChecksDefence,
    RookShuttleAvoided,
    TwoRooksRecaptureKept,
    PieceRecaptureBeforeShieldPawn,
    AdvancedPieceExchangeBeforeChase,
    CastleOrAdvancedPawn,
    ShieldPawnQueenCounterattack,
    CastledKingBatteryBlocker,
    RooksKeptBeforeCheckingCapture,
    PoisonedWingPawnRefused,
    BackAndForthAvoided,
    PinOrForkFirst,
    FirstRankReturnRefused,
    RookBeforeQueenEntry,
    LastRookKept,
    KingShieldKept,
    ExposureMeasures,
    HeavyPieceScreenKept,
    MaterialDebt,
    PrematurePawnChase,
    OfferedPieceTaken,
    AttackedPieceSavedFirst,
    SecondPawnTempoRefused,
    CentralLiquidationRefused,
    FreeCentralPawn,
    BishopPairKept,
    CastlingBeforeKingWalk,
    RookFileUnblocked,
    SafeActivity,
    SafeActivityDebt,
    QueenKeptNearKing,
    // Then the losing capture refused on the clock, the last review of a
    // learned correction, the final material rules, the endgame groups and,
    // last of all, the defence against a forced mate.
    LosingCaptureRefused,
    AttackedMinorEvacuatedByCapture,
    HigherCalculationKept,
    BishopEdgeRetreatRefused,
    FreeQueenCapture,
    MinorKeptBeforeTwoPawns,
    SafeQueenTradeKept,
    QueenCheckWinningMaterial,
    QueenEndingKingShelter,
    InfiltratedQueenRepelled,
    PieceSavedBeforeKingWalk,
    WingBreakDelayed,
    PawnAdvancedBeforePassiveKing,
    PawnAttackedByKingDefended,
    ConnectedPawnsContained,
    KingCloserToPassedPawns,
    SafeMinorCheckWithTempo,
    KingInFrontOfProtectedPasser,
    PieceKeptWithCounterplay,
    FreePawnBeforeCalmPush,
    CaptureCheckQueenForkAvoided,
    PawnNearPromotionCaptured,
    PawnStopsKnightFork,
    ShieldPawnKeptInQueenEnding,
    DeflectionCheckWinsQueen,
    LastShieldPawnKept,
    OpeningDevelopment,
    PawnCaptureBeforeSeventhRankPush,
    QueenInterpositionAgainstChecks,
    ActiveRookCheckKept,
    LastMinorKept,
    RookTradeRaceRefused,
    ActiveRookBeforeKingWalk,
    MinorCaptureAllowingQueenCheckRefused,
    ForcedQueenActivity,
    AdvancedPassedPawnBlockaded,
    CheckBeforePromotionRace,
    PieceOfferForStrongerAttack,
    DoubleStepEnPassantRefused,
    DefensiveMinorPreferred,
    PawnChainBaseAttacked,
    ForcedMateAvoided,
};

// Gates of a row on the working state (bits).
enum RowGate : unsigned {
    // The row also runs on an imposed move (every other row needs none).
    AlsoOnForcedMove = 1u << 0,
    // No pin or fork was played by an earlier rule.
    NoPinOrForkPlayed = 1u << 1,
    // The learned correction was not accepted.
    NoLearnedCorrection = 1u << 2,
    // Opens a group of rows: the group runs only when the chosen move is
    // valid here.
    OpensGroup = 1u << 3,
    // Belongs to the group opened by an earlier row.
    InGroup = 1u << 4,
    // The safe activity rule replaced the move just before.
    AfterSafeActivity = 1u << 5,
};

// One call of the sequence: the decision's context and its working state.
struct SequenceCall {
    RuleContext& ctx;
    ChoiceState& state;
};

// What a rule proposes.
struct Proposal {
    Move move = NoMove;
    // The number the line carries (a loss or a debt in centipawns).
    int amount = 0;
    // The row's second line announces the move (for the castling-or-pawn
    // rule, a move that is not castling).
    bool other_line = false;
    // The rule refuses its own move: the row's second line is written alone,
    // the state is updated as on firing, and the chosen move stays.
    bool refused = false;
};

struct SequenceRow {
    // The row's name: tests find rows and check their order by it; nothing
    // prints it.
    RuleName rule;
    unsigned gates;
    // The rule; null for a step that only measures (see `silent`).
    Proposal (*propose)(SequenceCall&);
    // The text before the move's UCI text; "{}" stands for the amount, and
    // "{move}", when present, for the move, which then ends nothing.
    const char* line;
    // The second line (see Proposal), or null.
    const char* other_line;
    // The state update when the row fires (or refuses), or null.
    void (*fired)(SequenceCall&, const Proposal&);
    // The state update when the row runs and does not fire, or null.
    void (*silent)(SequenceCall&);
};

// Where a row's line names its move inside the text.
inline constexpr std::string_view MovePlace = "{move}";

// The text of a row's line with the amount in place of "{}".
std::string row_text(const char* line, int amount);

// Whether the row's gates let it run now.
bool row_may_run(const SequenceRow& row, const ChoiceState& state);

// Runs the rows in order over the call's chosen move.
void run_sequence(SequenceCall& call, std::span<const SequenceRow> rows);

// The main sequence, run after the early phases, imposed move or not (on an
// imposed move only the rows marked to run on one): its rows in the order of
// their names, the exposure measures between the king-shield rule and the
// heavy-piece screen, the forced-mate defence last.
inline constexpr std::size_t MainRowCount = 74;
extern const std::array<SequenceRow, MainRowCount> MainRows;

}  // namespace tavofish
