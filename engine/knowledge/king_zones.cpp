/*
 * Scores single candidate moves for king-side and endgame ideas, returning 0 unless the move shows
 * the idea and otherwise a fixed bonus or a capped sum. Most recognisers first reject the wrong
 * piece or a non-quiet move. They then build the board after the move with board_after_quiet_move
 * or position_after_move, and compare what a piece attacks there with what it attacked before. The
 * helpers in the unnamed namespace find a king tucked on its first rank off the d- and e-files,
 * count the men, and measure king steps to the centre. The constants are the returned scores and
 * the thresholds.
 */
#include "engine/knowledge/king_zones.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/eval/eval_context.h"
#include "engine/eval/outposts.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

namespace {

constexpr int RookAdvanceLoosensPawns    = 384;

// King centralisation without queens
constexpr int KingNearerCentre           = 192;
constexpr int KingSidestepsToCentre      = 176;
// Inclusive bounds on the men on the board, kings and pawns included, for the queenless king
// ideas.
constexpr int QueenlessMinMen            = 8;
constexpr int QueenlessMaxMen            = 18;

// The two scores of knight_move_prepares_rook_mate, the mate first.
constexpr int KnightPreparesRookMate     = 640;
constexpr int KnightBacksRookCheck       = 512;
constexpr int BishopJoinsPawnAtKing      = 448;
constexpr int RookHitsMinorAndPawn       = 448;

// Bishop takes knight: base, per point, without the enemy's bishop of the
// colour, cap; more than this many points are needed.
constexpr int TakesKnightBase            = 40;
constexpr int TakesKnightPerPoint        = 8;
constexpr int TakesKnightNoEnemyBishop   = 16;
// Five points already exceed the cap: 40 + 40 + 16 = 96 is cut to 88.
constexpr int TakesKnightCap             = 88;
// The points must exceed this, so at least four are needed.
constexpr int TakesKnightMinPoints       = 3;

// Knight against the shelter: base, per pawn hit, per pawn near the king
constexpr int ShelterBase                = 72;
constexpr int ShelterPerPawn             = 12;
constexpr int ShelterPerNearPawn         = 8;
// Three pawns hit with one near the king give 72 + 36 + 8 = 116, which is cut to 112.
constexpr int ShelterCap                 = 112;

constexpr int KnightEyesKingSquare       = 88;

constexpr int CentreSquares[4] = {27, 28, 35, 36};  // d4, e4, d5, e5

// A king of the side on that side's first rank, off the d- and e-files: a
// castled (or at least tucked-away) king. Its square, or -1.
int tucked_away_king(const Board& b, bool white) {
    const int king = king_square(b, white);
    // A missing king (negative square) is reported as -1 as well, so callers need only one test.
    if (king < 0 || relative_rank_number(king, white) != 1 || on_d_or_e_file(king)) return -1;
    return king;
}

int men_on_board(const Board& b) {
    int n = 0;
    // Every occupied square counts, kings and pawns included.
    for (const char p : b) n += p != 0;
    return n;
}

// King steps to the nearest centre square.
int centre_distance(int sq) {
    // 8 exceeds any king distance on the board, so the first centre square always replaces it. For
    // example, a1 gives 3, the distance to d4.
    int d = 8;
    for (const int c : CentreSquares) d = std::min(d, square_distance(sq, c));
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int rook_advance_in_rook_ending(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "r")) return 0;
    // The move must stay on the same file with a difference of 16 or more, so the rook moves at
    // least two ranks along its file, in either direction.
    if (file_of(m.from) != file_of(m.to) || std::abs(m.to - m.from) < 16) return 0;
    const bool white = mover_is_white(pos, m);
    const int rel = relative_rank_number(m.to, white);
    if (rel < 4 || rel > 6) return 0;
    // Any knight, bishop or queen of either side ends the test, which keeps the idea to rook
    // endings.
    for (const char p : pos.board) {
        const char k = piece_kind(p);
        if (k == 'n' || k == 'b' || k == 'q') return 0;
    }

