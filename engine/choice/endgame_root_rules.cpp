/*
 * Replacement rules for the final move choice in endgames, each taking the chosen move and
 * answering with another root move or NoMove. Each rule first tests a narrow pattern around the
 * chosen move using the RuleContext's cached after-positions, move facts, mate danger and exchange
 * values, and stands down early when the pattern is absent. When it holds, the rule walks the root
 * moves, drops those scoring below a window cut a fixed margin under the chosen move's base,
 * filters the rest, and offers survivors to a pick object with a rule-specific value or key. The
 * helpers find squares, count material and minors, and test knight jumps and slider lines that a
 * move uncovers.
 */
#include "engine/choice/endgame_root_rules.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/choice/move_predicates.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_predicates.h"
#include "engine/board/move_words.h"
#include "engine/judges/assessment.h"

namespace tavofish {

namespace {

// Every margin below is subtracted from the chosen move's base to form a rule's score window; for
// example, a base of 40 with this margin gives a window of -80, and root moves scoring less are
// skipped.
constexpr int MinorCheckMargin = 120;
// Largest combined count of knights and bishops of both sides for which the minor-check rule still
// applies.
constexpr int MinorCheckMaxMinors = 2;

constexpr int QueenForkMargin = 350;

constexpr int KnightForkMargin = 700;

constexpr int ShieldPawnMargin = 500;

constexpr int DeflectionMargin = 1200;
// A checking move with no replies or more replies than this is not tested further.
constexpr int DeflectionMaxReplies = 4;
// The gain credited per reply is the queen figure unless that reply lands on the checking square,
// in which case it is the bishop or rook figure; the least over all replies is added to the
// candidate's root score.
constexpr int DeflectionBishopTaken = 565;
constexpr int DeflectionRookTaken = 400;
constexpr int DeflectionQueenWon = 900;

// Own material minus enemy material must be at most this; for example, 1000 against 1300 gives
// -300 and qualifies, while 1000 against 1200 gives -200 and does not.
constexpr int LastMinorDeficit = -250;
constexpr int LastMinorMargin = 120;

constexpr int QueenCheckMargin = 250;
// The chosen capture's exchange value must not exceed this, and an alternative capture must not
// fall below the next value.
constexpr int QueenCheckCaptureSee = 50;
constexpr int QueenCheckAlternativeSee = -50;
constexpr int QueenCheckGain = 200;

constexpr int BlockadeMargin = 180;
// Least relative rank, counted for the enemy side, at which an enemy pawn is treated as advanced.
constexpr int BlockadeRank = 4;

constexpr int RaceMargin = 250;
constexpr int RaceRank = 4;

// A chosen minor move that leaves an enemy piece hanging keeps its place when score_candidate
// rates it above this.
constexpr int OfferCandidateScore = 8999;
// A candidate may score up to 96 below the base, or up to 350 below when the enemy's best capture
// afterwards is at most 250.
constexpr int OfferNearMargin = 96;
constexpr int OfferFarMargin = 350;
constexpr int OfferFarEnemyGain = 250;
// A candidate needs an own capture of at least 300 after a null move, and that capture minus the
// enemy's best capture must reach 100.
constexpr int OfferOwnGain = 300;
constexpr int OfferNetGain = 100;
// The slider attack the move uncovers must be worth at least this, and score_candidate must rate
// the move at least 9000.
constexpr int OfferUncovered = 500;
constexpr int OfferStrongCandidate = 9000;
// A chosen capture whose exchange value exceeds this keeps its place.
constexpr int OfferQuietSee = 99;

// The first square from a1 to h8 holding exactly this letter, or -1.
int first_square(const Position& pos, char letter) { return find_piece_square(pos, letter); }

// Scans from h8 down to a1, so the highest-indexed square holding the letter is returned; with a
// single king it matches first_square.
int last_square(const Position& pos, char letter) {
    for (int sq = 63; sq >= 0; --sq)
        if (pos.board[sq] == letter) return sq;
    return -1;
}

// Material without kings: pawn 100, knight 320, bishop 335, rook 500, queen 900.
int material_of(const Board& b, bool white) {
    // Kings are skipped so that only the listed piece values add up.
    int total = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (is_own_piece(b[sq], white) && piece_kind(b[sq]) != 'k') total += piece_value(b[sq]);
    return total;
}

// Counts by letter, so both knights and bishops of the given side are added together.
int minors_of(const Board& b, bool white) {
    return count_letter(b, piece_of_side('n', white)) + count_letter(b, piece_of_side('b', white));
}

// True for the one-two or two-one file and rank offsets; for example, b1 to c3 gives df 1 and dr
// 2.
bool is_knight_jump(int a, int b) {
    const int df = std::abs(file_of(a) - file_of(b)), dr = std::abs(rank_of(a) - rank_of(b));
    return (df == 1 && dr == 2) || (df == 2 && dr == 1);
}

}  // namespace

// ---------------------------------------------------------------------------

Move safe_minor_check_with_tempo(RuleContext& ctx, const Move& chosen_move) {
    // Flags are applied so that comparisons with root entries, which are also flagged below, match
    // the same move.
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // The chosen move must be a quiet, non-checking move by a knight or bishop.
    if (!is_real_move(chosen) || !quiet(pos, chosen) || ctx.gives_check(chosen) || !is_minor(pos.board[chosen.from]))
        return NoMove;
    const Board& b = pos.board;
    // The rule applies only when neither side has a rook or queen left.
    if (count_letter(b, 'R') + count_letter(b, 'r') + count_letter(b, 'Q') + count_letter(b, 'q') > 0) return NoMove;
    if (minors_of(b, true) + minors_of(b, false) > MinorCheckMaxMinors) return NoMove;
    const int window = ctx.base(chosen) - MinorCheckMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // A candidate moves the same piece, differs from the chosen move, is quiet, gives check
        // and scores within the window.
        if (p == chosen || p.from != chosen.from || !quiet(pos, p) || rm.score < window || !ctx.gives_check(p)) continue;
        const MoveFacts& f = ctx.facts(p);
        // A check that lets the enemy capture more than SafeGain afterwards is dropped.
        if (f.best_enemy_capture_after > SafeGain) continue;
        // The value adds the own best capture after a null move, floored at zero; for example, a
        // score of 30 with a 320 capture gives 350.
        pick.offer(rm.move, rm.score + std::max(f.best_own_capture_after_null, 0));
    }
    return pick.move;
}

