/*
 * Scores quiet knight moves by where the knight could go next. Most recognisers look one or two
 * jumps ahead of m.to on the board after the move. They place the knight on a target square with
 * knight_imagined_on, then use attacked_weight or piece_attacks_square to see what it would hit
 * there. Target squares are filtered by file (b to g), by ranks counted from the mover's side, by
 * enemy pawn attacks, and by whether an enemy pawn can still challenge them. Each function returns
 * 0 unless its pattern is found, and otherwise a fixed score or a capped, weighted sum.
 */
#include "engine/knowledge/knight_routes.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/eval/outposts.h"
#include "engine/board/geometry.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

constexpr int EdgeRouteGuardsPawns       = 608;

// Outpost jump without queens: base and weight of each unit hit
constexpr int QueenlessJumpBase          = 336;
constexpr int QueenlessJumpPerWeight     = 12;
constexpr int QueenlessJumpCap           = 384;

constexpr int StopsCentralPawn           = 288;
constexpr int OpeningPlies               = 19;    // plies under the capture gate
constexpr int FullBoardMen               = 32;

constexpr int RouteToChainBase           = 128;
constexpr int RetreatUnblocksBishopPawn  = 176;
constexpr int HitsPawnsAndMinor          = 176;

// Queenless outpost in reach
constexpr int QueenlessOutpost           = 72;
constexpr int QueenlessOutpostSixthRank  = 8;
constexpr int QueenlessOutpostKnightFile = -8;   // b and g files
constexpr int QueenlessOutpostCap        = 80;

// Approach of an outpost with targets
constexpr int ApproachBase               = 64;
constexpr int ApproachPerWeight          = 4;
constexpr int ApproachCap                = 80;
constexpr int ApproachDepthBefore        = 4;
constexpr int ApproachDepthAfter         = 3;

// Every recogniser below first requires a real, quiet move of a knight.
bool is_quiet_knight_move(const Position& pos, const Move& m) {
    return is_real_move(m) && piece_kind(moving_piece(pos, m)) == 'n' && is_quiet(pos, m);
}

// Files b to g (indices 1 to 6), so a- and h-file squares never qualify as knight targets.
bool on_knight_files(int sq) { return file_of(sq) >= 1 && file_of(sq) <= 6; }

// The knight standing on `knight` imagined on `square` instead.
Board knight_imagined_on(const Board& b, int knight, int square) {
    Board imagined = b;
    // The source square is cleared after the copy, so square must differ from knight, or the piece
    // would vanish.
    imagined[square] = imagined[knight];
    imagined[knight] = 0;
    return imagined;
}

// The weights of the enemy units a piece on `from` attacks.
int attacked_weight(const Board& b, int from, bool white, int pawn, int king, int piece) {
    int w = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = b[sq];
        if (!is_enemy_piece(p, white) || !piece_attacks_square(b, from, sq)) continue;
        const char k = piece_kind(p);
        // Callers choose the weights: (1, 3, 3) for the queenless jump and (1, 4, 3) for the
        // approach.
        w += k == 'p' ? pawn : k == 'k' ? king : piece;
    }
    return w;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int lone_knight_edge_route_guards_pawns(const Position& pos, const Move& m) {
    if (!is_quiet_knight_move(pos, m)) return 0;
    // Only moves onto the a- or h-file that do not advance, measured in the mover's ranks,
    // qualify.
    if (file_of(m.to) != 0 && file_of(m.to) != 7) return 0;
    const bool white = mover_is_white(pos, m);
    if (relative_rank_number(m.to, white) > relative_rank_number(m.from, white)) return 0;
    // Any rook or queen of either side, or an own knight or bishop besides the mover, ends the
    // test. The mover's only piece beside king and pawns is this knight.
    for (int sq = 0; sq < 64; ++sq) {
        const char p = pos.board[sq];
        const char k = piece_kind(p);
        if (k == 'r' || k == 'q') return 0;
        if (sq != m.from && is_own_piece(p, white) && is_minor(p)) return 0;
    }

    const Board b = board_after_quiet_move(pos.board, m);
    const char own_pawn = piece_of_side('p', white);
    const SquareList& first = Geo.knight[m.to];
    for (int i = 0; i < first.count; ++i) {
        const int k = first.squares[i];
        if (b[k]) continue;
        const SquareList& second = Geo.knight[k];
        for (int j = 0; j < second.count; ++j) {
            const int l = second.squares[j];
            // Two jumps ahead, both k and l must be empty, and l must be free of enemy pawn
            // attacks and on the mover's fourth to sixth rank.
            if (b[l] || pawn_attacks_square(b, l, !white) || !on_relative_ranks(l, white, 4, 6)) continue;
            const Board imagined = knight_imagined_on(b, m.to, l);
            int guarded = 0;
            // From l the knight must guard at least two own pawns. The first such route returns
            // 608.
            for (int sq = 0; sq < 64; ++sq) guarded += imagined[sq] == own_pawn && piece_attacks_square(imagined, l, sq);
            if (guarded >= 2) return EdgeRouteGuardsPawns;
        }
    }
    return 0;
}

