/*
 * Scores single moves for centre, pin and exchange patterns: each function returns 0 when its
 * pattern is absent, and otherwise a fixed or capped bonus, or a capped negative value for a pawn
 * leaving the centre. Most look past the move itself. They apply it with position_after_move or
 * board_after_quiet_move, generate the opponent's legal replies that land on the destination
 * square and sometimes the mover's answers to those, so a score rests on a short forced sequence
 * rather than on the position alone. The anonymous-namespace helpers carry the shared parts of
 * these searches: forward diagonals, minor recaptures, rook access to a file and the balance kept
 * over replies.
 */
#include "engine/knowledge/centre_pins.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/eval/pieces.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

namespace {

// Paid only when both squares diagonally ahead of the new d- or e-square hold enemy targets.
constexpr int CentralStepForks          = 176;
constexpr int CentralStepMaterial       = 1200;   // pieces of both sides still on
// Paid only when at least one enemy pawn recapture exists and recapture_answered holds for every
// one.
constexpr int PawnForkRegains           = 96;

// Leaving the centre: base and per centre square given up; a rook behind,
// a rook that can swing onto the file and finds an enemy piece, one that
// finds none, and no enemy rook to contest the file
constexpr int LeavesCentreBase          = 14;
constexpr int LeavesCentrePerSquare     = 4;
constexpr int ClosesFileOfRookBehind    = 18;
constexpr int ClosesFileOfRookTarget    = 10;
constexpr int ClosesFileOfRook          = 4;
constexpr int FileWithoutEnemyRook      = 10;
// Caps the sum before negation, so the penalty never goes below -48. Example: a drop of two centre
// squares with a rook behind and an uncontested file gives 14+8+18+10 = 50, returned as -48.
constexpr int LeavesCentreCap           = 48;

// Pinned piece by value: queen, rook, minor piece
constexpr int PinsQueen                 = 288;
constexpr int PinsRook                  = 240;
// Chosen by the pinned piece's value: at least a queen's, at least a rook's, or at least a
// knight's; anything less scores nothing.
constexpr int PinsMinor                 = 192;

// Better diagonal: base, per line-up with the queen (at most two), per rank
// and safe square gained, cap
constexpr int DiagonalBase              = 28;
constexpr int DiagonalPerLineUp         = 12;
constexpr int DiagonalPerGain           = 8;
// Example: one line-up, one rank and two safe squares gained give 28+12+8*3 = 64; two line-ups
// with the same gains give 76, held to 72.
constexpr int DiagonalCap               = 72;

// Exchange balance thresholds and answers
constexpr int ClearBalance              = 80;
constexpr int SomeBalance               = 35;
constexpr int ClearExchange             = 76;
constexpr int SomeExchange              = 28;
// Start of the minimum over replies; if it survives, no reply gave a meaningful balance and the
// score is 0.
constexpr int NoBalance                 = 1000;

// Paid only when every recapture of the traded queen is a pawn that loses all its neighbouring
// pawns.
constexpr int QueenTradeIsolates        = 112;

// Squares are numbered rank*8+file from a1 = 0, so these are d4, e4, d5 and e5.
constexpr bool is_centre_square(int sq) { return sq == 27 || sq == 28 || sq == 35 || sq == 36; }

bool on_file(int file) { return file >= 0 && file < 8; }

// The one or two squares diagonally ahead of a square for a side.
int squares_ahead(int sq, bool white, int out[2]) {
    // Example: white on d4 (27) gives c5 and e5; an a- or h-file square gives one square, and a
    // square on the last rank gives none.
    const int r = rank_of(sq) + (white ? 1 : -1);
    int n = 0;
    if (r < 0 || r > 7) return 0;
    for (int f = file_of(sq) - 1; f <= file_of(sq) + 1; f += 2)
        if (on_file(f)) out[n++] = make_square(f, r);
    return n;
}

// Some move of `pos` captures on the square with a knight or bishop.
bool minor_captures_on(const Position& pos, int square) {
    // Any legal move that lands on the square with a knight or bishop counts; nothing else about
    // it is checked.
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& r : moves)
        if (r.to == square && is_minor(pos.board[r.from])) return true;
    return false;
}

