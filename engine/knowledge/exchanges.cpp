/*
 * Recognises captures that start a trade worth making once the enemy has recaptured on the capture
 * square. Each public function first gates the move with is_trade on the kinds of capturer and
 * captured piece, then plays it with position_after_move. It then either generates the enemy's
 * legal replies and examines those that recapture, or asks recapture_line_exists for a fixed chain
 * of recapturing kinds. Each returns its own constant or 0. Two helpers work on boards: one counts
 * pawn islands, the other looks for a quiet pawn push that attacks a square.
 */
#include "engine/knowledge/exchanges.h"

#include "engine/board/attacks.h"
#include "engine/eval/outposts.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// Each recogniser returns one of these values unchanged, or 0.
constexpr int LeverAnswersRecapture       = 608;
constexpr int PawnCaptureOpensRookFile    = 400;
constexpr int RookRecaptureFromOpenFile   = 416;
constexpr int RookTradeAfterPawnGrab      = 480;
constexpr int QueenTradeDrawsKing         = 640;
constexpr int RecaptureAddsPawnIsland     = 512;
constexpr int TradeAgainstIsolatedPawn    = 224;
constexpr int RecaptureIsolatesPawn       = 256;

// A full middlegame for the trade against an isolated pawn: knights,
// bishops, rooks and queens of both sides together, and the mover's minors.
constexpr int FullBoardPieces             = 8;
// Minors are counted before the capture, so the capturing knight or bishop is one of the two the
// mover needs.
constexpr int MoverMinorsForTrade         = 2;

// Runs of neighbouring files holding a pawn of the side.
int pawn_island_count(const Board& b, bool white) {
    const char pawn = piece_of_side('p', white);
    int islands = 0;
    bool in_island = false;
    // A new island is counted each time a file with a pawn follows one without. Pawns on a, b, d,
    // f and g make 3, and no pawns make 0.
    for (int f = 0; f < 8; ++f) {
        const bool has = pawns_on_file(b, f, pawn) > 0;
        islands += has && !in_island;
        in_island = has;
    }
    return islands;
}

// A pawn push of the side to move, straight ahead onto an empty square,
// after which the pushed pawn attacks `target`.
bool push_attacks_square(const Position& pos, int target) {
    // Only pushes straight ahead onto an empty square count, so captures, en passant and diagonal
    // steps are skipped. The pawn is moved on a board copy alone, which is enough for
    // piece_attacks_square to see what it hits from its new square.
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& p : moves) {
        const char pawn = pos.board[p.from];
        if (piece_kind(pawn) != 'p' || (p.flags & MoveCapture) || pos.board[p.to]) continue;
        if (file_of(p.from) != file_of(p.to)) continue;
        Board after = pos.board;
        after[p.from] = 0;
        after[p.to] = pawn;
        if (piece_attacks_square(after, p.to, target)) return true;
    }
    return false;
}

}  // namespace

int pawn_exchange_answers_recapture_with_lever(const Position& pos, const Move& m) {
    // The capture must be pawn takes pawn onto a central file; the tests' capture onto the g-file
    // scores 0.
    if (!is_trade(pos, m, "p", "p") || !on_central_file(m.to)) return 0;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    bool pawn_recapture_seen = false;
    // Every pawn recapture must be answered, and the first unanswered one gives 0. Piece
    // recaptures are ignored, so a trade that only a piece can take back sees no pawn recapture
    // and also scores 0.
    for (const Move& r : replies) {
        if (!recaptures_with(after, r, m.to, 'p')) continue;
        pawn_recapture_seen = true;
        const char recapturer = after.board[r.from];
        const Position next = position_after_move(after, r);
        bool answered = false;
        for (const int f : {file_of(m.to) - 1, file_of(m.to) + 1}) {
            if (f < 0 || f > 7) continue;
            // The neighbour lies on the capture square's rank, one file to either side, and must
            // hold the same piece as the recapturer. next has the mover on move again, so
            // push_attacks_square looks at the mover's pushes. After d4xe5 f6xe5, the black d5
            // pawn is that neighbour and c2-c4 attacks it.
            const int neighbour = make_square(f, rank_of(m.to));
            if (next.board[neighbour] == recapturer && push_attacks_square(next, neighbour)) answered = true;
        }
        if (!answered) return 0;
    }
    return pawn_recapture_seen ? LeverAnswersRecapture : 0;
}

int pawn_takes_minor_opens_file_for_rook(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "p", "nb")) return 0;
    const bool white = mover_is_white(pos, m);
    bool heavy_on_file = false;
    // The own rook or queen may stand anywhere on the capturing pawn's file before the capture.
    for (int r = 0; r < 8; ++r) {
        const char p = pos.board[make_square(file_of(m.from), r)];
        heavy_on_file |= p == piece_of_side('r', white) || p == piece_of_side('q', white);
    }
    if (!heavy_on_file) return 0;
    const Position after = position_after_move(pos, m);
    const char own_pawn = piece_of_side('p', white);
    // After the capture the pawn must be doubled on its new file and leave no own pawn on its old
    // file.
    if (pawns_on_file(after.board, file_of(m.to), own_pawn) < 2) return 0;
    if (pawns_on_file(after.board, file_of(m.from), own_pawn) > 0) return 0;
    // The first empty central square at relative_rank_number 5 or more that the pawn attacks from
    // its new square, and that no enemy pawn can challenge, returns the bonus. After cxd5 the
    // candidate squares are c6 and e6, and b7 and f7 pawns able to contest them leave none.
    for (int sq = 0; sq < 64; ++sq) {
        if (after.board[sq] || !on_central_file(sq)) continue;
        if (relative_rank_number(sq, white) < 5) continue;
        if (!piece_attacks_square(after.board, m.to, sq)) continue;
        if (!pawn_can_challenge_square(after.board, sq, white)) return PawnCaptureOpensRookFile;
    }
    return 0;
}