Move avoid_capture_check_queen_fork(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen)) return NoMove;
    // Only a chosen move with positive mate danger is replaced, and a candidate must carry
    // strictly less danger.
    const int danger = ctx.danger(chosen);
    if (danger <= 0) return NoMove;
    const bool white = ctx.white();
    const int window = ctx.base(chosen) - QueenForkMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // A candidate must be a queen move onto a square holding an enemy knight or bishop.
        if (kind_on(pos, p.from) != 'q' || !is_minor(pos.board[p.to]) || !is_enemy_piece(pos.board[p.to], white)) continue;
        if (rm.score < window || !ctx.gives_check(p) || ctx.danger(p) >= danger) continue;
        const Position& after = ctx.after(p);
        bool accepted = true;
        // Every reply landing on the capture square is examined; a queen recapture is tolerated,
        // any other non-king recapture rejects the candidate, and with no recapture at all it is
        // accepted.
        for (const Move& r : legal_moves(after)) {
            if (r.to != p.to) continue;
            const char taker = kind_on(after, r.from);
            if (taker == 'q') continue;
            if (taker != 'k') {
                accepted = false;
                break;
            }
            // The king's recapture must run into a knight or bishop check
            // that also hits a queen.
            const Position after_reply = position_after_move(after, r);
            // A fork is any knight or bishop move after the king's recapture that gives check and
            // attacks the first queen found from a1, whichever colour it has.
            bool fork = false;
            for (const Move& s : legal_moves(after_reply)) {
                if (!is_minor(after_reply.board[s.from])) continue;
                const Position after_fork = position_after_move(after_reply, s);
                if (!in_check(after_fork)) continue;
                int queen = -1;
                for (int sq = 0; sq < 64 && queen < 0; ++sq)
                    if (piece_kind(after_fork.board[sq]) == 'q') queen = sq;
                if (queen >= 0 && piece_attacks_square(after_fork, s.to, queen)) {
                    fork = true;
                    break;
                }
            }
            if (!fork) {
                accepted = false;
                break;
            }
        }
        // The offered value is the plain root score, so among accepted captures the
        // highest-scoring one is kept.
        if (accepted) pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

