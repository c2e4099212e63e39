/*
 * Builds and reads the hidden diagram marker lines. diagramMarkerForBoard turns a board rectangle
 * given in page points into page percentages, and diagramMarkerLine joins the tag and eight
 * bar-led fields, with text fields sanitised and percentages formatted. readDiagramMarkers scans a
 * text with a regular expression and recovers only the number, the FEN and the side to move. The
 * writer and the reader share just the tag and the bar layout; containsDiagramMarker is a plain
 * substring test for the tag followed directly by a bar.
 */
#include "app/pdf/diagram_marker.h"

#include "app/platform/regular_expression.h"
#include "app/base/text.h"

#include <charconv>

namespace tavomac {

namespace {

// Number and FEN of a marker; the bar after the FEN must be there, what
// follows it is not read.
constexpr const char* MarkerPattern = R"(TAVOMAC_DIAGRAM\s*\|\s*([0-9]+)\s*\|\s*([^|]+?)\s*\|)";

} // namespace

DiagramMarker diagramMarkerForBoard(std::int64_t number, std::string fen, double left, double top, double width,
                                    double height, double pageWidth, double pageHeight) {
    DiagramMarker marker;
    marker.number = number;
    marker.fen = std::move(fen);
    // Worked number: a left edge of 67.82 on a page 595.28 wide gives 67.82 / 595.28 × 100 =
    // 11.3930 once formatted.
    marker.x = left / pageWidth * 100;
    marker.y = top / pageHeight * 100;
    marker.width = width / pageWidth * 100;
    marker.height = height / pageHeight * 100;
    return marker;
}

std::string formatMarkerPercent(double value) {
    char buffer[64];
    // std::to_chars ignores the locale; a value whose fixed form does not fit in 64 characters
    // (around 1e60 and up) fails and is written as "0.0000".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    if (result.ec != std::errc()) return "0.0000";
    return std::string(buffer, result.ptr);
}

std::string sanitizedMarkerField(std::string_view text) {
    std::string clean(text);
    for (char& c : clean) {
        // A bar inside a field would shift every later field for the reader, and a line break
        // would split the marker; "\r\n" becomes two spaces.
        if (c == '|') c = '/';
        else if (c == '\n' || c == '\r') c = ' ';
    }
    return clean;
}

std::string diagramMarkerLine(const DiagramMarker& marker) {
    // Every field, empty or not, is preceded by one bar, so a line always has exactly eight bars,
    // and two empty solutions end it with "||".
    std::string line = DiagramMarkerTag;
    for (const std::string& field :
         {std::to_string(marker.number), sanitizedMarkerField(marker.fen), formatMarkerPercent(marker.x),
          formatMarkerPercent(marker.y), formatMarkerPercent(marker.width), formatMarkerPercent(marker.height),
          sanitizedMarkerField(marker.solutionUCI), sanitizedMarkerField(marker.solutionText)}) {
        line += '|';
        line += field;
    }
    return line;
}

bool containsDiagramMarker(std::string_view text) {
    // A space between the tag and the bar is not detected here, although readDiagramMarkers would
    // still accept such a marker.
    return text.find(DiagramMarkerPrefix) != std::string_view::npos;
}

std::vector<DiagramMarkerEntry> readDiagramMarkers(const std::string& text) {
    // Compiled once on first call; initialisation of a function-local static is thread-safe in
    // C++.
    static const auto pattern = platform::RegularExpression(MarkerPattern);
    std::vector<DiagramMarkerEntry> entries;
    for (const auto& match : pattern.matches(text)) {
        if (match.groups.size() < 3 || !match.groups[1] || !match.groups[2]) continue;
        const std::string& digits = *match.groups[1];
        std::int64_t number = 0;
        // The pattern admits digits only, so failure here means the value is beyond 64 bits
        // (result_out_of_range); that marker is skipped.
        const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) continue;
        // The group can still be white space only: for "|   |" the lazy group takes one space,
        // which trims to empty.
        std::string fen = trimWhitespaceAndNewlines(*match.groups[2]);
        if (fen.empty()) continue;
        // The side to move: the second field when the FEN is split at single
        // spaces with empty fields dropped.
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Example: "8/8/8/8/8/8/8/8   b" gives the fields "8/8/8/8/8/8/8/8" and "b", because the
        // empty pieces between adjacent spaces are dropped.
        while (start <= fen.size()) {
            const auto space = fen.find(' ', start);
            const auto end = space == std::string::npos ? fen.size() : space;
            if (end > start) fields.push_back(fen.substr(start, end - start));
            if (space == std::string::npos) break;
            start = space + 1;
        }
        // A FEN with only its board field gets "w".
        entries.push_back({number, fen, fields.size() >= 2 ? fields[1] : "w"});
    }
    return entries;
}

} // namespace tavomac
