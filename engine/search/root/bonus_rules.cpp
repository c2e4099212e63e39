/*
 * Scores a candidate move at the root in three parts that work only on integers. root_base_value
 * turns style, a prior and precomputed move facts into a capped base value.
 * apply_root_closing_rules adjusts a bonus and a tactical adjustment for castling, for pawn pushes
 * that walk into captures and for pawn captures. apply_root_knowledge_rules runs a fixed table in
 * which each row reads a value from the recogniser results or the extra inputs, tests it and
 * checks condition bits on the move facts, then applies one bonus effect and one adjustment effect
 * to the running values passed by reference. Rows run in table order and most effects take a max
 * or min with the current value, so a row's place decides whether a later row can override it.
 */
#include "engine/search/root/bonus_rules.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tavofish {

// Rises with style up to 75 and is flat above it, and the division truncates toward zero. Style 50
// gives (1200 - 1188) / 25 = 0, style 60 gives 252 / 25 = 10, style 75 and above give 612 / 25 =
// 24, and style 0 gives -47. root_base_value uses it both as the weight per tactic step and as the
// cap for tactical moves when style is high.
int root_tactic_style_weight(int style) { return (24 * std::min(style, 75) - 1188) / 25; }

// Falls from 28 to 8 as style rises from 25 to 75, and the two branches meet at style 25: (20 * 75
// - 500) / 50 + 8 = 28. Style 50 gives 18, and style 75 and above give 8. This is the largest size
// root_scaled_prior can return and the default cap in root_base_value.
int root_prior_scale(int style) {
    if (style < 25) return 28;
    return (20 * (100 - std::min(style, 75)) - 500) / 50 + 8;
}

// Maps a prior t onto [-scale, scale]. The size of t is clamped to 180 and scaled by scale / 180,
// with the +90 rounding half up, and the sign is applied afterwards, so t and -t give mirrored
// results. With style 50 (scale 18), t = 90 gives 1710 / 180 = 9, t = 400 gives 18 and t = -400
// gives -18.
int root_scaled_prior(int t, int style) {
    const int d = (root_prior_scale(style) * std::min(std::abs(t), 180) + 90) / 180;
    return t < 0 ? -d : d;
}

std::int32_t root_base_value(const RootBaseInputs& in) {
    // A mate motif returns 0 at once, so none of the pattern rewards or caps below apply to it.
    if (in.mate_motif) return 0;
    const MoveFacts& f = in.facts;
    const int e = f.best_enemy_capture_after;
    const int s = f.see;
    const bool high_style = in.style > 50;

    // m0 keeps only the negative part of the opening bonus. It does so only for a quiet queen move
    // that is not an early raid and leaves the opponent nothing above a pawn's worth to capture;
    // otherwise m0 is 0. Both branches start from it.
    const int m0 = in.quiet_queen_move && in.early_queen_raid <= 0 && e <= 100 ? std::min(0, in.opening_move_bonus) : 0;
    int m = m0;
    if (in.tactical) {
        // A tactical move earns tactic steps only when style is high, the move is forcing, it is
        // not a losing capture and the opponent's best capture afterwards is at most 100;
        // otherwise m stays at m0.
        if (high_style && in.forcing && !(f.is_capture && s < 0) && e <= 100) {
            const int t = tactic_score(f);
            // q counts whole steps of 1200 in the tactic score, from 0 to 12. Scores from -1199 to
            // -1 also give 0 because division truncates toward zero, so the first test only
            // matters below -1199. For example, t = 6000 gives q = 5.
            const int q = t < -1199 ? 0 : std::min(t / 1200, 12);
            // Adds q * weight / 6, rounded by the +6, so q = 0 still adds 1. With q = 5 at style
            // 75 (weight 24) it adds (120 + 6) / 6 = 21.
            m += (q * root_tactic_style_weight(in.style) + 6) / 6;
        }
    } else {
        // Only a quiet pawn push gets outpost credit: one and a half times the rise in outpost
        // potential, never negative. It is capped at 48 and subtracted from m below. Potential 10
        // before and 30 after gives o = 30.
        const int o = in.quiet_pawn_push ? 3 * std::max(0, in.outpost_potential_after - in.outpost_potential_before) / 2 : 0;
        int t = in.prior;
        // A counted candidate score adds its steps of 150, capped at 120 and floored at -80. Below
        // -12149 it is -80 outright, and from -12149 up truncation keeps the quotient at -80 or
        // more. A candidate score of 3000 adds 20.
        if (in.candidate_counted)
            t += in.candidate_score < -12149 ? -80 : std::min(in.candidate_score / 150, 120);
        // When the opponent can take 320 or more afterwards, or the move is a capture losing more
        // than 20, a positive prior is dropped while a negative one is kept.
        if (e >= 320 || (f.is_capture && s <= -21)) t = std::min(t, 0);
        // The non-tactical m is rebuilt from m0 rather than added to. It is lowered by the capped
        // outpost credit and moved by the style-scaled prior.
        m = m0 - std::min(o, 48) + root_scaled_prior(t, in.style);
    }

    // l piles fixed rewards on top of m. The flags computed here also choose the cap below, so
    // each reward is paired with its own cap.
    int l = m;
    // A queen-for-queen capture counts only with material of at least 500, the trade welcome and
    // SEE no worse than -20.
    const bool queen_trade = in.queen_takes_queen && in.material >= 500 && in.queen_trade_welcome && s >= -20;
    if (queen_trade) l += 48;
    if (in.storm_capture) l += 48;
    // The shelter reward adds the input value itself, and only for a capture that loses at most
    // 20.
    const bool shelter_capture = in.shelter_capture_value >= 1 && f.is_capture && s >= -20;
    if (shelter_capture) l += in.shelter_capture_value;
    // A follow-up counts when the opponent's best capture afterwards is at most 100, and either
    // the position is not both dynamic and one with a choice, or simplifying while ahead is
    // wanted.
    const bool follow_up =
        f.has_follow_up && e <= 100 && (!(in.has_choice && in.dynamic) || in.simplify_when_ahead);
    // A follow-up is strong only when it would capture 900 or more, material is at least 100 and
    // simplifying while ahead is wanted; a strong one adds 96 and raises the cap to 96.
    const bool strong_follow_up =
        follow_up && f.follow_up_capture_value >= 900 && in.material >= 100 && in.simplify_when_ahead;
    // An ordinary follow-up adds half the gain, kept between 24 and 48: gain 30 adds 24, gain 80
    // adds 40 and gain 200 adds 48.
    if (follow_up) l += strong_follow_up ? 96 : f.follow_up_gain < 48 ? 24 : std::min(f.follow_up_gain / 2, 48);
    // A pawn-fork set-up needs the opponent's best capture afterwards to be at most 100 and, if
    // the move is a capture, a SEE that is not negative.
    const bool pawn_fork = f.prepares_pawn_fork && e <= 100 && (!f.is_capture || s >= 0);
    if (pawn_fork) l += 24;
    const bool uncovered = f.pawn_push_uncovers_attack && e <= 100;
    if (uncovered) l += 160;
    // Winning a pawn adds 336 whenever SEE is not negative, with no test of what the opponent can
    // take afterwards.
    const bool pawn_win = s >= 0 && in.pawn_capture_wins;
    if (pawn_win) l += 336;

    int cap;
    // The cap follows the first pattern present in this order: pawn win 360, uncovered attack 168,
    // pawn fork 28, shelter capture 96, follow-up 96 or 48, queen trade or storm capture 48, a
    // tactical move at high style the tactic weight, and otherwise the prior scale. A pawn fork
    // alone with m = 10 gives l = 34, which is capped to 28 before the floor.
    if (pawn_fork || uncovered || pawn_win)
        cap = pawn_win ? 360 : uncovered ? 168 : 28;
    else if (shelter_capture)
        cap = 96;
    else if (follow_up)
        cap = strong_follow_up ? 96 : 48;
    else if (queen_trade || in.storm_capture)
        cap = 48;
    else if (high_style && in.tactical)
        cap = root_tactic_style_weight(in.style);
    else
        cap = root_prior_scale(in.style);
    // Returns min(cap, l), raised to RootBaseFloor if it falls below it.
    return std::max(RootBaseFloor, std::min(cap, l));
}

}  // namespace tavofish

#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/board/position.h"

