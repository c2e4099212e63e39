/*
 * Runs the phases of the final choice that come before its main sequence, and holds the rules they
 * use. run_early_phases walks EarlyRows, then ClockPressureRows only after an interrupted search.
 * It then hands the learned correction's proposal to review_learned_correction inside
 * RuleContext::settle, restoring the chosen move when settle fails. reentering_rule separately
 * tries a fixed list of seven rules in order and returns the first real move with its announcement
 * line. The rules only return moves; the review writes the ChoiceState and sends its own lines.
 */
#include "engine/choice/early_phases.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/judges/king_safety_moves.h"
#include "engine/board/movegen.h"
#include "engine/judges/safety.h"
#include "engine/choice/choice_state.h"
#include "engine/choice/guard_rules.h"
#include "engine/choice/learned_correction.h"
#include "engine/choice/learned_correction_late.h"
#include "engine/choice/rule_context.h"
#include "engine/choice/rule_predicates.h"
#include "engine/knowledge/bishop_pair.h"
#include "engine/knowledge/centre_pawns.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/opening_development.h"

namespace tavofish {

namespace {

using learned::kind_of_mover;
using learned::manhattan;
using learned::takes_pawn;

// Root moves within this much of the first score are near-equal.
constexpr int NearFirst = 45;

// The first root move's score is the reference for the near-equal tests; the root list must not be
// empty here.
int first_score(RuleContext& ctx) { return ctx.roots().front().score; }

// ---------------------------------------------------------------------------
// Re-entering rules
// ---------------------------------------------------------------------------

}  // namespace

Move defensive_capture_over_decorative_check(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Runs only after an interrupted search.
    if (!ctx.result.interrupted || !has_choice(ctx, chosen)) return NoMove;
    if (kind_of_mover(pos, chosen) != 'q' || !quiet(pos, chosen) || !ctx.gives_check(chosen)) return NoMove;
    const bool white = ctx.white();
    const int king = find_piece_square(pos, piece_of_side('k', white));
    const int queen = learned::last_piece_square(pos, piece_of_side('q', !white));
    // Our king and the last enemy queen found both stand on our first two ranks, so that queen is
    // inside our camp.
    const bool near = king >= 0 && queen >= 0 && relative_rank(king, white) <= 1 && relative_rank(queen, white) <= 1;
    // The check must take our queen farther from our king by Manhattan distance.
    if (!near || manhattan(chosen.from, king) >= manhattan(chosen.to, king)) return NoMove;

    const RootMove* top = ctx.top_root();
    if (const RootMove* listed = ctx.root_entry(chosen); listed && top && !(top->move == chosen)) {
        const Move t = ctx.with_flags(top->move);
        // A top move that outscores the check by 120 or more and safely wins a pawn worth at least
        // 100 by exchange is played at once.
        if (top->score - listed->score >= 120 && takes_pawn(pos, t) && ctx.see(t) >= 100 &&
            ctx.gain_after(t) <= SafeGain)
            return top->move;
    }
    CandidatePick pick;
    // Otherwise legal moves, not root moves, supply a bishop capture of a pawn on the c- to
    // f-files that wins 100 by exchange, creates a pin and stays safe, ranked by tactic_score plus
    // the exchange value.
    for (const Move& m : ctx.legal()) {
        if (kind_of_mover(pos, m) != 'b' || !takes_pawn(pos, m) || file_of(m.to) < 2 || file_of(m.to) > 5) continue;
        const int see = ctx.see(m);
        if (see < 100 || ctx.gain_after(m) > SafeGain) continue;
        const MoveFacts& f = ctx.facts(m);
        if (!f.creates_pin || f.best_enemy_capture_after > SafeGain) continue;
        pick.offer(m, tactic_score(f) + see);
    }
    return pick.move;
}

Move minor_piece_kept_before_two_pawns(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Fires for a non-checking knight or bishop capture of a pawn on a square where an enemy pawn
    // can take back.
    if (!is_real_move(chosen) || !is_capture(pos, chosen) || ctx.gives_check(chosen)) return NoMove;
    const char k = kind_of_mover(pos, chosen);
    if ((k != 'n' && k != 'b') || !takes_pawn(pos, chosen)) return NoMove;
    if (!learned::pawn_can_take_on_destination(ctx, chosen)) return NoMove;
    // Any quiet root move up to 700 below the chosen move is preferred; the highest score wins.
    const int low = ctx.base(chosen) - 700;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        if (rm.move == chosen || rm.score < low || !quiet(pos, ctx.with_flags(rm.move))) continue;
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

Move queen_trade_into_doubled_pawns(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!ctx.result.interrupted || !has_choice(ctx, chosen) || in_check(pos)) return NoMove;
    if (kind_of_mover(pos, chosen) != 'q' || !quiet(pos, chosen)) return NoMove;
    const bool white = ctx.white();
    const int sq = chosen.to;
    const Position& after = ctx.after(chosen);
    // doubled holds when the opponent has a legal queen recapture on the queen's destination, and
    // we then have a pawn recapture there that leaves two or more of our pawns on that file.
    const bool doubled = some_legal_move(after, [&](const Move& r) {
        if (!recaptures_with(after, r, sq, 'q')) return false;
        const Position traded = position_after_move(after, r);
        return some_legal_move(traded, [&](const Move& back) {
            if (!recaptures_with(traded, back, sq, 'p')) return false;
            const Position end = position_after_move(traded, back);
            return pawns_on_file(end.board, file_of(sq), piece_of_side('p', white)) >= 2;
        });
    });
    if (!doubled) return NoMove;
    // A safe quiet pawn move within 200 of the chosen move replaces the queen move.
    const int low = ctx.base(chosen) - 200;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move m = ctx.with_flags(rm.move);
        if (rm.score < low || kind_of_mover(pos, m) != 'p' || !quiet(pos, m) || ctx.gain_after(m) > SafeGain) continue;
        pick.offer(rm.move, rm.score);
    }
    return pick.move;
}

