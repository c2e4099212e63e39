#include "engine/choice/rule_sequence.h"

#include <string>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/choice/rule_context.h"
#include "engine/board/move_words.h"
#include "engine/uci/uci_engine.h"

namespace tavofish {

namespace {

constexpr int PawnTakesRank = 4;
constexpr int MinorTakesRank = 5;
constexpr int MinorTakesWorstSee = -251;

}  // namespace

bool is_forced_advanced_pawn_capture(const Position& pos, const Move& forced) {
    if (!is_real_move(forced)) return false;
    Move m = NoMove;
    for (const Move& l : legal_moves(pos))
        if (l == forced) m = l;
    if (m.is_none() || !is_capture(pos, m)) return false;
    const bool white = pos.white_to_move;
    if (pos.board[m.to] != piece_of_side('p', !white)) return false;
    if (file_of(m.to) == 0 || file_of(m.to) == 7) return false;
    const int rank = relative_rank(m.to, !white);
    const char mover = piece_kind(pos.board[m.from]);
    if (mover == 'p') return rank >= PawnTakesRank && static_exchange_value(pos, m) >= 0;
    if (mover == 'n' || mover == 'b') return rank >= MinorTakesRank && static_exchange_value(pos, m) > MinorTakesWorstSee;
    return false;
}

std::string row_text(const char* line, int amount) {
    std::string text = line;
    const std::size_t at = text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(amount));
    return text;
}

bool row_may_run(const SequenceRow& row, const ChoiceState& state) {
    if (state.forced && !(row.gates & AlsoOnForcedMove)) return false;
    if ((row.gates & NoPinOrForkPlayed) && state.pin_or_fork_played) return false;
    if ((row.gates & NoLearnedCorrection) && state.learned_accepted) return false;
    if ((row.gates & InGroup) && !state.group_open) return false;
    if ((row.gates & AfterSafeActivity) && state.safe_activity_move.is_none()) return false;
    return true;
}

void run_sequence(SequenceCall& call, std::span<const SequenceRow> rows) {
    ChoiceState& state = call.state;
    for (const SequenceRow& row : rows) {
        // Past the hard time limit the move held so far is played.
        if (call.ctx.out_of_time()) return;
        if (row.gates & OpensGroup) state.group_open = !state.forced && is_real_move(state.chosen);
        if (!row_may_run(row, state)) continue;
        if (!row.propose) {
            if (row.silent) row.silent(call);
            continue;
        }
        const Proposal p = row.propose(call);
        if (p.refused) {
            call.ctx.engine.send_line(row_text(row.other_line, p.amount));
            if (row.fired) row.fired(call, p);
            continue;
        }
        if (!is_real_move(p.move)) {
            if (row.silent) row.silent(call);
            continue;
        }
        const Move m = call.ctx.with_flags(p.move);
        std::string text = row_text(p.other_line ? row.other_line : row.line, p.amount);
        const std::size_t at = text.find(MovePlace);
        if (at == std::string::npos)
            announce(call.ctx, text, m);
        else
            call.ctx.engine.send_line(text.replace(at, MovePlace.size(), move_to_uci(m)));
        state.chosen = m;
        if (row.fired) row.fired(call, p);
    }
}

}  // namespace tavofish
