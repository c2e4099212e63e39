/*
 * Lists every move recogniser under the name used to look it up, and derives the families, the
 * heuristic's bonus and penalty rows and lookup by name. Catalogue is the one ordered table. A
 * family is stored only as the name of its first row in FamilyStarts, and recogniser_families cuts
 * Catalogue at those rows, so the order of Catalogue decides which family a row belongs to. The
 * heuristic tables are separate constant arrays with their own rows and order. recogniser_named
 * resolves an alias through SearchNameMap, then searches Catalogue alone. Every table is a
 * namespace-scope constant, so the spans handed out stay valid for the whole program.
 */
#include "engine/knowledge/catalogue.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "engine/judges/king_safety_moves.h"
#include "engine/knowledge/bishop_pair.h"
#include "engine/knowledge/capture_lines.h"
#include "engine/knowledge/centre_pawns.h"
#include "engine/knowledge/centre_pins.h"
#include "engine/knowledge/endings.h"
#include "engine/knowledge/exchanges.h"
#include "engine/judges/forks.h"
#include "engine/knowledge/heavy_pieces.h"
#include "engine/knowledge/king_zones.h"
#include "engine/knowledge/knight_routes.h"
#include "engine/knowledge/mate_patterns.h"
#include "engine/knowledge/middlegame_patterns.h"
#include "engine/knowledge/minor_pieces.h"
#include "engine/knowledge/opening_development.h"
#include "engine/knowledge/outpost_squares.h"
#include "engine/knowledge/piece_offers.h"
#include "engine/knowledge/pawn_levers.h"
#include "engine/knowledge/pawn_rams.h"
#include "engine/knowledge/predicates.h"
#include "engine/knowledge/rook_files.h"
#include "engine/knowledge/sacrifices.h"

