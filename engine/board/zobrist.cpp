/*
 * Builds the process-wide Zobrist key table once and hashes a whole position from it. The slow
 * path fills the table under std::call_once, then sets ZobristKeysBuilt with a release store. That
 * store pairs with the acquire load in init_zobrist_keys_once, so later readers see the filled
 * table without a lock.
 */
#include "engine/board/zobrist.h"

#include <mutex>

#include "engine/board/position.h"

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
    // Each entry takes the next SplitMix64 output from the fixed state, so the keys come out in
    // the same order on every run.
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
        // The flag is stored after the fill, so a reader that sees true also sees every key.
        ZobristKeysBuilt.store(true, std::memory_order_release);
    });
}

std::uint64_t compute_key(const Position& pos) {
    init_zobrist_keys_once();
    std::uint64_t k = castling_key(pos.castling & 15);
    if (!pos.white_to_move) k ^= side_key();
    // An out-of-range square, such as a negative value for no target, adds nothing. Only the file
    // of the square enters the key.
    if (pos.en_passant >= 0 && pos.en_passant < 64) k ^= en_passant_key(pos.en_passant);
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq]) k ^= piece_square_key(pos.board[sq], sq);
    return k;
}

}  // namespace tavofish
