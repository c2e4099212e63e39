#include "engine/tasks/partitioned_task.h"

#include <algorithm>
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
#include "engine/search/info_line.h"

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

// Each group's line at the common depth: its last record not deeper, else
// its result's line.
std::vector<SearchInfo> lines_at_depth(const std::vector<HelperSlot>& slots, int common) {
    std::vector<SearchInfo> infos;
    for (const HelperSlot& slot : slots) {
        SearchInfo info = slot.result.info;
        for (const SearchInfo& record : slot.progress) {
            if (record.depth > common) break;
            info = record;
        }
        infos.push_back(std::move(info));
    }
    return infos;
}

// The move of a group's line, or its searched move when the line is empty.
Move group_move(const std::vector<HelperSlot>& slots, const std::vector<SearchInfo>& infos, std::size_t i) {
    return infos[i].pv.empty() ? slots[i].result.best_move : infos[i].pv[0];
}

// The "threads partition_" line of each group.
void report_groups(const ChoiceIo& io, const std::vector<HelperSlot>& slots, const std::vector<SearchInfo>& infos,
                   int common) {
    for (std::size_t i = 0; i < slots.size(); ++i)
        io.send_line("info string threads partition_" + std::to_string(i + 1) + " profondeur_" +
                     std::to_string(slots[i].result.info.depth) + " commune_" + std::to_string(common) + " score_" +
                     std::to_string(infos[i].score) + " coup_" + move_to_uci(group_move(slots, infos, i)));
}

// The base group: the best score among groups that found a move (the first
// group when none did).
std::size_t base_group(const std::vector<HelperSlot>& slots, const std::vector<SearchInfo>& infos) {
    auto has_move = [&](std::size_t i) { return !infos[i].pv.empty() || !slots[i].result.best_move.is_none(); };
    std::size_t base = 0;
    for (std::size_t i = 1; i < slots.size(); ++i)
        if (has_move(i) && (!has_move(base) || infos[i].score > infos[base].score)) base = i;
    return base;
}

// The merged root list: the groups' lines best first (equal scores in group
// order), then every other root move of the groups, best first.
std::vector<RootMove> merged_root_moves(const std::vector<HelperSlot>& slots, const std::vector<SearchInfo>& infos) {
    std::vector<RootMove> roots;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].result.best_move.is_none()) continue;
        RootMove rm;
        rm.move = group_move(slots, infos, i);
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
    return roots;
}

// The root moves with their flags, as the position generates them, and their
// facts. Facts are costly: each move's are built once, and only for the
// moves that pass a correction's score window.
class RootFacts {
public:
    RootFacts(const Position& pos, std::size_t root_count) : pos_(pos), legal_(tavofish::legal_moves(pos)) {
        cache_.reserve(root_count);
    }

    Move legal_form(const Move& m) const {
        for (const Move& l : legal_)
            if (l == m) return l;
        return m;
    }

    const MoveFacts& of(const Move& m) {
        for (const auto& entry : cache_)
            if (entry.first == m) return entry.second;
        cache_.emplace_back(m, analyse_move_tactics(pos_, legal_form(m)));
        return cache_.back().second;
    }

private:
    const Position& pos_;
    const MoveVector legal_;
    std::vector<std::pair<Move, MoveFacts>> cache_;
};

// The first root move may give way to a tactic: there is another line, the
// first scores no mate and is itself no forcing or winning move.
bool first_open_to_correction(const std::vector<RootMove>& roots, RootFacts& facts) {
    return roots.size() >= 2 && !is_mate_score(roots[0].score, ReportedMateBound) &&
           open_to_tactical_correction(facts.of(roots[0].move));
}

// A proven sacrifice: a losing capture with three tactical motifs that
// every recapture pays for.
void prefer_proven_sacrifice(const ChoiceIo& io, const Position& pos, std::vector<RootMove>& roots,
                             RootFacts& facts) {
    if (!first_open_to_correction(roots, facts)) return;
    const int top = roots[0].score;
    std::size_t pick = roots.size();
    int pick_tactic = 0;
    for (std::size_t i = 0; i < roots.size(); ++i) {
        const RootMove& rm = roots[i];
        if (rm.score < 1 || rm.score < top - CorrectionWindow || rm.score > top) continue;
        const MoveFacts& f = facts.of(rm.move);
        if (!(f.is_capture && f.see < 0) || tactical_flag_count(f) < 3) continue;
        if (!recapture_meets_strong_tactic(pos, facts.legal_form(rm.move))) continue;
        const int tactic = tactic_score(f);
        if (pick == roots.size() || tactic > pick_tactic || (tactic == pick_tactic && rm.score > roots[pick].score)) {
            pick = i;
            pick_tactic = tactic;
        }
    }
    if (pick == roots.size() || pick == 0) return;
    if (io.explain) io.send_line("info string calcul tactique prouve: " + move_to_uci(roots[pick].move));
    move_to_front(roots, pick);
}

