#pragma once

// The knowledge bonus of a root move: the base value that starts it, scaled
// by the playing style, the ordered rules by which the recognisers' verdicts
// raise or lower it and the tactical adjustment, and the closing rules.

#include <cstdint>
#include <span>

#include "engine/judges/move_facts.h"
#include "engine/board/position.h"
#include "engine/search/root/features.h"

namespace tavofish {

// What the base value reads of one root move and the root.
struct RootBaseInputs {
    MoveFacts facts;                 // E, S, the capture and the tactic score among them
    bool mate_motif = false;         // the root holds a mate motif
    bool tactical = false;
    bool forcing = false;
    std::int32_t style = 50;         // 25..75
    // A quiet, non-checking queen move, with opening_move_bonus and
    // opening_early_queen_raid of the move.
    bool quiet_queen_move = false;
    std::int32_t opening_move_bonus = 0;
    std::int32_t early_queen_raid = 0;
    // A pawn move without capture, to an empty square, without promotion,
    // with the outpost potential of the mover's knights before and after.
    bool quiet_pawn_push = false;
    std::int32_t outpost_potential_before = 0;
    std::int32_t outpost_potential_after = 0;
    std::int32_t prior = 0;  // move_prior_score of the move
    // score_candidate of the move, counted with a choice and a move that forces nothing.
    bool candidate_counted = false;
    std::int32_t candidate_score = 0;
    // Of the root assessment.
    bool has_choice = false;
    bool dynamic = false;
    bool simplify_when_ahead = false;
    bool queen_trade_welcome = false;
    std::int32_t material = 0;
    bool queen_takes_queen = false;  // the mover and the captured piece are queens
    bool storm_capture = false;      // a capture that keeps our pawn storm going
    std::int32_t shelter_capture_value = 0;  // pawn_capture_near_own_king of the move
    bool pawn_capture_wins = false;          // marked in root.pawn_capture_wins
};

// k: the weight of the tactic score above style 50 (1 at 51, 24 at 75).
int root_tactic_style_weight(int style);
// The scale of the move prior: 28 up to style 25, 18 at 50, 8 at 75.
int root_prior_scale(int style);
// The prior t scaled to at most the scale in size, keeping its sign.
int root_scaled_prior(int t, int style);

inline constexpr std::int32_t RootBaseFloor = -56;

// The base value of the move's knowledge bonus.
std::int32_t root_base_value(const RootBaseInputs& in);

}  // namespace tavofish

namespace tavofish {

// What the closing rules read beside the move and its facts.
struct RootClosingInputs {
    // Of the root assessment.
    bool has_choice = false;
    bool dynamic = false;
    std::int32_t king_shelter = 0;
    // The evaluations of the root and of the position after the move, each
    // for its side to move; read only for castling.
    std::int32_t root_eval = 0;
    std::int32_t child_eval = 0;
    bool rook_pawn_sequence = false;       // marked in root.rook_pawn_sequence
    std::int32_t uncovers_enemy_rook = 0;  // bishop_trade_pawn_recapture_uncovers_enemy_rook
};

// Early castling that keeps the evaluation: whether the castling rule asks
// for the evaluations (a castling move in the first moves of a full board).
bool root_castling_rule_applies(const Position& root, const Move& m, const RootClosingInputs& in);

// The closing rules, after the recogniser rules: castling early, a pawn left
// en prise, a pawn won, a pawn capture that gains a tempo, the rook and pawn
// sequence and the bishop trade that uncovers an enemy rook. `bonus` and
// `adjust` are the move's knowledge bonus and tactical adjustment;
// `material_loss` is set when the move leaves a pawn en prise.
void apply_root_closing_rules(const Position& root, const Move& m, const MoveFacts& f,
                              const RootClosingInputs& in, std::int32_t& bonus, std::int32_t& adjust,
                              bool& material_loss);

}  // namespace tavofish

// ---------------------------------------------------------------------------
// The knowledge rules
// ---------------------------------------------------------------------------