Move pawn_stop_knight_fork_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // The chosen move must be a quiet pawn move.
    if (!is_real_move(chosen) || kind_on(pos, chosen.from) != 'p' || !quiet(pos, chosen)) return NoMove;
    const bool white = ctx.white();
    // The rank one step forward from the pawn's start square, where the pawn's diagonal guard
    // squares lie.
    const int ahead_rank = rank_of(chosen.from) + (white ? 1 : -1);
    const Position& after = ctx.after(chosen);
    bool fork = false;
    // An enemy knight move onto a square diagonally in front of the pawn's start square that gives
    // check is tested as a fork.
    for (const Move& k : legal_moves(after)) {
        if (kind_on(after, k.from) != 'n' || rank_of(k.to) != ahead_rank) continue;
        if (std::abs(file_of(k.to) - file_of(chosen.from)) != 1) continue;
        const Position after_jump = position_after_move(after, k);
        if (!in_check(after_jump)) continue;
        // A fork means some own bishop, rook, knight or queen stands a knight jump away from the
        // landing square.
        for (int sq = 0; sq < 64 && !fork; ++sq) {
            const char p = after_jump.board[sq];
            const char kind = piece_kind(p);
            fork = is_own_piece(p, white) && (kind == 'b' || kind == 'r' || kind == 'n' || kind == 'q') &&
                   is_knight_jump(k.to, sq);
        }
        if (fork) break;
    }
    if (!fork) return NoMove;
    const int window = ctx.base(chosen) - KnightForkMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        // Any non-pawn move within the window whose gain_after stays at or below SafeGain can
        // replace the push.
        if (p == chosen || kind_on(pos, p.from) == 'p' || rm.score < window || ctx.gain_after(p) > SafeGain) continue;
        pick.offer(p, rm.score);
    }
    return pick.move;
}

Move keep_shield_pawn_queen_ending(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // The pawn beside the own king makes the capture: that pawn is kept.
    if (!is_real_move(chosen) || kind_on(pos, chosen.from) != 'p' || !is_capture(pos, chosen)) return NoMove;
    const bool white = ctx.white();
    // The rule needs an enemy queen on the board.
    if (count_letter(pos.board, piece_of_side('q', !white)) == 0) return NoMove;
    const int king = last_square(pos, piece_of_side('k', white));
    const int enemy_king = last_square(pos, piece_of_side('k', !white));
    if (king < 0 || enemy_king < 0) return NoMove;
    // The capturing pawn must stand next to the own king and its target square next to the enemy
    // king.
    if (square_distance(king, chosen.from) > 1 || square_distance(enemy_king, chosen.to) > 1) return NoMove;
    const Position& after = ctx.after(chosen);
    const MoveVector replies = legal_moves(after);
    // The enemy king must be able to recapture on the target square; otherwise the capture is left
    // alone.
    if (std::none_of(replies.begin(), replies.end(),
                     [&](const Move& r) { return r.to == chosen.to && kind_on(after, r.from) == 'k'; }))
        return NoMove;
    const int window = ctx.base(chosen) - ShieldPawnMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // A candidate is a quiet knight or bishop move within the window.
        if (!is_minor(pos.board[p.from]) || !quiet(pos, p) || rm.score < window) continue;
        if (square_distance(p.to, king) > 1 || ctx.gain_after(p) > SafeGain) continue;
        // The king_regroup_score of the move is added to the root score to rank candidates.
        pick.offer(rm.move, rm.score + king_regroup_score(pos, p));
    }
    return pick.move;
}