// A proven double attack close to the best line.
void prefer_proven_double_attack(const ChoiceIo& io, const Position&, std::vector<RootMove>& roots,
                                 RootFacts& facts) {
    if (!first_open_to_correction(roots, facts)) return;
    const int top = roots[0].score;
    std::size_t pick = 0;
    int pick_value = top;
    for (std::size_t i = 1; i < roots.size(); ++i) {
        const RootMove& rm = roots[i];
        if (rm.score < -50 || rm.score < top - CorrectionWindow || rm.score > top) continue;
        const MoveFacts& f = facts.of(rm.move);
        if (!is_strong_tactic(f)) continue;
        const int value = rm.score + strong_tactic_bonus(f);
        if (value > pick_value || (value == pick_value && rm.score > roots[pick].score)) {
            pick = i;
            pick_value = value;
        }
    }
    if (pick == 0) return;
    if (io.explain) io.send_line("info string double attaque prouvee: " + move_to_uci(roots[pick].move));
    move_to_front(roots, pick);
}

// A queen left for the taking outranks a line that scores worse, unless the
// first move threatens mate at once.
void prefer_free_queen(const ChoiceIo& io, const Position& pos, std::vector<RootMove>& roots, RootFacts& facts) {
    const QueenCapture free_queen = find_free_queen_capture(pos);
    if (free_queen.move.is_none() || roots.empty() || is_mate_score(roots[0].score, ReportedMateBound) ||
        move_threatens_mate_in_one(pos, facts.legal_form(roots[0].move)))
        return;
    const int after = io.searcher.evaluate(position_after_move(pos, free_queen.move));
    if (roots[0].score >= -after - 20) return;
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
    if (io.explain)
        io.send_line("info string hierarchie materielle multithread: " + move_to_uci(free_queen.move) + " see_" +
                     std::to_string(free_queen.see));
    move_to_front(roots, at);
}

// The best move of the corrected list (the first legal move when the list
// is empty, which then holds it), and no move that lets the opponent mate at
// once: the first root move that does not, else the first legal move that
// does not.
void take_safe_best(SearchResult& merged, const Position& pos, const MoveVector& legal, RootFacts& facts) {
    std::vector<RootMove>& roots = merged.root_moves;
    auto take = [&](const RootMove& rm) {
        merged.best_move = facts.legal_form(rm.move);
        merged.ponder_move = rm.pv.size() >= 2 ? rm.pv[1] : NoMove;
        merged.info.score = rm.score;
        merged.info.pv = rm.pv;
    };
    if (roots.empty()) {
        const Move first = legal.empty() ? NoMove : legal.front();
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
    if (!allows_mate_in_one_reply(pos, merged.best_move)) return;
    for (const RootMove& rm : roots)
        if (!allows_mate_in_one_reply(pos, facts.legal_form(rm.move))) {
            take(rm);
            return;
        }
    for (const Move& m : legal)
        if (!allows_mate_in_one_reply(pos, m)) {
            merged.best_move = m;
            merged.ponder_move = NoMove;
            merged.info.pv = {m};
            return;
        }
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
            make_helper_slot(std::max(io.hash_mb / n, 1), io.style, slot_limits, &io.helper_tables));
    }
    return slots;
}

void PartitionedTask::operator()() {
    std::vector<HelperSlot> slots = make_slots();
    const Clock::time_point start = Clock::now();
    run_helper_slots(slots, position, &io.stop, launcher, [this](int i) {
        io.send_line("info string erreur creation thread auxiliaire " + std::to_string(i));
    });
    // An analysis answers only after "stop" (or "quit"), even when every
    // group ended early on a mate or at full depth.
    while (limits.infinite && !io.stop.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    give_back_slot_tables(slots, io.helper_tables);
    const SearchResult result = merge(slots, elapsed_since(start));
    slots.clear();
    print_search_info(io.choice.out, position, result.info);
    io.answer(choose_final_move(io.choice, position, result, NoMove));
    // After "bestmove": the next analysis finds its tables empty.
    io.helper_tables.empty_used(&io.stop);
}

SearchResult PartitionedTask::merge(std::vector<HelperSlot>& slots, std::int64_t elapsed) {
    const int common = common_slot_depth(slots);
    const std::vector<SearchInfo> infos = lines_at_depth(slots, common);
    if (io.choice.explain) report_groups(io.choice, slots, infos, common);

    // The base group's result carries the merged result's other fields.
    SearchResult merged = slots.empty() ? SearchResult{} : slots[base_group(slots, infos)].result;
    merged.root_moves = merged_root_moves(slots, infos);
    std::vector<RootMove>& roots = merged.root_moves;
    std::uint64_t nodes = 0;
    for (const HelperSlot& slot : slots) nodes += slot.result.info.nodes;

    // The corrections in this order: each later one judges the list the
    // earlier ones left.
    RootFacts facts(position, roots.size());
    prefer_proven_sacrifice(io.choice, position, roots, facts);
    prefer_proven_double_attack(io.choice, position, roots, facts);
    prefer_free_queen(io.choice, position, roots, facts);

    take_safe_best(merged, position, legal_moves, facts);
    // The move of a group whose search reached no move has only a static
    // score, which the printed line leaves out.
    merged.info.searched_score = true;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (group_move(slots, infos, i) == merged.best_move) merged.info.searched_score = infos[i].searched_score;
    merged.info.depth = common;
    merged.info.nodes = nodes;
    merged.info.time_ms = elapsed;
    return merged;
}

}  // namespace tavofish::front
