/*
 * Scores moves that make, exploit or deny outposts: squares on a side's relative ranks 4 to 6 that
 * a pawn of that side covers and that no enemy pawn can ever challenge. Each recogniser returns 0
 * for moves outside its case. Otherwise it plays the move on a copy with position_after_move or
 * board_after_quiet_move and compares the boards before and after, mostly by scanning all 64
 * squares and the knight jump lists in Geo. Most recognisers return a fixed constant from the
 * anonymous namespace. The two gain recognisers instead take differences of outpost scores from
 * the evaluation. The helpers is_outpost_of, doubly_supported and own_pawns_behind hold the square
 * tests the recognisers share.
 */
#include "engine/knowledge/outpost_squares.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/eval/outposts.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/minor_pieces.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// Flat scores of the first three recognisers, each returned at the first square that matches.
constexpr int CaptureFreesOutpost        = 384;
constexpr int BishopHitsGuardingKnight   = 400;
constexpr int PushPreparesKnightSupport  = 448;

// Guarding an enemy knight's route: per outpost, on the d- and e-files,
// on the enemy's fourth rank, for a queen that guards
constexpr int RouteGuardBase             = 19;
constexpr int RouteGuardCentralFile      = 5;
constexpr int RouteGuardFourthRank       = -3;
constexpr int RouteGuardByQueen          = 2;

// Upper bound for pawn_move_knight_outpost_gain, applied after a negative gain is clamped to 0.
constexpr int OutpostGainCap             = 24;
// A knight or bishop that newly hits the knight earns 20, a rook or queen 16.
constexpr int HitsEyeingKnightByMinor    = 20;
constexpr int HitsEyeingKnightByMajor    = 16;

// Rook outpost by the pawns on its file
constexpr int RookOutpostOpenFile        = 26;
// Fewer pawns on the file score more: 26 with none, 22 with pawns of one side only, 18 with pawns
// of both.
constexpr int RookOutpostOneSidePawns    = 22;
constexpr int RookOutpostBothSidesPawns  = 18;

// Evaluation gain of a minor move: weight of a newly hit enemy piece by the
// knight that lands on an outpost, and of the occupation gain
constexpr int GainHitsMinor              = 10;
constexpr int GainHitsRook               = 12;
constexpr int GainHitsQueen              = 14;
// The occupation gain counts double in minor_move_eval_gain.
constexpr int GainOccupationWeight       = 2;

constexpr int PreparesGuardAttackLow     = 72;   // the target on the fourth rank
constexpr int PreparesGuardAttackHigh    = 80;   // on the fifth or sixth
// Returned when a pawn move completes the double support of a rook standing on an outpost-like
// square.
constexpr int PawnSupportsRookOutpost    = 104;
// The choice depends on whether the enemy minor held by the struck pawn stands on a central file
// or elsewhere on files b to g.
constexpr int LeverAgainstCentralOutpost = 112;
constexpr int LeverAgainstWingOutpost    = 96;
constexpr int DeniesOneKnightSquare      = 72;
constexpr int DeniesKnightSquares        = 96;

// Files b to g: a square with a neighbouring file on both sides.
bool on_inner_file(int sq) { return file_of(sq) >= 1 && file_of(sq) <= 6; }

// An outpost of the side in its band (relative ranks 4-6): a pawn of the
// side supports it and no pawn of the other side can ever challenge it.
bool is_outpost_of(const Board& b, int sq, bool white) {
    // Only pawns are tested and the square's own content is ignored, so callers that want an empty
    // outpost test the square themselves.
    return on_relative_ranks(sq, white, 4, 6) && pawn_attacks_square(b, sq, white) &&
           !pawn_can_challenge_square(b, sq, white);
}