namespace tavofish {

namespace {

// Counts occupied squares, relying on piece_on returning 0 for an empty square.
// root_castling_rule_applies turns the count into the number of men missing from 32.
int men_on_board(const Position& pos) {
    int men = 0;
    for (int sq = 0; sq < 64; ++sq) men += pos.piece_on(sq) != 0;
    return men;
}

// The largest exchange value of the side to move's captures onto `target`; 0 when none.
int best_capture_onto(const Position& pos, int target) {
    // Starting at 0 means a capture that loses material never lowers the result, so a target that
    // can only be taken at a loss reads as 0.
    int best = 0;
    // Counts only moves that land on target and capture: either the square is occupied, or the
    // move is en passant onto the empty target square.
    for (const Move& reply : legal_moves(pos))
        if (reply.to == target && (pos.piece_on(target) != 0 || (reply.flags & MoveEnPassant)))
            best = std::max(best, static_exchange_value(pos, reply));
    return best;
}

}  // namespace

// Castling qualifies only early in a game whose missing men fit the plies played, and not when the
// position is dynamic, has a choice and already has king shelter.
bool root_castling_rule_applies(const Position& root, const Move& m, const RootClosingInputs& in) {
    if (!(m.flags & MoveCastling)) return false;
    // Counts half-moves played since the standard start: fullmove 5 with Black to move gives 10 +
    // 1 - 2 = 9, and with White to move it gives 8.
    const int ply = 2 * root.fullmove_number + (root.white_to_move ? 0 : 1) - 2;
    // The rule is off after ply 19, and also when more men are missing than plies were played,
    // since each ply removes at most one man from the standard start.
    if (ply > 19 || 32 - men_on_board(root) > ply) return false;
    return !(in.has_choice && in.dynamic && in.king_shelter > 0);
}

// Works only through min and max on the outputs, except where the rook-pawn sequence resets
// adjust. The steps run in order, so that reset wipes the raises before it, while the
// uncovered-rook penalty still applies after it.
void apply_root_closing_rules(const Position& root, const Move& m, const MoveFacts& f,
                              const RootClosingInputs& in, std::int32_t& bonus, std::int32_t& adjust,
                              bool& material_loss) {
    // A none move leaves all three outputs untouched.
    if (m.is_none()) return;
    // Compares the score before the move with the child's score negated to the mover's view, and
    // raises bonus to 120 when castling costs at most 80. With root_eval 50 and child_eval -10, 50
    // - 80 = -30 <= 10, so it applies.
    if (root_castling_rule_applies(root, m, in) && in.root_eval - 80 <= -in.child_eval)
        bonus = std::max(bonus, 120);

    const char mover = piece_kind(root.piece_on(m.from));
    // A plain pawn step that neither captures, checks nor promotes is tested for walking into a
    // capture. x is the opponent's best capture onto the pawn's new square, read in the position
    // after the move, where the opponent is to move.
    if (mover == 'p' && !f.is_capture && !f.gives_check && m.promotion == 0) {
        const int x = best_capture_onto(position_after_move(root, m), m.to);
        // The loss counts when x is at least 80, the push threatens no mate, and the mover's own
        // best capture after a null move is smaller than x, so no counter-threat pays it back.
        if (x >= 80 && !f.threatens_mate && f.best_own_capture_after_null < x) {
            material_loss = true;
            bonus = std::min(bonus, 0);
            // Adjust drops to at least the size of the loss, and never to less than 100 in size: x
            // = 90 gives -100 and x = 320 gives -320.
            adjust = std::min(adjust, -std::max(x, 100));
        }
    }

    // A pawn capture is recognised by a pawn on the destination square, or by en passant, where
    // that square is empty.
    const bool takes_pawn = f.is_capture && ((m.flags & MoveEnPassant) || piece_kind(root.piece_on(m.to)) == 'p');
    // A pawn capture that wins at least 80 by SEE raises adjust to the SEE, capped at 100: SEE 90
    // gives 90 and SEE 300 gives 100.
    if (takes_pawn && f.see >= 80 && !f.mating_follow_up) adjust = std::max(adjust, std::min(f.see, 100));

    // This is a pawn taking a pawn while it was itself attacked. The null-move position hands the
    // move to the opponent, and a capture onto the pawn's from square worth 80 or more means the
    // pawn would be lost by standing still, so adjust rises to at least 80.
    if (takes_pawn && mover == 'p' && f.see >= 0 && !f.mating_follow_up &&
        best_capture_onto(position_after_null_move(root), m.from) >= 80)
        adjust = std::max(adjust, 80);

    // Runs after the raises above, so a rook-pawn sequence sets adjust to 0 over them; the penalty
    // below can still lower it.
    if (in.rook_pawn_sequence) adjust = 0;

    // Uncovering an enemy rook without a check or a mate threat caps bonus at minus the value,
    // which is itself capped at 360, and caps adjust at -280. A value of 500 leaves bonus at most
    // -360.
    if (in.uncovers_enemy_rook >= 1 && !f.gives_check && !f.threatens_mate) {
        bonus = std::min(bonus, -std::min(in.uncovers_enemy_rook, 360));
        adjust = std::min(adjust, -280);
    }
}

}  // namespace tavofish

// ---------------------------------------------------------------------------
// The knowledge rules
// ---------------------------------------------------------------------------

