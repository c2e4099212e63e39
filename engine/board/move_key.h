#pragma once

// The key a move leads to, without playing it: make_move takes its key from
// here, and a search asks its caches to load a child's entries before the
// child is made. Inline, since quiescence asks it of every move of its lists.

#include <array>
#include <cstdint>

#include "engine/board/position.h"
#include "engine/board/squares.h"
#include "engine/board/zobrist.h"

namespace tavofish {

// The castling rights that stay when a move leaves or enters a square: a
// corner's right goes with its rook.
inline constexpr std::array<std::uint8_t, 64> CastlingKept = [] {
    std::array<std::uint8_t, 64> t{};
    for (auto& v : t) v = 15;
    t[0] = std::uint8_t(15 & ~WhiteQueenSide);
    t[7] = std::uint8_t(15 & ~WhiteKingSide);
    t[56] = std::uint8_t(15 & ~BlackQueenSide);
    t[63] = std::uint8_t(15 & ~BlackKingSide);
    return t;
}();

// The castling rights after `moving` goes from `from` to `to`: a king's move
// ends both of its side's, and a move from or onto a corner ends its right.
inline std::uint8_t castling_after_move(std::uint8_t castling, char moving, int from, int to) {
    if (moving == 'K') castling &= std::uint8_t(~(WhiteKingSide | WhiteQueenSide));
    if (moving == 'k') castling &= std::uint8_t(~(BlackKingSide | BlackQueenSide));
    return std::uint8_t(castling & CastlingKept[from] & CastlingKept[to]);
}

// The key of a piece by its letter slot (the key table's piece order);
// nothing for a letter that is no piece. The table must be built.
inline std::uint64_t slot_key(int slot, int sq) {
    return slot < 12 ? ZobristKeys[ZobristPieceKeys + slot * 64 + sq] : 0;
}

// The key of the position after the move, from the position before it:
// make_move takes its key from here.
inline std::uint64_t key_after_move(const Position& pos, const Move& m) {
    init_zobrist_keys_once();
    const Board& b = pos.board;
    const int from = m.from, to = m.to;
    const char moving = b[from];
    const char target = b[to];
    const bool white = is_white_piece(moving);
    std::uint64_t key = pos.key ^ side_key() ^ castling_key(pos.castling);
    if (pos.en_passant >= 0) key ^= en_passant_key(pos.en_passant);
    key ^= slot_key(letter_slot(moving), from);
    if (target) key ^= slot_key(letter_slot(target), to);
    // The square the mover leaves counts as empty for what it takes en
    // passant and for the castling rook.
    if (m.flags & MoveEnPassant) {
        const int behind = white ? to - 8 : to + 8;
        if (behind != from && b[behind]) key ^= piece_square_key(b[behind], behind);
    }
    if (m.flags & MoveCastling) {
        const CastlingRookMove rook_move = CastlingRookByKingTarget[to];
        const int corner = rook_move.from;
        if (corner >= 0 && corner != from && b[corner])
            key ^= piece_square_key(b[corner], corner) ^ piece_square_key(b[corner], rook_move.to);
    }
    char placed = moving;
    if (m.promotion) {
        const char promo = piece_kind(m.promotion);
        placed = white ? char(promo - 'a' + 'A') : promo;
    }
    key ^= slot_key(letter_slot(placed), to) ^ castling_key(castling_after_move(pos.castling, moving, from, to));
    if (m.flags & MoveDoublePush) {
        const int en_passant = white ? from + 8 : from - 8;
        if (en_passant >= 0) key ^= en_passant_key(en_passant);
    }
    return key;
}

}  // namespace tavofish