int knight_prepares_outpost_jump_queenless(const Position& pos, const Move& m) {
    if (!is_quiet_knight_move(pos, m) || has_queen(pos.board)) return 0;
    const bool white = mover_is_white(pos, m);
    const char own_king = piece_of_side('k', white);
    // An own king still on its first rank gives 0.
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == own_king && relative_rank_number(sq, white) == 1) return 0;

    const Board b = board_after_quiet_move(pos.board, m);
    for (int j = 0; j < 64; ++j) {
        // Candidates are empty squares the knight attacks from m.to, on files b to g and the
        // fourth to sixth ranks, that no enemy pawn can challenge.
        if (b[j] || !piece_attacks_square(b, m.to, j) || !on_knight_files(j) || !on_relative_ranks(j, white, 4, 6) ||
            pawn_can_challenge_square(b, j, white))
            continue;
        const int h = attacked_weight(knight_imagined_on(b, m.to, j), j, white, 1, 3, 3);
        // The first candidate in square order with any hit decides. A pawn and a piece give h = 4
        // and 336 + 48 = 384, the cap, and a lone pawn gives 348.
        if (h > 0) return std::min(QueenlessJumpBase + QueenlessJumpPerWeight * h, QueenlessJumpCap);
    }
    return 0;
}

int knight_stops_central_pawn_advance(const Position& pos, const Move& m) {
    if (!is_quiet_knight_move(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    if (relative_rank_number(m.to, white) == 1) return 0;
    // In the first plies the idea counts only once men have been traded.
    const int plies = 2 * pos.fullmove_number + (pos.white_to_move ? 0 : 1) - 2;
    // plies counts half-moves played: fullmove 1 with White to move gives 0, and fullmove 10 with
    // Black to move gives 19.
    if (plies <= OpeningPlies) {
        const int occupied = int(std::count_if(pos.board.begin(), pos.board.end(), [](char p) { return p != 0; }));
        // Up to ply 19, more of the 32 men must be gone than plies have passed. At ply 10 that
        // means 21 men or fewer, and 22 men give 0.
        if (FullBoardMen - occupied <= plies) return 0;
    }

    const Board b = board_after_quiet_move(pos.board, m);
    const char enemy_pawn = piece_of_side('p', !white);
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] != enemy_pawn || !on_central_file(sq) || relative_rank_number(sq, !white) < 4) continue;
        // advance is the square in front of the enemy pawn, one rank toward the mover. The pawn
        // must stand on its own fourth rank or beyond.
        const int advance = sq + (white ? -8 : 8);
        if (advance < 0 || advance > 63 || b[advance]) continue;
        // The knight must cover the advance square from m.to and not already from m.from, and no
        // enemy pawn may support the step. The first such pawn gives 288.
        if (!piece_attacks_square(b, m.to, advance) || piece_attacks_square(pos.board, m.from, advance)) continue;
        if (pawn_attacks_square(b, advance, !white)) continue;
        return StopsCentralPawn;
    }
    return 0;
}

