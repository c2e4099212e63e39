/*
 * Picks up to five candidate moves, never more than the number of root moves, from the search's
 * scored root moves and a set of chess ideas. A Screen takes the position, its legal moves and the
 * root moves, and computes tactical facts for each legal move in legal-list order. It then builds
 * an early list from a tactical scan and king-safety checks, and a screen list from a fixed table
 * of ideas, each of which scans the position and appends its nominees. run puts the early list
 * after the screen list, cuts the result to the cap, and fills the free places with the top root
 * moves first and later root moves after. The position is evaluated at most once, and that value
 * is shared by the ideas that need it.
 */
#include "engine/tasks/candidate_screen.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "engine/judges/assessment.h"
#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/king_safety_moves.h"
#include "engine/judges/move_facts.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"
#include "engine/choice/move_predicates.h"
#include "engine/knowledge/move_heuristic.h"
#include "engine/knowledge/opening_development.h"
#include "engine/knowledge/rook_files.h"

namespace tavofish::front {

namespace {

// The result never holds more than this many moves, nor more than the number of root moves given.
constexpr int CandidateCap = 5;
// root_score returns this for a move outside the root list, which sinks such moves in every sum
// that adds a root score.
constexpr int NoRootScore = -30000;

// A list without repetition: appending a move already present does nothing.
void append_once(MoveVector& list, const Move& m) {
    // Null moves are skipped, so rook_against_queen_near_king can pass its NoMove pick without
    // checking it.
    if (m.is_none()) return;
    if (std::find(list.begin(), list.end(), m) == list.end()) list.push_back(m);
}

// A move paired with a value; the records are sorted by value to take the top two strikes.
struct Record {
    int value;
    Move move;
};

class Screen;

// One idea of the screen list: what it looks for, and the member that
// appends its nominee (if any) to the list.
struct ScreenIdea {
    const char* name;
    // Called as this->*nominate on the running Screen. The nominee is appended to screen_, not
    // returned.
    void (Screen::*nominate)();
};

// Holds references to the caller's arguments, so it must not outlive them; screen_candidates uses
// it only as a temporary.
class Screen {
public:
    Screen(const ChoiceIo& io, Searcher& searcher, const Position& pos, const MoveVector& legal,
           const std::vector<RootMove>& roots)
        : io_(io), searcher_(searcher), pos_(pos), legal_(legal), roots_(roots) {
        // Because cap_ never exceeds roots_.size(), the loops that index roots_ by i < cap_ stay
        // in range.
        cap_ = std::min<int>(int(roots.size()), CandidateCap);
        white_ = pos.white_to_move;
        king_ = white_ ? pos.white_king : pos.black_king;
        // Board letters are upper case for White and lower case for Black. If several enemy queens
        // stand, the one on the highest square is kept, and enemy_queen_ stays -1 when there is
        // none.
        const char enemy_queen = white_ ? 'q' : 'Q';
        for (int sq = 0; sq < 64; ++sq)
            if (pos.board[sq] == enemy_queen) enemy_queen_ = sq;
        assessment_ = assess_position(searcher.eval, pos);
        facts_.reserve(legal.size());
        // facts_[i] belongs to legal_[i]. own_gain, enemy_gain and every index loop below rely on
        // this pairing.
        for (const Move& m : legal) facts_.push_back(analyse_move_tactics(pos, m));
    }

    MoveVector run() {
        // Runs the early scan first, then the ideas.
        build_early_list();
        build_screen_list();
        // Early moves go after the ideas' nominees, so they are the first to be lost when the cut
        // below applies.
        for (const Move& m : early_) append_once(screen_, m);
        if (int(screen_.size()) > cap_) screen_.resize(std::size_t(cap_));
        MoveVector result;
        // lead reserves the places the screen leaves free for the best root moves. With a cap of 5
        // and 2 screen moves, the three best root moves come first, then the two screen moves.
        const int lead = cap_ - int(screen_.size());
        for (int i = 0; i < lead && i < int(roots_.size()); ++i) append_once(result, roots_[std::size_t(i)].move);
        for (const Move& m : screen_)
            if (int(result.size()) < cap_) append_once(result, m);
        // The remaining places are filled with root moves in their given order. The result falls
        // short of cap_ only when roots_ holds fewer distinct moves than that.
        for (const RootMove& rm : roots_)
            if (int(result.size()) < cap_) append_once(result, rm.move);
        return result;
    }

private:
    // --- Small facts -------------------------------------------------------

