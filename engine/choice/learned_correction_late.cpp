#include "engine/choice/learned_correction_late.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/judges/king_safety_moves.h"
#include "engine/board/movegen.h"
#include "engine/choice/move_predicates.h"
#include "engine/choice/rule_predicates.h"
#include "engine/knowledge/move_heuristic.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/opening_development.h"
#include "engine/knowledge/pawn_levers.h"

namespace tavofish {

namespace {

using namespace learned;

constexpr int NoWindow = INT_MIN;


// The board as the late rules read it: the own king and both queens (the
// first square from a1 each).
struct LateBoard {
    int king = -1;
    int own_queen = -1;
    int enemy_queen = -1;
};

bool enemy_on(const LearnedFrame& f, char kind) { return find_piece_square(f.pos, piece_of_side(kind, !f.white)) >= 0; }

// No queen or rook of either colour.
bool no_heavy_pieces(const Board& b) {
    for (char p : b) {
        const char k = piece_kind(p);
        if (k == 'q' || k == 'r') return false;
    }
    return true;
}

int enemy_pawns_on_first_ranks(const LearnedFrame& f, int top_rank) {
    int n = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (f.pos.board[sq] == piece_of_side('p', !f.white) && rel(sq, f.white) <= top_rank) ++n;
    return n;
}

bool enemy_pawn_on_second_rank(const LearnedFrame& f) {
    for (int sq = 0; sq < 64; ++sq)
        if (f.pos.board[sq] == piece_of_side('p', !f.white) && rel(sq, f.white) == 1) return true;
    return false;
}

// The pawn of a quiet pawn move stands passed: no enemy pawn on its file or
// the next ones ahead of it.
bool passed_from(const LearnedFrame& f, int from) {
    const int step = forward_step(f.white);
    for (int sq = from + step; sq >= 0 && sq < 64; sq += step)
        for (int df = -1; df <= 1; ++df) {
            const int fl = file_of(from) + df;
            if (fl >= 0 && fl <= 7 && f.pos.board[make_square(fl, rank_of(sq))] == piece_of_side('p', !f.white))
                return false;
        }
    return true;
}

// Air for the king instead of a king move.
Move air_for_the_king(LearnedFrame& f, const LateBoard& b) {
    const Position& pos = f.pos;
    if (b.king < 0 || b.own_queen < 0 || b.enemy_queen < 0 || !enemy_on(f, 'r') || f.mover != 'k') return NoMove;
    if (rel(b.king, f.white) != 0 || enemy_pawn_on_second_rank(f) || f.evaluation > -500) return NoMove;
    for (const RootMove& rm : f.ctx.roots())
        if (f.ctx.gives_check(rm.move)) return NoMove;
    for (const RootMove& rm : f.ctx.roots()) {
        const Move m = f.ctx.with_flags(rm.move);
        if (kind_of_mover(pos, m) != 'p' || !quiet(pos, m) || std::abs(m.to - m.from) != 8) continue;
        if (!rook_file(m.from) || rel(m.from, f.white) != 1 || std::abs(file_of(m.from) - file_of(b.king)) > 1)
            continue;
        return rm.move;
    }
    return NoMove;
}

// A passed pawn pushed.
Move passed_pawn_push(LearnedFrame& f) {
    const Position& pos = f.pos;
    const char p = f.mover;
    if (!quiet(pos, f.chosen) || (p != 'p' && p != 'q' && p != 'r' && p != 'k')) return NoMove;
    const int w = p == 'k' ? 2000 : p == 'p' ? 200 : 100;
    const int md0 = f.ctx.danger(f.chosen);
    return best_root(f, f.cs - w, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'p' || !quiet(pos, m) || rel(m.from, f.white) < 4) return {};
        if (p == 'p' && rel(m.from, f.white) < rel(f.chosen.from, f.white) + 2) return {};
        if (!passed_from(f, m.from) || f.ctx.gain_after(m) > SafeGain || f.ctx.danger(m) > md0) return {};
        return score + 120 * rel(m.to, f.white);
    });
}

