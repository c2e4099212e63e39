/*
 * Scores one candidate move against a tactical pattern for queens, rooks and minor pieces. Each
 * recogniser first filters on the moving piece and then judges the board after the move. That
 * board comes from board_after_quiet_move when only quiet moves qualify, or from
 * position_after_move when checks or replies matter. Each returns one fixed bonus from the
 * constants below or 0, and no state is kept between calls, so the recognisers can run in any
 * order.
 */
#include "engine/knowledge/heavy_pieces.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// Returned when a rook steps onto a file behind another own rook, with no own pawn on that file.
constexpr int RookDoublesOnOpenFile      = 40;

// Queen approaching the king zone: base, per zone square newly hit, per zone
// pawn hit, cap; the squares hit and newly hit it needs, and its reach.
constexpr int ZoneApproachBase           = 64;
constexpr int ZoneApproachPerNewSquare   = 12;
constexpr int ZoneApproachPerPawn        = 8;
constexpr int ZoneApproachCap            = 120;
constexpr int ZoneSquaresHit             = 3;
constexpr int ZoneSquaresNewlyHit        = 2;
constexpr int ZoneApproachDistance       = 3;

// Minor takes a bishop with check: base, per own pawn near the king, cap of
// that term, the pawns it needs.
constexpr int CheckingTakeBase           = 72;
constexpr int CheckingTakePerPawn        = 10;
constexpr int CheckingTakePawnCap        = 40;
constexpr int CheckingTakePawns          = 2;

// The queen stands behind an own bishop that points at two enemy minors on one diagonal.
constexpr int QueenBehindBishop          = 144;
// The queen hits an enemy minor it did not hit before, while an own minor hits another enemy
// minor.
constexpr int QueenDoubleAttack          = 128;

constexpr int QueenPreparesFork          = 208;
// The least summed piece_value the knight's targets must reach from the jump square.
constexpr int ForkTargetsValue           = 1000;

// The knight attacks two enemy rooks, and a bishop recapture on its square can be answered by a
// queen recapture.
constexpr int KnightForksRooksBacked     = 240;

// The enemy king: the last square in square order holding it, or -1.
int last_king_square(const Board& b, bool white) {
    int king = -1;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == piece_of_side('k', white)) king = sq;
    return king;
}