namespace {

using ReenteringRule = Move (*)(RuleContext&, const Move&);

struct ReenteringRow {
    ReenteringRule rule;
    const char* line;
};

// Tried in this order by reentering_rule; the first rule to return a real move wins, so an earlier
// row shadows the later ones.
const std::array<ReenteringRow, 7> ReenteringRows = {{
    {defensive_capture_over_decorative_check,
     "info string calcul prioritaire: prise defensive supérieure au check décoratif par "},
    {queen_line_opening_move, "info string tactique finale: ligne liberee sur la dame par "},
    {queen_ending_king_shelter_move, "info string finale de dames: roi soustrait aux echecs par "},
    {advanced_pawn_capture_move, "info string calcul prioritaire: pion adverse avancé neutralisé par "},
    {bishop_edge_retreat_alternative,
     "info string developpement: retraite du fou vers le bord refusee; reponse active par "},
    {minor_piece_kept_before_two_pawns,
     "info string hierarchie materielle: piece mineure conservee avant deux pions par "},
    {queen_trade_into_doubled_pawns,
     "info string structure de pions: echange volontaire des dames avec pions doubles refuse par "},
}};

}  // namespace

Reentry reentering_rule(SequenceCall& call) {
    // A re-entered call carries its move imposed: the phases before the main
    // sequence never run twice in one decision.
    assert(!call.state.forced);
    for (const ReenteringRow& row : ReenteringRows) {
        // The deadline is checked before each rule; once past it an empty Reentry comes back.
        if (call.ctx.out_of_time()) return {};
        const Move m = row.rule(call.ctx, call.state.chosen);
        // The winning move is returned with its flags and its row's line.
        if (is_real_move(m)) return {call.ctx.with_flags(m), row.line};
    }
    return {};
}

// ---------------------------------------------------------------------------
// Early and clock-pressure rules
// ---------------------------------------------------------------------------