    char kind(const Move& m) const { return piece_kind(pos_.board[std::size_t(m.from)]); }
    // kind reads the piece on the from-square before the move, as a lower-case letter.
    bool minor(const Move& m) const { return kind(m) == 'n' || kind(m) == 'b'; }
    bool capture(const Move& m) const { return is_capture(pos_, m); }
    // Empty squares hold 0 and belong to neither side.
    bool mine(char p) const { return p != 0 && piece_is_side(p, white_); }
    bool enemy(char p) const { return p != 0 && piece_is_side(p, !white_); }
    // Kind letters are lower case, which is already Black's letter. For White the enemy letter is
    // returned unchanged; for Black it is raised to upper case.
    char enemy_letter(char kind_letter) const {
        return white_ ? kind_letter : char(kind_letter - 'a' + 'A');
    }
    char own_letter(char kind_letter) const { return white_ ? char(kind_letter - 'a' + 'A') : kind_letter; }
    // Scans the whole board for an exact letter, so pass a side-specific letter from enemy_letter
    // or own_letter.
    bool has(char letter) const {
        for (char p : pos_.board)
            if (p == letter) return true;
        return false;
    }
    // Index-based accessors, so loops over legal_ reach the matching facts without searching for
    // them.
    int own_gain(std::size_t i) const { return facts_[i].best_own_capture_after_null; }
    int enemy_gain(std::size_t i) const { return facts_[i].best_enemy_capture_after; }
    // Linear search of the root list; the first equal move wins.
    int root_score(const Move& m) const {
        for (const RootMove& rm : roots_)
            if (rm.move == m) return rm.score;
        return NoRootScore;
    }
    // The facts of a move of the legal list; the all-zero record otherwise.
    const MoveFacts& facts_of(const Move& m) const {
        // A static zero record lets the function return a reference even for a move outside
        // legal_, such as a root move missing from it.
        static const MoveFacts none{};
        for (std::size_t i = 0; i < legal_.size(); ++i)
            if (legal_[i] == m) return facts_[i];
        return none;
    }
    // Returns the legal list's own copy of an equal move, so helpers see that copy; m itself when
    // no legal move matches.
    const Move& legal_form(const Move& m) const {
        for (const Move& l : legal_)
            if (l == m) return l;
        return m;
    }
    bool captures_pawn(const Move& m) const {
        // An en passant capture lands on an empty square, so the flag decides instead of the
        // board.
        if (m.flags & MoveEnPassant) return true;
        return capture(m) && piece_kind(pos_.board[std::size_t(m.to)]) == 'p';
    }
    // Recomputed on every call: it plays the move on a copy of the position and scans it for
    // captures.
    int gain_after(const Move& m) const { return best_capture_gain(position_after_move(pos_, m)); }
    // The result is cached on first use, so the searcher evaluates the position at most once per
    // Screen.
    int evaluation() {
        if (!evaluated_) {
            evaluation_ = searcher_.evaluate(pos_);
            evaluated_ = true;
        }
        return evaluation_;
    }
    // Rank index of the own first rank as rank_of counts it: 0 for White, 7 for Black.
    int home_rank() const { return white_ ? 0 : 7; }

    // --- The early list ----------------------------------------------------