namespace tavofish {

namespace {

using namespace RuleIf;
using RR = RootRecogniser;
using RX = RootOrderExtra;

// The flag chooses where read_value looks: V indexes the recogniser results and X the extra
// inputs, with the enumerator as the index.
constexpr RuleValue V(RR r) { return {static_cast<std::int16_t>(r), false}; }
constexpr RuleValue X(RX e) { return {static_cast<std::int16_t>(e), true}; }

// Short names keep each table row on one line; apply_root_knowledge_rules gives each bonus and
// adjust effect its meaning.
constexpr RuleTest Pos = RuleTest::Positive;
constexpr RuleTest Nz = RuleTest::NonZero;
constexpr auto MaxCapAdd = BonusEffect::MaxCapAdd;
constexpr auto OwnB = BonusEffect::Own;
constexpr auto NoA = AdjustEffect::None;
constexpr auto A0 = AdjustEffect::Zero;
constexpr auto AGe0 = AdjustEffect::AtLeastZero;

// No mate motif, nothing the opponent can take for more than a pawn.
constexpr std::uint32_t MS = NoMateMotif | ESafe;
// The same for a quiet move that gives no check.
constexpr std::uint32_t MQS = NoMateMotif | Quiet | NoCheck | ESafe;
// A quiet move that neither checks nor threatens mate.
constexpr std::uint32_t Calm = NoCheck | NoMateThreat;

// The rules in run order. Each row: the value tested and the value v its
// effects read, the test with its threshold, the further conditions, the
// effect on the knowledge bonus B with its numbers, the effect on the
// tactical adjustment A, and, for a rule with a condition or effect of its
// own, the name that selects it. Most rules raise B to the idea's
// worth when the move is safe; the late ones cut it for moves that weaken
// the king, waste time in the opening or lose material.
constexpr RootKnowledgeRule Rules[RootKnowledgeRuleCount] = {
    {X(RX::PawnForkRegain), X(RX::PawnForkRegain), Nz, 0, NoMateMotif, MaxCapAdd, NoCap, 0, NoA, 0},
    {X(RX::QueenTrap), X(RX::QueenTrap), Nz, 0, NoMateMotif, OwnB, 0, 0, NoA, 0, OwnRule::QueenTrapBackedBySecondPiece},
    {V(RR::OpeningEarlyQueenRaid), V(RR::OpeningEarlyQueenRaid), Pos, 0, MS | NoRookFileOpened, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::QueenTradeSpoilsRecapturingStructure), V(RR::QueenTradeSpoilsRecapturingStructure), Pos, 0, NoMateMotif | SNearEven, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::CentralPawnPushGainsOutposts), V(RR::CentralPawnPushGainsOutposts), Pos, 0, MS, MaxCapAdd, 88, 248, NoA, 0},
    {V(RR::QueenApproachesEnemyKingZone), V(RR::QueenApproachesEnemyKingZone), Pos, 0, MS, MaxCapAdd, 120, 56, NoA, 0},
    {V(RR::KnightControlsPasserStopSquare), V(RR::KnightControlsPasserStopSquare), Pos, 0, MS, MaxCapAdd, 120, 56, NoA, 0},
    {V(RR::KnightSupportsBishopTradeOffer), V(RR::KnightSupportsBishopTradeOffer), Pos, 0, MS, MaxCapAdd, 104, 120, NoA, 0},
    {V(RR::MinorTakesBishopCheckingCastledKing), V(RR::MinorTakesBishopCheckingCastledKing), Pos, 0, NoMateMotif | SNearEven | EAtMost320, MaxCapAdd, 112, 64, NoA, 0},
    {V(RR::MinorCaptureAttacksLoosePawns), V(RR::MinorCaptureAttacksLoosePawns), Pos, 0, NoMateMotif | SNearEven | EAtMost320, MaxCapAdd, 112, 64, NoA, 0},
    {V(RR::RookTakesMinorSequenceHoldsMaterial), V(RR::RookTakesMinorSequenceHoldsMaterial), Pos, 0, NoMateMotif, BonusEffect::MaxConst, 176, 0, AGe0, 0},
    {V(RR::EvenTradeRecaptureDamageScore), V(RR::EvenTradeRecaptureDamageScore), Pos, 0, NoMateMotif, OwnB, 0, 0, AGe0, 0, OwnRule::EvenTradeDamagingRecapture},
    {V(RR::QueenFormsBatteryOrDoubleAttack), V(RR::QueenFormsBatteryOrDoubleAttack), Pos, 0, NoMateMotif | EBelow336, MaxCapAdd, 144, 48, NoA, 0},
    {V(RR::BishopTradeOfferWithPawnRecapture), V(RR::BishopTradeOfferWithPawnRecapture), Pos, 0, MS, MaxCapAdd, 136, 32, NoA, 0},
    {V(RR::KnightAdvanceSurvivesQueenReply), V(RR::KnightAdvanceSurvivesQueenReply), Pos, 0, NoMateMotif | EBelow336, MaxCapAdd, 112, 128, AGe0, 0},
    {V(RR::BishopVsKnightPawnFixingPush), V(RR::BishopVsKnightPawnFixingPush), Nz, 0, MS, MaxCapAdd, 112, 48, NoA, 0},
    {V(RR::BishopCaptureControlsColourCentre), V(RR::BishopCaptureControlsColourCentre), Pos, 0, NoMateMotif | Calm, BonusEffect::MinNegCap, 192, 0, NoA, 0},
    {V(RR::BishopAttacksRestrictedEnemyBishop), V(RR::BishopAttacksRestrictedEnemyBishop), Pos, 0, MS, MaxCapAdd, 176, 16, NoA, 0},
    {V(RR::AttackedBishopEscapesWithSafeCheck), V(RR::AttackedBishopEscapesWithSafeCheck), Nz, 0, NoMateMotif, MaxCapAdd, 176, 32, NoA, 0},
    {V(RR::OpeningCheckBlockedByMinor), V(RR::OpeningCheckBlockedByMinor), Pos, 0, MS, MaxCapAdd, 240, 0, NoA, 0},
    {V(RR::AttackedBishopRetreatsKeepingPair), V(RR::AttackedBishopRetreatsKeepingPair), Pos, 0, MS, MaxCapAdd, 224, 0, NoA, 0},
    {V(RR::BishopTradePawnRecaptureUncoversEnemyRook), V(RR::BishopTradePawnRecaptureUncoversEnemyRook), Pos, 0, NoMateMotif | Calm, BonusEffect::MinNegCap, 360, 0, NoA, 0},
    {V(RR::FlankPawnCapturesTowardCentre), V(RR::FlankPawnCapturesTowardCentre), Nz, 0, NoMateMotif | SNearEven, MaxCapAdd, NoCap, 32, NoA, 0},
    {V(RR::KnightRetreatFreesOwnBishop), V(RR::KnightRetreatFreesOwnBishop), Nz, 0, MS, MaxCapAdd, 112, 32, NoA, 0},
    {V(RR::QueenMoveThreatensFork), V(RR::QueenMoveThreatensFork), Pos, 0, MS, MaxCapAdd, 208, 32, NoA, 0},
    {V(RR::KnightDevelopmentTradeOpensRookFile), V(RR::KnightDevelopmentTradeOpensRookFile), Pos, 0, MS, MaxCapAdd, 208, 176, AGe0, 0},
    {V(RR::CentralPawnPushExchangeLineWithQueen), V(RR::CentralPawnPushExchangeLineWithQueen), Pos, 0, MS, MaxCapAdd, 96, 16, NoA, 0},
    {V(RR::MinorDecoyFollowedByCheckingCapture), V(RR::MinorDecoyFollowedByCheckingCapture), Pos, 0, NoMateMotif, MaxCapAdd, 192, 0, AGe0, 0},
    {V(RR::ExchangeSacrificePawnRecaptureScore), V(RR::ExchangeSacrificePawnRecaptureScore), Pos, 0, NoMateMotif, MaxCapAdd, 320, 0, AGe0, 0},
    {V(RR::RookSacrificeYieldsPassedPawn), V(RR::RookSacrificeYieldsPassedPawn), Pos, 0, NoMateMotif, MaxCapAdd, 304, 0, AGe0, 0},
    {V(RR::KnightForksRooks), V(RR::KnightForksRooks), Pos, 0, NoMateMotif, MaxCapAdd, 240, 0, AGe0, 0},
    {X(RX::KnightPawnForkEntry), X(RX::KnightPawnForkEntry), Pos, 0, 0, BonusEffect::MaxConst, 220, 0, AGe0, 0},
    {X(RX::KnightBishopRecaptureEntry), X(RX::KnightBishopRecaptureEntry), Pos, 0, 0, BonusEffect::MaxConst, 180, 0, AGe0, 0},
    {V(RR::KingStepsToGuardShelterPawn), V(RR::KingStepsToGuardShelterPawn), Pos, 0, MS, MaxCapAdd, 240, 0, NoA, 0},
    {V(RR::MinorTradeDrawsQueenRecapture), V(RR::MinorTradeDrawsQueenRecapture), Pos, 0, NoMateMotif, MaxCapAdd, 224, 0, AGe0, 0},
    {V(RR::CheckingKnightTradeBishopLine), V(RR::CheckingKnightTradeBishopLine), Pos, 0, NoMateMotif, MaxCapAdd, 256, 0, AGe0, 0},
    {V(RR::PawnPushLuresBishopIntoTrade), V(RR::PawnPushLuresBishopIntoTrade), Pos, 0, MS, MaxCapAdd, 192, 0, NoA, 0},
    {V(RR::KnightTakesMinorKeepingBishopPair), V(RR::KnightTakesMinorKeepingBishopPair), Pos, 0, NoMateMotif | SNotLosing, MaxCapAdd, 192, 0, NoA, 0},
    {V(RR::KnightMoveThreatensCheckingFork), V(RR::KnightMoveThreatensCheckingFork), Nz, 0, ESafe, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::MinorGrabsPawnWithRecaptureSupport), V(RR::MinorGrabsPawnWithRecaptureSupport), Pos, 0, 0, MaxCapAdd, 304, 0, A0, 0},
    {V(RR::KnightOfferToBishopKeepsPair), V(RR::KnightOfferToBishopKeepsPair), Pos, 0, NoMateMotif, MaxCapAdd, 336, 0, A0, 0},
    {V(RR::RookTakesPawnThenQueenWinsMinor), V(RR::RookTakesPawnThenQueenWinsMinor), Pos, 0, NoMateMotif, MaxCapAdd, 320, 0, A0, 0},
    {V(RR::QueenTradeBishopRecaptureKnightFollowUp), V(RR::QueenTradeBishopRecaptureKnightFollowUp), Pos, 0, NoMateMotif | SNotLosing, MaxCapAdd, 224, 0, NoA, 0},
    {V(RR::KnightOfferToPawnThenBishopWinsMinor), V(RR::KnightOfferToPawnThenBishopWinsMinor), Pos, 0, NoMateMotif | OAtMost500, MaxCapAdd, 256, 0, A0, 0},
    {V(RR::MinorOfferToPawnYieldsConnectedPawns), V(RR::MinorOfferToPawnYieldsConnectedPawns), Pos, 0, NoMateMotif, MaxCapAdd, 336, 0, A0, 0},
    {V(RR::PawnCaptureHalfOpensRookFile), V(RR::PawnCaptureHalfOpensRookFile), Nz, 0, ESafe, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::BishopTradeLetsRookRecaptureOnOpenFile), V(RR::BishopTradeLetsRookRecaptureOnOpenFile), Nz, 0, ESafe, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::MinorMoveDiscoversRookAttack), V(RR::MinorMoveDiscoversRookAttack), Pos, 0, NoMateMotif | OAtLeastE, MaxCapAdd, 288, 0, A0, 0},
    {V(RR::SliderSkewersQueenToRook), V(RR::SliderSkewersQueenToRook), Pos, 0, NoMateMotif | OAtLeast500, MaxCapAdd, 480, 0, A0, 0},
    {V(RR::SliderMovePinsPiece), V(RR::SliderMovePinsPiece), Nz, 0, NoCheck | Quiet | Hanging | OAtLeast80 | ESafe, OwnB, 0, 0, NoA, 0, OwnRule::PinLeavingPieceHanging},
    {V(RR::RookToOpenFileConnected), V(RR::RookToOpenFileConnected), Nz, 0, ESafe, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::QueenJoinsRookBattery), V(RR::QueenJoinsRookBattery), Nz, 0, ESafe, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::PawnMoveBuildsAdvancedOutpost), V(RR::PawnMoveBuildsAdvancedOutpost), Pos, 0, MS, MaxCapAdd, 288, 0, NoA, 0},
    {V(RR::PawnPushSupportsNeighbourAdvance), V(RR::PawnPushSupportsNeighbourAdvance), Pos, 0, ESafe, MaxCapAdd, 224, 0, NoA, 0},
    {V(RR::RookAdvancesOnFileWithRookBacking), V(RR::RookAdvancesOnFileWithRookBacking), Pos, 0, MS, MaxCapAdd, 256, 0, NoA, 0},
    {V(RR::KingStepsOffFileBeforePawnExchange), V(RR::KingStepsOffFileBeforePawnExchange), Pos, 0, MS, MaxCapAdd, 160, 0, NoA, 0},
    {V(RR::KnightForksHeavyPiecesRookBacked), V(RR::KnightForksHeavyPiecesRookBacked), Pos, 0, OAtLeastE, MaxCapAdd, 448, 0, A0, 0},
    {V(RR::QueenlessPawnPushAttacksMinor), V(RR::QueenlessPawnPushAttacksMinor), Pos, 0, NoMateMotif | OAtLeastE, MaxCapAdd, 448, 0, NoA, 0},
    {V(RR::PawnLeverWithDoubledRooksBehind), V(RR::PawnLeverWithDoubledRooksBehind), Pos, 0, MS, MaxCapAdd, 336, 0, NoA, 0},
    {V(RR::RookOffersTradeWithRecapture), V(RR::RookOffersTradeWithRecapture), Pos, 0, 0, MaxCapAdd, 512, 0, A0, 0},
    {V(RR::RookTradeQueenRecaptureMetByRook), V(RR::RookTradeQueenRecaptureMetByRook), Pos, 0, NoMateMotif, MaxCapAdd, 448, 0, A0, 0},
    {V(RR::RookTradeLeadsToBackRankEntry), V(RR::RookTradeLeadsToBackRankEntry), Pos, 0, NoMateMotif, MaxCapAdd, 416, 0, A0, 0},
    {V(RR::MinorForPawnRookRecaptureCreatesPasser), V(RR::MinorForPawnRookRecaptureCreatesPasser), Pos, 0, NoMateMotif, MaxCapAdd, 432, 0, A0, 0},
    {V(RR::RookOpenFileAttackOnMinor), V(RR::RookOpenFileAttackOnMinor), Pos, 0, MS | OAtLeast320, MaxCapAdd, 352, 0, NoA, 0},
    {V(RR::KnightOutpostJumpWithBishopPair), V(RR::KnightOutpostJumpWithBishopPair), Pos, 0, NoMateMotif | OAtLeastE, MaxCapAdd, 512, 0, NoA, 0},
    {V(RR::PawnLeverDamagesEnemyStructure), V(RR::PawnLeverDamagesEnemyStructure), Pos, 0, MS, MaxCapAdd, 400, 0, NoA, 0},
    {V(RR::PawnMoveBlocksEnemyPush), V(RR::PawnMoveBlocksEnemyPush), Pos, 0, MS, MaxCapAdd, 320, 0, NoA, 0},
    {V(RR::RookMovesBehindOwnPawn), V(RR::RookMovesBehindOwnPawn), Nz, 0, MS, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::KnightAttacksUndefendablePawn), V(RR::KnightAttacksUndefendablePawn), Pos, 0, MS, MaxCapAdd, 256, 0, NoA, 0},
    {V(RR::RearKnightChosenAttacksBishop), V(RR::RearKnightChosenAttacksBishop), Nz, 0, NoMateMotif | OAtLeastE, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::BishopUnblocksPawnAndFormsBattery), V(RR::BishopUnblocksPawnAndFormsBattery), Pos, 0, NoMateMotif | OAtLeastE, MaxCapAdd, 288, 0, NoA, 0},
    {V(RR::FlankPawnStormPush), V(RR::FlankPawnStormPush), Pos, 0, MS, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::PieceMoveFreesPawnAdvance), V(RR::PieceMoveFreesPawnAdvance), Pos, 0, MS, MaxCapAdd, 272, 0, NoA, 0},
    {V(RR::WingMajorityPawnAdvance), V(RR::WingMajorityPawnAdvance), Nz, 0, MS, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::PawnCaptureImprovesStorm), V(RR::PawnCaptureImprovesStorm), Pos, 0, NoMateMotif | OAtLeastE, MaxCapAdd, 192, 0, NoA, 0},
    {V(RR::DoubledPawnPushSeeksExchange), V(RR::DoubledPawnPushSeeksExchange), Pos, 0, MS, MaxCapAdd, 240, 0, NoA, 0},
    {V(RR::MinorTradeForcesIsolatedPawn), V(RR::MinorTradeForcesIsolatedPawn), Nz, 0, NoMateMotif | SAtLeastM25, MaxCapAdd, NoCap, 0, AGe0, 0},
    {V(RR::PawnPushAttacksPawnChain), V(RR::PawnPushAttacksPawnChain), Pos, 0, NoMateMotif | OAtLeastE, MaxCapAdd, 320, 0, NoA, 0},
    {V(RR::OpeningKnightStopsCentralPawnAdvance), V(RR::OpeningKnightStopsCentralPawnAdvance), Pos, 0, MS, MaxCapAdd, 288, 0, NoA, 0},
    {V(RR::HeavyPieceSupportsPawnLever), V(RR::HeavyPieceSupportsPawnLever), Pos, 0, MS, MaxCapAdd, 320, 0, NoA, 0},
    {V(RR::IsolatedPawnPushAttacksPawn), V(RR::IsolatedPawnPushAttacksPawn), Pos, 0, NoMateMotif, MaxCapAdd, 320, 0, NoA, 0},
    {V(RR::WingPawnPushWithStableCentre), V(RR::WingPawnPushWithStableCentre), Pos, 0, MQS, MaxCapAdd, 84, 68, NoA, 0},
    {V(RR::PawnPushDeniesMinorSquares), V(RR::PawnPushDeniesMinorSquares), Pos, 0, MQS, MaxCapAdd, 80, 0, NoA, 0},
    {V(RR::FlankDoublePushBesideEnemyPawn), V(RR::FlankDoublePushBesideEnemyPawn), Pos, 0, MQS, MaxCapAdd, 84, 60, NoA, 0},
    {V(RR::RookPawnDoublePushAwayFromKing), V(RR::RookPawnDoublePushAwayFromKing), Nz, 0, MQS, MaxCapAdd, NoCap, 84, NoA, 0},
    {V(RR::PawnDoublePushBlocksEnemyPawn), V(RR::PawnDoublePushBlocksEnemyPawn), Pos, 0, MQS, MaxCapAdd, 132, 36, NoA, 0},
    {X(RX::ForcingThreatEntry), X(RX::ForcingThreatEntry), Pos, 0, NoMateMotif, OwnB, 0, 0, NoA, 0, OwnRule::ForcingThreat},
    {V(RR::BishopTakesKnightNearKing), V(RR::BishopTakesKnightNearKing), Pos, 0, NoMateMotif | SNearEven | EBelow336, MaxCapAdd, 88, 72, NoA, 0},
    {V(RR::KnightAttacksCastledKingShelter), V(RR::KnightAttacksCastledKingShelter), Pos, 0, MS, MaxCapAdd, 112, 32, NoA, 0},
    {V(RR::PawnDoublePushFormsRam), V(RR::PawnDoublePushFormsRam), Pos, 0, MS, MaxCapAdd, 96, 32, NoA, 0},
    {V(RR::PawnLeverTwoPawnsOrKingShelter), V(RR::PawnLeverTwoPawnsOrKingShelter), Pos, 0, MS, MaxCapAdd, 120, 32, NoA, 0},
    {X(RX::ShelterKnightEntry), V(RR::KnightEyesSquareNearCastledKing), Pos, 0, NoMateMotif, MaxCapAdd, 96, 72, NoA, 0},
    {V(RR::MinorMoveDeniesKnightSquares), V(RR::MinorMoveDeniesKnightSquares), Pos, 0, MS, MaxCapAdd, 96, 32, NoA, 0},
    {X(RX::CentralAdvanceEntry), X(RX::CentralPawnAdvanceScore), Pos, 0, NoMateMotif, MaxCapAdd, 64, 72, NoA, 0},
    {X(RX::CentralPawnStepToFourthRank), X(RX::CentralPawnStepToFourthRank), Nz, 0, MQS, MaxCapAdd, NoCap, 64, NoA, 0},
    {V(RR::CentralPawnCaptureOpensMinorLines), V(RR::CentralPawnCaptureOpensMinorLines), Pos, 0, NoMateMotif | SNearEven, MaxCapAdd, 240, 0, NoA, 0},
    {V(RR::MinorExchangeAnsweredByPawnFork), V(RR::MinorExchangeAnsweredByPawnFork), Pos, 0, NoMateMotif | SNearEven, MaxCapAdd, 256, 0, NoA, 0},
    {V(RR::MultiPatternMiddlegameBonus), V(RR::MultiPatternMiddlegameBonus), Pos, 0, MS | OwnTest, MaxCapAdd, 288, 0, NoA, 0, OwnRule::MiddlegamePatterns},
    {X(RX::PawnPlayPatternsBonus), X(RX::PawnPlayPatternsBonus), Pos, 0, NoMateMotif | OwnTest, MaxCapAdd, 336, 0, AdjustEffect::Own, 0, OwnRule::PawnPlayPatterns},
    {X(RX::OutpostJumpEntry), X(RX::OutpostJumpValue), Pos, 0, NoMateMotif, MaxCapAdd, 80, 80, NoA, 0},
    {X(RX::OutpostGuardEntry), X(RX::OutpostGuardValue), Pos, 0, NoMateMotif, MaxCapAdd, 48, 80, NoA, 0},
    {X(RX::OutpostSupportEntry), X(RX::OutpostSupportValue), Pos, 0, NoMateMotif, OwnB, 0, 0, NoA, 0, OwnRule::RookOutpostSupport},
    {X(RX::OutpostPushEntry), V(RR::PawnPushGainsOutpostForMinor), Pos, 0, NoMateMotif, MaxCapAdd, 112, 40, NoA, 0},
    {V(RR::RookJoinsRookOnOpenFile), V(RR::RookJoinsRookOnOpenFile), Pos, 0, MQS, BonusEffect::ClampAdd, 24, 48, NoA, 0},
    {V(RR::PawnRamPushKnightOutpostScore), V(RR::PawnRamPushKnightOutpostScore), Pos, 0, MQS, OwnB, 0, 0, NoA, 0, OwnRule::PawnRamPushKnightOutpost},
    {V(RR::BishopOffersTradeToBishopPair), V(RR::BishopOffersTradeToBishopPair), Nz, 0, MQS, BonusEffect::ClampAdd, 40, 48, NoA, 0},
    {V(RR::LateMinorDevelopmentBonus), V(RR::LateMinorDevelopmentBonus), Pos, 0, MQS, BonusEffect::MaxClampedBonus, 32, 64, NoA, 0},
    {V(RR::KnightMovePreparesFork), V(RR::KnightMovePreparesFork), Pos, 0, MQS, OwnB, 0, 0, NoA, 0, OwnRule::KnightMovePreparesFork},
    {V(RR::KnightOfferOpensLine), V(RR::KnightOfferOpensLine), Nz, 0, MQS, OwnB, 0, 0, NoA, 0, OwnRule::QuietKnightOfferOpensLine},
    {V(RR::OpeningMinorTakesCentralPawn), V(RR::OpeningMinorTakesCentralPawn), Pos, 0, MS | SNotLosing, BonusEffect::MaxBonusPlusCap, 112, 0, NoA, 0},
    {V(RR::KnightOfferOpensLine), V(RR::KnightOfferOpensLine), RuleTest::UnsignedAtLeast, 72, NoMateMotif | Quiet | NoCheck | EPieceAtRisk, OwnB, 0, 0, A0, 0, OwnRule::KnightOfferOpensLineWithPieceAtRisk},
    {V(RR::CentralPawnExchangeOpensFileForRook), V(RR::CentralPawnExchangeOpensFileForRook), Pos, 0, NoMateMotif | SNotLosing, MaxCapAdd, 104, 16, NoA, 0},
    {V(RR::PawnPushAttacksPieceOrOpensLine), V(RR::PawnPushAttacksPieceOrOpensLine), Pos, 0, MQS, OwnB, 0, 0, NoA, 0, OwnRule::PawnPushAttacksPieceOrOpensLine},
    {V(RR::DoubledPawnPushSeeksExchange), V(RR::DoubledPawnPushSeeksExchange), Pos, 0, MQS, MaxCapAdd, 272, 48, NoA, 0},
    {V(RR::MinorTradeForcesDoubledPawns), V(RR::MinorTradeForcesDoubledPawns), Pos, 0, NoMateMotif | SNearEven | EBelow336, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::PawnPushHitsRestrictedBishop), V(RR::PawnPushHitsRestrictedBishop), Pos, 0, MQS, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::MinorExchangeSequenceWinsProtectedPasser), V(RR::MinorExchangeSequenceWinsProtectedPasser), Pos, 0, NoMateMotif | SNearEven, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::PawnExchangeAnswersRecaptureWithLever), V(RR::PawnExchangeAnswersRecaptureWithLever), Pos, 0, NoMateMotif | SNearEven, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::PawnTakesMinorOpensFileForRook), V(RR::PawnTakesMinorOpensFileForRook), Pos, 0, MS, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::RookPawnPushThreatensPoorKnight), V(RR::RookPawnPushThreatensPoorKnight), Nz, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::CentralPawnPushInvitesExchange), V(RR::CentralPawnPushInvitesExchange), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::LoneKnightEdgeRetreatStopsPawns), V(RR::LoneKnightEdgeRetreatStopsPawns), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::RookAdvanceInRookEnding), V(RR::RookAdvanceInRookEnding), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::KingCentralisationInQueenlessEnding), V(RR::KingCentralisationInQueenlessEnding), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::KnightMovePreparesRookMate), V(RR::KnightMovePreparesRookMate), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::MinorTradeDrawsRookRecapture), V(RR::MinorTradeDrawsRookRecapture), Pos, 0, NoMateMotif | SNearEven, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::RookTakesPawnAllowsRookTrade), V(RR::RookTakesPawnAllowsRookTrade), Pos, 0, NoMateMotif, MaxCapAdd, NoCap, 0, AGe0, 0},
    {V(RR::PawnPushInOppositeColourBishops), V(RR::PawnPushInOppositeColourBishops), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::BishopJoinsPawnNearEnemyKing), V(RR::BishopJoinsPawnNearEnemyKing), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::KnightPreparesOutpostJumpQueenless), V(RR::KnightPreparesOutpostJumpQueenless), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::QueenTradeRookRecaptureAllowsRookCheck), V(RR::QueenTradeRookRecaptureAllowsRookCheck), Pos, 0, NoMateMotif, MaxCapAdd, NoCap, 0, AGe0, 0},
    {V(RR::PawnCaptureFreesOutpostForKnight), V(RR::PawnCaptureFreesOutpostForKnight), Nz, 0, NoMateMotif | SNearEven, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::CentralPawnPushWithBishopAndKnight), V(RR::CentralPawnPushWithBishopAndKnight), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::BishopHitsKnightGuardingKnightTarget), V(RR::BishopHitsKnightGuardingKnightTarget), Nz, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::PawnPushPreparesKnightOutpostSupport), V(RR::PawnPushPreparesKnightOutpostSupport), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::CentralPawnPushUnmasksBishop), V(RR::CentralPawnPushUnmasksBishop), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::RookAttacksMinorDefendingPawn), V(RR::RookAttacksMinorDefendingPawn), Pos, 0, MS | Quiet, MaxCapAdd, NoCap, 0, NoA, 0},
    {V(RR::FlankPawnPushExposesMinor), V(RR::FlankPawnPushExposesMinor), Pos, 0, MS, MaxCapAdd, 180, 40, NoA, 0},
    {V(RR::KnightRouteToPawnChainSupport), V(RR::KnightRouteToPawnChainSupport), Pos, 0, MS, MaxCapAdd, 136, 48, NoA, 0},
    {V(RR::KnightRetreatUnblocksBishopPawn), V(RR::KnightRetreatUnblocksBishopPawn), Pos, 0, MS, MaxCapAdd, 184, 40, NoA, 0},
    {V(RR::KnightMoveAttacksPawnsAndMinor), V(RR::KnightMoveAttacksPawnsAndMinor), Nz, 0, NoMateMotif | OwnTest, MaxCapAdd, NoCap, 40, NoA, 0, OwnRule::KnightAttacksPawnsAndMinor},
    {V(RR::CentralPawnPushExchangeSequence), V(RR::CentralPawnPushExchangeSequence), Pos, 0, NoMateMotif, MaxCapAdd, 280, 0, A0, 0},
    {V(RR::FlankPawnPushPenalty), V(RR::FlankPawnPushPenalty), Pos, 0, NotTactical, BonusEffect::SubValueFloor, -96, 0, NoA, 0},
    {V(RR::KingCoverPawnPushScore), V(RR::KingCoverPawnPushScore), Pos, 0, Calm | Quiet | NoPromotion, BonusEffect::SubValueFloor, -288, 0, AdjustEffect::Own, 0, OwnRule::KingCoverPawnPush},
    {V(RR::FGPawnPushNearKingPenalty), V(RR::FGPawnPushNearKingPenalty), Pos, 0, Calm | Quiet | NoPromotion, BonusEffect::MinConst, 0, 0, AdjustEffect::MinNegValue, 0},
    {X(RX::FlankPawnPushEyesUnmovedCentralPawn), X(RX::FlankPawnPushEyesUnmovedCentralPawn), Nz, 0, HasChoice | NotTactical | ESafe, OwnB, 0, 0, NoA, 0, OwnRule::FlankPawnEyesUnmovedCentralPawn},
    {X(RX::MinorMoveEvalGain), X(RX::MinorMoveEvalGain), RuleTest::AtLeast, 60, OwnTest | Quiet | NoCheck | ESafe, OwnB, 0, 0, NoA, 0, OwnRule::KnightMoveGainWithoutQueens},
    {X(RX::ExchangeStructureBalanceScore), X(RX::ExchangeStructureBalanceScore), RuleTest::Below, -69, Calm | OwnTest, BonusEffect::SubConstFloor, 48, -96, NoA, 0, OwnRule::ExchangeStructureBalance},
    {X(RX::MinorCaptureOpensLineToOwnKing), X(RX::MinorCaptureOpensLineToOwnKing), Pos, 0, Calm | SAtMost100, BonusEffect::None, 0, 0, AdjustEffect::SubCapFloor, NoCap},
    {X(RX::MoveLeavesKingSidePieceToQueen), X(RX::MoveLeavesKingSidePieceToQueen), Pos, 0, Calm, BonusEffect::None, 0, 0, AdjustEffect::MinNegValue, 0},
    {X(RX::MoveAllowsRookToSecondRank), X(RX::MoveAllowsRookToSecondRank), Pos, 0, Calm | NoFollowUp | OwnTest, BonusEffect::None, 0, 0, AdjustEffect::MinNegValue, 0, OwnRule::RookToSecondRank},
    {X(RX::RookTradePenaltyWhenBehind), X(RX::RookTradePenaltyWhenBehind), Pos, 0, Calm, BonusEffect::None, 0, 0, AdjustEffect::MinNegValue, 0},
    {X(RX::KingMoveAllowsSafeCheck), X(RX::KingMoveAllowsSafeCheck), Nz, 0, Calm, BonusEffect::None, 0, 0, AdjustEffect::MinConst, -112},
    {X(RX::PawnPushAllowsKnightFork), X(RX::PawnPushAllowsKnightFork), Nz, 0, Calm, BonusEffect::MinConst, 0, 0, AdjustEffect::MinConst, -220},
    {X(RX::CentralPawnThreatAfterMove), X(RX::CentralPawnThreatAfterMove), Pos, 0, Calm, BonusEffect::MinConst, 0, 0, AdjustEffect::SubCapFloor, 240},
    {X(RX::MinorMovePawnRecaptureLoss), X(RX::MinorMovePawnRecaptureLoss), RuleTest::AtLeast, 80, NoMateThreat, BonusEffect::MinConst, 0, 0, AdjustEffect::MinNegValue, 0},
    {X(RX::MoveDefendsKingZone), X(RX::MoveDefendsKingZone), Pos, 0, Calm | Quiet | ESafe, OwnB, 0, 0, NoA, 0, OwnRule::KingZoneDefence},
    {X(RX::KingActivityDeltaEnding), X(RX::KingActivityDeltaEnding), Pos, 0, NoCheck | Quiet | NoPromotion | KingMove | ESafe, OwnB, 0, 0, NoA, 0, OwnRule::KingActivityInEnding},
    {X(RX::KingCatchesPassedPawn), X(RX::KingCatchesPassedPawn), Pos, 0, KingActivity, BonusEffect::SubConstFloor, 72, -96, NoA, 0},
    {X(RX::TwoPawnsVsOneEndingMoveScore), X(RX::TwoPawnsVsOneEndingMoveScore), RuleTest::AtMost, -100, NotTactical | KingMove, OwnB, 0, 0, NoA, 0, OwnRule::TwoPawnsAgainstOneEnding},
    {X(RX::KingPawnEndingManoeuvres), X(RX::KingPawnEndingManoeuvres), Pos, 0, NotTactical, OwnB, 0, 0, NoA, 0, OwnRule::KingPawnEndingManoeuvres},
    {X(RX::PawnPushHazardEntry), X(RX::PawnPushHazardEntry), Pos, 0, 0, BonusEffect::SubConstFloor, 160, -192, AdjustEffect::MinConst, -96},
    {X(RX::PawnCaptureRecaptureHitsQueen), X(RX::PawnCaptureRecaptureHitsQueen), Nz, 0, 0, BonusEffect::MinConst, 0, 0, AdjustEffect::MinConst, -32},
    {V(RR::OpeningMinorDevelopmentBonus), V(RR::OpeningMinorDevelopmentBonus), Pos, 0, MQS, BonusEffect::MaxBonusPlusCap, 120, 0, NoA, 0},
    {V(RR::OpeningMinorDevelopsBeforeQueen), V(RR::OpeningMinorDevelopsBeforeQueen), Pos, 0, MQS, BonusEffect::MaxBonusPlusCap, 220, 0, NoA, 0},
    {V(RR::OpeningPawnPushInsteadOfDevelopment), V(RR::OpeningPawnPushInsteadOfDevelopment), Nz, 0, NoMateMotif | Calm | OBelow220, BonusEffect::MinNegCap, NoCap, 0, NoA, 0},
    {V(RR::RepeatedMinorMovePenalty), V(RR::RepeatedMinorMovePenalty), Pos, 0, MQS | NoMateThreat, OwnB, 0, 0, NoA, 0, OwnRule::RepeatedMinorMove},
    {V(RR::PrematureMoveBeforeCastlingPenalty), V(RR::PrematureMoveBeforeCastlingPenalty), Pos, 0, NoMateMotif | Calm | Quiet | OBelow220, BonusEffect::MinNegCap, NoCap, 0, NoA, 0},
    {V(RR::HarassedEarlyQueenPenalty), V(RR::HarassedEarlyQueenPenalty), Pos, 0, NoMateMotif | Calm | Quiet | NoFollowUp | OBelow220, BonusEffect::MinNegCap, NoCap, 0, NoA, 0},
    {V(RR::QueenRegroupsOnBackRank), V(RR::QueenRegroupsOnBackRank), Nz, 0, NoMateMotif | Calm | Quiet | NoFollowUp | OBelow220, BonusEffect::MinNegCap, NoCap, 0, NoA, 0},
    {V(RR::KingStepsToCornerUnderAttack), V(RR::KingStepsToCornerUnderAttack), Nz, 0, NoMateMotif | Calm | Quiet | OBelow220, BonusEffect::MinNegCap, NoCap, 0, NoA, 0},
};

