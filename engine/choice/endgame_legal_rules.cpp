/*
 * Late in a game, these rules search every legal move, not only the searched ones, for a
 * replacement for the chosen move. Each rule first checks that the chosen move fits its pattern:
 * its piece kind, whether it is quiet or gives a check, the ply, and the material on the board. It
 * then sets a score window below the chosen move's score and walks the RuleContext's legal moves.
 * Candidates that pass its filters are offered to a pick with a rule-specific value, and the rule
 * returns the picked move or NoMove. The scores, move facts, positions after a move and gains all
 * come from the RuleContext, while the anonymous helpers scan the 64-square board array directly.
 */
#include "engine/choice/endgame_legal_rules.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "engine/board/attacks.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/choice/move_predicates.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_predicates.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// queen_check_winning_material: the least outcome worth a check.
constexpr int QueenCheckMinOutcome = 100;
// A check without a reply mates: above every material outcome.
constexpr int MatingOutcome = INT_MAX;
// When our queen can take the enemy queen after a reply, the trade counts as 100 minus whatever
// that reply captured, whether or not the exchange continues.
constexpr int QueenTradeGain = 100;

// repel_infiltrated_queen_move
constexpr int RepelMargin = 300;
// The enemy queen must stand within four king steps of our king.
constexpr int RepelKingDistance = 4;

// save_piece_before_king_walk
constexpr int SaveThreat = 300;
// A minor-piece move may score up to 700 below the chosen king move, and the rule acts only when
// that king move exposes at least 300.
constexpr int SaveMargin = 700;

// delay_wing_break_alternative
constexpr int WingMargin = 250;
// Each step nearer the nearest enemy pawn is worth 110, each centrality step 15, and taking the
// opposition 400.
constexpr int WingDistanceWeight = 110;
constexpr int WingCentreWeight = 15;
constexpr int WingOpposition = 400;

// advance_pawn_before_passive_king
constexpr int AdvanceFromRank = 3;
// Relative ranks count from 0, so a push goes from the fourth rank (index 3) to the fifth or
// beyond (index 4 or more); e5e6 for White goes from 4 to 5.
constexpr int AdvanceToRank = 4;
constexpr int AdvanceMaxPieces = 4;
// A passed pawn may score up to 10000 below the chosen move and any other pawn 2500; the test
// refuses e6 at 10001 below.
constexpr int AdvancePassedMargin = 10000;
constexpr int AdvanceMargin = 2500;
constexpr int AdvanceRankWeight = 700;
constexpr int AdvanceFileWeight = 300;
// A passed pawn's own score is clamped into the chosen score plus or minus 250, so the score alone
// cannot swamp the rank and file terms.
constexpr int AdvanceScoreBand = 250;
constexpr int AdvancePassedBonus = 300;

// defend_pawn_attacked_by_king
constexpr int DefendMargin = 700;

// contain_connected_pawns_move
constexpr int ContainMargin = 1500;

// queen_interposition_against_checks
constexpr int InterposeChecks = 5;
// A queen move must leave at most n − 3 checks, where n is the count after the chosen capture.
constexpr int InterposeCut = 3;

// attack_pawn_chain_base_move
constexpr int ChainMargin = 300;
// A rook move must beat the best total so far, which starts at the chosen move's own total, by at
// least 100.
constexpr int ChainImprovement = 100;

// Six rules gate on this; king_closer_to_passed_pawns repeats the same test inline.
bool late(const Position& pos) { return plies_played(pos) >= EndgameRulesPly; }

// The last square from a1 to h8 holding exactly this letter, or -1.
int last_square(const Position& pos, char letter) {
    for (int sq = 63; sq >= 0; --sq)
        if (pos.board[sq] == letter) return sq;
    return -1;
}

bool any_queen(const Board& b) { return count_letter(b, 'Q') + count_letter(b, 'q') > 0; }

// The smallest king distance from the square to a piece of this letter;
// INT_MAX without one.
int nearest(const Position& pos, int sq, char letter) {
    // Callers confirm that the letter is on the board before comparing distances, so INT_MAX never
    // enters their arithmetic.
    int best = INT_MAX;
    for (int s = 0; s < 64; ++s)
        if (pos.board[s] == letter) best = std::min(best, square_distance(sq, s));
    return best;
}

