#pragma once

// What every replacement rule of the final move choice reads about one
// decision: the engine, the root position, the search result, and the costly
// probes of single moves (the position after it, its tactical facts, the
// opponent's best capture and quiet threat after it, its mate danger and the
// material it loses along its line). One context serves every rule of a
// decision: each probe is computed on first use and kept, so that rules
// asking about the same move pay once.
//
// Moves may come from outside the generator (a book move, a hand-built
// root list) and so may lack their flags; the context looks every move up
// among the legal moves of the root position before it plays it, and a move
// that is not legal there gets the neutral answer of each probe.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/judges/assessment.h"
#include "engine/judges/move_facts.h"
#include "engine/board/mate_score.h"
#include "engine/board/move_words.h"
#include "engine/board/position.h"
#include "engine/choice/choice_io.h"
#include "engine/choice/move_predicates.h"
#include "engine/search/searcher.h"

namespace tavofish {

// Thresholds derived from scores never fall below the highest non-mate loss.
constexpr int ScoreFloor = -28999;

constexpr int floored(int threshold) { return threshold < ScoreFloor ? ScoreFloor : threshold; }

// The kind ('p', 'n', 'b', 'r', 'q', 'k', or 0) of the piece on a square.
inline char kind_on(const Position& pos, int sq) { return piece_kind(pos.board[sq]); }

// Castling, by its flag or, for a move given without flags, by the king's
// two-file step.
inline bool is_castling_move(const Position& pos, const Move& m) {
    if (m.flags & MoveCastling) return true;
    const int df = file_of(m.to) - file_of(m.from);
    return kind_on(pos, m.from) == 'k' && (df == 2 || df == -2);
}

// The line writer of a context: it passes lines on, or holds them back while
// a rule runs whose replacement may still be withdrawn.
class HeldLineWriter final : public LineWriter {
public:
    explicit HeldLineWriter(LineWriter& out) : out_(out) {}
    void send_line(const std::string& line) override;
    // From now on lines are kept instead of written.
    void hold();
    // Ends the holding and hands the kept lines back.
    std::vector<std::string> release();

private:
    LineWriter& out_;
    bool holding_ = false;
    std::vector<std::string> held_;
};

class RuleContext {
public:
    RuleContext(const ChoiceIo& io, const Position& pos, const SearchResult& result);
    RuleContext(const RuleContext&) = delete;
    RuleContext& operator=(const RuleContext&) = delete;

private:
    HeldLineWriter writer_;

public:
    // The engine as the rules see it: the line writer and the options.
    ChoiceIo io;
    Searcher& searcher;
    const Position& pos;
    const SearchResult& result;

    // -----------------------------------------------------------------------
    // The root list and the scores
    // -----------------------------------------------------------------------

    // The root list the rules read: the search's, in its order, with the
    // exact value in place of a bound for every move searched again below.
    const std::vector<RootMove>& roots() const { return roots_; }
    int root_count() const { return int(roots_.size()); }
    // The first root move of the highest score (null for an empty list).
    const RootMove* top_root() const;
    int search_score() const { return result.info.score; }
    bool no_mate_score() const { return !is_mate_score(result.info.score, ReportedMateBound); }
    bool white() const { return pos.white_to_move; }
    // The choice's deadline has passed (see ChoiceIo::choice_deadline_ns):
    // rules still to run are skipped and a scan still running gives up.
    bool out_of_time() const;

    // -----------------------------------------------------------------------
    // Replacements on exact values
    // -----------------------------------------------------------------------

    // A root score may be only a bound: a move that failed low against the
    // best move's score is known to be no better than it, not by how much.
    // A rule therefore replaces the move it judges only when every score its
    // test read is exact, and these are the scores every test reads: the
    // proposed move's, the judged move's, the searched best move's, the
    // first root move's and the top root move's. Other root moves only
    // compete for the pick, where a bound too high loses nothing once the
    // picked move's own value is exact.
    //
    // `run` runs one rule and returns the move it would put in place of
    // `judged` (NoMove for none); its lines are held back. When the move
    // replaces `judged` and some score above is a bound, each such move is
    // searched again (`verify_score`) and the rule runs again on the exact
    // values, until its answer rests on exact values only; then its lines
    // are written and true is returned. When a search cannot finish in the
    // time left, the lines are dropped and false is returned: the rule does
    // not replace the move. The same holds when the exact values show that
    // the move gives up material against the judged one (`loses_material`).
    // `run` must start from the same working state each time (it may
    // restore it itself).
    bool settle(const Move& judged, const std::function<Move()>& run);

