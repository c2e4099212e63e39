#include "engine/choice/rule_context.h"

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/look_ahead.h"
#include "engine/judges/material_loss.h"
#include "engine/board/movegen.h"
#include "engine/choice/move_predicates.h"
#include "engine/board/move_words.h"

namespace tavofish {

RuleContext::RuleContext(const ChoiceIo& i, const Position& p, const SearchResult& r)
    : io(i), searcher(i.searcher), pos(p), result(r) {}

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
    for (const RootMove& rm : result.root_moves)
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
