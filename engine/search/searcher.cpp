/*
 * Implements the searcher's setters and table resets. Changing the outside evaluator or the root
 * prior discards stored results that were computed under the old hook. clear_search_tables returns
 * the table, cache, ordering memories, root moves and counters to their constructed state while
 * keeping the table's length. halve_histories ages the histories for the root set-up.
 */
#include "engine/search/searcher.h"

#include <algorithm>

namespace tavofish {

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

// Only the table is emptied; the evaluation cache keeps its entries.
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
    // shrink_to_fit also asks the vector to release its storage, not just to drop its count.
    root_moves.shrink_to_fit();
    tt_generation = 0;
    tt_hits = 0;
    tt_collisions = 0;
    tt_probes = 0;
}

void Searcher::size_empty_tables() {
    // The table resizes only when empty, so a size chosen by set_hash_size survives every search.
    if (tt.empty()) tt.resize(DefaultTTEntries);
    eval.size_if_empty();
}

void Searcher::clear_killers_and_countermoves() {
    for (auto& ply : killers) ply.fill(NoMove);
    fill_root_table(countermoves, NoMove);
}

void Searcher::halve_histories() {
    // Integer division truncates toward zero: 7 -> 3, -7 -> -3, -1 -> 0.
    for (HistoryTable* table : {&quiet_history, &capture_history})
        for (auto& colour : *table)
            for (auto& row : colour)
                for (auto& value : row) value /= 2;
}

}  // namespace tavofish
