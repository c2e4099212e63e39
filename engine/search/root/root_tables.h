#pragma once

// What the root search learns of the root moves before and between its
// iterations and what alpha-beta and the move ordering read back at ply 0:
// the root knowledge tables (each [from][to] of a root move), the candidate
// filter, the root motifs and assessment, the recognisers' results of each
// searched root move and the full facts of the root moves asked later. A
// Searcher holds one; the root set-up clears it before every search.

#include <array>
#include <bitset>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/board/position.h"
#include "engine/judges/assessment.h"
#include "engine/judges/move_facts.h"
#include "engine/knowledge/motifs/motifs.h"
#include "engine/search/root/features.h"

namespace tavofish {

// A table indexed [from][to] by the squares of a root move (the promotion
// letter is not part of the index).
template <class T>
using RootTable = std::array<std::array<T, 64>, 64>;
using RootFlags = RootTable<std::uint8_t>;   // one-byte flags, 0 or 1
using RootValues = RootTable<std::int32_t>;  // signed 32-bit values

// Every entry of the table becomes `value`.
template <class T>
void fill_root_table(RootTable<T>& table, T value) {
    for (auto& row : table) row.fill(value);
}

// What the root pass learnt of each searched root move that alpha-beta asks
// again at ply 0: the recognisers' results, kept so that every iteration,
// re-search and line reads them instead of asking again.
struct RootMoveRecord {
    Move move{};
    RootRecogniserResults results;
    std::int32_t central_step = 0;    // central_pawn_step_to_fourth_rank
    std::int32_t centre_penalty = 0;  // pawn_leaves_centre_penalty
};

struct RootTables {
    // order_bonus, every knowledge table and its single value become 0, the
    // motif list empty, the assessment all zero, the records and the facts
    // forgotten; the candidate set is cleared and its filter turned off.
    // only_check is left alone: alpha-beta rewrites it at every root node.
    void clear();

    // Root knowledge tables, each [from][to] of a root move.
    RootValues order_bonus{};
    RootValues knowledge_bonus{};
    RootValues tactical_adjust{};
    RootFlags strong_tactic{};
    RootFlags counter_threat{};
    RootFlags mate_follow_up{};
    RootFlags mate_reply{};
    RootFlags exchange_ok{};
    RootFlags pawn_push_hazard{};
    RootFlags pawn_discovered_attack{};
    RootFlags pawn_capture_wins{};
    RootFlags knight_pawn_fork{};
    RootFlags knight_bishop_recapture{};
    RootFlags minor_pawn_grab{};
    RootFlags pawn_fork_regain{};
    RootFlags queen_trap{};
    RootValues early_queen_raid{};
    RootValues queen_trade_structure{};
    RootValues pawn_capture_lines{};
    RootValues minor_exchange_fork{};
    RootValues middlegame_patterns{};
    RootValues central_pawn_threat{};
    RootValues pawn_play{};
    RootFlags feature_fired{};
    RootValues feature_level{};
    RootFlags rook_file_trade{};
    RootFlags queen_line_push{};
    RootFlags material_loss{};
    RootFlags sound_move{};
    RootFlags forcing_threat{};
    RootFlags central_advance{};
    RootFlags shelter_knight{};
    RootFlags outpost_jump{};
    RootFlags outpost_guard{};
    RootFlags outpost_support{};
    RootFlags outpost_push{};
    RootFlags mate_threat{};
    RootValues follow_up_gain{};

    std::bitset<4096> candidate_moves;  // bit from * 64 + to
    bool candidate_filter_active = false;
    RootFlags only_check{};  // alpha-beta's own mark, rewritten at every root node

    RootFlags single_reply_check{};
    RootFlags check_sacrifice{};
    RootFlags king_attack_sacrifice{};
    RootFlags rook_pawn_sequence{};
    std::int32_t best_pawn_capture_see = 0;

    // The motifs of the root position, detected once per search before the
    // first iteration; they seed the root move order.
    std::vector<Motif> motifs;
    // The root assessment of this search (all zero on a short clock); the
    // root rules after the iterations read it beside the motifs.
    CriticalAssessment assessment{};

    // The records of the searched root moves.
    std::vector<RootMoveRecord> records;
    // 1 + the index of the first record of a [from][to], 0 when none.
    RootTable<std::uint16_t> record_slot{};
    // The record of a root move (promotion letter included), or null.
    const RootMoveRecord* record(const Move& m) const;

    // The full facts of the root moves that the rules after each iteration
    // and at the end ask (the pass keeps lighter ones under a move time):
    // each computed on first use and kept for the rest of the search.
    // Cleared with the other tables.
    MoveFacts move_facts(const Position& root, const Move& m);
    std::vector<std::pair<Move, MoveFacts>> facts_cache;
    // 1 + the index of the first cached entry of a [from][to], 0 when none.
    RootTable<std::uint16_t> facts_slot{};
};

}  // namespace tavofish