// A pawn recapture on the minor is answered by a quiet pawn move, to the
// centre files and the third to fifth ranks and onto a square the
// recapturing pawn covered, that the enemy can only meet by taking with a
// forked knight or bishop, which the mover takes back with a minor.
bool recapture_answered(const Position& before, const Position& recaptured, int recapture_from, bool white) {
    // Stops at the first push whose line works. The pushes come from the position after the enemy
    // pawn has recaptured, so the mover is to move.
    MoveList moves;
    generate_legal(recaptured, moves);
    for (const Move& push : moves) {
        if (piece_kind(recaptured.board[push.from]) != 'p' || !is_quiet(recaptured, push)) continue;
        const int t = push.to, rel = relative_rank_number(t, white);
        if (!on_central_file(t) || rel < 3 || rel > 5) continue;
        // before is the position ahead of the minor's capture, so this asks whether the
        // recapturing pawn, still on recapture_from there, covered t.
        if (!piece_attacks_square(before.board, recapture_from, t)) continue;
        const Position pushed = position_after_move(recaptured, push);
        MoveList replies;
        generate_legal(pushed, replies);
        for (const Move& r : replies) {
            // Only enemy minors that take on t from a square the pushed pawn attacks count, that
            // is, pieces the pawn had hit.
            if (r.to != t || !is_minor(pushed.board[r.from]) || !piece_attacks_square(pushed.board, t, r.from)) continue;
            // The mover must then win the square back with a minor of its own.
            if (minor_captures_on(position_after_move(pushed, r), t)) return true;
        }
    }
    return false;
}

// The enemy rook stands on the file or can slide onto it along its rank.
bool enemy_rook_reaches_file(const Board& b, int file, bool white) {
    const char rook = piece_of_side('r', !white);
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] != rook) continue;
        if (file_of(sq) == file) return true;
        const int target = make_square(file, rank_of(sq));
        // An occupied landing square stops this rook, even if the piece there could be taken.
        if (b[target]) continue;
        const int step = file > file_of(sq) ? 1 : -1;
        bool clear = true;
        // Walks the squares strictly between rook and landing square; any piece blocks the slide.
        for (int s = sq + step; s != target && clear; s += step) clear = !b[s];
        if (clear) return true;
    }
    return false;
}

// The rook-file part of the penalty: what the pawn's new file would have
// offered the own rooks. Returns false when no rook can use the file.
bool rook_file_term(const Position& pos, int file, bool white, int to, int& b) {
    const Board& board = pos.board;
    const char rook = piece_of_side('r', white);
    for (int r = 0; r < 8; ++r) {
        const int sq = make_square(file, r);
        // A rook already on the file counts only when it stands on a lower relative rank than the
        // pawn's destination, that is, behind it.
        if (board[sq] == rook && relative_rank_number(sq, white) < relative_rank_number(to, white)) {
            b += ClosesFileOfRookBehind;
            return true;
        }
    }
    MoveList moves;
    // Legal moves of pos, before the pawn move, decide whether a rook can reach the file along its
    // own rank.
    generate_legal(pos, moves);
    bool counted = false;
    for (int sq = 0; sq < 64; ++sq) {
        if (board[sq] != rook || file_of(sq) == file) continue;
        const int arrival = make_square(file, rank_of(sq));
        bool can_swing = false;
        for (const Move& mv : moves) can_swing |= mv.from == sq && mv.to == arrival;
        if (!can_swing) continue;
        counted = true;
        const int step = white ? 8 : -8;
        // Scans up the file for white and down for black from the landing square. The first piece
        // met decides: an enemy adds 10 and ends the whole search, while an own piece ends only
        // this rook's scan.
        for (int s = arrival + step; s >= 0 && s < 64; s += step) {
            if (!board[s]) continue;
            if (is_enemy_piece(board[s], white)) {
                b += ClosesFileOfRookTarget;
                return true;
            }
            break;
        }
    }
    // With no rook able to swing in, nothing is added and the caller skips the open-file bonus as
    // well.
    if (!counted) return false;
    b += ClosesFileOfRook;
    return true;
}