    void build_early_list() {
        // Without root moves there is no first move to judge, and cap_ is 0 anyway.
        if (roots_.empty()) return;
        // The early list: its moves join the screen's list after the screen's
        // own ideas. First the tactical scan.
        std::vector<Record> records;
        CandidatePick tactical;
        std::size_t tactical_index = 0;
        for (std::size_t i = 0; i < legal_.size(); ++i) {
            const Move& m = legal_[i];
            const MoveFacts& f = facts_[i];
            const int cs = score_candidate(searcher_.eval, pos_, m, f, assessment_);
            // minor_fork is a knight or bishop fork or double attack that wins at least 300, risks
            // at most 100, and also defends the own king zone.
            const bool minor_fork = minor(m) && (f.knight_fork || f.double_attack) && own_gain(i) >= 300 &&
                                    enemy_gain(i) <= 100 && move_defends_king_zone(pos_, m) > 0;
            // A move takes part only if it scores above 8999 or is such a fork, and it must also
            // leave an enemy piece hanging and win at least 300.
            if (!((cs > 8999 || minor_fork) && f.leaves_opponent_piece_hanging && own_gain(i) >= 300)) continue;
            // Each point the opponent can gain weighs 8, each own point weighs 2. Own 400 against
            // enemy 100 adds 800 - 800 = 0 on top of the tactic and candidate scores.
            const int value = tactic_score(f) + cs + 2 * own_gain(i) - 8 * enemy_gain(i);
            const bool pawn_near_king = kind(m) == 'p' && king_ >= 0 && square_distance(m.from, king_) <= 1;
            const bool heavy_strike = enemy_queen_ >= 0 && king_ >= 0 && (kind(m) == 'r' || kind(m) == 'q') &&
                                      own_gain(i) >= 900 && square_distance(enemy_queen_, king_) <= 2;
            // Recorded as a strike only when it risks at most 100 and is one of: a minor fork, a
            // pawn move from beside the own king, or a rook or queen move winning 900 or more
            // while the enemy queen is within two squares of the own king.
            if (enemy_gain(i) <= 100 && (minor_fork || pawn_near_king || heavy_strike)) records.push_back({value, m});
            const bool was_found = !tactical.empty();
            tactical.offer(m, value);
            // own_gain and enemy_gain take an index, so tactical_index follows the legal index of
            // the current best. It is set on the first offer and whenever m takes the lead.
            if (!was_found || tactical.move == m) tactical_index = i;
        }
        // The best tactical move, when the first move grabs a pawn or
        // the strike is clean.
        const Move& first = roots_.front().move;
        // Zero facts when the first root move is not in the legal list.
        const MoveFacts& first_facts = facts_of(first);
        // A clean strike means it wins at least 300 and gives up at most 100.
        if (!tactical.empty() &&
            (captures_pawn(first) || (own_gain(tactical_index) >= 300 && enemy_gain(tactical_index) <= 100)))
            append_once(early_, tactical.move);
        // The two best recorded strikes.
        std::stable_sort(records.begin(), records.end(),
                         [](const Record& a, const Record& b) { return a.value > b.value; });
        // stable_sort keeps legal-list order among equal values, so ties always resolve to the
        // earlier legal move.
        for (std::size_t i = 0; i < records.size() && i < 2; ++i) append_once(early_, records[i].move);
        // An en passant capture that loses nothing.
        for (const Move& m : legal_)
            if ((m.flags & MoveEnPassant) && static_exchange_value(pos_, m) >= 0) {
                // Only the first such capture in legal order is added.
                append_once(early_, m);
                break;
            }
        // King regroup when the first moves look loosening.
        auto loosening = [&](const Move& m) {
            // A move loosens the king's cover when it is a cover-pawn push, an f- or g-pawn push
            // near the king, or an edge-pawn push with queens on.
            return king_cover_pawn_push_score(pos_, m) > 0 || f_g_pawn_push_near_king_penalty(pos_, m) > 0 ||
                   is_edge_pawn_push_with_queens(pos_, m);
        };
        auto king_takes_pawn = [&](const Move& m) { return kind(m) == 'k' && captures_pawn(m); };
        // For the first move alone, any pawn capture counts when the opponent can then gain 300,
        // not only one that takes a pawn.
        bool suspect = king_takes_pawn(first) ||
                       (kind(first) == 'p' && capture(first) && first_facts.best_enemy_capture_after >= 300) ||
                       loosening(first);
        // The top cap_ root moves, the first among them again, are checked with a narrower rule:
        // the pawn capture must take a pawn standing on the target square, so en passant does not
        // count.
        for (int i = 0; !suspect && i < cap_; ++i) {
            const Move& m = roots_[std::size_t(i)].move;
            const MoveFacts& f = facts_of(m);
            suspect = king_takes_pawn(m) ||
                      (kind(m) == 'p' && capture(m) && !(m.flags & MoveEnPassant) &&
                       piece_kind(pos_.board[std::size_t(m.to)]) == 'p' && f.best_enemy_capture_after >= 300) ||
                      loosening(m);
        }
        if (suspect) {
            CandidatePick regroup;
            for (const Move& m : legal_) regroup.offer(m, king_regroup_score(pos_, m));
            // The regroup joins only when some legal move has a positive king_regroup_score.
            if (!regroup.empty() && regroup.value > 0) append_once(early_, regroup.move);
        }
    }

    // --- The screen list ---------------------------------------------------

    // The screen's own ideas, in the order of its table of ideas.
    void build_screen_list();

    // --- The ideas of the screen list, each appending its nominee -----------

