// Motifs of endings with knights and bishops: a knight against a rook pawn
// or a passed pawn, the wrong bishop with a rook pawn, blockades and
// activity with bishops of opposite or the same colour, knight endings and
// the mate with bishop and knight.

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/mate_patterns.h"
#include "engine/knowledge/motifs/motif_tests.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish::motif_detail {

namespace {

constexpr int KnightRouteConfidence        = 97;
constexpr int KnightBlockConfidence        = 86;
// Wrong bishop: by the defending king's distance to the corner (0, 1, 2).
constexpr int WrongBishopConfidence[3]     = {100, 94, 88};
constexpr int WrongBishopSacrificeConfidence = 96;
constexpr int OppositeBishopsConfidence    = 78;
constexpr int SameBishopsBlockConfidence   = 80;
constexpr int KnightEndingConfidence       = 72;
constexpr int SameBishopsActivityConfidence = 70;
constexpr int BishopKnightMateConfidence   = 90;

// The bishop-and-knight mate keeps moves that leave at most this many replies.
constexpr int BoxReplyLimit = 8;

constexpr int NoDistance = 8;

bool is_knight(char p) { return piece_kind(p) == 'n'; }
bool is_bishop(char p) { return piece_kind(p) == 'b'; }

// The one minor piece of the side, when it has exactly one of that kind.
int only_minor(const PieceInventory& inv, const Board& b, int side, char kind) {
    if (inv.minors[side].size() != 1) return -1;
    const int sq = inv.minors[side][0];
    return piece_kind(b[sq]) == kind ? sq : -1;
}

// Each side has exactly one minor piece, and both are bishops (knights).
bool one_minor_each(const PieceInventory& inv, const Board& b, char kind) {
    return only_minor(inv, b, 0, kind) >= 0 && only_minor(inv, b, 1, kind) >= 0;
}

// Smallest king distance from a square to the front squares of the pawns
// (those on the board).
int nearest_front(int from, const std::vector<int>& pawns, bool pawns_white) {
    int best = NoDistance;
    for (const int p : pawns) {
        const int f = front_square(p, pawns_white);
        if (f >= 0) best = std::min(best, square_distance(from, f));
    }
    return best;
}

int nearest_pawn(int from, const SquareSet& pawns) {
    int best = NoDistance;
    for (const int p : pawns) best = std::min(best, square_distance(from, p));
    return best;
}

// After the move the piece on the to-square attacks a pawn of the list or
// the front square of one.
bool hits_pawn_or_front(const Board& after, int from, const std::vector<int>& pawns, bool pawns_white) {
    for (const int p : pawns) {
        if (board_piece_attacks_square(after, from, p)) return true;
        const int f = front_square(p, pawns_white);
        if (f >= 0 && board_piece_attacks_square(after, from, f)) return true;
    }
    return false;
}

// A bishop ending's blockade moves, in the motif's order: the king steps
// nearer the front squares of the passed pawns, then the bishop moves that
// hit one of the targets or the square in front of it.
void recommend_blockade_moves(MotifScan& scan, Motif& motif, int king, int bishop,
                              const std::vector<int>& passed, const std::vector<int>& targets,
                              bool pawns_white) {
    const int from_distance = nearest_front(king, passed, pawns_white);
    for (const Move& m : scan.legal())
        if (m.from == king && nearest_front(m.to, passed, pawns_white) < from_distance) recommend(motif, m);
    for (const Move& m : scan.legal())
        if (m.from == bishop &&
            hits_pawn_or_front(position_after_move(scan.pos, m).board, m.to, targets, pawns_white))
            recommend(motif, m);
}

std::vector<int> pawn_list(const SquareSet& pawns) { return std::vector<int>(pawns.begin(), pawns.end()); }

std::vector<int> passed_pawns(const Board& b, const SquareSet& pawns, bool white) {
    std::vector<int> out;
    for (const int p : pawns)
        if (pawn_is_passed(b, p, white)) out.push_back(p);
    return out;
}

// Smallest knight distance from a square to the route squares (8 when the
// route is empty).
int route_distance(int from, const std::vector<int>& route) {
    int best = NoDistance;
    for (const int sq : route) best = std::min(best, knight_distance(from, sq));
    return best;
}

}  // namespace

