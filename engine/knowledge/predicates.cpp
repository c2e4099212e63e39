#include "engine/knowledge/predicates.h"

#include <algorithm>

#include <cstdint>

#include "engine/board/attacks.h"
#include "engine/eval/pawns.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// Colour complex around a castled king: per hole of one square colour, with
// and without the own bishop of that colour, with the enemy's, and when the
// enemy already attacks it; one colour counts from two holes on.
constexpr int HoleWithOwnBishop          = 4;
constexpr int HoleWithoutOwnBishop       = 8;
constexpr int HoleFacingEnemyBishop      = 2;
constexpr int AttackedHole               = 2;
constexpr int HolesForWeakColour         = 2;
constexpr int WeakColourCap              = 30;
constexpr int ColourComplexCap           = 44;

// Material and structure after an exchange: per passed pawn more than the
// other side, and the bishop pair against bishop and knight with pawns on
// both wings; below this many pieces (kings left out) the balance counts.
constexpr int PassedPawnWorth            = 35;
constexpr int BishopPairWorth            = 90;
constexpr int FewPiecesLeft              = 11;

// King activity: per rank advanced and per step from the centre (without
// minor pieces / with them), per step nearer a passed pawn of the enemy and
// of the own side, and per step nearer the nearest pawns.
constexpr int ActivityRankBare           = 4;
constexpr int ActivityRankWithMinors     = 2;
constexpr int ActivityCentreBare         = 12;
constexpr int ActivityCentreWithMinors   = 8;
constexpr int ActivityStopsPasser        = 12;
constexpr int ActivityStopsPasserReach   = 9;
constexpr int ActivityEscortsPasser      = 5;
constexpr int ActivityEscortsPasserReach = 6;
constexpr int ActivityNearEnemyPawn      = 5;
constexpr int ActivityNearEnemyPawnReach = 7;
constexpr int ActivityNearOwnPawn        = 3;
constexpr int ActivityNearOwnPawnReach   = 6;
constexpr int Unreachable                = 16;   // king_path_distance of a square it cannot reach

constexpr int CentreSquares[4] = {27, 28, 35, 36};  // d4, e4, d5, e5

// The square one step ahead of a pawn of that colour, or -1 off the board.
constexpr int front_square(int sq, bool white) {
    const int r = rank_of(sq) + (white ? 1 : -1);
    return r >= 0 && r < 8 ? make_square(file_of(sq), r) : -1;
}

}  // namespace

bool pawn_is_passed(const Board& b, int square, bool white) {
    if (square < 0 || square > 63) return false;
    const char enemy_pawn = piece_of_side('p', !white);
    const int file = file_of(square), forward = white ? 1 : -1;
    for (int r = rank_of(square) + forward; r >= 0 && r < 8; r += forward)
        for (int f = file - 1; f <= file + 1; ++f)
            if (f >= 0 && f < 8 && b[make_square(f, r)] == enemy_pawn) return false;
    return true;
}

bool pawn_is_passed(const Position& pos, int square, bool white) { return pawn_is_passed(pos.board, square, white); }

bool pawn_move_attacks_enemy_pawn(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return false;
    const char pawn = moving_piece(pos, m);
    if (piece_kind(pawn) != 'p' || (m.flags & MoveCapture) || pos.board[m.to]) return false;
    // The squares the pawn attacks from its new square lie ahead of it, so
    // the from-square it leaves is never one of them: the board before the
    // move answers for the board after it.
    const bool white = is_white_piece(pawn);
    const int rank = rank_of(m.to) + (white ? 1 : -1);
    if (rank < 0 || rank > 7) return false;
    for (int f = file_of(m.to) - 1; f <= file_of(m.to) + 1; f += 2)
        if (f >= 0 && f < 8 && pos.board[make_square(f, rank)] == piece_of_side('p', !white)) return true;
    return false;
}

int castled_king_colour_complex_score(const Position& pos, bool white) {
    const Board& b = pos.board;
    const int king = king_square(b, white);
    if (king < 0 || file_of(king) == 3 || file_of(king) == 4) return 0;
    if (relative_rank_number(king, white) > 2) return 0;

    // [colour][0] own bishop on that colour, [colour][1] enemy bishop.
    bool bishop_on[2][2] = {};
    for (int sq = 0; sq < 64; ++sq)
        if (piece_kind(b[sq]) == 'b') bishop_on[square_colour(sq)][piece_is_side(b[sq], white) ? 0 : 1] = true;

    const char own_pawn = piece_of_side('p', white);
    const int forward = white ? 1 : -1;
    int holes[2] = {}, attacked[2] = {};
    for (int step = 1; step <= 2; ++step) {
        const int r = rank_of(king) + step * forward;
        if (r < 0 || r > 7) continue;
        for (int f = file_of(king) - 1; f <= file_of(king) + 1; ++f) {
            if (f < 0 || f > 7) continue;
            const int sq = make_square(f, r);
            if (b[sq] == own_pawn || pawn_attacks_square(b, sq, white)) continue;
            ++holes[square_colour(sq)];
            if (is_square_attacked(b, sq, !white)) ++attacked[square_colour(sq)];
        }
    }
    int total = 0;
    for (int c = 0; c < 2; ++c) {
        if (holes[c] < HolesForWeakColour) continue;
        int score = holes[c] * (bishop_on[c][0] ? HoleWithOwnBishop : HoleWithoutOwnBishop);
        if (bishop_on[c][1]) score += holes[c] * HoleFacingEnemyBishop;
        score += attacked[c] * AttackedHole;
        total += std::min(score, WeakColourCap);
    }
    return std::min(total, ColourComplexCap);
}

