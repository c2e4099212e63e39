// Motifs of endings where a queen or a rook fights alone: safe checks and
// passed pawns in queen endings, the escape of a king in check there, the
// coordination of king and piece in queen against rook and rook against a
// minor piece, and queen against a pawn on its seventh rank (approach with
// tempo, or the stalemate fortress of the rook and bishop pawns).

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/mate_patterns.h"
#include "engine/knowledge/motifs/motif_tests.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

int king_distance_term(int a, int b) {
    constexpr int CentreDistanceCap = 8;
    return 3 * square_distance(a, b) - std::min(motif_detail::centre_distance(b), CentreDistanceCap);
}

namespace motif_detail {

namespace {

constexpr int QueenSafeCheckConfidence  = 84;
constexpr int QueenActivityConfidence   = 68;
constexpr int QueenEscapeConfidence     = 60;
constexpr int QueenAgainstRookConfidence = 78;
constexpr int RookAgainstMinorConfidence = 78;
constexpr int QueenPawnTempoConfidence  = 96;
constexpr int QueenPawnFortressConfidence = 90;

// The largest board on which the piece-coordination tests still run.
constexpr int CoordinationMenLimit = 16;
// The rook keeps within this distance of its king against a queen.
constexpr int RookNearKingLimit = 2;

// Pawn files of the two queen-against-pawn cases: the knight and centre
// pawns lose, the rook and bishop pawns hold by stalemate.
constexpr bool TempoFiles[8]    = {false, true, false, true, true, false, true, false};
constexpr bool FortressFiles[8] = {true, false, true, false, false, true, false, true};

bool is_pawn_move(const Position& pos, const Move& m) { return piece_kind(pos.board[m.from]) == 'p'; }

bool lands_on_or_attacks_pawn(const Position& after, const Move& m, const SquareSet& pawns) {
    for (const int p : pawns)
        if (lands_on_or_attacks(after, m, p)) return true;
    return false;
}

// After the move the piece on the to-square attacks a pawn of the set (or
// its front square), only those passed before the move when asked.
bool attacks_pawn_or_front(const Board& before, const Board& after, int at, const SquareSet& pawns, bool pawns_white,
                           bool passed_only) {
    for (const int p : pawns) {
        if (passed_only && !pawn_is_passed(before, p, pawns_white)) continue;
        if (board_piece_attacks_square(after, at, p)) return true;
        const int f = front_square(p, pawns_white);
        if (f >= 0 && board_piece_attacks_square(after, at, f)) return true;
    }
    return false;
}

bool attacks_own_passed_pawn(const Board& before, const Board& after, int at, const SquareSet& pawns, bool white) {
    for (const int p : pawns)
        if (pawn_is_passed(before, p, white) && board_piece_attacks_square(after, at, p)) return true;
    return false;
}

// Exactly one queen each and no rook or minor piece on the board.
bool queen_ending(const PieceInventory& inv) {
    return inv.queens[0].size() == 1 && inv.queens[1].size() == 1 && inv.rooks[0].empty() && inv.rooks[1].empty() &&
           inv.minors[0].empty() && inv.minors[1].empty();
}

void add_if_moves(MotifScan& scan, Motif&& motif) {
    if (!motif.moves.empty()) scan.out.push_back(std::move(motif));
}

}  // namespace

// Queen endings: safe queen moves that check or watch the passed pawns, and
// the passed pawns' own advance; failing those, any safe activity.
void test_queen_endings(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    if (!queen_ending(inv)) return;
    const Position& pos = scan.pos;
    const int me = scan.mover(), them = scan.other();
    const bool white = pos.white_to_move;
    const int queen = inv.queens[me][0];

    Motif motif = make_motif(MotifQueenEndingSafeCheck, me, QueenSafeCheckConfidence);
    for (const Move& m : scan.legal()) {
        const Position after = position_after_move(pos, m);
        if (m.from == queen) {
            if (capturable_on_arrival(after, m.to)) continue;
            if (in_check(after) || attacks_pawn_or_front(pos.board, after.board, m.to, inv.pawns[them], !white, true))
                recommend(motif, m);
        } else if (is_pawn_move(pos, m) && pawn_is_passed(pos.board, m.from, white) &&
                   promotes_or_passed_after(after, m, white)) {
            recommend(motif, m);
        }
    }
    if (motif.moves.empty()) {
        motif.confidence = QueenActivityConfidence;
        for (const Move& m : scan.legal()) {
            const Position after = position_after_move(pos, m);
            if (m.from == queen) {
                if (capturable_on_arrival(after, m.to)) continue;
                if (attacks_pawn_or_front(pos.board, after.board, m.to, inv.pawns[them], !white, false) ||
                    attacks_own_passed_pawn(pos.board, after.board, m.to, inv.pawns[me], white))
                    recommend(motif, m);
            } else if (is_pawn_move(pos, m) && promotes_or_passed_after(after, m, white)) {
                recommend(motif, m);
            }
        }
    }
    add_if_moves(scan, std::move(motif));
}

// Queen endings in check: a king in check in a queen ending steps where the
// enemy queen reaches it less easily, or its queen offers the exchange beside
// it.
void test_queen_endings_in_check(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    if (!queen_ending(inv) || !in_check(scan.pos)) return;
    const int me = scan.mover(), them = scan.other();
    const int king = inv.king[me], queen = inv.queens[me][0], enemy_queen = inv.queens[them][0];
    const int base = king_distance_term(enemy_queen, king);

    Motif motif = make_motif(MotifQueenEndingEscape, me, QueenEscapeConfidence);
    for (const Move& m : scan.legal()) {
        if (m.from == king) {
            if (king_distance_term(enemy_queen, m.to) >= base) recommend(motif, m);
        } else if (m.from == queen && square_distance(m.to, king) <= 1) {
            const Position after = position_after_move(scan.pos, m);
            if (board_piece_attacks_square(after.board, enemy_queen, m.to)) recommend(motif, m);
        }
    }
    add_if_moves(scan, std::move(motif));
}

// Queen against rook: the queen's side brings its king nearer and
// hunts the rook and pawns with safe moves; the rook's side keeps its rook
// near its king.
void test_queen_against_rook(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    if (!inv.minors[0].empty() || !inv.minors[1].empty() || inv.men > CoordinationMenLimit) return;
    const Position& pos = scan.pos;
    for (int s = 0; s < 2; ++s) {
        const int o = 1 - s;
        if (inv.queens[s].size() != 1 || !inv.rooks[s].empty() || !inv.queens[o].empty() || inv.rooks[o].size() != 1)
            continue;
        const int me = scan.mover();
        const bool white = pos.white_to_move;
        Motif motif = make_motif(MotifQueenAgainstRook, me, QueenAgainstRookConfidence);
        const int queen = inv.queens[s][0], rook = inv.rooks[o][0];
        if (scan.to_move(s)) {
            const int king = inv.king[s], enemy_king = inv.king[o];
            for (const Move& m : scan.legal()) {
                if (m.from == king) {
                    if (square_distance(m.to, enemy_king) < square_distance(king, enemy_king)) recommend(motif, m);
                    continue;
                }
                const Position after = position_after_move(pos, m);
                if (m.from == queen) {
                    if (capturable_on_arrival(after, m.to)) continue;
                    if (in_check(after) || lands_on_or_attacks(after, m, rook) ||
                        lands_on_or_attacks_pawn(after, m, inv.pawns[o]))
                        recommend(motif, m);
                } else if (is_pawn_move(pos, m)) {
                    if (promotes_or_passed_after(after, m, white) || lands_on_or_attacks(after, m, rook))
                        recommend(motif, m);
                }
            }
        } else {
            const int king = inv.king[o];
            for (const Move& m : scan.legal()) {
                if (m.from == king) {
                    if (square_distance(m.to, rook) < square_distance(king, rook)) recommend(motif, m);
                    continue;
                }
                const Position after = position_after_move(pos, m);
                if (m.from == rook) {
                    if (capturable_on_arrival(after, m.to)) continue;
                    if (in_check(after) || lands_on_or_attacks(after, m, queen) ||
                        square_distance(m.to, king) <= std::min(square_distance(rook, king), RookNearKingLimit))
                        recommend(motif, m);
                } else if (is_pawn_move(pos, m)) {
                    if (promotes_or_passed_after(after, m, white) || lands_on_or_attacks(after, m, queen))
                        recommend(motif, m);
                }
            }
        }
        add_if_moves(scan, std::move(motif));
    }
}

// Rook against a lone knight, then against a lone bishop.
void test_rook_against_minor(MotifScan& scan) {
    detect_rook_vs_minor_motif(scan.pos, scan.inv, 'n', MotifRookAgainstKnight, scan.out);
    detect_rook_vs_minor_motif(scan.pos, scan.inv, 'b', MotifRookAgainstBishop, scan.out);
}

// Queen against a pawn: a lone queen against a pawn on its seventh rank.
// Against a knight or centre pawn the queen approaches with tempo; a rook or
// bishop pawn holds when its king stands by the promotion square.
void test_queen_against_pawn(MotifScan& scan) {
    const PieceInventory& inv = scan.inv;
    if (inv.men != 4) return;
    const Position& pos = scan.pos;
    const auto setting = [&](int s) {
        const int o = 1 - s;
        if (inv.queens[s].size() != 1 || !inv.pawns[s].empty() || !inv.queens[o].empty() ||
            inv.pawns[o].size() != 1 || !inv.rooks[0].empty() || !inv.rooks[1].empty() || !inv.minors[0].empty() ||
            !inv.minors[1].empty())
            return -1;
        const int pawn = inv.pawns[o][0];
        return relative_rank(pawn, o == 0) == 6 ? pawn : -1;
    };

    for (int s = 0; s < 2; ++s) {
        const int pawn = setting(s), o = 1 - s;
        if (pawn < 0 || !TempoFiles[file_of(pawn)]) continue;
        const int pawn_king = inv.king[o], promotion = promotion_square(pawn, o == 0);
        Motif motif = make_motif(MotifQueenAgainstPawnTempo, s, QueenPawnTempoConfidence);
        if (scan.to_move(s)) {
            const int queen = inv.queens[s][0], king = inv.king[s];
            for (const Move& m : scan.legal()) {
                if (m.from == queen) {
                    if (m.to == pawn) {
                        recommend(motif, m);
                        continue;
                    }
                    if (square_distance(m.to, pawn_king) >= square_distance(queen, pawn_king)) continue;
                    const Position after = position_after_move(pos, m);
                    if (in_check(after) || board_piece_attacks_square(after.board, m.to, pawn)) recommend(motif, m);
                } else if (m.from == king && pawn_king == promotion &&
                           square_distance(m.to, promotion) < square_distance(king, promotion)) {
                    recommend(motif, m);
                }
            }
        }
        scan.out.push_back(std::move(motif));
    }

    for (int s = 0; s < 2; ++s) {
        const int pawn = setting(s), o = 1 - s;
        if (pawn < 0 || !FortressFiles[file_of(pawn)]) continue;
        const int pawn_king = inv.king[o], promotion = promotion_square(pawn, o == 0);
        const int d = square_distance(pawn_king, promotion);
        if (d >= 2) continue;
        Motif motif = make_motif(MotifQueenAgainstPawnFortress, o, QueenPawnFortressConfidence);
        if (scan.to_move(o))
            for (const Move& m : scan.legal())
                if (m.from == pawn_king && square_distance(m.to, promotion) <= d) recommend(motif, m);
        scan.out.push_back(std::move(motif));
    }
}

}  // namespace motif_detail

