#include "engine/judges/move_facts.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/judges/tactics.h"
#include "engine/judges/forks.h"
#include "engine/board/move_words.h"
#include "engine/judges/x_rays.h"

namespace tavofish {

namespace {

// Weights of the graded part of tactic_score, in the order they are summed.
// The order matters: each step is one fused multiply-add, so a different
// order could round differently and move a score across a threshold.
constexpr double CheckWeight = 1.69202;
constexpr double CaptureWeight = 2.52395;
constexpr double PromotionWeight = 3.86941;
constexpr double MateThreatWeight = 3.23327;
constexpr double HangingWeight = 0.90709;
constexpr double DiscoveredWeight = 0.745221;
constexpr double KnightForkWeight = 0.682419;
constexpr double BatteryWeight = 1.93668;
constexpr double CapturedValueWeight = 1.48514;
constexpr double ExchangeWeight = 0.680629;
constexpr double FewRepliesWeight = 0.539889;    // 1 - replies/45: the fewer replies, the better
constexpr double EnemyCaptureWeight = -0.89168;  // what the opponent can take afterwards
constexpr double OwnCaptureAfterNullWeight = 1.26821;

// Integer terms for the motifs.
constexpr int SingleReplyCheckBonus = 900;
constexpr int PinBonus = 700;
constexpr int DoubleAttackBonus = 950;
constexpr int PawnForkBonus = 700;
constexpr int PawnPushUncoversBonus = 850;
constexpr int PawnCaptureFollowUpBonus = 900;
constexpr int SkewerBonus = 750;
constexpr int LineAttackBonus = 800;
constexpr int ForcedRecaptureBonus = 1300;
constexpr int FollowUpBonus = 1500;
constexpr int MatingFollowUpBonus = 1800;
constexpr int ImmobilePieceBonus = 900;

// The opponent's best capture gain at or below which our material tier
// counts a third more: we win it and they win little back.
constexpr int SafeEnemyCaptureGain = 80;

// What a forced recapture must let us win back, over the moved piece's value.
constexpr int ForcedRecaptureMargin = 80;

// The material at stake, by the largest of the captured value, the exchange
// value and what we could take after a pass.
int material_tier(const MoveFacts& f) {
    const int m = std::max({f.captured_value, f.see, f.best_own_capture_after_null});
    if (m >= 900) return 1400;
    if (m >= 500) return 900;
    if (m >= 335) return 500;
    return 0;
}

double unit(bool b) { return b ? 1.0 : 0.0; }

double ratio(int value, double scale, double lo, double hi) {
    return std::clamp(double(value) / scale, lo, hi);
}

}  // namespace

// ---------------------------------------------------------------------------
// Building the record
// ---------------------------------------------------------------------------

namespace {

MoveFacts analyse(const Position& pos, const Move& m, bool light) {
    MoveFacts f{};
    if (!is_real_move(m)) return f;

    const bool mover_white = pos.white_to_move;
    f.is_capture = is_capture(pos, m);
    f.is_promotion = m.promotion != 0;
    if (f.is_capture) {
        f.captured_value = (m.flags & MoveEnPassant) ? piece_value('p') : piece_value(pos.board[m.to]);
        f.see = static_exchange_value(pos, m);
    }

    const Position after = position_after_move(pos, m);
    f.gives_check = in_check(after);

    MoveList replies;
    generate_legal(after, replies);
    f.reply_count = replies.size();
    f.single_reply_check = f.gives_check && replies.size() == 1;

    // The only reply takes the checking piece back, and then we win more
    // than the piece we gave.
    if (f.single_reply_check) {
        const Move& r = replies[0];
        const bool retakes = r.to == m.to && ((r.flags & MoveCapture) || after.board[r.to]);
        if (retakes) {
            const int threshold = piece_value(pos.board[m.from]) + ForcedRecaptureMargin;
            f.forced_recapture_wins = best_capture_gain(position_after_move(after, r)) >= threshold;
        }
    }

    f.best_enemy_capture_after = best_capture_gain(after);
    f.discovered_attack = vacated_square_unmasks_attack(mover_white, after, m.from);
    f.knight_fork = knight_fork_after_move(pos, m);
    f.double_attack = creates_double_attack(pos, m);
    f.prepares_pawn_fork = pawn_move_prepares_fork(pos, m);
    f.pawn_push_uncovers_attack = pawn_push_discovers_and_attacks(pos, m);
    f.pawn_capture_follow_up = pawn_capture_threatens_followup(pos, m);

    const unsigned x_ray = move_creates_x_ray(pos, after, m);
    f.creates_pin = (x_ray & XRayPin) != 0;
    f.creates_skewer = (x_ray & XRaySkewer) != 0;

    f.line_attack = pinned_piece_moves_with_threat(pos, after, m);
    f.moved_piece_attacks = attacks_immobile_piece(
        after, m, mover_white, std::span<const Move>(replies.begin(), std::size_t(replies.size())));
    f.battery_on_shelter = capture_builds_battery_on_king_shelter(pos, m);

    if (!f.is_capture && !f.gives_check && !f.is_promotion) {
        const int e = f.best_enemy_capture_after;
        if (!light) {
            f.threatens_mate = move_threatens_mate_in_one(pos, m);
            // The opponent is to move after the move: does it own a hanging piece?
            f.leaves_opponent_piece_hanging = side_has_hanging_piece(after);
            f.best_own_capture_after_null = best_capture_gain(position_after_null_move(after));
        } else {
            // Under a set move time only the moves whose verdict can turn on
            // them pay for the look-aheads; a piece counts as hanging when we
            // would win more than a pawn's worth by passing.
            if (e >= 220) f.threatens_mate = move_threatens_mate_in_one(pos, m);
            if (f.creates_pin || e >= 320)
                f.best_own_capture_after_null = best_capture_gain(position_after_null_move(after));
            f.leaves_opponent_piece_hanging = f.best_own_capture_after_null > 79;
        }
        // In a pawn race the defending king catches, the pawn "threats" are
        // not real: nothing hangs and nothing is won by the push.
        if (king_catches_passed_pawn(pos, m)) {
            f.leaves_opponent_piece_hanging = false;
            f.best_own_capture_after_null = 0;
        }
        const auto [gain, target_value] = quiet_move_follow_up_gain(pos, m);
        f.follow_up_gain = gain;
        f.follow_up_capture_value = target_value;
        f.has_follow_up = gain > 49;
    }

    f.mating_follow_up = losing_pawn_capture_mate_follow_up(pos, m);
    return f;
}

}  // namespace

MoveFacts analyse_move_tactics(const Position& pos, const Move& m) { return analyse(pos, m, false); }

MoveFacts analyse_move_tactics_light(const Position& pos, const Move& m) { return analyse(pos, m, true); }

// ---------------------------------------------------------------------------
// Reading the record
// ---------------------------------------------------------------------------

int tactic_score(const MoveFacts& f) {
    const int tier = material_tier(f);

    double w = 0.0;
    w = std::fma(unit(f.gives_check), CheckWeight, w);
    w = std::fma(unit(f.is_capture), CaptureWeight, w);
    w = std::fma(unit(f.is_promotion), PromotionWeight, w);
    w = std::fma(unit(f.threatens_mate), MateThreatWeight, w);
    w = std::fma(unit(f.leaves_opponent_piece_hanging), HangingWeight, w);
    w = std::fma(unit(f.discovered_attack), DiscoveredWeight, w);
    w = std::fma(unit(f.knight_fork), KnightForkWeight, w);
    w = std::fma(unit(f.battery_on_shelter), BatteryWeight, w);
    w = std::fma(ratio(f.captured_value, 900.0, 0.0, 1.0), CapturedValueWeight, w);
    w = std::fma(ratio(f.see, 900.0, -1.0, 1.0), ExchangeWeight, w);
    w = std::fma(1.0 - ratio(f.reply_count, 45.0, 0.0, 1.0), FewRepliesWeight, w);
    w = std::fma(ratio(f.best_enemy_capture_after, 900.0, 0.0, 1.0), EnemyCaptureWeight, w);
    w = std::fma(ratio(f.best_own_capture_after_null, 900.0, 0.0, 1.0), OwnCaptureAfterNullWeight, w);

    // std::lround rounds halfway cases away from zero.
    int score = int(std::lround(w * 1000.0));

    score += tier;
    if (f.knight_fork || f.double_attack) score += tier / 2;
    if (f.single_reply_check) score += SingleReplyCheckBonus + tier / 2;
    if (f.creates_pin) score += PinBonus;
    if (f.creates_pin || f.creates_skewer) score += tier / 3;
    if (f.best_enemy_capture_after <= SafeEnemyCaptureGain) score += tier / 3;
    if (f.double_attack) score += DoubleAttackBonus;
    if (f.prepares_pawn_fork) score += PawnForkBonus;
    if (f.pawn_push_uncovers_attack) score += PawnPushUncoversBonus;
    if (f.pawn_capture_follow_up) score += PawnCaptureFollowUpBonus;
    if (f.creates_skewer) score += SkewerBonus;
    if (f.line_attack) score += LineAttackBonus;
    if (f.forced_recapture_wins) score += ForcedRecaptureBonus;
    if (f.has_follow_up) score += FollowUpBonus;
    if (f.mating_follow_up) score += MatingFollowUpBonus;
    if (f.moved_piece_attacks) score += ImmobilePieceBonus;
    return score;
}

bool is_strong_tactic(const MoveFacts& f) {
    if (f.gives_check || f.is_capture || f.is_promotion) return false;
    if (!f.leaves_opponent_piece_hanging || !f.double_attack) return false;
    if (f.best_own_capture_after_null < 100 || f.best_own_capture_after_null < f.best_enemy_capture_after)
        return false;
    const bool second_motif = f.discovered_attack || f.knight_fork || f.pawn_push_uncovers_attack ||
                              f.creates_pin || f.creates_skewer || f.line_attack || f.forced_recapture_wins ||
                              f.moved_piece_attacks || f.battery_on_shelter;
    if (!second_motif) return false;
    return tactic_score(f) >= 4000;
}

int strong_tactic_bonus(const MoveFacts& f) {
    if (!is_strong_tactic(f)) return 0;
    return std::min(tactic_score(f) / 25, 180);
}

}  // namespace tavofish
