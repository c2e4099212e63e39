// The root search's entry and set-up: a fresh searcher state for each search,
// and the positions answered without searching (no legal move, a drawn king
// and pawn ending, a short clock with a mate in one or a repetition at hand).

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/draw_rules.h"
#include "engine/eval/pawns.h"
#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/endings.h"
#include "engine/knowledge/bishop_pair.h"
#include "engine/search/root/forced_lines.h"
#include "engine/search/ordering.h"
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

void record_search_counters(SearchInfo& info, const Searcher& s) {
    info.nodes = s.nodes;
    info.hashfull = s.hashfull();
    info.tt_probes = s.tt_probes;
    info.tt_hits = s.tt_hits;
    info.tt_collisions = s.tt_collisions;
}

SearchResult make_interrupted_result(SearchResult& r, const Searcher& s) {
    r.interrupted = true;
    r.info.time_ms = elapsed_ms_since(s.start_time);
    if (r.info.pv.empty()) r.info.pv = {r.best_move};
    if (r.root_moves.empty()) r.root_moves.push_back(RootMove{r.best_move, r.info.score, 1, r.info.pv});
    return r;
}

Move first_root_order_move(Searcher& s, const Position& pos) {
    MoveList moves;
    generate_legal(pos, moves);
    int kept = 0;
    for (const Move& m : moves)
        if (allowed(s.limits, m)) moves[kept++] = m;
    moves.truncate(kept);
    if (moves.empty()) return NoMove;
    // The node depth alpha-beta gives the root of the first iteration.
    const int node_depth = in_check(pos) || moves.size() == 1 ? 2 : 1;
    ScoredMoveList list;
    s.score_moves(pos, moves, NoMove, 0, node_depth, NoMove, false, list);
    return list.empty() ? NoMove : list[0].move;
}