// The extra flag set by X selects in.extra; otherwise the recogniser value is read.
std::int32_t read_value(RuleValue v, const RootRecogniserResults& r, const RootRuleInputs& in) {
    return v.extra ? in.extra[v.index] : r.value[v.index];
}

// Positive and NonZero ignore the threshold; the other tests compare v with the row's threshold.
bool test_passes(RuleTest test, std::int32_t v, std::int32_t threshold) {
    switch (test) {
        case RuleTest::Positive: return v >= 1;
        case RuleTest::NonZero: return v != 0;
        case RuleTest::AtLeast: return v >= threshold;
        case RuleTest::Below: return v < threshold;
        case RuleTest::AtMost: return v <= threshold;
        case RuleTest::UnsignedAtLeast:
            // Both sides are reinterpreted as unsigned, so any negative v reads as at least 2^31
            // and passes a threshold of 72.
            return static_cast<std::uint32_t>(v) >= static_cast<std::uint32_t>(threshold);
    }
    // Reached only for a value outside the listed tests, and such a row never fires.
    return false;
}

// The pawn-play bonus is trusted whatever the opponent can take when it is
// large and the move risks little: a quiet pawn move or a minor taking a pawn.
bool pawn_play_trusted(std::int32_t v, const RootRuleInputs& in) {
    const MoveFacts& f = in.facts;
    // A value below 320 is never trusted, whatever the move.
    if (v < 320) return false;
    // A quiet pawn move also needs the opponent's best capture afterwards to be at most 320, and a
    // knight or bishop capture needs the captured value to be at most 100.
    const bool quiet_pawn = in.mover == 'p' && !f.is_capture && f.best_enemy_capture_after <= 320;
    const bool minor_takes_pawn = (in.mover == 'n' || in.mover == 'b') && f.is_capture && f.captured_value <= 100;
    return quiet_pawn || minor_takes_pawn;
}