    // An advanced pawn taken by a minor piece.
    void advanced_pawn_taken_by_minor() {
        CandidatePick best;
        for (std::size_t i = 0; i < legal_.size(); ++i) {
            const Move& m = legal_[i];
            if (!minor(m) || !capture(m)) continue;
            const char target = pos_.board[std::size_t(m.to)];
            if (piece_kind(target) != 'p' || !enemy(target)) continue;
            // rank is counted by relative_rank for the enemy side, so a pawn qualifies only at
            // rank 5 or beyond from there and off the edge files.
            const int rank = relative_rank(m.to, !white_);
            if (rank < 5 || file_of(m.to) == 0 || file_of(m.to) == 7) continue;
            const int see = static_exchange_value(pos_, m);
            // An exchange losing up to 250 is still allowed.
            if (see < -250) continue;
            // The value grows by 200 per rank: see 0 on rank 5 with no enemy gain scores 1000.
            best.offer(m, see + 200 * rank - enemy_gain(i));
        }
        if (!best.empty()) append_once(screen_, best.move);
    }

    // A discovered strike by a minor piece.
    void discovered_minor_strike() {
        // The smallest enemy gain, then the larger net gain.
        BestPick<std::pair<int, int>> pick;
        for (std::size_t i = 0; i < legal_.size(); ++i) {
            const Move& m = legal_[i];
            const MoveFacts& f = facts_[i];
            // Only quiet minor moves that uncover an attack and leave an enemy piece hanging
            // qualify.
            if (!minor(m) || capture(m) || !f.discovered_attack || !f.leaves_opponent_piece_hanging) continue;
            // The move must win at least 300 and keep at least 100 after the opponent's best
            // reply.
            if (own_gain(i) < 300 || own_gain(i) - enemy_gain(i) < 100) continue;
            if (score_candidate(searcher_.eval, pos_, m, f, assessment_) <= 8999) continue;
            // std::pair compares first members first, so enemy gain decides before net gain.
            pick.offer(m, {-enemy_gain(i), own_gain(i) - enemy_gain(i)});
        }
        append_once(screen_, pick.move);
    }

    // A double threat by a minor piece.
    void minor_double_threat() {
        CandidatePick best;
        for (std::size_t i = 0; i < legal_.size(); ++i) {
            const Move& m = legal_[i];
            const MoveFacts& f = facts_[i];
            if (!minor(m) || capture(m)) continue;
            // A pin, fork or double attack that leaves an enemy piece hanging qualifies.
            if (!(f.creates_pin || f.knight_fork || f.double_attack) || !f.leaves_opponent_piece_hanging) continue;
            if (own_gain(i) < 300 || enemy_gain(i) > 100) continue;
            // The tactic score plus twice the gain, with move_heuristic_score settling close
            // cases.
            best.offer(m, tactic_score(f) + 2 * own_gain(i) + move_heuristic_score(pos_, m));
        }
        if (!best.empty()) append_once(screen_, best.move);
    }

    // A rook against the enemy queen near the own king.
    void rook_against_queen_near_king() {
        Move pick = NoMove;
        int pick_score = 0;
        for (const Move& m : legal_) {
            const int score = rook_move_queen_king_score(pos_, m);
            // Starting from 0 with a strict comparison keeps only positive scores, and the first
            // of equal ones in legal order.
            if (score <= pick_score) continue;
            // A move after which some capture gains more than 100 is passed over.
            if (gain_after(m) > 100) continue;
            pick = m;
            pick_score = score;
        }
        append_once(screen_, pick);
    }

    // A pawn strike, and a rook behind an advanced passer.
    void pawn_strike_and_rook_behind_passer() {
        CandidatePick strike, rook;
        for (std::size_t i = 0; i < legal_.size(); ++i) {
            const Move& m = legal_[i];
            const MoveFacts& f = facts_[i];
            // A quiet, non-promoting pawn push needs only 220 here, lower than the 300 asked of
            // pieces.
            if (kind(m) == 'p' && !capture(m) && m.promotion == 0 && f.leaves_opponent_piece_hanging &&
                own_gain(i) >= 220 && enemy_gain(i) <= 100)
                strike.offer(m, tactic_score(f) + 2 * own_gain(i));
            const int behind = rook_behind_advanced_passed_pawn(pos_, m);
            // Both picks are filled in one pass and appended separately, the strike first, so one
            // call can add two moves.
            if (behind > 0) rook.offer(m, behind);
        }
        if (!strike.empty()) append_once(screen_, strike.move);
        if (!rook.empty()) append_once(screen_, rook.move);
    }

    // A minor piece towards the own king.
    void minor_towards_own_king() {
        CandidatePick best;
        for (std::size_t i = 0; i < legal_.size(); ++i) {
            const Move& m = legal_[i];
            const int score = minor_piece_move_king_score(pos_, m);
            if (score <= 0 || !facts_[i].leaves_opponent_piece_hanging || enemy_gain(i) > 200) continue;
            // Own gain is capped at 240 in the value, so own 500 with enemy 0 adds 240 to the king
            // score.
            best.offer(m, score + std::min(own_gain(i), 240) - enemy_gain(i));
        }
        if (!best.empty()) append_once(screen_, best.move);
    }

