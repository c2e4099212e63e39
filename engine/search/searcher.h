#pragma once

// The engine's search object and the records that cross into the front end:
// SearchLimits, SearchInfo, RootMove, SearchResult and the
// Searcher with its table, evaluation cache, counters, hooks, move-ordering
// memories and root tables. The search itself (Searcher::search, alpha-beta,
// quiescence, ordering, the stop test) lives in its own files and is
// declared here beside the rest.

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "engine/judges/assessment.h"
#include "engine/judges/move_facts.h"
#include "engine/board/position.h"
#include "engine/eval/evaluation.h"
#include "engine/knowledge/motifs/motifs.h"
#include "engine/search/root/root_tables.h"
#include "engine/search/transposition_table.h"

namespace tavofish {

class ScoredMoveList;  // ordering.h

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

// What the front end asks of one search; copied into Searcher::limits.
struct SearchLimits {
    std::int32_t depth = 64;           // deepest iteration, limited to 1..96 by the search
    MoveVector searchmoves;            // root moves allowed; empty means all
    MoveVector full_window_moves;      // root moves searched with a full window (book candidates)
    std::int64_t movetime_ms = 0;      // allowance; below 1 means no time limit
    std::int64_t clock_ms = 0;         // remaining clock of the side to move; 0 when not given
    std::int64_t increment_ms = 0;     // carried, not read by the search
    std::uint64_t nodes = 0;           // node allowance; 0 means none
    bool infinite = false;
    std::int32_t multipv = 1;          // readers clamp it to 1..10
    // Steady clock reading (steady_clock_ns) the move's time counts from,
    // the arrival of its "go"; 0 starts the clock when the search starts.
    std::int64_t clock_start_ns = 0;
};

// One progress line. Scores are for the side to move; mate in n plies from
// the root is 30000 - n, mated in n plies -(30000 - n).
struct SearchInfo {
    std::int32_t depth = 0;
    std::int32_t score = 0;
    std::uint64_t nodes = 0;
    std::int64_t time_ms = 0;
    MoveVector pv;
    std::int32_t hashfull = 0;         // permille
    std::uint64_t tt_probes = 0;
    std::uint64_t tt_hits = 0;
    std::uint64_t tt_collisions = 0;
    std::int32_t multipv = 1;          // 1-based line number
    // The record closes a completed iteration. A line that only shows the
    // move played (another move a final rule chose, or the move judged when
    // a stop came before the first iteration completed) is printed like the
    // others but is no iteration: the tasks keep only iterations.
    bool completed_iteration = true;
    // The score is a search's. A move no search reached has only a static
    // estimate, which the printed line leaves out.
    bool searched_score = true;
};

// What a root score says of the move's value: the value itself, or only a
// bound on it, when the move's last search failed low (at most the score) or
// high (at least the score) against its window.
enum class ScoreKind : std::uint8_t { Exact, Upper, Lower };

// One scored root move.
struct RootMove {
    Move move{};
    std::int32_t score = 0;
    std::int32_t order = 0;            // 1-based place in which alpha-beta searched it
    MoveVector pv;                     // starts with `move`
    ScoreKind kind = ScoreKind::Exact;
};

// The answer of Searcher::search.
struct SearchResult {
    Move best_move{};
    Move ponder_move{};
    SearchInfo info;
    std::vector<RootMove> root_moves;  // best first
    bool interrupted = false;          // a stop test fired
};

// ---------------------------------------------------------------------------
// Hooks (nothing in the program installs them)
// ---------------------------------------------------------------------------

// Outside prior of a root move: three values (x, y, z) read by alpha-beta at
// the root.
struct RootMovePriorValues {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
};
using RootMovePrior = std::function<RootMovePriorValues(const Position&, const Move&)>;

// Progress callback of a search; may be empty, and is then never called.
using ProgressCallback = std::function<void(const SearchInfo&)>;

// ---------------------------------------------------------------------------
// Table shapes
// ---------------------------------------------------------------------------

// Plies 0..95 have killers; a node at ply 96 or deeper returns the static
// evaluation.
constexpr int MaxSearchPly = 96;

// On a crowded board (is_crowded_board) quiescence stops this many plies past
// the leaf and searches no capture that loses material and no quiet check,
// and alpha-beta extends no move.
constexpr int CrowdedQuiescencePlies = 4;

// History values are capped at this magnitude by their writers.
constexpr int HistoryCap = 200'000;

// A history table indexed [colour][from][to], colour 1 when Black moves.
using HistoryTable = std::array<std::array<std::array<std::int32_t, 64>, 64>, 2>;

// ---------------------------------------------------------------------------
// Searcher
// ---------------------------------------------------------------------------

// One searcher serves one search thread; searchers share nothing. Everything
// but the table, the cache, the root moves and the hooks is a fixed array
// inside the object (about 0.45 MB), so build it on the heap or in a large
// stack frame. Members are public: the search and the chess knowledge
// read them by name.
class Searcher {
public:
    // Empty table and cache (the first search sizes them), default limits,
    // style 50, no hooks, weight 100, mode 0, no-move killers and
    // countermoves, every other table zero.
    Searcher();

