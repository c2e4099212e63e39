/*
 * Proposes a replacement for a chosen root move when that move fits one of a fixed series of
 * situations, and separately decides whether a kept move should give way to the top root move.
 * learned_correction_move fills a LearnedFrame once with the chosen move's root score, mover kind,
 * facts, evaluation and exposure. It then tries each situation in a set order and returns the
 * first move one proposes, ending with learned_correction_late_rules. Most situations test the
 * chosen move first, then hand best_root or least_danger_root a score floor below the chosen
 * move's score and a lambda that turns a root move away with an empty result or gives it a ranking
 * value. higher_calculation_kept reads the wider choice's ChoiceState and returns the top root
 * move only when every one of its conditions holds.
 */
#include "engine/choice/learned_correction.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/king_safety_moves.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/choice/learned_correction_late.h"
#include "engine/choice/move_predicates.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_predicates.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/opening_development.h"
#include "engine/knowledge/pawn_levers.h"
#include "engine/knowledge/rook_files.h"
#include "engine/judges/assessment.h"

namespace tavofish {

namespace learned {

// En passant is tested before is_capture because its destination square is empty, so the board
// lookup below would find no piece there.
char captured_kind(const Position& pos, const Move& m) {
    if (m.flags & MoveEnPassant) return 'p';
    // Otherwise the kind letter of the piece standing on the destination, or 0 for a quiet move.
    if (!is_capture(pos, m)) return 0;
    return piece_kind(pos.board[m.to]);
}

bool takes_pawn(const Position& pos, const Move& m) { return captured_kind(pos, m) == 'p'; }

// Scans from square 63 down, so when several pieces share the letter the highest-index square
// wins; -1 when none is on the board.
int last_piece_square(const Position& pos, char letter) {
    for (int sq = 63; sq >= 0; --sq)
        if (pos.board[sq] == letter) return sq;
    return -1;
}

// Sum of file and rank distances, e.g. a1 to h8 gives 7 + 7 = 14; back_rank_counter turns this
// into a preference for long moves.
int manhattan(int a, int b) { return std::abs(file_of(a) - file_of(b)) + std::abs(rank_of(a) - rank_of(b)); }

// True when some legal reply in the position after m lands on m's destination and recaptures there
// with a pawn.
bool pawn_can_take_on_destination(RuleContext& ctx, const Move& m) {
    const Position& after = ctx.after(m);
    return some_legal_move(after, [&](const Move& r) { return r.to == m.to && recaptures_with(after, r, m.to, 'p'); });
}

}  // namespace learned

namespace {

using namespace learned;

// Callers test for a negative square before using it, since a position may lack the king.
int own_king(const LearnedFrame& f) { return find_piece_square(f.pos, piece_of_side('k', f.white)); }

// ---------------------------------------------------------------------------
// The early situations, tried in the order of learned_correction_move below;
// the first that finds a correction proposes it. The later ones follow in
// learned_correction_late.cpp.
// ---------------------------------------------------------------------------

// A queen left en prise near an invading queen: take a pawn with it safely.
Move queen_en_prise_near_invader(LearnedFrame& f) {
    const Position& pos = f.pos;
    // Only for a quiet queen move in a calm position whose exposure, the largest of the three
    // losses measured in learned_correction_move, is at least 800.
    if (f.mover != 'q' || !quiet(pos, f.chosen) || !calm(f.facts) || f.exposure < 800) return NoMove;
    const int k = own_king(f);
    const int q = last_piece_square(pos, piece_of_side('q', !f.white));
    // rel counts ranks from the mover's own side: the own king must stand on its first two ranks
    // and the last enemy queen found on its first three.
    if (k < 0 || rel(k, f.white) > 1 || q < 0 || rel(q, f.white) > 2) return NoMove;
    return best_root(f, f.cs - 1500, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'q' || !takes_pawn(pos, m)) return {};
        const int see = f.ctx.see(m);
        if (see < 100) return {};
        // The worse of the two measures of what the opponent can win afterwards; anything above
        // 200 rejects the move.
        const int g = std::max(f.ctx.gain_after(m), f.ctx.facts(m).best_enemy_capture_after);
        if (g >= 201) return {};
        // Exposure costs double, e.g. see 300, root score -20 and g 100 give 300 - 20 - 200 = 80.
        return see + score - 2 * g;
    });
}

// A queen pawn grab that lets the queens come off instead of one that does not.
Move queen_grab_offering_trade(LearnedFrame& f) {
    const Position& pos = f.pos;
    // The chosen move must be a queen pawn capture winning at least 100 by exchange evaluation and
    // giving no check.
    if (f.mover != 'q' || !f.pawn_capture || f.ctx.see(f.chosen) < 100 || f.facts.gives_check) return NoMove;
    const int k = own_king(f);
    const int q = last_piece_square(pos, piece_of_side('q', !f.white));
    if (k < 0 || rel(k, f.white) > 1 || q < 0 || rel(q, f.white) > 1) return NoMove;
    // If the chosen grab already offers the queen trade there is nothing to prefer over it.
    if (offers_queen_exchange_on_target(pos, f.chosen)) return NoMove;
    const int md0 = f.ctx.danger(f.chosen);
    return best_root(f, f.cs - 80, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'q' || !takes_pawn(pos, m) || f.ctx.see(m) < 100) return {};
        if (!offers_queen_exchange_on_target(pos, m)) return {};
        // The alternative may not allow a larger enemy capture, nor below a higher danger value,
        // than the chosen move.
        if (f.facts.best_enemy_capture_after < f.ctx.facts(m).best_enemy_capture_after) return {};
        if (f.ctx.danger(m) > md0) return {};
        return score;
    });
}