    const Board b = board_after_quiet_move(pos.board, m);
    // The test ends if an enemy pawn already attacks the new square.
    if (pawn_attacks_square(b, m.to, !white)) return 0;
    const char enemy_pawn = piece_of_side('p', !white);
    for (int k = 0; k < 64; ++k) {
        if (b[k] != enemy_pawn) continue;
        const int s = k - forward_step(white);  // one step forward for the enemy
        // Enemy pawns that are blocked, or whose step would leave the board, are skipped.
        if (s < 0 || s > 63 || b[s]) continue;
        // The push is tried on a copy, so b keeps the pawn's current guard duties for the
        // comparison below.
        Board pushed = b;
        pushed[s] = enemy_pawn;
        pushed[k] = 0;
        // Only a push that would then attack the rook counts as chasing it. For example, d7-d6
        // hits c5.
        if (!piece_attacks_square(pushed, s, m.to)) continue;
        // The chasing push gives up the protection of a neighbour.
        for (int p = 0; p < 64; ++p)
            if (p != k && b[p] == enemy_pawn && piece_attacks_square(b, k, p) && !piece_attacks_square(pushed, s, p))
                return RookAdvanceLoosensPawns;
    }
    // Reached when no chase loosens a guard, including when no enemy pawn can step at all.
    return 0;
}

int king_centralisation_in_queenless_ending(const Position& pos, const Move& m) {
    // Any queen of either side, counted before the move, rules the idea out.
    if (!is_quiet_move_of(pos, m, "k") || has_queen(pos.board)) return 0;
    const int men = men_on_board(pos.board);
    // Ten men, as in the tests, lie inside the 8..18 window; 7 or 19 men give 0.
    if (men < QueenlessMinMen || men > QueenlessMaxMen) return 0;
    const int before = centre_distance(m.from), after = centre_distance(m.to);
    // For Ka1-b2, a1 is 3 steps from d4 and b2 is 2, so 192 is returned at once.
    if (after < before) return KingNearerCentre;
    if (after > before) return 0;

    // Equal distance: a sidestep pays when a safe square nearer the centre
    // lies next to the new square, scanned file by file from the left.
    const bool white = mover_is_white(pos, m);
    // Safety is judged after the move, with the king already on m.to, so lines through its old
    // square are open.
    const Position next = position_after_move(pos, m);
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr) {
            if (df == 0 && dr == 0) continue;
            const int f = file_of(m.to) + df, r = rank_of(m.to) + dr;
            if (!on_board(f, r)) continue;
            const int sq = make_square(f, r);
            // For Kc2-b3, both squares are 2 from the centre, but c4 beside b3 is 1 from d4. If c4
            // is empty and unattacked, the move scores 176.
            if (!next.board[sq] && centre_distance(sq) < after && !is_square_attacked(next.board, sq, !white))
                return KingSidestepsToCentre;
        }
    return 0;
}

int knight_move_prepares_rook_mate(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    // A knight move that itself gives check is not this idea.
    if (in_check(position_after_move(pos, m))) return 0;
    Position probe;
    // The rook check is looked for in a position where the mover plays again. If that position
    // cannot be built (in the tests, when the mover has no king), the answer is 0.
    if (!probe_mover_moves_again(pos, m, probe)) return 0;

    MoveList checks;
    generate_legal(probe, checks);
    // Each legal rook move of the mover is tried, and only those that give check go on.
    for (const Move& check : checks) {
        if (piece_kind(probe.board[check.from]) != 'r') continue;
        const Position checked = position_after_move(probe, check);
        if (!in_check(checked)) continue;
        MoveList replies;
        generate_legal(checked, replies);
        // A check with no legal reply is mate.
        if (replies.empty()) return KnightPreparesRookMate;

        // The rook check stands on a square the knight guards: the enemy
        // can only take with a rook, and the knight takes back.
        const int s = check.to;
        // The knight is still on m.to in checked, so this asks whether it guards the checking
        // square s.
        if (!piece_attacks_square(checked.board, m.to, s)) continue;
        bool rook_guards = false;
        for (int sq = 0; sq < 64 && !rook_guards; ++sq)
            rook_guards = is_enemy_piece(checked.board[sq], probe.white_to_move) && piece_kind(checked.board[sq]) == 'r' &&
                          piece_attacks_square(checked.board, sq, s);
        // Without an enemy rook bearing on s, the 512 pattern cannot arise.
        if (!rook_guards) continue;
        int captures = 0;
        bool all_answered = true;
        // Only replies that land on s are judged. Each must be a rook capture after which the
        // knight can legally retake from m.to. A capture by any other piece, or one that leaves no
        // retake, ends the test for this rook check.
        for (const Move& reply : replies) {
            if (reply.to != s) continue;
            ++captures;
            if (piece_kind(checked.board[reply.from]) != 'r') {
                all_answered = false;
                break;
            }
            const Position taken = position_after_move(checked, reply);
            if (find_legal_move_by_squares(taken, m.to, s).is_none()) {
                all_answered = false;
                break;
            }
        }
        // captures > 0 needs at least one reply on s. Replies elsewhere, such as a king step or a
        // block, are neither counted nor refused.
        if (captures > 0 && all_answered) return KnightBacksRookCheck;
    }
    return 0;
}

