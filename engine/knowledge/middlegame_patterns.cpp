#include "engine/knowledge/middlegame_patterns.h"

#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/eval/pieces.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// Middlegame bundle
constexpr int ExchangeKeepsAdvancedPawn  = 288;
constexpr int DevelopingCheckWithCentre  = 224;
constexpr int RetreatFreesKnightJump     = 288;
constexpr int RookBehindAdvancedMan      = 184;
constexpr int CastlesBesideEnemyQueen    = 288;
constexpr int CastlingQueenDistance      = 3;
constexpr int CastlingEnemyPieces        = 319;  // rooks, bishops and knights beyond this

// Pawn play bundle
constexpr int RecaptureDropsDefendedMan  = 304;
constexpr int RecaptureWalksIntoFork     = 336;
constexpr int ExchangeEndsOnOutpost      = 208;
constexpr int RookPawnTakesForkSquare    = 160;
constexpr int FlankPushHitsMinor         = 288;
constexpr int FlankPushWinsMinor         = 336;

bool takes_enemy_pawn(const Position& pos, const Move& m, bool white) {
    const char target = pos.board[m.to];
    return piece_kind(target) == 'p' && is_enemy_piece(target, white);
}

// The squares a pawn of the side attacks from `sq` that are on the board.
template <class F>
void for_pawn_attacks(int sq, bool white, F&& f) {
    const int r = rank_of(sq) + (white ? 1 : -1);
    for (const int df : {-1, 1}) {
        const int file = file_of(sq) + df;
        if (on_board(file, r)) f(make_square(file, r));
    }
}

// ---------------------------------------------------------------------------
// Middlegame patterns
// ---------------------------------------------------------------------------

// Pawn: an exchange of pawns in contact that leaves an advanced d- or
// e-pawn standing.
int pawn_exchange_keeps_advanced_pawn(const Position& pos, const Move& m, bool white) {
    if (!takes_enemy_pawn(pos, m, white) || !on_d_or_e_file(m.from)) return 0;
    if (!piece_attacks_square(pos.board, m.to, m.from)) return 0;
    const char own_pawn = piece_of_side('p', white);
    bool neighbour = false;
    for (int sq = 0; sq < 64; ++sq)
        neighbour |= pos.board[sq] == own_pawn && on_d_or_e_file(sq) && std::abs(file_of(sq) - file_of(m.from)) == 1 &&
                     relative_rank_number(sq, white) >= 5;
    if (!neighbour) return 0;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        if (!recaptures_with(after, r, m.to, 'p')) continue;
        const Position taken = position_after_move(after, r);
        for (int sq = 0; sq < 64; ++sq)
            if (taken.board[sq] == own_pawn && on_d_or_e_file(sq) && relative_rank_number(sq, white) >= 5)
                return ExchangeKeepsAdvancedPawn;
    }
    return 0;
}

// Knight or bishop: a developing move that checks while the queen and two
// advanced central pawns stand ready. A bishop tries it before its retreat.
int developing_check_with_centre(const Position& pos, const Move& m, bool white) {
    if (!is_quiet(pos, m) || relative_rank_number(m.from, white) > 2) return 0;
    if (!in_check(position_after_move(pos, m))) return 0;
    const char queen = piece_of_side('q', white), pawn = piece_of_side('p', white);
    bool queen_ready = false;
    int pawns = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const int rel = relative_rank_number(sq, white);
        queen_ready |= pos.board[sq] == queen && on_central_file(sq) && rel >= 3 && rel <= 5;
        pawns += pos.board[sq] == pawn && on_d_or_e_file(sq) && rel >= 5;
    }
    return queen_ready && pawns >= 2 ? DevelopingCheckWithCentre : 0;
}