// In an ending of pawns and minor pieces, the king toward the squares
// where deep enemy pawns promote.
Move king_toward_promotion_squares(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (f.mover != 'k' || !no_heavy_pieces(pos.board)) return NoMove;
    // The promotion squares on our back rank of the files of those pawns.
    bool target_file[8] = {};
    bool any = false;
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == piece_of_side('p', !f.white) && rel(sq, f.white) <= 2) target_file[file_of(sq)] = any = true;
    if (!any) return NoMove;
    const int back = f.white ? 0 : 7;
    auto distance = [&](int s) {
        int d = INT_MAX;
        for (int fl = 0; fl < 8; ++fl)
            if (target_file[fl]) d = std::min(d, manhattan(s, make_square(fl, back)));
        return d;
    };
    const int start_distance = distance(f.chosen.to);
    // No farther than the chosen move: the nearest, then the higher score.
    BestPick<std::pair<int, int>> pick;
    for (const RootMove& rm : f.ctx.roots()) {
        if (rm.score < f.cs - 2000 || kind_of_mover(pos, rm.move) != 'k') continue;
        const int d = distance(rm.move.to);
        if (d > start_distance) continue;
        pick.offer(rm.move, {-d, rm.score});
    }
    return pick.move;
}

// A pawn lever further up the board.
Move pawn_lever(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (f.mover != 'p' || !quiet(pos, f.chosen)) return NoMove;
    const int need = std::max(rel(f.chosen.from, f.white) + 2, 4);
    return best_root(f, f.cs - 250, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'p' || !quiet(pos, m) || rel(m.from, f.white) < need) return {};
        if (!pawn_can_take_on_destination(f.ctx, m)) return {};
        return score + 150 * rel(m.from, f.white);
    });
}

// A bishop interposed against two enemy rooks on our first ranks.
Move bishop_against_two_rooks(LearnedFrame& f) {
    const Position& pos = f.pos;
    int rooks = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == piece_of_side('r', !f.white) && rel(sq, f.white) <= 1) ++rooks;
    if (rooks < 2) return NoMove;
    return best_root(f, f.cs - 2000, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'b' || !quiet(pos, m) || !pawn_can_take_on_destination(f.ctx, m)) return {};
        return score;
    });
}

// An early sound pawn capture that the search clearly prefers: no correction.
// It ends the correction with no proposal, so the mate-danger and later
// situations never second-guess such a capture.
bool clear_early_pawn_capture(const LearnedFrame& f) {
    if (f.mover != 'p' || !is_capture(f.pos, f.chosen) || f.see < 0 || plies_played(f.pos) > 24) return false;
    int others = NoWindow;
    for (const RootMove& rm : f.ctx.roots())
        if (!(rm.move == f.chosen)) others = std::max(others, rm.score);
    return others != NoWindow && f.cs >= others + 150;
}

// Mate danger: the move that lowers it most, or a king step away.
Move mate_danger_lowered(LearnedFrame& f) {
    const Position& pos = f.pos;
    const int md0 = f.ctx.danger(f.chosen);
    const int e = f.evaluation;
    if (md0 < 1 || !(md0 >= 20000 || e <= -500 || (f.mover == 'k' && e >= -250))) return NoMove;
    const int div = md0 < 20000 ? 20 : e <= -250 ? 100 : 40;
    const int limit = f.cs - md0 / div;
    const bool chosen_capture = is_capture(pos, f.chosen);
    Move best = NoMove;
    int best_danger = 0, best_key = 0;
    for (const RootMove& rm : f.ctx.roots()) {
        // Each move's mate danger is a search of its own: an unfinished
        // scan past the choice's deadline proposes nothing.
        if (f.ctx.out_of_time()) return NoMove;
        if (rm.move == f.chosen) continue;
        const Move m = f.ctx.with_flags(rm.move);
        const int score = rm.score;
        const bool capture = is_capture(pos, m);
        const bool quiet_pawn = kind_of_mover(pos, m) == 'p' && !capture;
        if (md0 < 20000 && (f.mover == 'r' || f.mover == 'q') && (score < f.cs - 250 || quiet_pawn)) continue;
        if (md0 < 75000 && capture && score <= f.cs && f.ctx.see(m) < -100) continue;
        if (chosen_capture && quiet_pawn && rook_file(m.from) && score < f.cs - 150) continue;
        if (md0 >= 20000 && quiet_pawn && score < f.cs - 80) continue;
        const int md = f.ctx.danger(m);
        if (md >= md0) continue;
        if (f.mover != 'k' && md0 >= 20000 && md == 0 && kind_of_mover(pos, m) == 'k' && score >= f.cs - 650)
            return rm.move;
        if (md0 < 20000) {
            if (best.is_none() || md < best_danger || (md == best_danger && score > best_key)) {
                best = rm.move;
                best_danger = md;
                best_key = score;
            }
            continue;
        }
        int v = 0;
        switch (captured_kind(pos, m)) {
            case 'b':
            case 'n': v = 320; break;
            case 'r': v = 500; break;
            case 'q': v = 900; break;
            case 'p': v = 100; break;
            default: break;
        }
        const int key = score + (md0 >= 75000 ? v : 0) - md / div;
        if (best.is_none() || key > best_key) {
            best = rm.move;
            best_danger = md;
            best_key = key;
        }
    }
    if (best.is_none() || best_danger >= md0) return NoMove;
    if (md0 >= 20000 && best_key <= limit) return NoMove;
    return best;
}

