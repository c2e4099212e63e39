// Motifs of rook endings: the classical positions of rook and pawn against
// rook (the Lucena bridge, the Philidor barrier, the Vancura lateral
// defence in its two forms, the Lasker frontal defence), the active rook
// that cuts the enemy king off, the rook behind the passed pawn, and the
// king walking toward the passed pawns.

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/mate_patterns.h"
#include "engine/knowledge/motifs/motif_tests.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

int passed_pawn_king_proximity(const Board& board, const PieceInventory& inventory, int side, int square) {
    constexpr int NoDistance = 8, CentreDistanceCap = 8;
    int c = NoDistance, d = NoDistance;
    const int other = 1 - side;
    for (const int p : inventory.pawns[other]) {
        if (!pawn_is_passed(board, p, other == 0)) continue;
        const int f = motif_detail::front_square(p, other == 0);
        if (f >= 0) c = std::min(c, square_distance(square, f));
    }
    for (const int p : inventory.pawns[side])
        if (pawn_is_passed(board, p, side == 0)) d = std::min(d, square_distance(square, p));
    return (c < NoDistance ? 24 - 3 * c : 0) + (d < NoDistance ? 16 - 2 * d : 0) -
           2 * std::min(motif_detail::centre_distance(square), CentreDistanceCap);
}