// Bishop: a safe retreat to the second rank, after which one knight
// holds a defended enemy minor and the other can jump to a fork square.
int bishop_retreat_frees_knight_jump(const Position& pos, const Move& m, bool white) {
    if (!is_quiet(pos, m) || relative_rank_number(m.from, white) != 3 || relative_rank_number(m.to, white) != 2 ||
        !on_central_file(m.from) || !on_central_file(m.to))
        return 0;
    const Position after = position_after_move(pos, m);
    if (square_attacked_by_side(after, m.to, !white)) return 0;
    const Board& b = pos.board;
    const char own_knight = piece_of_side('n', white);
    for (int e = 0; e < 64; ++e) {
        if (!is_enemy_piece(b[e], white) || !is_minor(b[e]) || !on_central_file(e)) continue;
        const int rel = relative_rank_number(e, white);
        if (rel < 4 || rel > 6 || piece_attacks_square(after.board, m.to, e)) continue;
        if (!pawn_attacks_square(b, e, !white)) continue;
        for (int k = 0; k < 64; ++k) {
            if (b[k] != own_knight || !piece_attacks_square(b, k, e)) continue;
            for (int j = 0; j < 64; ++j) {
                if (j == k || b[j] != own_knight) continue;
                for (int x = 0; x < 64; ++x) {
                    if (b[x] || !on_central_file(x) || !piece_attacks_square(b, j, x)) continue;
                    const int xr = relative_rank_number(x, white);
                    if (xr < 4 || xr > 6 || pawn_attacks_square(b, x, !white)) continue;
                    Board jumped = b;
                    jumped[x] = own_knight;
                    jumped[j] = 0;
                    int hit = 0;
                    for (int t = 0; t < 64; ++t) {
                        const char p = jumped[t];
                        if (is_enemy_piece(p, white) && (piece_kind(p) == 'p' || is_minor(p)) &&
                            piece_attacks_square(jumped, x, t))
                            ++hit;
                    }
                    if (hit >= 2) return RetreatFreesKnightJump;
                }
            }
        }
    }
    return 0;
}

// Rook: onto the d- or e-file behind an advanced own man, with an enemy
// piece just beyond it.
int rook_behind_advanced_man(const Position& pos, const Move& m, bool white) {
    if (!is_quiet(pos, m) || !on_d_or_e_file(m.to) || file_of(m.from) == file_of(m.to)) return 0;
    Board b = board_after_quiet_move(pos.board, m);
    const int step = forward_step(white);
    int man = -1;
    for (int sq = m.to + step; sq >= 0 && sq < 64; sq += step)
        if (b[sq]) {
            man = sq;
            break;
        }
    if (man < 0) return 0;
    const char k = piece_kind(b[man]);
    if (!is_own_piece(b[man], white) || (k != 'p' && k != 'n' && k != 'b') || relative_rank_number(man, white) < 4)
        return 0;
    if (k == 'p') {
        // A pawn that can capture into the centre has better things to do.
        MoveList moves;
        generate_legal(pos, moves);
        for (const Move& c : moves) {
            const char victim = pos.board[c.to];
            if (c.from == man && on_central_file(c.to) && is_enemy_piece(victim, white) &&
                (piece_kind(victim) == 'p' || is_minor(victim)))
                return 0;
        }
    }
    for (int i = 1; i <= 2; ++i) {
        const int sq = man + i * step;
        if (sq < 0 || sq > 63) return 0;
        if (!b[sq]) continue;
        return is_enemy_piece(b[sq], white) && piece_kind(b[sq]) != 'k' ? RookBehindAdvancedMan : 0;
    }
    return 0;
}

// King: castling while the enemy queen, backed by other pieces, stands
// close to the king's square.
int castles_beside_enemy_queen(const Position& pos, const Move& m, bool white) {
    if (!is_quiet(pos, m) || std::abs(file_of(m.to) - file_of(m.from)) != 2 || rank_of(m.to) != rank_of(m.from))
        return 0;
    int queen = -1, pieces = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = pos.board[sq];
        if (!is_enemy_piece(p, white)) continue;
        const char k = piece_kind(p);
        if (k == 'q') queen = sq;
        if (k == 'r' || k == 'b' || k == 'n') pieces += piece_value(p);
    }
    if (queen < 0 || pieces <= CastlingEnemyPieces || relative_rank_number(queen, white) > 3) return 0;
    return square_distance(queen, m.from) <= CastlingQueenDistance ? CastlesBesideEnemyQueen : 0;
}

