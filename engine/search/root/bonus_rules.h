#pragma once

// The knowledge bonus of a root move: the base value that starts it, scaled
// by the playing style, before the recogniser rules raise or lower it.

#include <cstdint>

#include "engine/board/move_facts.h"
#include "engine/board/position.h"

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
    bool pawn_capture_wins = false;          // marked in root_pawn_capture_wins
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
    bool rook_pawn_sequence = false;       // marked in root_rook_pawn_sequence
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