Move deflection_check_wins_queen(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen)) return NoMove;
    // A chosen queen capture that does not lose material already wins the queen, so the rule
    // stands down.
    if (is_capture(pos, chosen) && kind_on(pos, chosen.to) == 'q' && ctx.see(chosen) >= 0) return NoMove;
    const bool white = ctx.white();
    // Only this enemy queen square is tested as the target in every reply line.
    const int queen = first_square(pos, piece_of_side('q', !white));
    if (queen < 0) return NoMove;
    const int window = ctx.base(chosen) - DeflectionMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        const char mover = kind_on(pos, p.from);
        // A candidate is a quiet bishop or rook move that gives check and scores within the
        // window.
        if ((mover != 'b' && mover != 'r') || !quiet(pos, p) || rm.score < window || !ctx.gives_check(p)) continue;
        const Position& after = ctx.after(p);
        const MoveVector replies = legal_moves(after);
        if (replies.empty() || int(replies.size()) > DeflectionMaxReplies) continue;
        int least = DeflectionQueenWon;
        bool wins = true;
        // Each reply must leave a capture on the queen's square with an exchange value of zero or
        // more; one failing reply rejects the candidate.
        for (const Move& r : replies) {
            const Position after_reply = position_after_move(after, r);
            bool takes = false;
            for (const Move& s : legal_moves(after_reply))
                if (s.to == queen && is_capture(after_reply, s) && static_exchange_value(after_reply, s) >= 0) {
                    takes = true;
                    break;
                }
            if (!takes) {
                wins = false;
                break;
            }
            int m = DeflectionQueenWon;
            // For example, if a bishop check has a reply that takes the bishop, that reply gives
            // 565, others give 900, and the least, 565, is added.
            if (r.to == p.to) m = mover == 'b' ? DeflectionBishopTaken : DeflectionRookTaken;
            least = std::min(least, m);
        }
        if (wins) pick.offer(rm.move, rm.score + least);
    }
    return pick.move;
}

Move keep_last_minor_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // The rule needs at least two root moves, no check on the own king, and a quiet, non-promoting
    // chosen move.
    if (!is_real_move(chosen) || ctx.root_count() < 2 || in_check(pos) || !quiet(pos, chosen) || chosen.promotion)
        return NoMove;
    if (!ctx.no_mate_score() || !is_minor(pos.board[chosen.from])) return NoMove;
    const bool white = ctx.white();
    // The moving piece must be the side's only knight or bishop.
    if (minors_of(pos.board, white) != 1) return NoMove;
    if (material_of(pos.board, white) - material_of(pos.board, !white) > LastMinorDeficit) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    if (f.gives_check || f.threatens_mate) return NoMove;
    const Position& after = ctx.after(chosen);
    const MoveVector replies = legal_moves(after);
    // The enemy must have a minor-piece recapture on the chosen move, so the move offers a trade.
    if (!minor_recapture_exists(replies, after, chosen)) return NoMove;
    const int window = floored(ctx.base(chosen) - LastMinorMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // A candidate moves the same piece to a different square, quietly and within the window.
        if (p == chosen || !quiet(pos, p) || p.promotion || p.from != chosen.from || rm.score < window) continue;
        // Moves that let the enemy capture more than SafeGain, or whose gain_after exceeds it, are
        // dropped.
        if (ctx.facts(p).best_enemy_capture_after > SafeGain || ctx.gain_after(p) > SafeGain) continue;
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

Move refuse_minor_capture_allowing_queen_check(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !is_capture(pos, chosen) || !is_minor(pos.board[chosen.from])) return NoMove;
    // A checking capture, one threatening mate in one, or one winning more than 50 by exchange
    // stays chosen.
    if (ctx.gives_check(chosen) || ctx.threatens_mate_in_one(chosen) || ctx.see(chosen) > QueenCheckCaptureSee)
        return NoMove;
    // The number of queen checks the enemy gets after the chosen capture; with none the rule does
    // not fire.
    const int checks = queen_checks_after_move(pos, chosen);
    if (checks < 1) return NoMove;
    const int window = floored(ctx.base(chosen) - QueenCheckMargin);
    // The pick keeps the candidate with the fewest queen checks afterwards.
    LeastKeyRoot<int> pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || rm.score < window) continue;
        // A capture losing more than 50 by exchange is not an alternative.
        if (is_capture(pos, p) && ctx.see(p) < QueenCheckAlternativeSee) continue;
        if (ctx.gain_after(p) > QueenCheckGain) continue;
        const int l = queen_checks_after_move(pos, p);
        // A candidate must allow strictly fewer queen checks than the chosen move.
        if (l >= checks) continue;
        pick.offer(rm, l);
    }
    return pick.move();
}