Move checking_sacrifice_refused(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Only after an interrupted search, for a capture with check that loses 100 or more by
    // exchange.
    if (!ctx.result.interrupted || !has_choice(ctx, chosen) || !ctx.no_mate_score()) return NoMove;
    if (!is_capture(pos, chosen) || !ctx.gives_check(chosen) || ctx.see(chosen) > -100) return NoMove;
    const int first = first_score(ctx);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        // Candidates lie within 45 of the first root score.
        if (rm.move == chosen || rm.score < ScoreFloor || first - rm.score > NearFirst) continue;
        const Move m = ctx.with_flags(rm.move);
        const bool capture = is_capture(pos, m);
        if (capture && ctx.see(m) < -80) continue;
        // A candidate may let the opponent win at most 199 afterwards.
        if (ctx.gain_after(m) > 199) continue;
        // A capture gains twice its positive exchange value: an exchange value of 150 adds 300 to
        // the score and the opening bonus.
        pick.offer(rm.move, rm.score + opening_move_bonus(pos, m) + (capture ? 2 * std::max(ctx.see(m), 0) : 0));
    }
    return pick.move;
}

namespace {

// Distance from the centre on the doubled board: |2 file - 7| + |2 rank - 7|.
int doubled_centre_distance(int sq) { return std::abs(2 * file_of(sq) - 7) + std::abs(2 * rank_of(sq) - 7); }

// The sum of the two opening tempo penalties; a candidate may not exceed the chosen move's, and
// the review compares it too.
int tempo_penalty(const Position& pos, const Move& m) {
    return premature_move_before_castling_penalty(pos, m) + undeveloped_pawn_chase_penalty(pos, m);
}

// Only kings, pawns and rooks, with a rook on each side.
bool plain_rook_ending(const Board& b) {
    bool white_rook = false, black_rook = false;
    for (char p : b) {
        const char k = piece_kind(p);
        // Any knight, bishop or queen rules the ending out.
        if (k == 'n' || k == 'b' || k == 'q') return false;
        if (p == 'R') white_rook = true;
        if (p == 'r') black_rook = true;
    }
    return white_rook && black_rook;
}

}  // namespace

Move calm_threat_reduced(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Plain rook endings are left alone.
    if (!has_choice(ctx, chosen) || plain_rook_ending(pos.board) || !ctx.no_mate_score()) return NoMove;
    const int a = ctx.threat_after(chosen);
    // The chosen move must let the opponent threaten 300 or more, and must not be a sound capture.
    if (a < 300 || is_sound_capture(pos, chosen)) return NoMove;
    const char kind = kind_of_mover(pos, chosen);
    // A queen safely taking a pawn that wins 100 by exchange is not second-guessed.
    if (kind == 'q' && takes_pawn(pos, chosen) && ctx.see(chosen) >= 100 && ctx.gain_after(chosen) <= SafeGain)
        return NoMove;
    if (ctx.gives_check(chosen) || ctx.facts(chosen).has_follow_up) return NoMove;
    const int base = ctx.base(chosen);
    const int g = ctx.gain_after(chosen);
    const int penalty = tempo_penalty(pos, chosen);
    // A threat of 350 allows candidates 250, any threat of 399 or more allows 299; a gain of 50
    // after the chosen move allows 130, a gain below 21 allows 100.
    const int threat_bound = a < 399 ? a - 100 : 299;
    const int gain_bound = g < 21 ? 100 : g + 80;
    // The window lies 180 below the base, or 250 when the search stopped below depth 9.
    const int low = floored(base - 180 - (ctx.result.info.depth < 9 ? 70 : 0));
    const bool minor = kind == 'n' || kind == 'b';
    const bool chosen_quiet = quiet(pos, chosen);
    const bool blocks_check = opening_check_blocked_by_minor(pos, chosen) > 0;
    const bool keeps_pair = attacked_bishop_retreats_keeping_pair(pos, chosen) > 0;
    const bool central_push = kind == 'p' && chosen_quiet && file_of(chosen.from) >= 2 && file_of(chosen.from) <= 5 &&
                              central_pawn_advance_score(pos, chosen) > 0;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        if (rm.move == chosen || rm.score < low) continue;
        const Move m = ctx.with_flags(rm.move);
        const bool same_square = m.from == chosen.from;
        // Another move of the same knight or bishop must stay within 80. A quiet one that scores
        // no better yet ends two or more steps farther out on the doubled board is skipped; there
        // each centre square counts 2 (d4: 1 + 1) and a corner 14.
        if (minor && same_square) {
            if (rm.score < base - 80) continue;
            if (chosen_quiet && quiet(pos, m) && rm.score <= base &&
                doubled_centre_distance(m.to) >= doubled_centre_distance(chosen.to) + 2)
                continue;
        }
        // A check block must be answered by a check block, and a pair-keeping bishop retreat by
        // another retreat of the same piece.
        if (blocks_check && opening_check_blocked_by_minor(pos, m) <= 0) continue;
        if (keeps_pair && same_square && attacked_bishop_retreats_keeping_pair(pos, m) <= 0) continue;
        // No candidate may cost more tempo than the chosen move.
        if (tempo_penalty(pos, m) > penalty) continue;
        // Against a central push, a pawn move for which learned::rook_file holds must be within 80
        // of the base.
        if (central_push && kind_of_mover(pos, m) == 'p' && learned::rook_file(m.from) && rm.score < base - 80) continue;
        const int t = ctx.threat_after(m);
        // The candidate must bring the threat down to threat_bound and allow no more than
        // gain_bound; half its remaining threat comes off its score.
        if (t > threat_bound || ctx.gain_after(m) > gain_bound) continue;
        pick.offer(rm.move, rm.score - t / 2);
    }
    return pick.move;
}