namespace tavofish {

namespace {

// Adapts a bool predicate to the int-returning signature the tables hold, giving 1 for true and 0
// for false. Because the predicate is a non-type template parameter, each one gets its own
// function. That function's address is a constant, so it can sit in the constexpr tables beside
// the int recognisers.
template <bool (*Predicate)(const Position&, const Move&)>
int as_int(const Position& pos, const Move& m) {
    return Predicate(pos, m) ? 1 : 0;
}

// Row order carries meaning. Each family runs from its own first row up to the next family's first
// row, so moving a row past a family's first row changes its family. Renaming a first row here
// without changing FamilyStarts breaks the cut. The group comments inside this table define
// nothing. If a name appeared twice, row_named and recogniser_named would both stop at the first
// occurrence.
constexpr RecogniserEntry Catalogue[] = {
    // Opening development and king cover.
    {"opening_move_bonus", opening_move_bonus},
    {"premature_move_before_castling_penalty", premature_move_before_castling_penalty},
    {"king_cover_pawn_push_score", king_cover_pawn_push_score},
    {"f_g_pawn_push_near_king_penalty", f_g_pawn_push_near_king_penalty},
    {"opening_minor_development_bonus", opening_minor_development_bonus},
    {"opening_minor_develops_before_queen", opening_minor_develops_before_queen},
    {"opening_pawn_push_instead_of_development", opening_pawn_push_instead_of_development},
    {"repeated_minor_move_penalty", repeated_minor_move_penalty},
    {"harassed_early_queen_penalty", harassed_early_queen_penalty},
    {"queen_regroups_on_back_rank", queen_regroups_on_back_rank},
    {"king_steps_to_corner_under_attack", king_steps_to_corner_under_attack},
    {"opening_early_queen_raid", opening_early_queen_raid},
    {"late_minor_development_bonus", late_minor_development_bonus},
    {"opening_minor_takes_central_pawn", opening_minor_takes_central_pawn},
    {"flank_pawn_push_penalty", flank_pawn_push_penalty},
    {"undeveloped_pawn_chase_penalty", undeveloped_pawn_chase_penalty},
    // Knights, bishops and minor exchanges.
    {"pawn_move_raises_knight_outpost_potential", pawn_move_raises_knight_outpost_potential},
    {"minor_move_attacks_outpost_guard", minor_move_attacks_outpost_guard},
    {"bishop_offers_trade_to_bishop_pair", bishop_offers_trade_to_bishop_pair},
    {"knight_move_prepares_fork", knight_move_prepares_fork},
    {"knight_offer_opens_line", knight_offer_opens_line},
    {"minor_exchange_answered_by_pawn_fork", minor_exchange_answered_by_pawn_fork},
    {"piece_move_frees_pawn_advance", piece_move_frees_pawn_advance},
    {"minor_trade_forces_doubled_pawns", minor_trade_forces_doubled_pawns},
    {"minor_exchange_sequence_wins_protected_passer", minor_exchange_sequence_wins_protected_passer},
    // Pawn levers, pushes and pawn captures.
    {"central_pawn_exchange_opens_file_for_rook", central_pawn_exchange_opens_file_for_rook},
    {"central_pawn_capture_in_tense_centre", central_pawn_capture_in_tense_centre},
    {"pawn_push_attacks_piece_or_opens_line", pawn_push_attacks_piece_or_opens_line},
    {"wing_majority_pawn_advance", wing_majority_pawn_advance},
    {"pawn_capture_improves_storm", pawn_capture_improves_storm},
    {"pawn_push_restrains_enemy_pawn", pawn_push_restrains_enemy_pawn},
    {"doubled_pawn_push_seeks_exchange", doubled_pawn_push_seeks_exchange},
    {"pawn_capture_lets_enemy_undouble", pawn_capture_lets_enemy_undouble},
    {"pawn_push_hits_restricted_bishop", pawn_push_hits_restricted_bishop},
    // Middlegame pattern bundles.
    {"multi_pattern_middlegame_bonus", multi_pattern_middlegame_bonus},
    {"pawn_play_patterns_bonus", pawn_play_patterns_bonus},
    // Pawn pushes, levers and the centre.
    {"rook_pawn_push_threatens_poor_knight", rook_pawn_push_threatens_poor_knight},
    {"central_pawn_push_invites_exchange", central_pawn_push_invites_exchange},
    {"pawn_push_leaving_lone_bishop_colour", pawn_push_leaving_lone_bishop_colour},
    {"central_pawn_push_with_bishop_and_knight", central_pawn_push_with_bishop_and_knight},
    {"central_pawn_push_unmasks_bishop", central_pawn_push_unmasks_bishop},
    {"pawn_push_attacks_pawn_chain", pawn_push_attacks_pawn_chain},
    {"pawn_push_prevents_knight_fork", pawn_push_prevents_knight_fork},
    {"heavy_piece_supports_pawn_lever", heavy_piece_supports_pawn_lever},
    {"isolated_pawn_push_attacks_pawn", isolated_pawn_push_attacks_pawn},
    {"flank_pawn_push_exposes_minor", flank_pawn_push_exposes_minor},
    {"central_pawn_push_exchange_sequence", central_pawn_push_exchange_sequence},
    {"pawn_push_forms_ram_against_bad_bishop", pawn_push_forms_ram_against_bad_bishop},
    {"pawn_lever_two_pawns_or_king_shelter", pawn_lever_two_pawns_or_king_shelter},
    {"flank_pawn_push_eyes_unmoved_central_pawn", flank_pawn_push_eyes_unmoved_central_pawn},
    {"central_pawn_advance_score", central_pawn_advance_score},
    // Knight routes.
    {"lone_knight_edge_route_guards_pawns", lone_knight_edge_route_guards_pawns},
    {"knight_prepares_outpost_jump_queenless", knight_prepares_outpost_jump_queenless},
    {"knight_stops_central_pawn_advance", knight_stops_central_pawn_advance},
    {"knight_route_to_pawn_chain_attack", knight_route_to_pawn_chain_attack},
    {"knight_retreat_unblocks_bishop_pawn", knight_retreat_unblocks_bishop_pawn},
    {"knight_move_attacks_pawns_and_minor", knight_move_attacks_pawns_and_minor},
    {"knight_move_to_outpost_queenless", knight_move_to_outpost_queenless},
    {"knight_approaches_outpost_with_targets", knight_approaches_outpost_with_targets},
    // King zones and endings.
    {"rook_advance_in_rook_ending", rook_advance_in_rook_ending},
    {"king_centralisation_in_queenless_ending", king_centralisation_in_queenless_ending},
    {"knight_move_prepares_rook_mate", knight_move_prepares_rook_mate},
    {"bishop_joins_pawn_near_enemy_king", bishop_joins_pawn_near_enemy_king},
    {"rook_attacks_minor_defending_pawn", rook_attacks_minor_defending_pawn},
    {"pawn_move_bishop_colour_balance", pawn_move_bishop_colour_balance},
    {"bishop_takes_knight_near_king", bishop_takes_knight_near_king},
    {"knight_attacks_castled_king_shelter", knight_attacks_castled_king_shelter},
    {"knight_eyes_square_near_castled_king", knight_eyes_square_near_castled_king},
    // Outpost squares.
    {"pawn_capture_frees_outpost_for_knight", pawn_capture_frees_outpost_for_knight},
    {"bishop_hits_knight_guarding_knight_target", bishop_hits_knight_guarding_knight_target},
    {"pawn_push_prepares_knight_outpost_support", pawn_push_prepares_knight_outpost_support},
    {"piece_guards_knight_route_to_outpost", piece_guards_knight_route_to_outpost},
    {"pawn_move_knight_outpost_gain", pawn_move_knight_outpost_gain},
    {"piece_attacks_knight_eyeing_outpost", piece_attacks_knight_eyeing_outpost},
    {"rook_to_outpost_square", rook_to_outpost_square},
    {"minor_move_eval_gain", minor_move_eval_gain},
    {"bishop_prepares_attack_on_outpost_guard", bishop_prepares_attack_on_outpost_guard},
    {"pawn_move_supports_rook_outpost", pawn_move_supports_rook_outpost},
    {"pawn_lever_against_outpost_support", pawn_lever_against_outpost_support},
    {"minor_move_denies_knight_squares", minor_move_denies_knight_squares},
    // Centre pawns, pins and exchanges.
    {"central_pawn_step_to_fourth_rank", central_pawn_step_to_fourth_rank},
    {"minor_takes_pawn_regained_by_pawn_fork", minor_takes_pawn_regained_by_pawn_fork},
    {"pawn_leaves_centre_penalty", pawn_leaves_centre_penalty},
    {"slider_move_pins_piece", slider_move_pins_piece},
    {"bishop_move_to_better_diagonal", bishop_move_to_better_diagonal},
    {"exchange_structure_balance_score", exchange_structure_balance_score},
    {"queen_trade_spoils_recapturing_structure", queen_trade_spoils_recapturing_structure},
    // Pawn rams, wing levers and flank pushes.
    {"pawn_ram_push_knight_outpost_score", pawn_ram_push_knight_outpost_score},
    {"wing_pawn_push_with_stable_centre", wing_pawn_push_with_stable_centre},
    {"pawn_push_denies_minor_squares", pawn_push_denies_minor_squares},
    {"flank_double_push_beside_own_pawn", flank_double_push_beside_own_pawn},
    {"rook_pawn_double_push_away_from_king", rook_pawn_double_push_away_from_king},
    {"pawn_double_push_blocks_enemy_pawn", pawn_double_push_blocks_enemy_pawn},
    {"outpost_pawn_push_vs_uncastled_king", outpost_pawn_push_vs_uncastled_king},
    {"central_pawn_push_gains_outposts", central_pawn_push_gains_outposts},
    {"bishop_vs_knight_pawn_fixing_push", bishop_vs_knight_pawn_fixing_push},
    {"flank_pawn_captures_toward_centre", flank_pawn_captures_toward_centre},
    {"central_pawn_push_exchange_line_with_queen", central_pawn_push_exchange_line_with_queen},
    // Forks, endings.
    {"knight_fork_after_move", as_int<knight_fork_after_move>},
    {"pawn_move_off_own_bishop_colour", pawn_move_off_own_bishop_colour},
    {"king_move_in_pawn_ending_score", king_move_in_pawn_ending_score},
    {"two_pawns_vs_one_ending_move_score", two_pawns_vs_one_ending_move_score},
    {"kp_ending_king_to_corner_square", kp_ending_king_to_corner_square},
    {"kp_ending_rook_pawn_king_route", kp_ending_rook_pawn_king_route},
    {"kp_ending_rook_pawn_home_king_route", kp_ending_rook_pawn_home_king_route},
    {"kp_ending_breakthrough_push", kp_ending_breakthrough_push},
    {"pawn_ending_majority_move_score", pawn_ending_majority_move_score},
    {"pawn_ending_split_passers_double_step", pawn_ending_split_passers_double_step},
    {"pawn_double_step_weakness_penalty", pawn_double_step_weakness_penalty},
    {"pawn_ending_exchange_creates_passer", pawn_ending_exchange_creates_passer},
    {"king_activity_delta_ending", king_activity_delta_ending},
    {"rook_open_file_cuts_king", rook_open_file_cuts_king},
    // Exchanges and the pawn lever and passer push predicates.
    {"pawn_move_attacks_enemy_pawn", as_int<pawn_move_attacks_enemy_pawn>},
    {"pawn_push_creates_passer", as_int<pawn_push_creates_passer>},
    {"pawn_exchange_answers_recapture_with_lever", pawn_exchange_answers_recapture_with_lever},
    {"pawn_takes_minor_opens_file_for_rook", pawn_takes_minor_opens_file_for_rook},
    {"minor_trade_draws_rook_recapture", minor_trade_draws_rook_recapture},
    {"rook_takes_pawn_allows_rook_trade", rook_takes_pawn_allows_rook_trade},
    {"queen_trade_draws_king_recapture", queen_trade_draws_king_recapture},
    {"rook_trade_forces_pawn_island", rook_trade_forces_pawn_island},
    {"minor_trade_against_isolated_pawn", minor_trade_against_isolated_pawn},
    {"minor_trade_forces_isolated_pawn", minor_trade_forces_isolated_pawn},
    // Mating pictures.
    {"mate_in_one_score", mate_in_one_score},
    // Bishop pair, bishop trades and knight manoeuvres.
    {"knight_controls_passer_stop_square", knight_controls_passer_stop_square},
    {"knight_supports_bishop_trade_offer", knight_supports_bishop_trade_offer},
    {"bishop_trade_offer_with_pawn_recapture", bishop_trade_offer_with_pawn_recapture},
    {"knight_advance_survives_queen_reply", knight_advance_survives_queen_reply},
    {"bishop_capture_controls_colour_centre", bishop_capture_controls_colour_centre},
    {"bishop_attacks_restricted_enemy_bishop", bishop_attacks_restricted_enemy_bishop},
    {"attacked_bishop_escapes_with_safe_check", attacked_bishop_escapes_with_safe_check},
    {"opening_check_blocked_by_minor", opening_check_blocked_by_minor},
    {"attacked_bishop_retreats_keeping_pair", attacked_bishop_retreats_keeping_pair},
    {"knight_retreat_frees_own_bishop", knight_retreat_frees_own_bishop},
    {"knight_development_trade_opens_rook_file", knight_development_trade_opens_rook_file},
    // Queen and rook activity, king attack and forks.
    {"rook_joins_rook_on_open_file", rook_joins_rook_on_open_file},
    {"queen_approaches_enemy_king_zone", queen_approaches_enemy_king_zone},
    {"minor_takes_bishop_checking_castled_king", minor_takes_bishop_checking_castled_king},
    {"queen_forms_battery_or_double_attack", queen_forms_battery_or_double_attack},
    {"queen_move_threatens_fork", queen_move_threatens_fork},
    {"knight_forks_rooks", knight_forks_rooks},
    // Sacrifice and recapture lines.
    {"minor_capture_attacks_loose_pawns", minor_capture_attacks_loose_pawns},
    {"rook_takes_minor_sequence_holds_material", rook_takes_minor_sequence_holds_material},
    {"even_trade_recapture_damage_score", even_trade_recapture_damage_score},
    {"bishop_trade_pawn_recapture_uncovers_enemy_rook", bishop_trade_pawn_recapture_uncovers_enemy_rook},
    {"minor_decoy_followed_by_checking_capture", minor_decoy_followed_by_checking_capture},
    {"exchange_sacrifice_pawn_recapture_score", exchange_sacrifice_pawn_recapture_score},
    {"rook_sacrifice_yields_passed_pawn", rook_sacrifice_yields_passed_pawn},
    // Capture lines.
    {"minor_trade_draws_queen_recapture", minor_trade_draws_queen_recapture},
    {"checking_knight_trade_bishop_line", checking_knight_trade_bishop_line},
    {"knight_takes_minor_keeping_bishop_pair", knight_takes_minor_keeping_bishop_pair},
    {"minor_trade_then_knight_unmasks_queen_attack", minor_trade_then_knight_unmasks_queen_attack},
    {"minor_grabs_pawn_with_recapture_support", minor_grabs_pawn_with_recapture_support},
    {"rook_takes_pawn_then_queen_wins_minor", rook_takes_pawn_then_queen_wins_minor},
    {"queen_trade_bishop_recapture_knight_follow_up", queen_trade_bishop_recapture_knight_follow_up},
    {"pawn_capture_half_opens_rook_file", pawn_capture_half_opens_rook_file},
    {"rook_trade_queen_recapture_met_by_rook", rook_trade_queen_recapture_met_by_rook},
    {"rook_trade_leads_to_back_rank_entry", rook_trade_leads_to_back_rank_entry},
    {"minor_for_pawn_rook_recapture_with_connected_passers", minor_for_pawn_rook_recapture_with_connected_passers},
    // Piece offers, knight jumps and king steps.
    {"king_steps_to_guard_shelter_pawn", king_steps_to_guard_shelter_pawn},
    {"pawn_push_lures_bishop_into_trade", pawn_push_lures_bishop_into_trade},
    {"knight_move_threatens_checking_fork", knight_move_threatens_checking_fork},
    {"knight_offer_to_bishop_keeps_pair", knight_offer_to_bishop_keeps_pair},
    {"knight_offer_to_pawn_then_bishop_wins_minor", knight_offer_to_pawn_then_bishop_wins_minor},
    {"minor_offer_to_pawn_yields_connected_pawns", minor_offer_to_pawn_yields_connected_pawns},
    {"bishop_trade_lets_rook_recapture_on_open_file", bishop_trade_lets_rook_recapture_on_open_file},
    {"minor_move_discovers_rook_attack", minor_move_discovers_rook_attack},
    {"slider_skewers_queen_to_rook", slider_skewers_queen_to_rook},
    {"king_steps_off_file_before_pawn_exchange", king_steps_off_file_before_pawn_exchange},
    {"knight_forks_heavy_pieces_rook_backed", knight_forks_heavy_pieces_rook_backed},
    {"knight_outpost_jump_with_bishop_pair", knight_outpost_jump_with_bishop_pair},
    {"knight_move_covers_enemy_pawn_advance", knight_move_covers_enemy_pawn_advance},
    {"rear_knight_chosen_attacks_bishop", rear_knight_chosen_attacks_bishop},
    {"bishop_unblocks_pawn_attacking_heavy_piece", bishop_unblocks_pawn_attacking_heavy_piece},
    // Rook files and pawn-structure plans.
    {"rook_challenges_rook_on_open_file", rook_challenges_rook_on_open_file},
    {"queen_joins_rook_battery", queen_joins_rook_battery},
    {"pawn_move_builds_advanced_outpost", pawn_move_builds_advanced_outpost},
    {"pawn_push_supports_neighbour_advance", pawn_push_supports_neighbour_advance},
    {"rook_advances_on_file_with_rook_backing", rook_advances_on_file_with_rook_backing},
    {"queenless_pawn_push_attacks_minor", queenless_pawn_push_attacks_minor},
    {"pawn_lever_with_doubled_rooks_behind", pawn_lever_with_doubled_rooks_behind},
    {"rook_offers_trade_with_recapture", rook_offers_trade_with_recapture},
    {"rook_open_file_attack_on_minor", rook_open_file_attack_on_minor},
    {"pawn_lever_damages_enemy_structure", pawn_lever_damages_enemy_structure},
    {"pawn_move_blocks_enemy_push", pawn_move_blocks_enemy_push},
    {"rook_moves_behind_own_pawn", rook_moves_behind_own_pawn},
    {"rook_behind_advanced_passed_pawn", rook_behind_advanced_passed_pawn},
    {"flank_pawn_storm_push", flank_pawn_storm_push},
};

// The move heuristic: 45 bonuses in the order it adds them, 6 penalties.
constexpr RecogniserEntry HeuristicBonuses[] = {
    {"move_defends_king_zone", move_defends_king_zone},
    // Knights, bishops and minor exchanges.
    {"minor_move_attacks_outpost_guard", minor_move_attacks_outpost_guard},
    {"bishop_offers_trade_to_bishop_pair", bishop_offers_trade_to_bishop_pair},
    {"knight_move_prepares_fork", knight_move_prepares_fork},
    {"piece_move_frees_pawn_advance", piece_move_frees_pawn_advance},
    // Pawn levers, pushes and pawn captures.
    {"central_pawn_exchange_opens_file_for_rook", central_pawn_exchange_opens_file_for_rook},
    {"pawn_push_attacks_piece_or_opens_line", pawn_push_attacks_piece_or_opens_line},
    {"wing_majority_pawn_advance", wing_majority_pawn_advance},
    {"pawn_capture_improves_storm", pawn_capture_improves_storm},
    // Middlegame pattern bundles.
    {"multi_pattern_middlegame_bonus", multi_pattern_middlegame_bonus},
    {"pawn_play_patterns_bonus", pawn_play_patterns_bonus},
    // Pawn pushes and the centre.
    {"pawn_push_forms_ram_against_bad_bishop", pawn_push_forms_ram_against_bad_bishop},
    // King zones and endings.
    {"pawn_move_bishop_colour_balance", pawn_move_bishop_colour_balance},
    {"bishop_takes_knight_near_king", bishop_takes_knight_near_king},
    {"knight_attacks_castled_king_shelter", knight_attacks_castled_king_shelter},
    // Outpost squares.
    {"piece_guards_knight_route_to_outpost", piece_guards_knight_route_to_outpost},
    {"pawn_move_knight_outpost_gain", pawn_move_knight_outpost_gain},
    {"piece_attacks_knight_eyeing_outpost", piece_attacks_knight_eyeing_outpost},
    {"rook_to_outpost_square", rook_to_outpost_square},
    {"minor_move_eval_gain", minor_move_eval_gain},
    // Opening development.
    {"late_minor_development_bonus", late_minor_development_bonus},
    // Centre pawns, pins and exchanges.
    {"bishop_move_to_better_diagonal", bishop_move_to_better_diagonal},
    {"exchange_structure_balance_score", exchange_structure_balance_score},
    // Pawn endings and endgame technique.
    {"pawn_move_off_own_bishop_colour", pawn_move_off_own_bishop_colour},
    {"king_move_in_pawn_ending_score", king_move_in_pawn_ending_score},
    {"two_pawns_vs_one_ending_move_score", two_pawns_vs_one_ending_move_score},
    {"kp_ending_king_to_corner_square", kp_ending_king_to_corner_square},
    {"kp_ending_rook_pawn_king_route", kp_ending_rook_pawn_king_route},
    {"kp_ending_rook_pawn_home_king_route", kp_ending_rook_pawn_home_king_route},
    {"kp_ending_breakthrough_push", kp_ending_breakthrough_push},
    {"pawn_ending_majority_move_score", pawn_ending_majority_move_score},
    {"pawn_ending_split_passers_double_step", pawn_ending_split_passers_double_step},
    {"pawn_double_step_weakness_penalty", pawn_double_step_weakness_penalty},
    {"pawn_ending_exchange_creates_passer", pawn_ending_exchange_creates_passer},
    {"king_activity_delta_ending", king_activity_delta_ending},
    {"rook_open_file_cuts_king", rook_open_file_cuts_king},
    // Pawn rams and flank pushes.
    {"pawn_ram_push_knight_outpost_score", pawn_ram_push_knight_outpost_score},
    {"central_pawn_push_gains_outposts", central_pawn_push_gains_outposts},
    // Bishop pair and knight manoeuvres.
    {"knight_controls_passer_stop_square", knight_controls_passer_stop_square},
    {"knight_supports_bishop_trade_offer", knight_supports_bishop_trade_offer},
    // Heavy pieces.
    {"rook_joins_rook_on_open_file", rook_joins_rook_on_open_file},
    {"queen_approaches_enemy_king_zone", queen_approaches_enemy_king_zone},
    {"minor_takes_bishop_checking_castled_king", minor_takes_bishop_checking_castled_king},
    // Sacrifices.
    {"minor_capture_attacks_loose_pawns", minor_capture_attacks_loose_pawns},
    {"rook_takes_minor_sequence_holds_material", rook_takes_minor_sequence_holds_material},
};

// The penalty rows are kept apart from the bonus rows above. Every penalty row also has a
// Catalogue row with the same name and function. The bonus table starts with
// move_defends_king_zone, which has no Catalogue row, so recogniser_named never returns that term.
constexpr RecogniserEntry HeuristicPenalties[] = {
    {"flank_pawn_push_penalty", flank_pawn_push_penalty},
    {"premature_move_before_castling_penalty", premature_move_before_castling_penalty},
    {"f_g_pawn_push_near_king_penalty", f_g_pawn_push_near_king_penalty},
    {"undeveloped_pawn_chase_penalty", undeveloped_pawn_chase_penalty},
    {"harassed_early_queen_penalty", harassed_early_queen_penalty},
    {"pawn_capture_lets_enemy_undouble", pawn_capture_lets_enemy_undouble},
};

// Each family by the name of its first row, in catalogue order.
struct FamilyStart {
    // Label copied into the RecogniserFamily that recogniser_families builds.
    const char* family;
    // Must equal a Catalogue name exactly, since row_named compares whole strings; a mismatch
    // leaves the family empty or lets the previous family run on past it.
    const char* first;
};

// Listed in the same order as their first rows appear in Catalogue, because each family ends where
// the next entry's first row begins. For example, forks starts at knight_fork_after_move and
// endings at the very next row, so forks holds one row. Middlegame patterns holds two rows, and
// capture lines holds the eleven rows before king_steps_to_guard_shelter_pawn.
constexpr FamilyStart FamilyStarts[] = {
    {"opening development", "opening_move_bonus"},
    {"knights and bishops", "pawn_move_raises_knight_outpost_potential"},
    {"pawn levers", "central_pawn_exchange_opens_file_for_rook"},
    {"middlegame patterns", "multi_pattern_middlegame_bonus"},
    {"centre pawns", "rook_pawn_push_threatens_poor_knight"},
    {"knight routes", "lone_knight_edge_route_guards_pawns"},
    {"king zones", "rook_advance_in_rook_ending"},
    {"outpost squares", "pawn_capture_frees_outpost_for_knight"},
    {"pins and exchanges", "central_pawn_step_to_fourth_rank"},
    {"pawn rams", "pawn_ram_push_knight_outpost_score"},
    {"forks", "knight_fork_after_move"},
    {"endings", "pawn_move_off_own_bishop_colour"},
    {"exchanges", "pawn_move_attacks_enemy_pawn"},
    {"mating pictures", "mate_in_one_score"},
    {"bishop pair", "knight_controls_passer_stop_square"},
    {"heavy pieces", "rook_joins_rook_on_open_file"},
    {"sacrifices", "minor_capture_attacks_loose_pawns"},
    {"capture lines", "minor_trade_draws_queen_recapture"},
    {"piece offers", "king_steps_to_guard_shelter_pawn"},
    {"rook files", "rook_challenges_rook_on_open_file"},
};
// Sizes the family array, so adding a FamilyStarts row adds a family with no other edit here.
constexpr std::size_t FamilyCount = std::size(FamilyStarts);

// Linear search by whole-string comparison over Catalogue, giving the index of the first row with
// that name.
std::size_t row_named(const char* name) {
    // Viewing the array as a span makes rows.size() serve both as the loop bound and as the
    // not-found value.
    const std::span<const RecogniserEntry> rows = Catalogue;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (std::string_view(rows[i].name) == name) return i;
    // The not-found value equals the row count, so a caller can still pass it as a subspan offset
    // and get an empty span rather than an out-of-range one.
    return rows.size();
}

}  // namespace

// Returns a span over the static constexpr array, so the result never dangles.
std::span<const RecogniserEntry> recogniser_catalogue() { return Catalogue; }

// Each heuristic table is its own array: editing or reordering Catalogue leaves these rows and
// their order unchanged, and the reverse holds too.
std::span<const RecogniserEntry> heuristic_bonus_terms() { return HeuristicBonuses; }
std::span<const RecogniserEntry> heuristic_penalty_terms() { return HeuristicPenalties; }

// Returns the Catalogue row for a name or alias, or nullptr. The alias loop does not stop at a
// match, and the rewritten name is compared with the rest of the map. A later map entry can
// therefore rewrite it again, but an earlier entry cannot.
const RecogniserEntry* recogniser_named(std::string_view name) {
    for (const SearchName& s : SearchNameMap)
        if (name == s.search_name) name = s.recogniser;
    // Only Catalogue is searched, so a row that exists only in a heuristic table cannot be found
    // by name.
    for (const RecogniserEntry& r : Catalogue)
        if (name == r.name) return &r;
    return nullptr;
}

// Gives the families as spans into Catalogue, computed on the first call and reused afterwards.
std::span<const RecogniserFamily> recogniser_families() {
    // Built once: each family runs from its first row to the next family's.
    static const std::array<RecogniserFamily, FamilyCount> families = [] {
        // Value-initialised first; the loop below then overwrites every element, one per
        // FamilyStarts row.
        std::array<RecogniserFamily, FamilyCount> out{};
        const std::span<const RecogniserEntry> rows = Catalogue;
        for (std::size_t f = 0; f < FamilyCount; ++f) {
            // If the first row is missing, row_named returns rows.size(). The min keeps begin at
            // most the row count, and a subspan starting exactly at the end is legal and empty.
            const std::size_t begin = std::min(row_named(FamilyStarts[f].first), rows.size());
            // The last family runs to the end of Catalogue. Any family whose successor's first row
            // is missing also runs to the end, because row_named then returns rows.size().
            const std::size_t end = f + 1 < FamilyCount ? row_named(FamilyStarts[f + 1].first) : rows.size();
            // If the next family's first row comes before this one, end - begin would wrap around
            // as an unsigned size. The comparison leaves that family empty instead. For capture
            // lines, begin and end are eleven rows apart, so its span has eleven rows.
            out[f] = {FamilyStarts[f].family, rows.subspan(begin, end > begin ? end - begin : 0)};
        }
        return out;
    }();
    // The returned span points into the static array, so it remains valid after this call returns.
    return families;
}

}  // namespace tavofish
