// The "go" command: a move from the opening book, or the limits of a search,
// the choice of the search task and its launch on the search thread.

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>

#include "engine/judges/assessment.h"
#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/judges/safety.h"
#include "engine/book/book_choice.h"
#include "engine/choice/explain.h"
#include "engine/choice/final_move.h"
#include "engine/choice/move_predicates.h"
#include "engine/knowledge/opening_development.h"
#include "engine/search/time.h"
#include "engine/search/info_line.h"
#include "engine/tasks/partitioned_task.h"
#include "engine/tasks/timed_task.h"
#include "engine/uci/uci_engine.h"

namespace tavofish::front {

namespace {

// Depth caps of limited strength, by Elo band (1000-1099, 1100-1299, ...,
// 2500-2600).
constexpr int StrengthDepthCaps[9] = {2, 3, 4, 5, 6, 8, 10, 13, 18};

int game_ply(const Position& pos) { return 2 * (pos.fullmove_number - 1) + (pos.white_to_move ? 0 : 1); }

// The tests a book move must pass before it is played without a search:
// safe in the time it saves, no premature move before castling, no pawn
// push that strips the king, no better pawn capture, no clearly better
// developing move.
bool book_move_passes_gate(UciEngine& e, const Position& pos, const Move& m) {
    if (!move_passes_time_safety(pos, m)) return false;
    if (premature_move_before_castling_penalty(pos, m) > 79) return false;
    if (king_cover_pawn_push_score(pos, m) + f_g_pawn_push_near_king_penalty(pos, m) > 79) return false;
    if (!safe_pawn_capture_instead_of_push(e.searcher, pos, m).is_none()) return false;
    const Move alternative = opening_development_alternative(e.searcher, pos, m);
    return alternative.is_none() || alternative == m;
}

// The book candidates first among the root moves, in book order, and the
// result rewritten around the first one when the search has it.
void put_book_candidates_first(SearchResult& result, const MoveVector& book_candidates) {
    if (book_candidates.empty() || result.root_moves.empty()) return;
    auto key = [&](const RootMove& rm) {
        auto it = std::find(book_candidates.begin(), book_candidates.end(), rm.move);
        return int(it - book_candidates.begin());
    };
    std::stable_sort(result.root_moves.begin(), result.root_moves.end(),
                     [&](const RootMove& a, const RootMove& b) { return key(a) < key(b); });
    for (const RootMove& rm : result.root_moves)
        if (rm.move == book_candidates.front()) {
            result.best_move = rm.move;
            result.info.score = rm.score;
            result.info.pv = rm.pv;
            result.info.multipv = 1;
            result.ponder_move = rm.pv.size() >= 2 ? rm.pv[1] : NoMove;
            break;
        }
}

// The single search task: one search on the engine's searcher, an info line
// per completed iteration, then the final move choice.
struct SingleSearchTask {
    UciEngine* engine;
    Position position;
    SearchLimits limits;
    MoveVector book_candidates;

    void operator()() {
        UciEngine& e = *engine;
        SearchResult result = e.searcher.search(position, limits, &e.stop, [this](const SearchInfo& info) {
            print_search_info(*engine, position, info);
        });
        put_book_candidates_first(result, book_candidates);
        // UCI clients expect an infinite search to answer only after "stop"
        // (or "quit"), even when it ends early on a mate or its depth.
        while (limits.infinite && !e.stop.load(std::memory_order_relaxed))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const Move forced = book_candidates.empty() ? NoMove : book_candidates.front();
        e.send_bestmove(choose_final_move(e.choice_io(), position, result, forced));
    }
};

// The task started by "go ponder" when the move's task is the single search
// or the partitioned analysis, or when a book move answers. Until the
// pondering ends, one search on the engine's searcher with the move's limits
// but no time limit,
// its lines printed (none for a book move). On "ponderhit" a single search
// goes on, and ends when the move's budget, computed from the "go ponder"
// clocks as for a plain "go", has run out counted from the hit; the final
// move choice then decides as for the single search task. For the
// partitioned analysis the pondering search ends at the hit and the
// analysis runs as a plain "go" would start it, on its own threads. A book
// move answers at the hit. When the pondering ends without a hit, the move
// comes at once from the pondering, without rules that take time. No
// "bestmove" before the pondering ends.
struct PonderTask {
    UciEngine* engine = nullptr;
    Position position;
    // The move's limits, as a plain "go" with the same words builds them.
    SearchLimits limits;
    MoveVector book_candidates;
    // A book move that answers at the end of the pondering, or no move.
    Move book_move = NoMove;
    std::string book_line;
    // The partitioned analysis after the hit, else the single search.
    bool partitioned = false;
    MoveVector legal;
    std::vector<MoveVector> groups;