int bishop_joins_pawn_near_enemy_king(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "b")) return 0;
    // Any knight, rook or queen of either side, counted before the move, gives 0.
    for (const char p : pos.board) {
        const char k = piece_kind(p);
        if (k == 'n' || k == 'r' || k == 'q') return 0;
    }
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const int king = king_square(b, !white);
    if (king < 0) return 0;
    const char own_pawn = piece_of_side('p', white);
    // Geo.king lists the squares one king step from a square.
    const SquareList& around = Geo.king[king];
    for (int i = 0; i < around.count; ++i) {
        const int z = around.squares[i];
        // A square is kept only if it is empty, beside the king, hit by the bishop from m.to, and
        // not hit from m.from on the old board.
        if (b[z] || !piece_attacks_square(b, m.to, z) || piece_attacks_square(pos.board, m.from, z)) continue;
        const SquareList& near = Geo.king[z];
        // An own pawn one king step from that square completes the pattern, for example h6 beside
        // g7.
        for (int j = 0; j < near.count; ++j)
            if (b[near.squares[j]] == own_pawn) return BishopJoinsPawnAtKing;
    }
    return 0;
}

int rook_attacks_minor_defending_pawn(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "r")) return 0;
    const bool white = mover_is_white(pos, m);
    // Either the start or the end square must be on the mover's sixth rank or beyond.
    if (relative_rank_number(m.from, white) < 6 && relative_rank_number(m.to, white) < 6) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    for (int minor = 0; minor < 64; ++minor) {
        // The candidates are enemy knights or bishops the rook hits after the move.
        if (!is_enemy_piece(b[minor], white) || !is_minor(b[minor]) || !piece_attacks_square(b, m.to, minor))
            continue;
        // An enemy pawn that both the rook and that minor attack completes the pattern. For
        // example, Ra6 hits Nc6 and a7, and Nc6 guards a7.
        for (int pawn = 0; pawn < 64; ++pawn)
            if (b[pawn] == piece_of_side('p', !white) && piece_attacks_square(b, m.to, pawn) &&
                piece_attacks_square(b, minor, pawn))
                return RookHitsMinorAndPawn;
    }
    return 0;
}

int pawn_move_bishop_colour_balance(const Position& pos, const Move& m) {
    // Any pawn move is measured, captures and promotions included.
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'p') return 0;
    const bool white = mover_is_white(pos, m);
    const Position next = position_after_move(pos, m);
    // own is before minus after, so a rise in the mover's own score comes out negative and counts
    // twice. enemy is after minus before and counts once.
    const int own = castled_king_colour_complex_score(pos, white) - castled_king_colour_complex_score(next, white);
    const int enemy = castled_king_colour_complex_score(next, !white) - castled_king_colour_complex_score(pos, !white);
    return 2 * own + enemy;
}

