/*
 * Runs an ordered table of move-choice rules over the move already chosen, letting each rule
 * replace it and report the change as a UCI info string. run_sequence walks the SequenceRow
 * entries and checks each row's gates against a shared ChoiceState. It asks the row's proposer for
 * a Proposal, settles it through the RuleContext, then calls the row's fired or silent callback.
 * Those callbacks set ChoiceState flags (material guard, pin or fork, castling, safe activity)
 * that later gates and proposers read. Each row sees the move left by the rows above it, so the
 * order of MainRows decides which rule has the last word.
 */
#include "engine/choice/rule_sequence.h"

#include <string>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/choice/defence_rules.h"
#include "engine/choice/endgame_legal_rules.h"
#include "engine/choice/endgame_root_rules.h"
#include "engine/choice/guard_rules.h"
#include "engine/choice/learned_correction.h"
#include "engine/choice/material_rules.h"
#include "engine/choice/middlegame_rules.h"
#include "engine/choice/move_predicates.h"
#include "engine/choice/rule_context.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// Ranks here are counted by relative_rank from the captured pawn's own side. A pawn capture needs
// the lower rank, a knight or bishop capture the higher one.
constexpr int PawnTakesRank = 4;
constexpr int MinorTakesRank = 5;
// Minor-piece captures pass only while the static exchange value is strictly above this, so -250
// passes and -251 fails. Pawn captures instead need zero or more.
constexpr int MinorTakesWorstSee = -251;

}  // namespace

// Tells whether a forced move is a legal capture, off the a- and h-files, of an enemy pawn far
// advanced toward our side, made by a pawn or a minor piece at an acceptable exchange value. The
// legal list is searched for an equal move so that the generated move is the one tested. A move
// not in the list gives false.
bool is_forced_advanced_pawn_capture(const Position& pos, const Move& forced) {
    if (!is_real_move(forced)) return false;
    Move m = NoMove;
    for (const Move& l : legal_moves(pos))
        if (l == forced) m = l;
    if (m.is_none() || !is_capture(pos, m)) return false;
    const bool white = pos.white_to_move;
    // An en passant capture lands on an empty square and fails here, as does a capture of anything
    // but a pawn.
    if (pos.board[m.to] != piece_of_side('p', !white)) return false;
    if (file_of(m.to) == 0 || file_of(m.to) == 7) return false;
    const int rank = relative_rank(m.to, !white);
    const char mover = piece_kind(pos.board[m.from]);
    if (mover == 'p') return rank >= PawnTakesRank && static_exchange_value(pos, m) >= 0;
    if (mover == 'n' || mover == 'b') return rank >= MinorTakesRank && static_exchange_value(pos, m) > MinorTakesWorstSee;
    // Captures by a rook, queen or king never qualify.
    return false;
}

// Fills only the first {} with the amount, so "abandon de {} cp" with 330 becomes "abandon de 330
// cp". A text without {} is returned unchanged, and {move} is not matched because its braces are
// not adjacent.
std::string row_text(const char* line, int amount) {
    std::string text = line;
    const std::size_t at = text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(amount));
    return text;
}

// Any one gate can skip the row. On a forced move only rows marked AlsoOnForcedMove run. The
// InGroup gate reads group_open, which run_sequence sets just before this call on a row marked
// OpensGroup.
bool row_may_run(const SequenceRow& row, const ChoiceState& state) {
    if (state.forced && !(row.gates & AlsoOnForcedMove)) return false;
    if ((row.gates & NoPinOrForkPlayed) && state.pin_or_fork_played) return false;
    if ((row.gates & NoLearnedCorrection) && state.learned_accepted) return false;
    if ((row.gates & InGroup) && !state.group_open) return false;
    if ((row.gates & AfterSafeActivity) && state.safe_activity_move.is_none()) return false;
    return true;
}

