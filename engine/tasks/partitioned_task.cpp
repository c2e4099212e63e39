#include "engine/tasks/partitioned_task.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/board/mate_score.h"
#include "engine/judges/look_ahead.h"
#include "engine/judges/move_facts.h"
#include "engine/board/movegen.h"
#include "engine/judges/safety.h"
#include "engine/choice/final_move.h"
#include "engine/choice/guard_rules.h"
#include "engine/tasks/info_line.h"
#include "engine/uci/uci_engine.h"

namespace tavofish::front {

namespace {

// How far below the best line a tactical correction may reach.
constexpr int CorrectionWindow = 180;

std::int64_t elapsed_since(PartitionedTask::Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(PartitionedTask::Clock::now() - start).count();
}

bool contains(const std::vector<RootMove>& list, const Move& m) {
    for (const RootMove& rm : list)
        if (rm.move == m) return true;
    return false;
}

void move_to_front(std::vector<RootMove>& list, std::size_t index) {
    std::rotate(list.begin(), list.begin() + std::ptrdiff_t(index), list.begin() + std::ptrdiff_t(index) + 1);
}

// The first root move is no forcing or winning move of its own: a quieter
// line that a proven tactic may overtake.
bool open_to_tactical_correction(const MoveFacts& f) {
    return !f.gives_check && !f.threatens_mate && !f.is_promotion && !(f.is_capture && f.see >= 0);
}

int tactical_flag_count(const MoveFacts& f) {
    return int(f.discovered_attack) + int(f.knight_fork) + int(f.double_attack) + int(f.creates_pin) +
           int(f.creates_skewer) + int(f.line_attack) + int(f.forced_recapture_wins) + int(f.moved_piece_attacks) +
           int(f.battery_on_shelter);
}

}  // namespace

std::array<MoveVector, 2> partition_root_moves(const Position& pos, const MoveVector& legal) {
    struct Weighted {
        Move move;
        int weight;
    };
    std::vector<Weighted> weighted;
    weighted.reserve(legal.size());
    for (const Move& m : legal) {
        const bool capture = is_capture(pos, m);
        int weight = capture ? 6 : 1;
        if (in_check(position_after_move(pos, m))) weight += 12;
        if (capture && static_exchange_value(pos, m) < 0) weight += 12;
        weighted.push_back({m, weight});
    }
    std::stable_sort(weighted.begin(), weighted.end(),
                     [](const Weighted& a, const Weighted& b) { return a.weight > b.weight; });
    std::array<MoveVector, 2> groups;
    int sums[2] = {0, 0};
    for (const Weighted& w : weighted) {
        const int g = sums[1] < sums[0] ? 1 : 0;
        groups[std::size_t(g)].push_back(w.move);
        sums[g] += w.weight;
    }
    return groups;
}

bool allows_mate_in_one_reply(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0) return false;
    return !find_mate_in_one(position_after_move(pos, m)).is_none();
}

std::vector<HelperSlot> PartitionedTask::make_slots() const {
    const int n = std::min<int>(group_count, int(groups.size()));
    std::vector<HelperSlot> slots;
    slots.reserve(std::size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        SearchLimits slot_limits = limits;
        slot_limits.searchmoves = groups[std::size_t(i)];
        slots.push_back(
            make_helper_slot(std::max(engine->hash_mb / n, 1), engine->style, slot_limits, &engine->helper_tables));
    }
    return slots;
}