// The mover's balance when it counts, or nothing.
void take_balance(const Position& pos, bool white, int& e, bool& found) {
    // A balance that is not meaningful leaves both outputs untouched; otherwise the lowest balance
    // seen so far, the reply worst for the mover, is kept.
    const StructureBalance s = material_structure_balance(white, pos.board);
    if (!s.meaningful) return;
    found = true;
    e = std::min(e, s.balance);
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int central_pawn_step_to_fourth_rank(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'p' || !is_quiet(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    // Only a single step passes; a double step fails this difference.
    if (m.to - m.from != forward_step(white)) return 0;
    const int d = white ? 27 : 35, e = white ? 28 : 36;  // d4 e4, or d5 e5
    if (m.to != d && m.to != e) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    // Material is measured on the board after the step.
    if (piece_material(b) < CentralStepMaterial) return 0;
    int ahead[2];
    const int n = squares_ahead(m.to, white, ahead);
    int pawns = 0, targets = 0;
    for (int i = 0; i < n; ++i) {
        const char p = b[ahead[i]];
        if (!is_enemy_piece(p, white)) continue;
        pawns += piece_kind(p) == 'p';
        targets += piece_kind(p) == 'p' || is_minor(p);
    }
    // With at most two squares ahead, targets >= 2 means both hold enemy pawns or minors, at least
    // one of them a pawn. Example: a c5 pawn and an e5 knight qualify; two knights do not.
    if (pawns < 1 || targets < 2) return 0;
    return other_piece_attacks(b, m.to, white, m.to) ? CentralStepForks : 0;
}

int minor_takes_pawn_regained_by_pawn_fork(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion || !is_minor(moving_piece(pos, m))) return 0;
    const bool white = mover_is_white(pos, m);
    if (pos.board[m.to] != piece_of_side('p', !white)) return 0;
    const Position taken = position_after_move(pos, m);
    MoveList replies;
    generate_legal(taken, replies);
    int recaptures = 0, answered = 0;
    for (const Move& r : replies) {
        // Only enemy pawn recaptures are counted; piece recaptures are passed over and do not
        // spoil the score.
        if (r.to != m.to || taken.board[r.from] != piece_of_side('p', !white)) continue;
        ++recaptures;
        answered += recapture_answered(pos, position_after_move(taken, r), r.from, white);
    }
    // With no pawn recapture at all the score is 0.
    return recaptures >= 1 && answered == recaptures ? PawnForkRegains : 0;
}

int pawn_leaves_centre_penalty(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'p') return 0;
    const bool white = mover_is_white(pos, m);
    int b = 0;
    if (is_centre_square(m.from) && !is_centre_square(m.to)) {
        const int c0 = centre_squares_attacked(pos, m.from);
        const int c1 = centre_squares_attacked(position_after_move(pos, m), m.to);
        // Only a loss of attacked centre squares is charged: 14 plus 4 per square lost.
        if (c1 < c0) b = LeavesCentreBase + LeavesCentrePerSquare * (c0 - c1);
    }
    const int file = file_of(m.to);
    // The moving pawn is still on pos.board, so a straight push never finds its file empty of own
    // pawns; only a capture onto such a file reaches the rook term. rook_file_term adds to b in
    // place and its result gates only the extra 10, so its own share stays even when an enemy rook
    // can contest the file.
    if (pawns_on_file(pos.board, file, piece_of_side('p', white)) == 0 && rook_file_term(pos, file, white, m.to, b) &&
        !enemy_rook_reaches_file(pos.board, file, white))
        b += FileWithoutEnemyRook;
    return -std::min(b, LeavesCentreCap);
}

int slider_move_pins_piece(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    const char kind = piece_kind(piece);
    if (kind != 'b' && kind != 'r' && kind != 'q') return 0;
    const Position next = position_after_move(pos, m);
    // The x-ray test only gates the score; the pinned piece's value comes from the ray scan below.
    if (!(move_creates_x_ray(pos, next, m) & XRayPin)) return 0;

    const bool white = is_white_piece(piece);
    // A queen gets the span from RookDirFirst to BishopDirEnd and so scans both kinds of
    // direction.
    const int first = kind == 'b' ? BishopDirFirst : RookDirFirst, end = kind == 'r' ? RookDirEnd : BishopDirEnd;
    int best = 0;
    for (int d = first; d < end; ++d) {
        const SquareList& ray = Geo.ray[m.to][d];
        int front = -1;
        for (int i = 0; i < ray.count; ++i) {
            const char p = next.board[ray.squares[i]];
            if (!p) continue;
            // An own piece ends the ray whether it is met first or second.
            if (is_own_piece(p, white)) break;
            if (front < 0) {
                front = ray.squares[i];
                continue;
            }
            const char f = next.board[front];
            // The front enemy piece counts as pinned when it is not the king and the piece behind
            // it is the king or worth more; the best such value over all rays picks the band.
            if (piece_kind(f) != 'k' && (piece_kind(p) == 'k' || piece_value(f) < piece_value(p)))
                best = std::max(best, piece_value(f));
            break;
        }
    }
    if (best >= piece_value('q')) return PinsQueen;
    if (best >= piece_value('r')) return PinsRook;
    if (best >= piece_value('n')) return PinsMinor;
    return 0;
}