Move blockade_advanced_passed_pawn(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen)) return NoMove;
    const bool white = ctx.white();
    const char own_pawn = piece_of_side('p', white), enemy_pawn = piece_of_side('p', !white);
    const Position& after = ctx.after(chosen);
    int blocker = -1;
    // The first enemy pawn from a1 on an advanced rank is paired with an own pawn on its file or a
    // neighbouring one, on a rank it still has to cross and under enemy attack.
    for (int e = 0; e < 64 && blocker < 0; ++e) {
        if (pos.board[e] != enemy_pawn || relative_rank(e, !white) < BlockadeRank) continue;
        for (int o = 0; o < 64; ++o) {
            if (pos.board[o] != own_pawn || std::abs(file_of(o) - file_of(e)) > 1) continue;
            // In front: on a rank the enemy pawn still has to cross.
            if (relative_rank(o, !white) <= relative_rank(e, !white)) continue;
            if (!is_square_attacked(pos, o, !white)) continue;
            // When the chosen move leaves that pawn on its square and defended, there is nothing
            // to keep and the search continues.
            if (after.board[o] == own_pawn && is_square_attacked(after, o, white)) continue;
            blocker = o;
            break;
        }
    }
    if (blocker < 0) return NoMove;
    const int window = floored(ctx.base(chosen) - BlockadeMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        if (p == chosen || rm.score < window) continue;
        const Position& a = ctx.after(p);
        // A candidate must leave the blocker on its square and defended by the own side.
        if (a.board[blocker] != own_pawn || !is_square_attacked(a, blocker, white)) continue;
        pick.offer(p, rm.score);
    }
    return pick.move;
}

Move check_before_promotion_race(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !is_capture(pos, chosen) || ctx.gives_check(chosen)) return NoMove;
    const bool white = ctx.white();
    const char own_pawn = piece_of_side('p', white), enemy_pawn = piece_of_side('p', !white);
    int runner = -1;
    // The runner is the first advanced enemy pawn from a1 with no own pawn in front of it on its
    // file or a neighbouring one.
    for (int e = 0; e < 64 && runner < 0; ++e) {
        if (pos.board[e] != enemy_pawn || relative_rank(e, !white) < RaceRank) continue;
        bool stopped = false;
        for (int o = 0; o < 64 && !stopped; ++o)
            stopped = pos.board[o] == own_pawn && std::abs(file_of(o) - file_of(e)) <= 1 &&
                      relative_rank(o, !white) > relative_rank(e, !white);
        if (!stopped) runner = e;
    }
    // A chosen capture of the runner itself stays chosen.
    if (runner < 0 || chosen.to == runner) return NoMove;
    const int window = floored(ctx.base(chosen) - RaceMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        const char mover = kind_on(pos, p.from);
        // Only bishop, rook, queen or knight moves are considered.
        if (p == chosen || (mover != 'b' && mover != 'r' && mover != 'q' && mover != 'n')) continue;
        if (rm.score < window || !ctx.gives_check(p)) continue;
        const MoveFacts& f = ctx.facts(p);
        if (f.best_enemy_capture_after > SafeGain || ctx.gain_after(p) > SafeGain) continue;
        // The value adds the own best capture after a null move, floored at zero, as in the
        // minor-check rule.
        pick.offer(p, rm.score + std::max(f.best_own_capture_after_null, 0));
    }
    return pick.move;
}

