// The six shared sort orders. Each sorts in place and is stable:
// elements that the rule does not separate keep their input order.
//
// Two of the rules (text lines, rectangle candidates) compare within a
// tolerance and are not strict weak orders (three lines 0.010 apart each: the
// first and the third are separated, the middle one from neither). The
// standard sorts have undefined behaviour with such a rule, so every order
// here uses stableSortBy, a merge sort that needs nothing of the rule: it is
// stable, terminates and stays in bounds whatever the rule answers.
#pragma once

#include "app/platform/page_image_types.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

// Bottom-up merge sort. `before(a, b)` says a must come ahead of b; an
// element of the right run is taken ahead of the left run only when the rule
// says so, which makes the sort stable.
template <typename T, typename Before>
void stableSortBy(std::vector<T>& items, Before before) {
    const std::size_t n = items.size();
    if (n < 2) return;
    std::vector<T> buffer(items.size());
    for (std::size_t width = 1; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            const std::size_t mid = std::min(left + width, n);
            const std::size_t right = std::min(left + 2 * width, n);
            std::size_t i = left, j = mid, k = left;
            while (i < mid && j < right) {
                if (before(items[j], items[i]))
                    buffer[k++] = std::move(items[j++]);
                else
                    buffer[k++] = std::move(items[i++]);
            }
            while (i < mid) buffer[k++] = std::move(items[i++]);
            while (j < right) buffer[k++] = std::move(items[j++]);
        }
        std::swap(items, buffer);
    }
}

// Texts ascending by the standard text comparison (code points of the NFC
// texts; "B" before "a", "b10" before "b2"). Approved engines.
void sortStringsAscending(std::vector<std::string>& texts);

// File locations ascending by their full path under the localized standard
// comparison (digit runs by value: "b2.pgn" before "b10.pgn"). Tactics files.
void sortURLsByLocalizedPath(std::vector<std::filesystem::path>& urls);

// Library entries by "fileName" ascending (standard text comparison); a
// missing or non-text "fileName" counts as "".
void sortEntriesByFileName(std::vector<nlohmann::json>& entries);

// Library entries by "addedAt" descending; a missing or non-integer
// "addedAt" counts as 0.
void sortEntriesNewestFirst(std::vector<nlohmann::json>& entries);

// Reading order: centres more than 0.012 apart, the higher line first;
// otherwise the one further left first.
void sortRecognizedTextLines(std::vector<RecognizedTextLine>& lines);

// Diagram order: tops (1 - maxY) more than 0.04 apart, the upper one first;
// otherwise the one further left first.
void sortRectangleCandidates(std::vector<ChessBookRectangleCandidate>& candidates);

// The keys the entry orders read.
std::string entryFileName(const nlohmann::json& entry);
long long entryAddedAt(const nlohmann::json& entry);

} // namespace tavomac