Move queen_trade_deficit_refused(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Only when the assessment marks a queen trade as unwelcome and the chosen move offers one
    // without threatening mate in one.
    if (!has_choice(ctx, chosen) || !ctx.no_mate_score() || !ctx.assessment().queen_trade_unwelcome) return NoMove;
    if (!offers_queen_trade(pos, chosen) || ctx.threatens_mate_in_one(chosen)) return NoMove;
    // The floor of -28749, less 250, keeps the window at or above -28999.
    const int low = std::max(ctx.base(chosen), -28749) - 250;
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        if (rm.move == chosen || rm.score < low) continue;
        const Move m = ctx.with_flags(rm.move);
        // Candidates offer no queen trade and stay safe; half their threat is deducted.
        if (offers_queen_trade(pos, m) || ctx.gain_after(m) > SafeGain) continue;
        pick.offer(rm.move, rm.score - ctx.threat_after(m) / 2);
    }
    return pick.move;
}

Move losing_push_avoided(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || kind_of_mover(pos, chosen) != 'p' || !quiet(pos, chosen) || chosen.promotion)
        return NoMove;
    if (ctx.gives_check(chosen) || ctx.threatens_mate_in_one(chosen) || move_leaves_hanging_piece(pos, chosen))
        return NoMove;
    // The push must let the opponent win 80 or more.
    if (ctx.gain_after(chosen) < 80 || !ctx.no_mate_score()) return NoMove;
    const int first = first_score(ctx);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        // Candidates lie within 45 of the first score and concede at most 79, just under the 80
        // that condemns the push.
        if (rm.move == chosen || first - rm.score > NearFirst || ctx.gain_after(rm.move) > 79) continue;
        const Move m = ctx.with_flags(rm.move);
        pick.offer(rm.move, rm.score + opening_move_bonus(pos, m) + development_bonus(pos, m));
    }
    return pick.move;
}