    // An escape square on the back rank.
    void back_rank_escape_square() {
        const int evaluation_now = evaluation();
        bool any_check = false;
        // A single legal check anywhere turns this idea off.
        for (const MoveFacts& f : facts_) any_check |= f.gives_check;
        bool enemy_pawn_on_seventh = false;
        for (int sq = 0; sq < 64; ++sq)
            if (pos_.board[std::size_t(sq)] == enemy_letter('p') && relative_rank(sq, !white_) == 6)
                enemy_pawn_on_seventh = true;
        // Every condition must hold: no check available, own king on the home rank, both queens
        // and an enemy rook on the board, no enemy pawn on its seventh rank, and an evaluation of
        // -500 or worse.
        if (!any_check && king_ >= 0 && rank_of(king_) == home_rank() && has(own_letter('q')) &&
            has(enemy_letter('q')) && has(enemy_letter('r')) && !enemy_pawn_on_seventh && evaluation_now <= -500) {
            for (const Move& m : legal_) {
                const int file = file_of(m.from);
                // Only a quiet a- or h-file pawn qualifies.
                if (kind(m) != 'p' || capture(m) || (file != 0 && file != 7)) continue;
                // It must make a single step from the own second rank to the third.
                if (relative_rank(m.from, white_) != 1 || relative_rank(m.to, white_) != 2) continue;
                // It must stand on the king's file or the file next to it.
                if (std::abs(file - file_of(king_)) > 1) continue;
                append_once(screen_, m);
                // Only the first pawn move found is added.
                break;
            }
        }
    }

    // The king back to its home rank early in the game.
    void king_home_early() {
        // Plies from the start of the game: fullmove 1 with White to move gives 0, and fullmove 16
        // with Black to move gives 31, already past the limit of 30.
        const int ply = 2 * pos_.fullmove_number + (white_ ? 0 : 1) - 2;
        // Applies only with the king on the own second rank and an enemy queen on the board.
        if (king_ >= 0 && enemy_queen_ >= 0 && ply <= 30 && relative_rank(king_, white_) == 1) {
            CandidatePick best;
            for (const Move& m : legal_) {
                if (m.from != king_ || rank_of(m.to) != home_rank()) continue;
                // far is the file distance plus the rank distance from the destination to the
                // enemy queen. For White, file 6 against a queen on file 3, rank 4 gives 3 + 4 =
                // 7, worth 700.
                const int far = std::abs(file_of(m.to) - file_of(enemy_queen_)) +
                                std::abs(home_rank() - rank_of(enemy_queen_));
                best.offer(m, 100 * far + king_regroup_score(pos_, m) - gain_after(m));
            }
            if (!best.empty()) append_once(screen_, best.move);
        }
    }

    // A minor defender against an attack over the flank.
    void minor_defender_against_flank_attack() {
        // Applies only with the king on its home rank and the enemy queen within four squares of
        // it.
        if (king_ >= 0 && rank_of(king_) == home_rank() && enemy_queen_ >= 0 &&
            square_distance(enemy_queen_, king_) <= 4) {
            bool knight_near = false;
            for (int sq = 0; sq < 64; ++sq)
                if (pos_.board[std::size_t(sq)] == enemy_letter('n') && square_distance(sq, king_) <= 3)
                    knight_near = true;
            bool wing_push = false;
            // Looks among the top cap_ root moves for a quiet a- or h-file pawn move at least
            // three files from the king.
            for (int i = 0; i < cap_; ++i) {
                const Move& m = roots_[std::size_t(i)].move;
                const int file = file_of(m.from);
                if (kind(m) == 'p' && !capture(m) && (file == 0 || file == 7) && std::abs(file - file_of(king_)) >= 3)
                    wing_push = true;
            }
            if (knight_near && wing_push) {
                CandidatePick best;
                for (const Move& m : legal_) {
                    if (!minor(m) || capture(m)) continue;
                    const int defends = move_defends_king_zone(pos_, m);
                    // The move must defend the king zone and allow no capture worth more than 100.
                    if (defends <= 0 || gain_after(m) > 100) continue;
                    // centre is 2 on the four central squares and 14 in the corners, at 25 points
                    // a unit: 50 on d4 against 350 on a1.
                    const int centre = std::abs(2 * file_of(m.to) - 7) + std::abs(2 * rank_of(m.to) - 7);
                    best.offer(m, 10 * defends + move_prior_with_motifs(pos_, m) - 25 * centre);
                }
                if (!best.empty()) append_once(screen_, best.move);
            }
        }
    }