// Knight against a rook pawn: a lone knight against a rook pawn must reach
// the pawn's route.
void test_knight_against_rook_pawn(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const Board& b = scan.pos.board;
    if (!no_heavy_pieces(inv)) return;
    for (int s = 0; s < 2; ++s) {
        const int o = 1 - s, knight = only_minor(inv, b, s, 'n');
        if (knight < 0 || !inv.minors[o].empty() || !inv.pawns[s].empty() || inv.pawns[o].size() != 1) continue;
        const int pawn = inv.pawns[o][0];
        if (!on_edge_file(pawn)) continue;
        const bool pawn_white = o == 0;
        std::vector<int> route;
        const int promotion = promotion_square(pawn, pawn_white);
        for (int sq = front_square(pawn, pawn_white); sq >= 0 && sq != promotion; sq = front_square(sq, pawn_white))
            route.push_back(sq);

        Motif motif = make_motif(MotifKnightTouchesRookPawnRoute, s, KnightRouteConfidence);
        if (scan.to_move(s)) {
            const int r0 = route_distance(knight, route);
            MoveVector checks, others;
            for (const Move& m : scan.legal()) {
                if (m.from != knight) continue;
                if (m.to == pawn) {
                    checks.push_back(m);
                    continue;
                }
                if (route_distance(m.to, route) >= r0) continue;
                (in_check(position_after_move(scan.pos, m)) ? checks : others).push_back(m);
            }
            for (const Move& m : checks.empty() ? others : checks) recommend(motif, m);
        }
        scan.out.push_back(std::move(motif));
    }
}

// Knight against a passed pawn: a lone knight against a passed pawn off the
// edge must block it.
void test_knight_blocks_passed_pawn(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const Board& b = scan.pos.board;
    if (!no_heavy_pieces(inv)) return;
    for (int s = 0; s < 2; ++s) {
        const int o = 1 - s, knight = only_minor(inv, b, s, 'n');
        if (knight < 0 || !inv.minors[o].empty() || !inv.pawns[s].empty() || inv.pawns[o].size() != 1) continue;
        const int pawn = inv.pawns[o][0];
        const bool pawn_white = o == 0;
        const int front = front_square(pawn, pawn_white);
        if (on_edge_file(pawn) || !pawn_is_passed(b, pawn, pawn_white) || front < 0) continue;

        Motif motif = make_motif(MotifKnightBlocksPassedPawn, s, KnightBlockConfidence);
        if (scan.to_move(s)) {
            const int k0 = std::min(knight_distance(knight, pawn), knight_distance(knight, front));
            for (const Move& m : scan.legal()) {
                if (m.from != knight) continue;
                if (m.to == pawn) {
                    recommend(motif, m);
                    continue;
                }
                const Position after = position_after_move(scan.pos, m);
                if (board_piece_attacks_square(after.board, m.to, pawn) ||
                    std::min(knight_distance(m.to, front), knight_distance(m.to, pawn)) < k0)
                    recommend(motif, m);
            }
        }
        scan.out.push_back(std::move(motif));
    }
}

// Wrong bishop: bishop and rook pawn whose promotion square the bishop does
// not cover; the defending king that reaches the corner draws.
void test_wrong_bishop_four_men(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const Board& b = scan.pos.board;
    if (!no_heavy_pieces(inv)) return;
    for (int s = 0; s < 2; ++s) {
        const int o = 1 - s, bishop = only_minor(inv, b, s, 'b');
        if (bishop < 0 || !inv.minors[o].empty() || inv.pawns[s].size() != 1 || !inv.pawns[o].empty()) continue;
        const int pawn = inv.pawns[s][0], promotion = promotion_square(pawn, s == 0);
        if (!on_edge_file(pawn) || square_colour(promotion) == square_colour(bishop)) continue;
        const int d = square_distance(inv.king[o], promotion);
        if (d >= 3) continue;

        Motif motif = make_motif(MotifWrongBishopRookPawn, o, WrongBishopConfidence[d]);
        if (scan.to_move(o))
            for (const Move& m : scan.legal())
                if (m.from == inv.king[o] && square_distance(m.to, promotion) < d) recommend(motif, m);
        scan.out.push_back(std::move(motif));
    }
}