bool is_enemy_minor(char p, bool white) { return is_enemy_piece(p, white) && is_minor(p); }

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int rook_joins_rook_on_open_file(const Position& pos, const Move& m) {
    // A rook already on the file cannot newly join it, so only moves onto a different file count.
    if (!is_quiet_move_of(pos, m, "r") || file_of(m.from) == file_of(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const int file = file_of(m.to);
    // Own pawns are counted after the move, and any one of them closes the file.
    if (pawns_on_file(b, file, piece_of_side('p', white)) > 0) return 0;
    const int forward = white ? 1 : -1;
    for (int r = 0; r < 8; ++r) {
        const int rook = make_square(file, r);
        if (rook == m.to || b[rook] != piece_of_side('r', white)) continue;
        // The partner must stand ahead of m.to in the mover's direction (higher rank index for
        // White, lower for Black), so the moved rook is the rear one.
        if ((r - rank_of(m.to)) * forward <= 0) continue;
        bool clear = true;
        for (int between = rank_of(m.to) + forward; between != r; between += forward)
            clear &= !b[make_square(file, between)];
        // A front rook on the last rank has no way ahead and is skipped.
        if (!clear || r + forward < 0 || r + forward > 7) continue;
        // The way ahead of the front rook: an enemy piece gives the doubled
        // rooks a target, an empty file counts when it crosses the seventh.
        bool seventh = false;
        for (int ahead = r + forward; ahead >= 0 && ahead < 8; ahead += forward) {
            const int sq = make_square(file, ahead);
            if (b[sq]) {
                if (is_enemy_piece(b[sq], white)) return RookDoublesOnOpenFile;
                // An own piece ahead blocks the file and drops any seventh-rank square already
                // passed.
                seventh = false;
                break;
            }
            if (relative_rank_number(sq, white) == 7) seventh = true;
        }
        // Reaching the edge over empty squares counts only if one of them had relative rank number
        // 7.
        if (seventh) return RookDoublesOnOpenFile;
    }
    return 0;
}

int queen_approaches_enemy_king_zone(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "q")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    // Moves that leave the side to move in check are not scored here.
    if (in_check(after)) return 0;
    // A heavy enemy piece already hit by a cheaper or equal own piece is a
    // better thing to do than a king walk.
    for (int own = 0; own < 64; ++own) {
        const char p = pos.board[own];
        if (!is_own_piece(p, white) || piece_kind(p) == 'k') continue;
        for (int target = 0; target < 64; ++target) {
            const char t = pos.board[target];
            if (!is_enemy_piece(t, white) || (piece_kind(t) != 'r' && piece_kind(t) != 'q')) continue;
            // This is judged before the move. For example, an own rook hitting an enemy rook or
            // queen vetoes the bonus, while an own queen hitting only a rook does not.
            if (piece_value(t) >= piece_value(p) && piece_attacks_square(pos.board, own, target)) return 0;
        }
    }
    const int king = last_king_square(after.board, !white);
    if (king < 0 || relative_rank_number(king, !white) > 2) return 0;
    if (square_distance(king, m.to) > ZoneApproachDistance) return 0;

    int hit = 0, hit_before = 0, pawns = 0;
    // Scans the up to eight squares next to the king. hit counts those the queen attacks from m.to
    // after the move, hit_before those it attacked from m.from before, and pawns the enemy pawns
    // on hit squares.
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr) {
            if ((!df && !dr) || !on_board(file_of(king) + df, rank_of(king) + dr)) continue;
            const int sq = make_square(file_of(king) + df, rank_of(king) + dr);
            const bool now = piece_attacks_square(after.board, m.to, sq);
            hit += now;
            hit_before += piece_attacks_square(pos.board, m.from, sq);
            pawns += now && after.board[sq] == piece_of_side('p', !white);
        }
    // The newly hit test is a difference of counts, so squares lost offset squares gained. For
    // example, 4 hit, 1 before and 2 pawns give 64 + 36 + 16 = 116, while 5 new and 3 pawns would
    // give 148, capped at 120.
    if (hit < ZoneSquaresHit || hit - hit_before < ZoneSquaresNewlyHit) return 0;
    return std::min(ZoneApproachCap,
                    ZoneApproachBase + ZoneApproachPerNewSquare * (hit - hit_before) + ZoneApproachPerPawn * pawns);
}

int minor_takes_bishop_checking_castled_king(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "nb", "b")) return 0;
    const bool white = mover_is_white(pos, m);
    // The capture itself must leave the enemy in check.
    if (!in_check(position_after_move(pos, m))) return 0;
    const int king = last_king_square(pos.board, !white);
    // The enemy king needs relative rank number at most 2 and a file index of 5 or more.
    if (king < 0 || relative_rank_number(king, !white) > 2 || file_of(king) < 5) return 0;
    int pawns = 0;
    // Counts own pawns with rank index 2 to 5 on files from three left of the king's file
    // rightward.
    for (int sq = 0; sq < 64; ++sq)
        pawns += pos.board[sq] == piece_of_side('p', white) && rank_of(sq) >= 2 && rank_of(sq) <= 5 &&
                 file_of(sq) >= file_of(king) - 3;
    if (pawns < CheckingTakePawns) return 0;
    // For example, three pawns give 72 + 30 = 102, and five or more reach the cap at 72 + 40 =
    // 112.
    return CheckingTakeBase + std::min(CheckingTakePerPawn * pawns, CheckingTakePawnCap);
}