// Both squares diagonally behind the square hold pawns of the side.
bool doubly_supported(const Board& b, int sq, bool white) {
    // The rank behind is taken from the side's point of view: for a White square on e5 the squares
    // tested are d4 and f4. The inner-file test keeps both neighbouring files on the board, and a
    // square on the side's first rank has no rank behind.
    const int r = rank_of(sq) - (white ? 1 : -1);
    if (r < 0 || r > 7 || !on_inner_file(sq)) return false;
    const char pawn = piece_of_side('p', white);
    return b[make_square(file_of(sq) - 1, r)] == pawn && b[make_square(file_of(sq) + 1, r)] == pawn;
}

// Counts 0 to 2 own pawns diagonally behind the square. Unlike doubly_supported it also works on
// the a- and h-files, because on_board drops the neighbour that is missing.
int own_pawns_behind(const Board& b, int sq, bool white) {
    const int r = rank_of(sq) - (white ? 1 : -1);
    if (r < 0 || r > 7) return 0;
    const char pawn = piece_of_side('p', white);
    int n = 0;
    for (int f = file_of(sq) - 1; f <= file_of(sq) + 1; f += 2) n += on_board(f, r) && b[make_square(f, r)] == pawn;
    return n;
}

// The occupation measure that minor_move_eval_gain compares before and after a move.
int outpost_occupation(const Position& pos, bool white) {
    return knight_outpost_occupation_score(pos, white) + bishop_outpost_occupation_score(pos, white);
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int pawn_capture_frees_outpost_for_knight(const Position& pos, const Move& m) {
    // Accepts only non-promoting pawn captures. The square the pawn leaves, not the one it lands
    // on, becomes the outpost, so m.from must lie on the mover's relative ranks 4 to 6.
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'p' || !is_capture(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    if (!on_relative_ranks(m.from, white, 4, 6)) return 0;
    // The square is judged after the capture, so an enemy pawn just taken no longer counts as a
    // challenger of m.from. The first own knight one jump from m.from returns the score.
    const Board b = position_after_move(pos, m).board;
    if (pawn_can_challenge_square(b, m.from, white)) return 0;
    const char knight = piece_of_side('n', white);
    const SquareList& jumps = Geo.knight[m.from];
    for (int i = 0; i < jumps.count; ++i)
        if (b[jumps.squares[i]] == knight) return CaptureFreesOutpost;
    return 0;
}

int bishop_hits_knight_guarding_knight_target(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "b")) return 0;
    const bool white = mover_is_white(pos, m);
    // With queens on, a king still in the middle has other cares.
    const int own_king = king_square(pos.board, white);
    if (has_queen(pos.board) && own_king >= 0 && relative_rank_number(own_king, white) == 1 &&
        on_d_or_e_file(own_king))
        return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    const char enemy_knight = piece_of_side('n', !white), own_knight = piece_of_side('n', white);
    // Looks for an enemy knight that the bishop hits from m.to after the move and that guards a
    // stepping square of an own knight. A stepping square is an empty central-file square on the
    // mover's ranks 4 to 6 that an own knight reaches in one jump. The first such chain returns
    // 400.
    for (int g = 0; g < 64; ++g) {
        if (b[g] != enemy_knight || !piece_attacks_square(b, m.to, g)) continue;
        const SquareList& jumps = Geo.knight[g];
        for (int i = 0; i < jumps.count; ++i) {
            const int k = jumps.squares[i];
            if (b[k] || !on_central_file(k) || !on_relative_ranks(k, white, 4, 6)) continue;
            const SquareList& back = Geo.knight[k];
            for (int j = 0; j < back.count; ++j)
                if (b[back.squares[j]] == own_knight) return BishopHitsGuardingKnight;
        }
    }
    return 0;
}