// Defensive regrouping against an attack on the king on our back rank.
Move back_rank_king_regrouping(LearnedFrame& f, const LateBoard& b, Move* reference) {
    const Position& pos = f.pos;
    if (b.king < 0 || rel(b.king, f.white) != 0 || b.enemy_queen < 0) return NoMove;
    if (!quiet(pos, f.chosen) || f.facts.gives_check || f.facts.threatens_mate) return NoMove;
    if (square_distance(b.enemy_queen, b.king) > 4) return NoMove;
    bool knight = false;
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == piece_of_side('n', !f.white) && square_distance(sq, b.king) <= 3) knight = true;
    if (!knight) return NoMove;
    const bool wing_pawn = f.mover == 'p' && rook_file(f.chosen.from) &&
                           std::abs(file_of(f.chosen.from) - file_of(b.king)) >= 3;
    if (f.mover != 'q' && !wing_pawn) return NoMove;
    CandidatePick pick;
    for (const RootMove& rm : f.ctx.roots()) {
        if (rm.score < f.cs - 650) continue;
        const Move m = f.ctx.with_flags(rm.move);
        const char k = kind_of_mover(pos, m);
        int d = 0;
        if (k == 'n' || k == 'b') {
            d = move_defends_king_zone(pos, m);
            if (d < 1) continue;
        } else if (k != 'k' || rank_of(m.to) == rank_of(b.king)) {
            continue;
        }
        if (f.ctx.gain_after(m) > SafeGain) continue;
        pick.offer(rm.move, move_prior_with_motifs(pos, m) + rm.score + 10 * d + (k == 'k' ? 500 : 0) -
                                25 * std::abs(2 * file_of(m.to) - 7) - 25 * std::abs(2 * rank_of(m.to) - 7));
    }
    if (pick.empty() || pick.value < f.cs - 80) return NoMove;
    if (reference) *reference = pick.move;
    return pick.move;
}

// A pawn capture instead of a quiet minor-piece move.
Move pawn_capture_instead_of_minor(LearnedFrame& f) {
    const Position& pos = f.pos;
    if ((f.mover != 'n' && f.mover != 'b') || !quiet(pos, f.chosen)) return NoMove;
    return best_root(f, f.cs - 100, false, [&](const Move& m, int score) -> std::optional<int> {
        if (!takes_pawn(pos, m) || pawn_capture_lets_enemy_undouble(pos, m) >= 1 || f.ctx.see(m) < 0) return {};
        return score;
    });
}

// A pawn beside the king with a tactical threat.
Move king_side_pawn_threat(LearnedFrame& f, const LateBoard& b) {
    const Position& pos = f.pos;
    if (f.mover != 'p' || !quiet(pos, f.chosen) || b.king < 0 || f.facts.leaves_opponent_piece_hanging) return NoMove;
    const CriticalAssessment& a = f.ctx.assessment();
    return best_root(f, f.cs - 250, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'p' || !quiet(pos, m) || square_distance(m.from, b.king) > 1) return {};
        const MoveFacts& x = f.ctx.facts(m);
        const int o = x.best_own_capture_after_null, e = x.best_enemy_capture_after;
        if (!x.leaves_opponent_piece_hanging || o < 300 || e > SafeGain) return {};
        const int s = score_candidate(f.ctx.searcher.eval, pos, m, x, a);
        if (s < 9000) return {};
        return o + s / 20 + score - 2 * e;
    });
}

