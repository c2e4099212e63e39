// Quiescence search: where alpha-beta's depth runs out, play on with
// captures, promotions, every evasion when in check and, in a narrowly
// limited way, quiet checks, so that no position is scored in the middle of
// an exchange. It neither reads nor writes the transposition table and
// leaves the killers and histories alone.

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/mate_score.h"
#include "engine/board/board_bits.h"
#include "engine/board/draw_rules.h"
#include "engine/board/exchange.h"
#include "engine/eval/pawns.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"
#include "engine/board/move_key.h"
#include "engine/search/ordering.h"
#include "engine/search/searcher.h"

namespace tavofish {

namespace {


// Delta pruning: a capture that cannot lift the stand-pat score to alpha
// even with this margin on top of the piece it takes is not searched. Only
// with more than this much knight, bishop, rook and queen material on the
// board: in thin endings a single capture can decide.
constexpr int DeltaMargin = 200;
constexpr int DeltaMaterialFloor = 1'300;


char captured_letter(const Position& pos, const Move& m) {
    if (m.flags & MoveEnPassant) return pos.white_to_move ? 'p' : 'P';
    return pos.board[m.to];
}

// piece_material from the bitboards of the board: knights, bishops, rooks
// and queens of both sides by value.
int non_pawn_material(const BoardBits& bits) {
    return piece_value('n') * popcount(bits.kinds[SlotKnight]) + piece_value('b') * popcount(bits.kinds[SlotBishop]) +
           piece_value('r') * popcount(bits.kinds[SlotRook]) + piece_value('q') * popcount(bits.kinds[SlotQueen]);
}

}  // namespace

int Searcher::quiescence(const Position& pos, int ply, int alpha, int beta, int checks_left,
                         bool allow_checks) {
    // Count the node; every eighth runs the stop test.
    ++quiescence_nodes;
    if (count_node_and_poll()) return 0;
    eval.prefetch(pos.key);
    // Too deep to go on.
    if (ply >= MaxSearchPly) return evaluate(pos);
    // Among many queens the lines of captures and checks have no end in
    // sight: a few plies past the leaf are enough.
    if (crowded_board && ply - quiescence_entry_ply >= CrowdedQuiescencePlies) return evaluate(pos);
    // Drawn positions, also when in check.
    if (is_king_pawn_draw(pos) || is_draw_by_rule(pos)) return 0;
    // No line from here can beat a mate already found nearer the root.
    alpha = std::max(alpha, ply - MateScore);
    beta = std::min(beta, MateScore - 1 - ply);
    if (alpha >= beta) return alpha;

    const bool checked = in_check(pos);
    MoveList moves;
    ScoredMoveList list;
    int stand_pat = 0;

    if (checked) {
        // In check every evasion is searched and there is no standing pat.
        generate_legal(pos, moves);
        if (moves.empty()) return ply - MateScore;
        const CheckTest checks(pos);
        for (const Move& m : moves) list.push(ScoredMove{0, m, std::uint8_t(checks.gives_check(m))});
    } else {
        // Otherwise the side to move may stand on the static evaluation.
        // Only captures and promotions are generated, or, where quiet checks
        // are searched, the checking moves beside them: the same moves in
        // the same order as the full legal list filtered.
        stand_pat = evaluate_after_draw_test(pos, eval);
        if (stand_pat >= beta) return beta;
        alpha = std::max(alpha, stand_pat);
        const bool quiet_checks = allow_checks && checks_left >= 1 && !crowded_board;
        if (quiet_checks)
            generate_legal_check_candidates(LegalityTest(pos), moves);
        else
            generate_legal_tactical(pos, moves);
        const CheckTest checks(pos);
        if (quiet_checks) {
            for (const Move& m : moves) {
                const bool tactical = is_capture(pos, m) || m.promotion;
                const bool check = checks.gives_check(m);
                if (tactical || check) list.push(ScoredMove{0, m, std::uint8_t(check)});
            }
        } else {
            for (const Move& m : moves) list.push(ScoredMove{0, m, std::uint8_t(checks.gives_check(m))});
        }
        if (list.empty()) return stand_pat;
    }

    // The children's cache entries start loading now, while the list is
    // scored; each child evaluates first thing.
    for (const ScoredMove& sm : list) eval.prefetch(key_after_move(pos, sm.move));

    // Best first, then search them in that order.
    score_quiescence_moves(pos, ply, list);

    // Counted once per node, and only when some capture is a pruning candidate.
    int material = -1;
    for (const ScoredMove& sm : list) {
        const Move& m = sm.move;
        const bool capture = is_capture(pos, m);
        const char victim = capture ? captured_letter(pos, m) : 0;

        // Delta pruning (a checking capture is always searched). The
        // material is counted only for a capture the margin would prune.
        if (!checked && capture && !m.promotion && !sm.gives_check &&
            stand_pat + DeltaMargin + piece_value(victim) < alpha) {
            if (material < 0) material = non_pawn_material(pos.bits);
            if (material > DeltaMaterialFloor) continue;
        }

        // Among many queens a capture that loses material is not searched.
        if (crowded_board && !checked && capture && static_exchange_value(pos, m) < 0) continue;

        // Search the child. Quiet checks open up after an evasion, the capture
        // of a piece or a check, and only while the line has checks left.
        const Position child = position_after_move(pos, m);
        const char victim_kind = piece_kind(victim);
        const bool child_allows_checks = checked || sm.gives_check ||
                                         (victim_kind && victim_kind != 'p');
        const int child_checks = std::max(sm.gives_check ? checks_left - 1 : checks_left, 0);
        const int score = -quiescence(child, ply + 1, -beta, -alpha, child_checks, child_allows_checks);

        if (stopped) return 0;
        if (score >= beta) return beta;
        alpha = std::max(alpha, score);
    }
    return alpha;
}

}  // namespace tavofish