namespace {

// The material scale's value of the piece; a king is worth nothing here.
int uncovered_value(char p) { return piece_kind(p) == 'k' ? 0 : piece_value(p); }

// The first occupied square from `sq` (excluded) along (df, dr), or -1.
int first_piece(const Board& b, int sq, int df, int dr) {
    // The walk starts one step away from the start square, so that square itself is never
    // returned.
    int f = file_of(sq) + df, r = rank_of(sq) + dr;
    for (; on_board(f, r); f += df, r += dr)
        if (b[make_square(f, r)]) return make_square(f, r);
    return -1;
}

// The squares strictly between two squares of one line are empty.
bool clear_between(const Board& b, int a, int z) {
    // Each step is -1, 0 or 1; for example, c1 to f4 gives df 1 and dr 1. The squares must be
    // distinct and on one rank, file or diagonal for the walk to reach z.
    const int df = (file_of(z) > file_of(a)) - (file_of(z) < file_of(a));
    const int dr = (rank_of(z) > rank_of(a)) - (rank_of(z) < rank_of(a));
    for (int f = file_of(a) + df, r = rank_of(a) + dr; make_square(f, r) != z; f += df, r += dr)
        if (b[make_square(f, r)]) return false;
    return true;
}

// The largest enemy piece that the move uncovers to an own slider along a
// line through its from-square, the line clear after the move; 0 when none.
int uncovered_attack_value(const Position& pos, const Position& after, const Move& m, bool white) {
    int best = 0;
    // For each direction the nearest pieces on both sides of the from-square are taken; one end
    // must be an enemy piece and the other an own queen or a rook on a straight line or a bishop
    // on a diagonal.
    for (int d = 0; d < LineDirectionCount; ++d) {
        const int df = LineDirections[d][0], dr = LineDirections[d][1];
        const bool diagonal = df != 0 && dr != 0;
        const int ends[2] = {first_piece(pos.board, m.from, df, dr), first_piece(pos.board, m.from, -df, -dr)};
        for (int side = 0; side < 2; ++side) {
            const int target = ends[side], slider = ends[1 - side];
            if (target < 0 || slider < 0 || !is_enemy_piece(pos.board[target], white)) continue;
            const char s = pos.board[slider];
            if (!is_own_piece(s, white)) continue;
            const char k = piece_kind(s);
            if (!(k == 'q' || (k == 'r' && !diagonal) || (k == 'b' && diagonal))) continue;
            // The line is checked on the board after the move, so a piece moving along the same
            // line and still standing between uncovers nothing.
            if (!clear_between(after.board, slider, target)) continue;
            best = std::max(best, uncovered_value(pos.board[target]));
        }
    }
    return best;
}

}  // namespace

Move piece_offer_for_stronger_attack(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // The rule needs no check on the own king and at least two root moves.
    if (!is_real_move(chosen) || in_check(pos) || ctx.root_count() < 2) return NoMove;
    if (is_capture(pos, chosen)) {
        const char taken = kind_on(pos, chosen.to);
        // A chosen capture of a queen or rook, or one winning more than 99 by exchange, stays
        // chosen.
        if (taken == 'q' || taken == 'r' || ctx.see(chosen) > OfferQuietSee) return NoMove;
    }
    const CriticalAssessment& a = ctx.assessment();
    const MoveFacts& f = ctx.facts(chosen);
    // A chosen minor move that leaves an enemy piece hanging and rates highly stays chosen.
    if (is_minor(pos.board[chosen.from]) && f.leaves_opponent_piece_hanging &&
        score_candidate(ctx.searcher.eval, pos, chosen, f, a) > OfferCandidateScore)
        return NoMove;
    const int danger = ctx.danger(chosen);
    const int base = ctx.base(chosen);
    const bool white = ctx.white();
    // The least enemy gain, then the greatest net gain.
    LeastKeyRoot<std::pair<int, int>> pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move q = ctx.with_flags(rm.move);
        // Only quiet knight or bishop moves above ScoreFloor are considered.
        if (!is_minor(pos.board[q.from]) || !quiet(pos, q) || rm.score < ScoreFloor) continue;
        // Each candidate's facts and mate danger are searched at length: an
        // unfinished scan past the choice's deadline keeps the chosen move.
        if (ctx.out_of_time()) return NoMove;
        const MoveFacts& fq = ctx.facts(q);
        if (!fq.discovered_attack || !fq.leaves_opponent_piece_hanging) continue;
        const int enemy = fq.best_enemy_capture_after;
        // For example, with a base of 200, a score of 150 passes the near window of 104; a score
        // of 80 passes only if the enemy's best capture is at most 250, since 80 is at least -150.
        if (rm.score < base - OfferNearMargin && !(rm.score >= base - OfferFarMargin && enemy <= OfferFarEnemyGain))
            continue;
        if (fq.best_own_capture_after_null < OfferOwnGain) continue;
        const int net = fq.best_own_capture_after_null - enemy;
        if (net < OfferNetGain) continue;
        // A candidate may not carry more mate danger than the chosen move.
        if (ctx.danger(q) > danger) continue;
        if (uncovered_attack_value(pos, ctx.after(q), q, white) < OfferUncovered) continue;
        if (score_candidate(ctx.searcher.eval, pos, q, fq, a) < OfferStrongCandidate) continue;
        // Keys compare enemy gain first, then the negated net; for example, {100, -250} beats
        // {100, -200}.
        pick.offer(rm, {enemy, -net});
    }
    return pick.move();
}