namespace motif_detail {

namespace {

constexpr int LucenaConfidence        = 92;
constexpr int PhilidorConfidence      = 98;
constexpr int VancuraReachConfidence  = 96;
constexpr int VancuraHoldConfidence   = 100;
constexpr int LaskerConfidence        = 88;
constexpr int ActiveRookConfidence    = 82;
constexpr int RookBehindConfidence    = 74;
constexpr int KingActivityConfidence  = 72;

// Boards on which the active rook and the king activity tests run.
constexpr int ActiveRookMenLimit = 10;
constexpr int KingActivityMenFrom = 4;
constexpr int KingActivityMenTo = 12;

int file_gap(int a, int b) { return std::abs(file_of(a) - file_of(b)); }

// Rook and pawn against rook, seen from the pawn's side S (inventory index):
// the pieces every test of the classical rook endings reads.
struct RookPawnEnding {
    bool white;  // S is White
    int pawn, rook, king;                 // S's
    int enemy_rook, enemy_king;           // D's
    int rank(int sq) const { return relative_rank_number(sq, white); }
    int promotion() const { return promotion_square(pawn, white); }
};

bool rook_pawn_against_rook(const PieceInventory& inv, int s, RookPawnEnding& e) {
    const int d = 1 - s;
    if (inv.pawns[s].size() != 1 || inv.rooks[s].size() != 1 || !inv.pawns[d].empty() || inv.rooks[d].size() != 1)
        return false;
    if (!inv.queens[0].empty() || !inv.queens[1].empty() || !inv.minors[0].empty() || !inv.minors[1].empty())
        return false;
    e = {s == 0, inv.pawns[s][0], inv.rooks[s][0], inv.king[s], inv.rooks[d][0], inv.king[d]};
    return true;
}

bool no_other_letters(const PieceInventory& inv) { return inv.other_letters[0] == 0 && inv.other_letters[1] == 0; }

// The pawn on an edge file on its sixth rank with its rook in front of it
// on the promotion square: the setting of the Vancura defence.
bool vancura_setting(const RookPawnEnding& e) {
    return on_edge_file(e.pawn) && e.rank(e.pawn) == 6 && e.rook == e.promotion();
}

// The defending king on the half of the board away from the pawn.
bool king_on_far_half(const RookPawnEnding& e) {
    return file_of(e.pawn) == 0 ? file_of(e.enemy_king) >= 4 : file_of(e.enemy_king) <= 3;
}

// Lucena: the attacker's king stands on the promotion square in front of
// its pawn; the rook checks from afar or goes to the fourth rank.
void lucena(MotifScan& scan, int s) {
    RookPawnEnding e;
    if (!rook_pawn_against_rook(scan.inv, s, e)) return;
    if (e.rank(e.pawn) != 7 || e.king != e.promotion() || file_gap(e.enemy_king, e.pawn) <= 1) return;
    Motif motif = make_motif(MotifLucenaBridge, s, LucenaConfidence);
    if (scan.to_move(s)) {
        const int bridge_rank = rank_index_of(4, e.white);
        for (const Move& m : scan.legal()) {
            if (m.from != e.rook) continue;
            const Position after = position_after_move(scan.pos, m);
            const bool safe_check = in_check(after) && square_distance(m.to, e.enemy_king) >= 2 &&
                                    !board_piece_attacks_square(after.board, e.enemy_rook, m.to);
            if (safe_check || rank_of(m.to) == bridge_rank) recommend(motif, m);
        }
    }
    scan.out.push_back(std::move(motif));
}

// Philidor: the defending king in front of the pawn; the rook holds the
// third rank, then checks from behind once the pawn has advanced.
void philidor(MotifScan& scan, int s) {
    RookPawnEnding e;
    if (!no_other_letters(scan.inv) || !rook_pawn_against_rook(scan.inv, s, e)) return;
    const int pawn_rank = e.rank(e.pawn);
    if ((pawn_rank != 5 && pawn_rank != 6) || e.rank(e.king) > 6) return;
    if (e.rank(e.enemy_king) <= pawn_rank || file_gap(e.enemy_king, e.pawn) > 1) return;
    const int d = 1 - s;
    Motif motif = make_motif(MotifPhilidorBarrier, d, PhilidorConfidence);
    if (scan.to_move(d)) {
        const int rook_rank = e.rank(e.enemy_rook);
        const int back_rank = rank_index_of(1, e.white);
        for (const Move& m : scan.legal()) {
            if (m.from != e.enemy_rook) continue;
            if (pawn_rank == 5) {
                if (rank_of(m.to) == rank_index_of(6, e.white) && square_distance(m.to, e.king) >= 2)
                    recommend(motif, m);
            } else if (rook_rank >= 3) {
                const int behind = make_square(file_of(e.enemy_rook), back_rank);
                if (m.to == behind && square_distance(behind, e.king) > 2) recommend(motif, m);
            } else {
                const int check_square = make_square(file_of(e.king), rank_of(e.enemy_rook));
                if (m.to == check_square && square_distance(m.to, e.king) >= 3 &&
                    in_check(position_after_move(scan.pos, m)))
                    recommend(motif, m);
            }
        }
    }
    scan.out.push_back(std::move(motif));
}

// Vancura, first form: the defending rook reaches the pawn's rank from the
// side, or checks the attacking king from a distance.
void vancura_reach(MotifScan& scan, int s) {
    RookPawnEnding e;
    if (!no_other_letters(scan.inv) || !rook_pawn_against_rook(scan.inv, s, e)) return;
    if (!vancura_setting(e) || square_distance(e.king, e.pawn) < 3 || !king_on_far_half(e)) return;
    const Board& b = scan.pos.board;
    if (rank_of(e.enemy_rook) == rank_of(e.pawn) && board_piece_attacks_square(b, e.enemy_rook, e.pawn)) return;
    const int d = 1 - s;
    if (!scan.to_move(d)) return;
    Motif motif = make_motif(MotifVancuraDefence, d, VancuraReachConfidence);
    const int lateral = make_square(file_of(e.enemy_rook), rank_of(e.pawn));
    const int king_file_on_pawn_rank = make_square(file_of(e.king), rank_of(e.pawn));
    const auto strictly_between = [](int x, int a, int b) { return x > std::min(a, b) && x < std::max(a, b); };
    for (const Move& m : scan.legal()) {
        if (m.from != e.enemy_rook) continue;
        const Position after = position_after_move(scan.pos, m);
        if (file_gap(e.enemy_rook, e.pawn) >= 3 && m.to == lateral && square_distance(m.to, e.king) >= 2) {
            const bool king_cut = rank_of(e.king) == rank_of(e.pawn) &&
                                  strictly_between(file_of(e.king), file_of(e.pawn), file_of(e.enemy_rook));
            if (board_piece_attacks_square(after.board, m.to, e.pawn) || (in_check(after) && king_cut))
                recommend(motif, m);
        }
        if (file_gap(e.king, e.pawn) >= 3 && file_of(m.to) == file_of(e.king) &&
            std::abs(rank_of(m.to) - rank_of(e.king)) >= 2 && in_check(after) && !after.board[king_file_on_pawn_rank])
            recommend(motif, m);
    }
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

// Vancura, second form: the rook already holds the pawn from the side; it
// checks along the attacking king's rank or keeps the pawn under fire.
void vancura_hold(MotifScan& scan, int s) {
    RookPawnEnding e;
    if (!no_other_letters(scan.inv) || !rook_pawn_against_rook(scan.inv, s, e)) return;
    if (!vancura_setting(e) || !king_on_far_half(e)) return;
    const Board& b = scan.pos.board;
    if (rank_of(e.enemy_rook) != rank_of(e.pawn) || file_gap(e.enemy_rook, e.pawn) < 3 ||
        !board_piece_attacks_square(b, e.enemy_rook, e.pawn))
        return;
    const int d = 1 - s;
    Motif motif = make_motif(MotifVancuraDefence, d, VancuraHoldConfidence);
    if (scan.to_move(d)) {
        MoveVector checks, lateral;
        const bool far_enough = file_gap(e.enemy_rook, e.pawn) < 6 || file_gap(e.king, e.pawn) > 3;
        for (const Move& m : scan.legal()) {
            if (m.from != e.enemy_rook) continue;
            const Position after = position_after_move(scan.pos, m);
            if (rank_of(m.to) == rank_of(e.king) && file_gap(m.to, e.king) > 2 && far_enough && in_check(after)) {
                checks.push_back(m);
                continue;
            }
            if (rank_of(m.to) != rank_of(e.pawn) || file_of(m.to) == file_of(e.pawn) ||
                square_distance(m.to, e.king) < 2 || !board_piece_attacks_square(after.board, m.to, e.pawn))
                continue;
            if (e.rank(e.king) == 7 &&
                (after.board[make_square(file_of(m.to), rank_of(e.king))] || file_gap(m.to, e.king) < 3))
                continue;
            lateral.push_back(m);
        }
        for (const Move& m : checks.empty() ? lateral : checks) recommend(motif, m);
    }
    scan.out.push_back(std::move(motif));
}

// Lasker's frontal defence: the defending rook in front of the pawn on its
// file.
void lasker(MotifScan& scan, int s) {
    RookPawnEnding e;
    if (!no_other_letters(scan.inv) || !rook_pawn_against_rook(scan.inv, s, e)) return;
    const int pawn_rank = e.rank(e.pawn);
    if (pawn_rank < 4 || pawn_rank > 6) return;
    const Board& b = scan.pos.board;
    if (file_of(e.enemy_rook) != file_of(e.pawn) || e.rank(e.enemy_rook) <= pawn_rank ||
        !board_piece_attacks_square(b, e.enemy_rook, e.pawn))
        return;
    const int d = 1 - s;
    Motif motif = make_motif(MotifLaskerFrontalDefence, d, LaskerConfidence);
    if (scan.to_move(d))
        for (const Move& m : scan.legal()) {
            if (m.from != e.enemy_rook || square_distance(m.to, e.king) < 2) continue;
            const Position after = position_after_move(scan.pos, m);
            const bool in_front = file_of(m.to) == file_of(e.pawn) && e.rank(m.to) > pawn_rank &&
                                  board_piece_attacks_square(after.board, m.to, e.pawn);
            if (in_check(after) || in_front) recommend(motif, m);
        }
    scan.out.push_back(std::move(motif));
}

}  // namespace

// The five classical rook endings, each for White then Black.
void test_rook_endings(MotifScan& scan) {
    if (scan.inv.men != 5) return;
    for (void (*test)(MotifScan&, int) : {lucena, philidor, vancura_reach, vancura_hold, lasker})
        for (int s = 0; s < 2; ++s) test(scan, s);
}

// Active rook: a rook of the side to move cuts the enemy king off from a
// passed pawn, standing on a file between them.
void test_active_rook(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    const int me = scan.mover(), them = scan.other();
    const int enemy_king = inv.king[them];
    if (inv.rooks[me].empty() || !inv.queens[0].empty() || !inv.queens[1].empty() || inv.men > ActiveRookMenLimit ||
        enemy_king < 0)
        return;
    const Board& b = scan.pos.board;
    Motif motif = make_motif(MotifActiveRookCutsKing, me, ActiveRookConfidence);
    const int king_file = file_of(enemy_king);
    for (const int pawn : inv.pawns[me]) {
        if (!pawn_is_passed(b, pawn, me == 0) || file_gap(pawn, enemy_king) <= 1) continue;
        const int lo = std::min(king_file, file_of(pawn)), hi = std::max(king_file, file_of(pawn));
        for (const Move& m : scan.legal()) {
            if (piece_kind(b[m.from]) != 'r') continue;
            const int f = file_of(m.to);
            if (f <= lo || f >= hi || square_distance(m.to, enemy_king) < 2) continue;
            const Position after = position_after_move(scan.pos, m);
            if (board_piece_attacks_square(after.board, m.to, make_square(f, rank_of(enemy_king))))
                motif.moves.push_back(m);
        }
    }
    sort_unique(motif.moves);
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

// Rook behind the passed pawn: in rook and pawn against rook, the side to
// move puts its rook on the pawn's file behind the pawn, whoever owns the
// pawn.
void test_rook_behind_passed_pawn(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    if (inv.men != 5 || !no_other_letters(inv)) return;
    for (int s = 0; s < 2; ++s) {
        RookPawnEnding e;
        if (!rook_pawn_against_rook(inv, s, e)) continue;
        if (!scan.to_move(s) && vancura_setting(e)) return;
        const int me = scan.mover();
        const int rook = inv.rooks[me][0];
        Motif motif = make_motif(MotifRookBehindPassedPawn, me, RookBehindConfidence);
        for (const Move& m : scan.legal()) {
            if (m.from != rook || file_of(m.to) != file_of(e.pawn)) continue;
            const bool behind = e.white ? rank_of(m.to) < rank_of(e.pawn) : rank_of(m.to) > rank_of(e.pawn);
            if (behind) recommend(motif, m);
        }
        if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
        return;
    }
}

// King activity: without queens, the king of the side to move walks toward
// the passed pawns (in front of the enemy's, beside its own) and the centre.
void test_king_activity(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    if (!inv.queens[0].empty() || !inv.queens[1].empty() || inv.men < KingActivityMenFrom ||
        inv.men > KingActivityMenTo)
        return;
    const int me = scan.mover(), king = inv.king[me];
    const Board& b = scan.pos.board;
    const int base = passed_pawn_king_proximity(b, inv, me, king);
    Motif motif = make_motif(MotifActivateKing, me, KingActivityConfidence);
    for (const Move& m : scan.legal())
        if (m.from == king && passed_pawn_king_proximity(b, inv, me, m.to) > base) recommend(motif, m);
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

}  // namespace motif_detail
}  // namespace tavofish