// Behind with a broken shelter: challenge the attacker of the king with a
// minor piece (root moves, then every legal move), else a quiet move along
// the king's rank that defends its zone.
Move broken_shelter_defence(LearnedFrame& f, Move* reference) {
    const Position& pos = f.pos;
    // Applies only when the evaluation is -350 or lower and the assessed king shelter is -80 or
    // lower.
    if (f.evaluation > -350 || f.ctx.assessment().king_shelter > -80) return NoMove;
    if (!quiet(pos, f.chosen) || !calm(f.facts)) return NoMove;
    // The chosen move's own king-zone defence, which the third stage must exceed.
    const int kd = move_defends_king_zone(pos, f.chosen);
    const int k = own_king(f);
    const Move challenge = best_root(f, floored(f.cs - 1200), false, [&](const Move& m, int score) -> std::optional<int> {
        if (!minor_challenges_king_attacker(pos, f.chosen, f.white, k, m)) return {};
        return score;
    });
    // A root move challenging the attacker is returned and also stored as the reference, when the
    // caller asked for one.
    if (!challenge.is_none()) {
        if (reference) *reference = challenge;
        return challenge;
    }
    // Second stage: any legal move, not only root moves, ranked by the negated static evaluation
    // of the position after it.
    CandidatePick pick;
    for (const Move& m : f.ctx.legal())
        if (minor_challenges_king_attacker(pos, f.chosen, f.white, k, m))
            pick.offer(m, -f.ctx.searcher.evaluate(f.ctx.after(m)));
    if (!pick.empty()) {
        if (reference) *reference = pick.move;
        return pick.move;
    }
    // Without a king square the rank test of the third stage has nothing to compare against.
    if (k < 0) return NoMove;
    return best_root(f, floored(f.cs - 320), true, [&](const Move& m, int score) -> std::optional<int> {
        if (!quiet(pos, m) || rank_of(m.to) != rank_of(k)) return {};
        const int d = move_defends_king_zone(pos, m);
        // The quiet move must land on the king's rank, defend the zone more than the chosen move
        // and keep the enemy's gain within SafeGain.
        if (d <= kd || f.ctx.gain_after(m) > SafeGain) return {};
        return 2 * d + score;
    });
}

// Lost: a queen capture with check that the candidate score rates as forcing.
Move queen_check_when_lost(LearnedFrame& f) {
    const Position& pos = f.pos;
    // Only when the evaluation is -500 or lower.
    if (f.evaluation > -500) return NoMove;
    const int md0 = f.ctx.danger(f.chosen);
    const CriticalAssessment& a = f.ctx.assessment();
    return best_root(f, f.cs - 1000, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'q' || !is_capture(pos, m) || !f.ctx.gives_check(m)) return {};
        const int s = score_candidate(f.ctx.searcher.eval, pos, m, f.ctx.facts(m), a);
        // A candidate score of at least 14000 is required; it then adds a twentieth of itself, and
        // the danger a twentieth of its own, to the ranking.
        if (s < 14000) return {};
        const int md = f.ctx.danger(m);
        if (md > md0) return {};
        return score + s / 20 - md / 20;
    });
}

// A pawn exchange that leaves material hanging: take the pawn with a minor piece.
Move pawn_exchange_leaving_material(LearnedFrame& f) {
    const Position& pos = f.pos;
    // The chosen move must be a pawn taking a pawn that still lets the opponent win 200 or more
    // afterwards.
    if (f.mover != 'p' || !f.pawn_capture || f.gain_after < 200) return NoMove;
    return best_root(f, f.cs - 350, false, [&](const Move& m, int score) -> std::optional<int> {
        const char k = kind_of_mover(pos, m);
        if ((k != 'n' && k != 'b') || !takes_pawn(pos, m)) return {};
        const int see = f.ctx.see(m);
        if (see < 0) return {};
        const int g = f.ctx.gain_after(m);
        if (g > SafeGain) return {};
        // E.g. see 100, root score -40 and gain 50 rank as 100 - 40 - 50 = 10.
        return see + score - g;
    });
}

// A shelter pawn left unguarded.
Move shelter_pawn_guard(LearnedFrame& f) {
    const Position& pos = f.pos;
    // Skipped when the chosen move already guards a shelter pawn by this measure, or when the
    // position is not calm.
    if (move_guards_king_shelter_pawn(pos, f.chosen) != 0 || !calm(f.facts)) return NoMove;
    return best_root(f, f.cs - 500, true, [&](const Move& m, int score) -> std::optional<int> {
        const int g = move_guards_king_shelter_pawn(pos, m);
        if (g < 1 || f.ctx.gain_after(m) > SafeGain) return {};
        // Each unit of shelter guard is worth 3 on top of the root score.
        return score + 3 * g;
    });
}