    // Against rooks invading the own camp.
    void answer_to_invading_rooks() {
        int invaders = 0;
        for (int sq = 0; sq < 64; ++sq)
            if (pos_.board[std::size_t(sq)] == enemy_letter('r') && relative_rank(sq, white_) <= 1) ++invaders;
        // Two or more enemy rooks on the own first two ranks are needed.
        if (invaders >= 2) {
            CandidatePick pawn, bishop;
            for (const Move& m : legal_) {
                // Quiet pawn moves qualify only from the own rank 4 onward, as relative_rank
                // counts it.
                const bool quiet_pawn = kind(m) == 'p' && !capture(m) && relative_rank(m.from, white_) >= 4;
                const bool quiet_bishop = kind(m) == 'b' && !capture(m);
                if (!quiet_pawn && !quiet_bishop) continue;
                const Position after = position_after_move(pos_, m);
                bool pawn_takes = false;
                // The opponent is to move in after, so this looks for an enemy pawn capturing on
                // the square just moved to. Moves that allow no such capture are dropped.
                for (const Move& r : legal_moves(after))
                    if (r.to == m.to && piece_kind(after.board[std::size_t(r.from)]) == 'p' &&
                        is_capture(after, r))
                        pawn_takes = true;
                if (!pawn_takes) continue;
                // Moves outside roots_ carry -30000 from root_score, so root moves rank ahead of
                // them.
                if (quiet_pawn)
                    pawn.offer(m, 150 * relative_rank(m.from, white_) + root_score(m));
                else
                    bishop.offer(m, root_score(m) - best_capture_gain(after) / 4);
            }
            if (!pawn.empty()) append_once(screen_, pawn.move);
            if (!bishop.empty()) append_once(screen_, bishop.move);
        }
    }

    // Mate danger after the first move.
    void escape_from_mate_danger() {
        // Danger after the first root move sets the level to beat.
        const int d0 = mate_danger_after_move(pos_, roots_.front().move);
        if (d0 > 0) {
            // The least danger (a level, so its negation ranks the least
            // first), then the higher root score.
            BestPick<std::pair<int, int>> safest;
            CandidatePick active;
            int smallest_before = d0;
            for (std::size_t i = 0; i < legal_.size(); ++i) {
                const Move& m = legal_[i];
                const int d = mate_danger_after_move(pos_, m);
                // With io_.explain set, each move with danger above 0 is reported as an info
                // string line naming the move and its level.
                if (io_.explain && d > 0)
                    io_.send_line("info string risque_mat " + move_to_uci(m) + " niveau_" + std::to_string(d));
                const int root = root_score(m);
                safest.offer(m, {-d, root});
                const bool queen_or_bishop = kind(m) == 'q' || kind(m) == 'b';
                // smallest_before covers d0 and only the moves before m in legal order, because it
                // is updated after this test.
                if (queen_or_bishop && d <= smallest_before &&
                    !(capture(m) && static_exchange_value(pos_, m) < 0)) {
                    const int travel =
                        std::abs(file_of(m.to) - file_of(m.from)) + std::abs(rank_of(m.to) - rank_of(m.from));
                    // d / -50 truncates toward zero: danger 120 costs 2, danger 49 costs nothing.
                    active.offer(m, 80 * travel + root + d / -50 + king_regroup_score(pos_, m) - enemy_gain(i));
                }
                smallest_before = std::min(smallest_before, d);
            }
            // The safest move is appended only when its danger is below that of the first root
            // move.
            if (!safest.empty() && -safest.value.first < d0) append_once(screen_, safest.move);
            if (!active.empty()) append_once(screen_, active.move);
        }
    }

    // An answer to enemy pawns about to promote.
    void answer_to_promoting_pawns() {
        CandidatePick best;
        for (const Move& m : legal_) best.offer(m, promotion_threat_answer_score(pos_, m));
        // Only an answer scoring 400 or more is added.
        if (!best.empty() && best.value > 399) append_once(screen_, best.move);
    }

