// The multipliers and attack tables of the sliding pieces (bitboards.h),
// found by a search at start-up. The search is deterministic: a fixed seed
// gives the same multipliers in every run and on every machine, though any
// multiplier that passes gives the same attack sets.

#include <atomic>
#include <memory>
#include <mutex>

#include "engine/board/bitboards.h"

namespace tavofish {

namespace {

// The squares of a line piece's lines from `sq` that can block it: every
// square of each line but its last (a piece there blocks nothing further).
constexpr Bitboard line_mask(int sq, int dir_first, int dir_end) {
    Bitboard mask = 0;
    for (int d = dir_first; d < dir_end; ++d) {
        const SquareList& ray = Geo.ray[sq][d];
        for (int i = 0; i + 1 < ray.count; ++i) mask |= square_bb(ray.squares[i]);
    }
    return mask;
}

// Table slots of one piece: 2 to the number of mask squares, per square.
constexpr int table_size(int dir_first, int dir_end) {
    int size = 0;
    for (int sq = 0; sq < 64; ++sq) size += 1 << std::popcount(line_mask(sq, dir_first, dir_end));
    return size;
}

constexpr int RookTableSize = table_size(RookDirFirst, RookDirEnd);
constexpr int BishopTableSize = table_size(BishopDirFirst, BishopDirEnd);
static_assert(RookTableSize == 102400 && BishopTableSize == 5248);

// At most 12 mask squares (a rook in a corner).
constexpr int MaxSlots = 1 << 12;

// Zero-initialised at load time, filled once by the search below.
Bitboard RookAttackTable[RookTableSize];
Bitboard BishopAttackTable[BishopTableSize];

std::atomic<bool> slider_magics_built{false};
std::once_flag slider_magics_once;

// The attacks of a line piece built from its rays one by one.
Bitboard ray_built_attacks(int sq, int dir_first, int dir_end, Bitboard occupied) {
    Bitboard attacks = 0;
    for (int d = dir_first; d < dir_end; ++d) attacks |= ray_attacks(sq, d, occupied);
    return attacks;
}

// Xorshift generator (shifts 12, 25, 27) with a multiplied output.
struct MagicGenerator {
    std::uint64_t state;

    // One generator per square: the word "TavoMagi" read big-endian, plus
    // the piece, the square and the square's seed byte, mixed so that
    // neighbouring seeds start far apart (and the state is never zero).
    MagicGenerator(int piece, int sq, int seed_byte) {
        std::uint64_t z = 0;
        for (char c : {'T', 'a', 'v', 'o', 'M', 'a', 'g', 'i'}) z = (z << 8) | static_cast<unsigned char>(c);
        z += std::uint64_t((piece * 64 + sq) * 256 + seed_byte) * 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        state = z ? z : 1;
    }

    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }

    // Candidates with few bits set (about one in eight): such multipliers
    // spread an occupancy's few bits over the top bits with fewer collisions.
    std::uint64_t sparse() { return next() & next() & next(); }
};

// The seed byte of each square's search, rook squares then bishop squares:
// any byte finds a multiplier, these find one after few candidates (each is
// the byte among 0..255 whose search tried the fewest), so that building the
// tables takes a few milliseconds instead of a tenth of a second.
constexpr std::uint8_t SeedBytes[2][64] = {
    {
        106, 191, 187, 124,  63, 212, 172, 181,  // rank 1
        167,  22,  72, 207, 143,  93,  64, 117,  // rank 2
        180, 139,   4, 100, 106, 245, 132, 199,  // rank 3
        157, 110, 213, 170, 239,   6, 127, 156,  // rank 4
        167,  41, 176,  22, 160, 168, 107, 247,  // rank 5
        137,  19, 163, 198, 255,  67,  71, 213,  // rank 6
         58,  94, 118, 251,  73,  49, 155,  19,  // rank 7
        185, 188,   5,  45, 136, 106, 182, 157,  // rank 8
    },
    {
        118,  33, 186,  45, 144,  17,  11, 150,  // rank 1
         62, 126, 105, 128,  46,  79,  46,  40,  // rank 2
         81, 123, 213,  10,  91,  21,  54, 176,  // rank 3
        226,  20,  74, 146,  77, 232,  42, 245,  // rank 4
        165, 111, 187, 237, 201, 254,  24,  29,  // rank 5
        140,  75, 245, 101, 142, 175, 114,  81,  // rank 6
          6, 132, 121,   2,  77,  49,  88, 202,  // rank 7
        151, 212,  47,   6, 104,  72,  48, 241,  // rank 8
    },
};

// The multiplier of one square: candidates in turn until one sends no two
// occupancies with different attack sets to one slot. Fills the square's
// part of the table (`magic.attacks`, 2 to the mask bits slots).
struct MagicSearch {
    Bitboard occupancy[MaxSlots];
    Bitboard attacks[MaxSlots];
    // The trial that last wrote each slot: a slot written in an earlier
    // trial counts as empty, so no clearing between trials.
    std::uint32_t written_in[MaxSlots] = {};
    std::uint32_t trial = 0;

    void find(SliderMagic& m, Bitboard* part, int piece, int sq, int dir_first, int dir_end) {
        m.mask = line_mask(sq, dir_first, dir_end);
        m.shift = unsigned(64 - popcount(m.mask));
        m.attacks = part;
        // Every subset of the mask, by stepping the subset as a counter
        // whose carries skip the squares outside the mask.
        int count = 0;
        Bitboard subset = 0;
        do {
            occupancy[count] = subset;
            attacks[count] = ray_built_attacks(sq, dir_first, dir_end, subset);
            ++count;
            subset = (subset - m.mask) & m.mask;
        } while (subset);

        MagicGenerator gen(piece, sq, SeedBytes[piece][sq]);
        for (;;) {
            const Bitboard magic = gen.sparse();
            ++trial;
            int clash = -1;
            for (int i = 0; i < count; ++i) {
                const unsigned slot = unsigned((occupancy[i] * magic) >> m.shift);
                if (written_in[slot] != trial) {
                    written_in[slot] = trial;
                    part[slot] = attacks[i];
                } else if (part[slot] != attacks[i]) {
                    clash = i;
                    break;
                }
            }
            if (clash < 0) {
                m.magic = magic;
                return;
            }
            // The occupancy that clashed is tried first from now on: the
            // same few occupancies reject most candidates.
            const Bitboard o = occupancy[clash], a = attacks[clash];
            for (int i = clash; i > 0; --i) {
                occupancy[i] = occupancy[i - 1];
                attacks[i] = attacks[i - 1];
            }
            occupancy[0] = o;
            attacks[0] = a;
        }
    }

    // Every square of one piece, the squares' parts one after another.
    void find_all(SliderMagic (&magics)[64], Bitboard* table, int piece, int dir_first, int dir_end) {
        Bitboard* part = table;
        for (int sq = 0; sq < 64; ++sq) {
            find(magics[sq], part, piece, sq, dir_first, dir_end);
            part += std::size_t(1) << (64 - magics[sq].shift);
        }
    }
};

}  // namespace

SliderMagicTables SliderMagics;

void init_slider_magics_once() {
    if (slider_magics_built.load(std::memory_order_acquire)) return;
    std::call_once(slider_magics_once, [] {
        // About 80 KB of working space: on the heap, once, rather than on
        // the stack of whichever thread builds the tables.
        const std::unique_ptr<MagicSearch> search = std::make_unique<MagicSearch>();
        search->find_all(SliderMagics.rook, RookAttackTable, 0, RookDirFirst, RookDirEnd);
        search->find_all(SliderMagics.bishop, BishopAttackTable, 1, BishopDirFirst, BishopDirEnd);
        slider_magics_built.store(true, std::memory_order_release);
    });
}

}  // namespace tavofish