// The queen lost, or an unsound checking capture.
Move queen_loss_or_unsound_check(LearnedFrame& f) {
    const Position& pos = f.pos;
    // Needs a loss of 300 or more together with either a queen left takeable or a checking capture
    // judged unsound in learned_correction_move.
    if (f.gain_after < 300 || !(f.queen_loss || f.unsound_check)) return NoMove;
    // The floor drops by the loss, capped at 380, plus 40; e.g. cs 50 and gain 500 give 50 - 380 -
    // 40 = -370 before floored.
    const int low = floored(f.cs - std::min(f.gain_after, 380) - 40);
    return best_root(f, low, true, [&](const Move& m, int score) -> std::optional<int> {
        // A capture losing more than 100 by exchange evaluation is refused, as is any move that
        // leaves more than SafeGain or the queen takeable.
        if (is_capture(pos, m) && f.ctx.see(m) < -100) return {};
        const int g = f.ctx.gain_after(m);
        if (g > SafeGain || allows_queen_capture(pos, m)) return {};
        return score + opening_move_bonus(pos, m) - g;
    });
}

// A minor-piece capture that loses more.
Move minor_capture_losing_more(LearnedFrame& f) {
    const char taken = captured_kind(f.pos, f.chosen);
    // The chosen move captures a knight or bishop, wins at most 100 by exchange and leaves 800 or
    // more for the opponent.
    if ((taken != 'n' && taken != 'b') || f.gain_after < 800 || f.see > 100) return NoMove;
    return best_root(f, floored(f.cs - f.gain_after), true, [&](const Move& m, int score) -> std::optional<int> {
        const int g = f.ctx.gain_after(m);
        // The alternative must leave at least 300 less, e.g. gain_after 900 accepts moves that
        // leave at most 600.
        if (g > f.gain_after - 300) return {};
        return score - g;
    });
}

// A fianchetto bishop given for a minor piece beside its own king.
Move fianchetto_bishop_kept(LearnedFrame& f) {
    const Position& pos = f.pos;
    // A bishop leaving the mover's second rank from the b- or g-file, file index 1 or 6.
    if (f.mover != 'b' || rel(f.chosen.from, f.white) != 1) return NoMove;
    const int file = file_of(f.chosen.from);
    if (file != 1 && file != 6) return NoMove;
    const char taken = captured_kind(pos, f.chosen);
    if ((taken != 'n' && taken != 'b') || f.see < -100 || f.see > 100) return NoMove;
    const int k = own_king(f);
    // The king must share the bishop's wing: files a to d for a b-file bishop, e to h for a g-file
    // bishop.
    if (k < 0 || (file == 1 ? file_of(k) > 3 : file_of(k) < 4)) return NoMove;
    // Alternatives may leave up to the chosen move's loss, and never fewer than 320.
    const int bound = std::max(f.gain_after, 320);
    return best_root(f, std::max(f.cs, -28819) - 180, true, [&](const Move& m, int score) -> std::optional<int> {
        if (is_capture(pos, m) && f.ctx.see(m) < -80) return {};
        if (f.ctx.gain_after(m) > bound) return {};
        // Castling earns 120 and another move of the same bishop 60 on top of the root score.
        return score + (is_castling_move(pos, m) ? 120 : 0) + (m.from == f.chosen.from ? 60 : 0);
    });
}

// A quiet pawn move with a tactical threat.
Move pawn_move_with_threat(LearnedFrame& f) {
    const Position& pos = f.pos;
    // The chosen move is quiet, not castling, gives no check and leaves no enemy piece hanging.
    if (is_castling_move(pos, f.chosen) || !quiet(pos, f.chosen)) return NoMove;
    if (f.facts.gives_check || f.facts.leaves_opponent_piece_hanging) return NoMove;
    return best_root(f, f.cs - 350, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'p' || !quiet(pos, m)) return {};
        const MoveFacts& x = f.ctx.facts(m);
        // A quiet pawn move qualifies when it leaves a piece hanging that could be won for 220 or
        // more if the opponent passed, with the enemy's reply held within SafeGain.
        if (!x.leaves_opponent_piece_hanging || x.best_own_capture_after_null < 220 ||
            x.best_enemy_capture_after > SafeGain)
            return {};
        return score + x.best_own_capture_after_null / 2;
    });
}

// A rook behind a passed pawn.
Move rook_behind_passer(LearnedFrame& f) {
    const Position& pos = f.pos;
    // The chosen move must score 0 on the rook-behind-passer measure; alternatives need 1 or more
    // and may leave at most 400.
    if (rook_behind_advanced_passed_pawn(pos, f.chosen) != 0) return NoMove;
    return best_root(f, f.cs - 500, false, [&](const Move& m, int score) -> std::optional<int> {
        const int g = rook_behind_advanced_passed_pawn(pos, m);
        if (g < 1 || f.ctx.gain_after(m) > 400) return {};
        return g + score;
    });
}

