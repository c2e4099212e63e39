// The recursive principal-variation search of one node.

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/mate_score.h"
#include "engine/board/draw_rules.h"
#include "engine/eval/pawns.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/judges/tactics.h"
#include "engine/judges/forks.h"
#include "engine/knowledge/predicates.h"
#include "engine/search/knowledge_rules.h"
#include "engine/search/ordering.h"
#include "engine/search/searcher.h"

namespace tavofish {

namespace {

constexpr int Infinity = 32000;

int clamp_window(int v) { return std::clamp(v, -Infinity, Infinity); }

void add_history(std::int32_t& entry, int amount) { entry = std::min(entry + amount, HistoryCap); }

// Late-move reduction of a move: none for the moves a search must see at full
// depth (tactics, checks, pawn breaks, root lines the knowledge vouched for).
int reduction(const Searcher& s, const Position& pos, const Position& child, const ScoredMove& sm,
              const MoveKnowledge& k, int ply, int nd, int count, bool checked, bool hanging, bool quiet,
              const Move& previous_move) {
    const Move& m = sm.move;
    if (count < 4 || nd < 3 || checked || hanging || !quiet || sm.order_flag) return 0;
    if (sm.gives_check || k.lever) return 0;
    if (piece_kind(pos.board[m.from]) == 'p') {
        int rr = relative_rank(m.to, pos.white_to_move);
        if (rr == 5 || rr == 6) return 0;
    }
    if (ply == 1 && !previous_move.is_none()) {
        const int f = previous_move.from, t = previous_move.to;
        if (s.root.mate_follow_up[f][t] || s.root.exchange_ok[f][t] || s.root.rook_pawn_sequence[f][t] ||
            s.root.minor_pawn_grab[f][t] || s.root.pawn_discovered_attack[f][t] || s.root.pawn_capture_wins[f][t])
            return 0;
    }
    if (vacated_square_unmasks_attack(pos.white_to_move, child, m.from)) return 0;
    if (knight_fork_after_move(pos, m) || creates_double_attack(pos, m)) return 0;
    if (move_creates_x_ray(pos, child, m) & (XRayPin | XRaySkewer)) return 0;
    if (pinned_piece_moves_with_threat(pos, child, m)) return 0;
    if (ply == 0 && nd >= 9 && count > 11) return 3;
    if (count >= 8 && nd >= 6) return 2;
    return 1;
}

}  // namespace

int Searcher::alpha_beta(const Position& pos, int depth, int ply, int alpha, int beta, MoveVector& pv,
                         const Move& previous_move, bool allow_null, bool mate_reply_check) {
    // The cheap exits first: node count and stop test, depth limit, draws,
    // mate distance, and the leaves, which go to quiescence.
    pv.clear();
    if (count_node_and_poll()) return 0;
    if (ply >= MaxSearchPly) return evaluate(pos);
    if (is_king_pawn_draw(pos) || is_draw_by_rule(pos)) return 0;
    alpha = std::max(alpha, ply - MateScore);
    beta = std::min(beta, MateScore - 1 - ply);
    if (alpha >= beta) return alpha;
    if (depth <= 0) {
        quiescence_entry_ply = ply;
        return quiescence(pos, ply, alpha, beta, 1, false);
    }

    const int node_alpha = alpha;
    const bool checked = in_check(pos);
    MoveVector& child_pv = pv_stack[ply + 1];

    // Transposition table. Any hit supplies its move; only a current
    // entry of enough depth below the root ends the node.
    Move tt_move = NoMove;
    if (const TTEntry* e = tt_probe(pos.key)) {
        tt_move = e->move;
        const int score = score_from_tt(e->score, ply);
        const int needed = depth + (checked ? 1 : 0);
        if (ply > 0 && e->generation == tt_generation && e->depth >= needed &&
            (e->bound == BoundExact || (e->bound == BoundLower && score >= beta) ||
             (e->bound == BoundUpper && score <= alpha))) {
            if (!e->move.is_none()) pv.push_back(e->move);
            return score;
        }
    }

    // Null move, without verification. Never near mate scores and never
    // with kings and pawns alone, where zugzwang is the rule.
    if (allow_null && !mate_reply_check && !checked && depth >= 3 && has_non_pawn_piece(pos.board) &&
        beta <= SearchMateBound - 1) {
        const Position child = position_after_null_move(pos);
        const int r = depth <= 6 ? 3 : 4;
        const int score = -alpha_beta(child, depth - r, ply + 1, -beta, -beta + 1, child_pv, NoMove, false, false);
        if (stopped) return 0;
        if (score >= beta) return beta;
    }

    // Moves, mate and stalemate, node depth: a check or a single reply
    // extends by one ply.
    MoveList legal;
    generate_legal(pos, legal);
    if (legal.empty()) return checked ? ply - MateScore : 0;
    const int nd = checked ? depth + 1 : (legal.size() == 1 && depth < 32 ? depth + 1 : depth);

    // The root marks its only checking move and keeps the allowed moves.
    if (ply == 0) {
        for (auto& row : root.only_check) row.fill(0);
        int checks = 0;
        Move only_check = NoMove;
        for (const Move& m : legal)
            if (in_check(position_after_move(pos, m))) {
                ++checks;
                only_check = m;
            }
        if (checks == 1) root.only_check[only_check.from][only_check.to] = 1;
        if (!limits.searchmoves.empty()) {
            int kept = 0;
            for (const Move& m : legal)
                if (std::find(limits.searchmoves.begin(), limits.searchmoves.end(), m) != limits.searchmoves.end())
                    legal[kept++] = m;
            legal.truncate(kept);
            if (legal.empty()) return checked ? ply - MateScore : 0;
        }
    }

    // Ordered list; a hanging piece bars reductions.
    ScoredMoveList list;
    score_moves(pos, legal, tt_move, ply, nd, previous_move, mate_reply_check, list);
    const bool hanging = nd >= 3 && !checked && side_has_hanging_piece(pos);
    const int lines = std::clamp(limits.multipv, 1, 10);

    int best = -Infinity;
    Move best_move = NoMove;
    int count = 0;
    const NodeFacts node{ply, nd, checked, previous_move};

    for (const ScoredMove& sm : list) {
        const Move& m = sm.move;
        // The child and the move's knowledge.
        const Position child = position_after_move(pos, m);
        // The child probes the table first, or evaluates when it is a leaf:
        // their entries load while the move's knowledge is read.
        tt_prefetch(child.key);
        eval.prefetch(child.key);
        const bool capture = is_capture(pos, m);
        const bool quiet = !capture && !m.promotion && !(m.flags & MoveCastling);
        const MoveKnowledge k = move_knowledge(*this, pos, child, sm, node, alpha, beta);
        // Among many queens nearly every move checks: no extension, or
        // the lines of checks would never reach the leaves.
        const int d = crowded_board ? std::min(k.child_depth, depth - 1) : k.child_depth;
        const int b = ply == 0 ? k.root_bonus : 0;
        const int wa = clamp_window(alpha - b), wb = clamp_window(beta - b);
        const bool reply_flag = sm.order_flag != 0;

        // Fixed scores, root categories, MultiPV, or the PVS frame. `raw` is the
        // negated child result; the root bonus is added below, once the
        // child's score is in. `lo`..`hi` is the window of the move's last
        // child search in the terms of `raw`: a result on or beyond an edge
        // is only a bound (fail-soft).
        int raw;
        int lo = -Infinity, hi = Infinity;
        if (ply == 0 && root.mate_reply[m.from][m.to]) {
            raw = -29'987;
            child_pv.clear();
        } else if (mate_reply_check && !sm.mate_reply_flag) {
            raw = ply - 29'998;
            child_pv.clear();
        } else if (ply == 0 && k.root_full_window) {
            raw = -alpha_beta(child, d, 1, -Infinity, Infinity, child_pv, m, false, reply_flag);
        } else if (ply == 0 && lines >= 2) {
            const bool listed = std::find(limits.full_window_moves.begin(), limits.full_window_moves.end(), m) !=
                                limits.full_window_moves.end();
            int wth = -Infinity;
            if (!listed && int(root_moves.size()) >= lines) {
                // The w-th highest score recorded so far.
                std::array<int, MoveList::Capacity> scores;
                int n = 0;
                for (const RootMove& rm : root_moves) scores[n++] = rm.score;
                std::nth_element(scores.begin(), scores.begin() + (lines - 1), scores.begin() + n,
                                 std::greater<int>());
                wth = scores[lines - 1];
            }
            if (listed || int(root_moves.size()) < lines || wth == -Infinity) {
                raw = -alpha_beta(child, d, 1, -Infinity, Infinity, child_pv, m, false, reply_flag);
            } else {
                raw = -alpha_beta(child, d, 1, -wth - 1, -wth, child_pv, m, false, reply_flag);
                lo = wth;
                hi = wth + 1;
                if (raw > wth && !stopped) {
                    raw = -alpha_beta(child, d, 1, -Infinity, Infinity, child_pv, m, false, reply_flag);
                    lo = -Infinity;
                    hi = Infinity;
                }
            }
        } else if (count == 0) {
            raw = -alpha_beta(child, d, ply + 1, -wb, -wa, child_pv, m, true, reply_flag);
            lo = wa;
            hi = wb;
        } else {
            const int r = reduction(*this, pos, child, sm, k, ply, nd, count, checked, hanging, quiet, previous_move);
            raw = -alpha_beta(child, d - r, ply + 1, -wa - 1, -wa, child_pv, m, true, reply_flag);
            lo = wa;
            hi = wa + 1;
            if (r > 0 && !stopped && raw + b > alpha)
                raw = -alpha_beta(child, d, ply + 1, -wa - 1, -wa, child_pv, m, true, reply_flag);
            if (!stopped) {
                const int score = raw + b;
                const bool sound = k.sound_move && alpha - k.sound_margin <= score && score <= alpha;
                if ((alpha < score && score < beta) || sound) {
                    raw = -alpha_beta(child, d, ply + 1, -wb, -wa, child_pv, m, !sound, reply_flag);
                    hi = wb;
                }
            }
        }

        // The move's final score: the root bonus and the adjustments, which
        // leave a mate score alone.
        auto adjusted = [&](int r) {
            if (ply == 0 && !is_mate_score(r, SearchMateBound)) r += b;
            if (ply == 1 && sm.order_flag && !is_mate_score(r, SearchMateBound)) r += 200;
            if (sm.shelter_capture_flag && !is_mate_score(r, SearchMateBound)) r -= 200;
            if (k.king_danger > 0 && !is_mate_score(r, SearchMateBound)) r -= k.king_danger;
            return r;
        };
        int score = adjusted(raw);
        // At the root the raw score is searched again with the full window when
        // it cannot be trusted as it stands: a mate found inside a
        // bonus-shifted window, or a bound at a window edge near the mate band
        // that the bonus and adjustments would carry into it. Such a bound is
        // no mate (the window was shifted by the bonus, which mates never
        // get), and left so it could score a move below a real mate, even as
        // mated on the spot.
        if (ply == 0 && !stopped &&
            ((b != 0 && is_mate_score(raw, SearchMateBound)) ||
             (!is_mate_score(raw, SearchMateBound) && is_mate_score(score, SearchMateBound)))) {
            raw = -alpha_beta(child, d, 1, -Infinity, Infinity, child_pv, m, false, reply_flag);
            lo = -Infinity;
            hi = Infinity;
            score = adjusted(raw);
        }

        // A stopped search keeps nothing: it returns before the bookkeeping, so
        // no half-searched score reaches the root list or the table.
        if (stopped) return 0;

        // Bookkeeping, alpha, cut-offs.
        if (ply == 0) {
            RootMove rm;
            rm.move = m;
            rm.score = score;
            rm.order = count + 1;
            // The adjustments above move the score, not the kind of its bound.
            rm.kind = raw <= lo ? ScoreKind::Upper : (raw >= hi ? ScoreKind::Lower : ScoreKind::Exact);
            rm.pv.reserve(child_pv.size() + 1);
            rm.pv.push_back(m);
            rm.pv.insert(rm.pv.end(), child_pv.begin(), child_pv.end());
            root_moves.push_back(std::move(rm));
        }
        if (score > best) {
            best = score;
            best_move = m;
        }
        if (score > alpha) {
            pv.clear();
            pv.push_back(m);
            pv.insert(pv.end(), child_pv.begin(), child_pv.end());
            alpha = score;
        }
        if (alpha < beta || (ply == 0 && lines > 1)) {
            ++count;
            continue;
        }
        const int c = pos.white_to_move ? 0 : 1;
        if (capture) {
            add_history(capture_history[c][m.from][m.to], 2 * nd * nd);
        } else if (quiet) {
            if (!(killers[ply][0] == m)) {
                killers[ply][1] = killers[ply][0];
                killers[ply][0] = m;
            }
            add_history(quiet_history[c][m.from][m.to], nd * nd);
            if (!previous_move.is_none()) countermoves[previous_move.from][previous_move.to] = m;
        }
        break;
    }

    // Store and return.
    const std::uint8_t bound = best <= node_alpha ? BoundUpper : (best >= beta ? BoundLower : BoundExact);
    tt_store(pos.key, best_move, score_to_tt(best, ply), nd, bound);
    return best;
}

}  // namespace tavofish
