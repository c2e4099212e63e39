// The overrides after every iteration and the final-move rules of a finished
// search.

#include "engine/search/root/final_rules.h"

#include <algorithm>

#include "engine/board/exchange.h"
#include "engine/judges/tactics.h"
#include "engine/knowledge/capture_lines.h"
#include "engine/knowledge/endings.h"
#include "engine/knowledge/minor_pieces.h"
#include "engine/knowledge/outpost_squares.h"
#include "engine/search/root/candidates.h"
#include "engine/search/root/rule_support.h"

namespace tavofish {

using namespace root_rules;

namespace {

// Scores at or below this are lost causes no plan is chosen from.
constexpr int LostScore = -500;
// The largest drop below the top score that a Lucena bridge or check may have and still be chosen.
constexpr int LucenaWindow = 96;
// Added to a bridge move that stays on its file, so it wins over an equal-scored move that changes
// file.
constexpr int LucenaSameFileBonus = 24;
// The largest drop below the top score for a bishop-ending plan move.
constexpr int BishopPlanWindow = 64;
// The opponent's best capture after a move that still counts as safe.
constexpr int SafeEnemyCapture = 100;
// An exchange loss a capturing plan move may still accept.
constexpr int AcceptedExchangeLoss = -100;

// Matches the encoding of Motif::side: 1 for White, 0 for Black.
std::uint8_t side_to_move_byte(const Position& pos) { return pos.white_to_move ? 1 : 0; }

// The iteration and final rules that call this skip results with no best move, no root list or a
// mate score, so proven mates are never overridden.
bool gate_open(const SearchResult& result) {
    return !result.best_move.is_none() && !result.root_moves.empty() && !is_mate_score(result.info.score, SearchMateBound);
}

// The root move equal to m (from, to and promotion), or size() when none.
std::size_t root_index(const SearchResult& result, const Move& m) {
    for (std::size_t i = 0; i < result.root_moves.size(); ++i)
        if (result.root_moves[i].move == m) return i;
    return result.root_moves.size();
}

// A capture is heavy when the taken piece's value is at least 500.
bool takes_heavy_piece(const Position& pos, const Move& m) {
    return takes_something(pos, m) && piece_value(pos.board[m.to]) > 499;
}

// Moves marked 1 in the root mate_reply table are left out by the final rules, and a marked best
// move is replaced.
bool mate_reply_marked(const Searcher& s, const Move& m) { return s.root.mate_reply[m.from][m.to] == 1; }

// --- The motive classes ----------------------------------------------------

int value_of(Searcher& s, const Position& pos, const Move& m, RootRecogniser r) {
    return recogniser_value(s, pos, m, r);
}

// Class 14 is class 13 plus a second test, so it must come before 13 in the table to be reported
// at all.
bool class14(Searcher& s, const Position& p, int, const Move& m) {
    return value_of(s, p, m, RootRecogniser::BishopPreparesAttackOnOutpostGuard) >= 80 &&
           value_of(s, p, m, RootRecogniser::BishopHitsKnightGuardingKnightTarget) >= 400;
}
bool class13(Searcher& s, const Position& p, int, const Move& m) {
    return value_of(s, p, m, RootRecogniser::BishopPreparesAttackOnOutpostGuard) >= 80;
}
bool class12(Searcher& s, const Position& p, int, const Move& m) {
    return value_of(s, p, m, RootRecogniser::KnightMoveToOutpostQueenless) >= 80;
}
// The search's "minor trade lures the queen into a knight attack".
int lures_queen(const Position& p, const Move& m) { return minor_trade_then_knight_unmasks_queen_attack(p, m); }
bool class11(Searcher&, const Position& p, int, const Move& m) { return lures_queen(p, m) >= 320; }
bool class10(Searcher& s, const Position& p, int, const Move& m) {
    return value_of(s, p, m, RootRecogniser::RookToOutpostSquare) > 23;
}
bool class9(Searcher& s, const Position& p, int, const Move& m) {
    return value_of(s, p, m, RootRecogniser::PawnLeverDamagesEnemyStructure) >= 400 &&
           value_of(s, p, m, RootRecogniser::PawnMoveBlocksEnemyPush) >= 288;
}
bool class8(Searcher& s, const Position& p, int, const Move& m) {
    return value_of(s, p, m, RootRecogniser::QueenlessPawnPushAttacksMinor) >= 400;
}
bool class7(Searcher& s, const Position& p, int, const Move& m) {
    // Needs both a minor-piece evaluation gain of at least 48 and a pin created by the move.
    return minor_move_eval_gain(p, m) >= 48 && s.root.move_facts(p, m).creates_pin;
}
bool class6(Searcher& s, const Position& p, int, const Move& m) {
    if (value_of(s, p, m, RootRecogniser::MinorMoveDeniesKnightSquares) < 72) return false;
    const MoveFacts f = s.root.move_facts(p, m);
    // The denial counts with a double attack that is not a knight fork, or with a piece left
    // hanging.
    return (f.double_attack && !f.knight_fork) || f.leaves_opponent_piece_hanging;
}
bool class5(Searcher& s, const Position& p, int, const Move& m) {
    return value_of(s, p, m, RootRecogniser::KnightMoveThreatensCheckingFork) >= 256;
}
bool class4(Searcher& s, const Position& p, int pieces, const Move& m) {
    // Needs at least 8 knights, bishops, rooks and queens on the board, as counted by
    // count_pieces_beyond_pawns.
    return pieces >= 8 && value_of(s, p, m, RootRecogniser::WingPawnPushWithStableCentre) >= 80;
}
bool class3(Searcher& s, const Position& p, int, const Move& m) {
    return value_of(s, p, m, RootRecogniser::CentralPawnPushUnmasksBishop) > 0;
}
bool class2(Searcher& s, const Position& p, int, const Move& m) {
    return value_of(s, p, m, RootRecogniser::RookAttacksMinorDefendingPawn) > 0;
}
bool class1(Searcher& s, const Position& p, int, const Move& m) {
    return value_of(s, p, m, RootRecogniser::BishopJoinsPawnNearEnemyKing) > 0;
}

// Rows run from 14 down to 1, and move_motive_class returns the first match, so each move gets the
// highest class whose test passes.
constexpr MotiveClassRow MotiveClasses[] = {
    {14, class14}, {13, class13}, {12, class12}, {11, class11}, {10, class10}, {9, class9}, {8, class8},
    {7, class7},   {6, class6},   {5, class5},   {4, class4},   {3, class3},   {2, class2}, {1, class1},
};

// The score margin below the top within which a root move of this class
// may replace the best move.
int motive_class_margin(int motive_class) {
    // Class 9 may be 96 below the top, classes 4 to 8 and 10 to 14 may be 384 below, and classes 1
    // to 3 may be 128 below. A class-5 move 300 below the top qualifies, but a class-2 move does
    // not.
    if (motive_class == 9) return 96;
    return motive_class > 3 ? 384 : 128;
}

}  // namespace

// ---------------------------------------------------------------------------
// Overrides
// ---------------------------------------------------------------------------

void promote_root_move(SearchResult& result, std::size_t index) {
    // Moves the entry at index to the front and shifts the entries before it down one, keeping
    // their order. Index must be below size. The new front's line is then taken for the result.
    std::rotate(result.root_moves.begin(), result.root_moves.begin() + index, result.root_moves.begin() + index + 1);
    take_root_move_line(result, result.root_moves.front());
}

// Only the leading run of moves sharing the front score is scanned, and the loop stops at the
// first lower score. The first battery capture in that run wins. If the best move checks, only a
// checking battery capture may replace it.
void prefer_battery_capture(SearchResult& result, const Position& root) {
    if (result.root_moves.empty()) return;
    const int t = result.root_moves.front().score;
    if (is_mate_score(t, SearchMateBound)) return;
    const bool best_checks = !result.best_move.is_none() && move_gives_check(root, result.best_move);
    for (const RootMove& r : result.root_moves) {
        if (r.score != t) break;
        if (!capture_builds_battery_on_king_shelter(root, r.move)) continue;
        if (best_checks && !move_gives_check(root, r.move)) continue;
        set_single_move_line(result, r.move);
        result.info.score = t;
        return;
    }
}

void prefer_lucena_bridge(SearchResult& result, const Position& root, const std::vector<Motif>& motifs) {
    if (!gate_open(result)) return;
    const int t = result.root_moves.front().score;
    // Rank index of the side's fourth rank, with squares numbered rank*8+file: index 3 for White,
    // index 4 for Black.
    const int fourth = root.white_to_move ? 3 : 4;
    // The side to move's most advanced pawn by square number, and the
    // defending king: a king far from the pawn's file calls for the bridge.
    const char own_pawn = root.white_to_move ? 'P' : 'p';
    int pawn = -1;
    // The scan runs from square 63 down and stops at the first own pawn, so the highest-numbered
    // pawn is taken.
    for (int sq = 63; sq >= 0 && pawn < 0; --sq)
        if (root.board[sq] == own_pawn) pawn = sq;
    const int king = king_square(root, !root.white_to_move);
    // The king is far when its file is more than two files from the pawn's, for example a pawn on
    // e and a king on a (4 apart). With no pawn or no king found, far stays false.
    const bool far = pawn >= 0 && king >= 0 && std::abs((pawn & 7) - (king & 7)) > 2;

    std::size_t choice = result.root_moves.size();
    int choice_value = 0;
    for (const Motif& motif : motifs) {
        if (motif.kind != MotifLucenaBridge || motif.side != side_to_move_byte(root)) continue;
        for (const Move& rec : motif.moves) {
            const std::size_t i = root_index(result, rec);
            if (i == result.root_moves.size()) continue;
            const RootMove& r = result.root_moves[i];
            const bool checks = move_gives_check(root, r.move);
            // Two kinds of move qualify. A check, while the king is near. A quiet move to the
            // fourth rank, while the king is far.
            const bool bridge = !checks && far && (r.move.to >> 3) == fourth;
            if (!(checks && !far) && !bridge) continue;
            // The move must score above -500 and at most 96 below the top, and a capture must not
            // lose more than 100 by SEE.
            if (r.score < LostScore + 1 || t - r.score > LucenaWindow) continue;
            if (takes_something(root, r.move) && static_exchange_value(root, r.move) < AcceptedExchangeLoss) continue;
            // A bridge that stays on its file, such as d1 to d4, gets 24 extra. The highest value
            // wins, and on a tie the first one found stays.
            const int value = r.score + (bridge && (r.move.from & 7) == (r.move.to & 7) ? LucenaSameFileBonus : 0);
            if (choice == result.root_moves.size() || value > choice_value) {
                choice = i;
                choice_value = value;
            }
        }
    }
    if (choice == result.root_moves.size() || result.root_moves[choice].move == result.best_move) return;
    // The chosen move takes the top score before promotion, so the list front still carries the
    // best score.
    result.root_moves[choice].score = t;
    promote_root_move(result, choice);
}

void prefer_defensive_motif(SearchResult& result, const Position& root, const std::vector<Motif>& motifs) {
    if (!gate_open(result)) return;
    const std::size_t none = result.root_moves.size();
    std::size_t choice = none;
    std::vector<std::size_t> accepted;
    for (const Motif& motif : motifs) {
        if (motif.kind != MotifWrongBishopRookPawn && motif.kind != MotifPhilidorBarrier &&
            motif.kind != MotifVancuraDefence)
            continue;
        if (motif.side != side_to_move_byte(root)) continue;
        for (const Move& rec : motif.moves) {
            const std::size_t i = root_index(result, rec);
            if (i == none) continue;
            const RootMove& r = result.root_moves[i];
            if (r.score < LostScore + 1) continue;
            const Position after = position_after_move(root, r.move);
            if (motif.kind == MotifWrongBishopRookPawn) {
                // The corner must still be proven safe once the move is made.
                bool holds = false;
                // The wrong-bishop corner is re-detected in the position after the move and must
                // be found there with confidence 100.
                for (const Motif& next : detect_motifs(after))
                    if (next.kind == MotifWrongBishopRookPawn && next.side == motif.side && next.confidence == 100) {
                        holds = true;
                        break;
                    }
                if (!holds) continue;
            }
            // A non-checking move whose reply capture gains more than 100 is dropped. A checking
            // move skips this test.
            if (!in_check(after) && best_capture_gain(after) > SafeEnemyCapture) continue;
            if (takes_something(root, r.move) && static_exchange_value(root, r.move) < AcceptedExchangeLoss) continue;
            accepted.push_back(i);
            // The accepted move with the highest search score becomes the choice, and the first
            // one found wins ties.
            if (choice == none || r.score > result.root_moves[choice].score) choice = i;
        }
    }
    if (choice == none) return;
    const Move chosen = result.root_moves[choice].move;
    // Accepted moves are set to the draw score 0. Other non-mate scores are capped at -1, so every
    // accepted move sorts above them. Mate scores keep their values.
    for (std::size_t i = 0; i < result.root_moves.size(); ++i) {
        RootMove& r = result.root_moves[i];
        if (std::find(accepted.begin(), accepted.end(), i) != accepted.end())
            r.score = 0;
        else if (!is_mate_score(r.score, SearchMateBound))
            r.score = std::min(r.score, -1);
    }
    std::stable_sort(result.root_moves.begin(), result.root_moves.end(),
                     [](const RootMove& a, const RootMove& b) { return a.score > b.score; });
    // Sorting moves entries, so the chosen move is looked up again. Promotion puts it first among
    // the accepted moves that now all score 0.
    promote_root_move(result, root_index(result, chosen));
    result.info.score = 0;
}

void break_score_tie(Searcher& s, SearchResult& result, const Position& root) {
    if (!gate_open(result)) return;
    const int t = result.root_moves.front().score;
    const std::uint8_t side = side_to_move_byte(root);
    auto unproven_wrong_bishop = [&](const Move& m) {
        for (const Motif& motif : s.root.motifs)
            if (motif.kind == MotifWrongBishopRookPawn && motif.side == side && motif.confidence >= 95 &&
                motif.confidence <= 99 && std::find(motif.moves.begin(), motif.moves.end(), m) != motif.moves.end())
                return true;
        return false;
    };
    std::size_t choice = result.root_moves.size();
    int best_priority = 0;
    // Only moves tied with the top score compete. Priority 3 goes to a marked rook-pawn sequence,
    // 2 to a split-passer double step, and 1 to a wrong-bishop move still unproven at confidence
    // 95 to 99. The comparison is strict, so a priority-0 move is never chosen and the first of
    // the highest priority wins.
    for (std::size_t i = 0; i < result.root_moves.size(); ++i) {
        const Move& m = result.root_moves[i].move;
        if (result.root_moves[i].score != t || m.is_none()) continue;
        int priority = 0;
        if (s.root.rook_pawn_sequence[m.from][m.to])
            priority = 3;
        else if (pawn_ending_split_passers_double_step(root, m) > 0)
            priority = 2;
        else if (unproven_wrong_bishop(m))
            priority = 1;
        if (priority > best_priority) {
            best_priority = priority;
            choice = i;
        }
    }
    if (choice == result.root_moves.size() || result.root_moves[choice].move == result.best_move) return;
    promote_root_move(result, choice);
}

void prefer_bishop_ending_plan(Searcher& s, SearchResult& result, const Position& root) {
    if (!gate_open(result)) return;
    const RootMove& top = result.root_moves.front();
    const int t = top.score;
    std::size_t choice = result.root_moves.size();
    int best_priority = 0;
    // The plan moves are looked for first: the facts of the top move are
    // asked only when some move has a plan.
    for (std::size_t i = 0; i < result.root_moves.size(); ++i) {
        const RootMove& r = result.root_moves[i];
        // Candidates must score above -500 and within 64 of the top.
        if (r.move.is_none() || r.score < LostScore + 1 || t - r.score > BishopPlanWindow) continue;
        int priority = 0;
        if (recogniser_value(s, root, r.move, RootRecogniser::BishopJoinsPawnNearEnemyKing) > 0)
            priority = 2;
        else if (recogniser_value(s, root, r.move, RootRecogniser::PawnPushInOppositeColourBishops) > 0)
            priority = 1;
        // Lower or equal priorities are rejected before any facts are computed, so move_facts is
        // called only for moves that would improve the choice.
        if (priority <= best_priority) continue;
        if (s.root.move_facts(root, r.move).best_enemy_capture_after > SafeEnemyCapture) continue;
        best_priority = priority;
        choice = i;
    }
    if (choice == result.root_moves.size()) return;
    const MoveFacts top_facts = s.root.move_facts(root, top.move);
    // A top move that checks, threatens mate or takes a heavy piece keeps its place over the plan.
    if (top_facts.gives_check || top_facts.threatens_mate || takes_heavy_piece(root, top.move)) return;
    if (result.root_moves[choice].move == result.best_move) return;
    promote_root_move(result, choice);
}

// ---------------------------------------------------------------------------
// Final-move rules
// ---------------------------------------------------------------------------

int count_pieces_beyond_pawns(const Position& pos) {
    int n = 0;
    // Counts each square whose piece kind is knight, bishop, rook or queen. Pawns, kings and empty
    // squares add nothing.
    for (char p : pos.board) {
        const char k = piece_kind(p);
        n += k == 'n' || k == 'b' || k == 'r' || k == 'q';
    }
    return n;
}

std::span<const MotiveClassRow> motive_class_rows() { return MotiveClasses; }

int move_motive_class(Searcher& s, const Position& root, int piece_count, const Move& m) {
    // A null move has class 0, as does a move that matches no row.
    if (m.is_none()) return 0;
    for (const MotiveClassRow& row : MotiveClasses)
        if (row.test(s, root, piece_count, m)) return row.motive_class;
    return 0;
}

void prefer_by_motive_class(SearchResult& result, const Position& root, Searcher& s, const SearchLimits& limits) {
    const Move b = result.best_move;
    // The override is skipped for a mating best move, a checking one, one that threatens mate, or
    // one that takes a king, queen or rook.
    if (b.is_none() || is_mate_score(result.info.score, SearchMateBound)) return;
    const MoveFacts best_facts = s.root.move_facts(root, b);
    if (best_facts.gives_check || best_facts.threatens_mate) return;
    if (takes_something(root, b)) {
        const char k = piece_kind(root.board[b.to]);
        if (k == 'k' || k == 'q' || k == 'r') return;
    }
    const int pieces = count_pieces_beyond_pawns(root);
    int h = move_motive_class(s, root, pieces, b);
    Move chosen = NoMove;
    for (const Move& m : legal_moves(root)) {
        if (!allowed(limits, m) || mate_reply_marked(s, m)) continue;
        const int o = move_motive_class(s, root, pieces, m);
        // The threshold h rises with each accepted move, so a later move must beat the class of
        // the move chosen so far.
        if (o <= h) continue;
        // The three strongest motives are accepted outright. Otherwise a capture needs a SEE of at
        // least -20, and a quiet move needs the opponent's best capture afterwards to be at most
        // 100.
        bool accepted = lures_queen(root, m) >= 320 ||
                        recogniser_value(s, root, m, RootRecogniser::QueenlessPawnPushAttacksMinor) >= 400 ||
                        recogniser_value(s, root, m, RootRecogniser::KnightMoveThreatensCheckingFork) >= 256;
        if (!accepted) {
            const MoveFacts f = s.root.move_facts(root, m);
            accepted = takes_something(root, m) ? f.see >= -20 : f.best_enemy_capture_after <= SafeEnemyCapture;
        }
        if (accepted) {
            chosen = m;
            h = o;
        }
    }
    if (chosen.is_none() || chosen == b) return;
    const std::size_t i = root_index(result, chosen);
    // A chosen move missing from the root list is played as a single-move line without the margin
    // check.
    if (i == result.root_moves.size()) {
        set_single_move_line(result, chosen);
        return;
    }
    // At this point h holds the chosen move's class, so its class margin limits how far below the
    // top it may score.
    if (result.root_moves.front().score - result.root_moves[i].score > motive_class_margin(h)) return;
    take_root_move_line(result, result.root_moves[i]);
}

bool prefer_forcing_tactic(SearchResult& result, const Position& root, Searcher& s, const SearchLimits& limits) {
    const Move b = result.best_move;
    // The return value tells apply_final_rules whether to skip replace_excluded_best. True is
    // returned when there is no best move or when a checking tactic was set.
    if (b.is_none()) return true;
    // Results shallower than 5 plies are left alone.
    if (result.info.depth < 5) return false;
    // A best move that is already forcing, takes a heavy piece or wins a protected passer keeps
    // its place.
    if (move_gives_check(root, b) || s.root.move_facts(root, b).threatens_mate || takes_heavy_piece(root, b) ||
        minor_exchange_sequence_wins_protected_passer(root, b) > 0)
        return false;
    const MoveVector moves = legal_moves(root);
    for (const Move& m : moves) {
        if (!allowed(limits, m) || mate_reply_marked(s, m)) continue;
        // A check is asked for first: the facts of quiet moves are not needed.
        if (!move_gives_check(root, m)) continue;
        const MoveFacts f = s.root.move_facts(root, m);
        // The check must also be a double attack that creates a pin, with the opponent's best
        // capture afterwards at most 100.
        if (f.gives_check && f.double_attack && f.creates_pin && f.best_enemy_capture_after <= SafeEnemyCapture) {
            set_single_move_line(result, m);
            return true;
        }
    }
    for (const Move& m : moves) {
        if (!allowed(limits, m) || mate_reply_marked(s, m)) continue;
        if (recogniser_value(s, root, m, RootRecogniser::KnightMovePreparesFork) < 60) continue;
        if (s.root.move_facts(root, m).best_enemy_capture_after > SafeEnemyCapture) continue;
        // The fork preparation is set but false is returned. replace_excluded_best then finds the
        // new best move unmarked, since this loop skipped marked moves, and leaves it.
        set_single_move_line(result, m);
        return false;
    }
    return false;
}

std::size_t find_allowed_root_move(const std::vector<RootMove>& root_moves, const SearchLimits& limits,
                                   const Searcher& s) {
    // Returns the first entry in list order that is not null, not marked in mate_reply and allowed
    // by the limits, or size() when there is none.
    for (std::size_t i = 0; i < root_moves.size(); ++i) {
        const Move& m = root_moves[i].move;
        if (!m.is_none() && !mate_reply_marked(s, m) && allowed(limits, m)) return i;
    }
    return root_moves.size();
}

std::size_t find_allowed_root_move_in_list(const MoveVector& moves, const SearchLimits& limits, const Searcher& s) {
    for (std::size_t i = 0; i < moves.size(); ++i)
        if (!moves[i].is_none() && !mate_reply_marked(s, moves[i]) && allowed(limits, moves[i])) return i;
    return moves.size();
}

void replace_excluded_best(SearchResult& result, const Searcher& s, const MoveVector& legal,
                           const SearchLimits& limits) {
    const Move b = result.best_move;
    // Acts only when the best move is marked. It prefers the first allowed root move with its
    // searched line, then the first allowed legal move as a bare line. With neither, the result is
    // left unchanged.
    if (b.is_none() || !mate_reply_marked(s, b)) return;
    const std::size_t r = find_allowed_root_move(result.root_moves, limits, s);
    if (r < result.root_moves.size()) {
        take_root_move_line(result, result.root_moves[r]);
        return;
    }
    const std::size_t m = find_allowed_root_move_in_list(legal, limits, s);
    if (m < legal.size()) set_single_move_line(result, legal[m]);
}

// ---------------------------------------------------------------------------
// Sequences
// ---------------------------------------------------------------------------

void apply_iteration_rules(Searcher& s, const Position& root, SearchResult& result) {
    // The order matters. Each rule reads the list front and scores as left by the previous one.
    // For example, break_score_tie sees the zero scores set by prefer_defensive_motif.
    build_candidate_set(s, result, root);
    prefer_early_castling(s, result, root, s.root.assessment);
    prefer_battery_capture(result, root);
    prefer_lucena_bridge(result, root, s.root.motifs);
    prefer_defensive_motif(result, root, s.root.motifs);
    break_score_tie(s, result, root);
    prefer_bishop_ending_plan(s, result, root);
}

// The final pass repeats the endgame rules and adds the motive and forcing overrides. The
// excluded-move check runs last, unless a checking tactic was set.
void apply_final_rules(Searcher& s, const Position& root, const MoveVector& legal, SearchResult& result) {
    prefer_lucena_bridge(result, root, s.root.motifs);
    prefer_defensive_motif(result, root, s.root.motifs);
    break_score_tie(s, result, root);
    prefer_bishop_ending_plan(s, result, root);
    prefer_by_motive_class(result, root, s, s.limits);
    if (!prefer_forcing_tactic(result, root, s, s.limits)) replace_excluded_best(result, s, legal, s.limits);
}

}  // namespace tavofish
