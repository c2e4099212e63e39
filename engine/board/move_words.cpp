#include "engine/board/move_words.h"

#include <array>
#include <string>

#include "engine/board/attacks.h"
#include "engine/board/board_bits.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"

namespace tavofish {

bool side_swapped_probe(const Position& pos, bool white_to_move, Position& out) {
    std::string fen = position_to_fen(pos);
    const std::size_t blank = fen.find(' ');
    if (blank == std::string::npos || blank + 1 >= fen.size()) return false;
    fen[blank + 1] = white_to_move ? 'w' : 'b';
    // set_fen refuses a text whose side not to move is in check, which is
    // what keeps a probe from letting a side capture the king; it loads every
    // field or none.
    return set_fen(out, fen);
}

bool probe_mover_moves_again(const Position& pos, const Move& m, Position& out) {
    if (!is_real_move(m) || !pos.board[m.from]) return false;
    return side_swapped_probe(position_after_move(pos, m), mover_is_white(pos, m), out);
}

bool probe_enemy_moves_first(const Position& pos, const Move& m, Position& out) {
    if (!is_real_move(m) || !pos.board[m.from]) return false;
    return side_swapped_probe(pos, !mover_is_white(pos, m), out);
}

bool has_queen(const Board& b) {
    for (const char p : b)
        if (piece_kind(p) == 'q') return true;
    return false;
}

bool is_quiet_move_of(const Position& pos, const Move& m, const char* kinds) {
    if (!is_real_move(m) || !pos.board[m.from] || !is_quiet(pos, m)) return false;
    for (const char* k = kinds; *k; ++k)
        if (piece_kind(pos.board[m.from]) == *k) return true;
    return false;
}

int count_letter(const Board& b, char letter) {
    int n = 0;
    for (const char p : b) n += p == letter;
    return n;
}

bool is_trade(const Position& pos, const Move& m, const char* movers, const char* targets) {
    if (!is_real_move(m) || m.promotion || !is_capture(pos, m)) return false;
    const char piece = moving_piece(pos, m), target = pos.board[m.to];
    if (!piece || !is_enemy_piece(target, is_white_piece(piece))) return false;
    auto kind_in = [](char p, const char* kinds) {
        for (const char* k = kinds; *k; ++k)
            if (piece_kind(p) == *k) return true;
        return false;
    };
    return kind_in(piece, movers) && kind_in(target, targets);
}

bool recaptures_with(const Position& pos, const Move& r, int square, char kind) {
    return r.to == square && is_capture(pos, r) && piece_kind(pos.board[r.from]) == kind;
}

bool recapture_line_exists(const Position& pos, int square, const char* kinds) {
    if (*kinds == '\0') return true;
    return some_legal_move(pos, [&](const Move& r) {
        return recaptures_with(pos, r, square, *kinds) &&
               recapture_line_exists(position_after_move(pos, r), square, kinds + 1);
    });
}

int pawns_on_file(const Board& b, int file, char pawn) {
    int n = 0;
    for (int r = 0; r < 8; ++r) n += b[make_square(file, r)] == pawn;
    return n;
}

Board board_after_quiet_move(const Board& b, const Move& m) {
    Board after = b;
    after[m.to] = after[m.from];
    after[m.from] = 0;
    return after;
}

bool other_piece_attacks(const Board& b, int square, bool white, int except) {
    for (int sq = 0; sq < 64; ++sq)
        if (sq != except && sq != square && is_own_piece(b[sq], white) && piece_attacks_square(b, sq, square))
            return true;
    return false;
}

bool newly_attacks(const Position& before, const Position& after, const Move& m, int target) {
    return piece_attacks_square(after.board, m.to, target) && !piece_attacks_square(before.board, m.from, target);
}

namespace {

// The move played on a copy of the letters, the enemy king looked up and
// every line from it scanned: the general form, kept for castling, en
// passant and boards whose king fields do not match the letters.
bool gives_check_on_copy(const Position& pos, const Move& m) {
    Board b = pos.board;
    char piece = b[m.from];
    const bool white = is_white_piece(piece);
    b[m.from] = 0;

    if (m.flags & MoveEnPassant) b[white ? m.to - 8 : m.to + 8] = 0;
    if ((m.flags & MoveCastling) && piece_kind(piece) == 'k') {
        const int rank = rank_of(m.from);
        const bool king_side = file_of(m.to) == 6;
        const int rook_from = make_square(king_side ? 7 : 0, rank);
        const int rook_to = make_square(king_side ? 5 : 3, rank);
        b[rook_to] = b[rook_from];
        b[rook_from] = 0;
    }
    if (m.promotion) piece = piece_of_side(piece_kind(m.promotion), white);
    b[m.to] = piece;

    // The position keeps its kings' squares; a board a recogniser changed by
    // hand may not match them, and is then scanned.
    const char enemy_king = piece_of_side('k', !white);
    int king = pos.king_of(!white);
    if (king < 0 || king > 63 || b[king] != enemy_king) king = king_square(b, !white);
    if (king < 0) return false;
    if (piece_attacks_square(b, m.to, king)) return true;

    // Lines from the king: a discovered check, the castled rook, or a line
    // opened by the pawn that was taken en passant.
    for (int d = 0; d < 8; ++d) {
        const bool straight = d < RookDirEnd;
        const SquareList& ray = Geo.ray[king][d];
        for (int i = 0; i < ray.count; ++i) {
            const char p = b[ray.squares[i]];
            if (!p) continue;
            if (piece_is_side(p, white)) {
                const char k = piece_kind(p);
                if (k == 'q' || k == (straight ? 'r' : 'b')) return true;
            }
            break;
        }
    }
    return false;
}

}  // namespace

bool gives_check(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return false;
    const char piece = pos.board[m.from];
    if (!piece) return false;
    const bool white = is_white_piece(piece);
    const int king = pos.king_of(!white);
    if ((m.flags & (MoveEnPassant | MoveCastling)) || king < 0 || king > 63 || m.to == king ||
        pos.board[king] != piece_of_side('k', !white))
        return gives_check_on_copy(pos, m);

    // The same question on the bitboards of the board before the move: the
    // piece as it lands attacks the king, or a line piece of the mover sees
    // the king through the occupancy after the move.
    const BoardBits& bits = pos.bits;
    const int c = white ? 0 : 1;
    const Bitboard from = square_bb(m.from), to = square_bb(m.to), king_bb = square_bb(king);
    const char placed = m.promotion ? piece_kind(m.promotion) : piece_kind(piece);
    switch (placed) {
        case 'p': if (EvalTab.pawn_attacks[c][m.to] & king_bb) return true; break;
        case 'n': if (EvalTab.knight[m.to] & king_bb) return true; break;
        case 'k': if (EvalTab.king[m.to] & king_bb) return true; break;
        default: break;
    }
    const Bitboard occ = (bits.occupied & ~from) | to;
    Bitboard diagonal = (bits.pieces(c, SlotBishop) | bits.pieces(c, SlotQueen)) & ~from;
    Bitboard straight = (bits.pieces(c, SlotRook) | bits.pieces(c, SlotQueen)) & ~from;
    if (placed == 'b' || placed == 'q') diagonal |= to;
    if (placed == 'r' || placed == 'q') straight |= to;
    return (bishop_attacks(king, occ) & diagonal) || (rook_attacks(king, occ) & straight);
}

CheckTest::CheckTest(const Position& pos) : pos_(pos) {
    const bool white = pos.white_to_move;
    king_ = pos.king_of(!white);
    if (king_ < 0 || king_ > 63 || pos.board[king_] != piece_of_side('k', !white)) return;
    const BoardBits& bits = pos.bits;
    const int c = white ? 0 : 1;
    diagonal_ = bishop_attacks(king_, bits.occupied);
    straight_ = rook_attacks(king_, bits.occupied);
    // A line piece of the mover that already sees the king checks after
    // almost any move: such boards take the general form.
    if ((diagonal_ & (bits.pieces(c, SlotBishop) | bits.pieces(c, SlotQueen))) ||
        (straight_ & (bits.pieces(c, SlotRook) | bits.pieces(c, SlotQueen))))
        return;
    checks_from_[1] = EvalTab.pawn_attacks[c ^ 1][king_];
    checks_from_[2] = EvalTab.knight[king_];
    checks_from_[3] = diagonal_;
    checks_from_[4] = straight_;
    checks_from_[5] = diagonal_ | straight_;
    checks_from_[6] = EvalTab.king[king_];
    quick_ = true;
}

bool CheckTest::leaves_line_checks(const Move& m) const {
    // A promoted piece may check along the line from further away. Without a
    // promotion the piece's kind does not change, and had it been a line
    // piece of that line's kind it would have seen the king already: only a
    // line piece of the mover standing next behind it on that line can then
    // check.
    if (m.promotion) return tavofish::gives_check(pos_, m);
    const BoardBits& bits = pos_.bits;
    const Bitboard from = square_bb(m.from);
    const bool straight = (straight_ & from) != 0;
    const int first_dir = straight ? RookDirFirst : BishopDirFirst;
    for (int d = first_dir; d < first_dir + 4; ++d) {
        if (!(EvalTab.ray[d][king_] & from)) continue;
        const Bitboard behind = EvalTab.ray[d][m.from] & bits.occupied;
        if (!behind) return false;
        const int next = (d & 1) == 0 ? lsb(behind) : msb(behind);  // even directions run upward
        const Bitboard sliders = (bits.kinds[straight ? SlotRook : SlotBishop] | bits.kinds[SlotQueen]) &
                                 bits.pieces(pos_.white_to_move ? 0 : 1);
        if (!(sliders >> next & 1)) return false;
        break;
    }
    return tavofish::gives_check(pos_, m);
}

}  // namespace tavofish