int knight_route_to_pawn_chain_attack(const Position& pos, const Move& m) {
    if (!is_quiet_knight_move(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const char enemy_pawn = piece_of_side('p', !white);
    const SquareList& jumps = Geo.knight[m.to];
    for (int i = 0; i < jumps.count; ++i) {
        const int j = jumps.squares[i];
        // The first jump j must be empty, on files b to g and the mover's fourth to sixth rank,
        // and not hit by an enemy pawn.
        if (b[j] || !on_knight_files(j) || !on_relative_ranks(j, white, 4, 6) || pawn_attacks_square(b, j, !white)) continue;
        const Board imagined = knight_imagined_on(b, m.to, j);
        for (int p = 0; p < 64; ++p) {
            if (imagined[p] != enemy_pawn || !on_central_file(p) || !on_relative_ranks(p, white, 4, 6) ||
                !piece_attacks_square(imagined, j, p))
                continue;
            // The pawn p hit from j must be on a central file within those ranks and must itself
            // guard another enemy pawn q.
            for (int q = 0; q < 64; ++q)
                if (q != p && imagined[q] == enemy_pawn && piece_attacks_square(imagined, p, q)) return RouteToChainBase;
        }
    }
    return 0;
}

int knight_retreat_unblocks_bishop_pawn(const Position& pos, const Move& m) {
    if (!is_quiet_knight_move(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const int from_file = file_of(m.from);
    // The knight leaves the c- or f-file from the mover's third rank for a central square on the
    // second rank. The own pawn must stand right behind its old square.
    if ((from_file != 2 && from_file != 5) || relative_rank_number(m.from, white) != 3) return 0;
    if (relative_rank_number(m.to, white) != 2 || !on_central_file(m.to)) return 0;
    const int forward = white ? 8 : -8;
    const int behind = m.from - forward;
    const char own_pawn = piece_of_side('p', white), enemy_pawn = piece_of_side('p', !white);
    if (pos.board[behind] != own_pawn) return 0;

    // The pawn steps up to where the knight stood.
    Board b = board_after_quiet_move(pos.board, m);
    // The bishop pawn is imagined one step on, onto m.from.
    b[m.from] = own_pawn;
    b[behind] = 0;
    for (int p = 0; p < 64; ++p) {
        if (b[p] != own_pawn || !on_d_or_e_file(p) || !piece_attacks_square(b, m.from, p)) continue;
        // t lies on the bishop pawn's file, one rank ahead of the central pawn p that it now
        // guards. t must be empty, with an enemy pawn just beyond. For example, Nf3-e2 and f2-f3
        // guard e4, giving t = f5 with an enemy pawn on f6.
        const int t = make_square(from_file, rank_of(p)) + forward;
        if (t < 0 || t > 63 || b[t]) continue;
        const int beyond = t + forward;
        if (beyond < 0 || beyond > 63 || b[beyond] != enemy_pawn) continue;
        // That enemy pawn, one step on, would hit the central pawn.
        Board advanced = b;
        advanced[t] = enemy_pawn;
        advanced[beyond] = 0;
        // If the enemy pawn stepping to t would attack p, the retreat scores 176.
        if (piece_attacks_square(advanced, t, p)) return RetreatUnblocksBishopPawn;
    }
    return 0;
}

int knight_move_attacks_pawns_and_minor(const Position& pos, const Move& m) {
    if (!is_quiet_knight_move(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    if (!on_central_file(m.to) || !on_relative_ranks(m.to, white, 4, 6)) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    // The new square must be on a central file, on the mover's fourth to sixth rank, and guarded
    // by an own pawn.
    if (!pawn_attacks_square(b, m.to, white)) return 0;
    int minors = 0, pawns = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (!is_enemy_piece(b[sq], white) || !piece_attacks_square(b, m.to, sq)) continue;
        minors += is_minor(b[sq]);
        pawns += piece_kind(b[sq]) == 'p';
    }
    // The knight needs at least one enemy minor and two enemy pawns hit from m.to. Kings and heavy
    // pieces are not counted.
    return minors >= 1 && pawns >= 2 ? HitsPawnsAndMinor : 0;
}

int knight_move_to_outpost_queenless(const Position& pos, const Move& m) {
    if (!is_quiet_knight_move(pos, m)) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    if (has_queen(b)) return 0;
    const bool white = mover_is_white(pos, m);
    int best = 0;
    const SquareList& jumps = Geo.knight[m.to];
    for (int i = 0; i < jumps.count; ++i) {
        const int j = jumps.squares[i];
        // Each jump must be empty, on files b to g and the mover's fifth or sixth rank, guarded by
        // an own pawn and beyond any enemy pawn's challenge.
        if (b[j] || !on_knight_files(j) || !on_relative_ranks(j, white, 5, 6)) continue;
        if (!pawn_attacks_square(b, j, white) || pawn_can_challenge_square(b, j, white)) continue;
        bool target = false;
        const SquareList& around = Geo.knight[j];
        for (int k = 0; k < around.count; ++k) {
            const char p = b[around.squares[k]];
            // An enemy non-pawn, the king included, must stand one knight jump from that square.
            target |= is_enemy_piece(p, white) && piece_kind(p) != 'p';
        }
        if (!target) continue;
        int v = QueenlessOutpost;
        if (relative_rank_number(j, white) == 6) v += QueenlessOutpostSixthRank;
        // d6 gives 72 + 8 = 80, g6 gives 72 + 8 - 8 = 72, and b5 gives 72 - 8 = 64. The best jump
        // is returned.
        if (file_of(j) == 1 || file_of(j) == 6) v += QueenlessOutpostKnightFile;
        best = std::max(best, v);
    }
    return std::min(best, QueenlessOutpostCap);
}

int knight_approaches_outpost_with_targets(const Position& pos, const Move& m) {
    if (!is_quiet_knight_move(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    int best = 0;
    for (int i = 0; i < 64; ++i) {
        if (b[i] || !on_knight_files(i) || !on_relative_ranks(i, white, 4, 6)) continue;
        if (!pawn_attacks_square(b, i, white) || pawn_can_challenge_square(b, i, white)) continue;
        // The knight needed three or four jumps from m.from before the move, and needs exactly two
        // from m.to after it, each search bounded by its depth.
        const int before = knight_path_distance(pos.board, m.from, i, white, ApproachDepthBefore);
        if (before != 3 && before != 4) continue;
        if (knight_path_distance(b, m.to, i, white, ApproachDepthAfter) != 2) continue;
        // With weights 1, 4 and 3, a pawn and a piece make v = 4, giving 64 + 16 = 80. Two pawns
        // give 72, and a single pawn is not enough.
        const int v = attacked_weight(knight_imagined_on(b, m.to, i), i, white, 1, 4, 3);
        if (v >= 2) best = std::max(best, std::min(ApproachBase + ApproachPerWeight * v, ApproachCap));
    }
    return best;
}

}  // namespace tavofish
