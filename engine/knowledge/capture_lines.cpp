/*
 * Recognises capture sequences, each scored with a fixed constant, and provides three shared board
 * predicates. Every recogniser filters the move with is_trade on piece-kind strings and plays it
 * with position_after_move. It then searches nested legal replies with some_legal_move, one lambda
 * per ply, and returns its constant when a whole line is found, else 0. Each ply builds a fresh
 * position from the one before, so the lambdas read their own board plus values captured from
 * outer plies, such as the trade square m.to and the mover's side.
 */
#include "engine/knowledge/capture_lines.h"

#include "engine/board/attacks.h"
#include "engine/eval/eval_context.h"
#include "engine/eval/pieces.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

namespace {

// These are the scores returned when a line is found; KeepsPairPawnsOnColour and
// CentrePawnsForQueenGrab are counting thresholds, not scores.
constexpr int MinorTradeQueensOff        = 224;
constexpr int CheckingKnightTradeLine    = 256;
constexpr int KnightTradeKeepsPair       = 192;
constexpr int KeepsPairPawnsOnColour     = 3;
constexpr int KnightUnmasksQueen         = 320;
constexpr int QueenRetakesCentralPawn    = 272;
constexpr int PawnRetakesHittingPawns    = 304;
constexpr int CentrePawnsForQueenGrab    = 2;
constexpr int QueenWinsMinorNearKing     = 320;
constexpr int KnightHitsRecapturer       = 224;
constexpr int RooksOnHalfOpenFile        = 240;
constexpr int RookMeetsQueenRecapture    = 448;
constexpr int BackRankEntry              = 416;
constexpr int ConnectedPassersRookRaid   = 432;

// Per file holding two or more pawns, each extra pawn counts double.
constexpr int PerDoubledPawn             = 2;

// Tries each letter of the null-terminated string in turn; an empty string gives false.
bool recaptures_with_any(const Position& pos, const Move& r, int square, const char* kinds) {
    for (const char* k = kinds; *k; ++k)
        if (recaptures_with(pos, r, square, *k)) return true;
    return false;
}

// A move of `pos` by a piece of kind `kind` that takes a piece on its
// target square, or captures by flag.
bool captures_with(const Position& pos, const Move& r, char kind) {
    // Only the mover's kind is checked, not whose piece is taken, so callers test the victim
    // themselves.
    return piece_kind(pos.board[r.from]) == kind && ((r.flags & MoveCapture) || pos.board[r.to]);
}

// The last square in square order holding the letter, or -1.
int last_square_of(const Board& b, char letter) {
    // Keeps the highest matching index, so with two matches the later square wins; callers use it
    // for a king or queen.
    int found = -1;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == letter) found = sq;
    return found;
}

// Two pawns of one side on neighbouring files at most one rank apart.
bool connected(int a, int b) {
    // Same-file pairs fail because df is 0. d4 and e5 are connected; d4 and e6 are not, being two
    // ranks apart.
    const int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
    return (df == 1 || df == -1) && dr >= -1 && dr <= 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared predicates
// ---------------------------------------------------------------------------

int bishop_safe_squares_total(const bool& white, const Position& pos) {
    // Sums minor_piece_safe_squares over every bishop of the side, so a side with no bishops gives
    // 0.
    const Board b = pos.board;
    int total = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == (white ? 'B' : 'b')) total += minor_piece_safe_squares(b, sq);
    return total;
}

// Counts weaknesses for one side. Worked example: White pawns on a2, a3 and c2. File a adds 2 for
// its extra pawn, 1 for starting an island and 2 for being isolated; file c adds 1 and 1; the
// total is 7.
int pawn_structure_counts(const Position& pos, bool white) {
    const char pawn = piece_of_side('p', white);
    int n[8];
    for (int f = 0; f < 8; ++f) n[f] = pawns_on_file(pos.board, f, pawn);
    int count = 0;
    for (int f = 0; f < 8; ++f) {
        if (n[f] >= 2) count += PerDoubledPawn * (n[f] - 1);
        if (n[f] && (f == 0 || !n[f - 1])) ++count;  // an island starts here
        // An empty file also tests as isolated but adds n[f] = 0.
        const bool isolated = (f == 0 || !n[f - 1]) && (f == 7 || !n[f + 1]);
        if (isolated) count += n[f];
    }
    return count;
}

