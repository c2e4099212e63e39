#include "engine/judges/minor_exchanges.h"

#include <cstdlib>

#include "engine/board/movegen.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

constexpr int ProtectedPasserFromExchange = 384;

// The piece kinds that take on the square at plies 2 to 6 of the sequence,
// after the move itself: enemy minor, own minor, enemy rook, own rook, enemy
// pawn.
constexpr const char* RecaptureKinds[] = {"nb", "nb", "r", "r", "p"};
constexpr int RecapturePlies = 5;

bool kind_in(char p, const char* kinds) {
    for (const char* k = kinds; *k; ++k)
        if (piece_kind(p) == *k) return true;
    return false;
}

// A pawn of the side on its fourth rank or beyond, with no enemy pawn ahead
// of it on its own or a neighbouring file, and guarded by an own pawn.
bool has_protected_passer(const Board& b, bool white) {
    const char own_pawn = piece_of_side('p', white), enemy_pawn = piece_of_side('p', !white);
    const int forward = white ? 1 : -1;
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] != own_pawn || relative_rank_number(sq, white) < 4) continue;
        const int file = file_of(sq);
        bool passed = true;
        for (int r = rank_of(sq) + forward; passed && r >= 0 && r < 8; r += forward)
            for (int f = file - 1; f <= file + 1; ++f)
                if (f >= 0 && f < 8 && b[make_square(f, r)] == enemy_pawn) passed = false;
        if (!passed) continue;
        // A guard stands one rank behind, on a neighbouring file.
        const int behind = rank_of(sq) - forward;
        for (int f = file - 1; f <= file + 1; f += 2)
            if (f >= 0 && f < 8 && b[make_square(f, behind)] == own_pawn) return true;
    }
    return false;
}

// Plays on: at `ply` (0 for the enemy's first recapture) the side to move
// takes on `square` with a piece of the ply's kinds, in generation order.
bool sequence_leaves_passer(const Position& pos, int square, int ply, bool mover_white) {
    if (ply == RecapturePlies) return has_protected_passer(pos.board, mover_white);
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& r : moves) {
        // A pawn that takes on the last rank promotes: it takes all the same.
        if (r.to != square) continue;
        if (!(r.flags & MoveCapture) && !pos.board[square]) continue;
        if (!kind_in(pos.board[r.from], RecaptureKinds[ply])) continue;
        if (sequence_leaves_passer(position_after_move(pos, r), square, ply + 1, mover_white)) return true;
    }
    return false;
}

}  // namespace

int minor_exchange_sequence_wins_protected_passer(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion) return 0;
    const char mover = moving_piece(pos, m), target = pos.board[m.to];
    if (!is_minor(mover) || !is_minor(target)) return 0;
    if (std::abs(piece_value(mover) - piece_value(target)) > EvenMinorTradeMargin) return 0;
    const bool white = is_white_piece(mover);
    if (!sequence_leaves_passer(position_after_move(pos, m), m.to, 0, white)) return 0;
    return ProtectedPasserFromExchange;
}

}  // namespace tavofish