// ---------------------------------------------------------------------------
// Pawn play patterns
// ---------------------------------------------------------------------------

// A central push hitting a minor whose pawn recapture leaves a piece that
// pawn defended to an own knight or bishop. Tried first of the quiet pawn
// moves, on the d- and e-files only.
int recapture_drops_defended_man(const Position& pos, const Move& m, bool white) {
    const Position after = position_after_move(pos, m);
    bool hits_minor = false;
    for (int sq = 0; sq < 64; ++sq)
        hits_minor |= is_enemy_piece(after.board[sq], white) && is_minor(after.board[sq]) &&
                      piece_attacks_square(after.board, m.to, sq);
    if (!hits_minor) return 0;
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        if (!recaptures_with(after, r, m.to, 'p')) continue;
        const Position taken = position_after_move(after, r);
        MoveList answers;
        generate_legal(taken, answers);
        for (int p = 0; p < 64; ++p) {
            const char man = pos.board[p];
            if (p == m.to || !is_enemy_piece(man, white) || (piece_kind(man) != 'p' && !is_minor(man))) continue;
            if (!piece_attacks_square(pos.board, r.from, p)) continue;
            for (const Move& a : answers)
                if (a.to == p && is_minor(taken.board[a.from]) && taken.board[p] == man) return RecaptureDropsDefendedMan;
        }
    }
    return 0;
}

// A minor takes a central pawn; a pawn recapture is met by a push that
// forks two enemy minors.
int recapture_walks_into_fork(const Position& pos, const Move& m, bool white) {
    if (!takes_enemy_pawn(pos, m, white) || !on_central_file(m.to)) return 0;
    const Position after = position_after_move(pos, m);
    const char own_pawn = piece_of_side('p', white);
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        if (!recaptures_with(after, r, m.to, 'p')) continue;
        const Position taken = position_after_move(after, r);
        MoveList pushes;
        generate_legal(taken, pushes);
        for (const Move& p : pushes) {
            if (taken.board[p.from] != own_pawn || !on_central_file(p.from) || !is_quiet(taken, p) ||
                p.to - p.from != forward_step(white))
                continue;
            Board b = taken.board;
            b[p.to] = own_pawn;
            b[p.from] = 0;
            int forked = 0;
            for_pawn_attacks(p.to, white, [&](int sq) { forked += is_enemy_piece(b[sq], white) && is_minor(b[sq]); });
            if (forked >= 2) return RecaptureWalksIntoFork;
        }
    }
    return 0;
}

// Plies 2 to 4 of a central pawn exchange: enemy minor, own minor, enemy
// minor take on the square, then an own minor reaches a safe advanced square.
bool minor_exchange_reaches_outpost(const Position& pos, int square, int ply, bool white) {
    MoveList moves;
    generate_legal(pos, moves);
    if (ply == 3) {
        for (const Move& a : moves) {
            if (!is_minor(pos.board[a.from]) || !is_quiet(pos, a) || !on_central_file(a.to)) continue;
            if (relative_rank_number(a.to, white) >= 5 && !pawn_attacks_square(pos.board, a.to, !white)) return true;
        }
        return false;
    }
    for (const Move& r : moves) {
        if (r.to != square || !is_minor(pos.board[r.from]) || !pos.board[square]) continue;
        if (minor_exchange_reaches_outpost(position_after_move(pos, r), square, ply + 1, white)) return true;
    }
    return false;
}

// A central pawn exchange that, after the minors trade on the square,
// ends with an own minor on an advanced outpost.
int exchange_ends_on_outpost(const Position& pos, const Move& m, bool white) {
    if (!takes_enemy_pawn(pos, m, white) || !on_central_file(m.to)) return 0;
    return minor_exchange_reaches_outpost(position_after_move(pos, m), m.to, 0, white) ? ExchangeEndsOnOutpost : 0;
}

