#pragma once

// The transposition table of a Searcher: its entries, the table's sizing
// from the "Hash" option, the
// bucket and index arithmetic, and mate-score rebasing. The operations that
// touch a searcher's own table (probe, store, hashfull) are members of
// Searcher (searcher.h); this header holds what needs no searcher.

#include <cstddef>
#include <cstdint>

#include "engine/board/mate_score.h"
#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

// Bounds of a stored score.
enum TTBound : std::uint8_t {
    BoundNone = 0,   // only in an empty entry
    BoundExact = 1,
    BoundLower = 2,  // the search failed high
    BoundUpper = 3,  // the search failed low
};

// One transposition-table entry; the default value is the empty entry
// (depth -1 marks it empty, every other field zero or the no-move).
struct TTEntry {
    std::uint64_t key = 0;
    Move move{};
    std::int32_t score = 0;
    std::int32_t depth = -1;
    std::uint8_t bound = BoundNone;
    std::uint8_t generation = 0;

    bool is_occupied() const { return depth >= 0; }
};

// The memory of a table. Every byte of a table is written when it is made
// and again each time it is emptied, and a table may take a gigabyte. Where
// the system offers them, tables of 2 MiB and more ask for huge pages: the
// kernel then maps, and tracks the writes to, a few hundred pages instead of
// hundreds of thousands, which on some machines stalled the engine's other
// threads for tens of milliseconds while one thread emptied the tables.
void* allocate_table_memory(std::size_t bytes);
void free_table_memory(void* memory, std::size_t bytes) noexcept;

// The "Hash" option counts 64 bytes per two entries: a megabyte holds 32,768
// entries, and the table takes exactly the megabytes it is given.
static_assert(sizeof(TTEntry) == 32, "a transposition entry is 32 bytes");

// A transposition table's entries: either memory of its own (from
// allocate_table_memory), or a part of memory another owner lends it (the
// search tasks keep such memory between moves), which outlives the table and
// keeps what the table wrote when it is given back.
class TTable {
public:
    TTable() = default;
    // A table of its own of `entries` empty entries.
    explicit TTable(std::size_t entries);
    // A table over `count` entries at `entries`, lent by their owner; the
    // entries keep what they hold.
    static TTable lent(TTEntry* entries, std::size_t count) noexcept;
    TTable(TTable&& other) noexcept;
    TTable& operator=(TTable&& other) noexcept;
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;
    ~TTable() { free_memory(); }

    std::size_t size() const { return size_; }
    // The entries its memory holds: a table keeps no spare room.
    std::size_t capacity() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Whether the memory is its own (false when lent, or for no memory).
    bool owns_memory() const { return owned_; }

    TTEntry* data() { return data_; }
    const TTEntry* data() const { return data_; }
    TTEntry& operator[](std::size_t i) { return data_[i]; }
    const TTEntry& operator[](std::size_t i) const { return data_[i]; }
    TTEntry* begin() { return data_; }
    TTEntry* end() { return data_ + size_; }
    const TTEntry* begin() const { return data_; }
    const TTEntry* end() const { return data_ + size_; }
    TTEntry& front() { return data_[0]; }
    TTEntry& back() { return data_[size_ - 1]; }
    const TTEntry& front() const { return data_[0]; }
    const TTEntry& back() const { return data_[size_ - 1]; }

    // Sized to `entries` in memory of its own, as a vector resizes: the
    // entries both sizes hold keep what they held, the others are empty.
    void resize(std::size_t entries);

private:
    void free_memory() noexcept;

    TTEntry* data_ = nullptr;
    std::size_t size_ = 0;
    bool owned_ = false;
};

// ---------------------------------------------------------------------------
// Sizes
// ---------------------------------------------------------------------------

// The limits of the "Hash" option, in MiB.
constexpr int MinHashMegabytes = 1;
constexpr int MaxHashMegabytes = 1024;

// What the root search gives a searcher whose table is still empty: 64 MiB
// (its evaluation cache gets DefaultEvalCacheEntries, eval_cache.h).
constexpr std::size_t DefaultTTEntries = 2'097'152;

// Entry count for a "Hash" value: the budget is clamped to 1..1024 MiB, then
// the count is the first power of two (at least 2) whose count x 64 exceeds it.
constexpr std::size_t tt_entry_count_for_megabytes(int megabytes) {
    if (megabytes < MinHashMegabytes) megabytes = MinHashMegabytes;
    if (megabytes > MaxHashMegabytes) megabytes = MaxHashMegabytes;
    const std::uint64_t bytes = std::uint64_t(megabytes) << 20;
    std::size_t count = 2;
    while (std::uint64_t(count) * 64 <= bytes) count *= 2;
    return count;
}

static_assert(tt_entry_count_for_megabytes(1) == 32'768);
static_assert(tt_entry_count_for_megabytes(16) == 524'288);
static_assert(tt_entry_count_for_megabytes(64) == 2'097'152);
static_assert(tt_entry_count_for_megabytes(100) == 2'097'152);
static_assert(tt_entry_count_for_megabytes(1024) == 33'554'432);

// ---------------------------------------------------------------------------
// Worth of an entry and mate-score rebasing
// ---------------------------------------------------------------------------

// Generations an entry is behind the current one, modulo 256, capped at 8.
constexpr int tt_entry_age(std::uint8_t current_generation, std::uint8_t entry_generation) {
    int age = std::uint8_t(current_generation - entry_generation);
    return age > 8 ? 8 : age;
}

// What the replacement rule compares: depth, less 4 per generation of age,
// and 2 more for an exact score.
constexpr int tt_entry_worth(const TTEntry& e, std::uint8_t current_generation) {
    int worth = e.depth - 4 * tt_entry_age(current_generation, e.generation);
    return e.bound == BoundExact ? worth + 2 : worth;
}

// A score found at ply `ply` as the table stores it: mates become distances
// from this node, so that the entry is right wherever it is met again.
constexpr int score_to_tt(int score, int ply) {
    if (score >= SearchMateBound) return score + ply;
    if (score <= -SearchMateBound) return score - ply;
    return score;
}

// A stored score read back at ply `ply`: mates become distances from the root.
constexpr int score_from_tt(int score, int ply) {
    if (score >= SearchMateBound) return score - ply;
    if (score <= -SearchMateBound) return score + ply;
    return score;
}

}  // namespace tavofish
