// The root search's entry and set-up: a fresh searcher state for each search,
// and the positions answered without searching (no legal move, a drawn king
// and pawn ending, a short clock with a mate in one or a repetition at hand).

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/draw_rules.h"
#include "engine/board/eval/pawns.h"
#include "engine/board/movegen.h"
#include "engine/search/root/root_search.h"
#include "engine/search/time.h"

namespace tavofish {

namespace {

bool allowed(const SearchLimits& limits, const Move& m) {
    return limits.searchmoves.empty() ||
           std::find(limits.searchmoves.begin(), limits.searchmoves.end(), m) != limits.searchmoves.end();
}

// An immediate answer of one move and score, searched to "depth 1".
SearchResult immediate_answer(SearchResult& r, const Searcher& s, const Move& m, int score) {
    r.best_move = m;
    r.ponder_move = NoMove;
    r.info = SearchInfo{};
    r.info.depth = 1;
    r.info.score = score;
    r.info.nodes = s.nodes;
    r.info.pv = {m};
    r.root_moves.clear();
    r.root_moves.push_back(RootMove{m, score, 1, {m}});
    r.interrupted = false;
    return r;
}

// The short-clock answer: a mate in one, else a move that repeats the
// position a third time, or a check all of whose replies do.
bool short_clock_answer(const Searcher& s, const Position& pos, const MoveVector& legal, Move& move, int& score) {
    // A mate is looked for among all allowed moves first: a draw by
    // repetition found earlier in move order must not hide a win.
    for (const Move& m : legal) {
        if (!allowed(s.limits, m)) continue;
        Position q = position_after_move(pos, m);
        if (in_check(q) && count_legal_moves(q) == 0) {
            move = m;
            score = 29'999;
            return true;
        }
    }
    for (const Move& m : legal) {
        if (!allowed(s.limits, m)) continue;
        const Position q = position_after_move(pos, m);
        if (is_repetition_draw(q)) {
            move = m;
            score = 0;
            return true;
        }
        if (!in_check(q)) continue;
        MoveList replies;
        generate_legal(q, replies);
        bool all_repeat = !replies.empty();
        for (const Move& r : replies)
            if (!is_repetition_draw(position_after_move(q, r))) {
                all_repeat = false;
                break;
            }
        if (all_repeat) {
            move = m;
            score = 0;
            return true;
        }
    }
    return false;
}

}  // namespace

SearchResult make_interrupted_result(SearchResult& r, const Searcher& s) {
    r.interrupted = true;
    r.info.time_ms = elapsed_ms_since(s.start_time);
    if (r.info.pv.empty()) r.info.pv = {r.best_move};
    if (r.root_moves.empty()) r.root_moves.push_back(RootMove{r.best_move, r.info.score, 1, r.info.pv});
    return r;
}

SearchResult Searcher::search(const Position& position, const SearchLimits& search_limits,
                              const std::atomic<bool>* stop, const ProgressCallback& progress) {
    // 1-5: tables, limits, clock, counters, ordering memories.
    size_empty_tables();
    if (pv_stack[0].capacity() == 0)
        for (MoveVector& line : pv_stack) line.reserve(MaxSearchPly + 2);
    limits = search_limits;
    external_stop = stop;
    start_time = steady_clock_ns();
    nodes = quiescence_nodes = tt_probes = tt_hits = tt_collisions = 0;
    stopped = false;
    iteration_completed = false;
    tt_generation = std::uint8_t(tt_generation + 1);
    clear_killers_and_countermoves();
    halve_histories();

    // 6-8: the result and the provisional best move.
    SearchResult result;
    const MoveVector legal = legal_moves(position);
    if (legal.empty()) return result;
    // Until an iteration completes, the answer is the first legal move the
    // search is allowed to play (a searchmoves entry may not be legal).
    result.best_move = legal.front();
    for (const Move& m : legal)
        if (allowed(limits, m)) {
            result.best_move = m;
            break;
        }

    // 9: a drawn king and pawn ending is answered with a move that keeps it.
    if (is_king_pawn_draw(position)) {
        MoveVector keeping;
        for (const Move& m : legal)
            if (allowed(limits, m) && is_king_pawn_draw(position_after_move(position, m))) keeping.push_back(m);
        if (!keeping.empty()) {
            // The king that stands in the square of the pawn knows which
            // step keeps it there: the first such move that keeps the draw
            // is the answer alone.
            const std::uint8_t side_to_move = position.white_to_move ? 1 : 0;
            bool chosen = false;
            for (const Motif& motif : detect_motifs(position)) {
                if (motif.kind != MotifKingInsidePawnSquare || motif.side != side_to_move) continue;
                for (const Move& m : motif.moves)
                    if (std::find(keeping.begin(), keeping.end(), m) != keeping.end()) {
                        keeping = {m};
                        chosen = true;
                        break;
                    }
                if (chosen) break;
            }
            result.best_move = keeping.front();
            result.info = SearchInfo{};
            result.info.depth = 1;
            result.info.nodes = nodes;
            result.info.pv = {keeping.front()};
            const int lines = std::min<int>(std::clamp(limits.multipv, 1, 10), int(keeping.size()));
            for (int i = 1; i <= lines; ++i) {
                const Move& m = keeping[i - 1];
                result.root_moves.push_back(RootMove{m, 0, i, {m}});
                if (progress) {
                    SearchInfo line = result.info;
                    line.pv = {m};
                    line.multipv = i;
                    progress(line);
                }
            }
            return result;
        }
    }

    // 10: short clock.
    if (limits.clock_ms >= 1 && limits.clock_ms <= 12'000) {
        Move move;
        int score = 0;
        if (short_clock_answer(*this, position, legal, move, score))
            return immediate_answer(result, *this, move, score);
    }

    // 11: the root tables start empty for every searched position.
    clear_root_tables();

    if (!prepare_root_knowledge(*this, position, legal)) return make_interrupted_result(result, *this);
    return run_iterative_deepening(*this, position, result, progress);
}

bool prepare_root_knowledge(Searcher& searcher, const Position& pos, const MoveVector&) {
    // The motifs of the root, between two stop tests. The rest of the pass
    // (the move facts, the assessment and the recogniser verdicts in the
    // root tables) joins here with the root knowledge.
    if (searcher.should_stop()) return false;
    searcher.root_motifs = detect_motifs(pos);
    return !searcher.should_stop();
}

}  // namespace tavofish