// After a quiet pawn move the enemy could push a pawn into our half where
// a pawn guards it and none of ours can stop it: take that pawn first.
Move protected_passer_prevented(LearnedFrame& f) {
    const Position& pos = f.pos;
    // Only for a quiet, non-promoting pawn move; the enemy pawn pushes are read in the position
    // after it.
    if (f.mover != 'p' || !quiet(pos, f.chosen) || f.chosen.promotion) return NoMove;
    const Position& after = f.ctx.after(f.chosen);
    const char enemy_pawn = piece_of_side('p', !f.white);
    const char own_pawn = piece_of_side('p', f.white);
    // The enemy's direction of travel, so e.to - e.from == step picks single pawn pushes only.
    const int step = forward_step(!f.white);
    bool listed[64] = {};
    bool any = false;
    for (const Move& e : legal_moves(after)) {
        if (after.board[e.from] != enemy_pawn || e.to - e.from != step || e.promotion || is_capture(after, e)) continue;
        // The push must end on one of the mover's first four ranks.
        if (rel(e.to, f.white) > 3) continue;
        // The square behind the destination is the pawn's origin; an enemy pawn beside it on an
        // adjacent file guards the destination.
        const int behind = e.to - step;
        bool guarded = false;
        for (int df : {-1, 1}) {
            const int fl = file_of(behind) + df;
            if (fl >= 0 && fl <= 7 && after.board[make_square(fl, rank_of(behind))] == enemy_pawn) guarded = true;
        }
        if (!guarded) continue;
        bool stopped = false;
        // Walks from the square beyond the destination toward the far edge, looking for an own
        // pawn on the same or an adjacent file on any of those ranks.
        for (int sq = e.to + step; sq >= 0 && sq < 64 && !stopped; sq += step)
            for (int df = -1; df <= 1; ++df) {
                const int fl = file_of(e.to) + df;
                if (fl >= 0 && fl <= 7 && after.board[make_square(fl, rank_of(sq))] == own_pawn) stopped = true;
            }
        if (stopped) continue;
        // Marks the pawn's current square, which is the same in the position before the chosen
        // move, so a root capture landing there takes it.
        listed[e.from] = true;
        any = true;
    }
    if (!any) return NoMove;
    return best_root(f, f.cs - 260, false, [&](const Move& m, int score) -> std::optional<int> {
        // A capture of a marked pawn is accepted at any exchange value down to -300.
        if (!is_capture(pos, m) || !listed[m.to] || f.ctx.see(m) < -300) return {};
        return score;
    });
}

// An enemy promotion threat answered by winning a heavy piece.
Move promotion_threat_heavy_capture(LearnedFrame& f) {
    const Position& pos = f.pos;
    // The floor is 2000 below the chosen move's score, and least_danger_root is used in place of
    // best_root.
    return least_danger_root(f, f.cs - 2000, false, [&](const Move& m, int score) -> std::optional<int> {
        const char taken = captured_kind(pos, m);
        // Captures of a queen or rook anywhere except on the mover's back rank, losing at most 500
        // by exchange.
        if ((taken != 'q' && taken != 'r') || rel(m.to, f.white) == 0 || f.ctx.see(m) < -500) return {};
        const int p = promotion_threat_answer_score(pos, m);
        if (p < 1000) return {};
        return 2 * p + score;
    });
}

// A pawn capture instead of a quiet move.
Move pawn_capture_instead_of_quiet(LearnedFrame& f) {
    const Position& pos = f.pos;
    // Only when the chosen move is quiet and not a promotion.
    if (!quiet(pos, f.chosen) || f.chosen.promotion) return NoMove;
    // The alternative may allow the enemy up to SafeGain more than the chosen move already allows,
    // never less than SafeGain itself.
    const int bound = SafeGain + std::max(f.facts.best_enemy_capture_after, 0);
    return best_root(f, f.cs - 100, false, [&](const Move& m, int score) -> std::optional<int> {
        // Pawn captures that let the enemy undouble its pawns are refused.
        if (!takes_pawn(pos, m) || pawn_capture_lets_enemy_undouble(pos, m) >= 1) return {};
        const int see = f.ctx.see(m);
        if (see < 0 || f.ctx.facts(m).best_enemy_capture_after > bound) return {};
        return see + score;
    });
}

// The back-rank counter, the pawn push against a minor piece and the king
// walk against a deep pawn share one picture of the back rank.
struct BackRank {
    // Own king square, -1 when the king is absent.
    int king = -1;
    bool enemy_queen = false;
    bool enemy_rook = false;
    bool danger = false;       // enemy queen and own king on, the king on our back rank
    bool pawn_near = false;    // an enemy pawn within two king steps of it
};

// Built once in learned_correction_move and shared by the three back-rank situations that follow
// it.
BackRank back_rank_picture(const LearnedFrame& f) {
    BackRank b;
    const Position& pos = f.pos;
    b.king = own_king(f);
    b.enemy_queen = find_piece_square(pos, piece_of_side('q', !f.white)) >= 0;
    b.enemy_rook = find_piece_square(pos, piece_of_side('r', !f.white)) >= 0;
    b.danger = b.enemy_queen && b.king >= 0 && rel(b.king, f.white) == 0;
    // The near-pawn scan runs only when the king was found.
    for (int sq = 0; sq < 64 && b.king >= 0; ++sq)
        if (pos.board[sq] == piece_of_side('p', !f.white) && square_distance(sq, b.king) <= 2) b.pawn_near = true;
    return b;
}