    // --- Configuration ----------------------------------------------------

    // Stores the style clamped to 25..75.
    void set_style(int style);

    // Installs (or, when empty, removes) the outside evaluator with its
    // weight clamped to 0..100; empties the evaluation cache and the table.
    void set_external_evaluator(ExternalEvaluator evaluator, int weight, std::uint8_t mode);

    // Installs (or removes) the outside root-move prior; empties the table.
    void set_root_move_prior(RootMovePrior prior);

    // "Clear Hash" and "ucinewgame": empties the table (keeping its length)
    // and the cache, resets killers, countermoves and histories, drops the
    // root moves, and zeroes the generation and the probe counters.
    void clear_search_tables();

    // --- Transposition table and evaluation cache -------------

    // Replaces the table by one of empty entries sized for `megabytes`
    // (clamped to 1..1024). The generation and the counters are kept.
    void set_hash_size(int megabytes);

    // Gives an empty table its 2,097,152 entries and an empty cache its
    // own 65,536; a sized table or cache keeps its size and contents (the
    // first thing every search does).
    void size_empty_tables();

    // The entry holding `key` in its bucket, or null; counts the probe, the
    // hit and the foreign entries met. Nothing happens on an empty table.
    TTEntry* tt_probe(std::uint64_t key);

    // Stores by the replacement rule with the current generation; the score
    // must already be rebased for mates (score_to_tt). Nothing happens on an
    // empty table.
    void tt_store(std::uint64_t key, const Move& move, int score, int depth, std::uint8_t bound);

    // Asks the processor to start loading the key's bucket, so that a probe
    // a little later finds it near; no effect on any value.
    void tt_prefetch(std::uint64_t key) const {
#if defined(__GNUC__) || defined(__clang__)
        if (!tt.empty()) __builtin_prefetch(&tt[2 * (key & (tt.size() / 2 - 1))]);
#else
        (void)key;
#endif
    }

    // Permille of the first min(count, 1000) entries that are occupied and
    // carry the current generation; 0 for an empty table.
    int hashfull() const;

    // --- Static evaluation ---

    // Centipawns for the side to move, through this searcher's cache and hook.
    int evaluate(const Position& position) { return tavofish::evaluate(position, eval); }

    // --- Per-search resets of the ordering memories -------------------------
    // (called by the root set-up in this order, before it clears the root
    // tables with root.clear())

    // Every killer and countermove becomes the no-move.
    void clear_killers_and_countermoves();
    // Every history entry is halved, the quotient truncated toward zero.
    void halve_histories();

    // --- Stop test (time.cpp) -----------------------------------------------

    // Latches `stopped` when the stop flag is set, the node limit is reached
    // or the time allowance has run out; true once latched. The allowance is
    // limits.movetime_ms, or a tenth of limits.clock_ms before the first
    // iteration completes when the clock holds at least ten budgets.
    bool should_stop();
    // Counts one node of the tree and runs the stop test at every eighth;
    // true when the node must return at once.
    bool count_node_and_poll();

    // --- Move ordering (ordering.cpp) ----------------------------------------

