/*
 * Scores candidate pawn moves for positional pawn ideas: each recogniser takes a position and a
 * move and returns a fixed bonus or 0. They share small board helpers: push detectors, minor-piece
 * counts, the diagonal squares ahead of a pawn and a central tension test. Most replay the move on
 * a copied board with board_after_quiet_move before probing attacks. The uncastled-king and
 * gains-outposts recognisers first require a high enough ram push score, and gains-outposts also
 * scores every other legal move with pawn_push_attacks_piece_or_opens_line. The exchange-line
 * recogniser searches four plies of legal moves.
 */
#include "engine/knowledge/pawn_rams.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/eval/eval_context.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/pawn_levers.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

namespace {

// Ram push: base, per target square beside the rammed pawn, without a
// knight route
constexpr int RamBase                    = 72;
// A ram on e5 with d6 and f6 free of enemy pawn guards and a knight route scores 72 + 6 × 2 = 84;
// with f6 alone it scores 78.
constexpr int RamPerTarget               = 6;
// Applied when no own knight has a route, so 84 falls to 48 and 78 to 42.
constexpr int RamWithoutKnight           = -36;

// Wing lever: base, per rank, per pawn hit, per hit pawn with a neighbour
// two files out, cap; minor pieces needed (on the third rank)
constexpr int WingLeverBase              = 32;
// Multiplied by the relative rank minus one: a lever landing on the fourth rank adds 30, on the
// third 20.
constexpr int WingLeverPerRank           = 10;
constexpr int WingLeverPerPawn           = 12;
constexpr int WingLeverPerChain          = 16;
// A fifth-rank lever hitting two pawns, both chained, would reach 32 + 40 + 24 + 32 = 128 and is
// held to 112.
constexpr int WingLeverCap               = 112;
constexpr int WingLeverMinors            = 4;
// Needed on the whole board only when the lever lands on the third relative rank; higher levers
// need WingLeverMinors.
constexpr int WingLeverMinorsLowPush     = 8;

constexpr int DeniesOneMinorSquare       = 96;
constexpr int DeniesTwoMinorSquares      = 112;
constexpr int DeniesMinorsEach           = 3;     // knights and bishops each side needs

// Flank double push: base, per enemy centre pawn, cap of that part
constexpr int FlankPushBase              = 72;
// Two enemy centre pawns add 24 (96 in all); three would add 36 but are held to 32, giving 104.
constexpr int FlankPushPerCentrePawn     = 12;
constexpr int FlankPushCentreCap         = 32;

constexpr int RookPawnAwayFromKing       = 108;
constexpr int RookPawnMinors             = 4;
constexpr int BlocksEnemyPawn            = 132;
constexpr int BlocksMinors               = 4;
constexpr int OutpostPushVsCentralKing   = 280;
constexpr int OutpostPushQualifies       = 80;    // only the two-target route (84)
constexpr int GainsOutposts              = 88;
// Ram scores 78 and 84 pass this bar; 48 and 42 do not.
constexpr int GainsOutpostsRamScore      = 60;    // some own knight has a route
constexpr int GainsOutpostsEnemyMinors   = 3;
// Any other legal move scoring this much on pawn_push_attacks_piece_or_opens_line cancels the
// outpost bonus.
constexpr int StrongerPushThreshold      = 112;
constexpr int FixesPawnOnBishopColour    = 112;
constexpr int FlankCaptureToCentre       = 88;
constexpr int ExchangeLineWithQueen      = 96;

// True only for a quiet pawn move whose to-square is exactly one forward step from its
// from-square; the mover's colour gives the step's sign.
bool is_single_push(const Position& pos, const Move& m) {
    return is_real_move(m) && piece_kind(moving_piece(pos, m)) == 'p' && is_quiet(pos, m) &&
           m.to - m.from == forward_step(mover_is_white(pos, m));
}

bool is_double_push(const Position& pos, const Move& m) {
    return is_real_move(m) && piece_kind(moving_piece(pos, m)) == 'p' && is_quiet(pos, m) &&
           m.to - m.from == 2 * forward_step(mover_is_white(pos, m));
}

// Counts minor pieces of both colours; callers compare the total with bars such as 4 or 8.
int minors_on(const Board& b) {
    int n = 0;
    for (const char p : b) n += is_minor(p);
    return n;
}

int minors_of(const Board& b, bool white) {
    int n = 0;
    for (const char p : b) n += is_minor(p) && piece_is_side(p, white);
    return n;
}

// The one or two squares diagonally in front of a square for a side, the
// left one first; -1 where off the board.
void squares_in_front(int sq, bool white, int out[2]) {
    const int r = rank_of(sq) + (white ? 1 : -1);
    for (int i = 0; i < 2; ++i) {
        const int f = file_of(sq) + (i == 0 ? -1 : 1);
        out[i] = (r >= 0 && r < 8 && f >= 0 && f < 8) ? make_square(f, r) : -1;
    }
}

// Central tension: an enemy pawn on the d- or e-file, on the mover's third
// to fifth rank as seen from the enemy's side of the centre, attacked by an
// own pawn. A pawn on `ignore` does not count as an attacker.
bool central_tension(const Board& b, bool white, int ignore) {
    const char own = piece_of_side('p', white), enemy = piece_of_side('p', !white);
    // White looks at black pawns on ranks 4-6, Black at white pawns on 3-5.
    const int low = white ? 3 : 2, high = white ? 5 : 4;
    // Only the d- and e-files are scanned, so attackers sit on files c to f and within the board,
    // and make_square needs no bounds test.
    for (int file = 3; file <= 4; ++file)
        for (int r = low; r <= high; ++r) {
            const int sq = make_square(file, r);
            if (b[sq] != enemy) continue;
            const int from_rank = r - (white ? 1 : -1);
            for (const int f : {file - 1, file + 1}) {
                const int a = make_square(f, from_rank);
                // The wing lever passes the pusher's from-square here, so a c3 pawn about to leave
                // for c4 does not count as holding tension on d4.
                if (a != ignore && b[a] == own) return true;
            }
        }
    return false;
}

// The last own bishop in square order, or -1.
int last_bishop(const Board& b, bool white) {
    // Keeps the last hit, so with two bishops only the higher-indexed one is returned, and its
    // square colour alone is used.
    int sq = -1;
    for (int s = 0; s < 64; ++s)
        if (b[s] == piece_of_side('b', white)) sq = s;
    return sq;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int pawn_ram_push_knight_outpost_score(const Position& pos, const Move& m) {
    if (!is_single_push(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    if (relative_rank_number(m.to, white) != 5) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    // The square beyond m.to must hold an enemy pawn: this is the ram that blocks the pushed pawn.
    if (b[m.to + forward_step(white)] != piece_of_side('p', !white)) return 0;
    // Another own piece must defend the new square; with no defender (no d4 pawn for e5) the score
    // is 0.
    if (!other_piece_attacks(b, m.to, white, m.to)) return 0;
    // An enemy pawn already attacking the new square, such as d6 against e5, rules the push out.
    if (pawn_attacks_square(b, m.to, !white)) return 0;

    // The targets are the diagonal squares ahead that no enemy pawn attacks, at most two: the
    // outposts beside the rammed pawn.
    int ahead[2], targets[2], count = 0;
    squares_in_front(m.to, white, ahead);
    for (const int t : ahead)
        if (t >= 0 && !pawn_attacks_square(b, t, !white)) targets[count++] = t;
    if (count == 0) return 0;

    // Stops at the first own knight for which knight_route_exists accepts the target set.
    bool route = false;
    for (int sq = 0; sq < 64 && !route; ++sq)
        route = b[sq] == piece_of_side('n', white) && knight_route_exists(std::span<const int>(targets, count), sq);
    return RamBase + RamPerTarget * count + (route ? 0 : RamWithoutKnight);
}

int wing_pawn_push_with_stable_centre(const Position& pos, const Move& m) {
    if (!is_single_push(pos, m) || on_d_or_e_file(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    const int rel = relative_rank_number(m.to, white);
    if (rel < 3 || rel > 5) return 0;
    const Board& before = pos.board;
    const Board b = board_after_quiet_move(before, m);
    // A quiet move keeps every piece, so this is the position's own minor count.
    if (minors_on(b) < (rel == 3 ? WingLeverMinorsLowPush : WingLeverMinors)) return 0;
    // Any own rook or queen already on the seventh relative rank or beyond gives 0.
    for (int sq = 0; sq < 64; ++sq) {
        const char k = piece_kind(b[sq]);
        if ((k == 'r' || k == 'q') && is_own_piece(b[sq], white) && relative_rank_number(sq, white) >= 7) return 0;
    }
    // Tension is read on the board before the push. In the c3-c4 test the pusher's attack on d4 is
    // ignored, but an e3 pawn's counts.
    if (central_tension(before, white, m.from)) return 0;
    if (!other_piece_attacks(b, m.to, white, m.to)) return 0;

    const char enemy_pawn = piece_of_side('p', !white), own_pawn = piece_of_side('p', white);
    int ahead[2];
    squares_in_front(m.to, white, ahead);
    int hit = 0, chained = 0;
    // hit counts enemy pawns on the diagonal squares ahead. chained counts those with another
    // enemy pawn on the pushed pawn's rank two files out on the same side; for c4 hitting b5 that
    // square is a4.
    for (int i = 0; i < 2; ++i) {
        const int t = ahead[i];
        if (t < 0 || b[t] != enemy_pawn) continue;
        ++hit;
        const int beyond = file_of(m.to) + (i == 0 ? -2 : 2);
        if (beyond >= 0 && beyond < 8 && b[make_square(beyond, rank_of(m.to))] == enemy_pawn) ++chained;
    }
    if (hit == 0) return 0;
    // A lever on the e-pawn from the f-file (or on the d-pawn from the
    // c-file) that the own d-pawn (e-pawn) already makes is no new idea.
    const int file = file_of(m.to), rank = rank_of(m.to);
    if (file == 5 && ahead[0] >= 0 && b[ahead[0]] == enemy_pawn && before[make_square(3, rank)] == own_pawn) return 0;
    if (file == 2 && ahead[1] >= 0 && b[ahead[1]] == enemy_pawn && before[make_square(4, rank)] == own_pawn) return 0;
    // From the tests, c3-c4 hitting b5 is 32 + 10 × 3 + 12 = 74.
    return std::min(WingLeverCap,
                    WingLeverBase + WingLeverPerRank * (rel - 1) + WingLeverPerPawn * hit + WingLeverPerChain * chained);
}

int pawn_push_denies_minor_squares(const Position& pos, const Move& m) {
    if (!is_single_push(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& before = pos.board;
    // Both sides need three minors each on the board before the move.
    if (minors_of(before, white) < DeniesMinorsEach || minors_of(before, !white) < DeniesMinorsEach) return 0;
    const int rel = relative_rank_number(m.to, white);
    if (rel < 2 || rel > 4) return 0;
    const Board b = board_after_quiet_move(before, m);
    const char own_pawn = piece_of_side('p', white);
    int ahead[2];
    squares_in_front(m.to, white, ahead);
    int denied = 0;
    for (int i = 0; i < 2; ++i) {
        const int t = ahead[i];
        // Only an empty square on a central file can be newly denied.
        if (t < 0 || !on_central_file(t) || b[t]) continue;
        const int beside = file_of(m.to) + (i == 0 ? -2 : 2);
        // An own pawn two files over on the same rank already attacks that square, so the push
        // takes nothing new.
        if (beside >= 0 && beside < 8 && before[make_square(beside, rank_of(m.to))] == own_pawn) continue;
        bool counts = false;
        // Each enemy minor attacking t is replayed standing on t. The square counts when from
        // there it would attack some own minor: in the test, the d6 knight on c4 would hit e3, and
        // on e4 would hit g3.
        for (int g = 0; g < 64 && !counts; ++g) {
            if (!is_enemy_piece(before[g], white) || !is_minor(before[g]) || !piece_attacks_square(before, g, t))
                continue;
            const Board there = board_after_quiet_move(before, Move(g, t));
            for (int v = 0; v < 64 && !counts; ++v)
                counts = is_own_piece(there[v], white) && is_minor(there[v]) && piece_attacks_square(there, t, v);
        }
        denied += counts;
    }
    return denied == 2 ? DeniesTwoMinorSquares : denied == 1 ? DeniesOneMinorSquare : 0;
}

int flank_double_push_beside_own_pawn(const Position& pos, const Move& m) {
    if (!is_double_push(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    // Keeps the last own king found; with none, king stays -1 and the next test returns 0.
    int king = -1;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == piece_of_side('k', white)) king = sq;
    if (king < 0 || relative_rank_number(king, white) != 1) return 0;
    const int f = file_of(m.to), kf = file_of(king);
    // The pushed file is a to c with the king on f to h, or the reverse; a king on d or e never
    // qualifies.
    if (!((f <= 2 && kf >= 5) || (f >= 5 && kf <= 2))) return 0;
    const char own_pawn = piece_of_side('p', white), enemy_pawn = piece_of_side('p', !white);
    bool beside = false;
    for (const int g : {f - 1, f + 1}) beside |= g >= 0 && g < 8 && b[make_square(g, rank_of(m.to))] == own_pawn;
    if (!beside) return 0;
    int centre = 0;
    // Counts enemy pawns on files c to f of rank indices 3 and 4, the same two ranks for either
    // mover.
    for (int r = 3; r <= 4; ++r)
        for (int g = 2; g <= 5; ++g) centre += b[make_square(g, r)] == enemy_pawn;
    if (centre == 0) return 0;
    return FlankPushBase + std::min(FlankPushPerCentrePawn * centre, FlankPushCentreCap);
}

int rook_pawn_double_push_away_from_king(const Position& pos, const Move& m) {
    if (!is_double_push(pos, m)) return 0;
    const int f = file_of(m.from);
    if (f != 0 && f != 7) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    if (minors_on(b) < RookPawnMinors) return 0;
    const int king = king_square(b, white);
    if (king < 0 || relative_rank_number(king, white) != 1) return 0;
    // An a-pawn needs the king on f to h, and an h-pawn needs it on a to c.
    if (f == 0 ? file_of(king) < 5 : file_of(king) > 2) return 0;
    const int g = f == 0 ? 1 : 6;
    // The enemy knight pawn must still stand on its start square, the mover's relative seventh
    // rank, with the two squares ahead of it empty.
    if (b[make_square(g, rank_index_of(7, white))] != piece_of_side('p', !white)) return 0;
    if (b[make_square(g, rank_index_of(6, white))] || b[make_square(g, rank_index_of(5, white))]) return 0;
    const char own_pawn = piece_of_side('p', white);
    // The own d- or e-pawn must stand on the fifth or sixth relative rank, such as e5 in the
    // tests.
    for (int file = 3; file <= 4; ++file)
        for (int rel = 5; rel <= 6; ++rel)
            if (b[make_square(file, rank_index_of(rel, white))] == own_pawn) return RookPawnAwayFromKing;
    return 0;
}

int pawn_double_push_blocks_enemy_pawn(const Position& pos, const Move& m) {
    if (!is_double_push(pos, m)) return 0;
    const int f = file_of(m.to);
    if (f < 1 || f > 6) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& before = pos.board;
    const char enemy_pawn = piece_of_side('p', !white);
    // The enemy pawn must stand directly in front of the destination.
    if (before[m.to + forward_step(white)] != enemy_pawn) return 0;
    // Unlike the wing lever, no square is ignored: any central tension gives 0.
    if (central_tension(before, white, -1)) return 0;
    const Board b = board_after_quiet_move(before, m);
    if (minors_on(b) < BlocksMinors) return 0;
    if (other_piece_attacks(b, m.to, white, m.to)) return BlocksEnemyPawn;
    // Unguarded: still fine when every en passant capture lands on a square
    // the own pieces cover.
    const int passed_over = (m.from + m.to) / 2;
    // For each enemy pawn beside the destination, the board after its en passant capture is built
    // by hand: the pushed pawn is removed and the capturer moves to the skipped square. The first
    // such square that own pieces attack returns 132. With no enemy pawn beside, an unguarded push
    // scores 0.
    for (const int g : {f - 1, f + 1}) {
        const int sq = make_square(g, rank_of(m.to));
        if (b[sq] != enemy_pawn) continue;
        Board ep = b;
        ep[m.to] = 0;
        ep[sq] = 0;
        ep[passed_over] = enemy_pawn;
        if (is_square_attacked(ep, passed_over, white)) return BlocksEnemyPawn;
    }
    return 0;
}

int outpost_pawn_push_vs_uncastled_king(const Position& pos, const Move& m) {
    // Every condition of the ram recogniser holds first, with routes to both outposts.
    if (pawn_ram_push_knight_outpost_score(pos, m) < OutpostPushQualifies) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    int bishops = 0;
    bool own_queen = false, enemy_queen = false;
    for (const char p : b) {
        bishops += p == piece_of_side('b', white);
        own_queen |= p == piece_of_side('q', white);
        enemy_queen |= p == piece_of_side('q', !white);
    }
    if (bishops < 2 || !own_queen || !enemy_queen) return 0;
    const int own_king = king_square(b, white), enemy_king = king_square(b, !white);
    // The own king counts as castled when it is on its back rank off the d- and e-files. The enemy
    // king counts as uncastled when it is on its own back rank on d or e.
    if (own_king < 0 || relative_rank_number(own_king, white) != 1 || on_d_or_e_file(own_king)) return 0;
    if (enemy_king < 0 || relative_rank_number(enemy_king, !white) != 1 || !on_d_or_e_file(enemy_king)) return 0;
    return OutpostPushVsCentralKing;
}

int central_pawn_push_gains_outposts(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'p' || !is_quiet(pos, m)) return 0;
    // A ram score of 60 or more requires a single push with a knight route.
    if (!on_central_file(m.to) || pawn_ram_push_knight_outpost_score(pos, m) < GainsOutpostsRamScore) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    if (minors_of(b, !white) < GainsOutpostsEnemyMinors) return 0;
    MoveList moves;
    // Generates every legal move of the position before the push, on each call. If any other move
    // scores 112 or more on pawn_push_attacks_piece_or_opens_line, it outweighs this push.
    generate_legal(pos, moves);
    for (const Move& other : moves) {
        if (other == m) continue;
        if (pawn_push_attacks_piece_or_opens_line(pos, other) >= StrongerPushThreshold) return 0;
    }
    int ahead[2];
    squares_in_front(m.to, white, ahead);
    // An enemy piece other than a pawn or king on a diagonal square ahead gives 0.
    for (const int t : ahead) {
        if (t < 0 || !is_enemy_piece(b[t], white)) continue;
        const char k = piece_kind(b[t]);
        if (k != 'p' && k != 'k') return 0;
    }
    return GainsOutposts;
}

int bishop_vs_knight_pawn_fixing_push(const Position& pos, const Move& m) {
    if (!is_single_push(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& before = pos.board;
    int own_bishops = 0, own_knights = 0, enemy_bishops = 0, enemy_knights = 0;
    for (const char p : before) {
        const char k = piece_kind(p);
        // A queen or rook of either side ends the test, so only positions with minor pieces alone,
        // besides pawns and kings, qualify.
        if (k == 'q' || k == 'r') return 0;
        if (!p || (k != 'b' && k != 'n')) continue;
        const bool own = piece_is_side(p, white);
        (k == 'b' ? (own ? own_bishops : enemy_bishops) : (own ? own_knights : enemy_knights)) += 1;
    }
    // Requires own bishops and no own knights, against exactly one enemy knight and no enemy
    // bishop.
    if (own_bishops < 1 || own_knights != 0 || enemy_bishops != 0 || enemy_knights != 1) return 0;
    const Board b = board_after_quiet_move(before, m);
    const int front = m.to + forward_step(white);
    if (front < 0 || front > 63 || b[front] != piece_of_side('p', !white)) return 0;
    // Colours alternate along a file, so when m.to differs from the bishop's colour the fixed
    // enemy pawn stands on it: e4 is light, e5 dark, Bc1 dark. last_bishop cannot return -1 here
    // because own_bishops is at least 1.
    if (square_colour(m.to) == square_colour(last_bishop(before, white))) return 0;
    bool queenside = false, kingside = false;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == piece_of_side('p', !white)) (file_of(sq) <= 3 ? queenside : kingside) = true;
    return queenside && kingside ? FixesPawnOnBishopColour : 0;
}

int flank_pawn_captures_toward_centre(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'p') return 0;
    const int f = file_of(m.from);
    if (f != 2 && f != 5) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    // The to-square must hold an enemy pawn, so an en passant capture, which lands on an empty
    // square, never scores.
    if (b[m.to] != piece_of_side('p', !white)) return 0;
    int bishops = 0;
    for (const char p : b) bishops += p == piece_of_side('b', white);
    if (bishops < 2) return 0;
    const int rel = relative_rank_number(m.to, white);
    // The capture must land on a central file at relative rank 3 to 5.
    return on_central_file(m.to) && rel >= 3 && rel <= 5 ? FlankCaptureToCentre : 0;
}

int central_pawn_push_exchange_line_with_queen(const Position& pos, const Move& m) {
    if (!is_single_push(pos, m) || !on_central_file(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    const int rel = relative_rank_number(m.to, white);
    if (rel < 4 || rel > 5) return 0;
    // Each ply generates legal moves and keeps only one line: the enemy pawn takes on the pushed
    // square, an own bishop takes an enemy bishop, the enemy rook recaptures on that square, and
    // an own queen makes a quiet move to a central file.
    const Position pushed = position_after_move(pos, m);
    MoveList ply1;
    generate_legal(pushed, ply1);
    for (const Move& a : ply1) {
        if (a.to != m.to || pushed.board[a.from] != piece_of_side('p', !white)) continue;
        const Position p1 = position_after_move(pushed, a);
        MoveList ply2;
        generate_legal(p1, ply2);
        for (const Move& bx : ply2) {
            if (p1.board[bx.from] != piece_of_side('b', white) || p1.board[bx.to] != piece_of_side('b', !white)) continue;
            const Position p2 = position_after_move(p1, bx);
            MoveList ply3;
            generate_legal(p2, ply3);
            for (const Move& rx : ply3) {
                if (rx.to != bx.to || p2.board[rx.from] != piece_of_side('r', !white)) continue;
                const Position p3 = position_after_move(p2, rx);
                MoveList ply4;
                generate_legal(p3, ply4);
                for (const Move& q : ply4) {
                    if (p3.board[q.from] != piece_of_side('q', white) || !is_quiet(p3, q) || !on_central_file(q.to))
                        continue;
                    const Board after = position_after_move(p3, q).board;
                    if (is_square_attacked(after, q.to, !white)) continue;
                    // The queen must newly attack the rook: it attacks the rook's square from q.to
                    // after the move but not from q.from before.
                    if (piece_attacks_square(after, q.to, rx.to) && !piece_attacks_square(p3.board, q.from, rx.to))
                        return ExchangeLineWithQueen;
                }
            }
        }
    }
    return 0;
}

}  // namespace tavofish
