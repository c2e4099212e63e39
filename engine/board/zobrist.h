#pragma once

// Zobrist keys: one process-wide table of 793 random keys, built once on first
// use and read without any lock afterwards.

#include <array>
#include <atomic>
#include <cstdint>

namespace tavofish {

struct Position;

constexpr int ZobristPieceKeys = 0;       // piece index * 64 + square
constexpr int ZobristCastlingKeys = 768;  // + castling mask (0..15)
constexpr int ZobristEnPassantKeys = 784; // + file of the en passant square
constexpr int ZobristSideKey = 792;
constexpr int ZobristKeyCount = 793;

using ZobristTable = std::array<std::uint64_t, ZobristKeyCount>;

extern ZobristTable ZobristKeys;
extern std::atomic<bool> ZobristKeysBuilt;

// Fills the table; runs only under the one-time guard.
void init_zobrist_keys();
void init_zobrist_keys_slow();

// Ensures the table is built: one acquire load once it is.
inline void init_zobrist_keys_once() {
    if (!ZobristKeysBuilt.load(std::memory_order_acquire)) init_zobrist_keys_slow();
}

// Piece index: P N B R Q K = 0..5, p n b r q k = 6..11, -1 for anything else.
constexpr int zobrist_piece_index(char p) {
    switch (p) {
        case 'P': return 0;
        case 'N': return 1;
        case 'B': return 2;
        case 'R': return 3;
        case 'Q': return 4;
        case 'K': return 5;
        case 'p': return 6;
        case 'n': return 7;
        case 'b': return 8;
        case 'r': return 9;
        case 'q': return 10;
        case 'k': return 11;
        default: return -1;
    }
}

// The table must be built (init_zobrist_keys_once) before these are read.
inline std::uint64_t piece_square_key(char piece, int sq) {
    int idx = zobrist_piece_index(piece);
    return idx < 0 ? 0 : ZobristKeys[ZobristPieceKeys + idx * 64 + sq];
}
inline std::uint64_t castling_key(int mask) { return ZobristKeys[ZobristCastlingKeys + (mask & 15)]; }
inline std::uint64_t en_passant_key(int sq) { return ZobristKeys[ZobristEnPassantKeys + (sq & 7)]; }
inline std::uint64_t side_key() { return ZobristKeys[ZobristSideKey]; }

// The key of a position computed from scratch.
std::uint64_t compute_key(const Position& pos);

}  // namespace tavofish