// Applies the rows in order to call.state, whose chosen move is the result. A row can replace the
// move, refuse with a message, or stay silent, and each outcome runs a different callback.
void run_sequence(SequenceCall& call, std::span<const SequenceRow> rows) {
    ChoiceState& state = call.state;
    for (const SequenceRow& row : rows) {
        // Past the choice's deadline the move held so far is played.
        if (call.ctx.out_of_time()) return;
        // An opener decides, before its own gates, whether the following InGroup rows may run:
        // only when the move is not forced and a real move is held. That decision stands until the
        // next opener, even if this row itself is skipped.
        if (row.gates & OpensGroup) state.group_open = !state.forced && is_real_move(state.chosen);
        if (!row_may_run(row, state)) continue;
        // Rows without a proposer, such as the exposure measurement, only run their silent
        // callback.
        if (!row.propose) {
            if (row.silent) row.silent(call);
            continue;
        }
        // The rule replaces the move only on exact values (RuleContext::settle).
        Proposal p;
        if (!call.ctx.settle(state.chosen, [&] {
                p = row.propose(call);
                return p.refused ? NoMove : p.move;
            }))
            p = Proposal{};
        // A refusal keeps the chosen move, sends the alternative line with the amount and still
        // runs fired. The material debt row depends on this to set the material guard.
        if (p.refused) {
            call.ctx.io.send_line(row_text(row.other_line, p.amount));
            if (row.fired) row.fired(call, p);
            continue;
        }
        // With no real move the silent callback runs; for the screen and activity-debt rows it
        // clears the material guard.
        if (!is_real_move(p.move)) {
            if (row.silent) row.silent(call);
            continue;
        }
        // The flagged move is both announced and stored, so later rows see exactly what was
        // reported.
        const Move m = call.ctx.with_flags(p.move);
        // p.other_line selects the row's second message, as the castle-or-pawn row does for a
        // non-castling move.
        std::string text = row_text(p.other_line ? row.other_line : row.line, p.amount);
        // A text holding MovePlace gets the UCI move in its place and is sent as is; otherwise
        // announce receives the text and the move.
        const std::size_t at = text.find(MovePlace);
        if (at == std::string::npos)
            announce(call.ctx, text, m);
        else
            call.ctx.io.send_line(text.replace(at, MovePlace.size(), move_to_uci(m)));
        // The message is sent before the move is stored, and fired runs after, so a fired callback
        // reads the new chosen move.
        state.chosen = m;
        if (row.fired) row.fired(call, p);
    }
}

// ---------------------------------------------------------------------------
// The main sequence
// ---------------------------------------------------------------------------