// 6 on d4, e4, d5 and e5, down to 0 in the corners:
// 7 - (|2 file - 7| + |2 rank - 7|) / 2.
int centrality(int sq) { return 7 - (std::abs(2 * file_of(sq) - 7) + std::abs(2 * rank_of(sq) - 7)) / 2; }

// The value of a piece for the queen check: a bishop 330.
int queen_check_value(char p) {
    // Anything else, kings included, counts 0, so a capture of it gains nothing.
    switch (piece_kind(p)) {
        case 'p': return 100;
        case 'n': return 320;
        case 'b': return 330;
        case 'r': return 500;
        case 'q': return 900;
        default: return 0;
    }
}

// The worst outcome for us of a queen check over the opponent's replies.
int queen_check_outcome(const Position& after_check, bool white) {
    MoveList replies;
    generate_legal(after_check, replies);
    // A check with no legal reply is mate.
    if (replies.size() == 0) return MatingOutcome;
    int worst = INT_MAX;
    for (const Move& r : replies) {
        // e is what the reply captured, or 0 when it lands on an empty square.
        const int e = queen_check_value(after_check.board[r.to]);
        const Position after_reply = position_after_move(after_check, r);
        // With no queen capture to follow, the outcome is simply losing what the reply took.
        int outcome = -e;
        MoveList ours;
        generate_legal(after_reply, ours);
        for (const Move& s : ours) {
            // Only follow-up captures by our queen count; other pieces' captures are ignored.
            if (piece_kind(after_reply.board[s.from]) != 'q') continue;
            const char target = after_reply.board[s.to];
            if (!target) continue;
            if (piece_kind(target) == 'q') {
                outcome = std::max(outcome, QueenTradeGain - e);
                continue;
            }
            const int v = queen_check_value(target);
            if (v == 0) continue;
            // The target is lost to us when its side guards the square after
            // the capture and no other piece of ours does: the capturing
            // queen, now on that square, is no defender of itself.
            const Position after_capture = position_after_move(after_reply, s);
            const bool lost =
                is_square_attacked(after_capture, s.to, !white) && !is_square_attacked(after_capture, s.to, white);
            // For example, a reply that takes a pawn (e = 100) followed by our queen taking an
            // unguarded bishop gives 330 − 100 = 230.
            if (!lost) outcome = std::max(outcome, v - e);
        }
        // The opponent is assumed to pick the reply that leaves us the least, so the check is
        // worth its worst line.
        worst = std::min(worst, outcome);
    }
    return worst;
}

}  // namespace

// ---------------------------------------------------------------------------

Move queen_check_winning_material(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // The rule replaces only a quiet move that gives no check.
    if (!is_real_move(chosen) || !quiet(pos, chosen) || ctx.gives_check(chosen)) return NoMove;
    const bool white = ctx.white();
    CandidatePick pick;
    for (const Move& p : ctx.legal()) {
        if (kind_on(pos, p.from) != 'q' || !quiet(pos, p) || !ctx.gives_check(p)) continue;
        const int outcome = queen_check_outcome(ctx.after(p), white);
        // Only checks whose worst line is a net gain are offered, and the pick must still reach
        // 100; a mate's INT_MAX outranks any material line.
        if (outcome > 0) pick.offer(p, outcome);
    }
    return !pick.empty() && pick.value >= QueenCheckMinOutcome ? pick.move : NoMove;
}