// A checking attack when the back rank is threatened; failing that, when
// lost, a long regrouping move of the queen or a bishop.
Move back_rank_counter(LearnedFrame& f, const BackRank& b) {
    const Position& pos = f.pos;
    // Needs all three: the back-rank danger, an enemy rook and an enemy pawn near the king.
    if (!b.danger || !b.enemy_rook || !b.pawn_near) return NoMove;
    const CriticalAssessment& a = f.ctx.assessment();
    const Move check = least_danger_root(f, f.cs - 1200, false, [&](const Move& m, int score) -> std::optional<int> {
        const char k = kind_of_mover(pos, m);
        if ((k != 'q' && k != 'b') || !f.ctx.gives_check(m)) return {};
        const int s = score_candidate(f.ctx.searcher.eval, pos, m, f.ctx.facts(m), a);
        if (s < 14000) return {};
        return s / 20 + score;
    });
    // The regrouping fallback runs only when no check was found and the chosen score is -300 or
    // lower.
    if (!check.is_none() || f.cs >= -299) return check;
    return best_root(f, f.cs - 700, false, [&](const Move& m, int score) -> std::optional<int> {
        const char k = kind_of_mover(pos, m);
        if ((k != 'q' && k != 'b') || !quiet(pos, m) || f.ctx.facts(m).best_enemy_capture_after > SafeGain) return {};
        // Each square of Manhattan distance adds 80, so a queen from a1 to h8 gains 1120.
        return score + 80 * manhattan(m.from, m.to);
    });
}

// A pawn push that hits a minor piece when the back rank is threatened.
Move back_rank_pawn_hit(LearnedFrame& f, const BackRank& b) {
    const Position& pos = f.pos;
    // Only when the chosen move is a quiet rook or queen move under back-rank danger with an enemy
    // rook present.
    if (!b.danger || !b.enemy_rook || !quiet(pos, f.chosen) || (f.mover != 'r' && f.mover != 'q')) return NoMove;
    const int step = forward_step(f.white);
    return best_root(f, f.cs - 150, false, [&](const Move& m, int score) -> std::optional<int> {
        // A single pawn push; the loop then inspects the two squares diagonally ahead of its
        // destination for an enemy knight or bishop.
        if (kind_of_mover(pos, m) != 'p' || !quiet(pos, m) || std::abs(m.to - m.from) != 8) return {};
        bool hits = false;
        for (int df : {-1, 1}) {
            const int fl = file_of(m.to) + df;
            const int rk = rank_of(m.to + step);
            // Skips diagonals that fall off the board sideways or past the first or last rank.
            if (fl < 0 || fl > 7 || m.to + step < 0 || m.to + step > 63) continue;
            const char p = pos.board[make_square(fl, rk)];
            if (p == piece_of_side('n', !f.white) || p == piece_of_side('b', !f.white)) hits = true;
        }
        if (!hits) return {};
        return score + 4 * move_defends_king_zone(pos, m);
    });
}

// A king walk against a deep enemy pawn instead of a rook taking a pawn.
Move king_against_deep_pawn(LearnedFrame& f, const BackRank& b) {
    const Position& pos = f.pos;
    // The chosen move is a rook taking a pawn while the enemy has a rook.
    if (!b.enemy_rook || f.mover != 'r' || !f.pawn_capture) return NoMove;
    bool deep = false;
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == piece_of_side('p', !f.white) && rel(sq, f.white) == 2 && sq != f.chosen.to) deep = true;
    if (!deep) return NoMove;
    return best_root(f, f.cs - 500, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'k' || !quiet(pos, m)) return {};
        return score + move_defends_king_zone(pos, m);
    });
}

// Development instead of an early queen move.
Move development_before_queen(LearnedFrame& f) {
    const Position& pos = f.pos;
    // Applies to a quiet queen move while is_opening_phase holds and at most 19 plies have been
    // played.
    if (f.mover != 'q' || !quiet(pos, f.chosen) || !is_opening_phase(pos) || plies_played(pos) > 19) return NoMove;
    return best_root(f, f.cs - 160, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'n' || !quiet(pos, m)) return {};
        // The knight must land on files c to f and ranks 3 to 6 by board orientation.
        if (file_of(m.to) < 2 || file_of(m.to) > 5 || rank_of(m.to) < 2 || rank_of(m.to) > 5) return {};
        if (f.ctx.gain_after(m) > SafeGain) return {};
        return opening_move_bonus(pos, m) + score;
    });
}

// The enemy queen's square (the last one) within `reach` king steps of our
// king, or -1.
bool enemy_queen_near_king(const LearnedFrame& f, int reach) {
    // False when either the own king or the enemy queen is absent.
    const int k = own_king(f);
    const int q = last_piece_square(f.pos, piece_of_side('q', !f.white));
    return k >= 0 && q >= 0 && square_distance(k, q) <= reach;
}

