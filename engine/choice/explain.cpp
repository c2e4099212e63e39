/*
 * Builds the French "info string" lines of the explain report and sends them through the ChoiceIo
 * sink. The before-search path evaluates and assesses the position and detects its motifs. It then
 * builds one record per legal move from the move-fact analysis and the judges, sorts the records
 * by tactic score and prints the best explain_top. The after-search path prints the first
 * explain_top root moves with their bound signs, then the chosen move with its root entry's score
 * and line, or the search's own when the move has no entry. Both paths return at once when
 * io.explain is off, so nothing is computed then.
 */
#include "engine/choice/explain.h"

#include <algorithm>

#include "engine/judges/king_safety_moves.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/mate_patterns.h"
#include "engine/knowledge/move_heuristic.h"

namespace tavofish {

namespace {

// Indexed by the assessment's dominant factor through dominant_factor_name, which clamps to 0..5:
// a factor of 6 reads "evolution" and -1 reads "aucun".
constexpr std::string_view DominantFactorNames[] = {"aucun", "roi", "materiel", "apres_echange_dames",
                                                    "structure_pions", "evolution"};

// Tactic scores below this are not worth ordering: they get the floor.
constexpr int HopelessTactic = -2500;
// Equal to 24 x -2500. A score of exactly -2500 passes the threshold test in explain_order_value,
// yet its product lands on this same floor, so the order value has no jump at the threshold.
constexpr int HopelessOrder = -60000;
constexpr int OrderPerTactic = 24;
// Reached by 24 x 7500, so every tactic score of 7500 or more gets this same order value.
constexpr int OrderCap = 180000;

// The tags of the facts' flags, in field order; a flag without a tag says
// nothing. The capture and follow-up tags carry numbers and are written by
// hand where their flags stand.
struct FlagTag {
    // A pointer to a bool member, read in explain_candidate_line as f.*flag, so one loop serves
    // every flag of the table.
    bool MoveFacts::*flag;
    const char* tag;
};
// The generic branch appends the tag as it stands, so each nullptr entry needs its own branch in
// explain_candidate_line. An empty tag, as for prepares_pawn_fork, appends nothing.
constexpr FlagTag FlagTags[] = {
    {&MoveFacts::gives_check, " echec"},
    {&MoveFacts::is_capture, nullptr},  // " prise_" and the captured value
    {&MoveFacts::is_promotion, " promotion"},
    {&MoveFacts::threatens_mate, " menace_mat"},
    {&MoveFacts::leaves_opponent_piece_hanging, " menace_materielle"},
    {&MoveFacts::discovered_attack, " degagement_ligne"},
    {&MoveFacts::knight_fork, " fourchette"},
    {&MoveFacts::double_attack, " double_attaque"},
    {&MoveFacts::prepares_pawn_fork, ""},
    {&MoveFacts::pawn_push_uncovers_attack, " batterie_pion_degagement"},
    {&MoveFacts::pawn_capture_follow_up, " chaine_captures_pion"},
    {&MoveFacts::single_reply_check, " reponse_forcee_unique"},
    {&MoveFacts::creates_pin, " clouage"},
    {&MoveFacts::creates_skewer, " enfilade"},
    {&MoveFacts::line_attack, " sortie_clouage_relatif_tempo"},
    {&MoveFacts::forced_recapture_wins, " deviation_forcee"},
    {&MoveFacts::has_follow_up, nullptr},  // the follow-up's gain and target
    {&MoveFacts::mating_follow_up, " prise_empoisonnee_mat_force"},
    {&MoveFacts::moved_piece_attacks, " piece_enfermee"},
    {&MoveFacts::battery_on_shelter, " defense_detruite"},
};
// Pins the table at twenty rows, so adding or dropping a row without updating this count fails to
// compile.
static_assert(std::size(FlagTags) == 20);

std::string number(std::uint64_t v) { return std::to_string(v); }
std::string number(int v) { return std::to_string(v); }

// The UCI text of each move of the line, each read in the position the moves
// before it reach; the line stops at the first entry that is not legal there.
std::string line_text(const Position& pos, const MoveVector& line) {
    std::string text;
    // A copy, so the caller's position is untouched while the line is played out move by move.
    Position walk = pos;
    for (const Move& m : line) {
        const Move* found = nullptr;
        MoveList legal;
        // Legality is checked in the position the earlier moves reach. After e2e4 e8d7 e1d2 it is
        // Black's turn, so a further e1d2 is not found and the text ends there.
        generate_legal(walk, legal);
        for (const Move& l : legal)
            if (l == m) {
                found = &l;
                break;
            }
        // Later entries are dropped too, since they would be read in a position the line never
        // reaches.
        if (!found) break;
        // Each move is preceded by a space, so the result follows "pv" directly. An empty line, or
        // one whose first entry is not legal, leaves "pv" bare.
        text += ' ';
        text += move_to_uci(*found);
        // The generated entry that compared equal is the one printed and played.
        make_move(walk, *found);
    }
    return text;
}

}  // namespace

// Out-of-range factors clamp to the ends of the six names rather than indexing past the array.
std::string_view dominant_factor_name(int factor) { return DominantFactorNames[std::clamp(factor, 0, 5)]; }

int explain_order_value(int tactic) {
    // Worked: -2501 gives -60000; 100 gives 2400; 8000 gives min(192000, 180000) = 180000.
    if (tactic < HopelessTactic) return HopelessOrder;
    return std::min(OrderPerTactic * tactic, OrderCap);
}

std::string explain_evaluation_line(int evaluation) {
    return "info string reflexion etape 1 evaluation initiale " + number(evaluation) + " cp";
}

std::string explain_assessment_line(const CriticalAssessment& a) {
    std::string line = "info string reflexion etape 1 bilan_critique roi_" + number(a.king_shelter) + " materiel_" +
                       number(a.material) + " apres_dames_" + number(a.material_without_queens) + " pions_" +
                       number(a.pawn_structure) + " evolution_" + number(a.mobility_gain) + " facteur_";
    line += dominant_factor_name(a.dominant_factor);
    // The directive is always written, dynamic or static; the three choice tags below appear only
    // when set.
    line += a.dynamic ? " directive_dynamique" : " directive_statique";
    if (a.exchange_choice) line += " choix_echange";
    if (a.structure_choice) line += " choix_structure";
    if (a.forced_sequence_end) line += " fin_sequence_forcee";
    return line;
}

std::vector<std::string> explain_motif_lines(const std::vector<Motif>& motifs) {
    // An empty list still yields one line, so stage 2 always has at least one line.
    if (motifs.empty()) return {"info string reflexion etape 2 memoire aucun motif reconnu"};
    std::vector<std::string> lines;
    for (const Motif& m : motifs) {
        std::string line = "info string reflexion etape 2 memoire ";
        line += motif_name(m.kind);
        if (m.has_mate_pattern) {
            line += '_';
            line += mate_pattern_name(m.mate_pattern);
        }
        // mat_en_ and gain_garanti_ are left out when zero. " candidats" is always written, even
        // when the motif has no moves.
        if (m.value != 0) line += " mat_en_" + number(m.value);
        if (m.gain != 0) line += " gain_garanti_" + number(m.gain) + "cp";
        line += " candidats";
        for (const Move& mv : m.moves) line += ' ' + move_to_uci(mv);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string explain_candidate_line(int rank, const ExplainCandidate& c) {
    const MoveFacts& f = c.facts;
    std::string line = "info string reflexion etape 3 candidat " + number(rank) + " " + move_to_uci(c.move) +
                       " note_" + number(c.tactic) + " ordre_" + number(explain_order_value(c.tactic));
    // Walking the table in field order fixes the order of the tags on the line, whatever order the
    // flags were set in.
    for (const FlagTag& t : FlagTags) {
        if (!(f.*t.flag)) continue;
        if (t.flag == &MoveFacts::is_capture)
            line += " prise_" + number(f.captured_value);
        else if (t.flag == &MoveFacts::has_follow_up)
            line += " menace_echec_force_gain_" + number(f.follow_up_gain) + " cible_" +
                    number(f.follow_up_capture_value);
        else
            line += t.tag;
    }
    // These numbers are always written, zero or not; the three below appear only when nonzero.
    line += " see_" + number(f.see) + " reponses_" + number(f.reply_count) + " danger_reprise_" +
            number(f.best_enemy_capture_after) + " gain_prepare_" + number(f.best_own_capture_after_null) +
            " menace_calme_adverse_" + number(c.quiet_threat);
    if (c.king_defence != 0) line += " renfort_roi_" + number(c.king_defence);
    if (c.motif_prior != 0) line += " memoire_position_" + number(c.motif_prior);
    if (c.candidate != 0) line += " position_critique_" + number(c.candidate);
    return line;
}

std::vector<ExplainCandidate> explain_candidates(Searcher& searcher, const Position& pos,
                                                 const std::vector<Motif>& motifs) {
    const MoveVector legal = legal_moves(pos);
    std::vector<ExplainCandidate> out;
    // Returning here skips assess_position when there is no legal move, and the caller then sends
    // no stage 3 line.
    if (legal.empty()) return out;
    // Computed once and shared by every score_candidate call in the loop.
    const CriticalAssessment a = assess_position(searcher.eval, pos);
    out.reserve(legal.size());
    for (const Move& m : legal) {
        ExplainCandidate c;
        c.move = m;
        c.facts = analyse_move_tactics(pos, m);
        c.tactic = tactic_score(c.facts);
        // Measured on the position after m rather than on pos.
        c.quiet_threat = best_quiet_move_threat_gain(position_after_move(pos, m));
        c.king_defence = move_defends_king_zone(pos, m);
        c.motif_prior = move_prior_score(pos, m, motifs);
        c.candidate = score_candidate(searcher.eval, pos, m, c.facts, a);
        out.push_back(std::move(c));
    }
    // A stable sort: equal scores keep the generation order, so the report
    // of a position is always the same.
    std::stable_sort(out.begin(), out.end(),
                     [](const ExplainCandidate& x, const ExplainCandidate& y) { return x.tactic > y.tactic; });
    return out;
}

void explain_before_search(const ChoiceIo& io, const Position& pos) {
    if (!io.explain) return;
    Searcher& searcher = io.searcher;
    // Lines go out in stage order: evaluation, assessment, motifs, then candidates. The motifs
    // found here also give each candidate its motif_prior.
    io.send_line(explain_evaluation_line(searcher.evaluate(pos)));
    io.send_line(explain_assessment_line(assess_position(searcher.eval, pos)));
    const std::vector<Motif> motifs = detect_motifs(pos);
    for (const std::string& line : explain_motif_lines(motifs)) io.send_line(line);
    const std::vector<ExplainCandidate> candidates = explain_candidates(searcher, pos, motifs);
    // With explain_top at zero or below, no stage 3 line is sent. With fewer legal moves than
    // explain_top, every move is listed.
    const int n = std::min<int>(io.explain_top, int(candidates.size()));
    for (int i = 0; i < n; ++i) io.send_line(explain_candidate_line(i + 1, candidates[i]));
}

void explain_after_search(const ChoiceIo& io, const Position& pos, const SearchResult& result, const Move& chosen) {
    // Delegates with the search's own root list as the roots.
    explain_after_search(io, pos, result, result.root_moves, chosen);
}

void explain_after_search(const ChoiceIo& io, const Position& pos, const SearchResult& result,
                          const std::vector<RootMove>& roots, const Move& chosen) {
    if (!io.explain) return;
    // Only the first explain_top roots get a stage 4 line, in the order of the list.
    const int n = std::min<int>(io.explain_top, int(roots.size()));
    for (int i = 0; i < n; ++i) {
        const RootMove& r = roots[i];
        // Exact scores get no sign.
        const char* bound = r.kind == ScoreKind::Upper ? "≤" : (r.kind == ScoreKind::Lower ? "≥" : "");
        io.send_line("info string reflexion etape 4 calcul " + number(i + 1) + " " + move_to_uci(r.move) +
                     " evaluation_" + bound + number(r.score) + "cp");
    }
    // Fallback when chosen is not among the roots: the search's own score and principal variation.
    int score = result.info.score;
    const MoveVector* line = &result.info.pv;
    // The whole list is scanned, not only the printed top, so a chosen move ranked below
    // explain_top still reports its own score and line.
    for (const RootMove& r : roots)
        if (r.move == chosen) {
            score = r.score;
            line = &r.pv;
            break;
        }
    io.send_line("info string reflexion etape 5 choix " + move_to_uci(chosen) + " profondeur_" +
                 number(result.info.depth) + " evaluation_" + number(score) + "cp noeuds_" +
                 number(result.info.nodes) + " pv" + line_text(pos, *line));
}

}  // namespace tavofish