namespace {

// king_in_front_of_protected_passer and piece_kept_with_counterplay.
constexpr int PasserRank = 5;
// King moves are ranked by steps gained toward the passer times 80 plus steps gained toward its
// queening square times 300, plus the root score.
constexpr int PasserMargin = 400;
constexpr int PasserPawnWeight = 80;
constexpr int PasserSquareWeight = 300;

// pawn_near_promotion_captured.
constexpr int PromotionMargin = 700;
// A pawn capture must raise promotion_threat_answer_score by at least this over the chosen move.
constexpr int PromotionLead = 500;

// active_rook_check_kept.
constexpr int RookCheckLead = 150;

// rook_trade_race_refused.
constexpr int RaceLossLow = 180;
// The chosen move's race loss, clamped to this range, sets the window margin.
constexpr int RaceLossHigh = 900;

// active_rook_before_king_walk.
constexpr int ActiveRookFloor = -28987;
// The base is raised to at least this floor before the margin is taken off.
constexpr int ActiveRookMargin = 12;

}  // namespace

Move king_in_front_of_protected_passer(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !quiet(pos, chosen) || !is_minor(pos.board[chosen.from])) return NoMove;
    if (!opponent_advanced_passed_pawn(pos, true)) return NoMove;
    // The rule applies only with no queens and no rooks on the board.
    if (any_of_kind(pos.board, 'q') || any_of_kind(pos.board, 'r')) return NoMove;
    const bool white = ctx.white();
    const int king = pos.king_of(white);
    if (king < 0) return NoMove;
    const char enemy_pawn = piece_of_side('p', !white);
    int passer = -1;
    // The loop keeps the last qualifying enemy pawn, the one with the highest square index.
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == enemy_pawn && relative_rank(sq, !white) >= PasserRank) passer = sq;
    if (passer < 0) return NoMove;
    // The enemy promotes on rank 0 when the own side is white and on rank 7 otherwise.
    const int queening = make_square(file_of(passer), white ? 0 : 7);
    const int dp = square_distance(king, passer), dz = square_distance(king, queening);
    const int window = ctx.base(chosen) - PasserMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || kind_on(pos, p.from) != 'k' || !quiet(pos, p) || rm.score < window) continue;
        const int tz = square_distance(p.to, queening), tp = square_distance(p.to, passer);
        // A king move must get strictly closer to the queening square, stay within one step more
        // of the passer than now, and keep gain_after at or below SafeGain.
        if (tz >= dz || tp > dp + 1 || ctx.gain_after(p) > SafeGain) continue;
        // For example, dp 3, tp 2, dz 4, tz 3 and a score of 10 give 80 + 300 + 10 = 390.
        pick.offer(rm.move, (dp - tp) * PasserPawnWeight + (dz - tz) * PasserSquareWeight + rm.score);
    }
    return pick.move;
}