Move king_brought_to_safety(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    if (!has_choice(ctx, chosen) || !is_opening_phase(pos) || !quiet(pos, chosen) || chosen.promotion) return NoMove;
    if (ctx.gives_check(chosen) || ctx.threatens_mate_in_one(chosen) || !ctx.no_mate_score()) return NoMove;
    const int depth = ctx.result.info.depth;
    // The margin shrinks as the search deepens: 500 below depth 4, 300 at depth 4, 45 from depth 5
    // on.
    const int margin = depth < 4 ? 500 : depth == 4 ? 300 : NearFirst;
    // find_safe_castling_move returns the root list's end when no castling fits.
    const auto it = find_safe_castling_move(ctx.roots(), first_score(ctx), margin, ctx.searcher, pos);
    return it == ctx.roots().end() ? NoMove : it->move;
}

Move redeployment_avoided(RuleContext& ctx, const Move& chosen_move) {
    const Move chosen = ctx.with_flags(chosen_move);
    const Position& pos = ctx.pos;
    // Fires when the chosen move carries a positive repeated-minor-move penalty, unless it blocks
    // an opening check or gives check.
    if (!has_choice(ctx, chosen) || repeated_minor_move_penalty(pos, chosen) <= 0) return NoMove;
    if (opening_check_blocked_by_minor(pos, chosen) != 0 || ctx.gives_check(chosen) || !ctx.no_mate_score())
        return NoMove;
    const int first = first_score(ctx);
    CandidatePick pick;
    for (const RootMove& rm : ctx.roots()) {
        const Move m = ctx.with_flags(rm.move);
        const int d = development_bonus(pos, m);
        const int o = opening_move_bonus(pos, m);
        // Candidates must develop or earn an opening bonus, repeat no minor move, trail the first
        // score by at most 300 and stay safe.
        if (d < 1 && o < 1) continue;
        if (repeated_minor_move_penalty(pos, m) > 0 || first - rm.score > 300 || ctx.gain_after(m) > SafeGain) continue;
        pick.offer(rm.move, d + o + rm.score);
    }
    return pick.move;
}

namespace {

template <Move (*Rule)(RuleContext&, const Move&)>
Proposal when_valid(SequenceCall& call) {
    // No rule runs once no move is held; otherwise the rule's move, NoMove included, becomes the
    // proposal.
    if (!is_real_move(call.state.chosen)) return {};
    return {Rule(call.ctx, call.state.chosen)};
}

}  // namespace

// Each row names its rule, wraps it in when_valid and carries its announcement line.
const std::array<SequenceRow, 4> EarlyRows = {{
    {RuleName::CheckingSacrificeRefused, 0, when_valid<checking_sacrifice_refused>,
     "info string securite pendule: sacrifice avec echec refuse; alternative ", nullptr, nullptr, nullptr},
    {RuleName::EarlyBishopPairKept, 0, when_valid<bishop_pair_keeping_alternative>,
     "info string paire de fous: echange volontaire fou contre cavalier refuse; developpement par ", nullptr, nullptr,
     nullptr},
    {RuleName::EarlyCastlingBeforeKingWalk, 0, when_valid<castling_instead_of_king_walk>,
     "info string securite du roi: marche volontaire du roi central refusee; roque par ", nullptr, nullptr, nullptr},
    {RuleName::PawnTensionKept, 0, when_valid<keep_pawn_tension_alternative>,
     "info string structure de pions: redressement des pions doubles adverses refuse; tension conservee par ", nullptr,
     nullptr, nullptr},
}};