// Rook against a knight (letter 'n') or a bishop ('b').
// The rook's side brings its king nearer, hunts the piece and the pawns or
// cuts the piece off from its king; the other side keeps king and piece
// together. The moves are listed in square order.
void detect_rook_vs_minor_motif(const Position& pos, const PieceInventory& inv, char minor_letter, std::uint8_t kind,
                                std::vector<Motif>& output) {
    using namespace motif_detail;
    if (!inv.queens[0].empty() || !inv.queens[1].empty() || inv.men > CoordinationMenLimit) return;
    if (inv.king[0] < 0 || inv.king[1] < 0) return;
    const int me = pos.white_to_move ? 0 : 1;
    const bool white = pos.white_to_move;
    for (int s = 0; s < 2; ++s) {
        const int o = 1 - s;
        if (inv.rooks[s].size() != 1 || !inv.minors[s].empty() || !inv.rooks[o].empty() || inv.minors[o].size() != 1)
            continue;
        const int minor = inv.minors[o][0], rook = inv.rooks[s][0];
        if (piece_kind(pos.board[minor]) != minor_letter) continue;
        Motif motif = make_motif(MotifKind(kind), me, RookAgainstMinorConfidence);
        MoveList legal;
        generate_legal(pos, legal);
        if (me == s) {
            const int king = inv.king[s], enemy_king = inv.king[o];
            const int d0 = std::min(square_distance(king, minor), square_distance(king, enemy_king));
            const auto between = [](int x, int a, int b) { return x > std::min(a, b) && x < std::max(a, b); };
            for (const Move& m : legal) {
                if (m.from == king) {
                    if (std::min(square_distance(m.to, minor), square_distance(m.to, enemy_king)) < d0)
                        motif.moves.push_back(m);
                    continue;
                }
                if (m.from != rook && !is_pawn_move(pos, m)) continue;
                const Position after = position_after_move(pos, m);
                if (m.from == rook) {
                    if (capturable_on_arrival(after, m.to)) continue;
                    if (in_check(after) || lands_on_or_attacks(after, m, minor) ||
                        lands_on_or_attacks_pawn(after, m, inv.pawns[o]) ||
                        between(file_of(m.to), file_of(enemy_king), file_of(minor)) ||
                        between(rank_of(m.to), rank_of(enemy_king), rank_of(minor)))
                        motif.moves.push_back(m);
                } else if (promotes_or_passed_after(after, m, white) || lands_on_or_attacks(after, m, minor)) {
                    motif.moves.push_back(m);
                }
            }
        } else {
            const int king = inv.king[o];
            const int d_old = square_distance(minor, king);
            const int limit = d_old < 3 ? 2 : d_old;
            for (const Move& m : legal) {
                if (m.from == king) {
                    if (square_distance(m.to, minor) < d_old) motif.moves.push_back(m);
                    continue;
                }
                if (m.from != minor && !is_pawn_move(pos, m)) continue;
                const Position after = position_after_move(pos, m);
                if (m.from == minor) {
                    if (capturable_on_arrival(after, m.to)) continue;
                    const int d_new = square_distance(m.to, king);
                    if (lands_on_or_attacks(after, m, rook) ||
                        (lands_on_or_attacks_pawn(after, m, inv.pawns[s]) && d_new <= d_old) || d_new < limit ||
                        centre_distance(m.to) < centre_distance(minor))
                        motif.moves.push_back(m);
                } else if (promotes_or_passed_after(after, m, white) || lands_on_or_attacks(after, m, rook)) {
                    motif.moves.push_back(m);
                }
            }
        }
        sort_unique(motif.moves);
        if (!motif.moves.empty()) output.push_back(std::move(motif));
    }
}

}  // namespace tavofish
