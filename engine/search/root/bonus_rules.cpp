#include "engine/search/root/bonus_rules.h"

#include <algorithm>
#include <cstdlib>

namespace tavofish {

int root_tactic_style_weight(int style) { return (24 * std::min(style, 75) - 1188) / 25; }

int root_prior_scale(int style) {
    if (style < 25) return 28;
    return (20 * (100 - std::min(style, 75)) - 500) / 50 + 8;
}

int root_scaled_prior(int t, int style) {
    const int d = (root_prior_scale(style) * std::min(std::abs(t), 180) + 90) / 180;
    return t < 0 ? -d : d;
}

std::int32_t root_base_value(const RootBaseInputs& in) {
    if (in.mate_motif) return 0;
    const MoveFacts& f = in.facts;
    const int e = f.best_enemy_capture_after;
    const int s = f.see;
    const bool high_style = in.style > 50;

    const int m0 = in.quiet_queen_move && in.early_queen_raid <= 0 && e <= 100 ? std::min(0, in.opening_move_bonus) : 0;
    int m = m0;
    if (in.tactical) {
        if (high_style && in.forcing && !(f.is_capture && s < 0) && e <= 100) {
            const int t = tactic_score(f);
            const int q = t < -1199 ? 0 : std::min(t / 1200, 12);
            m += (q * root_tactic_style_weight(in.style) + 6) / 6;
        }
    } else {
        const int o = in.quiet_pawn_push ? 3 * std::max(0, in.outpost_potential_after - in.outpost_potential_before) / 2 : 0;
        int t = in.prior;
        if (in.candidate_counted)
            t += in.candidate_score < -12149 ? -80 : std::min(in.candidate_score / 150, 120);
        if (e >= 320 || (f.is_capture && s <= -21)) t = std::min(t, 0);
        m = m0 - std::min(o, 48) + root_scaled_prior(t, in.style);
    }

    int l = m;
    const bool queen_trade = in.queen_takes_queen && in.material >= 500 && in.queen_trade_welcome && s >= -20;
    if (queen_trade) l += 48;
    if (in.storm_capture) l += 48;
    const bool shelter_capture = in.shelter_capture_value >= 1 && f.is_capture && s >= -20;
    if (shelter_capture) l += in.shelter_capture_value;
    const bool follow_up =
        f.has_follow_up && e <= 100 && (!(in.has_choice && in.dynamic) || in.simplify_when_ahead);
    const bool strong_follow_up =
        follow_up && f.follow_up_capture_value >= 900 && in.material >= 100 && in.simplify_when_ahead;
    if (follow_up) l += strong_follow_up ? 96 : f.follow_up_gain < 48 ? 24 : std::min(f.follow_up_gain / 2, 48);
    const bool pawn_fork = f.prepares_pawn_fork && e <= 100 && (!f.is_capture || s >= 0);
    if (pawn_fork) l += 24;
    const bool uncovered = f.pawn_push_uncovers_attack && e <= 100;
    if (uncovered) l += 160;
    const bool pawn_win = s >= 0 && in.pawn_capture_wins;
    if (pawn_win) l += 336;

    int cap;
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
    return std::max(RootBaseFloor, std::min(cap, l));
}

}  // namespace tavofish

#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/board/position.h"

namespace tavofish {

namespace {

int men_on_board(const Position& pos) {
    int men = 0;
    for (int sq = 0; sq < 64; ++sq) men += pos.piece_on(sq) != 0;
    return men;
}

// The largest exchange value of the side to move's captures onto `target`; 0 when none.
int best_capture_onto(const Position& pos, int target) {
    int best = 0;
    for (const Move& reply : legal_moves(pos))
        if (reply.to == target && (pos.piece_on(target) != 0 || (reply.flags & MoveEnPassant)))
            best = std::max(best, static_exchange_value(pos, reply));
    return best;
}

}  // namespace

bool root_castling_rule_applies(const Position& root, const Move& m, const RootClosingInputs& in) {
    if (!(m.flags & MoveCastling)) return false;
    const int ply = 2 * root.fullmove_number + (root.white_to_move ? 0 : 1) - 2;
    if (ply > 19 || 32 - men_on_board(root) > ply) return false;
    return !(in.has_choice && in.dynamic && in.king_shelter > 0);
}

void apply_root_closing_rules(const Position& root, const Move& m, const MoveFacts& f,
                              const RootClosingInputs& in, std::int32_t& bonus, std::int32_t& adjust,
                              bool& material_loss) {
    if (m.is_none()) return;
    if (root_castling_rule_applies(root, m, in) && in.root_eval - 80 <= -in.child_eval)
        bonus = std::max(bonus, 120);

    const char mover = piece_kind(root.piece_on(m.from));
    if (mover == 'p' && !f.is_capture && !f.gives_check && m.promotion == 0) {
        const int x = best_capture_onto(position_after_move(root, m), m.to);
        if (x >= 80 && !f.threatens_mate && f.best_own_capture_after_null < x) {
            material_loss = true;
            bonus = std::min(bonus, 0);
            adjust = std::min(adjust, -std::max(x, 100));
        }
    }

    const bool takes_pawn = f.is_capture && ((m.flags & MoveEnPassant) || piece_kind(root.piece_on(m.to)) == 'p');
    if (takes_pawn && f.see >= 80 && !f.mating_follow_up) adjust = std::max(adjust, std::min(f.see, 100));

    if (takes_pawn && mover == 'p' && f.see >= 0 && !f.mating_follow_up &&
        best_capture_onto(position_after_null_move(root), m.from) >= 80)
        adjust = std::max(adjust, 80);

    if (in.rook_pawn_sequence) adjust = 0;

    if (in.uncovers_enemy_rook >= 1 && !f.gives_check && !f.threatens_mate) {
        bonus = std::min(bonus, -std::min(in.uncovers_enemy_rook, 360));
        adjust = std::min(adjust, -280);
    }
}

}  // namespace tavofish