    void operator()() {
        UciEngine& e = *engine;
        const PonderSignal& signal = e.ponder;
        if (!book_move.is_none()) {
            signal.wait_for_end();
            e.send_line(book_line);
            e.send_bestmove(FinalChoice{book_move, NoMove});
            return;
        }
        // The move's own limits, with no time limit until the watch ends it:
        // the budget kept in the limits shapes the search as for the move.
        SearchLimits ponder_limits = limits;
        ponder_limits.infinite = true;
        auto print = [this](const SearchInfo& info) { print_search_info(*engine, position, info); };
        if (partitioned) {
            SearchResult pondered = e.searcher.search(position, ponder_limits, &signal.end_flag(), print);
            signal.wait_for_end();
            if (signal.was_hit()) {
                PartitionedTask{e.task_io(), position, limits, legal, 2, groups}();
                return;
            }
            e.choice_deadline_ns = signal.choice_deadline_ns(limits);
            e.send_bestmove(choose_final_move(e.choice_io(), position, pondered, NoMove));
            return;
        }
        SearchResult result;
        {
            PonderWatch watch(signal, e.stop, search_allowance_ms(limits));
            result = e.searcher.search(position, ponder_limits, &watch.flag(), print);
        }
        signal.wait_for_end();
        put_book_candidates_first(result, book_candidates);
        e.choice_deadline_ns = signal.choice_deadline_ns(limits);
        signal.wait_for_stop_after_hit(limits.infinite, e.stop);
        const Move forced = book_candidates.empty() ? NoMove : book_candidates.front();
        e.send_bestmove(choose_final_move(e.choice_io(), position, result, forced));
    }
};

}  // namespace

SearchLimits UciEngine::build_search_limits(const std::vector<std::string>& words) {
    const int ply = game_ply(position);
    // The limits from the arguments.
    SearchLimits limits;
    limits.depth = 64;
    std::int64_t movetime = 0, wtime = 0, btime = 0, winc = 0, binc = 0, movestogo = 30;
    bool depth_given = false, movestogo_given = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        auto value = [&](std::int64_t fallback) {
            if (i + 1 >= words.size()) return fallback;
            std::int64_t v;
            bool ok = read_leading_integer(words[++i], v);
            return ok ? v : fallback;
        };
        if (w == "depth") {
            std::int64_t v = value(1);
            limits.depth = int(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
            depth_given = true;
        } else if (w == "nodes") {
            std::int64_t v = value(0);
            limits.nodes = v < 0 ? 0 : std::uint64_t(v);
        } else if (w == "movetime") {
            movetime = value(0);
        } else if (w == "wtime") {
            wtime = value(0);
        } else if (w == "btime") {
            btime = value(0);
        } else if (w == "winc") {
            winc = value(0);
        } else if (w == "binc") {
            binc = value(0);
        } else if (w == "movestogo") {
            movestogo = value(30);
            movestogo_given = true;
        } else if (w == "infinite") {
            limits.infinite = true;
        }
    }
    if (words.size() > 1) limits.depth = std::clamp(limits.depth, 1, 96);

    // Lines, and the depth cap of limited strength, which may lower a depth
    // the arguments gave.
    limits.multipv = std::clamp(multipv, 1, 10);
    if (limit_strength) {
        const int band = elo < 701 ? 0 : std::min((elo - 900) / 200, 8);
        limits.depth = std::min(limits.depth, StrengthDepthCaps[band]);
    }

    // The time budget.
    if (movetime > 0) {
        limits.movetime_ms = std::max<std::int64_t>(movetime, 11) - 10;
    } else if (!limits.infinite) {
        const std::int64_t clock = position.white_to_move ? wtime : btime;
        const std::int64_t increment = position.white_to_move ? winc : binc;
        limits.clock_ms = clock;
        limits.increment_ms = increment;
        if (clock > 0) {
            const int moves_to_go = int(std::clamp<std::int64_t>(movestogo, INT_MIN, INT_MAX));
            std::int64_t budget = time_budget_ms(clock, increment, moves_to_go, movestogo_given, ply);
            if (!movestogo_given && position_is_tactical(position)) {
                const std::int64_t cap = clock < 32000 ? std::max<std::int64_t>(clock / 8, 1) : 4000;
                // (Four times a budget that reaches the cap is the cap: no
                // clock overflows the product.)
                budget = std::max(budget, budget >= cap ? cap : std::min(4 * budget, cap));
            }
            limits.movetime_ms = budget;
        } else if (limits.nodes == 0 && !depth_given) {
            limits.movetime_ms = 1000;
        }
    }

    return limits;
}

void UciEngine::start_search(const std::vector<std::string>& words) {
    // The clock of the move runs from here.
    const std::int64_t go_ns = steady_clock_ns();
    // Stop and join a search still running, before anything else.
    stop_and_join();
    // The book tests and the limits may already read the main table.
    prepare_tables(false);

    const OpeningBook& book = position.white_to_move ? white_book : black_book;
    const int ply = game_ply(position);
    const bool infinite_word = std::find(words.begin() + 1, words.end(), "infinite") != words.end();
    const bool book_usable = own_book && !book.empty() && ply < own_book_depth;
    // "go ponder": the same move's work, started now, whose answer waits
    // for "ponderhit" or "stop".
    const bool pondering = std::find(words.begin() + 1, words.end(), "ponder") != words.end();

    // The book answer: a book move that passes the gate answers at once,
    // before the limits are read.
    if (book_usable && !infinite_word && multipv <= 1) {
        const Move m = choose_book_move(book, position, own_book_variety, rng);
        if (!m.is_none()) {
            if (book_move_passes_gate(*this, position, m)) {
                const std::string line = "info string livre " + book.name +
                                         " · choix pondere parmi les cinq meilleurs · variete_" +
                                         std::to_string(own_book_variety);
                if (pondering) {
                    PonderTask task{};
                    task.engine = this;
                    task.position = position;
                    task.book_move = m;
                    task.book_line = line;
                    ponder.begin();
                    launch_search_thread(std::move(task));
                    return;
                }
                send_line(line);
                send_bestmove(FinalChoice{m, NoMove});
                return;
            }
            send_line("info string livre ecarte: securite, materiel ou developpement insuffisant");
        }
    }

    // A fresh stop flag and the limits.
    stop.store(false, std::memory_order_relaxed);
    SearchLimits limits = build_search_limits(words);
    // The final move choice stops its rules shortly after the move's budget:
    // its probes and the searches of its exact values must not run the clock
    // down after the search kept to its share of the budget.
    choice_deadline_ns = final_choice_deadline_ns(go_ns, limits);

    // The book candidates, which the search takes with full windows.
    MoveVector candidates;
    if (book_usable) {
        std::vector<BookMove> list = book_moves_for_position(book, position);
        std::stable_sort(list.begin(), list.end(),
                         [](const BookMove& a, const BookMove& b) { return a.count > b.count; });
        const MoveVector legal = legal_moves(position);
        for (const BookMove& bm : list) {
            if (int(candidates.size()) >= limits.multipv) break;
            for (const Move& m : legal)
                if (move_to_uci(m) == bm.uci) {
                    candidates.push_back(m);
                    break;
                }
        }
        if (!candidates.empty()) {
            limits.full_window_moves = candidates;
            send_line("info string livre " + book.name + " · analyse des choix du repertoire");
            std::string line = "info string tavo_book_moves";
            for (const Move& m : candidates) {
                line += ' ';
                line += move_to_uci(m);
            }
            send_line(line);
        }
    }

    // The explain report before the search.
    explain_before_search(choice_io(), position);

    // The task. Several threads serve a timed move (candidate
    // verification) or an analysis without a budget (two groups of root
    // moves); a book candidate, a node limit or several lines keep the single
    // search.
    const MoveVector legal = legal_moves(position);
    bool piece_present = false;
    for (char p : position.board) {
        const char k = piece_kind(p);
        piece_present |= k == 'n' || k == 'b' || k == 'r' || k == 'q';
    }
    const bool eligible = limits.multipv == 1 && limits.nodes == 0 && threads >= 2;
    // A single search counts its time from the "go", as the timed task does,
    // and leaves the final choice its share of the budget; the tasks of
    // several searchers give each search its own share.
    SearchLimits single_limits = limits;
    single_limits.clock_start_ns = go_ns;
    single_limits.movetime_ms = search_allowance_ms(limits);
    const bool timed = candidates.empty() && eligible && limits.movetime_ms >= 1000 && legal.size() >= 2 && piece_present;
    const bool partitioned = candidates.empty() && eligible && legal.size() >= 2 && limits.movetime_ms == 0;
    if (pondering) {
        ponder.begin();
        if (timed) {
            TimedTask task{task_io(), position, limits, legal};
            task.go_ns = go_ns;
            launch_search_thread([task = std::move(task), this]() mutable { task.ponder(ponder); });
            return;
        }
        PonderTask task{};
        task.engine = this;
        task.position = position;
        task.limits = limits;
        task.book_candidates = candidates;
        if (partitioned) {
            const std::array<MoveVector, 2> groups = partition_root_moves(position, legal);
            task.partitioned = true;
            task.legal = legal;
            task.groups = {groups[0], groups[1]};
        }
        launch_search_thread(std::move(task));
    } else if (timed) {
        TimedTask task{task_io(), position, limits, legal};
        task.go_ns = go_ns;
        launch_search_thread(std::move(task));
    } else if (partitioned) {
        // The two groups.
        const std::array<MoveVector, 2> groups = partition_root_moves(position, legal);
        launch_search_thread(PartitionedTask{task_io(), position, limits, legal, 2, {groups[0], groups[1]}});
    } else {
        launch_search_thread(SingleSearchTask{this, position, single_limits, candidates});
    }
}

}  // namespace tavofish::front