// A knight fork instead of a pawn or minor-piece move (the two callers below
// differ in margins and in what the enemy may win back).
Move knight_fork_move(LearnedFrame& f, int margin, int own_gain, int enemy_gain, bool count_enemy_gain) {
    // margin sets the score floor, own_gain the least the move must threaten, enemy_gain the most
    // the opponent may win back.
    const Position& pos = f.pos;
    return best_root(f, f.cs - margin, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'n' || !quiet(pos, m)) return {};
        const MoveFacts& x = f.ctx.facts(m);
        // The knight move must fork or double attack and also leave an enemy piece hanging.
        if (!(x.knight_fork || x.double_attack) || !x.leaves_opponent_piece_hanging) return {};
        const int o = x.best_own_capture_after_null, e = x.best_enemy_capture_after;
        if (o < own_gain || e > enemy_gain) return {};
        const int d = move_defends_king_zone(pos, m);
        // A fork that adds no king-zone defence is refused.
        if (d < 1) return {};
        return o + 4 * d + score - (count_enemy_gain ? e : 0);
    });
}

Move knight_fork_instead_of_pawn(LearnedFrame& f) {
    // Only for a quiet pawn move while the enemy has a rook and its queen is within three steps of
    // the king.
    const Position& pos = f.pos;
    if (f.mover != 'p' || !quiet(pos, f.chosen)) return NoMove;
    if (find_piece_square(pos, piece_of_side('r', !f.white)) < 0 || !enemy_queen_near_king(f, 3)) return NoMove;
    return knight_fork_move(f, 350, 500, 320, true);
}

// A quiet knight or bishop move while the enemy queen is within two steps of the king.
bool minor_move_under_queen(const LearnedFrame& f) {
    return (f.mover == 'n' || f.mover == 'b') && quiet(f.pos, f.chosen) && enemy_queen_near_king(f, 2);
}

Move knight_fork_instead_of_minor(LearnedFrame& f) {
    // Skipped when the chosen move itself already threatens 300 or more.
    if (!minor_move_under_queen(f) || f.facts.best_own_capture_after_null >= 300) return NoMove;
    return knight_fork_move(f, 550, 300, SafeGain, false);
}

// A double threat of a heavy piece instead of a minor-piece move.
Move heavy_double_threat(LearnedFrame& f) {
    const Position& pos = f.pos;
    // Uses the same trigger as knight_fork_instead_of_minor but with a tighter floor of 250.
    if (!minor_move_under_queen(f)) return NoMove;
    const CriticalAssessment& a = f.ctx.assessment();
    return best_root(f, f.cs - 250, false, [&](const Move& m, int score) -> std::optional<int> {
        const char k = kind_of_mover(pos, m);
        if ((k != 'q' && k != 'r') || !quiet(pos, m)) return {};
        const MoveFacts& x = f.ctx.facts(m);
        if (!x.leaves_opponent_piece_hanging || x.best_own_capture_after_null < 900 ||
            x.best_enemy_capture_after > SafeGain)
            return {};
        const int s = score_candidate(f.ctx.searcher.eval, pos, m, x, a);
        // The candidate score must reach 9000, lower than the 14000 used for queen checks.
        if (s < 9000) return {};
        return x.best_own_capture_after_null + score + s / 20;
    });
}

// Queen regrouping after a minor-piece trade that leaves material hanging.
Move queen_regroup_after_minor_trade(LearnedFrame& f) {
    const Position& pos = f.pos;
    const char taken = captured_kind(pos, f.chosen);
    // The chosen move is a knight or bishop taking a knight or bishop.
    if ((f.mover != 'n' && f.mover != 'b') || (taken != 'n' && taken != 'b')) return NoMove;
    if (f.see > 100 || f.facts.best_enemy_capture_after < 800) return NoMove;
    // The queen move must cut the enemy's best capture by at least 300, e.g. 900 allows at most
    // 600.
    const int bound = f.facts.best_enemy_capture_after - 300;
    return best_root(f, f.cs - 650, false, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'q' || !quiet(pos, m)) return {};
        const int e = f.ctx.facts(m).best_enemy_capture_after;
        if (e > bound) return {};
        return king_regroup_score(pos, m) + score - e;
    });
}

// Two deep enemy pawns side by side: take one with a piece.
Move deep_pawn_pair_capture(LearnedFrame& f) {
    const Position& pos = f.pos;
    // Only when the chosen root score is -1000 or lower.
    if (f.cs > -1000) return NoMove;
    bool deep[64] = {};
    int files[8] = {};
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == piece_of_side('p', !f.white) && rel(sq, f.white) <= 2) {
            deep[sq] = true;
            ++files[file_of(sq)];
        }
    bool pair = false;
    for (int fl = 0; fl < 8; ++fl)
        if (files[fl] >= 2 || (fl < 7 && files[fl] && files[fl + 1])) pair = true;
    if (!pair) return NoMove;
    return best_root(f, f.cs - 700, false, [&](const Move& m, int score) -> std::optional<int> {
        const char k = kind_of_mover(pos, m);
        if ((k != 'b' && k != 'r' && k != 'q') || !is_capture(pos, m) || !deep[m.to]) return {};
        const int see = f.ctx.see(m);
        if (see < -500) return {};
        return see + score;
    });
}

