/*
 * Resets the root tables between searches and finds a root move's cached facts or record through
 * [from][to] slot tables. A slot holds one plus the index of the first entry for those squares,
 * and 0 means none. Promotions of one pawn share a slot, so each lookup scans forward from that
 * index until the full move matches.
 */
#include "engine/search/root/root_tables.h"

namespace tavofish {

void RootTables::clear() {
    for (RootValues* t : {&order_bonus, &knowledge_bonus, &tactical_adjust, &early_queen_raid,
                          &queen_trade_structure, &pawn_capture_lines, &minor_exchange_fork,
                          &middlegame_patterns, &central_pawn_threat, &pawn_play, &feature_level,
                          &follow_up_gain})
        fill_root_table<std::int32_t>(*t, 0);
    for (RootFlags* t :
         {&strong_tactic, &counter_threat, &mate_follow_up, &mate_reply, &exchange_ok, &pawn_push_hazard,
          &pawn_discovered_attack, &pawn_capture_wins, &knight_pawn_fork, &knight_bishop_recapture,
          &minor_pawn_grab, &pawn_fork_regain, &queen_trap, &feature_fired, &rook_file_trade,
          &queen_line_push, &material_loss, &sound_move, &forcing_threat, &central_advance,
          &shelter_knight, &outpost_jump, &outpost_guard, &outpost_support, &outpost_push, &mate_threat,
          &single_reply_check, &check_sacrifice, &king_attack_sacrifice, &rook_pawn_sequence})
        fill_root_table<std::uint8_t>(*t, 0);
    best_pawn_capture_see = 0;
    motifs.clear();
    assessment = CriticalAssessment{};
    records.clear();
    fill_root_table<std::uint16_t>(record_slot, 0);
    candidate_moves.reset();
    candidate_filter_active = false;
    facts_cache.clear();
    fill_root_table<std::uint16_t>(facts_slot, 0);
}

// A move with a negative square gets empty facts and nothing is cached. Otherwise the facts are
// computed once with analyse_move_tactics and appended to the cache.
MoveFacts RootTables::move_facts(const Position& root, const Move& m) {
    if (m.from < 0 || m.to < 0) return MoveFacts{};
    const int slot = facts_slot[m.from][m.to];
    if (slot != 0)
        // Promotions of one pawn share a [from][to]: the slot names the first.
        for (std::size_t i = slot - 1; i < facts_cache.size(); ++i)
            if (facts_cache[i].first == m) return facts_cache[i].second;
    const MoveFacts facts = analyse_move_tactics(root, m);
    // Only the first entry for a [from][to] sets the slot. For example, with three entries already
    // cached, the new one goes to index 3 and the slot becomes 4, so later lookups start at i = 3.
    if (slot == 0) facts_slot[m.from][m.to] = std::uint16_t(facts_cache.size() + 1);
    facts_cache.emplace_back(m, facts);
    return facts;
}

// Returns null for a negative square, an empty slot, or when no record from the slot onward
// matches the move.
const RootMoveRecord* RootTables::record(const Move& m) const {
    if (m.from < 0 || m.to < 0) return nullptr;
    const int slot = record_slot[m.from][m.to];
    if (slot == 0) return nullptr;
    // Promotions of one pawn share a [from][to]: the slot names the first.
    for (std::size_t i = slot - 1; i < records.size(); ++i)
        if (records[i].move == m) return &records[i];
    return nullptr;
}

}  // namespace tavofish