int queen_forms_battery_or_double_attack(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "q")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    // The queen must land on a square that no enemy piece attacks after the move.
    if (is_square_attacked(b, m.to, !white)) return 0;

    // Up-right, down-right, up-left, down-left: own bishop, then two enemy
    // minors behind it.
    constexpr int Diagonals[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    // Empty squares are stepped over. The first piece met must be an own bishop and the next two
    // enemy minors; anything else ends that diagonal.
    for (const auto& d : Diagonals) {
        int seen = 0;
        for (int f = file_of(m.to) + d[0], r = rank_of(m.to) + d[1]; on_board(f, r); f += d[0], r += d[1]) {
            const char p = b[make_square(f, r)];
            if (!p) continue;
            const bool fits = seen == 0 ? p == piece_of_side('b', white) : is_enemy_minor(p, white);
            if (!fits) break;
            if (++seen == 3) return QueenBehindBishop;
        }
    }

    // Only the first enemy minor in square order that the queen newly attacks is judged. It gets
    // the bonus if any own minor attacks a different enemy minor, and otherwise returns 0 without
    // trying later targets.
    for (int target = 0; target < 64; ++target) {
        if (!is_enemy_minor(b[target], white)) continue;
        if (!piece_attacks_square(b, m.to, target) || piece_attacks_square(pos.board, m.from, target)) continue;
        for (int own = 0; own < 64; ++own) {
            if (!is_own_piece(b[own], white) || !is_minor(b[own])) continue;
            for (int other = 0; other < 64; ++other)
                if (other != target && is_enemy_minor(b[other], white) && piece_attacks_square(b, own, other))
                    return QueenDoubleAttack;
        }
        return 0;
    }
    return 0;
}

int queen_move_threatens_fork(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "q")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    // Only own knights that no enemy piece attacks after the queen move are tried.
    for (int knight = 0; knight < 64; ++knight) {
        if (b[knight] != piece_of_side('n', white) || is_square_attacked(b, knight, !white)) continue;
        for (int k = 0; k < 64; ++k) {
            // Jump squares must be empty, have relative rank number 7 or more, and share the file
            // or rank of the queen's new square.
            if (b[k] || relative_rank_number(k, white) < 7) continue;
            if (file_of(k) != file_of(m.to) && rank_of(k) != rank_of(m.to)) continue;
            // The knight and the moved queen must both attack the square, and the queen must not
            // already have attacked it from m.from.
            if (!piece_attacks_square(b, knight, k) || !piece_attacks_square(b, m.to, k) ||
                piece_attacks_square(pos.board, m.from, k))
                continue;
            // Moves the knight to k on a copy and counts the enemy bishops, rooks, queens and king
            // it would attack there.
            Board jumped = b;
            jumped[k] = jumped[knight];
            jumped[knight] = 0;
            int targets = 0, value = 0;
            for (int sq = 0; sq < 64; ++sq) {
                const char p = jumped[sq];
                const char kind = piece_kind(p);
                if (!is_enemy_piece(p, white) || (kind != 'b' && kind != 'r' && kind != 'q' && kind != 'k')) continue;
                if (!piece_attacks_square(jumped, k, sq)) continue;
                ++targets;
                value += piece_value(p);
            }
            if (targets >= 2 && value >= ForkTargetsValue) return QueenPreparesFork;
        }
    }
    return 0;
}

int knight_forks_rooks(const Position& pos, const Move& m) {
    // Captures count too, since the test runs on the full position after the move.
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'n') return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    int rooks = 0;
    for (int sq = 0; sq < 64; ++sq)
        rooks += after.board[sq] == piece_of_side('r', !white) && piece_attacks_square(after.board, m.to, sq);
    if (rooks < 2) return 0;
    MoveList replies;
    generate_legal(after, replies);
    // Needs some legal reply that takes the knight on m.to with a bishop, followed by some legal
    // answer that retakes there with the queen; otherwise the result is 0.
    for (const Move& r : replies) {
        if (!recaptures_with(after, r, m.to, 'b')) continue;
        const Position p2 = position_after_move(after, r);
        MoveList answers;
        generate_legal(p2, answers);
        for (const Move& a : answers)
            if (recaptures_with(p2, a, m.to, 'q')) return KnightForksRooksBacked;
    }
    return 0;
}

}  // namespace tavofish
