#include "engine/board/zobrist.h"

#include <mutex>

#include "engine/board/position.h"
#include "engine/board/squares.h"

namespace tavofish {

ZobristTable ZobristKeys{};
std::atomic<bool> ZobristKeysBuilt{false};

namespace {
std::once_flag zobrist_once;
}

void init_zobrist_keys() {
    ZobristKeys.fill(0);
    // SplitMix64 seeded with the word "TavoFish" read big-endian: every run and
    // every thread agree on every key, and no file stores one.
    std::uint64_t state = 0;
    for (char c : {'T', 'a', 'v', 'o', 'F', 'i', 's', 'h'})
        state = (state << 8) | static_cast<unsigned char>(c);
    for (auto& entry : ZobristKeys) {
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        entry = z ^ (z >> 31);
    }
}

void init_zobrist_keys_slow() {
    std::call_once(zobrist_once, [] {
        init_zobrist_keys();
        ZobristKeysBuilt.store(true, std::memory_order_release);
    });
}

std::uint64_t compute_key(const Position& pos) {
    init_zobrist_keys_once();
    std::uint64_t k = castling_key(pos.castling & 15);
    if (!pos.white_to_move) k ^= side_key();
    if (pos.en_passant >= 0 && pos.en_passant < 64) k ^= en_passant_key(pos.en_passant);
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq]) k ^= piece_square_key(pos.board[sq], sq);
    return k;
}

std::uint64_t key_after_move(const Position& pos, const Move& m) {
    // The same steps as make_move, on the key alone.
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