Move repel_infiltrated_queen_move(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || in_check(pos) || !late(pos)) return NoMove;
    if (kind_on(pos, chosen.from) != 'q' || !quiet(pos, chosen) || ctx.gives_check(chosen)) return NoMove;
    const bool white = ctx.white();
    const int king = last_square(pos, piece_of_side('k', white));
    const int queen = last_square(pos, piece_of_side('q', !white));
    // The enemy queen must stand on our first two relative ranks (0 or 1), with both the king and
    // the queen present.
    if (king < 0 || queen < 0 || relative_rank(queen, white) > 1) return NoMove;
    if (square_distance(queen, king) > RepelKingDistance) return NoMove;
    // A queen check may score up to 300 below the chosen quiet queen move.
    const int window = ctx.score(chosen) - RepelMargin;
    CandidatePick pick;
    for (const Move& p : ctx.legal()) {
        if (kind_on(pos, p.from) != 'q' || !ctx.gives_check(p)) continue;
        const int s = ctx.score(p);
        const int enemy = ctx.facts(p).best_enemy_capture_after;
        // Checks after which the opponent's best capture exceeds SafeGain are dropped.
        if (s < window || enemy > SafeGain) continue;
        // The value adds the king_regroup_score to the check's score and subtracts the capture the
        // opponent keeps.
        pick.offer(p, s + king_regroup_score(pos, p) - enemy);
    }
    return pick.move;
}

Move save_piece_before_king_walk(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || in_check(pos) || !late(pos) || any_queen(pos.board)) return NoMove;
    if (kind_on(pos, chosen.from) != 'k' || !quiet(pos, chosen)) return NoMove;
    // Exposure is the largest of three measures of what the opponent can win after m.
    auto exposure = [&](const Move& m) {
        return std::max({ctx.facts(m).best_enemy_capture_after, ctx.gain_after(m), minor_piece_capturable(ctx.after(m))});
    };
    const int threat = exposure(chosen);
    // The rule acts only when the chosen king move leaves at least 300 en prise.
    if (threat < SaveThreat) return NoMove;
    const int window = ctx.score(chosen) - SaveMargin;
    CandidatePick pick;
    for (const Move& p : ctx.legal()) {
        if (!is_minor(pos.board[p.from]) || !quiet(pos, p)) continue;
        const int s = ctx.score(p);
        if (s < window) continue;
        const int o = exposure(p);
        if (o > SafeGain) continue;
        // threat is the same for every candidate, so candidates are in effect ranked by score
        // minus their own exposure.
        pick.offer(p, s + threat - o);
    }
    return pick.move;
}

Move delay_wing_break_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || in_check(pos) || !late(pos)) return NoMove;
    if (kind_on(pos, chosen.from) != 'p' || !quiet(pos, chosen)) return NoMove;
    // Files 0 and 7 are the a- and h-files.
    if (file_of(chosen.from) != 0 && file_of(chosen.from) != 7) return NoMove;
    // With no pieces, this is a pure pawn ending; the tests refuse it with a single knight,
    // bishop, rook or queen on the board.
    if (piece_count(pos.board) != 0) return NoMove;
    const bool white = ctx.white();
    const int king = last_square(pos, piece_of_side('k', white));
    const int enemy_king = last_square(pos, piece_of_side('k', !white));
    const char enemy_pawn = piece_of_side('p', !white);
    if (king < 0 || enemy_king < 0 || count_letter(pos.board, enemy_pawn) == 0) return NoMove;
    // l is the current king's distance to the nearest enemy pawn; a candidate must land strictly
    // nearer.
    const int l = nearest(pos, king, enemy_pawn);
    const int window = ctx.score(chosen) - WingMargin;
    CandidatePick pick;
    for (const Move& q : ctx.legal()) {
        if (kind_on(pos, q.from) != 'k' || !quiet(pos, q)) continue;
        const int v = nearest(pos, q.to, enemy_pawn);
        if (v >= l) continue;
        const int f = ctx.score(q);
        if (f < window || ctx.gain_after(q) > SafeGain) continue;
        const int df = std::abs(file_of(q.to) - file_of(enemy_king)), dr = std::abs(rank_of(q.to) - rank_of(enemy_king));
        // Opposition here means the kings stand on the same file or rank, two squares apart.
        const bool opposition = (df == 0 && dr == 2) || (dr == 0 && df == 2);
        // In WingBreak, with the enemy pawn on f5, Kd3 and Ke3 both cut the distance from 3 to 2
        // (+110) and have centrality 5 (+75); the scores 0 and −10 then give 185 against 175, so
        // Kd3 is picked.
        pick.offer(q, WingDistanceWeight * (l - v) + f + WingCentreWeight * centrality(q.to) +
                          (opposition ? WingOpposition : 0));
    }
    return pick.move;
}

