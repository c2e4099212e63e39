#include "tools/book/material_check.h"

#include <algorithm>

#include "engine/board/exchange.h"
#include "engine/board/movegen.h"

namespace tavofish::book_tools {

namespace {

// Capture chains in an opening are short; the cap only bounds freak lines.
constexpr int MaxCaptureDepth = 12;

// Material of the side to move minus the opponent's, kings left out.
int material_balance(const Position& pos) {
    int balance = 0;
    for (char p : pos.board) {
        if (!p || piece_kind(p) == 'k') continue;
        balance += piece_is_side(p, pos.white_to_move) ? piece_value(p) : -piece_value(p);
    }
    return balance;
}

// Capture-only alpha-beta on material. The side to move may always stop (even
// in check): that favours the side that answers the book move, which is the
// safe direction for a guard.
int capture_search(const Position& pos, int alpha, int beta, int depth) {
    const int stand_pat = material_balance(pos);
    if (stand_pat >= beta) return stand_pat;
    alpha = std::max(alpha, stand_pat);
    if (depth >= MaxCaptureDepth) return alpha;
    for (const Move& m : legal_moves(pos)) {
        if (!(m.flags & MoveCapture) && !m.promotion) continue;
        const int score = -capture_search(position_after_move(pos, m), -beta, -alpha, depth + 1);
        if (score >= beta) return score;
        alpha = std::max(alpha, score);
    }
    return alpha;
}

}  // namespace

int material_loss_after_move(const Position& pos, const Move& m) {
    constexpr int Infinity = 1'000'000;
    const int before = material_balance(pos);
    const int after = -capture_search(position_after_move(pos, m), -Infinity, Infinity, 0);
    return std::max(before - after, -static_exchange_value(pos, m));
}

}  // namespace tavofish::book_tools