// A rook pawn push beside the own king takes from an enemy knight the
// square from which it would fork two pieces. Tried after the central push.
int rook_pawn_takes_fork_square(const Position& pos, const Move& m, bool white) {
    if (std::abs(m.to - m.from) != 8 || (file_of(m.from) != 0 && file_of(m.from) != 7)) return 0;
    const int king = king_square(pos.board, white);
    if (king < 0 || file_of(king) == 3 || file_of(king) == 4 || std::abs(file_of(king) - file_of(m.from)) > 2) return 0;
    const Board& b = pos.board;
    const char enemy_knight = piece_of_side('n', !white);
    int found = 0;
    for_pawn_attacks(m.to, white, [&](int x) {
        if (found || b[x]) return;
        for (int n = 0; n < 64 && !found; ++n) {
            if (b[n] != enemy_knight || !piece_attacks_square(b, n, x)) continue;
            Board jumped = b;
            jumped[x] = enemy_knight;
            jumped[n] = 0;
            int hit = 0;
            for (int t = 0; t < 64; ++t)
                hit += is_own_piece(jumped[t], white) && piece_kind(jumped[t]) != 'k' && piece_attacks_square(jumped, x, t);
            if (hit >= 2) found = RookPawnTakesForkSquare;
        }
    });
    return found;
}

// A flank push to the fourth rank or beyond hits a minor while enemy
// pawns stand deep in the mover's half on the d- and e-files. Tried last of
// the quiet pawn moves.
int flank_push_hits_minor(const Position& pos, const Move& m, bool white) {
    if (on_d_or_e_file(m.to) || relative_rank_number(m.to, white) < 4) return 0;
    const Position after = position_after_move(pos, m);
    int target = -1;
    for_pawn_attacks(m.to, white, [&](int sq) {
        if (is_enemy_piece(after.board[sq], white) && is_minor(after.board[sq])) target = sq;
    });
    if (target < 0) return 0;
    const char enemy_pawn = piece_of_side('p', !white);
    bool d_pawn = false, e_pawn = false;
    for (int sq = 0; sq < 64; ++sq) {
        if (pos.board[sq] != enemy_pawn || relative_rank_number(sq, white) > 4) continue;
        d_pawn |= file_of(sq) == 3;
        e_pawn |= file_of(sq) == 4;
    }
    if (!d_pawn || !e_pawn) return 0;
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        const char victim = after.board[r.to];
        if (after.board[r.from] != enemy_pawn || !is_own_piece(victim, white) || !is_minor(victim)) continue;
        const Position taken = position_after_move(after, r);
        MoveList answers;
        generate_legal(taken, answers);
        for (const Move& a : answers)
            if (a.from == m.to && a.to == target) return FlankPushWinsMinor;
    }
    return FlankPushHitsMinor;
}

}  // namespace

// ---------------------------------------------------------------------------
// Bundles: the patterns of the moving piece, in order
// ---------------------------------------------------------------------------

int multi_pattern_middlegame_bonus(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion || !moving_piece(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    switch (piece_kind(moving_piece(pos, m))) {
        case 'p': return pawn_exchange_keeps_advanced_pawn(pos, m, white);
        case 'n': return developing_check_with_centre(pos, m, white);
        case 'b':
            if (const int v = developing_check_with_centre(pos, m, white)) return v;
            return bishop_retreat_frees_knight_jump(pos, m, white);
        case 'r': return rook_behind_advanced_man(pos, m, white);
        case 'k': return castles_beside_enemy_queen(pos, m, white);
        default: return 0;
    }
}

int pawn_play_patterns_bonus(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion || !moving_piece(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const char kind = piece_kind(moving_piece(pos, m));
    if (kind == 'n' || kind == 'b') return recapture_walks_into_fork(pos, m, white);
    if (kind != 'p') return 0;
    if (is_capture(pos, m)) return exchange_ends_on_outpost(pos, m, white);
    if (!is_quiet(pos, m)) return 0;
    if (on_d_or_e_file(m.to))
        if (const int v = recapture_drops_defended_man(pos, m, white)) return v;
    if (const int v = rook_pawn_takes_fork_square(pos, m, white)) return v;
    return flank_push_hits_minor(pos, m, white);
}

}  // namespace tavofish