namespace {

// No enemy pawn on the pawn's file or a neighbouring one ahead of `from`.
bool is_passed_from(const Position& pos, int from, bool white) {
    const char enemy_pawn = piece_of_side('p', !white);
    for (int sq = 0; sq < 64; ++sq) {
        if (pos.board[sq] != enemy_pawn || std::abs(file_of(sq) - file_of(from)) > 1) continue;
        // An enemy pawn on the same or an adjacent file further up the board than `from` stops the
        // pawn being passed; one level with it does not.
        if (relative_rank(sq, white) > relative_rank(from, white)) return false;
    }
    return true;
}

}  // namespace

Move advance_pawn_before_passive_king(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || !quiet(pos, chosen) || ctx.gives_check(chosen) || !late(pos)) return NoMove;
    const bool white = ctx.white();
    const char mover = kind_on(pos, chosen.from);
    if (mover != 'r' && mover != 'k') return NoMove;
    // A king move onto a square next to an enemy minor piece is not treated as passive.
    if (mover == 'k') {
        for (int sq = 0; sq < 64; ++sq)
            if (square_distance(sq, chosen.to) == 1 && is_enemy_piece(pos.board[sq], white) && is_minor(pos.board[sq]))
                return NoMove;
    }
    const int pieces = piece_count(pos.board);
    // An own queen, or more than four pieces on the board, turns the rule off.
    if (count_letter(pos.board, piece_of_side('q', white)) > 0 || pieces > AdvanceMaxPieces) return NoMove;
    const int enemy_king = last_square(pos, piece_of_side('k', !white));
    const bool pure_pawn_ending = pieces == 0 && enemy_king >= 0;
    const int b = ctx.score(chosen);
    const bool explain = ctx.io.explain;
    CandidatePick pick;
    for (const Move& p : ctx.legal()) {
        if (kind_on(pos, p.from) != 'p' || !quiet(pos, p)) continue;
        const int r = relative_rank(p.to, white);
        if (relative_rank(p.from, white) < AdvanceFromRank || r < AdvanceToRank) continue;
        // In a pure pawn ending, pushes onto squares next to the enemy king are skipped.
        if (pure_pawn_ending && square_distance(p.to, enemy_king) <= 1) continue;
        const bool passed = is_passed_from(pos, p.from, white);
        const int d = ctx.score(p);
        const int e = ctx.gain_after(p);
        if (explain)
            ctx.io.send_line("info string finale pion candidat " + move_to_uci(p) + " score_" + std::to_string(d) +
                                 " passe_" + (passed ? "1" : "0") + " gain_adverse_" + std::to_string(e));
        if (d < b - (passed ? AdvancePassedMargin : AdvanceMargin) || e > SafeGain) continue;
        // A pawn that is not passed and whose opponent gain is exactly SafeGain may only be pushed
        // past the fifth rank.
        if (!passed && e >= SafeGain && r < AdvanceToRank + 1) continue;
        int value = AdvanceRankWeight * r;
        if (passed) {
            const int f = file_of(p.from);
            // Central files weigh most: f = 3 or 4 gives 4 × 300, and f = 0 gives 1 × 300. In the
            // test, e5e6 is worth 700 × 5 + 1200 + clamp(−50) + 300 = 4950.
            value += AdvanceFileWeight * (4 - std::min(std::abs(f - 3), std::abs(f - 4))) +
                     std::clamp(d, b - AdvanceScoreBand, b + AdvanceScoreBand) + AdvancePassedBonus;
        } else {
            value += d;
        }
        pick.offer(p, value);
    }
    return pick.move;
}

