// Iterative deepening: aspiration windows around the previous score, the
// re-search of a suspect best move, the result after every iteration, the
// stability rule that distrusts a sudden change of mind, progress reports
// and the decision to stop.

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/mate_score.h"
#include "engine/board/exchange.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/motifs/motifs.h"
#include "engine/board/move_words.h"
#include "engine/search/root/final_rules.h"
#include "engine/search/root/root_search.h"
#include "engine/search/root/verification.h"
#include "engine/search/time.h"

namespace tavofish {

namespace {

constexpr int Infinity = 32000;

// A best move that captures with check but loses material by exchange, and
// whose loss no mating follow-up repays.
bool unsound_check(const Position& pos, const Move& p0) {
    if (!is_capture(pos, p0)) return false;
    if (!in_check(position_after_move(pos, p0))) return false;
    if (static_exchange_value(pos, p0) > -100) return false;
    return !losing_pawn_capture_mate_follow_up(pos, p0);
}

struct StabilityMemory {
    Move remembered{};
    int refusals = 0;
};

// Keeps the previous iteration's result when the new best move gives up a
// move the knowledge trusted for a clearly worse score, until the new move
// has won enough iterations in a row.
void keep_stable_best(const Searcher& s, const SearchResult& previous, SearchResult& result,
                      StabilityMemory& memory) {
    const Move& p = previous.best_move;
    const Move& c = result.best_move;
    const int sp = previous.info.score, sn = result.info.score;
    const bool p_ok = previous.info.depth >= 1 && !p.is_none();
    const bool c_ok = !c.is_none();
    auto flag = [&](const RootFlags& t, const Move& m, bool ok) { return ok && t[m.from][m.to] != 0; };

    const bool mate_p = flag(s.root.mate_threat, p, p_ok), mate_c = flag(s.root.mate_threat, c, c_ok);
    const bool sound_p = flag(s.root.sound_move, p, p_ok), sound_c = flag(s.root.sound_move, c, c_ok);
    const bool exch_p = flag(s.root.exchange_ok, p, p_ok), exch_c = flag(s.root.exchange_ok, c, c_ok);
    const bool sac_p = flag(s.root.check_sacrifice, p, p_ok), sac_c = flag(s.root.check_sacrifice, c, c_ok);

    const bool drop = sn <= sp;
    const bool sharp_drop = !mate_c && !sound_c && (mate_p ? sn <= sp - 120 : sn <= sp - 64);
    const bool lost_sacrifice = sac_p && !sac_c && sn <= sp - 32;
    const bool exchange_drop = exch_p && !exch_c && drop;
    const bool refuse = lost_sacrifice || ((mate_p || sound_p) && sp > -500 && (exchange_drop || sharp_drop));

    if (!refuse) {
        memory.remembered = NoMove;
        memory.refusals = 0;
        return;
    }
    int count = 1;
    if (c == memory.remembered) {
        count = memory.refusals + 1;
        const int limit = (exch_p || sac_p) ? 4 : 2;
        if (count >= limit) {
            memory.refusals = count;
            return;
        }
    }
    const Move refused = c;
    result = previous;
    memory.remembered = refused;
    memory.refusals = count;
}

void report_iteration(const SearchLimits& limits, const SearchResult& result, const SearchInfo& snapshot,
                      const ProgressCallback& progress) {
    if (!progress) return;
    if (limits.multipv < 2 || result.root_moves.empty()) {
        progress(snapshot);
        return;
    }
    const int k = std::min({limits.multipv, int(result.root_moves.size()), 10});
    std::vector<const RootMove*> chosen;
    chosen.reserve(k);
    for (const Move& wanted : limits.full_window_moves) {
        if (int(chosen.size()) >= k) break;
        for (const RootMove& rm : result.root_moves)
            if (rm.move == wanted && std::find(chosen.begin(), chosen.end(), &rm) == chosen.end()) {
                chosen.push_back(&rm);
                break;
            }
    }
    for (const RootMove& rm : result.root_moves) {
        if (int(chosen.size()) >= k) break;
        if (std::find(chosen.begin(), chosen.end(), &rm) == chosen.end()) chosen.push_back(&rm);
    }
    for (int i = 0; i < int(chosen.size()); ++i) {
        SearchInfo line = snapshot;
        line.score = chosen[i]->score;
        line.pv = chosen[i]->pv;
        line.multipv = i + 1;
        progress(line);
    }
}

// Ordering bonus B and knowledge offset K of the moves a motif recommends,
// by kind. The endgame technique that decides the game (the wrong bishop,
// the rook-ending defences, the queen against a pawn) outranks every other
// ordering signal but a mate; general activity motifs only break ties.
// The Lucena bridge, the attack concentration, the mating net and the
// profitable attack are graded per move or per motif below.
struct MotifSeed {
    int bonus;
    int knowledge;
};
// One row per motif kind, in the kinds' order.
constexpr MotifSeed MotifSeeds[MotifKindCount] = {
    {0, 0},          // MotifPawnOutsideSquare: the search sees the race
    {0, 0},          // MotifKingInsidePawnSquare: used by the drawn-ending answer
    {90000, 18},     // MotifPawnKeySquares
    {80000, 12},     // MotifPawnOpposition
    {90000, 20},     // MotifPawnBreakthrough
    {0, 0},          // MotifPawnSpareTempo
    {150000, 55},    // MotifKnightTouchesRookPawnRoute
    {90000, 18},     // MotifKnightBlocksPassedPawn
    {170000, 60},    // MotifWrongBishopRookPawn
    {40000, 8},      // MotifOppositeBishopsBlockade
    {45000, 10},     // MotifSameBishopsBlockade
    {30000, 0},      // MotifKnightEndingActivity
    {12000, 0},      // MotifSameBishopsActivity
    {100000, 24},    // MotifBishopKnightMate
    {12000, 0},      // MotifQueenEndingSafeCheck
    {4000, 0},       // MotifQueenEndingEscape
    {4000, 0},       // MotifQueenAgainstRook
    {4000, 0},       // MotifRookAgainstKnight
    {4000, 0},       // MotifRookAgainstBishop
    {160000, 45},    // MotifQueenAgainstPawnTempo
    {150000, 35},    // MotifQueenAgainstPawnFortress
    {180000, 24},    // MotifLucenaBridge: with check, LucenaCheckSeed
    {195000, 72},    // MotifPhilidorBarrier
    {210000, 84},    // MotifVancuraDefence
    {185000, 62},    // MotifLaskerFrontalDefence
    {95000, 24},     // MotifActiveRookCutsKing
    {35000, 10},     // MotifRookBehindPassedPawn
    {25000, 0},      // MotifActivateKing
    {400000, 0},     // MotifKingAttackConcentration: plus KingAttackPerConfidence
    {700000, 0},     // MotifProvenMatePicture
    {700000, 0},     // MotifNamedMatePicture
    {700000, 0},     // MotifBackRankMate
    {500000, 0},     // MotifBackRankMateInTwo
    {700000, 0},     // MotifForcedMatingNet: less MatingNetPerMove per move
    {30000, 0},      // MotifProfitableForcedAttack: plus ForcedAttackPerGain
};
constexpr MotifSeed LucenaCheckSeed = {205000, 56};
constexpr int KingAttackPerConfidence = 500;
constexpr int MatingNetPerMove = 25000;
constexpr int ForcedAttackPerGain = 20;
constexpr int ForcedAttackGainCap = 2000;
constexpr int RootKnowledgeLimit = 96;

MotifSeed motif_seed(const Motif& motif, const Position& pos, const Move& m) {
    if (motif.kind >= MotifKindCount) return {0, 0};
    MotifSeed seed = MotifSeeds[motif.kind];
    switch (motif.kind) {
        case MotifLucenaBridge:
            if (in_check(position_after_move(pos, m))) seed = LucenaCheckSeed;
            break;
        case MotifKingAttackConcentration: seed.bonus += KingAttackPerConfidence * motif.confidence; break;
        case MotifForcedMatingNet: seed.bonus -= MatingNetPerMove * std::max(motif.value, 2); break;
        case MotifProfitableForcedAttack:
            seed.bonus += ForcedAttackPerGain * std::min(motif.gain, ForcedAttackGainCap);
            break;
        default: break;
    }
    return seed;
}

// Empties the whole table, a slice at a time: a large table takes long to
// empty, and a stop or the end of the move's time must be seen meanwhile.
// A node limit is left to the tree's own polls, so that a search to a node
// count ends exactly where it always did. False when a stop came first (the
// rest of the table stays as it was; the search is over).
bool empty_table_unless_stopped(Searcher& s) {
    constexpr std::size_t Slice = std::size_t(1) << 16;
    const std::size_t size = s.tt.size();
    for (std::size_t begin = 0; begin < size; begin += Slice) {
        if (s.stopped || (s.external_stop && s.external_stop->load(std::memory_order_relaxed))) {
            s.stopped = true;
            return false;
        }
        if (s.limits.nodes == 0 && s.should_stop()) return false;
        const std::size_t end = std::min(begin + Slice, size);
        std::fill(s.tt.begin() + std::ptrdiff_t(begin), s.tt.begin() + std::ptrdiff_t(end), TTEntry{});
    }
    return true;
}

}  // namespace

bool seed_motif_bonuses(Searcher& s, const Position& pos) {
    for (const Motif& motif : s.root.motifs) {
        if (s.should_stop()) return false;
        for (const Move& m : motif.moves) {
            if (!is_real_move(m)) continue;
            const MotifSeed seed = motif_seed(motif, pos, m);
            std::int32_t& order = s.root.order_bonus[m.from][m.to];
            std::int32_t& knowledge = s.root.knowledge_bonus[m.from][m.to];
            order = std::max(order, seed.bonus);
            knowledge = std::clamp(knowledge + seed.knowledge, -RootKnowledgeLimit, RootKnowledgeLimit);
        }
    }
    return true;
}

SearchResult run_iterative_deepening(Searcher& s, const Position& pos, const MoveVector& legal,
                                     SearchResult& result, const ProgressCallback& progress) {
    // Before the first iteration, the root motifs seed the move order.
    if (!seed_motif_bonuses(s, pos)) return make_unfinished_result(result, s, pos, false, progress);
    const int max_depth = std::clamp(s.limits.depth, 1, MaxSearchPly);
    int prev_score = 0;
    MoveVector pv;
    pv.reserve(MaxSearchPly + 2);
    StabilityMemory memory;

    // A stop before the first iteration completes answers with the move the
    // search judged best so far instead of an unsearched one.
    auto stopped_answer = [&](bool iteration_started) {
        if (s.iteration_completed) return make_interrupted_result(result, s);
        return make_unfinished_result(result, s, pos, iteration_started, progress);
    };

    for (int d = 1; d <= max_depth; ++d) {
        if (s.should_stop()) return stopped_answer(false);

        // Aspiration window around the previous score, widened from
        // it on each failure until that side is fully open.
        int alpha = -Infinity, beta = Infinity, delta = Infinity;
        if (d >= 4 && s.limits.multipv < 2 && !is_mate_score(prev_score, SearchMateBound)) {
            alpha = prev_score - 35;
            beta = prev_score + 35;
            delta = 35;
        }
        int v;
        for (;;) {
            pv.clear();
            s.root_moves.clear();
            v = s.alpha_beta(pos, d, 0, alpha, beta, pv, NoMove, true, false);
            if (s.stopped) return stopped_answer(true);
            if (alpha > -Infinity && v <= alpha) {
                if (delta > 15999) {
                    alpha = -Infinity;
                    delta = Infinity;
                } else {
                    delta *= 2;
                    alpha = std::max(prev_score - delta, -Infinity);
                }
            } else if (beta < Infinity && v >= beta) {
                if (delta > 15999) {
                    beta = Infinity;
                    delta = Infinity;
                } else {
                    delta *= 2;
                    beta = std::min(prev_score + delta, Infinity);
                }
            } else {
                break;
            }
        }

        // A best move the knowledge doubts is searched again with the
        // table emptied and two lines at the root, so no cut-off hides it.
        if (d >= 2 && s.limits.multipv <= 1 && !pv.empty()) {
            const Move p0 = pv.front();
            if ((s.root.material_loss[p0.from][p0.to] || s.root.minor_pawn_grab[p0.from][p0.to] ||
                 unsound_check(pos, p0)) &&
                empty_table_unless_stopped(s)) {
                const int saved = s.limits.multipv;
                s.limits.multipv = 2;
                s.root_moves.clear();
                MoveVector pv2;
                const int v2 = s.alpha_beta(pos, d, 0, -Infinity, Infinity, pv2, NoMove, true, false);
                s.limits.multipv = saved;
                if (!s.stopped && !pv2.empty()) {
                    v = v2;
                    pv = std::move(pv2);
                }
            }
        }

        // The checking-sacrifice verification.
        if (d >= 3) verify_checking_sacrifice(s, pos, legal, d, v, pv);

        // A stop during this iteration leaves its score and line unfinished:
        // answer with the last completed iteration instead.
        if (s.stopped) return make_interrupted_result(result, s);

        // Root moves were searched but none gave a line: all failed low with
        // the window open below, none scoring above mated on the spot, which
        // no root with a legal move is. Such an iteration did not complete:
        // it is neither taken nor reported, and its score leaves the next
        // window where it was.
        if (pv.empty() && !s.root_moves.empty()) continue;
        // A root drawn by rule is scored whole, none of its moves searched:
        // the line names the move the search answers with.
        if (pv.empty() && !result.best_move.is_none()) pv.push_back(result.best_move);

        // The result of this iteration, taken only once no stop has cut it short.
        const SearchResult previous = result;
        if (!pv.empty()) result.best_move = pv.front();
        result.ponder_move = pv.size() >= 2 ? pv[1] : NoMove;
        result.info.depth = d;
        result.info.score = v;
        result.info.time_ms = elapsed_ms_since(s.start_time);
        result.info.pv = pv;
        record_search_counters(result.info, s);
        result.info.multipv = 1;
        // Equal scores keep the order in which the moves were searched, so
        // the best move comes first among the moves that failed low to its
        // score, the same with every standard library.
        std::stable_sort(s.root_moves.begin(), s.root_moves.end(),
                         [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
        result.root_moves = s.root_moves;
        s.iteration_completed = true;

        // The iteration rules, the snapshot, stability, report. The snapshot is
        // taken before the stability rule may restore the previous result, so
        // the report carries this iteration's own score and line.
        apply_iteration_rules(s, pos, result);
        const SearchInfo snapshot = result.info;
        keep_stable_best(s, previous, result, memory);
        report_iteration(s.limits, result, snapshot, progress);

        // End of the iteration: a mate score, a stop or a spent move time ends
        // the deepening.
        if (is_mate_score(result.info.score, SearchMateBound)) break;
        if (s.should_stop()) return make_interrupted_result(result, s);
        if (!s.limits.infinite && d >= 4 && s.limits.movetime_ms >= 1 &&
            s.limits.movetime_ms - result.info.time_ms < 2)
            break;
        prev_score = v;
    }

    // After the last iteration: a search stopped on the way answers with its
    // last completed iteration; a finished one goes through the final rules.
    if (s.stopped) return make_interrupted_result(result, s);
    const Move searched_best = result.best_move;
    apply_final_rules(s, pos, legal, result);
    // A final rule that plays another move reports its line, so that the
    // last line a client reads is the one of the move played. The line is
    // no iteration: a task's records keep only completed iterations.
    if (progress && s.limits.multipv < 2 && !(result.best_move == searched_best)) {
        SearchInfo line = result.info;
        // The line is the move's own when the search scored it: a rule that
        // names the move alone leaves the result with the searched move's score.
        for (const RootMove& rm : result.root_moves)
            if (rm.move == result.best_move) {
                if (!rm.pv.empty() && rm.pv.front() == rm.move) {
                    line.score = rm.score;
                    line.pv = rm.pv;
                }
                break;
            }
        line.time_ms = elapsed_ms_since(s.start_time);
        line.multipv = 1;
        line.completed_iteration = false;
        progress(line);
    }
    result.interrupted = false;
    return result;
}

}  // namespace tavofish
