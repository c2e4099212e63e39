#include "engine/tasks/timed_task.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/choice/final_move.h"
#include "engine/tasks/candidate_screen.h"
#include "engine/search/info_line.h"
#include "engine/search/time.h"

namespace tavofish::front {

namespace {

constexpr int MaxCandidateSearches = 5;
// Below this many milliseconds left the candidates are not searched again.
constexpr std::int64_t LeastVerificationTime = 100;

std::int64_t elapsed_ms(TimedTask::Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TimedTask::Clock::now() - start).count();
}

void sort_by_score(std::vector<RootMove>& moves) {
    std::stable_sort(moves.begin(), moves.end(), [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
}

}  // namespace

SearchLimits timed_first_search_limits(const SearchLimits& limits) {
    SearchLimits first = limits;
    first.depth = std::min(first.depth, 4);
    first.searchmoves.clear();
    // Two fifths of a budget of 5 s or more is past the 2 s cap: no budget,
    // however large, overflows the product.
    if (limits.movetime_ms < 875)
        first.movetime_ms = 350;
    else
        first.movetime_ms = limits.movetime_ms >= 5000 ? 2000 : 2 * limits.movetime_ms / 5;
    return first;
}

void repair_first_result(Searcher& searcher, const Position& pos, const MoveVector& legal, SearchResult& first) {
    if (first.info.depth < 1 || first.root_moves.empty()) {
        std::vector<RootMove> ranked;
        for (std::size_t i = 0; i < legal.size(); ++i) {
            const Move& m = legal[i];
            const Position after = position_after_move(pos, m);
            const bool capture = is_capture(pos, m);
            const int see = capture ? static_exchange_value(pos, m) : 0;
            int score = -searcher.evaluate(after);
            if (capture) score += see + 200000;
            if (m.promotion != 0) score += 400000;
            if (in_check(after)) score += 300000;
            // A pawn on its seventh rank taken without loss.
            const char target = pos.board[std::size_t(m.to)];
            if (capture && piece_kind(target) == 'p' && relative_rank(m.to, is_white_piece(target)) == 6 && see >= 0)
                score += 1000000;
            RootMove rm;
            rm.move = m;
            rm.order = int(i) + 1;
            rm.pv = {m};
            rm.score = score;
            ranked.push_back(std::move(rm));
        }
        sort_by_score(ranked);
        first.root_moves = std::move(ranked);
        if (!first.root_moves.empty()) {
            first.best_move = first.root_moves.front().move;
            first.info.score = first.root_moves.front().score;
            first.info.pv = {first.best_move};
        }
    }
    sort_by_score(first.root_moves);
}

bool TimedTask::rank_candidates(Clock::time_point start, const std::atomic<bool>* stop, SearchResult& first,
                                MoveVector& candidates) {
    // The first search: depth 4 at most, on a private searcher, silent.
    std::unique_ptr<Searcher> first_searcher = io.helper_tables.take_searcher();
    first_searcher->tt = io.helper_tables.take(tt_entry_count_for_megabytes(std::max(io.hash_mb / 2, 8)));
    first_searcher->set_style(io.style);
    SearchLimits first_limits = timed_first_search_limits(limits);
    first_limits.movetime_ms = std::max<std::int64_t>(first_limits.movetime_ms - elapsed_ms(start), 1);
    // While the first search runs alone, a helper thread empties what the
    // last move left used (its emptying cut short by this "go"), so that the
    // candidate searches find their tables ready instead of emptying them
    // on the move's time.
    std::atomic<bool> first_search_over{false};
    TaskThread emptier;
    const bool emptying = io.helper_tables.has_used() &&
                          launcher(emptier, [this, &first_search_over] {
                              io.helper_tables.empty_used(&first_search_over);
                          });
    first = first_searcher->search(position, first_limits, stop, {});
    if (emptying) {
        first_search_over.store(true, std::memory_order_relaxed);
        emptier.join();
    }
    if (stop->load(std::memory_order_relaxed)) {
        io.helper_tables.give_back(std::move(first_searcher->tt));
        io.helper_tables.give_back_searcher(std::move(first_searcher));
        return false;
    }

    repair_first_result(*first_searcher, position, legal_moves, first);
    candidates = screen_candidates(io.choice, *first_searcher, position, legal_moves, first.root_moves);
    io.helper_tables.give_back(std::move(first_searcher->tt));
    io.helper_tables.give_back_searcher(std::move(first_searcher));
    return true;
}

void TimedTask::send_candidates_line(const SearchResult& first, const MoveVector& candidates) const {
    if (!io.choice.explain) return;
    std::string line = "info string candidats globaux profondeur_" + std::to_string(first.info.depth);
    for (const Move& m : candidates) {
        line += ' ';
        line += move_to_uci(m);
    }
    io.send_line(line);
}

TimedTask::Clock::time_point TimedTask::go_time() const {
    return go_ns != 0 ? Clock::time_point(std::chrono::nanoseconds(go_ns)) : Clock::now();
}

void TimedTask::operator()() {
    // Every millisecond of the move counts against its budget: the clock
    // runs from the "go" when the task was given its reading.
    const Clock::time_point start = go_time();

    SearchResult first;
    MoveVector candidates;
    if (!rank_candidates(start, &io.stop, first, candidates)) {
        io.answer(choose_final_move(io.choice, position, first, NoMove));
        return;
    }
    // The candidate searches end where the search's share of the budget does.
    const std::int64_t remaining = search_allowance_ms(limits) - elapsed_ms(start);
    send_candidates_line(first, candidates);

    const SearchResult result = verify(first, candidates, remaining, start);
    // "infinite" beside a move time still answers only after "stop".
    while (limits.infinite && !io.stop.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    print_search_info(io.choice.out, position, result.info);
    io.answer(choose_final_move(io.choice, position, result, NoMove));
    // After "bestmove": the next move finds its tables empty.
    io.helper_tables.empty_used(&io.stop);
}

SearchResult TimedTask::verify(const SearchResult& first, const MoveVector& candidates, std::int64_t remaining_ms,
                               Clock::time_point start) {
    if (remaining_ms < LeastVerificationTime || candidates.size() <= 1) {
        // No time to verify, or nothing to compare: the first search stands,
        // and only a lack of time counts as an interruption.
        SearchResult result = first;
        result.interrupted = remaining_ms < LeastVerificationTime;
        return result;
    }
    const Clock::time_point slots_start = Clock::now();
    std::vector<HelperSlot> slots = make_slots(candidates, remaining_ms);
    // The helpers' allowance is what is left once their tables are ready.
    const std::int64_t left = std::max<std::int64_t>(remaining_ms - elapsed_ms(slots_start), 1);
    // Each helper's time ends with the search's share of the move's budget,
    // however late its thread starts.
    constexpr std::int64_t LongestBudgetMs = 1'000'000'000;
    const std::int64_t deadline_ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count() +
        std::min(search_allowance_ms(limits), LongestBudgetMs) * 1'000'000;
    for (HelperSlot& slot : slots) {
        slot.limits.movetime_ms = std::min(slot.limits.movetime_ms, left);
        if (limits.movetime_ms >= 1) slot.deadline_ns = deadline_ns;
    }
    // A helper that cannot start is searched on this thread instead, silently.
    run_helper_slots(slots, position, &io.stop, launcher, {});
    give_back_slot_tables(slots, io.helper_tables);
    return merge(first, candidates, slots, elapsed_ms(start));
}

void TimedTask::ponder(const PonderSignal& signal) {
    const Clock::time_point start = go_time();
    // The searches stop when the pondering ends without a hit, or after a
    // hit when the move's budget from the hit has run out.
    PonderWatch watch(signal, io.stop, search_allowance_ms(limits));
    SearchResult first;
    MoveVector candidates;
    const bool ranked = rank_candidates(start, &watch.flag(), first, candidates);
    SearchResult result = first;
    std::vector<HelperSlot> slots;
    if (ranked) {
        send_candidates_line(first, candidates);
        // Every candidate searched on a helper of its own with the move's
        // limits but no time limit: the watch ends them.
        if (candidates.size() > 1) {
            slots = make_slots(candidates, limits.movetime_ms);
            for (HelperSlot& slot : slots) slot.limits.infinite = true;
            run_helper_slots(slots, position, &watch.flag(), launcher, {});
        }
    }
    signal.wait_for_end();
    const bool hit = signal.was_hit();
    io.choice.choice_deadline_ns = signal.choice_deadline_ns(limits);
    if (!slots.empty()) {
        result = merge(first, candidates, slots, elapsed_ms(start));
        give_back_slot_tables(slots, io.helper_tables);
    } else if (ranked) {
        result.interrupted = !hit;
    }
    if (!ranked) {
        io.answer(choose_final_move(io.choice, position, result, NoMove));
        return;
    }
    signal.wait_for_stop_after_hit(limits.infinite, io.stop);
    print_search_info(io.choice.out, position, result.info);
    io.answer(choose_final_move(io.choice, position, result, NoMove));
    io.helper_tables.empty_used(&io.stop);
}

std::vector<HelperSlot> TimedTask::make_slots(const MoveVector& candidates, std::int64_t remaining_ms) const {
    const int k = std::min({int(candidates.size()), io.threads, MaxCandidateSearches});
    std::vector<HelperSlot> slots;
    slots.reserve(std::size_t(std::max(k, 0)));
    for (int i = 0; i < k; ++i) {
        SearchLimits slot_limits = limits;
        slot_limits.searchmoves = {candidates[std::size_t(i)]};
        slot_limits.movetime_ms = std::max<std::int64_t>(remaining_ms, 1);
        slots.push_back(
            make_helper_slot(std::max(io.hash_mb / k, 1), io.style, slot_limits, &io.helper_tables));
    }
    return slots;
}

SearchResult TimedTask::merge(const SearchResult& first, const MoveVector& candidates, std::vector<HelperSlot>& slots,
                              std::int64_t elapsed) {
    const int common = common_slot_depth(slots);
    if (io.choice.explain) {
        std::string line = "info string profondeurs candidats";
        for (std::size_t i = 0; i < slots.size(); ++i) {
            line += ' ';
            line += move_to_uci(candidates[i]);
            line += '_';
            line += std::to_string(helper_slot_depth(slots[i]));
        }
        io.send_line(line + " commune_" + std::to_string(common));
    }

    // Each slot's line: its last record, or the last one at the common depth
    // once that is past the first search's depth.
    std::vector<SearchInfo> infos;
    for (const HelperSlot& slot : slots) {
        SearchInfo info = slot.progress.empty() ? slot.result.info : slot.progress.back();
        if (!slot.progress.empty() && common > 4)
            for (const SearchInfo& record : slot.progress)
                if (record.depth <= common) info = record;
        infos.push_back(std::move(info));
    }

    SearchResult merged;
    // Helpers that end on their own allowance are complete searches; only
    // the engine's stop flag marks the result as cut short.
    merged.interrupted = io.stop.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        RootMove rm;
        rm.move = candidates[i];
        rm.order = int(i) + 1;
        rm.score = infos[i].score;
        rm.pv = infos[i].pv.empty() ? MoveVector{candidates[i]} : infos[i].pv;
        if (infos[i].depth == 0)
            for (const RootMove& earlier : first.root_moves)
                if (earlier.move == candidates[i]) {
                    rm.score = earlier.score;
                    rm.kind = earlier.kind;
                    rm.pv = earlier.pv.empty() ? MoveVector{candidates[i]} : earlier.pv;
                    break;
                }
        merged.root_moves.push_back(std::move(rm));
    }
    sort_by_score(merged.root_moves);
    if (merged.root_moves.empty()) return merged;

    const RootMove& best = merged.root_moves.front();
    merged.best_move = best.move;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (candidates[i] == best.move) {
            merged.info = infos[i];
            break;
        }
    merged.info.score = best.score;
    // A candidate whose search completed nothing keeps the first search's
    // score, a search's only when the first search completed an iteration.
    merged.info.searched_score = merged.info.depth >= 1 || first.info.depth >= 1;
    merged.info.pv = best.pv;
    merged.info.nodes = first.info.nodes;
    for (const HelperSlot& slot : slots) merged.info.nodes += slot.result.info.nodes;
    merged.info.time_ms = elapsed;
    merged.ponder_move = best.pv.size() >= 2 ? best.pv[1] : NoMove;
    return merged;
}

}  // namespace tavofish::front