namespace {

// The material debt row: the mate dangers that outweigh saved material.
constexpr int KingMoveDanger = 10000;
// The material debt proposal is refused when its danger reaches KingMoveDanger while the held move
// is a king move, or reaches MateDanger at all, and only if the held move is less dangerous. With
// the alternative at 20000 and the held move at 5000, a held king move is kept, while a held
// non-king move is replaced because 20000 is below 75000.
constexpr int MateDanger = 75000;

// The material guard is set when the screen, material debt or activity debt rows fire. It is
// cleared when a later development or capture rule replaces the move, and by the silent side of
// the screen and activity-debt rows. propose_losing_capture stands down while it is set.
void clear_material_guard(SequenceCall& call, const Proposal&) { call.state.material_guard_fired = false; }
void set_material_guard(SequenceCall& call, const Proposal&) { call.state.material_guard_fired = true; }
void unset_material_guard(SequenceCall& call) { call.state.material_guard_fired = false; }

// Adapts a rule that takes the context and the held move into a proposer carrying only a move,
// with amount and alternative line left at their defaults.
template <Move (*Rule)(RuleContext&, const Move&)>
Proposal plain(SequenceCall& call) {
    return {Rule(call.ctx, call.state.chosen)};
}

Proposal propose_two_rooks(SequenceCall& call) {
    Proposal p;
    // The rule writes the material given up into amount, which fills the {} of the row's text.
    p.move = two_rooks_recapture_kept(call.ctx, call.state.chosen, p.amount);
    return p;
}

Proposal propose_castle_or_pawn(SequenceCall& call) {
    Proposal p{castle_or_take_advanced_pawn(call.ctx, call.state.chosen)};
    // A real non-castling move selects the advanced-pawn message; castling keeps the first line.
    p.other_line = is_real_move(p.move) && !is_castling_move(call.ctx.pos, p.move);
    return p;
}
// Runs only when the row replaced the move, so the flag is otherwise left as it was. It becomes
// true only for castling, and then the material debt rule stands down.
void castled(SequenceCall& call, const Proposal& p) { call.state.castled_by_rule = !p.other_line; }

// Rows gated NoPinOrForkPlayed, and the material debt rule, stand down from here on.
void pin_or_fork(SequenceCall& call, const Proposal&) { call.state.pin_or_fork_played = true; }

Proposal propose_screen(SequenceCall& call) {
    // chosen_exposure is the value the exposure row measured for the held move.
    return {heavy_piece_screen_kept(call.ctx, call.state.chosen, call.state.chosen_exposure)};
}

// The material debt rule, refused when saving the material walks into a
// mate.
Proposal propose_material_debt(SequenceCall& call) {
    const ChoiceState& s = call.state;
    // Stands down after a pin or fork, a castle by rule, a forced advanced pawn capture or a
    // learned queen rescue.
    if (s.pin_or_fork_played || s.castled_by_rule || s.forced_advanced_pawn_capture || s.learned_queen_rescue)
        return {};
    // No debt is claimed while the held move is still a real reference move.
    if (is_real_move(s.reference) && s.chosen == s.reference) return {};
    Proposal p;
    p.move = material_debt_alternative(call.ctx, s.chosen, p.amount);
    if (!is_real_move(p.move)) return {};
    RuleContext& ctx = call.ctx;
    const int alternative_danger = ctx.danger(p.move);
    // The held move counts as a king move only when it is real and its from-square holds a king.
    const bool king_move = is_real_move(s.chosen) && kind_on(ctx.pos, s.chosen.from) == 'k';
    if (((alternative_danger >= KingMoveDanger && king_move) || alternative_danger >= MateDanger) &&
        ctx.danger(s.chosen) < alternative_danger) {
        // The move is cleared and refused is set, so run_sequence keeps the held move and prints
        // the mate message.
        p.move = NoMove;
        p.refused = true;
    }
    return p;
}

Proposal propose_safe_activity(SequenceCall& call) { return {safe_activity_alternative(call.ctx, call.state.chosen)}; }
// The move is recorded so that the activity-debt row, gated AfterSafeActivity, runs only once this
// row has replaced the move.
void safe_activity(SequenceCall& call, const Proposal& p) { call.state.safe_activity_move = p.move; }

// Uses the same alternative search as the material debt row, without that row's stand-down
// conditions or mate refusal.
Proposal propose_activity_debt(SequenceCall& call) {
    Proposal p;
    p.move = material_debt_alternative(call.ctx, call.state.chosen, p.amount);
    return p;
}

template <Move (*Rule)(Searcher&, const Position&, const Move&)>
Proposal on_searcher(SequenceCall& call) {
    RuleContext& ctx = call.ctx;
    return {Rule(ctx.searcher, ctx.pos, ctx.with_flags(call.state.chosen))};
}

Proposal propose_losing_capture(SequenceCall& call) {
    // While a guard row's replacement is in force, this clock-based rule does not run, so it
    // cannot undo that replacement.
    if (call.state.material_guard_fired) return {};
    Proposal p;
    p.move = losing_capture_refused(call.ctx, call.state.chosen, p.amount);
    return p;
}

// The rule receives the whole ChoiceState, not just the move.
Proposal propose_higher_calculation(SequenceCall& call) { return {higher_calculation_kept(call.ctx, call.state)}; }

// A capture of the queen that wins material, with its exchange value.
Proposal propose_free_queen(SequenceCall& call) {
    // Runs only when the context reports no mate score. A capture equal to the held move is not
    // proposed again.
    if (!call.ctx.no_mate_score()) return {};
    const QueenCapture q = find_free_queen_capture(call.ctx.pos);
    if (!is_real_move(q.move) || q.move == call.state.chosen) return {};
    Proposal p;
    p.move = q.move;
    // The exchange value fills the {} after see_ in the row's text.
    p.amount = q.see;
    return p;
}

Proposal propose_forced_mate_avoided(SequenceCall& call) { return {forced_mate_avoided(call.ctx, call.state.chosen)}; }

}  // namespace