    // No rule plays a move whose exact value lies more than half a pawn below
    // the exact value of the move it would replace, or of the searched best
    // move: whatever the rule's own test, the search has found a line in
    // which the move loses material against them.
    static constexpr int LosingReplacementMargin = 50;
    // True when `m` replaces `judged` and its root score lies more than
    // LosingReplacementMargin below the judged move's or the
    // searched best move's, that move keeping its material along its line
    // (a rule declining a sacrifice is not measured against it); false for a
    // move without a root entry, which has no searched value to compare.
    bool loses_material(const Move& judged, const Move& m);

    // Searches the root move again with a window wide enough for its exact
    // value at the depth of the completed search, and puts that value and
    // line into the root list. True when the move's score is exact now (at
    // once for an exact score or a move not in the root list); false when
    // no time is left for the search or the search could not complete. On
    // a clock the search takes at most half the time left, less
    // `keep_back_ns` (what the rule waiting for it needs to run again).
    bool verify_score(const Move& m, std::int64_t keep_back_ns = 0);
    // Without a deadline, all of them together spend no more nodes than the
    // search did (at least VerificationNodeFloor).
    static constexpr std::uint64_t VerificationNodeFloor = 1'000'000;
    // How many such searches ran to the end.
    int scores_verified() const { return scores_verified_; }

    // The first root entry that is the same move, or null.
    const RootMove* root_entry(const Move& m);
    // The root score of the move, or the search score when it has no entry.
    int base(const Move& m);
    // The root score of the move, or minus the evaluation after it.
    int score(const Move& m);
    // The static evaluation of the root position, side to move's view.
    int evaluation();
    const CriticalAssessment& assessment();

    // -----------------------------------------------------------------------
    // Legal moves of the root position
    // -----------------------------------------------------------------------

    const MoveVector& legal();
    // The legal move with the same squares and promotion, flags included;
    // NoMove when there is none.
    Move legal_form(const Move& m);
    // The legal form when there is one, else the move as given: rules judge
    // the chosen move with its flags whenever it is legal.
    Move with_flags(const Move& m) {
        const Move legal = legal_form(m);
        return legal.is_none() ? m : legal;
    }

    // -----------------------------------------------------------------------
    // Probes of one move (computed once per move and kept)
    // -----------------------------------------------------------------------

    // The position after the move; the root position for a move that is
    // not legal.
    const Position& after(const Move& m);
    bool gives_check(const Move& m);
    const MoveFacts& facts(const Move& m);
    int see(const Move& m);
    // The opponent's best capture gain after the move.
    int gain_after(const Move& m);
    // The opponent's best quiet threat after the move.
    int threat_after(const Move& m);
    // mate_danger_after_move of the move.
    int danger(const Move& m);
    // forced_mate_by_checks_length of the position after the move, within
    // `n` moves; 0 for a move that is not legal.
    int mate_by_checks_length(const Move& m, int n);
    // The material the move loses along its root entry's principal
    // variation, or along the search's line when it has no entry.
    int line_loss(const Move& m);
    bool threatens_mate_in_one(const Move& m);
    // How many moves have had their mate danger searched so far: the
    // costliest probe, and the one a scan repeats over every root move.
    int dangers_probed() const { return dangers_probed_; }

private:
    struct Probe {
        Move move;
        Move legal;  // NoMove when the move is not legal
        const RootMove* root = nullptr;
        std::optional<Position> after;
        std::optional<bool> gives_check;
        std::optional<MoveFacts> facts;
        std::optional<int> see, gain_after, threat_after, danger, line_loss, evaluation_after;
        std::optional<bool> threatens_mate;
    };
    Probe& probe(const Move& m);

    // The root list, copied once; only its scores and lines change.
    std::vector<RootMove> roots_;
    int scores_verified_ = 0;
    // Without a deadline (a search to a depth), the nodes the searches of
    // the choice may still spend in all.
    std::uint64_t verification_nodes_left_;
    // A deque keeps the references it hands out valid while it grows.
    std::deque<Probe> probes_;
    std::optional<MoveVector> legal_;
    std::optional<int> evaluation_;
    std::optional<CriticalAssessment> assessment_;
    // Shared by every search for a mate by checks of the decision.
    MateByChecksMemo mate_memo_;
    int dangers_probed_ = 0;
};

// Writes one justification line: the text, then the UCI text of the move.
void announce(RuleContext& ctx, const std::string& text, const Move& m);

// Keeps the root move of the least key in a scan: among equal keys the one
// of the higher root score, among equal both the earlier one. A key is
// anything `<` orders (a pair orders by its first field, then its second).
template <class Key>
struct LeastKeyRoot {
    const RootMove* pick = nullptr;
    Key key{};

    bool empty() const { return pick == nullptr; }
    void offer(const RootMove& rm, const Key& k) {
        if (pick && (key < k || (!(k < key) && rm.score <= pick->score))) return;
        pick = &rm;
        key = k;
    }
    Move move() const { return pick ? pick->move : NoMove; }
};

}  // namespace tavofish
