// The candidate set steered by seven repairs, and the opening castling rule.

#include "engine/search/root/candidates.h"

#include <algorithm>

#include "engine/judges/king_safety_moves.h"
#include "engine/knowledge/centre_pins.h"
#include "engine/search/root/rule_support.h"

namespace tavofish {

using namespace root_rules;

namespace {

// The candidate set starts from this many best root moves; with fewer root moves, every root move
// is marked.
constexpr int TopCandidates = 5;
// A castling move within this much of the top score may replace it.
constexpr int CastlingScoreMargin = 16;
// ... when castling costs no more than this of static evaluation.
constexpr int CastlingEvalMargin = 80;

// Index into the candidate bitset, 0 to 4095. For example, from 12 to 28 gives 12*64+28 = 796.
// Moves that share from and to squares share one bit.
int bit_of(const Move& m) { return m.from * 64 + m.to; }

// A bishop steps forward to an empty square of files c to f, from its third
// rank or beyond to its fifth rank or below.
bool forward_bishop_move(const Position& pos, const Move& m) {
    const char piece = pos.board[m.from];
    if (piece_kind(piece) != 'b' || (m.flags & MoveCapture) || pos.board[m.to] != 0) return false;
    const int file = m.to & 7;
    if (file < 2 || file > 5) return false;
    const bool white = is_white_piece(piece);
    // Ranks are counted from the mover's own side, so both colours use the same limits. For Black,
    // 7 minus the board rank mirrors the board.
    const int from_rank = white ? m.from >> 3 : 7 - (m.from >> 3);
    const int to_rank = white ? m.to >> 3 : 7 - (m.to >> 3);
    // Trace for c3 to d4: the target file is 3, the from rank is 2 and the to rank is 3, so the
    // move passes. Going to e5 reaches rank 4, which is still allowed. The last test rejects
    // sideways and backward steps.
    return from_rank >= 2 && to_rank <= 4 && to_rank > from_rank;
}

bool pinning_slider(Searcher& s, const Position& pos, const Move& m) {
    // The recogniser is asked first, so the move facts are only computed for moves it already
    // flags.
    if (recogniser_value(s, pos, m, RootRecogniser::SliderMovePinsPiece) == 0) return false;
    const MoveFacts f = s.root.move_facts(pos, m);
    // The move must leave something to win (at least 80 if the opponent passed) while risking no
    // more than 100 in reply.
    return f.creates_pin && f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= 80 &&
           f.best_enemy_capture_after <= 100;
}

bool check_block(Searcher& s, const Position& pos, const Move& m) {
    return recogniser_value(s, pos, m, RootRecogniser::OpeningCheckBlockedByMinor) > 0;
}

bool bishop_mobility(Searcher& s, const Position& pos, const Move& m) {
    return recogniser_value(s, pos, m, RootRecogniser::AttackedBishopRetreatsKeepingPair) > 0;
}

bool bishop_diagonal(Searcher& s, const Position& pos, const Move& m) {
    // A move the root tables mark as losing material is refused before any diagonal test.
    if (s.root.material_loss[m.from][m.to]) return false;
    // Either test is enough: a better diagonal, or the forward step described above.
    if (bishop_move_to_better_diagonal(pos, m) <= 0 && !forward_bishop_move(pos, m)) return false;
    return s.root.move_facts(pos, m).best_enemy_capture_after <= 100;
}

bool shelter_guard(Searcher&, const Position& pos, const Move& m) { return move_guards_king_shelter_pawn(pos, m) > 0; }

bool quiet_pawn_tactic(Searcher& s, const Position& pos, const Move& m) {
    if (piece_kind(pos.board[m.from]) != 'p' || (m.flags & MoveCapture) || pos.board[m.to] != 0) return false;
    // Only moves that the root tables record as sound qualify. The threshold of 220 is stricter
    // than the slider's 80.
    if (!s.root.sound_move[m.from][m.to]) return false;
    const MoveFacts f = s.root.move_facts(pos, m);
    return f.leaves_opponent_piece_hanging && f.best_own_capture_after_null >= 220 && f.best_enemy_capture_after <= 100;
}

bool rook_behind_passer(Searcher& s, const Position& pos, const Move& m) {
    return recogniser_value(s, pos, m, RootRecogniser::RookBehindAdvancedPassedPawn) > 0;
}

// The order matters. Each successful repair moves the slot one place up, so earlier repairs evict
// lower-ranked candidates and later repairs reach higher ones.
constexpr CandidateRepair Repairs[] = {
    {"add_pinning_slider_candidate", pinning_slider},
    {"add_check_block_candidate", check_block},
    {"add_bishop_mobility_candidate", bishop_mobility},
    {"add_bishop_diagonal_candidate", bishop_diagonal},
    {"add_shelter_guard_candidate", shelter_guard},
    {"add_tactical_candidate", quiet_pawn_tactic},
    {"add_rook_behind_passer_candidate", rook_behind_passer},
};

bool has_piece_beyond_pawns(const Position& pos) {
    // Every square is scanned. Kings and pawns alone make this false, and then no candidate set is
    // built.
    for (char p : pos.board) {
        const char k = piece_kind(p);
        if (k == 'n' || k == 'b' || k == 'r' || k == 'q') return true;
    }
    return false;
}

}  // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const CandidateRepair> candidate_repairs() { return Repairs; }

void apply_candidate_repair(Searcher& s, const SearchResult& result, const Position& root, int& slot,
                            CandidateRepairTest test) {
    // Without a place to give up, no newcomer can enter: the test is not
    // even asked.
    if (slot <= 0) return;
    const std::vector<RootMove>& moves = result.root_moves;
    const RootMove* newcomer = nullptr;
    // Root moves are scanned best first, so the newcomer is the highest-ranked move that passes
    // the test and is not yet a candidate.
    for (const RootMove& r : moves)
        if (!r.move.is_none() && !s.root.candidate_moves.test(bit_of(r.move)) && test(s, root, r.move)) {
            newcomer = &r;
            break;
        }
    if (!newcomer) return;
    // The victim is clamped to the last root move. It then steps down past the best move, so the
    // best move is never evicted. For example, with the best move at index 4 and slot 4, the
    // victim is index 3.
    int victim = std::min(slot, int(moves.size()) - 1);
    while (victim > 0 && moves[victim].move == result.best_move) --victim;
    // Reaching index 0 sets slot to 0, which makes every later repair return at once.
    if (victim <= 0) {
        slot = 0;
        return;
    }
    s.root.candidate_moves.reset(bit_of(moves[victim].move));
    s.root.candidate_moves.set(bit_of(newcomer->move));
    // The next repair evicts the candidate just above this one. Evicting at 3 leaves slot at 2.
    slot = victim - 1;
}

void build_candidate_set(Searcher& s, const SearchResult& result, const Position& root) {
    // The set is only rebuilt when the search is timed, at depth 4 or more, and asks for a single
    // line.
    if (s.limits.movetime_ms < 1 || result.info.depth < 4 || s.limits.multipv != 1) return;
    if (!has_piece_beyond_pawns(root) || result.root_moves.empty()) return;
    // The previous set is cleared only once a rebuild is certain. In every other case it stays as
    // it was.
    s.root.candidate_moves.reset();
    const int k = std::min<int>(int(result.root_moves.size()), TopCandidates);
    for (int i = 0; i < k; ++i)
        if (!result.root_moves[i].move.is_none()) s.root.candidate_moves.set(bit_of(result.root_moves[i].move));
    // The slot starts at the lowest marked place, k - 1.
    int slot = k - 1;
    for (const CandidateRepair& repair : Repairs) apply_candidate_repair(s, result, root, slot, repair.test);
    // The filter is switched on only after the marks and all repairs are done.
    s.root.candidate_filter_active = true;
}

std::size_t find_near_best_castling(const std::vector<RootMove>& root_moves, std::size_t first, int top_score,
                                    Searcher& s, const Position& root) {
    int here = 0;
    bool here_known = false;
    for (std::size_t i = first; i < root_moves.size(); ++i) {
        const RootMove& r = root_moves[i];
        if (!(r.move.flags & MoveCastling) || r.score < top_score - CastlingScoreMargin) continue;
        if (!here_known) {
            // The static evaluation of the root is computed lazily, at most once, and only when a
            // castling move within the score margin turns up.
            here = s.evaluate(root);
            here_known = true;
        }
        // The evaluation after the move is from the opponent's side, so it is negated. For
        // example, with here = 30 and an evaluation of 40 after castling, -40 >= 30 - 80 = -50
        // holds, so the move is accepted.
        if (-s.evaluate(position_after_move(root, r.move)) >= here - CastlingEvalMargin) return i;
    }
    return root_moves.size();
}

void prefer_early_castling(Searcher& s, SearchResult& result, const Position& root,
                           const CriticalAssessment& assessment) {
    if (!is_opening_phase(root)) return;
    // The rule is skipped when the assessment sees a dynamic choice with a king shelter to keep.
    if (assessment.has_choice && assessment.dynamic && assessment.king_shelter > 0) return;
    if (result.root_moves.empty()) return;
    const RootMove& top = result.root_moves.front();
    const int t = top.score;
    if (is_mate_score(t, SearchMateBound)) return;
    // The rule only applies when the top move is flagged as an early queen sortie the opponent can
    // harass.
    if (recogniser_value(s, root, top.move, RootRecogniser::HarassedEarlyQueenPenalty) < 1) return;
    const MoveFacts f = s.root.move_facts(root, top.move);
    // A forcing or tactically rich top move keeps its place.
    if (f.gives_check || f.is_capture || f.threatens_mate || f.has_follow_up || f.best_own_capture_after_null > 219)
        return;
    const std::size_t c = find_near_best_castling(result.root_moves, 0, t, s, root);
    if (c == result.root_moves.size()) return;
    // The castling move is scored one above the top move. For example, a top of 50 gives 51, so
    // after the stable sort it comes first and the other moves keep their order.
    result.root_moves[c].score = t + 1;
    std::stable_sort(result.root_moves.begin(), result.root_moves.end(),
                     [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
    // The reordered front move's line becomes the reported result.
    take_root_move_line(result, result.root_moves.front());
}

}  // namespace tavofish