int pawn_push_prepares_knight_outpost_support(const Position& pos, const Move& m) {
    // Only single-step quiet pawn pushes pass, because m.to - m.from must equal forward_step;
    // double pushes give 0.
    if (!is_quiet_move_of(pos, m, "p") || m.to - m.from != forward_step(mover_is_white(pos, m))) return 0;
    const bool white = mover_is_white(pos, m);
    const Position next = position_after_move(pos, m);
    if (in_check(next)) return 0;
    const int ahead = m.to + forward_step(white);
    // The next square ahead must be on the board and empty, because the pawn is imagined standing
    // there.
    if (ahead < 0 || ahead > 63 || next.board[ahead]) return 0;
    // The pawn is moved one square further on a scratch board. If from there it would cover an own
    // knight on the mover's relative rank 5 or higher, and no enemy pawn can challenge that
    // knight's square after the real push, the push scores. Example: White e3-e4 scores with a
    // knight on d6 or f6, which a pawn on e5 would cover.
    Board imagined = next.board;
    imagined[ahead] = imagined[m.to];
    imagined[m.to] = 0;
    const char knight = piece_of_side('n', white);
    for (int sq = 0; sq < 64; ++sq) {
        if (imagined[sq] != knight || relative_rank_number(sq, white) < 5) continue;
        if (piece_attacks_square(imagined, ahead, sq) && !pawn_can_challenge_square(next.board, sq, white))
            return PushPreparesKnightSupport;
    }
    return 0;
}

int piece_guards_knight_route_to_outpost(const Position& pos, const Move& m) {
    // Only quiet non-pawn moves are judged. The score is the worth of the best enemy outpost whose
    // knight route the move newly covers.
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (!piece || piece_kind(piece) == 'p') return 0;
    const bool white = is_white_piece(piece);
    const Board& b = pos.board;
    const char enemy_knight = piece_of_side('n', !white);
    const Board after = position_after_move(pos, m).board;

    int best = 0;
    for (int i = 0; i < 64; ++i) {
        // Candidate outposts are the enemy's (!white), judged on the board before the move, empty
        // and on a central file.
        if (b[i] || !on_central_file(i) || !is_outpost_of(b, i, !white)) continue;
        // Example: an outpost on the d- or e-file at the enemy's relative rank 5, with a queen
        // moving, is worth 19 + 5 + 2 = 26. One off those files at rank 4, with a rook moving, is
        // worth 19 - 3 = 16.
        const int worth = RouteGuardBase + (on_d_or_e_file(i) ? RouteGuardCentralFile : 0) +
                          (relative_rank_number(i, !white) == 4 ? RouteGuardFourthRank : 0) +
                          (piece_kind(piece) == 'q' ? RouteGuardByQueen : 0);
        // An outpost worth no more than the best found so far cannot raise the result, so its
        // knight search is skipped. The inner loop stops as soon as this outpost's worth is
        // recorded.
        if (worth <= best) continue;
        for (int n = 0; n < 64 && worth > best; ++n) {
            if (b[n] != enemy_knight) continue;
            const SquareList& jumps = Geo.knight[n];
            for (int j = 0; j < jumps.count; ++j) {
                const int k = jumps.squares[j];
                // A stepping square k must be empty and not attacked by the mover's colour before
                // the move. A knight placed on k on a scratch board must reach the outpost in one
                // more jump. The moved piece must make k attacked after the move.
                if (b[k] || is_square_attacked(b, k, white)) continue;
                if (!piece_attacks_square(board_after_quiet_move(b, Move(n, k)), k, i)) continue;
                if (is_square_attacked(after, k, white)) {
                    best = worth;
                    break;
                }
            }
        }
    }
    return best;
}

int pawn_move_knight_outpost_gain(const Position& pos, const Move& m) {
    // Only quiet pawn moves off the a- and h-files are judged. The score is the rise in
    // knight_outpost_potential, clamped to 0 to 24.
    if (!is_quiet_move_of(pos, m, "p") || file_of(m.from) == 0 || file_of(m.from) == 7) return 0;
    const bool white = mover_is_white(pos, m);
    const int gain = knight_outpost_potential(position_after_move(pos, m), white) - knight_outpost_potential(pos, white);
    return std::clamp(gain, 0, OutpostGainCap);
}