Move defend_pawn_attacked_by_king(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || in_check(pos) || !late(pos) || any_queen(pos.board)) return NoMove;
    const bool white = ctx.white();
    const int enemy_king = last_square(pos, piece_of_side('k', !white));
    if (enemy_king < 0) return NoMove;
    // Up to eight own pawns on relative ranks 0–2 that stand next to the enemy king are the
    // targets.
    int targets[8];
    int n = 0;
    const char own_pawn = piece_of_side('p', white);
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == own_pawn && relative_rank(sq, white) <= 2 && square_distance(sq, enemy_king) == 1 && n < 8)
            targets[n++] = sq;
    if (n == 0) return NoMove;
    const int window = ctx.score(chosen) - DefendMargin;
    CandidatePick pick;
    for (const Move& q : ctx.legal()) {
        if (kind_on(pos, q.from) != 'k' || !quiet(pos, q)) continue;
        const int s = ctx.score(q);
        if (s < window) continue;
        // A king move qualifies only if it lands next to at least one target; the chosen move
        // itself may qualify.
        if (std::none_of(targets, targets + n, [&](int t) { return square_distance(q.to, t) <= 1; })) continue;
        // The value is the score minus what the opponent can gain after the move.
        pick.offer(q, s - ctx.gain_after(q));
    }
    return pick.move;
}

Move contain_connected_pawns_move(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || in_check(pos) || !late(pos)) return NoMove;
    if (kind_on(pos, chosen.from) != 'k' || !quiet(pos, chosen)) return NoMove;
    const bool white = ctx.white();
    const char enemy_pawn = piece_of_side('p', !white);
    // These are the files of enemy pawns on our first three relative ranks, at most 16 of them.
    int files[16];
    int n = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == enemy_pawn && relative_rank(sq, white) <= 2 && n < 16) files[n++] = file_of(sq);
    bool pair = false;
    for (int i = 0; i < n && !pair; ++i)
        for (int j = i + 1; j < n && !pair; ++j) pair = std::abs(files[i] - files[j]) <= 1;
    if (!pair) return NoMove;
    const int window = ctx.score(chosen) - ContainMargin;
    CandidatePick pick;
    for (const Move& p : ctx.legal()) {
        if (kind_on(pos, p.from) != 'r' || !ctx.gives_check(p)) continue;
        const int s = ctx.score(p);
        if (s < window || ctx.facts(p).best_enemy_capture_after > SafeGain) continue;
        // Rook checks are ranked by score minus the three-ply capture swing.
        pick.offer(p, s - three_ply_capture_swing(pos, p));
    }
    return pick.move;
}

Move queen_interposition_against_checks(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || kind_on(pos, chosen.from) != 'k') return NoMove;
    // The chosen king move must take a queen or a rook.
    const char taken = kind_on(pos, chosen.to);
    if (taken != 'q' && taken != 'r') return NoMove;
    const bool white = ctx.white();
    const int king = last_square(pos, piece_of_side('k', white));
    const int queen = last_square(pos, piece_of_side('q', !white));
    if (king < 0 || queen < 0) return NoMove;
    // Our king must stand on relative rank 0 or 1, and the enemy queen on rank 0–2.
    if (relative_rank(king, white) > 1 || relative_rank(queen, white) > 2) return NoMove;
    const int n = count_checking_moves(ctx.after(chosen));
    // The rule acts only when the chosen capture leaves the opponent more than five checking
    // moves.
    if (n <= InterposeChecks) return NoMove;
    // The fewest checks left (a count, so its negation ranks the fewest
    // first), then the better evaluation.
    BestPick<std::pair<int, int>> pick;
    for (const Move& p : ctx.legal()) {
        if (kind_on(pos, p.from) != 'q' || !quiet(pos, p)) continue;
        const Position& after = ctx.after(p);
        const int s = count_checking_moves(after);
        if (s > n - InterposeCut) continue;
        // Some enemy capture on the queen's square can be answered there.
        bool defended = false;
        MoveList replies;
        generate_legal(after, replies);
        for (const Move& r : replies) {
            // Only enemy replies landing on the queen's square are examined; the queen counts as
            // defended when some move of ours can then land there too.
            if (r.to != p.to) continue;
            const Position after_reply = position_after_move(after, r);
            MoveList ours;
            generate_legal(after_reply, ours);
            if (std::any_of(ours.begin(), ours.end(), [&](const Move& x) { return x.to == p.to; })) {
                defended = true;
                break;
            }
        }
        if (!defended) continue;
        pick.offer(p, {-s, -ctx.searcher.evaluate(after)});
    }
    return pick.move;
}