    // The best capture that loses nothing.
    void best_safe_capture() {
        CandidatePick best;
        for (std::size_t i = 0; i < legal_.size(); ++i) {
            const Move& m = legal_[i];
            if (!capture(m)) continue;
            const int see = static_exchange_value(pos_, m);
            // Captures that lose material in the exchange are left out.
            if (see < 0) continue;
            int taken = 0;
            // The victim's weight comes first in the value: a pawn capture with see 0 and no other
            // terms scores 400, a knight or bishop capture 1280.
            switch (piece_kind(pos_.board[std::size_t(m.to)])) {
                case 'q': taken = 3600; break;
                case 'r': taken = 2000; break;
                case 'b':
                case 'n': taken = 1280; break;
                case 'p': taken = 400; break;
                default: taken = 0; break;
            }
            best.offer(m, taken + 2 * see + tactic_score(facts_[i]) - 2 * enemy_gain(i));
        }
        if (!best.empty()) append_once(screen_, best.move);
    }

    // Enemy pawns deep in the own camp, side by side.
    void capture_of_deep_pawn_pair() {
        // Enemy pawns on the own first three ranks.
        std::vector<int> deep;
        for (int sq = 0; sq < 64; ++sq)
            if (pos_.board[std::size_t(sq)] == enemy_letter('p') && relative_rank(sq, white_) <= 2)
                deep.push_back(sq);
        bool pair = false;
        // Two such pawns on the same or neighbouring files form a pair.
        for (std::size_t a = 0; a < deep.size(); ++a)
            for (std::size_t b = a + 1; b < deep.size(); ++b)
                if (std::abs(file_of(deep[a]) - file_of(deep[b])) <= 1) pair = true;
        if (pair) {
            CandidatePick best;
            for (const Move& m : legal_) {
                const char k = kind(m);
                if ((k != 'b' && k != 'r' && k != 'q') || !capture(m)) continue;
                // The capture must land on one of those deep pawns.
                if (std::find(deep.begin(), deep.end(), m.to) == deep.end()) continue;
                const int see = static_exchange_value(pos_, m);
                if (see < -500) continue;
                // Deeper pawns score higher: the same exchange against a pawn on own rank 0 beats
                // one on rank 2 by 240.
                best.offer(m, see - 120 * relative_rank(m.to, white_));
            }
            if (!best.empty()) append_once(screen_, best.move);
        }
    }

    // The king against an enemy pawn on the own third rank.
    void king_against_pawn_on_third_rank() {
        bool pawn_on_third = false;
        for (int sq = 0; sq < 64; ++sq)
            if (pos_.board[std::size_t(sq)] == enemy_letter('p') && relative_rank(sq, white_) == 2)
                pawn_on_third = true;
        // An enemy rook must also be on the board.
        if (pawn_on_third && has(enemy_letter('r'))) {
            CandidatePick best;
            // Root moves are scanned, not the legal list, so only king moves the search scored are
            // considered. legal_form hands king_regroup_score the legal list's copy of each move.
            for (const RootMove& rm : roots_)
                if (!rm.move.is_none() && kind(rm.move) == 'k')
                    best.offer(rm.move, rm.score + king_regroup_score(pos_, legal_form(rm.move)));
            if (!best.empty()) append_once(screen_, legal_form(best.move));
        }
    }

    // An enemy pawn on its seventh rank next to the own king.
    void strikes_beside_pawn_on_seventh() {
        int pawn = -1;
        // The scan stops at the first enemy pawn on its seventh rank next to the own king.
        for (int sq = 0; sq < 64 && pawn < 0; ++sq)
            if (pos_.board[std::size_t(sq)] == enemy_letter('p') && relative_rank(sq, !white_) == 6 &&
                king_ >= 0 && square_distance(sq, king_) == 1)
                pawn = sq;
        if (pawn >= 0) {
            std::vector<Record> records;
            // The enemy gain weighs 4 here, against 8 in the early list's scan.
            for (std::size_t i = 0; i < legal_.size(); ++i)
                if (facts_[i].leaves_opponent_piece_hanging && own_gain(i) >= 300 && enemy_gain(i) <= 100)
                    records.push_back({tactic_score(facts_[i]) + 2 * own_gain(i) - 4 * enemy_gain(i), legal_[i]});
            std::stable_sort(records.begin(), records.end(),
                             [](const Record& a, const Record& b) { return a.value > b.value; });
            for (std::size_t i = 0; i < records.size() && i < 2; ++i) append_once(screen_, records[i].move);
        }
    }