int piece_attacks_knight_eyeing_outpost(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    const char kind = piece_kind(piece);
    if (kind != 'n' && kind != 'b' && kind != 'r' && kind != 'q') return 0;
    const bool white = is_white_piece(piece);
    const Board& b = pos.board;
    const Board after = board_after_quiet_move(b, m);
    for (int n = 0; n < 64; ++n) {
        if (b[n] != piece_of_side('n', !white)) continue;
        // The enemy knight must be hit from m.to after the move and not already from m.from
        // before, so keeping an existing attack scores nothing.
        if (!piece_attacks_square(after, m.to, n) || piece_attacks_square(b, m.from, n)) continue;
        const SquareList& jumps = Geo.knight[n];
        for (int j = 0; j < jumps.count; ++j) {
            const int sq = jumps.squares[j];
            // The move scores only when that knight can jump to an empty central-file outpost of
            // the enemy.
            if (!b[sq] && on_central_file(sq) && is_outpost_of(b, sq, !white))
                return is_minor(piece) ? HitsEyeingKnightByMinor : HitsEyeingKnightByMajor;
        }
    }
    return 0;
}

int rook_to_outpost_square(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "r")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    // The rook must land on the mover's relative ranks 4 to 6 on files b to g, with own pawns on
    // both squares diagonally behind and no enemy pawn able to challenge. The board before the
    // move is enough here, because a rook move changes no pawn.
    if (!on_relative_ranks(m.to, white, 4, 6) || !on_inner_file(m.to)) return 0;
    if (!doubly_supported(b, m.to, white) || pawn_can_challenge_square(b, m.to, white)) return 0;
    const bool own = pawns_on_file(b, file_of(m.to), piece_of_side('p', white)) > 0;
    const bool enemy = pawns_on_file(b, file_of(m.to), piece_of_side('p', !white)) > 0;
    if (own && enemy) return RookOutpostBothSidesPawns;
    return own || enemy ? RookOutpostOneSidePawns : RookOutpostOpenFile;
}

int minor_move_eval_gain(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    const char kind = piece_kind(piece);
    // Quiet knight, bishop and pawn moves are judged. gain is the change in outpost_occupation.
    // hit counts only for a knight move that raises it. reach is the change in
    // knight_outpost_reach_score and is skipped for a bishop. Example: a knight raising occupation
    // by 5, newly hitting a rook, with reach up by 3, gives 12 + 3 + 2 * 5 = 25. A negative total
    // returns 0.
    if (kind != 'n' && kind != 'b' && kind != 'p') return 0;
    const bool white = is_white_piece(piece);
    const Position next = position_after_move(pos, m);
    const int gain = outpost_occupation(next, white) - outpost_occupation(pos, white);

    int hit = 0;
    if (kind == 'n' && gain > 0)
        for (int sq = 0; sq < 64; ++sq) {
            const char p = next.board[sq];
            if (!is_enemy_piece(p, white) || !newly_attacks(pos, next, m, sq)) continue;
            const char k = piece_kind(p);
            hit = std::max(hit, k == 'q' ? GainHitsQueen : k == 'r' ? GainHitsRook : is_minor(p) ? GainHitsMinor : 0);
        }
    const int reach = kind == 'b' ? 0 : knight_outpost_reach_score(next, white) - knight_outpost_reach_score(pos, white);
    return std::max(0, hit + reach + GainOccupationWeight * gain);
}

int bishop_prepares_attack_on_outpost_guard(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "b")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& before = pos.board;
    const Board b = board_after_quiet_move(before, m);
    const char own_knight = piece_of_side('n', white);
    for (int i = 0; i < 64; ++i) {
        // After the bishop move, looks for an empty central-file outpost of the mover that an own
        // knight can jump to.
        if (b[i] || !on_central_file(i) || !is_outpost_of(b, i, white)) continue;
        bool knight_eyes = false;
        const SquareList& jumps = Geo.knight[i];
        for (int j = 0; j < jumps.count && !knight_eyes; ++j) knight_eyes = b[jumps.squares[j]] == own_knight;
        if (!knight_eyes) continue;

        // An enemy minor guarding i, not yet hit, that the bishop could hit
        // from a square it now reaches.
        for (int g = 0; g < 64; ++g) {
            if (!is_enemy_piece(b[g], white) || !is_minor(b[g]) || !piece_attacks_square(b, g, i)) continue;
            if (piece_attacks_square(before, m.from, g)) continue;
            // Tries every empty square l the bishop reaches from m.to. If from l the bishop would
            // hit the guard g, it returns 72 for an outpost on relative rank 4 and 80 otherwise.
            for (int l = 0; l < 64; ++l) {
                if (b[l] || !piece_attacks_square(b, m.to, l)) continue;
                if (piece_attacks_square(board_after_quiet_move(b, Move(m.to, l)), l, g))
                    return relative_rank_number(i, white) == 4 ? PreparesGuardAttackLow : PreparesGuardAttackHigh;
            }
        }
    }
    return 0;
}