// Used only after an interrupted search (run_early_phases).
const std::array<SequenceRow, 8> ClockPressureRows = {{
    {RuleName::ClockSafeCaptureFirst, 0, when_valid<safe_capture_first>, "info string hierarchie materielle pendule: prise sûre prioritaire ",
     nullptr, nullptr, nullptr},
    {RuleName::ClockFragileMinorMove, 0, when_valid<fragile_minor_move_alternative>,
     "info string securite pendule: saut de piece mineure tactiquement fragile; alternative ", nullptr, nullptr,
     nullptr},
    {RuleName::ClockPrematurePawnChase, 0, when_valid<premature_pawn_chase_alternative>,
     "info string securite pendule: chasse de pion prématurée; développement par ", nullptr, nullptr, nullptr},
    {RuleName::CalmThreatReduced, 0, when_valid<calm_threat_reduced>,
     "info string securite pendule: menace tactique calme adverse réduite; alternative ", nullptr, nullptr, nullptr},
    {RuleName::QueenTradeDeficitRefused, 0, when_valid<queen_trade_deficit_refused>,
     "info string strategie pendule: échange des dames refusé avec déficit; alternative ", nullptr, nullptr, nullptr},
    {RuleName::LosingPushAvoided, 0, when_valid<losing_push_avoided>, "info string securite pendule: poussée de pion perdante évitée par ",
     nullptr, nullptr, nullptr},
    {RuleName::KingBroughtToSafety, 0, when_valid<king_brought_to_safety>, "info string securite pendule: roi mis en sécurité par ", nullptr,
     nullptr, nullptr},
    {RuleName::RedeploymentAvoided, 0, when_valid<redeployment_avoided>, "info string securite pendule: redéploiement évité par ", nullptr,
     nullptr, nullptr},
}};

// ---------------------------------------------------------------------------
// The review of the learned correction
// ---------------------------------------------------------------------------