// A king capture that lets the enemy check.
Move king_capture_allowing_checks(LearnedFrame& f) {
    const Position& pos = f.pos;
    const char taken = captured_kind(pos, f.chosen);
    // The chosen move is a king capturing a bishop, knight or pawn, with the enemy queen and rook
    // both present.
    if (f.mover != 'k' || (taken != 'b' && taken != 'n' && taken != 'p')) return NoMove;
    if (find_piece_square(pos, piece_of_side('q', !f.white)) < 0 ||
        find_piece_square(pos, piece_of_side('r', !f.white)) < 0)
        return NoMove;
    const int c0 = checking_replies_after_move(pos, f.chosen);
    if (c0 < 1) return NoMove;
    return best_root(f, f.cs - 800, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'k' || !quiet(pos, m)) return {};
        const int c = checking_replies_after_move(pos, m);
        if (c >= c0) return {};
        // Each checking reply costs 400, e.g. score -30 with one check gives -430.
        return score - 400 * c;
    });
}

// A waiting king move in a lost position: the one that allows least.
Move waiting_king_move(LearnedFrame& f) {
    const Position& pos = f.pos;
    // A quiet king move when the evaluation is -500 or lower.
    if (f.mover != 'k' || !quiet(pos, f.chosen) || f.evaluation > -500) return NoMove;
    const int t0 = f.ctx.threat_after(f.chosen);
    const int c0 = checking_replies_after_move(pos, f.chosen);
    return best_root(f, f.cs - 100, true, [&](const Move& m, int score) -> std::optional<int> {
        if (kind_of_mover(pos, m) != 'k' || !quiet(pos, m)) return {};
        const int t = f.ctx.threat_after(m);
        // Another king move must lower the threat by at least 100 and allow no more checking
        // replies.
        if (t > t0 - 100) return {};
        const int c = checking_replies_after_move(pos, m);
        if (c > c0) return {};
        return score - t - 80 * c;
    });
}

// En passant, the chosen move included.
Move en_passant_taken(LearnedFrame& f) {
    // Roots are read in their stored order and the first qualifying one is returned, with no
    // ranking.
    for (const RootMove& rm : f.ctx.roots()) {
        if (rm.score < f.cs - 500) continue;
        // with_flags supplies the en passant flag that the plain root move lacks; the root move
        // itself is returned.
        const Move m = f.ctx.with_flags(rm.move);
        if ((m.flags & MoveEnPassant) && f.ctx.see(m) >= 0) return rm.move;
    }
    return NoMove;
}

// Recapture on the back rank: with an enemy pawn on our second rank and
// at least two captures of heavy pieces on our back rank, the best of them.
Move back_rank_recapture(LearnedFrame& f) {
    const Position& pos = f.pos;
    bool pawn = false;
    // Needs an enemy pawn on the mover's second rank.
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == piece_of_side('p', !f.white) && rel(sq, f.white) == 1) pawn = true;
    if (!pawn) return NoMove;
    int count = 0;
    CandidatePick pick;
    for (const RootMove& rm : f.ctx.roots()) {
        const Move m = f.ctx.with_flags(rm.move);
        const char taken = captured_kind(pos, m);
        // Counts root captures of a queen or rook on the mover's back rank.
        if ((taken != 'q' && taken != 'r') || rel(m.to, f.white) != 0) continue;
        ++count;
        pick.offer(rm.move, rm.score);
    }
    // At least two such captures are required, and the picked one's value may be at most 400 below
    // the chosen score.
    if (count < 2 || pick.value < f.cs - 400) return NoMove;
    return pick.move;
}

}  // namespace