// Holds the extra tests for rows that set OwnTest, chosen by the row's own name, and a name
// without a case passes. v is the row's effect value, not its tested value.
bool own_condition(OwnRule own, std::int32_t v, const RootRuleInputs& in) {
    const MoveFacts& f = in.facts;
    const int e = f.best_enemy_capture_after, o = f.best_own_capture_after_null;
    switch (own) {
        case OwnRule::MiddlegamePatterns:  // a losing capture only by a pawn with a large bonus
            // A pawn capture losing 50 passes with v = 250 but not with v = 150, and a capture by
            // any other piece that loses more than 20 fails.
            return !(f.is_capture && f.see < -20) || (in.mover == 'p' && v >= 200);
        case OwnRule::PawnPlayPatterns:
            return pawn_play_trusted(v, in) || (e <= 100 && !(f.is_capture && f.see < -20));
        // Passes when the opponent's best capture afterwards is at most 100, or when the mover's
        // own best capture after a null move is at least as large as it.
        case OwnRule::KnightAttacksPawnsAndMinor: return e <= 100 || o >= e;
        case OwnRule::KnightMoveGainWithoutQueens:
            return in.no_queens && !in.minor_balance_ok && in.mover == 'n';
        case OwnRule::ExchangeStructureBalance:
            // Passes for a knight or bishop capture losing at most 20, or for a queen or rook move
            // that captures nothing.
            return ((in.mover == 'n' || in.mover == 'b') && f.is_capture && f.see >= -20) ||
                   ((in.mover == 'q' || in.mover == 'r') && !f.is_capture);
        case OwnRule::RookToSecondRank: return in.second_rank_own_capture <= 219;
        default: return true;
    }
}