Move piece_kept_with_counterplay(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !is_minor(pos.board[chosen.from]) || any_of_kind(pos.board, 'q')) return NoMove;
    if (!opponent_advanced_passed_pawn(pos, false)) return NoMove;
    // The rule fires only when the chosen move leaves the enemy a capture above SafeGain.
    if (ctx.facts(chosen).best_enemy_capture_after <= SafeGain) return NoMove;
    const int window = ctx.base(chosen) - PasserMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || p.from != chosen.from || !quiet(pos, p) || rm.score < window) continue;
        const MoveFacts& f = ctx.facts(p);
        // A candidate must be safe for the enemy and give an own capture of at least SafeGain
        // after a null move.
        if (f.best_enemy_capture_after > SafeGain || f.best_own_capture_after_null < SafeGain) continue;
        pick.offer(rm.move, f.best_own_capture_after_null + rm.score);
    }
    return pick.move;
}

Move pawn_near_promotion_captured(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen)) return NoMove;
    // The chosen move's score against the promotion threat sets the bar candidates must beat.
    const int a0 = promotion_threat_answer_score(pos, chosen);
    const int window = ctx.base(chosen) - PromotionMargin;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        // A candidate captures a pawn, scores within the window and does not lose by exchange.
        if (!is_capture(pos, p) || kind_on(pos, p.to) != 'p' || rm.score < window || ctx.see(p) < 0) continue;
        if (ctx.gain_after(p) > SafeGain) continue;
        const int a = promotion_threat_answer_score(pos, p);
        if (a < a0 + PromotionLead) continue;
        // The threat score counts twice in the value, so it outweighs root score differences.
        pick.offer(rm.move, rm.score + 2 * a);
    }
    return pick.move;
}

Move active_rook_check_kept(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    // The search's best move is the rook check that may be restored.
    const Move best = ctx.with_flags(ctx.result.best_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !is_real_move(best) || best == chosen) return NoMove;
    if (kind_on(pos, best.from) != 'r' || !ctx.gives_check(best) || kind_on(pos, chosen.from) != 'k') return NoMove;
    if (ctx.facts(best).best_enemy_capture_after > SafeGain) return NoMove;
    // For example, the rook check is returned when its base of 200 is at least the chosen king
    // move's score of 40 plus 150, which is 190.
    return ctx.base(best) >= ctx.score(chosen) + RookCheckLead ? best : NoMove;
}

Move rook_trade_race_refused(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen)) return NoMove;
    // The chosen move's loss in a pawn race after a rook trade; zero or less means the rule does
    // not fire.
    const int t = rook_trade_pawn_race_loss(pos, chosen);
    if (t <= 0) return NoMove;
    // For example, a loss of 100 gives a margin of 180 and a loss of 1500 a margin of 900.
    const int window = floored(ctx.base(chosen) - std::min(std::max(t, RaceLossLow), RaceLossHigh));
    LeastKeyRoot<int> pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || rm.score < window) continue;
        const int l = rook_trade_pawn_race_loss(pos, p);
        // A candidate must lose strictly less in the race; the pick keeps the least loss.
        if (l >= t) continue;
        pick.offer(rm, l);
    }
    return pick.move();
}

Move active_rook_before_king_walk(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || kind_on(pos, chosen.from) != 'k' || !quiet(pos, chosen)) return NoMove;
    const Board& b = pos.board;
    // Exactly one white rook, one black rook and a piece_count of two are required.
    if (count_letter(b, 'R') != 1 || count_letter(b, 'r') != 1 || piece_count(b) != 2) return NoMove;
    const int window = std::max(ctx.base(chosen), ActiveRookFloor) - ActiveRookMargin;
    // The highest root score, then the larger follow-up gain.
    BestPick<std::pair<int, int>> pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move p = ctx.with_flags(rm.move);
        if (p == chosen || kind_on(pos, p.from) != 'r' || !quiet(pos, p) || rm.score < window) continue;
        // A rook move with any race loss after a trade is dropped.
        if (rook_trade_pawn_race_loss(pos, p) >= 1) continue;
        const MoveFacts& f = ctx.facts(p);
        if (!f.has_follow_up || f.best_enemy_capture_after > SafeGain || ctx.gain_after(p) > SafeGain) continue;
        // Pairs compare root score first, then follow_up_gain, so equal scores are split by the
        // larger follow-up.
        pick.offer(rm.move, {rm.score, f.follow_up_gain});
    }
    return pick.move;
}

}  // namespace tavofish