// Returns no move for an unset chosen move, a single root move or a mate score among the roots.
Move learned_correction_move(RuleContext& ctx, const Move& chosen_move, Move* reference) {
    // Cleared first so a caller never reads a reference left over from an earlier call.
    if (reference) *reference = NoMove;
    if (chosen_move.from < 0 || chosen_move.to < 0 || ctx.root_count() < 2 || !ctx.no_mate_score()) return NoMove;
    const Position& pos = ctx.pos;
    LearnedFrame f(ctx, ctx.with_flags(chosen_move));
    f.white = pos.white_to_move;
    f.cs = ctx.base(f.chosen);
    f.mover = kind_on(pos, f.chosen.from);
    f.pawn_capture = takes_pawn(pos, f.chosen);
    f.facts = ctx.facts(f.chosen);
    f.evaluation = ctx.evaluation();
    f.candidate = score_candidate(ctx.searcher.eval, pos, f.chosen, f.facts, ctx.assessment());
    f.gain_after = ctx.gain_after(f.chosen);
    // Exposure is the largest of three losses, used by queen_en_prise_near_invader's 800
    // threshold.
    f.exposure = std::max({f.gain_after, f.facts.best_enemy_capture_after, ctx.threat_after(f.chosen)});

    Move m;
    // The two queen situations are tried only for a queen move.
    if (f.mover == 'q') {
        if (!(m = queen_en_prise_near_invader(f)).is_none()) return m;
        if (!(m = queen_grab_offering_trade(f)).is_none()) return m;
    }
    if (!(m = broken_shelter_defence(f, reference)).is_none()) return m;
    if (!(m = queen_check_when_lost(f)).is_none()) return m;

    // Measured only now: the four situations above do not read them.
    f.see = is_capture(pos, f.chosen) ? ctx.see(f.chosen) : 0;
    // Whether the chosen move leaves the own queen capturable, read by
    // queen_loss_or_unsound_check.
    f.queen_loss = allows_queen_capture(pos, f.chosen);
    // A checking capture losing 100 or more, not when lost, threatening no mate and with no mating
    // follow-up.
    f.unsound_check = is_capture(pos, f.chosen) && f.facts.gives_check && f.see <= -100 && f.evaluation >= -499 &&
                      !f.facts.threatens_mate && !losing_pawn_capture_mate_follow_up(pos, f.chosen);

    for (Move (*rule)(LearnedFrame&) :
         {pawn_exchange_leaving_material, shelter_pawn_guard, queen_loss_or_unsound_check, minor_capture_losing_more,
          fianchetto_bishop_kept, pawn_move_with_threat, rook_behind_passer, protected_passer_prevented,
          promotion_threat_heavy_capture, pawn_capture_instead_of_quiet}) {
        // Past the choice's deadline no correction is proposed.
        if (ctx.out_of_time()) return NoMove;
        // Each rule is a plain function of the frame, so the list order is the priority.
        if (!(m = rule(f)).is_none()) return m;
    }
    if (ctx.out_of_time()) return NoMove;
    // Built once for the three back-rank rules that take it as an extra argument.
    const BackRank b = back_rank_picture(f);
    if (!(m = back_rank_counter(f, b)).is_none()) return m;
    if (!(m = back_rank_pawn_hit(f, b)).is_none()) return m;
    if (!(m = king_against_deep_pawn(f, b)).is_none()) return m;
    for (Move (*rule)(LearnedFrame&) :
         {development_before_queen, knight_fork_instead_of_pawn, knight_fork_instead_of_minor, heavy_double_threat,
          queen_regroup_after_minor_trade, deep_pawn_pair_capture, king_capture_allowing_checks, waiting_king_move,
          en_passant_taken, back_rank_recapture}) {
        if (ctx.out_of_time()) return NoMove;
        if (!(m = rule(f)).is_none()) return m;
    }
    if (ctx.out_of_time()) return NoMove;
    // The late rules return a result holding the move, which may be none.
    return learned_correction_late_rules(f, reference).move;
}

namespace {

// higher_calculation_kept.
constexpr int ExposureMargin = 100;
// An exposure below this for the top move lets the check pass regardless of the chosen move's
// exposure.
constexpr int LowExposure = 300;
// Centipawns by which the top root score must exceed the chosen move's root score.
constexpr int CalculationLead = 32;

}  // namespace

// Returns the top root move, or none when the chosen move stays.
Move higher_calculation_kept(RuleContext& ctx, const ChoiceState& s) {
    const Move chosen = ctx.with_flags(s.chosen);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen)) return NoMove;
    const bool white = ctx.white();
    const char mover = kind_on(pos, chosen.from);
    const bool checked = in_check(pos);
    const bool same_as_reference = s.learned_accepted && is_real_move(s.reference) && chosen == s.reference;
    // King-zone defence counts only for a non-pawn move chosen after a learned correction was
    // accepted and when not in check.
    const bool defends_zone = s.learned_accepted && mover != 'p' && !checked && move_defends_king_zone(pos, chosen) > 0;
    bool pawn_storm = false;
    if (s.learned_accepted && mover == 'p') {
        // A pawn storm is a two-rank pawn push on the king's file or a neighbouring one, counted
        // only after an accepted correction.
        const int king = pos.king_of(white);
        pawn_storm = king >= 0 && std::abs(file_of(chosen.from) - file_of(king)) <= 1 &&
                     std::abs(rank_of(chosen.to) - rank_of(chosen.from)) == 2;
    }
    const bool quiet_queen_activity =
        is_real_move(s.safe_activity_move) && chosen == s.safe_activity_move && mover == 'q' && quiet(pos, chosen);
    // At least one of the three cases must hold: quiet queen activity, a pawn storm or being in
    // check.
    if (!quiet_queen_activity && !pawn_storm && !checked) return NoMove;
    // Any of these marks the chosen move as deliberate, and it is kept.
    if (s.material_guard_fired || same_as_reference || defends_zone || s.learned_queen_rescue) return NoMove;
    if (ctx.root_count() < 2 || !ctx.no_mate_score()) return NoMove;
    const RootMove* top = ctx.top_root();
    const RootMove* own = ctx.root_entry(chosen);
    // Without a root entry for the chosen move there is no score to compare.
    if (!own) return NoMove;
    const Move& best = ctx.result.best_move;
    const bool best_king_move = is_real_move(best) && kind_on(pos, best.from) == 'k';
    // Passes when the chosen move exposes at most 100 less than the best, the best exposes under
    // 300, or the best is a king move.
    if (!(s.chosen_exposure + ExposureMargin >= s.best_exposure || s.best_exposure < LowExposure || best_king_move))
        return NoMove;
    // E.g. top 40 and own 5 differ by 35, above 32, so the top move is returned; a difference of
    // exactly 32 keeps the chosen move.
    return top->score - own->score > CalculationLead ? top->move : NoMove;
}

}  // namespace tavofish