// Each set bit is one requirement and all of them must hold, so a row whose conditions are 0
// always passes. The E tests read the opponent's best capture after the move, the S tests read
// SEE, and the O tests read the mover's best capture after a null move.
bool conditions_hold(std::uint32_t c, OwnRule own, std::int32_t v, const RootRuleInputs& in) {
    const MoveFacts& f = in.facts;
    const int e = f.best_enemy_capture_after, o = f.best_own_capture_after_null, s = f.see;
    if ((c & NoMateMotif) && in.mate_motif) return false;
    if ((c & ESafe) && e > 100) return false;
    if ((c & EBelow336) && e >= 336) return false;
    if ((c & EAtMost320) && e > 320) return false;
    // Passes only when e is from 101 to 320, so the opponent's best capture takes more than 100
    // but no more than 320.
    if ((c & EPieceAtRisk) && (e < 101 || e > 320)) return false;
    if ((c & SNearEven) && s < -20) return false;
    if ((c & SNotLosing) && s < 0) return false;
    if ((c & SAtLeastM25) && s < -25) return false;
    if ((c & SAtMost100) && s > 100) return false;
    if ((c & OAtLeastE) && o < e) return false;
    if ((c & OAtLeast500) && o < 500) return false;
    if ((c & OAtLeast320) && o < 320) return false;
    if ((c & OAtMost500) && o > 500) return false;
    if ((c & OAtLeast80) && o < 80) return false;
    if ((c & OBelow220) && o >= 220) return false;
    if ((c & NoCheck) && f.gives_check) return false;
    if ((c & NoMateThreat) && f.threatens_mate) return false;
    if ((c & Quiet) && f.is_capture) return false;
    if ((c & NoPromotion) && in.promotion) return false;
    if ((c & Hanging) && !f.leaves_opponent_piece_hanging) return false;
    if ((c & NoRookFileOpened) && !in.no_rook_file_opened) return false;
    if ((c & NotTactical) && in.tactical) return false;
    if ((c & HasChoice) && !in.has_choice) return false;
    if ((c & NoFollowUp) && f.has_follow_up) return false;
    if ((c & KingMove) && in.mover != 'k') return false;
    if ((c & KingActivity) && !in.king_activity_available) return false;
    // OwnTest is checked last, so own_condition only sees moves that met every other bit.
    if ((c & OwnTest) && !own_condition(own, v, in)) return false;
    return true;
}