void PartitionedTask::operator()() {
    UciEngine& e = *engine;
    std::vector<HelperSlot> slots = make_slots();
    const Clock::time_point start = Clock::now();
    run_helper_slots(slots, position, &e.stop, launcher, [&e](int i) {
        e.send_line("info string erreur creation thread auxiliaire " + std::to_string(i));
    });
    // An analysis answers only after "stop" (or "quit"), even when every
    // group ended early on a mate or at full depth.
    while (limits.infinite && !e.stop.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    give_back_slot_tables(slots, e.helper_tables);
    const SearchResult result = merge(slots, elapsed_since(start));
    slots.clear();
    print_search_info(e, position, result.info);
    choose_final_move(e, position, result, NoMove);
    // After "bestmove": the next analysis finds its tables empty.
    e.helper_tables.empty_used(&e.stop);
}

SearchResult PartitionedTask::merge(std::vector<HelperSlot>& slots, std::int64_t elapsed) {
    UciEngine& e = *engine;
    const int common = common_slot_depth(slots);

    // Each group's line at the common depth.
    std::vector<SearchInfo> infos;
    for (const HelperSlot& slot : slots) {
        SearchInfo info = slot.result.info;
        for (const SearchInfo& record : slot.progress) {
            if (record.depth > common) break;
            info = record;
        }
        infos.push_back(std::move(info));
    }
    auto line_move = [&](std::size_t i) { return infos[i].pv.empty() ? slots[i].result.best_move : infos[i].pv[0]; };
    if (e.explain)
        for (std::size_t i = 0; i < slots.size(); ++i)
            e.send_line("info string threads partition_" + std::to_string(i + 1) + " profondeur_" +
                        std::to_string(slots[i].result.info.depth) + " commune_" + std::to_string(common) +
                        " score_" + std::to_string(infos[i].score) + " coup_" + move_to_uci(line_move(i)));

    // The base group: the best score among groups that found a move.
    auto has_move = [&](std::size_t i) { return !infos[i].pv.empty() || !slots[i].result.best_move.is_none(); };
    std::size_t base = 0;
    for (std::size_t i = 1; i < slots.size(); ++i)
        if (has_move(i) && (!has_move(base) || infos[i].score > infos[base].score)) base = i;

    SearchResult merged = slots.empty() ? SearchResult{} : slots[base].result;
    merged.root_moves.clear();
    std::vector<RootMove>& roots = merged.root_moves;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].result.best_move.is_none()) continue;
        RootMove rm;
        rm.move = line_move(i);
        rm.score = infos[i].score;
        rm.order = int(i) + 1;
        rm.pv = infos[i].pv;
        roots.push_back(std::move(rm));
    }
    auto by_score = [](const RootMove& a, const RootMove& b) { return a.score > b.score; };
    std::stable_sort(roots.begin(), roots.end(), by_score);
    const std::size_t lines = roots.size();
    for (const HelperSlot& slot : slots)
        for (const RootMove& rm : slot.result.root_moves)
            if (!contains(roots, rm.move)) roots.push_back(rm);
    std::stable_sort(roots.begin() + std::ptrdiff_t(lines), roots.end(), by_score);
    std::uint64_t nodes = 0;
    for (const HelperSlot& slot : slots) nodes += slot.result.info.nodes;

    // The root moves with their flags, as the position generates them.
    const MoveVector legal = tavofish::legal_moves(position);
    auto legal_form = [&](const Move& m) {
        for (const Move& l : legal)
            if (l == m) return l;
        return m;
    };
    // Facts are costly: each move's are built once, and only for the moves
    // that pass a correction's score window.
    std::vector<std::pair<Move, MoveFacts>> facts_cache;
    facts_cache.reserve(roots.size());
    auto facts_of = [&](const Move& m) -> const MoveFacts& {
        for (const auto& entry : facts_cache)
            if (entry.first == m) return entry.second;
        facts_cache.emplace_back(m, analyse_move_tactics(position, legal_form(m)));
        return facts_cache.back().second;
    };

    // A proven sacrifice: a losing capture with three tactical motifs that
    // every recapture pays for.
    if (roots.size() >= 2 && !is_mate_score(roots[0].score, ReportedMateBound) && open_to_tactical_correction(facts_of(roots[0].move))) {
        const int top = roots[0].score;
        std::size_t pick = roots.size();
        int pick_tactic = 0;
        for (std::size_t i = 0; i < roots.size(); ++i) {
            const RootMove& rm = roots[i];
            if (rm.score < 1 || rm.score < top - CorrectionWindow || rm.score > top) continue;
            const MoveFacts& f = facts_of(rm.move);
            if (!(f.is_capture && f.see < 0) || tactical_flag_count(f) < 3) continue;
            if (!recapture_meets_strong_tactic(position, legal_form(rm.move))) continue;
            const int tactic = tactic_score(f);
            if (pick == roots.size() || tactic > pick_tactic ||
                (tactic == pick_tactic && rm.score > roots[pick].score)) {
                pick = i;
                pick_tactic = tactic;
            }
        }
        if (pick != roots.size() && pick != 0) {
            if (e.explain) e.send_line("info string calcul tactique prouve: " + move_to_uci(roots[pick].move));
            move_to_front(roots, pick);
        }
    }
    // A proven double attack close to the best line.
    if (roots.size() >= 2 && !is_mate_score(roots[0].score, ReportedMateBound) && open_to_tactical_correction(facts_of(roots[0].move))) {
        const int top = roots[0].score;
        std::size_t pick = 0;
        int pick_value = top;
        for (std::size_t i = 1; i < roots.size(); ++i) {
            const RootMove& rm = roots[i];
            if (rm.score < -50 || rm.score < top - CorrectionWindow || rm.score > top) continue;
            const MoveFacts& f = facts_of(rm.move);
            if (!is_strong_tactic(f)) continue;
            const int value = rm.score + strong_tactic_bonus(f);
            if (value > pick_value || (value == pick_value && rm.score > roots[pick].score)) {
                pick = i;
                pick_value = value;
            }
        }
        if (pick != 0) {
            if (e.explain) e.send_line("info string double attaque prouvee: " + move_to_uci(roots[pick].move));
            move_to_front(roots, pick);
        }
    }
    // A queen left for the taking outranks a line that scores worse.
    const QueenCapture free_queen = find_free_queen_capture(position);
    if (!free_queen.move.is_none() && !roots.empty() && !is_mate_score(roots[0].score, ReportedMateBound) &&
        !move_threatens_mate_in_one(position, legal_form(roots[0].move))) {
        const int after = e.searcher.evaluate(position_after_move(position, free_queen.move));
        if (roots[0].score < -after - 20) {
            std::size_t at = roots.size();
            for (std::size_t i = 0; i < roots.size(); ++i)
                if (roots[i].move == free_queen.move) at = i;
            if (at < roots.size()) {
                roots[at].score = std::max(roots[at].score, -after);
                if (roots[at].pv.empty()) roots[at].pv = {free_queen.move};
            } else {
                RootMove rm;
                rm.move = free_queen.move;
                rm.score = -after;
                rm.order = int(roots.size()) + 1;
                rm.pv = {free_queen.move};
                roots.push_back(std::move(rm));
            }
            if (e.explain)
                e.send_line("info string hierarchie materielle multithread: " + move_to_uci(free_queen.move) + " see_" +
                            std::to_string(free_queen.see));
            move_to_front(roots, at);
        }
    }

    // The best move, and no move that lets the opponent mate at once.
    auto take = [&](const RootMove& rm) {
        merged.best_move = legal_form(rm.move);
        merged.ponder_move = rm.pv.size() >= 2 ? rm.pv[1] : NoMove;
        merged.info.score = rm.score;
        merged.info.pv = rm.pv;
    };
    if (roots.empty()) {
        const Move first = legal_moves.empty() ? NoMove : legal_moves.front();
        RootMove rm;
        rm.move = first;
        rm.order = 1;
        rm.pv = {first};
        roots.push_back(rm);
        take(rm);
        merged.ponder_move = NoMove;
    } else {
        take(roots.front());
    }
    if (allows_mate_in_one_reply(position, merged.best_move)) {
        bool replaced = false;
        for (const RootMove& rm : roots)
            if (!allows_mate_in_one_reply(position, legal_form(rm.move))) {
                take(rm);
                replaced = true;
                break;
            }
        if (!replaced)
            for (const Move& m : legal_moves)
                if (!allows_mate_in_one_reply(position, m)) {
                    merged.best_move = m;
                    merged.ponder_move = NoMove;
                    merged.info.pv = {m};
                    break;
                }
    }
    merged.info.depth = common;
    merged.info.nodes = nodes;
    merged.info.time_ms = elapsed;
    return merged;
}

}  // namespace tavofish::front
