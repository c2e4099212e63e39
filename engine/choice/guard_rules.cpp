/*
 * Guard rules that each take the move the search chose and, when it fits a known bad pattern, may
 * put forward another move. A non-move result means "keep the chosen move". Each rule first
 * normalises the chosen move through the context and returns early on its gates. It then scans the
 * search's root moves (or, in places, every legal move) and drops those scoring too far below
 * `ctx.base(chosen)`, with that threshold passed through `floored`. Survivors are offered to a
 * picker together with a value, and the picker's move is returned. The shared helpers at the end
 * are plain functions of a position, used by these rules and by callers elsewhere.
 */
#include "engine/choice/guard_rules.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "engine/judges/assessment.h"
#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/look_ahead.h"
#include "engine/judges/material_loss.h"
#include "engine/board/movegen.h"
#include "engine/judges/safety.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_predicates.h"
#include "engine/knowledge/centre_pawns.h"
#include "engine/knowledge/move_heuristic.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/opening_development.h"
#include "engine/knowledge/pawn_levers.h"

namespace tavofish {

namespace {

// A quiet move that leaves an enemy piece hanging for this much already
// has a purpose of its own.
constexpr int PurposefulThreat = 300;
// Mate dangers up to a mate by checks against a king still at home pass;
// the worst two (mate in one, a mate by checks) do not.
constexpr int TolerableDanger = 74999;

// safe_capture_first: how far below the chosen move a capture may score,
// wider at shallow depth where the scores are rougher.
constexpr int ShallowCaptureMargin = 140;
// From depth 9 on, only the narrower margin applies. For example, a base of 50 admits captures
// down to -90 at depth 8 but only down to -10 at depth 9, before flooring.
constexpr int DeepCaptureMargin = 60;
constexpr int DeepSearchDepth = 9;
// When the chosen move's own `score_candidate` reaches this value, a capture is considered only if
// its own candidate score is not negative.
constexpr int ForcingCandidateScore = 9000;
// The chosen move's threat must beat the capture's SEE by at least this much to keep the chosen
// move. For example, a 400 threat against a SEE of 300 does; a SEE of 330 does not.
constexpr int ThreatOverCapture = 80;

// A pawn move may score up to 300 below the chosen move; afterwards the opponent's best capture
// may win at most 300.
constexpr int QueenLineMargin = 300;
constexpr int QueenLineEnemyGain = 300;

// queen_ending_king_shelter_move.
constexpr int QueenEndingPly = 40;
// Counted over both sides: the rule runs only with at most four pieces other than kings and pawns
// on the board.
constexpr int QueenEndingMaxPieces = 5;
constexpr int KingBranchMargin = 300;
constexpr int KingBranchCheckCost = 25;
constexpr int QuietQueenScoreWindow = 120;
constexpr int ShelterGainNeeded = 4;
constexpr int FallbackMargin = 800;
// In the fallback, a king move with equal shelter and equal checks must beat the best safety score
// by more than 20.
constexpr int SafetyScoreStep = 20;

// advanced_pawn_capture_move.
constexpr int AdvancedPawnRank = 4;
constexpr int PawnTakesMargin = 220;
constexpr int PawnTakesEnemyGain = 200;
// A base of -300 or less counts as losing: only then may a minor piece take, and only above it
// does a chosen move's threat count.
constexpr int LosingBaseBound = -300;
constexpr int MinorTakesMargin = 300;
constexpr int MinorTakesWorstSee = -250;
constexpr int AdvancedPawnRankValue = 60;

// bishop_edge_retreat_alternative.
constexpr int BishopStepMargin = 200;
constexpr int PawnAnswerMargin = 400;
constexpr int PawnAnswerOwnGain = 200;
// Magnitude of the assessment's king shelter above which the pawn-answer branch is skipped, when
// the dominant factor is 1.
constexpr int PawnAnswerShelter = 39;

constexpr int BishopPairMargin = 120;
constexpr int BishopPairSee = 40;
constexpr int CastlingMargin = 240;
constexpr int PawnTensionMargin = 110;

// fragile_minor_move_alternative: a knight or bishop move is fragile when a
// pawn recapture line costs 80 or the opponent wins 180 at once; the margin
// a safer move may fall below it grows with that risk.
constexpr int FragileRecaptureLoss = 80;
constexpr int FragileGain = 180;
constexpr int FragileSmallRisk = 140;
constexpr int FragileSmallMargin = 180;
constexpr int FragileLargeRisk = 320;
constexpr int FragileRiskSlack = 40;
constexpr int FragileLargeMargin = 360;
constexpr int FragileCaptureSee = -80;

// premature_pawn_chase_alternative: the margin, and the wider one when the
// clock cut the search short (its scores are then less trustworthy).
constexpr int ChaseMargin = 240;
constexpr int ChaseClockMargin = 900;
constexpr int ChaseCastlingBonus = 120;

// A queen capture counts as free only when its SEE is 300 or more.
constexpr int FreeQueenSee = 299;
// Castling may lower the static evaluation by at most 80.
constexpr int CastlingEvaluationDrop = 80;
// A rook or queen capture that gives check may have a SEE as low as -100.
constexpr int CheckingCaptureLoss = -100;
// Floor of `development_bonus` for any knight or bishop leaving its home square.
constexpr int MinDevelopmentBonus = 40;

// Some own rook, bishop or queen of `after` sees `queen` along a line that
// `q` opened: at least one square between them, all empty, q's from-square
// among them.
bool opens_line_onto(const Position& after, const Move& q, int queen, bool white) {
    // Scans the board for own sliders. Each one must lie on a line the kind can move along, at
    // least two squares from the queen, with every square between them empty and the vacated
    // from-square among them.
    for (int sq = 0; sq < 64; ++sq) {
        const char p = after.board[sq];
        if (!is_own_piece(p, white)) continue;
        const char k = piece_kind(p);
        if (k != 'r' && k != 'b' && k != 'q') continue;
        const int df = file_of(queen) - file_of(sq), dr = rank_of(queen) - rank_of(sq);
        const bool straight = df == 0 || dr == 0;
        const bool diagonal = std::abs(df) == std::abs(dr);
        if (!((k == 'r' && straight) || (k == 'b' && diagonal) || (k == 'q' && (straight || diagonal)))) continue;
        // Adjacent pieces have no square between them, so no move could have opened a line between
        // them.
        if (square_distance(sq, queen) < 2) continue;
        // Unit step from the slider toward the queen. Straightness or diagonality is already
        // checked, so the walk lands exactly on the queen. For example, a rook on 0 and a queen on
        // 32 gives dr=4, df=0, step 8, and the walk visits 8, 16 and 24.
        const int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
        bool clear = true, through_from = false;
        for (int s = sq + step; s != queen; s += step) {
            // The queen's square ends the walk, so only the squares strictly between can block.
            if (after.board[s]) clear = false;
            if (s == q.from) through_from = true;
        }
        if (clear && through_from) return true;
    }
    return false;
}

// Counts every non-empty square holding neither a king nor a pawn, for both colours together.
int pieces_besides_kings_and_pawns(const Board& b) {
    return int(std::count_if(b.begin(), b.end(), [](char p) {
        const char k = piece_kind(p);
        return p && k != 'k' && k != 'p';
    }));
}

}  // namespace

// ---------------------------------------------------------------------------
// A sound capture first
// ---------------------------------------------------------------------------

Move safe_capture_first(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    // Fewer than two root moves leaves nothing to switch to, and a mate score in the result keeps
    // the search's choice.
    if (!is_real_move(chosen) || ctx.root_count() < 2 || !ctx.no_mate_score()) return NoMove;
    if (is_sound_capture(ctx.pos, chosen) || ctx.gives_check(chosen) || ctx.threatens_mate_in_one(chosen))
        return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    const CriticalAssessment& a = ctx.assessment();
    // Used only by the forcing filter below; the capture's own ranking uses root scores.
    const int s = score_candidate(ctx.searcher.eval, ctx.pos, chosen, f, a);
    const int margin = ctx.result.info.depth < DeepSearchDepth ? ShallowCaptureMargin : DeepCaptureMargin;
    const int threshold = floored(ctx.base(chosen) - margin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& q = rm.move;
        // Only other root moves within the margin that are themselves sound captures of a minor or
        // heavy piece.
        if (q == chosen || rm.score < threshold || !is_sound_capture(ctx.pos, q)) continue;
        if (s >= ForcingCandidateScore && score_candidate(ctx.searcher.eval, ctx.pos, q, ctx.facts(q), a) < 0) continue;
        const int e = ctx.see(q);
        // The chosen move's own threat outweighs the capture unless it
        // leaves us open to a real counter-capture.
        if (f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= e + ThreatOverCapture &&
            ctx.gain_after(chosen) <= SafeGain)
            continue;
        // Half of a positive SEE is added on top of the root score, so a capture scoring 30 with
        // SEE 300 is offered at 180. A negative SEE adds nothing.
        pick.offer(q, rm.score + std::max(e, 0) / 2);
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// A pawn move that opens a line onto the enemy queen
// ---------------------------------------------------------------------------

Move queen_line_opening_move(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    if (!is_real_move(chosen) || in_check(ctx.pos) || !ctx.no_mate_score()) return NoMove;
    const bool white = ctx.white();
    // The enemy queen's square. Without an enemy queen the rule has nothing to aim at.
    const int queen = find_piece_square(ctx.pos, piece_of_side('q', !white));
    if (queen < 0) return NoMove;
    // Diagnostic output only; it reports the queen square when explanations are on.
    if (ctx.io.explain)
        ctx.io.send_line("info string apprentissage degagement: dame adverse en " + std::to_string(queen));
    const int threshold = floored(ctx.base(chosen) - QueenLineMargin);
    CandidatePick pick;
    for (const Move& q : ctx.legal()) {
        // Only quiet, non-promoting pawn moves other than the chosen one are tried.
        if (q == chosen || is_capture(ctx.pos, q) || q.promotion || kind_on(ctx.pos, q.from) != 'p') continue;
        // A legal move the search did not list has no score to fall short of.
        const RootMove* rm = ctx.root_entry(q);
        if (rm && rm->score < threshold) continue;
        const Position& after = ctx.after(q);
        // After the move the queen must be attacked, and by a slider whose line passed through the
        // pawn's old square.
        if (!is_square_attacked(after, queen, white) || !opens_line_onto(after, q, queen, white)) continue;
        // The candidate must carry no more danger than the chosen move.
        if (ctx.danger(q) > ctx.danger(chosen)) continue;
        if (ctx.io.explain) ctx.io.send_line("info string apprentissage degagement candidat " + move_to_uci(q));
        const MoveFacts& f = ctx.facts(q);
        if (f.best_enemy_capture_after > QueenLineEnemyGain) continue;
        // Value: the non-negative gain we could take if the opponent passed, plus the move's score
        // and its tactic score.
        pick.offer(q, std::max(f.best_own_capture_after_null, 0) + ctx.score(q) + tactic_score(f));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// A sheltering king move in a queen ending
// ---------------------------------------------------------------------------

Move queen_ending_king_shelter_move(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Only a quiet move from ply 40 on.
    if (!is_real_move(chosen) || is_capture(pos, chosen) || plies_played(pos) < QueenEndingPly) return NoMove;
    const char mover = kind_on(pos, chosen.from);
    const bool white = ctx.white();
    if (mover != 'q' && mover != 'k') return NoMove;
    if (find_piece_square(pos, piece_of_side('q', !white)) < 0) return NoMove;
    // Few pieces left, the enemy queen present, and a queen or king moving: a queen ending in the
    // sense of this rule.
    if (pieces_besides_kings_and_pawns(pos.board) >= QueenEndingMaxPieces) return NoMove;

    // The chosen move's score and shelter are the baselines every king move is measured against.
    const int c = ctx.score(chosen);
    const int k0 = king_pawn_shelter_after_move(pos, white, chosen);
    const MoveFacts& f0 = ctx.facts(chosen);
    std::vector<Move> king_moves;
    // Quiet king moves other than the chosen one, shared by all three branches below.
    for (const Move& q : ctx.legal())
        if (kind_on(pos, q.from) == 'k' && !is_capture(pos, q) && !(q == chosen)) king_moves.push_back(q);

    if (mover == 'q') {
        // A quiet queen move in a balanced position: a king move that
        // shelters clearly better.
        if (ctx.gives_check(chosen) || std::abs(ctx.search_score()) > QuietQueenScoreWindow) return NoMove;
        // The best shelter, then the higher score.
        BestPick<std::pair<int, int>> pick;
        for (const Move& q : king_moves) {
            const int k = king_pawn_shelter_after_move(pos, white, q);
            // Only king moves that shelter strictly better are offered.
            if (k <= k0) continue;
            pick.offer(q, {k, ctx.score(q)});
        }
        // The winner must gain at least 4 shelter. For example, k0 = 2 and a best of 5 gains 3, so
        // the chosen move stands.
        return !pick.empty() && pick.value.first >= k0 + ShelterGainNeeded ? pick.move : NoMove;
    }

    // King branch: a king step that leaves an enemy piece to take.
    if (!(f0.leaves_opponent_piece_hanging && f0.best_own_capture_after_null >= PurposefulThreat)) {
        CandidatePick pick;
        for (const Move& q : king_moves) {
            const int s = ctx.score(q);
            // A king move may score at most 300 below the chosen one.
            if (s < c - KingBranchMargin) continue;
            const MoveFacts& f = ctx.facts(q);
            if (!f.leaves_opponent_piece_hanging || f.best_own_capture_after_null < PurposefulThreat ||
                f.best_enemy_capture_after > SafeGain)
                continue;
            // Each checking reply costs 25. A move scoring 10 that leaves 400 to take and allows
            // two checks is offered at 10 + 400 - 50 = 360.
            pick.offer(q, s + f.best_own_capture_after_null - KingBranchCheckCost * checking_replies_after_move(pos, q));
        }
        if (!pick.empty()) return pick.move;
    }

    // Fallback: more shelter, then fewer checks, then a clearly safer king.
    int best_k = k0, best_e = checking_replies_after_move(pos, chosen), best_s = king_move_safety_score(ctx, chosen);
    Move best = NoMove;
    for (const Move& q : king_moves) {
        // A much wider margin (800) than the king branch, since shelter outranks score here.
        if (ctx.score(q) < c - FallbackMargin) continue;
        const int k = king_pawn_shelter_after_move(pos, white, q);
        const int e = checking_replies_after_move(pos, q);
        const int s = king_move_safety_score(ctx, q);
        // Ordered by more shelter, then fewer checking replies, then a safety score higher by more
        // than 20.
        if (k > best_k || (k == best_k && e < best_e) || (k == best_k && e == best_e && s > best_s + SafetyScoreStep)) {
            best = q;
            best_k = k;
            best_e = e;
            best_s = s;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Take an advanced enemy pawn
// ---------------------------------------------------------------------------

Move advanced_pawn_capture_move(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // A quiet, non-checking chosen move, not in check, with at least one other root move and no
    // mate score.
    if (!is_real_move(chosen) || ctx.root_count() < 2 || in_check(pos) || is_capture(pos, chosen)) return NoMove;
    if (ctx.gives_check(chosen) || !ctx.no_mate_score()) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    if (f.threatens_mate) return NoMove;
    const int base = ctx.base(chosen);
    // A chosen move that is not already losing and leaves a piece hanging for 300 or more keeps
    // its purpose.
    if (base >= LosingBaseBound + 1 && f.leaves_opponent_piece_hanging &&
        f.best_own_capture_after_null >= PurposefulThreat)
        return NoMove;
    const bool white = ctx.white();
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        // Only root captures of an enemy pawn scoring at least `ScoreFloor`.
        if (p == chosen || rm.score < ScoreFloor || pos.board[p.to] != piece_of_side('p', !white)) continue;
        const int file = file_of(p.to);
        const int g = relative_rank(p.to, !white);
        // The pawn must stand on rank 4 or beyond from its own side, and on files 1 to 6, so
        // edge-file pawns are never taken.
        if (g < AdvancedPawnRank || file < 1 || file > 6) continue;
        const int e = ctx.see(p);
        const int h = ctx.gain_after(p);
        const char capturer = kind_on(pos, p.from);
        // A pawn may take when the exchange does not lose, the opponent's best gain afterwards is
        // at most 200, and the move scores within 220 of the base.
        const bool by_pawn = capturer == 'p' && e >= 0 && h <= PawnTakesEnemyGain && rm.score >= base - PawnTakesMargin;
        // A knight or bishop may take only when the base is already losing and the pawn is past
        // rank 4, with a SEE of at least -250 and a score within 300.
        const bool by_minor = base <= LosingBaseBound && g != AdvancedPawnRank && (capturer == 'b' || capturer == 'n') &&
                              e >= MinorTakesWorstSee && rm.score >= base - MinorTakesMargin;
        if (!by_pawn && !by_minor) continue;
        // For example, a pawn takes on rank 5 with SEE 100, root score 20 and no enemy gain: 100 +
        // 300 + 20 - 0 = 420.
        pick.offer(p, std::max(e, MinorTakesWorstSee) + AdvancedPawnRankValue * g + rm.score - h / 2);
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// No bishop retreat to the edge
// ---------------------------------------------------------------------------

Move bishop_edge_retreat_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || is_capture(pos, chosen) || kind_on(pos, chosen.from) != 'b') return NoMove;
    const int from_file = file_of(chosen.from), to_file = file_of(chosen.to);
    // Files are numbered 0 to 7, so only a bishop stepping from file 1 to 0 or from 6 to 7 counts
    // as an edge retreat.
    if (!((from_file == 1 && to_file == 0) || (from_file == 6 && to_file == 7))) return NoMove;
    const bool white = ctx.white();
    const int base = ctx.base(chosen);
    auto central_file = [](int sq) { return file_of(sq) >= 2 && file_of(sq) <= 5; };

    // An attacked bishop: a central square for the same bishop instead.
    if (is_square_attacked(pos, chosen.from, !white)) {
        CandidatePick pick;
        for (const RootMove& rm : ctx.roots()) {
            const Move& q = rm.move;
            // The same bishop, quietly, onto files 2 to 5, within 200 of the base.
            if (q == chosen || q.from != chosen.from || is_capture(pos, q) || !central_file(q.to)) continue;
            if (rm.score < base - BishopStepMargin) continue;
            pick.offer(q, rm.score);
        }
        return pick.move;
    }

    // A pawn step that leaves an enemy piece hanging, unless the king's
    // shelter dominates the position.
    const CriticalAssessment& a = ctx.assessment();
    if (!(a.dominant_factor == 1 && std::abs(a.king_shelter) > PawnAnswerShelter)) {
        const int threshold = floored(base - PawnAnswerMargin);
        CandidatePick pick;
        for (const RootMove& rm : ctx.roots()) {
            const Move& q = rm.move;
            // Quiet single-square pawn pushes only (a distance of 8), within 400 of the base.
            if (q == chosen || is_capture(pos, q) || kind_on(pos, q.from) != 'p' || std::abs(q.to - q.from) != 8)
                continue;
            if (rm.score < threshold) continue;
            const MoveFacts& f = ctx.facts(q);
            // The push must leave an enemy piece hanging for at least 200 and let the opponent
            // take no more than `SafeGain`.
            if (!f.leaves_opponent_piece_hanging || f.best_own_capture_after_null < PawnAnswerOwnGain ||
                f.best_enemy_capture_after > SafeGain)
                continue;
            if (ctx.gain_after(q) > SafeGain || ctx.line_loss(q) > LineLossBound) continue;
            // Our threat counts twice, less what the opponent can take. For example, a score of 0,
            // a threat of 300 and an enemy capture of 50 give 550.
            pick.offer(q, rm.score + 2 * f.best_own_capture_after_null - f.best_enemy_capture_after);
        }
        if (!pick.empty()) return pick.move;
    }

    // A corner rook to a central file without an own pawn: the emptiest file.
    const int first_rank = white ? 0 : 7;
    // The fewest pieces on the file (a count, so its negation ranks the
    // fewest first), then the higher score.
    BestPick<std::pair<int, int>> pick;
    for (const Move& r : ctx.legal()) {
        if (kind_on(pos, r.from) != 'r' || is_capture(pos, r)) continue;
        // Only a rook on file 0 or 7 of its own first rank, moving quietly onto files 2 to 5.
        if (rank_of(r.from) != first_rank || (file_of(r.from) != 0 && file_of(r.from) != 7) || !central_file(r.to))
            continue;
        if (pawns_on_file(pos.board, file_of(r.to), piece_of_side('p', white)) > 0) continue;
        int count = 0;
        // Every occupied square on the target file counts, of both colours. The rook starts on an
        // edge file, so it is not counted itself.
        for (int rank = 0; rank < 8; ++rank) count += pos.board[make_square(file_of(r.to), rank)] != 0;
        pick.offer(r, {-count, ctx.score(r)});
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// Keep the bishop pair
// ---------------------------------------------------------------------------

Move bishop_pair_keeping_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || ctx.root_count() < 2 || in_check(pos) || !ctx.no_mate_score()) return NoMove;
    // Only a non-promoting capture of a knight by a bishop.
    if (!is_capture(pos, chosen) || chosen.promotion) return NoMove;
    if (kind_on(pos, chosen.from) != 'b' || kind_on(pos, chosen.to) != 'n') return NoMove;
    const bool white = ctx.white();
    // Both sides must still hold two bishops, so the exchange would give up our pair while theirs
    // stays.
    if (count_letter(pos.board, piece_of_side('b', white)) < 2 || count_letter(pos.board, piece_of_side('b', !white)) < 2)
        return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    // A checking or mate-threatening capture, or one winning more than 40 by SEE, stands.
    if (f.gives_check || f.threatens_mate || f.see > BishopPairSee) return NoMove;
    const Position& after = ctx.after(chosen);
    const MoveVector replies = legal_moves(after);
    // The rule applies only if the opponent can recapture with a bishop.
    if (!bishop_recapture_exists(replies, after, chosen)) return NoMove;

    const int threshold = floored(ctx.base(chosen) - BishopPairMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        // Quiet, non-promoting alternatives within 120 of the base.
        if (p == chosen || is_capture(pos, p) || p.promotion || rm.score < threshold) continue;
        // The alternative must let the opponent gain no more than `SafeGain` and carry a mate
        // danger no worse than `TolerableDanger`.
        if (ctx.gain_after(p) > SafeGain || ctx.danger(p) > TolerableDanger) continue;
        pick.offer(p, rm.score + opening_move_bonus(pos, p) + development_bonus(pos, p));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// Castle instead of walking the king
// ---------------------------------------------------------------------------

Move castling_instead_of_king_walk(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Only in the opening phase, not in check, with another root move available.
    if (!is_real_move(chosen) || ctx.root_count() < 2 || in_check(pos) || !is_opening_phase(pos)) return NoMove;
    if (is_capture(pos, chosen) || chosen.promotion || is_castling_move(pos, chosen) || !ctx.no_mate_score()) return NoMove;
    const bool white = ctx.white();
    // Squares run rank by rank from 0, so 4 and 60 are the kings' starting squares for White and
    // Black.
    const int home = white ? 4 : 60;
    // The chosen move must take the king off its home square.
    if (chosen.from != home || pos.board[home] != piece_of_side('k', white)) return NoMove;
    const MoveFacts& f = ctx.facts(chosen);
    if (f.gives_check || f.threatens_mate ||
        (f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= PurposefulThreat))
        return NoMove;
    const int threshold = floored(ctx.base(chosen) - CastlingMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        // Any castling root move within 240 of the base, not exposing material, and with tolerable
        // danger.
        if (!is_castling_move(pos, rm.move) || rm.score < threshold) continue;
        if (ctx.gain_after(rm.move) > SafeGain || ctx.danger(rm.move) > TolerableDanger) continue;
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// Keep the pawn tension
// ---------------------------------------------------------------------------

Move keep_pawn_tension_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    if (!is_real_move(chosen)) return NoMove;
    const Position& pos = ctx.pos;
    // No mate-score gate: undoubling the opponent's pawns is a structural
    // gift whatever the score says.
    const int a = pawn_capture_lets_enemy_undouble(pos, chosen);
    if (a <= 0 || ctx.root_count() < 2 || ctx.gives_check(chosen) || ctx.threatens_mate_in_one(chosen)) return NoMove;
    // The margin widens by that amount. For example, a base of 40 and a = 30 give a threshold of
    // 40 - 30 - 110 = -100.
    const int threshold = floored(ctx.base(chosen) - a - PawnTensionMargin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        // Only quiet, non-promoting moves of the same pawn, which here means pushing it instead of
        // capturing.
        if (p == chosen || p.from != chosen.from || kind_on(pos, p.from) != 'p' || is_capture(pos, p) || p.promotion)
            continue;
        if (rm.score < threshold || ctx.gain_after(p) > SafeGain) continue;
        pick.offer(p, rm.score + 2 * central_pawn_advance_score(pos, p));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// No fragile minor-piece move
// ---------------------------------------------------------------------------

Move fragile_minor_move_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!is_real_move(chosen) || ctx.root_count() < 2 || is_capture(pos, chosen) || chosen.promotion) return NoMove;
    // A checking move stays when the evaluation is -300 or lower.
    if (ctx.gives_check(chosen) && ctx.evaluation() < LosingBaseBound + 1) return NoMove;
    if (ctx.threatens_mate_in_one(chosen) || !ctx.no_mate_score() || !is_minor(pos.board[chosen.from])) return NoMove;
    // The chosen minor move is fragile when a pawn recapture line costs 80 or more, or the larger
    // of that cost and the opponent's gain reaches 180.
    const int d = minor_move_pawn_recapture_loss(pos, chosen);
    const int x = std::max(d, ctx.gain_after(chosen));
    if (d < FragileRecaptureLoss && x < FragileGain) return NoMove;
    // An alternative may expose as much as the chosen move does, and never less than `SafeGain`.
    const int bound = std::max(x, SafeGain);
    // The more the chosen move risks, the further below it a safe move may score.
    const int margin = x < FragileSmallRisk ? FragileSmallMargin : x < FragileLargeRisk ? x + FragileRiskSlack
                                                                                         : FragileLargeMargin;
    const int threshold = floored(ctx.base(chosen) - margin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        if (p == chosen || rm.score < threshold) continue;
        // Captures are allowed only with a SEE of -80 or better.
        if (is_capture(pos, p) && ctx.see(p) < FragileCaptureSee) continue;
        // An alternative must not itself lose 80 or more to a pawn recapture.
        if (ctx.gain_after(p) > bound || minor_move_pawn_recapture_loss(pos, p) >= FragileRecaptureLoss) continue;
        pick.offer(p, rm.score + opening_move_bonus(pos, p) + development_bonus(pos, p) + move_heuristic_score(pos, p) +
                          4 * central_pawn_advance_score(pos, p));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// No premature pawn chase
// ---------------------------------------------------------------------------

Move premature_pawn_chase_alternative(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    if (!is_real_move(chosen) || ctx.root_count() < 2 || !ctx.no_mate_score()) return NoMove;
    const Position& pos = ctx.pos;
    // A positive penalty marks the chosen move as chasing with a pawn before development.
    const int b = undeveloped_pawn_chase_penalty(pos, chosen);
    if (b <= 0 || ctx.gives_check(chosen) || ctx.threatens_mate_in_one(chosen)) return NoMove;
    // An interrupted search leaves rougher scores, so alternatives may fall 900 rather than 240
    // below the chosen move.
    const int margin = ctx.result.interrupted ? ChaseClockMargin : ChaseMargin;
    const int threshold = floored(ctx.base(chosen) - margin);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move& p = rm.move;
        // An alternative must carry a smaller chase penalty than the chosen move.
        if (p == chosen || rm.score < threshold || undeveloped_pawn_chase_penalty(pos, p) >= b) continue;
        const int l = development_bonus(pos, p);
        const bool castles = is_castling_move(pos, p);
        // It must develop a piece or castle.
        if (l <= 0 && !castles) continue;
        if (ctx.facts(p).best_enemy_capture_after > SafeGain || ctx.gain_after(p) > SafeGain) continue;
        // For example, a castling move with no development bonus, root score 10 and a threat of 90
        // against us: 0 + 120 + 10 - 30, plus the opening bonus.
        pick.offer(p, l + (castles ? ChaseCastlingBonus : 0) + rm.score - ctx.threat_after(p) / 3 +
                          opening_move_bonus(pos, p));
    }
    return pick.move;
}

// ---------------------------------------------------------------------------
// Shared operations
// ---------------------------------------------------------------------------

QueenCapture find_free_queen_capture(const Position& pos) {
    QueenCapture best;
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& m : moves) {
        // Only legal captures landing on a queen.
        if (kind_on(pos, m.to) != 'q' || !is_capture(pos, m)) continue;
        const int see = static_exchange_value(pos, m);
        // The SEE must be at least 300 and strictly above the best so far, so on equal SEE the
        // earlier move is kept.
        if (see <= FreeQueenSee || (!best.move.is_none() && see <= best.see)) continue;
        // A queen is no gift when taking it lets the opponent mate at once.
        if (!find_mate_in_one(position_after_move(pos, m)).is_none()) continue;
        best = {m, see};
    }
    // When no capture qualifies, the default-constructed result is returned.
    return best;
}

std::vector<RootMove>::const_iterator find_safe_castling_move(const std::vector<RootMove>& roots, int top,
                                                              int margin, Searcher& searcher,
                                                              const Position& pos) {
    // Walks the root moves in order and returns the first qualifying castling move, or
    // `roots.end()`.
    for (auto it = roots.begin(); it != roots.end(); ++it) {
        // Only castling moves scoring within `margin` of `top`.
        if (!is_real_move(it->move) || !is_castling_move(pos, it->move) || top - it->score > margin) continue;
        Move legal = NoMove;
        // Takes the matching move from the legal list, so the move played is the legal generator's
        // own version of it.
        for (const Move& l : legal_moves(pos))
            if (l == it->move) legal = l;
        if (legal.is_none()) continue;
        const Position after = position_after_move(pos, legal);
        // Castling must not leave a capture worth more than `SafeGain` for the opponent.
        if (best_capture_gain(after) > SafeGain) continue;
        // After the move the other side is to move, so the after-move evaluation is negated to
        // compare with the mover's evaluation before it.
        if (-searcher.evaluate(after) < searcher.evaluate(pos) - CastlingEvaluationDrop) continue;
        return it;
    }
    return roots.end();
}

bool is_sound_capture(const Position& pos, const Move& m) {
    // En passant and captures that are not real moves are excluded, as are any captures of a pawn.
    if (!is_real_move(m) || !is_capture(pos, m) || (m.flags & MoveEnPassant)) return false;
    const char target = kind_on(pos, m.to);
    if (target != 'n' && target != 'b' && target != 'r' && target != 'q') return false;
    const int see = static_exchange_value(pos, m);
    // A check counts in the capture's favour only when the exchange loses material.
    return is_sound_exchange(target, see, see < 0 && gives_check(pos, m));
}

bool is_sound_exchange(char captured_kind, int see, bool gives_check) {
    switch (captured_kind) {
        case 'n':
        case 'b': return see >= 0;
        // A heavy piece taken with check may cost up to a pawn: the check
        // keeps the initiative.
        case 'r':
        // For example, a rook taken with check at SEE -100 passes, and at -101 it fails.
        case 'q': return see >= 0 || (see >= CheckingCaptureLoss && gives_check);
        default: return false;
    }
}

// True when a queen move lands on a square where an enemy queen can take it with a legal reply.
bool offers_queen_trade(const Position& pos, const Move& m) {
    if (!is_real_move(m) || kind_on(pos, m.from) != 'q') return false;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    return std::any_of(replies.begin(), replies.end(),
                       [&](const Move& r) { return r.to == m.to && kind_on(after, r.from) == 'q'; });
}

// Only quiet, non-promoting moves of a knight or bishop still on its starting square earn a bonus.
int development_bonus(const Position& pos, const Move& m) {
    if (!is_real_move(m) || is_capture(pos, m) || m.promotion) return 0;
    const char p = pos.board[m.from];
    const bool white = is_white_piece(p);
    // XOR with 56 mirrors the rank, so Black's squares compare with White's. For example, a black
    // knight on 62 maps to 6.
    const int home = white ? m.from : m.from ^ 56;  // the square seen from White's side
    const bool knight_home = piece_kind(p) == 'n' && (home == 1 || home == 6);
    const bool bishop_home = piece_kind(p) == 'b' && (home == 2 || home == 5);
    if (!knight_home && !bishop_home) return 0;
    // No bonus for moving to an edge file or onto one's own back rank.
    if (file_of(m.to) == 0 || file_of(m.to) == 7 || relative_rank(m.to, white) == 0) return 0;
    // The largest of the opening bonus, the late-development bonus and 40.
    return std::max({opening_move_bonus(pos, m), late_minor_development_bonus(pos, m), MinDevelopmentBonus});
}

// A capture, promotion, check, move leaving an enemy piece hanging, or threat of mate in one.
bool is_forcing_move(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return false;
    if (is_capture(pos, m) || m.promotion) return true;
    return gives_check(pos, m) || move_leaves_hanging_piece(pos, m) || move_threatens_mate_in_one(pos, m);
}

}  // namespace tavofish
