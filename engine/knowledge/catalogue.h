#pragma once

// The index of the recogniser catalogue: every move recogniser of the
// knowledge families under its name, in family order. Traces and tests walk
// it; a new family adds its rows here.

#include <span>
#include <string_view>

#include "engine/board/position.h"

namespace tavofish {

struct RecogniserEntry {
    const char* name;
    int (*judge)(const Position&, const Move&);  // a truth value answers 0 or 1
};

std::span<const RecogniserEntry> recogniser_catalogue();

// A family of the catalogue: its rows, consecutive in the index.
struct RecogniserFamily {
    const char* name;
    std::span<const RecogniserEntry> members;
};

// The families in catalogue order; together they hold every row once.
std::span<const RecogniserFamily> recogniser_families();

// ---------------------------------------------------------------------------
// The move heuristic's terms
// ---------------------------------------------------------------------------

// The recognisers the move heuristic adds, in the order it adds them, and
// the penalties it subtracts. Rows of their own, so that a trace of the
// heuristic names every term (the king-zone defence is a board service and
// not a catalogue row).
std::span<const RecogniserEntry> heuristic_bonus_terms();
std::span<const RecogniserEntry> heuristic_penalty_terms();

// ---------------------------------------------------------------------------
// The search's names
// ---------------------------------------------------------------------------

// The search names some pieces of knowledge after what it asks of them;
// these are the recognisers that answer, with the same values. Every other
// name the search uses is a catalogue row of that name.
struct SearchName {
    const char* search_name;
    const char* recogniser;
};

inline constexpr SearchName SearchNameMap[] = {
    {"bishop_unblocks_pawn_and_forms_battery",          "bishop_unblocks_pawn_attacking_heavy_piece"},
    {"central_pawn_capture_opens_minor_lines",          "central_pawn_capture_in_tense_centre"},
    {"flank_double_push_beside_enemy_pawn",             "flank_double_push_beside_own_pawn"},
    {"knight_attacks_undefendable_pawn",                "knight_move_covers_enemy_pawn_advance"},
    {"knight_route_to_pawn_chain_support",              "knight_route_to_pawn_chain_attack"},
    {"lone_knight_edge_retreat_stops_pawns",            "lone_knight_edge_route_guards_pawns"},
    {"minor_for_pawn_rook_recapture_creates_passer",    "minor_for_pawn_rook_recapture_with_connected_passers"},
    {"minor_trade_lures_queen_into_knight_attack",      "minor_trade_then_knight_unmasks_queen_attack"},
    {"opening_knight_stops_central_pawn_advance",       "knight_stops_central_pawn_advance"},
    {"pawn_double_push_forms_ram",                      "pawn_push_forms_ram_against_bad_bishop"},
    {"pawn_push_gains_outpost_for_minor",               "pawn_lever_against_outpost_support"},
    {"pawn_push_in_opposite_colour_bishops",            "pawn_push_leaving_lone_bishop_colour"},
    {"queen_trade_rook_recapture_allows_rook_check",    "queen_trade_draws_king_recapture"},
    {"rook_to_open_file_connected",                     "rook_challenges_rook_on_open_file"},
};

// The catalogue row of a name, the search's names included; null when
// there is none.
const RecogniserEntry* recogniser_named(std::string_view name);

}  // namespace tavofish