// Each entry gives the rule name, gates, proposer, message, alternative message, fired callback
// and silent callback; the texts are French info strings with {} for an amount. Every row sees the
// move left by those above, and a later replacement overwrites an earlier one. Rows marked
// OpensGroup start a run of InGroup rows that go on only while a real, unforced move is held.
const std::array<SequenceRow, MainRowCount> MainRows = {{
    // Active defence and king safety, with the activity rules among them.
    {RuleName::HeavyPieceTempoDefence, 0, plain<heavy_piece_tempo_defence>,
     "info string defense active: pièce lourde proche du roi attaquée avec tempo par ", nullptr, nullptr, nullptr},
    {RuleName::ForcingChecksDefence, 0, plain<forcing_checks_defence_move>, "info string defense active: menace d echecs forces choisie par ",
     nullptr, nullptr, nullptr},
    {RuleName::RookShuttleAvoided, 0, plain<rook_shuttle_alternative>, "info string finale de tours: navette passive évitée; roi activé par ",
     nullptr, nullptr, nullptr},
    {RuleName::TwoRooksRecaptureKept, 0, propose_two_rooks,
     "info string tactique des deux tours: abandon de recapture de {} cp refuse; liaison preservee par ", nullptr,
     nullptr, nullptr},
    {RuleName::PieceRecaptureBeforeShieldPawn, 0, plain<piece_recapture_before_shield_pawn>,
     "info string securite du roi: reprise par piece preferee au pion du bouclier par ", nullptr, nullptr, nullptr},
    {RuleName::AdvancedPieceExchangeBeforeChase, 0, plain<advanced_piece_exchange_before_chase>,
     "info string activite: piece avancee echangee avant une simple chasse de pion par ", nullptr, nullptr, nullptr},
    {RuleName::CastleOrAdvancedPawn, 0, propose_castle_or_pawn, "info string ouverture: roque prioritaire avant prise de pion par ",
     "info string finale: pion avancé capturé avant une défense passive par ", castled, nullptr},
    {RuleName::ShieldPawnQueenCounterattack, 0, plain<shield_pawn_queen_counterattack>,
     "info string securite du roi: pion du bouclier conserve; contre-attaque de dame par ", nullptr, nullptr, nullptr},
    {RuleName::CastledKingBatteryBlocker, 0, plain<castled_king_battery_blocker>,
     "info string securite du roque: prise materielle refusee devant une batterie dame-tours; bloqueur replie par ",
     nullptr, nullptr, nullptr},
    {RuleName::RooksKeptBeforeCheckingCapture, 0, plain<keep_rooks_instead_of_rook_check_capture>,
     "info string finale lourde: liquidation RxP+ sans gain refusée; tours conservées par ", nullptr, nullptr, nullptr},
    {RuleName::PoisonedWingPawnRefused, 0, plain<poisoned_wing_pawn_refusal>, "info string securite du roi: pion d aile empoisonne refuse; defense par ",
     nullptr, nullptr, nullptr},
    {RuleName::BackAndForthAvoided, 0, plain<back_and_forth_avoided>, "info string activite: aller-retour immediat de piece evite par ", nullptr,
     nullptr, nullptr},
    {RuleName::PinOrForkFirst, NoLearnedCorrection, plain<pin_or_fork_first>,
     "info string activite tactique: clouage ou fourchette joue a la premiere occasion par ", nullptr, pin_or_fork,
     nullptr},
    {RuleName::FirstRankReturnRefused, 0, plain<first_rank_return_refusal>, "info string activite: retour passif sur la premiere rangee refuse par ",
     nullptr, nullptr, nullptr},
    {RuleName::RookBeforeQueenEntry, 0, plain<rook_before_queen_entry>,
     "info string securite active: tour placee devant la case d entree de la dame par ", nullptr, nullptr, nullptr},
    {RuleName::LastRookKept, 0, plain<keep_last_rook_alternative>, "info string contre-jeu final: dernière tour conservée par ", nullptr,
     nullptr, nullptr},
    {RuleName::KingShieldKept, 0, plain<keep_king_shield_alternative>,
     "info string securite du roi finale: avance du bouclier refusee; renfort par ", nullptr, nullptr, nullptr},
    // The exposures are measured once, after the king-safety rules and
    // before the material guards, so that the heavy-piece screen, the
    // material debt and the later review of a learned correction all read
    // the move as the king-safety rules left it.
    {RuleName::ExposureMeasures, AlsoOnForcedMove, nullptr, "", nullptr, nullptr, measure_exposures},
    {RuleName::HeavyPieceScreenKept, AlsoOnForcedMove, propose_screen, "info string securite materielle finale: ecran de piece lourde conserve par ",
     nullptr, set_material_guard, unset_material_guard},
    {RuleName::MaterialDebt, AlsoOnForcedMove, propose_material_debt,
     "info string hierarchie materielle finale: abandon de {} cp refuse; alternative ",
     "info string hierarchie materielle finale refusee: materiel non sauve au prix du mat", set_material_guard,
     nullptr},
    {RuleName::PrematurePawnChase, 0, plain<premature_pawn_chase_alternative>,
     "info string ouverture finale: sécurité matérielle conservée; développement par ", nullptr, clear_material_guard,
     nullptr},
    {RuleName::OfferedPieceTaken, NoPinOrForkPlayed, plain<offered_piece_taken>, "info string materiel concret final: piece adverse offerte prise par ",
     nullptr, clear_material_guard, nullptr},
    {RuleName::AttackedPieceSavedFirst, NoPinOrForkPlayed, plain<save_attacked_piece_first>,
     "info string securite active finale: piece attaquee sauvee avant un tempo lent par ", nullptr,
     clear_material_guard, nullptr},
    {RuleName::SecondPawnTempoRefused, NoPinOrForkPlayed, plain<second_pawn_tempo_refusal>,
     "info string ouverture finale: deuxieme tempo du meme pion refuse; developpement par ", nullptr,
     clear_material_guard, nullptr},
    {RuleName::CentralLiquidationRefused, NoPinOrForkPlayed, plain<avoid_central_liquidation_alternative>,
     "info string ouverture finale: liquidation centrale avec echange des dames et perte du roque refusee; "
     "developpement par ",
     nullptr, clear_material_guard, nullptr},
    {RuleName::FreeCentralPawn, NoPinOrForkPlayed, plain<free_central_pawn_capture>,
     "info string ouverture finale: pion central gratuit pris avant un tempo d aile par ", nullptr,
     clear_material_guard, nullptr},
    {RuleName::BishopPairKept, OpensGroup | InGroup, plain<bishop_pair_keeping_alternative>,
     "info string paire de fous finale: echange volontaire fou contre cavalier refuse; developpement par ", nullptr,
     clear_material_guard, nullptr},
    {RuleName::CastlingBeforeKingWalk, InGroup, plain<castling_instead_of_king_walk>,
     "info string securite du roi finale: marche volontaire du roi central refusee; roque par ", nullptr,
     clear_material_guard, nullptr},
    {RuleName::RookFileUnblocked, InGroup, plain<rook_file_unblocked>,
     "info string activite des tours: colonne bloquee par son propre pion refusee; colonne active par ", nullptr,
     clear_material_guard, nullptr},
    {RuleName::SafeActivity, InGroup | NoLearnedCorrection, propose_safe_activity,
     "info string activite sure: colonne, diagonale ou avant-poste prefere sans dette materielle par ", nullptr,
     safe_activity, nullptr},
    {RuleName::SafeActivityDebt, InGroup | AfterSafeActivity, propose_activity_debt,
     "info string activite refusee: dette materielle de {} cp; alternative ", nullptr, set_material_guard,
     unset_material_guard},
    {RuleName::QueenKeptNearKing, InGroup, plain<keep_queen_near_king_alternative>,
     "info string securite du roi: dame adverse proche; eloignement calme de la dame refuse par ", nullptr,
     clear_material_guard, nullptr},
    // Then the losing capture refused on the clock, the last review of a
    // learned correction, the final material rules, the endgame groups and,
    // last of all, the defence against a forced mate, so that no later rule
    // can undo it.
    {RuleName::LosingCaptureRefused, 0, propose_losing_capture,
     "info string securite materielle pendule: prise perdant {} cp sur une autre ligne refusee; alternative ",
     nullptr, nullptr, nullptr},
    {RuleName::AttackedMinorEvacuatedByCapture, 0, plain<attacked_minor_evacuated_by_capture>,
     "info string tactique: piece mineure attaquee evacuee par capture sure ", nullptr, nullptr, nullptr},
    {RuleName::HigherCalculationKept, 0, propose_higher_calculation, "info string apprentissage refuse: calcul superieur preserve par ", nullptr,
     nullptr, nullptr},
    {RuleName::BishopEdgeRetreatRefused, 0, plain<bishop_edge_retreat_alternative>,
     "info string developpement final: retraite du fou vers le bord refusee; reponse active par ", nullptr, nullptr,
     nullptr},
    {RuleName::FreeQueenCapture, 0, propose_free_queen, "info string hierarchie materielle finale: dame gagnee contre piece par {move} see_{}",
     nullptr, nullptr, nullptr},
    {RuleName::MinorKeptBeforeTwoPawns, AlsoOnForcedMove, plain<minor_kept_before_two_pawns>,
     "info string hierarchie materielle finale: piece mineure conservee avant deux pions par ", nullptr, nullptr,
     nullptr},
    {RuleName::SafeQueenTradeKept, OpensGroup | InGroup, plain<safe_queen_trade_kept>,
     "info string hierarchie materielle finale: echange de dames sur preserve par ", nullptr, nullptr, nullptr},
    {RuleName::QueenCheckWinningMaterial, InGroup, plain<queen_check_winning_material>,
     "info string tactique finale: echec de dame avec gain materiel force par ", nullptr, nullptr, nullptr},
    {RuleName::QueenEndingKingShelter, InGroup, plain<queen_ending_king_shelter_move>, "info string finale de dames finale: abri du roi par ",
     nullptr, nullptr, nullptr},
    {RuleName::InfiltratedQueenRepelled, InGroup, plain<repel_infiltrated_queen_move>,
     "info string securite du roi finale: dame infiltrée repoussee avec tempo par ", nullptr, nullptr, nullptr},
    {RuleName::PieceSavedBeforeKingWalk, InGroup, plain<save_piece_before_king_walk>,
     "info string finale sans dames: piece attaquee sauvee avant marche du roi par ", nullptr, nullptr, nullptr},
    {RuleName::WingBreakDelayed, InGroup, plain<delay_wing_break_alternative>,
     "info string finale de pions: rupture d aile differee; roi actif par ", nullptr, nullptr, nullptr},
    {RuleName::PawnAdvancedBeforePassiveKing, InGroup, plain<advance_pawn_before_passive_king>,
     "info string finale: pion avance avant marche passive du roi par ", nullptr, nullptr, nullptr},
    {RuleName::PawnAttackedByKingDefended, InGroup, plain<defend_pawn_attacked_by_king>,
     "info string finale sans dames: pion attaque par le roi defendu par ", nullptr, nullptr, nullptr},
    {RuleName::ConnectedPawnsContained, InGroup, plain<contain_connected_pawns_move>,
     "info string finale: pions lies proches contenus avec tempo par ", nullptr, nullptr, nullptr},
    {RuleName::KingCloserToPassedPawns, InGroup, plain<king_closer_to_passed_pawns>,
     "info string finale sans dames: roi rapproche des pions passes par ", nullptr, nullptr, nullptr},
    {RuleName::SafeMinorCheckWithTempo, InGroup, plain<safe_minor_check_with_tempo>,
     "info string finale sans dames: echec sur de piece mineure avec tempo par ", nullptr, nullptr, nullptr},
    {RuleName::KingInFrontOfProtectedPasser, InGroup, plain<king_in_front_of_protected_passer>,
     "info string finale sans dames: roi devant le pion passe protege par ", nullptr, nullptr, nullptr},
    {RuleName::PieceKeptWithCounterplay, InGroup, plain<piece_kept_with_counterplay>,
     "info string finale sans dames: piece conservee avec contre-jeu contre le pion passe par ", nullptr, nullptr,
     nullptr},
    {RuleName::FreePawnBeforeCalmPush, InGroup, plain<free_pawn_before_calm_push>,
     "info string hierarchie materielle finale: pion gratuit pris avant une poussee calme par ", nullptr, nullptr,
     nullptr},
    {RuleName::CaptureCheckQueenForkAvoided, InGroup, plain<avoid_capture_check_queen_fork>,
     "info string securite du roi finale: prise avec echec puis contre-fourchette de dame par ", nullptr, nullptr,
     nullptr},
    {RuleName::PawnNearPromotionCaptured, InGroup, plain<pawn_near_promotion_captured>,
     "info string finale: pion proche de la promotion capture sans delai par ", nullptr, nullptr, nullptr},
    {RuleName::PawnStopsKnightFork, InGroup, plain<pawn_stop_knight_fork_alternative>,
     "info string securite materielle finale: pion maintenu pour interdire la fourchette de cavalier par ", nullptr,
     nullptr, nullptr},
    {RuleName::ShieldPawnKeptInQueenEnding, InGroup, plain<keep_shield_pawn_queen_ending>,
     "info string finale de dames: pion bouclier conserve devant le roi adverse par ", nullptr, nullptr, nullptr},
    {RuleName::DeflectionCheckWinsQueen, InGroup, plain<deflection_check_wins_queen>,
     "info string tactique finale: echec de deviation puis prise forcee de la dame par ", nullptr, nullptr, nullptr},
    {RuleName::LastShieldPawnKept, InGroup, plain<keep_king_shield_alternative>,
     "info string securite du roi ultime: pion du bouclier conserve; roi deplace par ", nullptr, nullptr, nullptr},
    {RuleName::OpeningDevelopment, InGroup | NoPinOrForkPlayed, on_searcher<opening_development_alternative>,
     "info string ouverture finale: cavalier roi, fou roi puis petit roque par ", nullptr, nullptr, nullptr},
    {RuleName::PawnCaptureBeforeSeventhRankPush, InGroup, on_searcher<safe_pawn_capture_instead_of_push>,
     "info string ouverture finale: pion adverse pris avant poussee prematuree en septieme par ", nullptr, nullptr,
     nullptr},
    {RuleName::QueenInterpositionAgainstChecks, InGroup, plain<queen_interposition_against_checks>,
     "info string securite du roi finale: dame interposee pour eteindre le reseau d echecs par ", nullptr, nullptr,
     nullptr},
    {RuleName::ActiveRookCheckKept, InGroup, plain<active_rook_check_kept>,
     "info string autorite du calcul finale: echec actif de tour conserve par ", nullptr, nullptr, nullptr},
    {RuleName::LastMinorKept, OpensGroup | InGroup, plain<keep_last_minor_alternative>,
     "info string finale sans dames: echange de la derniere piece mineure refuse en deficit; piece conservee par ",
     nullptr, nullptr, nullptr},
    {RuleName::RookTradeRaceRefused, InGroup, plain<rook_trade_race_refused>,
     "info string finale de tours: liquidation vers une course de pions perdante refusee; tour conservee par ",
     nullptr, nullptr, nullptr},
    {RuleName::ActiveRookBeforeKingWalk, InGroup, plain<active_rook_before_king_walk>,
     "info string finale de tours: tour active avec tempo preferee a une marche egale du roi par ", nullptr, nullptr,
     nullptr},
    {RuleName::MinorCaptureAllowingQueenCheckRefused, OpensGroup | InGroup, plain<refuse_minor_capture_allowing_queen_check>,
     "info string calcul force: prise mineure ouvrant un echec de dame refusee par ", nullptr, nullptr, nullptr},
    {RuleName::ForcedQueenActivity, InGroup, plain<forced_queen_activity>,
     "info string securite du roi: activite forcee de la dame avant coup mineur passif par ", nullptr, nullptr,
     nullptr},
    {RuleName::AdvancedPassedPawnBlockaded, InGroup, plain<blockade_advanced_passed_pawn>, "info string finale: pion barrage du passe avance defendu par ",
     nullptr, nullptr, nullptr},
    {RuleName::CheckBeforePromotionRace, InGroup, plain<check_before_promotion_race>,
     "info string finale: echec avec tempo avant course de promotion par ", nullptr, nullptr, nullptr},
    {RuleName::PieceOfferForStrongerAttack, InGroup, plain<piece_offer_for_stronger_attack>,
     "info string calcul force: piece offerte pour degager une attaque plus rentable par ", nullptr, nullptr, nullptr},
    {RuleName::DoubleStepEnPassantRefused, InGroup, plain<double_step_en_passant_refused>,
     "info string structure: double poussee donnant une prise en passant et un pion passe refusee par ", nullptr,
     nullptr, nullptr},
    {RuleName::DefensiveMinorPreferred, InGroup, plain<defensive_minor_preferred>,
     "info string defense critique: piece mineure defensive preferee au redeploiement decoratif par ", nullptr,
     nullptr, nullptr},
    {RuleName::PawnChainBaseAttacked, InGroup, plain<attack_pawn_chain_base_move>,
     "info string finale de tours: base de la chaine de pions attaquee de cote par ", nullptr, nullptr, nullptr},
    // Runs on an imposed move too; skipped with the group when the chosen
    // move is not valid (it needs a valid move itself).
    {RuleName::ForcedMateAvoided, AlsoOnForcedMove, propose_forced_mate_avoided,
     "info string autorite tactique finale: mat force adverse evite ou retarde; defense ", nullptr, nullptr, nullptr},
}};

}  // namespace tavofish