void review_learned_correction(SequenceCall& call) {
    RuleContext& ctx = call.ctx;
    ChoiceState& state = call.state;
    const Position& pos = ctx.pos;
    // Cleared first, so a review that finds no proposal leaves neither a stale reference nor an
    // acceptance.
    state.reference = NoMove;
    state.learned_accepted = false;
    const Move proposal = learned_correction_move(ctx, state.chosen, &state.reference);
    if (!is_real_move(proposal)) return;
    const Move x = ctx.with_flags(state.chosen);
    const Move p = ctx.with_flags(proposal);
    const int a = ctx.base(x);
    const RootMove* listed = ctx.root_entry(p);
    // A proposal missing from the root list takes the chosen move's base as its score, so it never
    // trails the chosen move by score.
    const int c = listed ? listed->score : a;
    const char xk = kind_of_mover(pos, x), pk = kind_of_mover(pos, p);

    const bool same_as_reference = is_real_move(state.reference) && p == state.reference;
    // pawn_trade_fix excuses replacing a pawn capture that concedes more than 199 with a safe
    // knight or bishop capture of a pawn that does not lose by exchange.
    const bool pawn_trade_fix = xk == 'p' && takes_pawn(pos, x) && (pk == 'n' || pk == 'b') && takes_pawn(pos, p) &&
                                ctx.gain_after(x) > 199 && ctx.gain_after(p) <= SafeGain && ctx.see(p) >= 0;
    const bool defends_zone = pk != 'p' && !in_check(pos) && move_defends_king_zone(pos, p) > 0;
    bool queen_pawn_grab = false;
    // Both are queen moves, the chosen one quiet and the proposal a pawn capture winning 100; it
    // counts when the chosen move exposes 800 or more and the proposal at most 200.
    if (xk == 'q' && pk == 'q' && quiet(pos, x) && takes_pawn(pos, p) && ctx.see(p) >= 100) {
        const int w = std::max({ctx.facts(x).best_enemy_capture_after, ctx.gain_after(x), ctx.threat_after(x)});
        queen_pawn_grab = w >= 800 && std::max(ctx.gain_after(p), ctx.facts(p).best_enemy_capture_after) <= 200;
    }
    const RootMove* top = ctx.top_root();
    bool decorative_check = false;
    if (top) {
        const Move t = ctx.with_flags(top->move);
        const char tk = kind_of_mover(pos, t);
        const char taken = learned::captured_kind(pos, t);
        // The top root move is a minor piece taking a minor piece, the proposal a quiet queen
        // check with no mate threat, the top outscores it by 60 or more and loses at most 40 by
        // exchange.
        decorative_check = (tk == 'n' || tk == 'b') && (taken == 'n' || taken == 'b') && pk == 'q' && quiet(pos, p) &&
                           ctx.facts(p).gives_check && !ctx.facts(p).threatens_mate && top->score - c >= 60 &&
                           ctx.see(t) >= -40;
    }
    const bool excuse = same_as_reference || pawn_trade_fix;
    const bool deep_deficit = c <= -100 && a >= -25 && !excuse && !queen_pawn_grab;
    // small_gap is false only when a is at least 150, c is not negative and a - c is 150 or more:
    // a = 400 and c = 200 make a large gap.
    const bool small_gap = a < 150 || c < 0 || a - c < 150;
    const bool profitable_capture = is_capture(pos, x) && ctx.see(x) >= 0 && c < a - 120 && !excuse;
    const bool queen_capture =
        learned::captured_kind(pos, x) == 'q' && ctx.see(x) >= -40 && a >= c && !same_as_reference;
    // The search keeps authority over a proposal more than 64 below the chosen move, unless the
    // proposal is the reference, defends the king's zone, is a queen pawn grab or a king move.
    bool calculation_authority = !same_as_reference && !defends_zone && !queen_pawn_grab && c < a - 64 && pk != 'k';
    if (calculation_authority) {
        const int dx = ctx.danger(x);
        // It also yields when the chosen move carries a danger of 10000 or more that the proposal
        // lowers without giving check.
        if (dx >= 10000 && ctx.danger(p) < dx && !ctx.gives_check(p)) calculation_authority = false;
    }

    const auto refuse = [&](const char* why) { ctx.io.send_line(std::string("info string apprentissage refuse: ") + why); };
    // The branches are tried in order and the first that holds decides; the first and third play
    // the top root move, the last plays the proposal and the others keep the chosen move.
    if (decorative_check) {
        state.chosen = ctx.with_flags(top->move);
        refuse("prise de piece mineure avant echec decoratif");
    } else if (calculation_authority) {
        refuse("autorite du calcul tactique preservee");
    } else if (pk == 'p' && c < a && !same_as_reference && !pawn_trade_fix && !defends_zone) {
        // A pawn proposal scoring below the chosen move gives way to the search's top move when
        // there is one.
        if (top) state.chosen = ctx.with_flags(top->move);
        refuse("meilleur coup du calcul preserve");
    } else if (deep_deficit || profitable_capture || queen_capture || (!excuse && !queen_pawn_grab && !small_gap)) {
        // Example: a = 0 and c = -150 is a deep deficit unless an excuse or a queen pawn grab
        // applies.
        refuse("avantage calcule preserve");
    } else if (tempo_penalty(pos, p) > tempo_penalty(pos, x)) {
        refuse("tempo de developpement preserve");
    } else if (king_cover_pawn_push_score(pos, p) + f_g_pawn_push_near_king_penalty(pos, p) >
               king_cover_pawn_push_score(pos, x) + f_g_pawn_push_near_king_penalty(pos, x)) {
        refuse("bouclier du roi preserve");
    } else {
        state.chosen = p;
        announce(ctx, "info string apprentissage: faute tactique ou défense passive évitée par ", p);
        state.learned_accepted = true;
    }
}

void run_early_phases(SequenceCall& call) {
    assert(!call.state.forced);
    run_sequence(call, EarlyRows);
    // The clock-pressure rows run only after an interrupted search.
    if (call.ctx.result.interrupted) run_sequence(call, ClockPressureRows);
    // Past the deadline the review is skipped and the move the rows left stands.
    if (call.ctx.out_of_time()) return;
    // The review plays its proposal or the top root move only on exact
    // values (RuleContext::settle); without them it keeps the move and the
    // correction's reference, and says nothing.
    ChoiceState& state = call.state;
    // Snapshot of the state as the rows left it.
    const ChoiceState before = state;
    if (!call.ctx.settle(before.chosen, [&] {
            // Each run of the callback starts from the snapshot, so one run never builds on
            // another's changes.
            state = before;
            review_learned_correction(call);
            return state.chosen;
        })) {
        // When settle fails the chosen move returns to the snapshot's and the acceptance is
        // cleared; the reference the review found stays.
        state.chosen = before.chosen;
        state.learned_accepted = false;
    }
}

}  // namespace tavofish