// Wrong bishop, second form: the side with a lone rook pawn pushes it so that
// the enemy's pawn recapture leaves the enemy a rook pawn of the wrong colour
// for its bishop, which the own king can stop.
void test_wrong_bishop_after_sacrifice(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const Board& b = scan.pos.board;
    const int me = scan.mover(), o = scan.other();
    if (!no_heavy_pieces(inv)) return;
    if (!inv.minors[me].empty() || inv.pawns[me].size() != 1 || !on_edge_file(inv.pawns[me][0])) return;
    if (only_minor(inv, b, o, 'b') < 0 || inv.pawns[o].empty() || inv.pawns[o].size() > 2) return;
    const int pawn = inv.pawns[me][0], king = inv.king[me];
    const bool o_white = o == 0;

    Motif motif = make_motif(MotifWrongBishopRookPawn, me, WrongBishopSacrificeConfidence);
    for (const Move& m : scan.legal()) {
        if (m.from != pawn || is_capture(scan.pos, m) || m.promotion) continue;
        const Position after = position_after_move(scan.pos, m);
        MoveList replies;
        generate_legal(after, replies);
        for (const Move& r : replies) {
            if (!is_capture(after, r) || r.to != m.to || piece_kind(after.board[r.from]) != 'p') continue;
            const Position next = position_after_move(after, r);
            const PieceInventory later(next.board);
            const int t = r.to;
            if (!on_edge_file(t) || later.minors[o].empty()) continue;
            const int corner = promotion_square(t, o_white);
            if (square_colour(corner) == square_colour(later.minors[o][0])) continue;
            bool king_catches_all = true;
            for (const int p : later.pawns[o]) {
                const int steps = o_white ? 7 - rank_of(p) : rank_of(p);
                if (square_distance(king, promotion_square(p, o_white)) > steps) king_catches_all = false;
            }
            if (later.pawns[o].empty() || king_catches_all) {
                recommend(motif, m);
                break;
            }
        }
    }
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

// Opposite bishops blockade: with bishops of opposite colours the defender
// blockades the passed pawns with the king and attacks pawns with the bishop.
void test_opposite_bishops(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const Board& b = scan.pos.board;
    if (!no_heavy_pieces(inv) || !one_minor_each(inv, b, 'b')) return;
    if (square_colour(inv.minors[0][0]) == square_colour(inv.minors[1][0])) return;
    const int me = scan.mover(), o = scan.other();
    if (inv.pawns[o].empty()) return;
    const bool o_white = o == 0;
    const int king = inv.king[me], bishop = inv.minors[me][0];
    const std::vector<int> passed = passed_pawns(b, inv.pawns[o], o_white);
    const std::vector<int> pawns = pawn_list(inv.pawns[o]);

    Motif motif = make_motif(MotifOppositeBishopsBlockade, me, OppositeBishopsConfidence);
    recommend_blockade_moves(scan, motif, king, bishop, passed, pawns, o_white);
    scan.out.push_back(std::move(motif));
}

// Same-coloured bishops blockade: with bishops of the same colour each side
// blockades the other's passed pawns with king and bishop.
void test_same_bishops_blockade(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const Board& b = scan.pos.board;
    if (!no_heavy_pieces(inv) || !one_minor_each(inv, b, 'b')) return;
    if (square_colour(inv.minors[0][0]) != square_colour(inv.minors[1][0])) return;
    for (int s = 0; s < 2; ++s) {
        const int o = 1 - s;
        const bool o_white = o == 0;
        const std::vector<int> passed = passed_pawns(b, inv.pawns[o], o_white);
        if (passed.empty()) continue;
        Motif motif = make_motif(MotifSameBishopsBlockade, s, SameBishopsBlockConfidence);
        if (scan.to_move(s)) {
            recommend_blockade_moves(scan, motif, inv.king[s], inv.minors[s][0], passed, passed, o_white);
        }
        scan.out.push_back(std::move(motif));
    }
}

// Knight ending activity: in a knight ending, knight, king and pawns work
// together: the knight near its king, centralised, attacking; the king near
// its knight or the enemy pawns; pawns that promote or pass.
void test_knight_ending(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const Board& b = scan.pos.board;
    if (!no_heavy_pieces(inv) || !one_minor_each(inv, b, 'n')) return;
    const int me = scan.mover(), o = scan.other();
    const bool white = me == 0;
    const int knight = inv.minors[me][0], king = inv.king[me], enemy_knight = inv.minors[o][0];
    const SquareSet& enemy_pawns = inv.pawns[o];

    Motif motif = make_motif(MotifKnightEndingActivity, me, KnightEndingConfidence);
    for (const Move& m : scan.legal()) {
        const char piece = b[m.from];
        if (m.from == knight) {
            const Position after = position_after_move(scan.pos, m);
            if (capturable_on_arrival(after, m.to)) continue;
            bool attacks = board_piece_attacks_square(after.board, m.to, enemy_knight);
            for (const int p : enemy_pawns) attacks |= board_piece_attacks_square(after.board, m.to, p);
            if (square_distance(m.to, king) < 2 || attacks || centre_distance(m.to) < centre_distance(knight) ||
                nearest_pawn(m.to, enemy_pawns) < nearest_pawn(knight, enemy_pawns))
                recommend(motif, m);
        } else if (m.from == king) {
            const int old_near = std::min(square_distance(king, knight), nearest_pawn(king, enemy_pawns));
            const int new_near = std::min(square_distance(m.to, knight), nearest_pawn(m.to, enemy_pawns));
            if (new_near < old_near) recommend(motif, m);
        } else if (piece_kind(piece) == 'p') {
            const Position after = position_after_move(scan.pos, m);
            if (promotes_or_passed_after(after, m, white) ||
                board_piece_attacks_square(after.board, m.to, enemy_knight))
                recommend(motif, m);
        }
    }
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

// Same-coloured bishops activity: with bishops of the same colour, the bishop
// seeks targets or a longer diagonal, and pawns advance or hit the enemy
// bishop.
void test_same_bishops_activity(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const Board& b = scan.pos.board;
    if (!no_heavy_pieces(inv) || !one_minor_each(inv, b, 'b')) return;
    if (square_colour(inv.minors[0][0]) != square_colour(inv.minors[1][0])) return;
    const int me = scan.mover(), o = scan.other();
    const bool white = me == 0;
    const int bishop = inv.minors[me][0], enemy_bishop = inv.minors[o][0];
    const std::vector<int> enemy_pawns = pawn_list(inv.pawns[o]);

    Motif motif = make_motif(MotifSameBishopsActivity, me, SameBishopsActivityConfidence);
    for (const Move& m : scan.legal()) {
        if (m.from == bishop) {
            const Position after = position_after_move(scan.pos, m);
            if (capturable_on_arrival(after, m.to)) continue;
            if (board_piece_attacks_square(after.board, m.to, enemy_bishop) ||
                hits_pawn_or_front(after.board, m.to, enemy_pawns, !white) ||
                bishop_mobility(after, m.to) > bishop_mobility(scan.pos, bishop))
                recommend(motif, m);
        } else if (piece_kind(b[m.from]) == 'p') {
            const Position after = position_after_move(scan.pos, m);
            if (promotes_or_passed_after(after, m, white) || lands_on_or_attacks(after, m, enemy_bishop))
                recommend(motif, m);
        }
    }
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

// Bishop and knight mate: bishop and knight against the lone king: the moves
// that leave the king the fewest replies, never stalemate.
void test_bishop_knight_mate(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const Board& b = scan.pos.board;
    if (!no_heavy_pieces(inv) || !inv.pawns[0].empty() || !inv.pawns[1].empty()) return;
    for (int s = 0; s < 2; ++s) {
        const int o = 1 - s;
        if (inv.minors[s].size() != 2 || !inv.minors[o].empty()) continue;
        const char a = b[inv.minors[s][0]], c = b[inv.minors[s][1]];
        if (!((is_bishop(a) && is_knight(c)) || (is_knight(a) && is_bishop(c)))) continue;

        Motif motif = make_motif(MotifBishopKnightMate, s, BishopKnightMateConfidence);
        if (scan.to_move(s)) {
            int best = BoxReplyLimit + 1;
            for (const Move& m : scan.legal()) {
                const Position after = position_after_move(scan.pos, m);
                const int replies = count_legal_moves(after);
                if (replies == 0 && !in_check(after)) continue;
                if (replies < best) {
                    motif.moves.clear();
                    best = replies;
                }
                if (replies == best) motif.moves.push_back(m);
            }
        }
        scan.out.push_back(std::move(motif));
    }
}

}  // namespace tavofish::motif_detail