// Divides rounding toward minus infinity, where C++ division truncates toward zero. For example,
// -7 by 2 gives -3 - 1 = -4, while 7 by 2 gives 3.
int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The effects on B that no row shape covers, by the rule's name.
std::int32_t own_bonus(OwnRule own, std::int32_t b, std::int32_t v, const RootRecogniserResults& r,
                       const RootRuleInputs& in) {
    const MoveFacts& f = in.facts;
    switch (own) {
        case OwnRule::QueenTrapBackedBySecondPiece:
            // A backed queen trap is worth 168 and an unbacked one 72; like most cases here, it
            // only raises b.
            return std::max(b, in.queen_trap_backed ? 168 : 72);
        case OwnRule::EvenTradeDamagingRecapture:  // the bishop for a knight counts most
            // Otherwise the value counts up to 144, plus 72: v = 50 gives 122 and v = 300 gives
            // 216.
            return std::max(b, in.mover == 'b' && in.captured == 'n' ? 176 : std::min(v, 144) + 72);
        case OwnRule::PinLeavingPieceHanging:
            // Takes half the value, capped at 192, rounded down so that a negative value stays
            // negative: v = 150 gives 75 and v = -5 gives -3.
            return std::max(b, floor_div(std::min(v, 192), 2));
        case OwnRule::ForcingThreat:
            return std::max(b, f.knight_fork || f.double_attack || f.discovered_attack ? 200 : 100);
        case OwnRule::RookOutpostSupport: {
            const int support = r[RootRecogniser::PawnMoveSupportsRookOutpost];
            // Reads a second recogniser: support below 32 gives v + 136, and otherwise a flat 168.
            return std::max(b, support < 32 ? v + 136 : 168);
        }
        case OwnRule::PawnRamPushKnightOutpost: {
            const int w = r[RootRecogniser::OutpostPawnPushVsUncastledKing];
            // A non-zero uncastled-king score adds itself, capped at 320. Otherwise v of 80 or
            // more adds 176, capped at 200, and a smaller v adds 104, capped at 120.
            const auto [a, c] = w != 0 ? std::pair{w, 320} : v >= 80 ? std::pair{176, 200} : std::pair{104, 120};
            const int n = std::min(b + a, c);
            // Without a central outpost push, the capped sum replaces b and can lower it; with
            // one, b is only raised. With b = 300, w = 0 and v = 90, n = 200, which replaces b
            // only in the first case.
            return r[RootRecogniser::CentralPawnPushGainsOutposts] < 1 ? n : std::max(b, n);
        }
        case OwnRule::KnightMovePreparesFork:
            // Both arms can lower b: b = 80 with v = 70 gives 160, and b = 200 with v = 40 gives
            // 120.
            return v >= 60 ? std::min(b + 112, 160) : std::min(b + 72, 120);
        case OwnRule::QuietKnightOfferOpensLine: {
            // A negative verdict reads as a large unsigned number: it adds the full 24.
            const int add = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(v), 24));
            // The result never exceeds 32, so any larger b is cut to 32.
            return std::min(b + add, 32);
        }
        case OwnRule::KnightOfferOpensLineWithPieceAtRisk:
            return std::max(b, in.knight_line ? 120 : 24);
        case OwnRule::PawnPushAttacksPieceOrOpensLine:
            // v = 200 gives min(232, 224) = 224, v = 300 gives 348, and v = 400 gives 368.
            return std::max(b, v < 256 ? std::min(v + 32, 224) : std::min(v + 48, 368));
        // Adds the value and caps the sum at 64, which can lower b.
        case OwnRule::FlankPawnEyesUnmovedCentralPawn: return std::min(b + v, 64);
        case OwnRule::KnightMoveGainWithoutQueens:
            // Adds a third of the value, at most 28, and caps the result at 48: v = 60 adds 20.
            return std::min(b + std::min(v / 3, 28), 48);
        // Never lowers b: it is raised toward b + v, but only up to 72.
        case OwnRule::KingZoneDefence: return std::max({-96, b, std::min(b + v, 72)});
        case OwnRule::KingActivityInEnding:
            // Adds between 32 and 56 whatever v is, then clamps to [-96, 96], so a b above 96 is
            // cut to 96.
            return std::max(-96, std::min(b + std::max(std::min(v, 56), 32), 96));
        case OwnRule::TwoPawnsAgainstOneEnding: {
            // A style below 50 makes the cut larger: style 10 gives t = 20 and b - 44, style 50
            // gives b - 24, and style 90 gives b - 4. The result stays at -96 or above.
            const int t = (50 - in.style) / 2;
            return std::max(b - t - 24, -96);
        }
        case OwnRule::KingPawnEndingManoeuvres: {
            // Style 50 gives t = 0 and b + 96, and style 20 gives t = 20 and b + 116; the result
            // is clamped to [-96, 120].
            const int t = (100 - 2 * in.style) / 3;
            return std::clamp(b + t + 96, -96, 120);
        }
        // Each unit of the repeat value costs 2, with a floor of -220.
        case OwnRule::RepeatedMinorMove: return std::max(b - 2 * v, -220);
        default: return b;
    }
}

