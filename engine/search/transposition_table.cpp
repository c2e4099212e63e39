#include "engine/search/transposition_table.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "engine/search/searcher.h"

namespace tavofish {

namespace {

constexpr std::size_t HugePageBytes = std::size_t(2) << 20;

}  // namespace

void* allocate_table_memory(std::size_t bytes) {
    if (bytes < HugePageBytes) return ::operator new(bytes);
    // Whole huge pages, aligned to one: the size is rounded up for
    // aligned_alloc, and the tables' sizes are powers of two anyway.
    const std::size_t rounded = (bytes + HugePageBytes - 1) / HugePageBytes * HugePageBytes;
    void* memory = std::aligned_alloc(HugePageBytes, rounded);
    if (!memory) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
    // Only a request: where huge pages are turned off the table keeps
    // ordinary pages and works the same.
    madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return memory;
}

void free_table_memory(void* memory, std::size_t bytes) noexcept {
    if (bytes < HugePageBytes)
        ::operator delete(memory);
    else
        std::free(memory);
}

TTable::TTable(std::size_t entries) {
    if (entries == 0) return;
    data_ = static_cast<TTEntry*>(allocate_table_memory(entries * sizeof(TTEntry)));
    std::uninitialized_fill_n(data_, entries, TTEntry{});
    size_ = entries;
    owned_ = true;
}

TTable TTable::lent(TTEntry* entries, std::size_t count) noexcept {
    TTable table;
    table.data_ = count > 0 ? entries : nullptr;
    table.size_ = table.data_ ? count : 0;
    return table;
}

TTable::TTable(TTable&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      owned_(std::exchange(other.owned_, false)) {}

TTable& TTable::operator=(TTable&& other) noexcept {
    if (this != &other) {
        free_memory();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        owned_ = std::exchange(other.owned_, false);
    }
    return *this;
}

void TTable::free_memory() noexcept {
    if (owned_) free_table_memory(data_, size_ * sizeof(TTEntry));
    data_ = nullptr;
    size_ = 0;
    owned_ = false;
}

void TTable::resize(std::size_t entries) {
    if (entries == size_ && owned_) return;
    TTable resized(entries);
    std::copy_n(data_, std::min(size_, entries), resized.data_);
    *this = std::move(resized);
}

void Searcher::set_hash_size(int megabytes) {
    const std::size_t count = tt_entry_count_for_megabytes(megabytes);
    // Release the old table before the new one is built, so that resizing a
    // large table never holds both, and write each new entry once.
    tt = TTable();
    tt = TTable(count);
}

void Searcher::empty_tt_entries() { std::fill(tt.begin(), tt.end(), TTEntry{}); }

TTEntry* Searcher::tt_probe(std::uint64_t key) {
    if (tt.empty()) return nullptr;
    ++tt_probes;
    const std::size_t buckets = tt.size() / 2;
    TTEntry* slot = &tt[2 * (key & (buckets - 1))];
    for (int i = 0; i < 2; ++i) {
        TTEntry& e = slot[i];
        if (!e.is_occupied()) {
            // An empty slot 1 ends the search; an empty slot 0 is passed over.
            if (i == 1) return nullptr;
            continue;
        }
        if (e.key == key) {
            ++tt_hits;
            return &e;
        }
        ++tt_collisions;
    }
    return nullptr;
}

void Searcher::tt_store(std::uint64_t key, const Move& move, int score, int depth,
                        std::uint8_t bound) {
    if (tt.empty()) return;
    const std::size_t buckets = tt.size() / 2;
    TTEntry* slot = &tt[2 * (key & (buckets - 1))];

    auto overwrite = [&](TTEntry& e) {
        e.key = key;
        e.move = move;
        e.score = score;
        e.depth = depth;
        e.bound = bound;
        e.generation = tt_generation;
    };
    // A deeper result of this search is worth more than a shallower new one:
    // keep its score, take only a real move.
    auto same_key = [&](TTEntry& e) {
        if (e.depth > depth && e.generation == tt_generation) {
            if (move.from >= 0 && move.to >= 0) e.move = move;
            e.generation = tt_generation;
        } else {
            overwrite(e);
        }
    };

    TTEntry& s0 = slot[0];
    TTEntry& s1 = slot[1];
    if (s0.is_occupied() && s0.key == key) return same_key(s0);
    if (!s0.is_occupied()) return overwrite(s0);
    if (s1.is_occupied() && s1.key == key) return same_key(s1);
    if (!s1.is_occupied()) return overwrite(s1);
    if (tt_entry_worth(s1, tt_generation) < tt_entry_worth(s0, tt_generation))
        overwrite(s1);
    else
        overwrite(s0);
}

int Searcher::hashfull() const {
    if (tt.empty()) return 0;
    const std::size_t n = std::min<std::size_t>(tt.size(), 1000);
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (tt[i].is_occupied() && tt[i].generation == tt_generation) ++used;
    return int(used * 1000 / n);
}

}  // namespace tavofish
