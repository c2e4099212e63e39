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
#include <optional>
#include <string>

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

class RuleContext {
public:
    RuleContext(const ChoiceIo& io, const Position& pos, const SearchResult& result);
    RuleContext(const RuleContext&) = delete;
    RuleContext& operator=(const RuleContext&) = delete;

    // The engine as the rules see it: the line writer and the options.
    ChoiceIo io;
    Searcher& searcher;
    const Position& pos;
    const SearchResult& result;

    // -----------------------------------------------------------------------
    // The root list and the scores
    // -----------------------------------------------------------------------

    const std::vector<RootMove>& roots() const { return result.root_moves; }
    int root_count() const { return int(result.root_moves.size()); }
    int search_score() const { return result.info.score; }
    bool no_mate_score() const { return !is_mate_score(result.info.score, ReportedMateBound); }
    bool white() const { return pos.white_to_move; }
    // The move's hard time limit has passed (see ChoiceIo::choice_deadline_ns):
    // rules still to run are skipped and a scan still running gives up.
    bool out_of_time() const;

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