Move attack_pawn_chain_base_move(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || kind_on(pos, chosen.from) != 'r') return NoMove;
    // Only kings, pawns and rooks may be on the board.
    for (int sq = 0; sq < 64; ++sq) {
        const char k = piece_kind(pos.board[sq]);
        if (k && k != 'k' && k != 'p' && k != 'r') return NoMove;
    }
    // Both White and Black must still have a rook.
    if (count_letter(pos.board, 'R') == 0 || count_letter(pos.board, 'r') == 0) return NoMove;
    // A capture is refused unless its exchange value is negative.
    if (!quiet(pos, chosen) && ctx.see(chosen) >= 0) return NoMove;
    const char enemy_pawn = piece_of_side('p', !ctx.white());
    const int b = ctx.score(chosen);
    // The chosen move's own chain attack counts towards the bar, so the chosen move can never
    // clear it by 100.
    int best = b + rook_attacks_chain_base(pos, enemy_pawn, chosen);
    const int window = floored(b - ChainMargin);
    Move pick = NoMove;
    for (const Move& q : ctx.legal()) {
        if (kind_on(pos, q.from) != 'r') continue;
        const int h = ctx.score(q);
        if (h < window || ctx.gain_after(q) > SafeGain) continue;
        const int a = rook_attacks_chain_base(pos, enemy_pawn, q);
        // The candidate must attack the chain base (a ≥ 1), and each new pick raises the bar, so
        // later moves must beat it by another 100.
        if (a < 1 || h + a < best + ChainImprovement) continue;
        pick = q;
        best = h + a;
    }
    return pick;
}

namespace {

// king_closer_to_passed_pawns.
constexpr int KingWalkMaxPieces = 3;
// A king move may score up to 700 below the chosen one; the value weighs centrality at 12 per
// step, each step nearer the pawns at 140, and the summed distance to all enemy pawns at 40 per
// square.
constexpr int KingWalkMargin = 700;
constexpr int KingWalkCentre = 12;
constexpr int KingWalkStep = 140;
constexpr int KingWalkDistance = 40;

}  // namespace

Move king_closer_to_passed_pawns(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || kind_on(pos, chosen.from) != 'k' || !quiet(pos, chosen)) return NoMove;
    if (plies_played(pos) < EndgameRulesPly || any_of_kind(pos.board, 'q')) return NoMove;
    if (piece_count(pos.board) > KingWalkMaxPieces) return NoMove;
    const char enemy_pawn = piece_of_side('p', !ctx.white());
    if (count_letter(pos.board, enemy_pawn) == 0) return NoMove;
    // d0 is measured from the chosen move's destination, not from the king's current square.
    const int d0 = nearest(pos, chosen.to, enemy_pawn);
    const int floor = ctx.score(chosen) - KingWalkMargin;
    CandidatePick pick;
    for (const Move& q : ctx.legal()) {
        // The chosen move is excluded, so only a king move that ends strictly nearer is returned.
        if (q == chosen || kind_on(pos, q.from) != 'k' || !quiet(pos, q)) continue;
        const int d = nearest(pos, q.to, enemy_pawn);
        if (d >= d0) continue;
        const int s = ctx.score(q);
        if (s < floor) continue;
        int spread = 0;
        for (int sq = 0; sq < 64; ++sq)
            if (pos.board[sq] == enemy_pawn) spread += square_distance(q.to, sq);
        const int c = std::abs(2 * file_of(q.to) - 7) + std::abs(2 * rank_of(q.to) - 7);
        // In the test, with d0 = dist(f1, a5) = 5, Kd2 is at distance 3 (+280), has centrality 4
        // (+48) and a spread of 3 (−120), so its value is s + 208.
        pick.offer(q, (7 - c / 2) * KingWalkCentre + (d0 - d) * KingWalkStep + s - KingWalkDistance * spread);
    }
    return pick.move;
}

}  // namespace tavofish