// The king back to the back rank after an early capture.
Move king_home_after_capture(LearnedFrame& f, const LateBoard& b) {
    const Position& pos = f.pos;
    if (!is_capture(pos, f.chosen) || b.king < 0 || b.enemy_queen < 0 || plies_played(pos) > 30) return NoMove;
    if (f.facts.best_enemy_capture_after < 200 || rel(b.king, f.white) != 1) return NoMove;
    return best_root(f, NoWindow, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'k' || rel(m.to, f.white) != 0) return {};
        return score;
    });
}

// A rook in front of a deep enemy pawn instead of a king move.
Move rook_before_deep_pawn(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (f.mover != 'k') return NoMove;
    return best_root(f, f.cs - 300, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'r') return {};
        const int fl = file_of(m.to);
        for (int sq = fl; sq < 64; sq += 8)
            if (pos.board[sq] == piece_of_side('p', !f.white) && rel(sq, f.white) <= 2 &&
                rel(m.to, f.white) < rel(sq, f.white))
                return score;
        return {};
    });
}

// In a queenless and rookless ending, the king toward the enemy minor pieces.
Move king_toward_minor_pieces(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (f.mover != 'k' || !no_heavy_pieces(pos.board)) return NoMove;
    auto distance = [&](int s) {
        int d = INT_MAX;
        for (int sq = 0; sq < 64; ++sq)
            if (pos.board[sq] == piece_of_side('n', !f.white) || pos.board[sq] == piece_of_side('b', !f.white))
                d = std::min(d, manhattan(s, sq));
        return d;
    };
    const int d0 = distance(f.chosen.to);
    if (d0 == INT_MAX) return NoMove;
    return best_root(f, f.cs - 100, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'k') return {};
        const int d = distance(m.to);
        if (d >= d0) return {};
        return score - 100 * d;
    });
}

// The queen to the king instead of a distant pawn move, when lost.
Move queen_to_king(LearnedFrame& f, const LateBoard& b) {
    const Position& pos = f.pos;
    if (f.mover != 'p' || !quiet(pos, f.chosen) || f.evaluation > -500 || b.king < 0) return NoMove;
    if (manhattan(f.chosen.to, b.king) < 3) return NoMove;
    return best_root(f, f.cs - 100, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'q' || square_distance(m.to, b.king) > 1) return {};
        return king_regroup_score(pos, m) + score;
    });
}

// Without our queen against theirs, the king toward the centre.
Move king_to_centre_without_queen(LearnedFrame& f, const LateBoard& b) {
    const Position& pos = f.pos;
    if (f.mover != 'k' || b.enemy_queen < 0 || b.own_queen >= 0 || f.evaluation > -500) return NoMove;
    const int c0 = centre_distance(f.chosen.to);
    return best_root(f, f.cs - 320, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'k') return {};
        const int c = centre_distance(m.to);
        if (c > c0 - 2) return {};
        return score - 140 * c;
    });
}

// A rook-pawn move near the king instead of a quiet bishop move.
Move rook_pawn_near_king(LearnedFrame& f, const LateBoard& b) {
    const Position& pos = f.pos;
    if (f.mover != 'b' || !quiet(pos, f.chosen) || b.enemy_queen < 0 || b.own_queen >= 0) return NoMove;
    if (f.evaluation > -500 || b.king < 0 || count_letter(pos.board, 'P') + count_letter(pos.board, 'p') >= 7)
        return NoMove;
    return best_root(f, f.cs - 500, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'p' || !quiet(pos, m) || !rook_file(m.from)) return {};
        if (std::abs(file_of(m.from) - file_of(b.king)) > 2) return {};
        return score;
    });
}

// A queen check with few replies instead of a minor-piece move.
Move queen_check_few_replies(LearnedFrame& f) {
    const Position& pos = f.pos;
    if ((f.mover != 'n' && f.mover != 'b') || f.facts.gives_check) return NoMove;
    return best_root(f, f.cs - 80, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'q') return {};
        const MoveFacts& x = f.ctx.facts(m);
        if (!x.gives_check || x.reply_count > 4) return {};
        return score;
    });
}

// The king off the back rank when deep enemy pawns come.
Move king_off_back_rank(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (f.mover != 'k' || f.evaluation > -500 || enemy_pawns_on_first_ranks(f, 2) < 2) return NoMove;
    if (rel(f.chosen.to, f.white) != 0) return NoMove;
    return best_root(f, f.cs - 180, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'k' || rel(m.to, f.white) < 1) return {};
        return score + 240 * rel(m.to, f.white);
    });
}