int pawn_move_supports_rook_outpost(const Position& pos, const Move& m) {
    // Compares the board after the push with the board before it. A rook on an unchallengeable
    // square of ranks 4 to 6 on files b to g scores 104 when it is doubly supported afterwards but
    // had at most one own pawn behind before.
    if (!is_quiet_move_of(pos, m, "p")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = position_after_move(pos, m).board;
    const char rook = piece_of_side('r', white);
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] != rook || !on_relative_ranks(sq, white, 4, 6) || !on_inner_file(sq)) continue;
        if (pawn_can_challenge_square(b, sq, white) || !doubly_supported(b, sq, white)) continue;
        if (own_pawns_behind(pos.board, sq, white) <= 1) return PawnSupportsRookOutpost;
    }
    return 0;
}

int pawn_lever_against_outpost_support(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "p")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    const Board after = board_after_quiet_move(b, m);
    const char enemy_pawn = piece_of_side('p', !white);
    // Each enemy pawn that the pushed pawn newly hits, attacked from m.to after the move but not
    // from m.from before, is checked for an enemy minor it covers.
    for (int p = 0; p < 64; ++p) {
        if (b[p] != enemy_pawn || !piece_attacks_square(after, m.to, p) || piece_attacks_square(b, m.from, p))
            continue;
        // The pawn struck holds an enemy minor on its outpost.
        for (int sq = 0; sq < 64; ++sq) {
            if (!is_enemy_piece(b[sq], white) || !is_minor(b[sq]) || !piece_attacks_square(b, p, sq)) continue;
            // The minor's square must be on files b to g, on the enemy's relative ranks 4 to 6,
            // and beyond challenge by the mover's pawns. The first such minor decides the score.
            if (!on_inner_file(sq) || !on_relative_ranks(sq, !white, 4, 6) || pawn_can_challenge_square(b, sq, !white))
                continue;
            return on_central_file(sq) ? LeverAgainstCentralOutpost : LeverAgainstWingOutpost;
        }
    }
    return 0;
}

int minor_move_denies_knight_squares(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_minor(moving_piece(pos, m)) || !is_quiet(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    const Board after = board_after_quiet_move(b, m);
    const char enemy_knight = piece_of_side('n', !white);
    int denied = 0;
    // Counts the squares the minor newly covers. Each must be empty after the move, on a central
    // file, on the mover's relative rank 3 or 4, not covered by an own pawn, attacked from m.to
    // but not from m.from, and one jump from an enemy knight.
    for (int sq = 0; sq < 64; ++sq) {
        if (after[sq] || !on_central_file(sq) || !on_relative_ranks(sq, white, 3, 4)) continue;
        if (pawn_attacks_square(after, sq, white)) continue;
        if (!piece_attacks_square(after, m.to, sq) || piece_attacks_square(b, m.from, sq)) continue;
        bool knight_jumps_there = false;
        const SquareList& jumps = Geo.knight[sq];
        for (int j = 0; j < jumps.count && !knight_jumps_there; ++j) knight_jumps_there = b[jumps.squares[j]] == enemy_knight;
        denied += knight_jumps_there;
    }
    // No denied square gives 0, one gives 72, and two or more give 96.
    return denied == 0 ? 0 : denied == 1 ? DeniesOneKnightSquare : DeniesKnightSquares;
}

}  // namespace tavofish