    // The order score every list starts from: root tables, table move,
    // captures, promotions, pawn and rook patterns, killers, countermove and
    // history. Pure; quiescence passes the no-move for both moves.
    int move_order_score(const Position& pos, const Move& move, const Move& tt_move, int ply,
                         const Move& previous_move) const;
    // Alpha-beta's list: the base plus the root prior and candidates, checks,
    // exchange values, mate-threat marks, mate-reply checks and shelter
    // captures, sorted best first. `node_depth` is the depth after extensions.
    void score_moves(const Position& pos, const MoveList& moves, const Move& tt_move, int ply,
                     int node_depth, const Move& previous_move, bool mate_reply_check,
                     ScoredMoveList& out);
    // Quiescence's list (moves and gives_check already filled): ten times the
    // exchange value plus the base, losing captures last, checks first; sorted.
    void score_quiescence_moves(const Position& pos, int ply, ScoredMoveList& list) const;

    // --- The search (alpha_beta.cpp, root/setup.cpp, root/deepening.cpp) ----

    // Searches the position within the limits; `stop` may be set by another
    // thread at any time. The callback, when not empty, receives one record
    // per completed iteration (per line with several lines), in increasing
    // depth, and at most one more line for the move played that is marked as
    // no completed iteration.
    SearchResult search(const Position& position, const SearchLimits& limits, const std::atomic<bool>* stop,
                        const ProgressCallback& progress);

    // One node of the principal-variation search; fail-soft. `pv` receives
    // the best line from this node when it raises alpha.
    int alpha_beta(const Position& pos, int depth, int ply, int alpha, int beta, MoveVector& pv,
                   const Move& previous_move, bool allow_null, bool mate_reply_check);

    // --- Quiescence search (quiescence.cpp) ---------------------------------

    // Captures, promotions, every evasion in check and a few quiet checks
    // until the position is quiet; beta on a cut-off, else alpha, or the
    // stand-pat, mate, draw or deepest-ply value; 0 once stopped.
    int quiescence(const Position& pos, int ply, int alpha, int beta, int checks_left,
                   bool allow_checks);

    // --- Members ------------------------------------------------------------

    TTable tt;
    // The evaluation cache with the outside evaluator.
    EvalCache eval;
    const std::atomic<bool>* external_stop = nullptr;
    SearchLimits limits;
    std::int64_t start_time = 0;  // steady clock, nanoseconds
    std::uint64_t nodes = 0;
    std::uint64_t quiescence_nodes = 0;  // the part of `nodes` counted by quiescence
    std::uint64_t tt_probes = 0;
    std::uint64_t tt_hits = 0;
    std::uint64_t tt_collisions = 0;
    bool stopped = false;
    // The searched position is a crowded board (is_crowded_board):
    // quiescence and extensions are cut short.
    bool crowded_board = false;
    // The ply at which the current quiescence search left alpha-beta.
    std::int32_t quiescence_entry_ply = 0;
    // An iteration of this search has completed; until then a clock with
    // time to spare stretches the time allowance (Searcher::should_stop).
    bool iteration_completed = false;
    std::uint8_t tt_generation = 0;  // wraps from 255 to 0
    std::int32_t style = 50;         // 25..75
    RootMovePrior root_move_prior;

    std::array<std::array<Move, 2>, MaxSearchPly> killers{};  // two per ply
    RootTable<Move> countermoves{};  // reply to the previous move [from][to]
    HistoryTable quiet_history{};
    HistoryTable capture_history{};

    // What the root search learns of the root moves and alpha-beta reads
    // back at ply 0.
    RootTables root;

    // How many checking-sacrifice verifications this search runs inside:
    // 0 for a search of its own, 1 for the sub-search of a verification, and
    // so on. Set by whoever builds the searcher; the search never resets it.
    std::int32_t verification_level = 0;
    // Verifications run during the last search (nested ones included) and
    // the nodes their sub-searches reported; read by the benchmark.
    std::uint64_t verifications = 0;
    std::uint64_t verification_nodes = 0;

    std::vector<RootMove> root_moves;

    // One principal-variation buffer per ply, reused from node to node so
    // that the search allocates nothing once the lines have grown.
    std::array<MoveVector, MaxSearchPly + 2> pv_stack;

private:
    void empty_tt_entries();
};

}  // namespace tavofish
