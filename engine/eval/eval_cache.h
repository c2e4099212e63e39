#pragma once

// What the static evaluation keeps between calls: a direct-mapped cache of
// hand-written values by position key, and the outside evaluator blended
// into them. One cache serves one thread; a search owns one, and a caller
// that only evaluates may hold an unsized one (nothing is then cached).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/board/position.h"

namespace tavofish {

// One evaluation-cache entry; all zero when empty.
struct EvalCacheEntry {
    std::uint64_t key = 0;
    std::int32_t score = 0;
    std::uint8_t valid = 0;
};

// What the root search gives a cache that is still empty: 1 MiB.
constexpr std::size_t DefaultEvalCacheEntries = 65'536;

// Outside evaluation: a score for the side to move, or no value.
using ExternalEvaluator = std::function<std::optional<int>(const Position&)>;

struct EvalCache {
    // Empty (unsized) until someone sizes it; a power-of-two count once sized.
    std::vector<EvalCacheEntry> entries;

    // The outside evaluator and how it is blended: its weight in per cent
    // (0..100) and the mode (1: added; otherwise blended).
    ExternalEvaluator external_evaluator;
    std::int32_t evaluator_weight = 100;
    std::uint8_t evaluator_mode = 0;

    // The cached hand-written evaluation of `key`, when its entry holds it.
    bool lookup(std::uint64_t key, int& score) const {
        if (entries.empty()) return false;
        const EvalCacheEntry& e = entries[key & (entries.size() - 1)];
        if (e.valid != 1 || e.key != key) return false;
        score = e.score;
        return true;
    }

    // Overwrites the key's entry; nothing happens on an empty cache.
    void store(std::uint64_t key, int score) {
        if (entries.empty()) return;
        EvalCacheEntry& e = entries[key & (entries.size() - 1)];
        e.key = key;
        e.score = score;
        e.valid = 1;
    }

    // Asks the processor to start loading the key's entry, so that a lookup
    // a little later finds it near; no effect on any value.
    void prefetch(std::uint64_t key) const {
#if defined(__GNUC__) || defined(__clang__)
        if (!entries.empty()) __builtin_prefetch(&entries[key & (entries.size() - 1)]);
#else
        (void)key;
#endif
    }

    // Every entry becomes empty; the size is kept.
    void empty_entries() { std::fill(entries.begin(), entries.end(), EvalCacheEntry{}); }

    // Gives an empty cache its DefaultEvalCacheEntries; a sized cache keeps
    // its size and contents.
    void size_if_empty() {
        if (entries.empty()) entries.resize(DefaultEvalCacheEntries);
    }
};

}  // namespace tavofish