int centre_squares_attacked(const Position& pos, int square) {
    if (square < 0 || square > 63 || !pos.board[square]) return 0;
    int n = 0;
    for (const int c : CentreSquares) n += c != square && piece_attacks_square(pos.board, square, c);
    return n;
}

bool pawn_push_creates_passer(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return false;
    const char pawn = moving_piece(pos, m);
    if (piece_kind(pawn) != 'p' || !is_quiet(pos, m)) return false;
    const bool white = is_white_piece(pawn);
    const int rank = relative_rank_number(m.to, white);
    return (rank == 6 || rank == 7) && pawn_is_passed(pos.board, m.to, white);
}

int nearest_pawn_distance(const Position& pos, int square) {
    if (square < 0 || square > 63) return 8;
    const bool white = !pos.white_to_move;
    const char pawn = piece_of_side('p', white);
    int nearest = 8;
    for (int sq = 0; sq < 64; ++sq) {
        if (pos.board[sq] != pawn) continue;
        const int front = front_square(sq, white);
        if (front >= 0) nearest = std::min(nearest, square_distance(square, front));
    }
    return nearest;
}

Move find_legal_move_by_squares(const Position& pos, int from, int to) {
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& m : moves)
        if (m.from == from && m.to == to) return m;
    return NoMove;
}

bool enemy_pawn_attacks_square(const Position& pos, bool mover_white, int square) {
    return square >= 0 && square < 64 && pawn_attacks_square(pos.board, square, !mover_white);
}

StructureBalance material_structure_balance(bool white, const Board& b) {
    // [0] the named side, [1] the other side.
    int bishops[2] = {}, knights[2] = {}, passed[2] = {};
    bool queen_wing[2] = {}, king_wing[2] = {};
    int material = 0, pieces = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = b[sq];
        const char k = piece_kind(p);
        if (!p || k == 'k') continue;
        const int side = piece_is_side(p, white) ? 0 : 1;
        material += side == 0 ? piece_value(p) : -piece_value(p);
        ++pieces;
        if (k == 'b') ++bishops[side];
        if (k == 'n') ++knights[side];
        if (k == 'p') {
            (file_of(sq) <= 3 ? queen_wing : king_wing)[side] = true;
            passed[side] += pawn_is_passed(b, sq, is_white_piece(p));
        }
    }
    const bool pair_for = bishops[0] >= 2 && bishops[1] == 1 && knights[1] >= 1 && queen_wing[1] && king_wing[1];
    const bool pair_against = bishops[0] == 1 && knights[0] >= 1 && bishops[1] >= 2 && queen_wing[0] && king_wing[0];
    const int pair = pair_for == pair_against ? 0 : pair_for ? BishopPairWorth : -BishopPairWorth;
    return {material + PassedPawnWorth * (passed[0] - passed[1]) + pair, pieces < FewPiecesLeft || pair != 0};
}

int king_activity_score(const Position& pos, bool white, int minors, int square) {
    if (square < 0 || square > 63) return 0;
    const Board& b = pos.board;
    int centre = Unreachable;
    for (const int c : CentreSquares) centre = std::min(centre, king_path_distance(b, square, c, white));
    const bool bare = minors == 0;
    int score = (relative_rank_number(square, white) - 1) * (bare ? ActivityRankBare : ActivityRankWithMinors) -
                std::min(centre, Unreachable) * (bare ? ActivityCentreBare : ActivityCentreWithMinors);

    const char own_pawn = piece_of_side('p', white), enemy_pawn = piece_of_side('p', !white);
    int nearest_enemy = Unreachable, nearest_own = 8;
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] == enemy_pawn) {
            nearest_enemy = std::min(nearest_enemy, king_path_distance(b, square, sq, white));
            const int front = front_square(sq, !white);
            if (front >= 0 && pawn_is_passed(b, sq, !white)) {
                const int d = king_path_distance(b, square, front, white);
                if (d <= ActivityStopsPasserReach) score += ActivityStopsPasser * (ActivityStopsPasserReach - d);
            }
        } else if (b[sq] == own_pawn) {
            const int d = square_distance(square, sq);
            nearest_own = std::min(nearest_own, d);
            if (pawn_is_passed(b, sq, white) && d <= ActivityEscortsPasserReach)
                score += ActivityEscortsPasser * (ActivityEscortsPasserReach - d);
        }
    }
    if (nearest_enemy < 8) score += ActivityNearEnemyPawn * (ActivityNearEnemyPawnReach - nearest_enemy);
    if (nearest_own < 7) score += ActivityNearOwnPawn * (ActivityNearOwnPawnReach - nearest_own);
    return score;
}

bool knight_route_exists(std::span<const int> targets, int start) {
    if (start < 0 || start > 63) return false;
    // The squares one, two and three jumps from the start. Every square
    // counts as free, so a square reached again is reached at every later
    // level of the same parity too: the union of the three levels answers
    // as the level-by-level search does.
    std::uint64_t level = std::uint64_t(1) << start, reached = 0;
    for (int jumps = 1; jumps <= 3; ++jumps) {
        std::uint64_t next = 0;
        for (int sq = 0; sq < 64; ++sq) {
            if (!(level >> sq & 1)) continue;
            const SquareList& to = Geo.knight[sq];
            for (int i = 0; i < to.count; ++i) next |= std::uint64_t(1) << to.squares[i];
        }
        reached |= next;
        level = next;
    }
    for (const int t : targets)
        if (t >= 0 && t < 64 && (reached >> t & 1)) return true;
    return false;
}

}  // namespace tavofish