int minor_trade_draws_rook_recapture(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "nb", "nb")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        // Only rook recaptures count. The file checked is the one the enemy rook left. If it holds
        // no pawn of either colour after the recapture, and the mover has a quiet rook move onto
        // it, the bonus is returned at once.
        if (!recaptures_with(after, r, m.to, 'r')) continue;
        const Position next = position_after_move(after, r);
        const int file = file_of(r.from);
        if (pawns_on_file(next.board, file, 'P') + pawns_on_file(next.board, file, 'p') > 0) continue;
        MoveList own;
        generate_legal(next, own);
        for (const Move& o : own)
            if (next.board[o.from] == piece_of_side('r', white) && !(o.flags & MoveCapture) && !next.board[o.to] &&
                file_of(o.to) == file)
                return RookRecaptureFromOpenFile;
    }
    return 0;
}

int rook_takes_pawn_allows_rook_trade(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "r", "p")) return 0;
    int rooks[2] = {};
    // Rooks are counted before the capture, so the capturing rook is one of the mover's two.
    for (char p : pos.board)
        if (piece_kind(p) == 'r') ++rooks[is_white_piece(p) ? 0 : 1];
    if (rooks[0] < 2 || rooks[1] < 2) return 0;
    // An enemy rook takes back and one of ours trades it off.
    return recapture_line_exists(position_after_move(pos, m), m.to, "rr") ? RookTradeAfterPawnGrab : 0;
}

int queen_trade_draws_king_recapture(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "q", "q")) return 0;
    // An enemy rook takes back, one of ours takes it, and the enemy king
    // ends the trade on the square.
    return recapture_line_exists(position_after_move(pos, m), m.to, "rrk") ? QueenTradeDrawsKing : 0;
}

int rook_trade_forces_pawn_island(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "r", "r")) return 0;
    const bool enemy_white = !mover_is_white(pos, m);
    // Enemy islands are counted before the capture and compared with the count after each pawn
    // recapture; one recapture that adds an island is enough. fxe6 against pawns on a, b, f and g
    // turns two islands into three.
    const int islands_before = pawn_island_count(pos.board, enemy_white);
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        if (!recaptures_with(after, r, m.to, 'p')) continue;
        if (pawn_island_count(position_after_move(after, r).board, enemy_white) > islands_before)
            return RecaptureAddsPawnIsland;
    }
    return 0;
}

int minor_trade_against_isolated_pawn(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "nb", "nb")) return 0;
    const bool white = mover_is_white(pos, m);
    int pieces = 0, mover_minors = 0;
    for (char p : pos.board) {
        const char k = piece_kind(p);
        // Knights, bishops, rooks and queens of both sides count towards the full board, and pawns
        // and kings do not.
        if (k == 'n' || k == 'b' || k == 'r' || k == 'q') ++pieces;
        if (is_minor(p) && piece_is_side(p, white)) ++mover_minors;
    }
    if (pieces < FullBoardPieces || mover_minors < MoverMinorsForTrade) return 0;
    const char enemy_pawn = piece_of_side('p', !white);
    // File indexes 2 to 5 are c to f, which keeps f-1 and f+1 on the board. Any enemy pawn on such
    // a file with no enemy pawn beside it gives the bonus, wherever the trade takes place.
    for (int f = 2; f <= 5; ++f)
        if (pawns_on_file(pos.board, f, enemy_pawn) > 0 && pawns_on_file(pos.board, f - 1, enemy_pawn) == 0 &&
            pawns_on_file(pos.board, f + 1, enemy_pawn) == 0)
            return TradeAgainstIsolatedPawn;
    return 0;
}

int minor_trade_forces_isolated_pawn(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "nb", "nb")) return 0;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    int recaptures = 0;
    for (const Move& r : replies) {
        // Every capture landing on the square counts as a recapture. The first that is not made by
        // a pawn, or that lands off a central file, gives 0. No recapture at all gives 0 too.
        if (r.to != m.to || !is_capture(after, r)) continue;
        ++recaptures;
        const char recapturer = after.board[r.from];
        if (piece_kind(recapturer) != 'p' || !on_central_file(m.to)) return 0;
        const Position next = position_after_move(after, r);
        // Rank indexes 1 to 6 are the second to seventh ranks, the only ranks a pawn can stand on.
        // A pawn of the recapturer's colour there on a neighbouring file means the recapturing
        // pawn is not isolated.
        for (const int f : {file_of(m.to) - 1, file_of(m.to) + 1})
            for (int rank = 1; rank <= 6; ++rank)
                if (next.board[make_square(f, rank)] == recapturer) return 0;
    }
    return recaptures > 0 ? RecaptureIsolatesPawn : 0;
}

}  // namespace tavofish