// Tests whatever piece stands on square, not only a pawn: true if it attacks any pawn of the side
// opposite white. An off-board or empty square gives false.
bool pawn_on_square_attacks_enemy_pawn(const Board& board, bool white, int square) {
    if (square < 0 || square > 63 || !board[square]) return false;
    const char enemy_pawn = piece_of_side('p', !white);
    for (int sq = 0; sq < 64; ++sq)
        if (board[sq] == enemy_pawn && piece_attacks_square(board, square, sq)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int minor_trade_draws_queen_recapture(const Position& pos, const Move& m) {
    // A minor takes a minor on a central file, and the score needs the recapture line of kinds q,
    // q, p on that square after the capture.
    if (!is_trade(pos, m, "nb", "nb") || !on_central_file(m.to)) return 0;
    const Position after = position_after_move(pos, m);
    const bool line = recapture_line_exists(after, m.to, "qqp");
    return line ? MinorTradeQueensOff : 0;
}

int checking_knight_trade_bishop_line(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "n", "n")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    // Only a checking trade reaches the four-ply search below.
    if (!in_check(after)) return 0;
    // The line: they retake on m.to with a bishop, one of our rooks takes an enemy rook, their
    // queen retakes it, and our bishop takes the bishop on m.to.
    const bool line = some_legal_move(after, [&](const Move& r) {
        if (!recaptures_with(after, r, m.to, 'b')) return false;
        const Position p2 = position_after_move(after, r);
        return some_legal_move(p2, [&](const Move& a) {
            if (!captures_with(p2, a, 'r') || p2.board[a.to] != piece_of_side('r', !white)) return false;
            const Position p3 = position_after_move(p2, a);
            return some_legal_move(p3, [&](const Move& b) {
                if (!recaptures_with(p3, b, a.to, 'q')) return false;
                const Position p4 = position_after_move(p3, b);
                return some_legal_move(p4, [&](const Move& c) { return recaptures_with(p4, c, m.to, 'b'); });
            });
        });
    });
    return line ? CheckingKnightTradeLine : 0;
}

int knight_takes_minor_keeping_bishop_pair(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "n", "nb")) return 0;
    const bool white = mover_is_white(pos, m);
    int bishop = -1;
    // Records the square of an own bishop that could legally make the same capture; that bishop's
    // square colour decides which pawns count.
    some_legal_move(pos, [&](const Move& x) {
        if (x.to != m.to || pos.board[x.from] != piece_of_side('b', white)) return false;
        bishop = x.from;
        return true;
    });
    if (bishop < 0 || count_letter(pos.board, piece_of_side('b', white)) < 2) return 0;
    int on_colour = 0;
    for (int sq = 0; sq < 64; ++sq)
        on_colour += pos.board[sq] == piece_of_side('p', white) && square_colour(sq) == square_colour(bishop);
    if (on_colour < KeepsPairPawnsOnColour) return 0;
    const Position after = position_after_move(pos, m);
    // The opponent must also be able to retake with a pawn.
    return some_legal_move(after, [&](const Move& r) { return recaptures_with(after, r, m.to, 'p'); })
               ? KnightTradeKeepsPair
               : 0;
}

int minor_trade_then_knight_unmasks_queen_attack(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "nb", "nb")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    // The line: their queen retakes on m.to; our queen, not yet seeing m.to, is unmasked by a
    // quiet knight move that also hits an enemy minor; they take the knight with a knight or
    // bishop; then our queen, from the square found before, takes their queen on m.to.
    const bool line = some_legal_move(after, [&](const Move& r) {
        if (!recaptures_with(after, r, m.to, 'q')) return false;
        const Position p2 = position_after_move(after, r);
        const int queen = last_square_of(p2.board, piece_of_side('q', white));
        if (queen < 0 || piece_attacks_square(p2.board, queen, m.to)) return false;
        return some_legal_move(p2, [&](const Move& k) {
            if (p2.board[k.from] != piece_of_side('n', white) || !is_quiet(p2, k)) return false;
            const Position p3 = position_after_move(p2, k);
            if (!piece_attacks_square(p3.board, queen, m.to)) return false;
            bool hits_minor = false;
            for (int sq = 0; sq < 64 && !hits_minor; ++sq)
                hits_minor = is_enemy_piece(p3.board[sq], white) && is_minor(p3.board[sq]) &&
                             piece_attacks_square(p3.board, k.to, sq);
            if (!hits_minor) return false;
            return some_legal_move(p3, [&](const Move& t) {
                if (!recaptures_with_any(p3, t, k.to, "nb")) return false;
                const Position p4 = position_after_move(p3, t);
                return some_legal_move(p4, [&](const Move& q) {
                    return q.from == queen && q.to == m.to && p4.board[m.to] == piece_of_side('q', !white);
                });
            });
        });
    });
    return line ? KnightUnmasksQueen : 0;
}