namespace tavofish {

// When a rule's value fires.
enum class RuleTest : std::uint8_t {
    Positive,         // v >= 1 (a set flag, a true verdict)
    NonZero,          // v != 0
    AtLeast,          // v >= threshold
    Below,            // v < threshold
    AtMost,           // v <= threshold
    UnsignedAtLeast,  // v read as unsigned >= threshold
};

// The further conditions of a rule, all of which must hold. E, O and S are
// the move's best enemy capture after it, our best capture were the
// opponent to pass, and its exchange value.
namespace RuleIf {
enum : std::uint32_t {
    NoMateMotif = 1u << 0,       // no root motif proves a mate
    ESafe = 1u << 1,             // E <= 100
    EBelow336 = 1u << 2,         // E < 336
    EAtMost320 = 1u << 3,        // E <= 320
    EPieceAtRisk = 1u << 4,      // 101 <= E <= 320
    SNearEven = 1u << 5,         // S >= -20
    SNotLosing = 1u << 6,        // S >= 0
    SAtLeastM25 = 1u << 7,       // S >= -25
    SAtMost100 = 1u << 8,        // S <= 100
    OAtLeastE = 1u << 9,         // O >= E
    OAtLeast500 = 1u << 10,
    OAtLeast320 = 1u << 11,
    OAtMost500 = 1u << 12,
    OAtLeast80 = 1u << 13,
    OBelow220 = 1u << 14,
    NoCheck = 1u << 15,          // the move gives no check
    NoMateThreat = 1u << 16,
    Quiet = 1u << 17,            // not a capture
    NoPromotion = 1u << 18,
    Hanging = 1u << 19,          // leaves an opponent piece hanging
    NoRookFileOpened = 1u << 20, // no root move opens a rook file by a knight trade
    NotTactical = 1u << 21,
    HasChoice = 1u << 22,        // of the root assessment
    NoFollowUp = 1u << 23,       // not has_follow_up
    KingMove = 1u << 24,
    KingActivity = 1u << 25,     // some root move activates the king in an ending
    OwnTest = 1u << 26,          // a further condition of the rule's own
};
}  // namespace RuleIf

// What a rule does to the knowledge bonus B; x and y are the row's numbers.
enum class BonusEffect : std::uint8_t {
    None,
    MaxCapAdd,        // B = max(B, min(v, x) + y)
    MaxConst,         // B = max(B, x)
    MinNegCap,        // B = min(B, -min(v, x))
    MinConst,         // B = min(B, x)
    SubValueFloor,    // B = max(B - v, x)
    SubConstFloor,    // B = max(B - x, y)
    ClampAdd,         // B = min(B, x) + y
    MaxClampedBonus,  // B = max(B, min(B, x) + y)
    MaxBonusPlusCap,  // B = max(B, min(B + v, x))
    Own,              // the rule's own effect, selected by its OwnRule
};

// What a rule does to the tactical adjustment A.
enum class AdjustEffect : std::uint8_t {
    None,
    AtLeastZero,  // A = max(A, 0): a penalty goes, a bonus stays
    Zero,         // A = 0: any earlier correction goes
    MinNegValue,  // A = min(A, -v)
    MinConst,     // A = min(A, x)
    SubCapFloor,  // A = max(A - min(v, x), -900)
    Own,          // the rule's own effect, selected by its OwnRule
};

// A value that a rule tests or reads: a recogniser's result, or an extra
// value of the pass when `extra` is set.
struct RuleValue {
    std::int16_t index;
    bool extra;
};

inline constexpr std::int32_t NoCap = 1'000'000;

// The rules with a condition or an effect of their own (RuleIf::OwnTest,
// BonusEffect::Own, AdjustEffect::Own), named by their chess idea.
enum class OwnRule : std::uint8_t {
    None,
    QueenTrapBackedBySecondPiece,         // the trap is worth more with a second piece of its kind up the board
    EvenTradeDamagingRecapture,           // the bishop for a knight, or the recapture damage
    PinLeavingPieceHanging,               // half the pin's value
    ForcingThreat,                        // more for a fork, double or discovered attack
    MiddlegamePatterns,                   // a losing capture only by a pawn with a large bonus
    PawnPlayPatterns,                     // a large pawn-play bonus is trusted and keeps A
    RookOutpostSupport,                   // more when the pawn move supports a rook outpost
    PawnRamPushKnightOutpost,             // scaled by the push against an uncastled king
    KnightMovePreparesFork,               // a step raise capped by the fork's worth
    QuietKnightOfferOpensLine,            // a small raise, negative verdicts read as large
    KnightOfferOpensLineWithPieceAtRisk,  // more with a knight line
    PawnPushAttacksPieceOrOpensLine,      // two caps by the verdict's size
    KnightAttacksPawnsAndMinor,           // safe, or our threat at least matches theirs
    KingCoverPawnPush,                    // with a trap at hand elsewhere A drops
    FlankPawnEyesUnmovedCentralPawn,      // a capped raise
    KnightMoveGainWithoutQueens,          // a knight with the minor balance off, queens gone
    ExchangeStructureBalance,             // a sound minor capture or a quiet heavy-piece move
    RookToSecondRank,                     // our own capture after it stays small
    KingZoneDefence,                      // a capped raise above the floor
    KingActivityInEnding,                 // a raise of at least 32, capped
    TwoPawnsAgainstOneEnding,             // a cut scaled by the style
    KingPawnEndingManoeuvres,             // a raise scaled by the style
    RepeatedMinorMove,                    // twice the penalty, floored
};

struct RootKnowledgeRule {
    RuleValue tested;     // the value the test reads
    RuleValue value;      // v, the value the effects read (often the tested one)
    RuleTest test;
    std::int32_t threshold;
    std::uint32_t conditions;
    BonusEffect bonus;
    std::int32_t bx, by;
    AdjustEffect adjust;
    std::int32_t ax;
    OwnRule own = OwnRule::None;  // selects the own condition and effects
};

inline constexpr int RootKnowledgeRuleCount = 171;
std::span<const RootKnowledgeRule> root_knowledge_rules();

// Everything the rules read of one root move beside its recogniser results.
struct RootRuleInputs {
    MoveFacts facts;
    char mover = 0;     // piece kind letter of the moving piece
    char captured = 0;  // piece kind letter of the captured piece, 0 for none
    bool promotion = false;
    bool mate_motif = false;
    bool tactical = false;
    bool knight_line = false;
    bool has_choice = false;
    bool no_rook_file_opened = false;
    bool king_activity_available = false;
    bool trap_available = false;
    bool no_queens = false;
    bool minor_balance_ok = true;
    std::int32_t style = 50;
    // Another own piece of the mover's kind stands at least two relative
    // ranks above the from-square and on relative rank 4 or more.
    bool queen_trap_backed = false;
    // Our best capture after the move and a pass (read with the rook on our
    // second rank).
    std::int32_t second_rank_own_capture = 0;
    std::array<std::int32_t, RootOrderExtraCount> extra{};

    std::int32_t& operator[](RootOrderExtra e) { return extra[static_cast<int>(e)]; }
    std::int32_t operator[](RootOrderExtra e) const { return extra[static_cast<int>(e)]; }
};

// Whether a rule fires on the move, its test and conditions together.
bool root_rule_fires(const RootKnowledgeRule& rule, const RootRecogniserResults& r, const RootRuleInputs& in);

// Runs the rules in order on B (the base value) and A (the adjustment the
// tactical rules left). `central_pawn_threat` receives the value that rule
// stores in root_central_pawn_threat (0 when it does not fire).
void apply_root_knowledge_rules(const RootRecogniserResults& r, const RootRuleInputs& in, std::int32_t& bonus,
                                std::int32_t& adjust, std::int32_t& central_pawn_threat);

}  // namespace tavofish
