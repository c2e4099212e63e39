#include "engine/choice/rule_context.h"

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/look_ahead.h"
#include "engine/judges/material_loss.h"
#include "engine/board/movegen.h"
#include "engine/choice/move_predicates.h"
#include "engine/board/move_words.h"

#include <algorithm>

namespace tavofish {

namespace {

// The context's copy of the engine's view, writing through the context's
// writer.
ChoiceIo through(const ChoiceIo& i, LineWriter& writer) {
    ChoiceIo io{writer,        i.searcher, i.rng,     i.history,           i.limit_strength, i.elo,
                i.explain,     i.explain_top, i.multipv, i.choice_deadline_ns};
    io.clock_ns = i.clock_ns;
    io.stop = i.stop;
    return io;
}

// Time kept back from a search of the choice for the lines and the answer
// that follow it.
constexpr std::int64_t VerificationReserveNs = 3'000'000;

}  // namespace

void HeldLineWriter::send_line(const std::string& line) {
    if (holding_)
        held_.push_back(line);
    else
        out_.send_line(line);
}

void HeldLineWriter::hold() { holding_ = true; }

std::vector<std::string> HeldLineWriter::release() {
    holding_ = false;
    std::vector<std::string> lines;
    lines.swap(held_);
    return lines;
}

RuleContext::RuleContext(const ChoiceIo& i, const Position& p, const SearchResult& r)
    : writer_(i.out), io(through(i, writer_)), searcher(i.searcher), pos(p), result(r), roots_(r.root_moves),
      verification_nodes_left_(std::max<std::uint64_t>(r.info.nodes, VerificationNodeFloor)) {}

bool RuleContext::settle(const Move& judged, const std::function<Move()>& run) {
    // Past the deadline no replacement could be verified: the rule is not
    // even asked, and the move stays.
    if (out_of_time()) return false;
    for (;;) {
        writer_.hold();
        const std::int64_t run_start = io.clock_ns();
        const Move m = run();
        // The searches below leave the rule the time to run once more.
        const std::int64_t rerun_ns = io.clock_ns() - run_start;
        std::vector<std::string> lines = writer_.release();
        bool exact = true;
        if (is_real_move(m) && !(m == judged)) {
            // The scores every test reads (see the header), each once.
            Move read[5] = {m, judged, result.best_move, NoMove, NoMove};
            if (!roots_.empty()) read[3] = roots_.front().move;
            if (const RootMove* top = top_root()) read[4] = top->move;
            for (const Move& r : read) {
                const RootMove* rm = is_real_move(r) ? root_entry(r) : nullptr;
                if (!rm || rm->kind == ScoreKind::Exact) continue;
                exact = false;
                if (!verify_score(r, rerun_ns)) return false;
            }
        }
        if (exact) {
            if (loses_material(judged, m)) return false;
            for (const std::string& line : lines) writer_.send_line(line);
            return true;
        }
        if (out_of_time()) return false;
    }
}

bool RuleContext::loses_material(const Move& judged, const Move& m) {
    if (!is_real_move(m) || m == judged) return false;
    const RootMove* taken = root_entry(m);
    if (!taken) return false;
    // Measured against the judged move and against the searched one, so that
    // a chain of rules cannot slide away from the search step by step. A
    // move that itself gives up material along its line is no measure: a
    // rule that declines such an offer keeps material, whatever the offer
    // was worth to the search.
    for (const Move& r : {judged, result.best_move}) {
        const RootMove* replaced = is_real_move(r) ? root_entry(r) : nullptr;
        if (!replaced || r == m || taken->score >= replaced->score - LosingReplacementMargin) continue;
        if (line_loss(r) == 0) return true;
    }
    return false;
}

const RootMove* RuleContext::top_root() const {
    const RootMove* top = nullptr;
    for (const RootMove& rm : roots_)
        if (!top || rm.score > top->score) top = &rm;
    return top;
}

bool RuleContext::verify_score(const Move& m, std::int64_t keep_back_ns) {
    Probe& p = probe(m);
    if (!p.root || p.root->kind == ScoreKind::Exact) return true;
    if (p.legal.is_none()) return false;
    const std::int64_t now = io.clock_ns();
    std::int64_t movetime_ms = 0;
    if (io.choice_deadline_ns != 0) {
        // At most half the time left: the rules still to run need their share.
        movetime_ms = (io.choice_deadline_ns - VerificationReserveNs - keep_back_ns - now) / 2'000'000;
        if (movetime_ms < 1) return false;
    }
    if (io.stop && io.stop->load(std::memory_order_relaxed)) return false;
    if (io.choice_deadline_ns == 0 && verification_nodes_left_ == 0) return false;

    // The move alone, at the completed depth, timed when the search was (a
    // time limit changes how deep the root's moves are searched). The
    // iterations' aspiration windows widen until the value lies inside.
    const int depth = std::max(result.info.depth, 1);
    SearchLimits limits;
    limits.depth = depth;
    limits.searchmoves = {p.legal};
    limits.movetime_ms = movetime_ms;
    if (io.choice_deadline_ns == 0) limits.nodes = verification_nodes_left_;
    // The searcher is the engine's, between two of its searches: what the
    // next search reads of it is left as it was, the tables aside.
    const SearchLimits kept_limits = searcher.limits;
    const std::atomic<bool>* kept_stop = searcher.external_stop;
    const SearchResult again = searcher.search(pos, limits, io.stop, {});
    searcher.limits = kept_limits;
    searcher.external_stop = kept_stop;
    verification_nodes_left_ -= std::min<std::uint64_t>(verification_nodes_left_, searcher.nodes);
    if (again.interrupted || again.info.depth < depth || again.root_moves.empty()) return false;
    const RootMove& found = again.root_moves.front();
    if (!(found.move == m) || found.kind != ScoreKind::Exact) return false;

    RootMove& entry = roots_[std::size_t(p.root - roots_.data())];
    entry.score = found.score;
    entry.kind = ScoreKind::Exact;
    entry.pv = found.pv.empty() ? MoveVector{p.legal} : found.pv;
    p.line_loss.reset();
    ++scores_verified_;
    return true;
}

bool RuleContext::out_of_time() const {
    return io.choice_deadline_ns != 0 && io.clock_ns() >= io.choice_deadline_ns;
}

const RootMove* RuleContext::root_entry(const Move& m) { return probe(m).root; }

int RuleContext::base(const Move& m) {
    const RootMove* rm = root_entry(m);
    return rm ? rm->score : result.info.score;
}

int RuleContext::score(const Move& m) {
    Probe& p = probe(m);
    if (p.root) return p.root->score;
    if (!p.evaluation_after) p.evaluation_after = -searcher.evaluate(after(m));
    return *p.evaluation_after;
}

int RuleContext::evaluation() {
    if (!evaluation_) evaluation_ = searcher.evaluate(pos);
    return *evaluation_;
}

const CriticalAssessment& RuleContext::assessment() {
    if (!assessment_) assessment_ = assess_position(searcher.eval, pos);
    return *assessment_;
}

const MoveVector& RuleContext::legal() {
    if (!legal_) legal_ = legal_moves(pos);
    return *legal_;
}

Move RuleContext::legal_form(const Move& m) { return probe(m).legal; }

RuleContext::Probe& RuleContext::probe(const Move& m) {
    for (Probe& p : probes_)
        if (p.move == m) return p;
    Probe& p = probes_.emplace_back();
    p.move = m;
    if (is_real_move(m))
        for (const Move& l : legal())
            if (l == m) {
                p.legal = l;
                break;
            }
    for (const RootMove& rm : roots_)
        if (rm.move == m) {
            p.root = &rm;
            break;
        }
    return p;
}

const Position& RuleContext::after(const Move& m) {
    Probe& p = probe(m);
    if (!p.after) p.after = p.legal.is_none() ? pos : position_after_move(pos, p.legal);
    return *p.after;
}

bool RuleContext::gives_check(const Move& m) {
    Probe& p = probe(m);
    if (!p.gives_check) p.gives_check = !p.legal.is_none() && in_check(after(m));
    return *p.gives_check;
}

const MoveFacts& RuleContext::facts(const Move& m) {
    Probe& p = probe(m);
    if (!p.facts) p.facts = p.legal.is_none() ? MoveFacts{} : analyse_move_tactics(pos, p.legal);
    return *p.facts;
}

int RuleContext::see(const Move& m) {
    Probe& p = probe(m);
    if (!p.see) p.see = p.legal.is_none() ? 0 : static_exchange_value(pos, p.legal);
    return *p.see;
}

int RuleContext::gain_after(const Move& m) {
    Probe& p = probe(m);
    if (!p.gain_after) p.gain_after = p.legal.is_none() ? 0 : best_capture_gain(after(m));
    return *p.gain_after;
}

int RuleContext::threat_after(const Move& m) {
    Probe& p = probe(m);
    if (!p.threat_after) p.threat_after = p.legal.is_none() ? 0 : best_quiet_move_threat_gain(after(m));
    return *p.threat_after;
}

int RuleContext::danger(const Move& m) {
    Probe& p = probe(m);
    if (!p.danger && !p.legal.is_none()) ++dangers_probed_;
    if (!p.danger) p.danger = p.legal.is_none() ? 0 : mate_danger_after_move(pos, p.legal, mate_memo_);
    return *p.danger;
}

int RuleContext::mate_by_checks_length(const Move& m, int n) {
    const Probe& p = probe(m);
    return p.legal.is_none() ? 0 : forced_mate_by_checks_length(after(m), n, mate_memo_);
}

int RuleContext::line_loss(const Move& m) {
    Probe& p = probe(m);
    if (!p.line_loss) {
        const MoveVector& line = p.root ? p.root->pv : result.info.pv;
        p.line_loss = p.legal.is_none() ? 0 : material_loss_along_line(pos, p.legal, line, facts(m));
    }
    return *p.line_loss;
}

bool RuleContext::threatens_mate_in_one(const Move& m) {
    Probe& p = probe(m);
    if (!p.threatens_mate) p.threatens_mate = !p.legal.is_none() && move_threatens_mate_in_one(pos, p.legal);
    return *p.threatens_mate;
}

void announce(RuleContext& ctx, const std::string& text, const Move& m) {
    ctx.io.send_line(text + move_to_uci(m));
}

}  // namespace tavofish