    // A cheaper recapture on the first move's square.
    void cheaper_recapture() {
        const Move& first = roots_.front().move;
        // Applies only when the first root move is a capture.
        if (capture(first)) {
            CandidatePick best;
            for (std::size_t i = 0; i < legal_.size(); ++i) {
                const Move& m = legal_[i];
                // Other captures landing on the same square as the first root move.
                if (m.to != first.to || m == first || !capture(m)) continue;
                // Recaptures that lose material in the exchange are left out.
                if (static_exchange_value(pos_, m) < 0) continue;
                // The king ranks last among recapturers.
                const int cost = kind(m) == 'k' ? 2000 : piece_value(pos_.board[std::size_t(m.from)]);
                // Subtracting the piece's value ranks the cheapest recapturer first when tactic
                // scores match.
                best.offer(m, tactic_score(facts_[i]) - cost);
            }
            if (!best.empty()) append_once(screen_, best.move);
        }
    }

    // A check when the position is bad.
    void check_in_bad_position() {
        const int evaluation_now = evaluation();
        // Applies only at an evaluation of -300 or worse.
        if (evaluation_now <= -300) {
            CandidatePick best;
            for (std::size_t i = 0; i < legal_.size(); ++i) {
                const MoveFacts& f = facts_[i];
                // A check may lose at most 100 in exchange, except from -500 down, where any check
                // qualifies.
                if (!f.gives_check || !(f.see >= -100 || evaluation_now <= -500)) continue;
                best.offer(legal_[i], score_candidate(searcher_.eval, pos_, legal_[i], f, assessment_) + tactic_score(f) -
                                          4 * enemy_gain(i));
            }
            if (!best.empty()) append_once(screen_, best.move);
        }
    }

    static const ScreenIdea Ideas[];

    const ChoiceIo& io_;
    Searcher& searcher_;
    const Position& pos_;
    const MoveVector& legal_;
    const std::vector<RootMove>& roots_;
    int cap_ = 0;
    bool white_ = true;
    int king_ = -1;
    int enemy_queen_ = -1;
    // Shared by every score_candidate call so each one judges moves against the same assessment.
    CriticalAssessment assessment_{};
    std::vector<MoveFacts> facts_;
    // evaluated_ and evaluation_ hold the cached evaluation for evaluation().
    bool evaluated_ = false;
    int evaluation_ = 0;
    // early_ takes moves from build_early_list and screen_ from the ideas; run merges them.
    MoveVector early_;
    MoveVector screen_;
};

// The ideas of the screen list in the order they append: the list is cut to
// the cap, so an earlier idea outranks a later one.
const ScreenIdea Screen::Ideas[] = {
    {"an advanced pawn taken by a minor piece", &Screen::advanced_pawn_taken_by_minor},
    {"a discovered strike by a minor piece", &Screen::discovered_minor_strike},
    {"a double threat by a minor piece", &Screen::minor_double_threat},
    {"a rook against the enemy queen near the own king", &Screen::rook_against_queen_near_king},
    {"a pawn strike, and a rook behind an advanced passer", &Screen::pawn_strike_and_rook_behind_passer},
    {"a minor piece towards the own king", &Screen::minor_towards_own_king},
    {"an escape square on the back rank", &Screen::back_rank_escape_square},
    {"the king back to its home rank early in the game", &Screen::king_home_early},
    {"a minor defender against an attack over the flank", &Screen::minor_defender_against_flank_attack},
    {"against rooks invading the own camp", &Screen::answer_to_invading_rooks},
    {"mate danger after the first move", &Screen::escape_from_mate_danger},
    {"an answer to enemy pawns about to promote", &Screen::answer_to_promoting_pawns},
    {"the best capture that loses nothing", &Screen::best_safe_capture},
    {"enemy pawns deep in the own camp, side by side", &Screen::capture_of_deep_pawn_pair},
    {"the king against an enemy pawn on the own third rank", &Screen::king_against_pawn_on_third_rank},
    {"an enemy pawn on its seventh rank next to the own king", &Screen::strikes_beside_pawn_on_seventh},
    {"a cheaper recapture on the first move's square", &Screen::cheaper_recapture},
    {"a check when the position is bad", &Screen::check_in_bad_position},
};

void Screen::build_screen_list() {
    // cap_ is 0 without root moves, and several ideas read roots_.front().
    if (roots_.empty()) return;
    // The position is evaluated once, before any idea asks.
    evaluation();
    // Each idea runs in table order and appends to screen_ directly.
    for (const ScreenIdea& idea : Ideas) (this->*idea.nominate)();
}

}  // namespace

// The Screen lives only for this call, so its references to the arguments stay valid while it
// runs.
MoveVector screen_candidates(const ChoiceIo& io, Searcher& searcher, const Position& pos, const MoveVector& legal,
                             const std::vector<RootMove>& roots) {
    return Screen(io, searcher, pos, legal, roots).run();
}

}  // namespace tavofish::front