int minor_grabs_pawn_with_recapture_support(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "nb", "p")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    int result = 0;
    // The score is written to result inside the lambdas; which constant it gets depends on what
    // retook and on the piece our capture used.
    some_legal_move(after, [&](const Move& r) {
        if (r.to != m.to) return false;
        const char by = piece_kind(after.board[r.from]);
        if (by != 'p' && by != 'q') return false;
        const Position p2 = position_after_move(after, r);
        return some_legal_move(p2, [&](const Move& a) {
            const char own = piece_kind(p2.board[a.from]);
            if (!is_own_piece(p2.board[a.from], white) || !((a.flags & MoveCapture) || p2.board[a.to])) return false;
            // Our follow-up takes an enemy pawn on any central file, not necessarily on m.to.
            if (p2.board[a.to] != piece_of_side('p', !white) || !on_central_file(a.to)) return false;
            const Position p3 = position_after_move(p2, a);
            // After a pawn retake, our queen's grab scores only if at least two own pawns remain
            // on central files at relative rank 4 or more.
            if (by == 'p' && own == 'q') {
                int centre = 0;
                for (int sq = 0; sq < 64; ++sq)
                    centre += p3.board[sq] == piece_of_side('p', white) && on_central_file(sq) &&
                              relative_rank_number(sq, white) >= 4;
                if (centre >= CentrePawnsForQueenGrab) result = QueenRetakesCentralPawn;
            } else if (by == 'q' && own == 'p') {
                // After a queen retake, our pawn's capture scores if from its new square it
                // attacks an enemy pawn. Any other pairing leaves result at 0.
                if (pawn_on_square_attacks_enemy_pawn(p3.board, white, a.to)) result = PawnRetakesHittingPawns;
            }
            return result != 0;
        });
    });
    return result;
}

int rook_takes_pawn_then_queen_wins_minor(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "r", "p")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    const bool line = some_legal_move(after, [&](const Move& r) {
        if (!recaptures_with(after, r, m.to, 'p')) return false;
        const Position p2 = position_after_move(after, r);
        const int king = last_square_of(p2.board, piece_of_side('k', !white));
        if (king < 0) return false;
        return some_legal_move(p2, [&](const Move& q) {
            if (!captures_with(p2, q, 'q') || !is_enemy_piece(p2.board[q.to], white) || !is_minor(p2.board[q.to]))
                return false;
            // Worked example: m.to d5, king g8, and the queen takes a minor on f6. Then df = 2, kf
            // = -1 and kr = -2, all within two, so the line holds.
            const int df = file_of(q.to) - file_of(m.to), kf = file_of(q.to) - file_of(king),
                      kr = rank_of(q.to) - rank_of(king);
            return df >= -2 && df <= 2 && kf >= -2 && kf <= 2 && kr >= -2 && kr <= 2;
        });
    });
    return line ? QueenWinsMinorNearKing : 0;
}

int queen_trade_bishop_recapture_knight_follow_up(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "q", "q")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    const bool line = some_legal_move(after, [&](const Move& r) {
        if (!recaptures_with(after, r, m.to, 'b')) return false;
        const Position p2 = position_after_move(after, r);
        return some_legal_move(p2, [&](const Move& k) {
            // Accepts any own knight move that, once played, attacks the bishop now standing on
            // m.to.
            if (p2.board[k.from] != piece_of_side('n', white)) return false;
            const Board b = position_after_move(p2, k).board;
            if (!piece_attacks_square(b, k.to, m.to)) return false;
            // An enemy pawn on the rank ahead of the knight, on a neighbouring file, could take
            // it. If that rank is off the board, the knight counts as safe.
            const int rank = rank_of(k.to) + (white ? 1 : -1);
            if (rank < 0 || rank > 7) return true;
            // Checks only the two neighbouring files: for a white knight on e5, a black pawn on d6
            // or f6 rejects it.
            for (int f = file_of(k.to) - 1; f <= file_of(k.to) + 1; f += 2)
                if (f >= 0 && f < 8 && b[make_square(f, rank)] == piece_of_side('p', !white)) return false;
            return true;
        });
    });
    return line ? KnightHitsRecapturer : 0;
}

