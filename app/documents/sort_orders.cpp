/*
 * Orders lists in place through stableSortBy: strings and JSON entries by text comparison or
 * timestamp, and recognized text lines and rectangle candidates by position. JSON entries are read
 * through entryFileName and entryAddedAt, which give "" and 0 for a missing or wrongly typed
 * field, so malformed entries compare like empty ones instead of failing. Positions are grouped
 * into lines or rows within a tolerance and then ordered by their left edge.
 */
#include "app/documents/sort_orders.h"

#include "app/base/text_compare.h"

#include <cmath>
#include <limits>

namespace tavomac {

namespace {

constexpr double TextLineTolerance = 0.012; // centres closer than this share a line
constexpr double RectangleRowTolerance = 0.04; // tops closer than this share a row

} // namespace

std::string entryFileName(const nlohmann::json& entry) {
    if (!entry.is_object()) return {};
    auto it = entry.find("fileName");
    if (it == entry.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// An integer is returned as it is. A float counts only when finite, whole and below 9e18 in
// magnitude, which stays inside long long's range (about 9.22e18); 12.5, a string or a missing
// field gives 0.
long long entryAddedAt(const nlohmann::json& entry) {
    if (!entry.is_object()) return 0;
    auto it = entry.find("addedAt");
    if (it == entry.end()) return 0;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_number_float()) {
        // A number read from JSON text as 12.0 is still the integer 12.
        const double value = it->get<double>();
        if (std::isfinite(value) && std::trunc(value) == value &&
            std::fabs(value) < 9.0e18)
            return static_cast<long long>(value);
    }
    return 0;
}

void sortStringsAscending(std::vector<std::string>& texts) {
    stableSortBy(texts, [](const std::string& a, const std::string& b) {
        return compareCanonical(a, b) < 0;
    });
}

void sortURLsByLocalizedPath(std::vector<std::filesystem::path>& urls) {
    stableSortBy(urls, [](const std::filesystem::path& a, const std::filesystem::path& b) {
        return compareLocalizedStandard(a.string(), b.string()) < 0;
    });
}

// Entries without a string fileName compare as "".
void sortEntriesByFileName(std::vector<nlohmann::json>& entries) {
    stableSortBy(entries, [](const nlohmann::json& a, const nlohmann::json& b) {
        return compareCanonical(entryFileName(a), entryFileName(b)) < 0;
    });
}

// Larger addedAt comes first; entries without a usable value count as 0, so they follow every
// positive timestamp.
void sortEntriesNewestFirst(std::vector<nlohmann::json>& entries) {
    stableSortBy(entries, [](const nlohmann::json& a, const nlohmann::json& b) {
        return entryAddedAt(a) > entryAddedAt(b);
    });
}

// Larger midY comes first; centres within 0.012 count as one line, ordered by minX. For example,
// midY 0.500 and 0.495 differ by 0.005, so the line with the smaller minX comes first.
void sortRecognizedTextLines(std::vector<RecognizedTextLine>& lines) {
    stableSortBy(lines, [](const RecognizedTextLine& a, const RecognizedTextLine& b) {
        const double ay = a.boundingBox.midY(), by = b.boundingBox.midY();
        if (std::fabs(ay - by) > TextLineTolerance) return ay > by;
        return a.boundingBox.minX() < b.boundingBox.minX();
    });
}

void sortRectangleCandidates(std::vector<ChessBookRectangleCandidate>& candidates) {
    stableSortBy(candidates, [](const ChessBookRectangleCandidate& a, const ChessBookRectangleCandidate& b) {
        // 1 - maxY turns a larger maxY into a smaller top value, which sorts first. Tops within
        // 0.04 share a row ordered by minX: maxY 0.90 and 0.87 give 0.10 and 0.13, which differ by
        // 0.03, so they share a row.
        const double at = 1.0 - a.box.maxY(), bt = 1.0 - b.box.maxY();
        if (std::fabs(at - bt) > RectangleRowTolerance) return at < bt;
        return a.box.minX() < b.box.minX();
    });
}

} // namespace tavomac