// Does for adjust what own_bonus does for the bonus. A trusted pawn-play bonus lifts a negative
// adjust to 0, and an available trap drives adjust to -240 or below.
std::int32_t own_adjust(OwnRule own, std::int32_t a, std::int32_t v, const RootRuleInputs& in) {
    switch (own) {
        case OwnRule::PawnPlayPatterns: return pawn_play_trusted(v, in) ? std::max(a, 0) : a;
        case OwnRule::KingCoverPawnPush: return in.trap_available ? std::min(a, -240) : a;
        default: return a;
    }
}

}  // namespace

// Returns a view over the static table in run order, which stays valid for the whole program.
std::span<const RootKnowledgeRule> root_knowledge_rules() { return Rules; }

// The tested value must pass the row's test first. The conditions, including any own condition,
// are then judged with the effect value, which differs from the tested one in rows such as the
// outpost entries.
bool root_rule_fires(const RootKnowledgeRule& rule, const RootRecogniserResults& r, const RootRuleInputs& in) {
    if (!test_passes(rule.test, read_value(rule.tested, r, in), rule.threshold)) return false;
    return conditions_hold(rule.conditions, rule.own, read_value(rule.value, r, in), in);
}

// Runs every row in table order against the running bonus and adjust, so later rows see the
// effects of earlier ones and can undo them.
void apply_root_knowledge_rules(const RootRecogniserResults& r, const RootRuleInputs& in, std::int32_t& bonus,
                                std::int32_t& adjust, std::int32_t& central_pawn_threat) {
    // central_pawn_threat is reset first, so it stays 0 unless the central-pawn-threat row fires
    // on this call.
    central_pawn_threat = 0;
    for (const RootKnowledgeRule& rule : Rules) {
        if (!root_rule_fires(rule, r, in)) continue;
        const std::int32_t v = read_value(rule.value, r, in);
        std::int32_t& b = bonus;
        switch (rule.bonus) {
            case BonusEffect::None: break;
            // Raises b to the value capped at bx, plus by. A value of 100 in the outpost-gaining
            // central pawn push row (88, 248) gives 88 + 248 = 336.
            case BonusEffect::MaxCapAdd: b = std::max(b, std::min(v, rule.bx) + rule.by); break;
            case BonusEffect::MaxConst: b = std::max(b, rule.bx); break;
            // Caps b at minus the value, with the value itself capped at bx. In the
            // rook-uncovering bishop trade row (360), v = 500 leaves b at most -360.
            case BonusEffect::MinNegCap: b = std::min(b, -std::min(v, rule.bx)); break;
            case BonusEffect::MinConst: b = std::min(b, rule.bx); break;
            // In the penalty rows bx is negative and acts as the floor: b = 50, v = 200 and bx =
            // -96 give -96.
            case BonusEffect::SubValueFloor: b = std::max(b - v, rule.bx); break;
            // Subtracts the constant bx with by as the floor: the passed-pawn row (72, -96) takes
            // b = 0 to -72.
            case BonusEffect::SubConstFloor: b = std::max(b - rule.bx, rule.by); break;
            // Can raise or lower b: with (24, 48), b = 100 becomes 72 and b = 0 becomes 48.
            case BonusEffect::ClampAdd: b = std::min(b, rule.bx) + rule.by; break;
            // Adds by to b capped at bx, but never lowers b: with (32, 64), b = 0 gives 64 and b =
            // 200 stays 200.
            case BonusEffect::MaxClampedBonus: b = std::max(b, std::min(b, rule.bx) + rule.by); break;
            // Raises b toward b + v, capped at bx; a b already above bx is kept.
            case BonusEffect::MaxBonusPlusCap: b = std::max(b, std::min(b + v, rule.bx)); break;
            case BonusEffect::Own: b = own_bonus(rule.own, b, v, r, in); break;
        }
        std::int32_t& a = adjust;
        switch (rule.adjust) {
            case AdjustEffect::None: break;
            case AdjustEffect::AtLeastZero: a = std::max(a, 0); break;
            case AdjustEffect::Zero: a = 0; break;
            case AdjustEffect::MinNegValue: a = std::min(a, -v); break;
            case AdjustEffect::MinConst: a = std::min(a, rule.ax); break;
            // Subtracts the value capped at ax, never going below -900. With ax 240, a = 0 and v =
            // 300 gives -240.
            case AdjustEffect::SubCapFloor: a = std::max(a - std::min(v, rule.ax), -900); break;
            case AdjustEffect::Own: a = own_adjust(rule.own, a, v, in); break;
        }
        // Records the row's effect value only when that row fires, after its bonus and adjust
        // effects have been applied.
        if (rule.tested.extra && rule.tested.index == static_cast<int>(RootOrderExtra::CentralPawnThreatAfterMove))
            central_pawn_threat = v;
    }
}

}  // namespace tavofish