// The king against an enemy rook on our second rank.
Move king_against_second_rank_rook(LearnedFrame& f, const LateBoard& b) {
    const Position& pos = f.pos;
    if (f.mover != 'p' || !quiet(pos, f.chosen) || f.evaluation > -500 || b.king < 0) return NoMove;
    int pieces = 0, rook = -1;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = pos.board[sq];
        if (p && piece_kind(p) != 'k') ++pieces;
        if (p == piece_of_side('r', !f.white) && rel(sq, f.white) == 1) rook = sq;
    }
    if (pieces >= 13 || rook < 0) return NoMove;
    const int d0 = manhattan(b.king, rook);
    return best_root(f, f.cs - 150, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'k') return {};
        const int d = manhattan(m.to, rook);
        if (d >= d0) return {};
        return score - 80 * d;
    });
}

// A forcing check when lost.
Move forcing_check_when_lost(LearnedFrame& f) {
    if (f.facts.gives_check || f.evaluation > -300) return NoMove;
    return best_root(f, f.cs - 80, true, [&](const Move& m, int score) -> std::optional<int> {
        if (!f.ctx.gives_check(m)) return {};
        if (f.ctx.facts(m).reply_count > 2) return {};
        return score;
    });
}

// A rook tactic when lost after a pawn move.
Move rook_tactic_when_lost(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (f.mover != 'p' || f.evaluation > -500) return NoMove;
    const int w = quiet(pos, f.chosen) ? 200 : 1000;
    return best_root(f, f.cs - w, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'r' || !quiet(pos, m)) return {};
        const MoveFacts& x = f.ctx.facts(m);
        if (!(x.creates_pin || x.creates_skewer) || !x.leaves_opponent_piece_hanging) return {};
        if (x.best_own_capture_after_null < 300) return {};
        return x.best_own_capture_after_null + score;
    });
}

// The same capture with a cheaper piece.
Move cheaper_capturer(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (!is_capture(pos, f.chosen)) return NoMove;
    const int vc = piece_value_by_letter(pos.board[f.chosen.from]);
    return best_root(f, f.cs - 160, true, [&](const Move& m, int score) -> std::optional<int> {
        if (m.to != f.chosen.to || !is_capture(pos, m)) return {};
        const int vm = piece_value_by_letter(pos.board[m.from]);
        if (vm >= vc || f.ctx.see(m) < f.see - 80) return {};
        const MoveFacts& x = f.ctx.facts(m);
        if (!(x.knight_fork || x.double_attack || x.leaves_opponent_piece_hanging || score >= f.cs + 150)) return {};
        return tactic_score(x) + (vc - vm) + score;
    });
}

// An answer to check without a king move.
Move check_answered_without_king(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (f.mover != 'k' || !in_check(pos)) return NoMove;
    return best_root(f, f.cs - 120, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) == 'k' || f.ctx.gain_after(m) > SafeGain) return {};
        return score;
    });
}

// The queen off the back rank.
Move queen_off_back_rank(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (f.mover != 'q' || !quiet(pos, f.chosen)) return NoMove;
    if (rel(f.chosen.from, f.white) != 0 || rel(f.chosen.to, f.white) != 0) return NoMove;
    return best_root(f, f.cs - 120, true, [&](const Move& m, int score) -> std::optional<int> {
        if (m.from != f.chosen.from || !quiet(pos, m) || rel(m.to, f.white) == 0) return {};
        if (f.ctx.gain_after(m) > SafeGain) return {};
        return opening_move_bonus(pos, m) + move_heuristic_score(pos, m) + score;
    });
}

// A heavy piece toward an enemy pawn about to promote beside our king.
// The enemy pawns on our second rank that stand next to the king are looked
// at, and the first of them counts; a pawn further away on that rank does
// not hide one beside the king.
Move heavy_piece_to_promoting_pawn(LearnedFrame& f, const LateBoard& b) {
    const Position& pos = f.pos;
    if (b.king < 0) return NoMove;
    int pawn = -1;
    for (int sq = 0; sq < 64 && pawn < 0; ++sq)
        if (pos.board[sq] == piece_of_side('p', !f.white) && rel(sq, f.white) == 1 &&
            square_distance(sq, b.king) <= 1)
            pawn = sq;
    if (pawn < 0) return NoMove;
    if (f.mover == 'k' && f.pawn_capture) return NoMove;
    return best_root(f, f.cs - 320, true, [&](const Move& m, int score) -> std::optional<int> {
        const char k = kind_of_mover(pos, m);
        if (k != 'q' && k != 'r') return {};
        const int d = manhattan(m.to, b.king);
        if (d >= 4) return {};
        const MoveFacts& x = f.ctx.facts(m);
        const int o = x.best_own_capture_after_null;
        if (!x.leaves_opponent_piece_hanging || o < 300 || x.best_enemy_capture_after > SafeGain) return {};
        return o + score - 40 * d;
    });
}

