// The checking-sacrifice verification: a capture with check that loses
// material by exchange is not trusted on the alpha-beta score alone. The best
// safe capture of a piece is searched by a fresh searcher, and wins the
// iteration when its verified score beats the sacrifice.

#include "engine/search/root/verification.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "engine/board/attacks.h"
#include "engine/board/mate_score.h"
#include "engine/board/exchange.h"
#include "engine/board/movegen.h"
#include "engine/search/time.h"

namespace tavofish {

namespace {

bool allowed(const MoveVector& searchmoves, const Move& m) {
    return searchmoves.empty() || std::find(searchmoves.begin(), searchmoves.end(), m) != searchmoves.end();
}

// The value of the piece a capture takes: the pawn of an en passant
// capture, else what stands on the destination.
int captured_piece_value(const Position& pos, const Move& m) {
    if (m.flags & MoveEnPassant) return piece_value('p');
    return m.to >= 0 ? piece_value(pos.board[m.to]) : 0;
}

}  // namespace

bool checking_sacrifice_triggers(const Position& pos, const SearchLimits& limits, int depth,
                                 const MoveVector& pv) {
    if (depth < 3 || limits.multipv > 1 || pv.empty()) return false;
    const Move& p0 = pv.front();
    if (!is_capture(pos, p0)) return false;
    if (!in_check(position_after_move(pos, p0))) return false;
    return static_exchange_value(pos, p0) <= -100;
}

Move verification_alternative(const Position& pos, const MoveVector& legal, const Move& p0,
                              const MoveVector& searchmoves) {
    Move chosen = NoMove;
    int best = -32000;
    for (const Move& m : legal) {
        if (!allowed(searchmoves, m) || m == p0) continue;
        if (!(m.flags & MoveCapture) && !(m.to >= 0 && pos.board[m.to] != 0)) continue;
        if (captured_piece_value(pos, m) < 320) continue;
        const int see = static_exchange_value(pos, m);
        if (see < 0 || see <= best) continue;
        best = see;
        chosen = m;
    }
    return chosen;
}

SearchLimits verification_limits(const SearchLimits& limits, int depth, std::uint64_t nodes_used,
                                 std::int64_t elapsed_ms) {
    SearchLimits sub = limits;
    sub.searchmoves.clear();
    sub.depth = depth - 1;
    sub.multipv = 1;
    sub.nodes = 0;
    sub.infinite = false;
    if (limits.nodes != 0) {
        const std::int64_t remaining = std::int64_t(limits.nodes) - std::int64_t(nodes_used);
        sub.nodes = remaining > 5 ? std::uint64_t(remaining / 3) : 1;
    }
    if (limits.movetime_ms >= 1)
        sub.movetime_ms = std::max<std::int64_t>(std::max<std::int64_t>(limits.movetime_ms - elapsed_ms, 1) / 3, 1);
    return sub;
}

int verification_score(const Searcher& s, const Move& a, int t) {
    const int bonus = !is_mate_score(t, SearchMateBound) ? s.root.knowledge_bonus[a.from][a.to] : 0;
    return bonus - t;
}

void verify_checking_sacrifice(Searcher& s, const Position& pos, const MoveVector& legal, int depth, int& v,
                               MoveVector& pv) {
    if (s.verification_level >= MaxVerificationNesting) return;
    if (!checking_sacrifice_triggers(pos, s.limits, depth, pv)) return;
    const Move a = verification_alternative(pos, legal, pv.front(), s.limits.searchmoves);
    if (a.is_none()) return;

    // A stop already given would end the sub-search before its first node:
    // its searcher and table are not built at all.
    if (s.external_stop && s.external_stop->load(std::memory_order_relaxed)) return;

    const Position after = position_after_move(pos, a);
    // The sub-searcher is large and holds its own table: it lives on the
    // heap for this verification only.
    auto sub = std::make_unique<Searcher>();
    sub->set_hash_size(VerificationHashMegabytes);
    sub->set_style(s.style);
    sub->verification_level = s.verification_level + 1;
    const SearchLimits sub_limits = verification_limits(s.limits, depth, s.nodes, elapsed_ms_since(s.start_time));
    const std::atomic<bool> no_stop{false};
    const std::atomic<bool>* stop = s.external_stop ? s.external_stop : &no_stop;

    const SearchResult answer = sub->search(after, sub_limits, stop, {});
    s.nodes += answer.info.nodes;
    s.verifications += 1 + sub->verifications;
    s.verification_nodes += answer.info.nodes;
    if (stop->load(std::memory_order_relaxed)) return;

    const int alt = verification_score(s, a, answer.info.score);
    if (alt <= v) return;
    pv.clear();
    pv.push_back(a);
    pv.insert(pv.end(), answer.info.pv.begin(), answer.info.pv.end());
    s.root_moves.clear();
    s.root_moves.push_back(RootMove{a, alt, 1, pv});
    s.root.order_bonus[a.from][a.to] = std::max(s.root.order_bonus[a.from][a.to], VerifiedCaptureOrderBonus);
    v = alt;
}

}  // namespace tavofish
