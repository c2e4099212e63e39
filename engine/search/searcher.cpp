#include "engine/search/searcher.h"

#include <algorithm>

namespace tavofish {

namespace {

template <class T>
void fill_table(RootTable<T>& table, T value) {
    for (auto& row : table) row.fill(value);
}

}  // namespace

Searcher::Searcher() = default;

void Searcher::set_style(int new_style) { style = std::clamp(new_style, 25, 75); }

void Searcher::set_external_evaluator(ExternalEvaluator evaluator, int weight, std::uint8_t mode) {
    eval.external_evaluator = std::move(evaluator);
    eval.evaluator_weight = std::clamp(weight, 0, 100);
    eval.evaluator_mode = mode;
    // Cached and stored values were computed without the new hook.
    eval.empty_entries();
    empty_tt_entries();
}

void Searcher::set_root_move_prior(RootMovePrior prior) {
    root_move_prior = std::move(prior);
    empty_tt_entries();
}

void Searcher::clear_search_tables() {
    empty_tt_entries();
    eval.empty_entries();
    clear_killers_and_countermoves();
    for (auto& colour : quiet_history)
        for (auto& row : colour) row.fill(0);
    for (auto& colour : capture_history)
        for (auto& row : colour) row.fill(0);
    root_moves.clear();
    root_moves.shrink_to_fit();
    tt_generation = 0;
    tt_hits = 0;
    tt_collisions = 0;
    tt_probes = 0;
}

void Searcher::size_empty_tables() {
    if (tt.empty()) tt.resize(DefaultTTEntries);
    eval.size_if_empty();
}

void Searcher::clear_killers_and_countermoves() {
    for (auto& ply : killers) ply.fill(NoMove);
    fill_table(countermoves, NoMove);
}

void Searcher::halve_histories() {
    // Integer division truncates toward zero: 7 -> 3, -7 -> -3, -1 -> 0.
    for (HistoryTable* table : {&quiet_history, &capture_history})
        for (auto& colour : *table)
            for (auto& row : colour)
                for (auto& value : row) value /= 2;
}

void Searcher::clear_root_tables() {
    for (RootValues* t : {&root_order_bonus, &root_knowledge_bonus, &root_tactical_adjust,
                          &root_early_queen_raid, &root_queen_trade_structure,
                          &root_pawn_capture_lines, &root_minor_exchange_fork,
                          &root_middlegame_patterns, &root_central_pawn_threat, &root_pawn_play,
                          &root_feature_level, &root_follow_up_gain})
        fill_table<std::int32_t>(*t, 0);
    for (RootFlags* t :
         {&root_strong_tactic, &root_counter_threat, &root_mate_follow_up, &root_mate_reply,
          &root_exchange_ok, &root_pawn_push_hazard, &root_pawn_discovered_attack,
          &root_pawn_capture_wins, &root_knight_pawn_fork, &root_knight_bishop_recapture,
          &root_minor_pawn_grab, &root_pawn_fork_regain, &root_queen_trap, &root_feature_fired,
          &root_rook_file_trade, &root_queen_line_push, &root_material_loss, &root_sound_move,
          &root_forcing_threat, &root_central_advance, &root_shelter_knight, &root_outpost_jump,
          &root_outpost_guard, &root_outpost_support, &root_outpost_push, &root_mate_threat,
          &root_single_reply_check, &root_check_sacrifice, &root_king_attack_sacrifice,
          &root_rook_pawn_sequence})
        fill_table<std::uint8_t>(*t, 0);
    root_best_pawn_capture_see = 0;
    root_motifs.clear();
    root_assessment = CriticalAssessment{};
    root_records.clear();
    fill_table<std::uint16_t>(root_record_slot, 0);
    candidate_moves.reset();
    candidate_filter_active = false;
    root_facts_cache.clear();
    fill_table<std::uint16_t>(root_facts_slot, 0);
}

MoveFacts Searcher::root_move_facts(const Position& root, const Move& m) {
    if (m.from < 0 || m.to < 0) return MoveFacts{};
    const int slot = root_facts_slot[m.from][m.to];
    if (slot != 0)
        // Promotions of one pawn share a [from][to]: the slot names the first.
        for (std::size_t i = slot - 1; i < root_facts_cache.size(); ++i)
            if (root_facts_cache[i].first == m) return root_facts_cache[i].second;
    const MoveFacts facts = analyse_move_tactics(root, m);
    if (slot == 0) root_facts_slot[m.from][m.to] = std::uint16_t(root_facts_cache.size() + 1);
    root_facts_cache.emplace_back(m, facts);
    return facts;
}

const Searcher::RootMoveRecord* Searcher::root_record(const Move& m) const {
    if (m.from < 0 || m.to < 0) return nullptr;
    const int slot = root_record_slot[m.from][m.to];
    if (slot == 0) return nullptr;
    // Promotions of one pawn share a [from][to]: the slot names the first.
    for (std::size_t i = slot - 1; i < root_records.size(); ++i)
        if (root_records[i].move == m) return &root_records[i];
    return nullptr;
}

}  // namespace tavofish