// Enemy promotion threats answered. A checking chosen move ends the
// correction with no proposal just before this situation, so it and the ones
// after it only ever replace a move that gives no check.
Move promotion_threat_answered(LearnedFrame& f) {
    const Position& pos = f.pos;
    const int p0 = promotion_threat_answer_score(pos, f.chosen);
    return best_root(f, f.cs - 1500, true, [&](const Move& m, int score) -> std::optional<int> {
        if (quiet(pos, m) && score < f.cs - 300) return {};
        const int p = promotion_threat_answer_score(pos, m);
        if (p < p0 + 300) return {};
        return 2 * p + score;
    });
}

// A king pawn grab replaced.
Move king_pawn_grab_replaced(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (f.mover != 'k' || !f.pawn_capture || f.facts.gives_check) return NoMove;
    return best_root(f, f.cs - 350, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) == 'k') return {};
        const bool check = f.ctx.gives_check(m);
        if (!check && score < f.cs - 120) return {};
        const int p = promotion_threat_answer_score(pos, m);
        if (!check && p < 1 && f.ctx.gain_after(m) >= 101) return {};
        return p + score + (check ? 160 : 0) - 12 * manhattan(m.from, m.to);
    });
}

// Regrouping after a pawn exchange that leaves material hanging.
Move regroup_after_pawn_exchange(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (f.mover != 'p' || !f.pawn_capture || (f.chosen.flags & MoveEnPassant) || f.see > 100) return NoMove;
    if (f.facts.best_enemy_capture_after < 300 || f.facts.gives_check || f.facts.threatens_mate) return NoMove;
    return best_root(f, f.cs - 270, true, [&](const Move& m, int score) -> std::optional<int> {
        if (!quiet(pos, m) || f.ctx.facts(m).best_enemy_capture_after > SafeGain) return {};
        return king_regroup_score(pos, m) + score;
    });
}

// A rook-pawn push replaced by a tactical move.
Move rook_pawn_push_replaced(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (f.mover != 'p' || !quiet(pos, f.chosen) || f.chosen.promotion || !rook_file(f.chosen.from)) return NoMove;
    if (f.facts.gives_check || f.facts.leaves_opponent_piece_hanging || f.facts.threatens_mate) return NoMove;
    return best_root(f, f.cs - 120, true, [&](const Move& m, int score) -> std::optional<int> {
        const MoveFacts& x = f.ctx.facts(m);
        const int o = x.best_own_capture_after_null;
        if (!x.leaves_opponent_piece_hanging || o < 500 || x.best_enemy_capture_after > SafeGain) return {};
        if (king_regroup_score(pos, m) < 1) return {};
        return score + o;
    });
}

// A king-shelter pawn push replaced.
Move shelter_push_replaced(LearnedFrame& f) {
    const Position& pos = f.pos;
    auto loosening = [&](const Move& m) {
        return king_cover_pawn_push_score(pos, m) + f_g_pawn_push_near_king_penalty(pos, m);
    };
    const int a0 = loosening(f.chosen);
    if (a0 < 1 && !(is_edge_pawn_push_with_queens(pos, f.chosen) && !f.facts.leaves_opponent_piece_hanging &&
                    !f.facts.threatens_mate))
        return NoMove;
    return best_root(f, f.cs - 320, true, [&](const Move& m, int score) -> std::optional<int> {
        if (loosening(m) >= a0) return {};
        const int g = king_regroup_score(pos, m) + move_defends_king_zone(pos, m);
        if (g < 1 || f.ctx.gain_after(m) > SafeGain || f.ctx.line_loss(m) >= 80) return {};
        return g + score;
    });
}