int pawn_capture_half_opens_rook_file(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'p' || !is_capture(pos, m)) return 0;
    if (file_of(m.from) == file_of(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    // The file the pawn leaves must hold two own rooks and, after the capture, no own pawn.
    const int file = file_of(m.from);
    const char rook = piece_of_side('r', white);
    if (pawns_on_file(pos.board, file, rook) < 2) return 0;  // counts any letter
    const Position after = position_after_move(pos, m);
    if (pawns_on_file(after.board, file, piece_of_side('p', white)) > 0) return 0;

    // The leading rook: the most advanced one on the file.
    int lead = -1;
    for (int r = 0; r < 8; ++r) {
        const int sq = make_square(file, white ? r : 7 - r);
        if (pos.board[sq] == rook) lead = sq;
    }
    // goal bounds the walk ahead of the lead rook, and a lead rook already on it scores at once.
    const int goal = rank_index_of(7, white), forward = white ? 1 : -1;
    if (rank_of(lead) == goal) return RooksOnHalfOpenFile;
    int queen = -1;
    // Walks the file ahead of the lead rook after the capture. Any own piece ends the walk and a
    // piece on the goal rank is ignored. Only one enemy queen may stand in between; any other
    // enemy piece or a second queen ends it.
    for (int r = rank_of(lead) + forward; (r - goal) * forward <= 0; r += forward) {
        const char p = after.board[make_square(file, r)];
        if (!p) continue;
        if (is_own_piece(p, white)) return 0;
        if (r == goal) continue;
        if (piece_kind(p) != 'q' || queen >= 0) return 0;
        queen = make_square(file, r);
    }
    if (queen < 0) return RooksOnHalfOpenFile;
    // The queen in the way may retake on the pawn's square, only to be taken
    // by our queen and that one by a pawn: she is lost.
    const bool line = some_legal_move(after, [&](const Move& x) {
        return x.from == queen && recaptures_with(after, x, m.to, 'q') &&
               recapture_line_exists(position_after_move(after, x), m.to, "qp");
    });
    return line ? RooksOnHalfOpenFile : 0;
}

int rook_trade_queen_recapture_met_by_rook(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "r", "r")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    // The line: their queen retakes on m.to, and then one of our rooks moves without capturing to
    // the square our first rook left and from there attacks m.to.
    const bool line = some_legal_move(after, [&](const Move& r) {
        if (!recaptures_with(after, r, m.to, 'q')) return false;
        const Position p2 = position_after_move(after, r);
        if (p2.board[m.from]) return false;
        return some_legal_move(p2, [&](const Move& a) {
            if (p2.board[a.from] != piece_of_side('r', white) || a.to != m.from || (a.flags & MoveCapture)) return false;
            return piece_attacks_square(position_after_move(p2, a).board, m.from, m.to);
        });
    });
    return line ? RookMeetsQueenRecapture : 0;
}

int rook_trade_leads_to_back_rank_entry(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "r", "r")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    // Their rook must retake from another file, leaving it. Our rook then goes quietly along that
    // file to an empty square at relative rank number 7 or more.
    const bool line = some_legal_move(after, [&](const Move& r) {
        if (!recaptures_with(after, r, m.to, 'r') || file_of(r.from) == file_of(m.to)) return false;
        const int file = file_of(r.from);
        const Position p2 = position_after_move(after, r);
        return some_legal_move(p2, [&](const Move& a) {
            return p2.board[a.from] == piece_of_side('r', white) && !(a.flags & MoveCapture) && !p2.board[a.to] &&
                   file_of(a.from) == file && file_of(a.to) == file && relative_rank_number(a.to, white) >= 7;
        });
    });
    return line ? BackRankEntry : 0;
}

int minor_for_pawn_rook_recapture_with_connected_passers(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "nb", "p")) return 0;
    const bool white = mover_is_white(pos, m);
    const char own_pawn = piece_of_side('p', white);
    const Position after = position_after_move(pos, m);
    const bool line = some_legal_move(after, [&](const Move& r) {
        if (!recaptures_with(after, r, m.to, 'r')) return false;
        const Position p2 = position_after_move(after, r);
        const Board& b = p2.board;
        bool pair = false;
        // Looks for two connected passed pawns of our side; k starts after j, so no pawn is paired
        // with itself and each pair is seen once.
        for (int j = 0; j < 64 && !pair; ++j) {
            if (b[j] != own_pawn || !pawn_is_passed(b, j, white)) continue;
            for (int k = j + 1; k < 64 && !pair; ++k)
                pair = b[k] == own_pawn && connected(j, k) && pawn_is_passed(b, k, white);
        }
        if (!pair) return false;
        // Last, one of our rooks takes an enemy pawn at relative rank 7 or more; b is p2's board,
        // read at this ply.
        return some_legal_move(p2, [&](const Move& a) {
            return captures_with(p2, a, 'r') && is_own_piece(b[a.from], white) &&
                   b[a.to] == piece_of_side('p', !white) && relative_rank_number(a.to, white) >= 7;
        });
    });
    return line ? ConnectedPassersRookRaid : 0;
}

}  // namespace tavofish