SearchResult make_unfinished_result(SearchResult& r, Searcher& s, const Position& pos, bool iteration_started,
                                    const ProgressCallback& progress) {
    // The first root move of an iteration is searched with the full window
    // and a later one is searched again whenever it beats the best so far;
    // a move that did not gets an upper bound no higher than that best. So
    // the highest score, the earliest on ties, is an exact one.
    const RootMove* judged = nullptr;
    if (iteration_started)
        for (const RootMove& rm : s.root_moves)
            if (!judged || rm.score > judged->score) judged = &rm;
    if (judged) {
        r.best_move = judged->move;
        r.info.score = judged->score;
        r.info.pv = judged->pv;
        r.ponder_move = judged->pv.size() >= 2 ? judged->pv[1] : NoMove;
        r.info.searched_score = true;
        r.root_moves = s.root_moves;
        std::stable_sort(r.root_moves.begin(), r.root_moves.end(),
                         [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
    } else {
        const Move first = first_root_order_move(s, pos);
        if (!first.is_none()) r.best_move = first;
        // A static estimate: it ranks the move for whoever reads the result,
        // but no search scored it.
        r.info.score = -s.evaluate(position_after_move(pos, r.best_move));
        r.info.searched_score = false;
        r.info.pv = {r.best_move};
        r.ponder_move = NoMove;
        r.root_moves = {RootMove{r.best_move, r.info.score, 1, r.info.pv}};
    }
    r.info.depth = 0;
    record_search_counters(r.info, s);
    r.info.multipv = 1;
    make_interrupted_result(r, s);
    if (progress) {
        // The line shows what was measured (no completed iteration, the
        // nodes searched, a score only for a searched move); it is no
        // iteration, so a task's records do not count it as one.
        SearchInfo line = r.info;
        line.completed_iteration = false;
        progress(line);
    }
    return r;
}

SearchResult Searcher::search(const Position& position, const SearchLimits& search_limits,
                              const std::atomic<bool>* stop, const ProgressCallback& progress) {
    // Tables, limits, clock, counters, ordering memories.
    size_empty_tables();
    if (pv_stack[0].capacity() == 0)
        for (MoveVector& line : pv_stack) line.reserve(MaxSearchPly + 2);
    limits = search_limits;
    external_stop = stop;
    start_time = search_limits.clock_start_ns != 0 ? search_limits.clock_start_ns : steady_clock_ns();
    nodes = quiescence_nodes = tt_probes = tt_hits = tt_collisions = 0;
    verifications = verification_nodes = 0;
    stopped = false;
    crowded_board = is_crowded_board(position);
    iteration_completed = false;
    tt_generation = std::uint8_t(tt_generation + 1);
    clear_killers_and_countermoves();
    halve_histories();

    // The result and the provisional best move.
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

    // A drawn king and pawn ending is answered at once with a move that
    // keeps it, before any clock or root work.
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

    // Short clock.
    if (limits.clock_ms >= 1 && limits.clock_ms <= 12'000) {
        Move move;
        int score = 0;
        if (short_clock_answer(*this, position, legal, move, score))
            return immediate_answer(result, *this, move, score);
    }

    // The root tables start empty for every searched position.
    root.clear();

    switch (prepare_root_knowledge(*this, position, legal, result, progress)) {
        case RootPassEnd::Stopped: return make_unfinished_result(result, *this, position, false, progress);
        case RootPassEnd::Answered: return result;
        case RootPassEnd::Ready: break;
    }
    return run_iterative_deepening(*this, position, legal, result, progress);
}

RootPassEnd prepare_root_knowledge(Searcher& s, const Position& pos, const MoveVector& legal, SearchResult& result,
                                   const ProgressCallback& progress) {
    const SearchLimits& limits = s.limits;
    const int n = int(legal.size());

    // The knight trades that open a rook file, over every legal move.
    RootPassContext ctx;
    for (const Move& m : legal)
        if (knight_development_trade_opens_rook_file(pos, m) >= 1) {
            ctx.no_rook_file_opened = false;
            break;
        }

    // The facts of every allowed move; lighter under a set move time.
    std::vector<MoveFacts> facts(n);
    for (int i = 0; i < n; ++i) {
        if (s.should_stop()) return RootPassEnd::Stopped;
        const Move& m = legal[i];
        if (!allowed(limits, m)) continue;
        facts[i] = limits.movetime_ms < 1 ? analyse_move_tactics(pos, m) : analyse_move_tactics_light(pos, m);
        const bool takes_pawn =
            (m.flags & MoveEnPassant) || (is_capture(pos, m) && piece_kind(pos.board[m.to]) == 'p');
        if (takes_pawn) s.root.best_pawn_capture_see = std::max(s.root.best_pawn_capture_see, facts[i].see);
    }

    // The assessment, skipped on a short clock.
    if (limits.clock_ms <= 0 || limits.clock_ms >= 12'001) s.root.assessment = assess_position(s.eval, pos);
    ctx.assessment = s.root.assessment;

    // The motifs, and a proven mate of ours ends the search at once, before
    // any rule of a single move is worked out.
    if (s.should_stop()) return RootPassEnd::Stopped;
    s.root.motifs = detect_motifs(pos);
    if (s.should_stop()) return RootPassEnd::Stopped;
    if (const auto mate = find_root_proven_mate(s.root.motifs, pos, legal, limits.searchmoves)) {
        const int score = 30'001 - 2 * mate->distance;
        immediate_answer(result, s, mate->move, score);
        result.info.time_ms = elapsed_ms_since(s.start_time);
        if (progress) progress(result.info);
        return RootPassEnd::Answered;
    }

    // The values of the root, which the rules of every move below read.
    for (const Motif& motif : s.root.motifs)
        if (motif.kind >= MotifProvenMatePicture && motif.kind <= MotifForcedMatingNet) ctx.mate_motif = true;
    count_root_material(pos, ctx);
    for (const Move& m : legal)
        if (allowed(limits, m) && king_activity_delta_ending(pos, m) > 0) {
            ctx.king_activity_available = true;
            break;
        }
    for (int i = 0; i < n; ++i) {
        const MoveFacts& f = facts[i];
        if (f.gives_check && (f.knight_fork || f.double_attack || f.creates_pin || f.creates_skewer ||
                              f.single_reply_check || f.see >= 0))
            ctx.checking_tactic_available = true;
        if (!f.gives_check && !f.is_capture &&
            (f.knight_fork || f.double_attack || (f.creates_pin && f.leaves_opponent_piece_hanging)) &&
            f.best_enemy_capture_after <= 100)
            ctx.quiet_tactic_available = true;
        const Move& m = legal[i];
        if (allowed(limits, m) && is_safe_pawn_trade(pos, m)) ctx.safe_pawn_trade_available = true;
    }
    for (int i = 0; i < n && !ctx.trap_available; ++i) {
        if (s.should_stop()) return RootPassEnd::Stopped;
        if (!allowed(limits, legal[i])) continue;
        ctx.trap_available = knight_pawn_capture_forks_queen_bishop(pos, ctx, legal[i], facts[i]) ||
                             knight_takes_bishop_recapture_test(pos, ctx, legal[i], facts[i]);
    }

    // The tactical rules and the knowledge of every allowed move.
    int check_sacrifices = 0, king_attack_sacrifices = 0;
    s.root.records.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (s.should_stop()) return RootPassEnd::Stopped;
        if (!allowed(limits, legal[i])) continue;
        const RootMoveVerdicts verdicts = apply_root_tactical_rules(s, pos, legal, facts, i, ctx);
        check_sacrifices += verdicts.check_sacrifice;
        king_attack_sacrifices += verdicts.king_attack_sacrifice;
        apply_root_knowledge(s, pos, legal[i], facts[i], ctx, verdicts);
    }

    // The marks that only the best or the only move keeps: after the loop,
    // since the best and the only one are known only when every move is in.
    finish_root_tactics(s, legal, facts, check_sacrifices, king_attack_sacrifices);
    return RootPassEnd::Ready;
}

}  // namespace tavofish