int bishop_move_to_better_diagonal(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'b' || !is_quiet(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const int rel_to = relative_rank_number(m.to, white), rel_from = relative_rank_number(m.from, white);
    // The bishop must land on a central file at relative rank 4 to 6 and move forward.
    if (!on_central_file(m.to) || rel_to < 4 || rel_to > 6 || rel_to <= rel_from) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    const int s0 = minor_piece_safe_squares(pos.board, m.from), s1 = minor_piece_safe_squares(b, m.to);
    // Safe squares are counted from the old square on the old board and from the new square on the
    // new board, and must rise.
    if (s1 <= s0) return 0;
    int lineups = 0;
    // For each own queen, every square not held by an own piece that both that queen and the
    // bishop on its new square attack counts once, so two queens add up.
    for (int q = 0; q < 64; ++q) {
        if (b[q] != piece_of_side('q', white)) continue;
        for (int j = 0; j < 64; ++j)
            lineups += !is_own_piece(b[j], white) && piece_attacks_square(b, m.to, j) && piece_attacks_square(b, q, j);
    }
    if (lineups == 0) return 0;
    return std::min(DiagonalCap, DiagonalBase + DiagonalPerLineUp * std::min(lineups, 2) +
                                     DiagonalPerGain * ((rel_to - rel_from) + (s1 - s0)));
}

int exchange_structure_balance_score(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion) return 0;
    const char piece = moving_piece(pos, m);
    const char kind = piece_kind(piece);
    if (kind != 'n' && kind != 'b' && kind != 'r' && kind != 'q') return 0;
    const bool white = is_white_piece(piece);
    const char victim = pos.board[m.to];
    // A trade captures an enemy piece of the same kind; an offer is a rook or queen move to an
    // empty square.
    const bool trade = is_enemy_piece(victim, white) && piece_kind(victim) == kind;
    const bool offer = (kind == 'r' || kind == 'q') && !victim && !(m.flags & MoveCapture);
    if (!trade && !offer) return 0;

    const Position next = position_after_move(pos, m);
    MoveList replies;
    generate_legal(next, replies);
    int e = NoBalance;
    bool found = false;
    for (const Move& r : replies) {
        if (r.to != m.to) continue;
        // After a trade, a recapture on the square by any kind of piece counts.
        if (trade) {
            take_balance(position_after_move(next, r), white, e, found);
            continue;
        }
        // An offer: the enemy takes with the same kind of piece, the mover
        // takes back with its best recapture.
        if (piece_kind(next.board[r.from]) != kind) continue;
        const Position taken = position_after_move(next, r);
        MoveList recaptures;
        generate_legal(taken, recaptures);
        int g = -NoBalance;
        bool any = false;
        // The mover takes its best recapture by balance. Recaptures without a meaningful balance
        // are skipped, and an enemy capture the mover cannot meaningfully answer is left out of
        // the minimum.
        for (const Move& rc : recaptures) {
            if (rc.to != m.to) continue;
            const StructureBalance s = material_structure_balance(white, position_after_move(taken, rc).board);
            if (!s.meaningful) continue;
            any = true;
            g = std::max(g, s.balance);
        }
        if (any) {
            found = true;
            e = std::min(e, g);
        }
    }
    // Example: e = 50 gives 28, e = -90 gives -76, and e = 20 gives 0.
    if (!found || e == NoBalance) return 0;
    if (e >= ClearBalance) return ClearExchange;
    if (e <= -ClearBalance) return -ClearExchange;
    if (e >= SomeBalance) return SomeExchange;
    if (e <= -SomeBalance) return -SomeExchange;
    return 0;
}

int queen_trade_spoils_recapturing_structure(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'q') return 0;
    const bool white = mover_is_white(pos, m);
    if (pos.board[m.to] != piece_of_side('q', !white)) return 0;
    const char enemy_pawn = piece_of_side('p', !white);
    const Position next = position_after_move(pos, m);
    MoveList replies;
    generate_legal(next, replies);
    int recaptures = 0;
    for (const Move& r : replies) {
        if (r.to != m.to) continue;
        ++recaptures;
        // A single recapture by anything but a pawn, or a queen trade off the central files, voids
        // the score at once.
        if (next.board[r.from] != enemy_pawn || !on_central_file(m.to)) return 0;
        // The pawn had a neighbour before and the recapture leaves the new
        // square without one.
        const int from_file = file_of(r.from);
        bool had_neighbour = false;
        // Files off the board are skipped, so a pawn from the a- or h-file checks only one side.
        for (const int f : {from_file - 1, from_file + 1})
            had_neighbour |= on_file(f) && pawns_on_file(pos.board, f, enemy_pawn) > 0;
        if (!had_neighbour) return 0;
        const Board after = position_after_move(next, r).board;
        // Example: on ...e6xd5, the e-pawn needed a d- or f-pawn beside it before, and afterwards
        // no black pawn may stand on the c- or e-file.
        for (const int f : {file_of(m.to) - 1, file_of(m.to) + 1})
            if (on_file(f) && pawns_on_file(after, f, enemy_pawn) > 0) return 0;
    }
    // A queen capture with no recapture at all gives 0.
    return recaptures > 0 ? QueenTradeIsolates : 0;
}

}  // namespace tavofish