int bishop_takes_knight_near_king(const Position& pos, const Move& m) {
    // Promotions are excluded along with non-bishop moves. The target must be an enemy knight.
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'b') return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    if (b[m.to] != piece_of_side('n', !white)) return 0;
    const int king = tucked_away_king(b, !white);
    if (king < 0) return 0;

    // The colour of the other bishop (the last in square order).
    int colour = -1;
    // colour ends as the colour of the last other own bishop in square order, or stays -1 when the
    // mover has none.
    for (int sq = 0; sq < 64; ++sq)
        if (sq != m.from && b[sq] == piece_of_side('b', white)) colour = square_colour(sq);
    if (colour < 0) return 0;

    // The squares of that colour near the king which the knight guarded,
    // worth more where no enemy pawn stands guard either.
    int points = 0;
    // b is still the board before the capture, so this asks what the knight on m.to guarded. Only
    // empty squares of that colour within 3 king steps of the king count.
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] || square_colour(sq) != colour || square_distance(sq, king) > 3) continue;
        if (!piece_attacks_square(b, m.to, sq)) continue;
        // A square an enemy pawn also guards earns 1, and an unguarded one earns 2. For example,
        // e8 and h5 at 2 each make 4.
        points += pawn_attacks_square(b, sq, !white) ? 1 : 2;
    }
    // With h5 guarded by a g6 pawn the points are 1 + 2 = 3, which is not enough.
    if (points <= TakesKnightMinPoints) return 0;
    bool enemy_bishop_of_colour = false;
    for (int sq = 0; sq < 64; ++sq)
        enemy_bishop_of_colour |= b[sq] == piece_of_side('b', !white) && square_colour(sq) == colour;
    // Four points give 40 + 32 = 72 while the enemy keeps a bishop of that colour, and 88 without
    // one.
    return std::min(TakesKnightBase + TakesKnightPerPoint * points +
                        (enemy_bishop_of_colour ? 0 : TakesKnightNoEnemyBishop),
                    TakesKnightCap);
}

int knight_attacks_castled_king_shelter(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    const bool white = mover_is_white(pos, m);
    // The knight must land on the mover's fifth rank or beyond, facing a tucked-away enemy king.
    if (relative_rank_number(m.to, white) < 5) return 0;
    const int king = tucked_away_king(pos.board, !white);
    if (king < 0) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    // The test ends if an enemy pawn attacks the knight's new square.
    if (pawn_attacks_square(b, m.to, !white)) return 0;
    int hit = 0, near_king = 0;
    const SquareList& jumps = Geo.knight[m.to];
    for (int i = 0; i < jumps.count; ++i) {
        const int sq = jumps.squares[i];
        if (b[sq] != piece_of_side('p', !white)) continue;
        ++hit;
        // A pawn within two king steps of the enemy king also counts as near.
        near_king += square_distance(sq, king) <= 2;
    }
    // Ng5 hitting f7 and h7 beside g8 gives 72 + 24 + 16 = 112. Ne5 hitting f7 and the far c6
    // gives 72 + 24 + 8 = 104.
    if (hit < 2 || near_king < 1) return 0;
    return std::min(ShelterBase + ShelterPerPawn * hit + ShelterPerNearPawn * near_king, ShelterCap);
}

int knight_eyes_square_near_castled_king(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const int king = king_square(b, !white);
    // Only the enemy king's file is tested, on any rank; a king on the d- or e-file gives 0.
    if (king < 0 || on_d_or_e_file(king)) return 0;
    const SquareList& jumps = Geo.knight[m.to];
    for (int i = 0; i < jumps.count; ++i) {
        const int sq = jumps.squares[i];
        const int rel = relative_rank_number(sq, white);
        // Candidates are empty knight jumps from m.to on a central file and on the mover's fourth
        // to sixth rank.
        if (b[sq] || !on_central_file(sq) || rel < 4 || rel > 6) continue;
        if (pawn_attacks_square(b, sq, !white) || square_distance(sq, king) > 3) continue;
        // The square must be free of enemy pawn guards, within 3 steps of the king, and still open
        // to an enemy pawn challenge. The first such square returns 88.
        if (pawn_can_challenge_square(b, sq, white)) return KnightEyesKingSquare;
    }
    return 0;
}

}  // namespace tavofish