// A tactical alternative to a pawn capture.
Move tactic_instead_of_pawn_capture(LearnedFrame& f) {
    const Position& pos = f.pos;
    if (!f.pawn_capture || f.candidate >= 9000 || f.facts.leaves_opponent_piece_hanging) return NoMove;
    const CriticalAssessment& a = f.ctx.assessment();
    const int e_bound = std::max(f.facts.best_enemy_capture_after, 0) + 220;
    const int margin = f.mover == 'p' ? 100 : 180;
    return best_root(f, f.cs - 500, true, [&](const Move& m, int score) -> std::optional<int> {
        const MoveFacts& x = f.ctx.facts(m);
        const bool knight_fork = kind_of_mover(pos, m) == 'n' && x.knight_fork;
        if (f.see >= 0 && score < f.cs - margin && !knight_fork) return {};
        if (f.cs >= 1 && score < 0 && !knight_fork) return {};
        const int o = x.best_own_capture_after_null, e = x.best_enemy_capture_after;
        if (o < 300 || !x.leaves_opponent_piece_hanging || e > e_bound) return {};
        const int s = score_candidate(f.ctx.searcher.eval, pos, m, x, a);
        if (s < 9000) return {};
        return o + s + score - 4 * e;
    });
}

// One step of the late rules, all of one form: a proposal, or a stop.
using LateStep = LateVerdict (*)(LearnedFrame&, const LateBoard&, Move*);

template <Move (*Rule)(LearnedFrame&)>
LateVerdict plain(LearnedFrame& f, const LateBoard&, Move*) {
    return {Rule(f)};
}

template <Move (*Rule)(LearnedFrame&, const LateBoard&)>
LateVerdict on_board(LearnedFrame& f, const LateBoard& b, Move*) {
    return {Rule(f, b)};
}

LateVerdict regrouping(LearnedFrame& f, const LateBoard& b, Move* reference) {
    return {back_rank_king_regrouping(f, b, reference)};
}

// A clear early pawn capture, and a checking move, end the correction.
LateVerdict stop_on_clear_early_pawn_capture(LearnedFrame& f, const LateBoard&, Move*) {
    return {NoMove, clear_early_pawn_capture(f)};
}

LateVerdict stop_on_check(LearnedFrame& f, const LateBoard&, Move*) { return {NoMove, f.facts.gives_check}; }

constexpr LateStep LateSteps[] = {
    on_board<air_for_the_king>,
    plain<passed_pawn_push>,
    plain<king_toward_promotion_squares>,
    plain<pawn_lever>,
    plain<bishop_against_two_rooks>,
    stop_on_clear_early_pawn_capture,
    plain<mate_danger_lowered>,
    regrouping,
    plain<pawn_capture_instead_of_minor>,
    on_board<king_side_pawn_threat>,
    on_board<king_home_after_capture>,
    plain<rook_before_deep_pawn>,
    plain<king_toward_minor_pieces>,
    on_board<queen_to_king>,
    on_board<king_to_centre_without_queen>,
    on_board<rook_pawn_near_king>,
    plain<queen_check_few_replies>,
    plain<king_off_back_rank>,
    on_board<king_against_second_rank_rook>,
    plain<forcing_check_when_lost>,
    plain<rook_tactic_when_lost>,
    plain<cheaper_capturer>,
    plain<check_answered_without_king>,
    plain<queen_off_back_rank>,
    on_board<heavy_piece_to_promoting_pawn>,
    stop_on_check,
    plain<promotion_threat_answered>,
    plain<king_pawn_grab_replaced>,
    plain<regroup_after_pawn_exchange>,
    plain<rook_pawn_push_replaced>,
    plain<shelter_push_replaced>,
    plain<tactic_instead_of_pawn_capture>,
};

}  // namespace

LateVerdict learned_correction_late_rules(LearnedFrame& f, Move* reference) {
    LateBoard b;
    b.king = find_piece_square(f.pos, piece_of_side('k', f.white));
    b.own_queen = find_piece_square(f.pos, piece_of_side('q', f.white));
    b.enemy_queen = find_piece_square(f.pos, piece_of_side('q', !f.white));
    for (const LateStep step : LateSteps) {
        // A step may probe every root move: past the choice's deadline the
        // steps still to run are skipped and no correction is proposed.
        if (f.ctx.out_of_time()) return {};
        const LateVerdict v = step(f, b, reference);
        if (!v.move.is_none() || v.stop) return v;
    }
    return {};
}

}  // namespace tavofish
