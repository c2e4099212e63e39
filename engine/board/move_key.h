#pragma once

// The key a move leads to, without playing it: a search asks its caches to
// load a child's entries before the child is made. Inline, since quiescence
// asks it of every move of its lists.

#include <cstdint>

#include "engine/board/position.h"
#include "engine/board/squares.h"
#include "engine/board/zobrist.h"

namespace tavofish {

// The key make_move gives the position after the move: the same steps on
// the key alone.
inline std::uint64_t key_after_move(const Position& pos, const Move& m) {
    init_zobrist_keys_once();
    const Board& b = pos.board;
    const char moving = b[m.from];
    const char target = b[m.to];
    const bool white = is_white_piece(moving);
    std::uint64_t key = pos.key ^ side_key() ^ castling_key(pos.castling);
    if (pos.en_passant >= 0) key ^= en_passant_key(pos.en_passant);
    key ^= piece_square_key(moving, m.from);
    if (target) key ^= piece_square_key(target, m.to);
    if (m.flags & MoveEnPassant) {
        const int behind = white ? m.to - 8 : m.to + 8;
        if (behind != m.from && b[behind]) key ^= piece_square_key(b[behind], behind);
    }
    if (m.flags & MoveCastling) {
        const CastlingRookMove rook_move = CastlingRookByKingTarget[m.to];
        const int corner = rook_move.from;
        if (corner >= 0 && corner != m.from && b[corner])
            key ^= piece_square_key(b[corner], corner) ^ piece_square_key(b[corner], rook_move.to);
    }
    char placed = moving;
    if (m.promotion) {
        const char promo = piece_kind(m.promotion);
        placed = white ? char(promo - 'a' + 'A') : promo;
    }
    std::uint8_t castling = pos.castling;
    if (moving == 'K') castling &= std::uint8_t(~(WhiteKingSide | WhiteQueenSide));
    if (moving == 'k') castling &= std::uint8_t(~(BlackKingSide | BlackQueenSide));
    auto touches = [&](int sq) { return m.from == sq || m.to == sq; };
    if (touches(0)) castling &= std::uint8_t(~WhiteQueenSide);
    if (touches(7)) castling &= std::uint8_t(~WhiteKingSide);
    if (touches(56)) castling &= std::uint8_t(~BlackQueenSide);
    if (touches(63)) castling &= std::uint8_t(~BlackKingSide);
    key ^= piece_square_key(placed, m.to) ^ castling_key(castling);
    const int en_passant = (m.flags & MoveDoublePush) ? (white ? m.from + 8 : m.from - 8) : -1;
    if (en_passant >= 0) key ^= en_passant_key(en_passant);
    return key;
}

}  // namespace tavofish
