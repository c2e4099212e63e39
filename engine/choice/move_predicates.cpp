#include "engine/choice/move_predicates.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/board/move_facts.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/opening_development.h"

namespace tavofish {

namespace {

// Most the opponent may win by a capture after a move we propose: one pawn.
constexpr int SafeCaptureGain = 100;
// A hanging piece the mover could take next counts as a purpose when it is
// worth about a minor piece.
constexpr int PurposefulThreat = 300;

// How much evaluation each developing step may give up against the chosen
// move: Nf3 little, the e2 knight much (it blocks the bishop), castling most.
constexpr int KingKnightMargin = 180;
constexpr int BlockingKnightMargin = 420;
constexpr int KingBishopMargin = 220;
constexpr int CastlingMargin = 260;
// Preference of the blocking knight for the centre files and for leaving the
// second rank.
constexpr int CentralFileBonus = 24;
constexpr int AdvancedSquareBonus = 16;

constexpr int MinPiecesForDevelopment = 20;
constexpr int MinPawnsForDevelopment = 8;

// Squares named from White's side; `own_square` turns them for Black.
constexpr int D2 = 11, E2 = 12, F1 = 5, G1 = 6, E1 = 4, F3 = 21;

constexpr int own_square(int white_square, bool white) {
    return white ? white_square : white_square ^ 56;
}

constexpr char own_letter(char kind, bool white) { return white ? char(kind - 'a' + 'A') : kind; }

// A move on the board. Book moves come from files, so a square outside the
// board must be refused before the board is indexed with it.
constexpr bool is_on_board_move(const Move& m) {
    return m.from >= 0 && m.from < 64 && m.to >= 0 && m.to < 64;
}

// The mover's evaluation of the position after `m`.
int evaluation_after(Searcher& searcher, const Position& pos, const Move& m) {
    return -searcher.evaluate(position_after_move(pos, m));
}

int capture_gain_after(const Position& pos, const Move& m) {
    return best_capture_gain(position_after_move(pos, m));
}

// A chosen move that already does something (checks, threatens mate, or
// leaves an enemy piece to take, or wins material) is not to be replaced.
bool is_weak_opening_move(const Position& pos, const Move& chosen) {
    const MoveFacts facts = analyse_move_tactics(pos, chosen);
    if (facts.gives_check || facts.threatens_mate) return false;
    if (facts.leaves_opponent_piece_hanging && facts.best_own_capture_after_null >= PurposefulThreat)
        return false;
    const char target = pos.board[chosen.to];
    if (target && piece_kind(target) != 'p' && static_exchange_value(pos, chosen) >= 0) return false;
    return true;
}

// A centre pawn that an enemy pawn attacks must move or be defended; its
// move is no waste of time.
bool is_attacked_centre_pawn_move(const Position& pos, const Move& chosen) {
    const char piece = pos.board[chosen.from];
    if (piece_kind(piece) != 'p') return false;
    const int file = file_of(chosen.from);
    if (file != 3 && file != 4) return false;
    return pawn_attacks_square(pos, chosen.from, !pos.white_to_move);
}

// The best non-capturing legal move of the piece on `from` that keeps the
// material, by `value(move) + evaluation after it`; NoMove when none.
template <class Value>
Move best_developing_move(Searcher& searcher, const Position& pos, const MoveList& moves, int from, int base,
                          int margin, Value value) {
    Move best = NoMove;
    int best_score = 0;
    for (const Move& m : moves) {
        if (m.from != from || is_capture(pos, m)) continue;
        if (!reply_keeps_material(searcher, pos, base, m, margin)) continue;
        const int score = value(m) + evaluation_after(searcher, pos, m);
        if (best.is_none() || score > best_score) {
            best = m;
            best_score = score;
        }
    }
    return best;
}

}  // namespace

bool reply_keeps_material(Searcher& searcher, const Position& pos, int base, const Move& m, int margin) {
    if (!is_on_board_move(m)) return false;
    if (analyse_move_tactics(pos, m).best_enemy_capture_after > SafeCaptureGain) return false;
    if (capture_gain_after(pos, m) > SafeCaptureGain) return false;
    return evaluation_after(searcher, pos, m) >= base - margin;
}

Move safe_pawn_capture_instead_of_push(Searcher& searcher, const Position& pos, const Move& chosen) {
    if (!is_on_board_move(chosen) || is_capture(pos, chosen)) return NoMove;
    const char pawn = pos.board[chosen.from];
    if (piece_kind(pawn) != 'p' || relative_rank(chosen.to, is_white_piece(pawn)) != 6) return NoMove;
    if (capture_gain_after(pos, chosen) < SafeCaptureGain) return NoMove;

    MoveList moves;
    generate_legal(pos, moves);
    Move best = NoMove;
    int best_score = 0;
    for (const Move& m : moves) {
        if (m.from != chosen.from) continue;
        const char target = pos.board[m.to];
        if (!target || piece_kind(target) != 'p') continue;
        if (static_exchange_value(pos, m) < 0 || capture_gain_after(pos, m) > SafeCaptureGain) continue;
        const int score = evaluation_after(searcher, pos, m);
        if (best.is_none() || score > best_score) {
            best = m;
            best_score = score;
        }
    }
    return best;
}

Move opening_development_alternative(Searcher& searcher, const Position& pos, const Move& chosen) {
    // Gate: a real move, no promotion, not in check, the king still on its
    // home square, a full board and an enemy queen that can punish.
    if (!is_on_board_move(chosen) || chosen.promotion || in_check(pos)) return NoMove;
    const bool white = pos.white_to_move;
    const Board& b = pos.board;
    // Only a move of the side to move can be weighed against its replies.
    if (!piece_is_side(b[chosen.from], white)) return NoMove;
    if (b[own_square(E1, white)] != own_letter('k', white)) return NoMove;
    const int pieces = int(std::count_if(b.begin(), b.end(), [](char p) { return p != 0; }));
    const int pawns = int(std::count(b.begin(), b.end(), 'P') + std::count(b.begin(), b.end(), 'p'));
    if (pieces < MinPiecesForDevelopment || pawns < MinPawnsForDevelopment) return NoMove;
    if (std::find(b.begin(), b.end(), own_letter('q', !white)) == b.end()) return NoMove;

    if (is_attacked_centre_pawn_move(pos, chosen) || !is_weak_opening_move(pos, chosen)) return NoMove;

    const int base = evaluation_after(searcher, pos, chosen);
    MoveList moves;
    generate_legal(pos, moves);

    // 1. Both centre pawns have moved: the king's knight to f3 (f6).
    const char own_pawn = own_letter('p', white), own_knight = own_letter('n', white);
    if (b[own_square(D2, white)] != own_pawn && b[own_square(E2, white)] != own_pawn &&
        b[own_square(G1, white)] == own_knight) {
        const Move to_f3(own_square(G1, white), own_square(F3, white));
        for (const Move& m : moves)
            if (m == to_f3 && reply_keeps_material(searcher, pos, base, m, KingKnightMargin)) return m;
    }

    // 2. The king's bishop is still home: first clear e2 (e7) of a knight
    // that shuts it in, else bring the bishop out.
    if (b[own_square(F1, white)] == own_letter('b', white)) {
        const int e2 = own_square(E2, white);
        if (b[e2] == own_knight) {
            const Move knight = best_developing_move(
                searcher, pos, moves, e2, base, BlockingKnightMargin, [white](const Move& m) {
                    const int file = file_of(m.to);
                    return (file >= 2 && file <= 5 ? CentralFileBonus : 0) +
                           (relative_rank(m.to, white) > 1 ? AdvancedSquareBonus : 0);
                });
            if (!knight.is_none()) return knight;
        }
        const Move bishop = best_developing_move(searcher, pos, moves, own_square(F1, white), base,
                                                 KingBishopMargin,
                                                 [&pos](const Move& m) { return opening_move_bonus(pos, m); });
        if (!bishop.is_none()) return bishop;
    }

    // 3. Castle, when it neither drops material nor costs too much.
    for (const Move& m : moves) {
        if (!(m.flags & MoveCastling)) continue;
        if (analyse_move_tactics(pos, m).best_enemy_capture_after > SafeCaptureGain) continue;
        if (capture_gain_after(pos, m) > SafeCaptureGain) continue;
        if (evaluation_after(searcher, pos, m) >= base - CastlingMargin) return m;
    }
    return NoMove;
}

}  // namespace tavofish
