// Hidden diagram markers: one line of page text per diagram of a PDF
// document built from games, naming the diagram, its position, its place on
// the page and its solution, so that a reader finds the diagrams again from
// the text alone:
//
//   TAVOMAC_DIAGRAM|<number>|<fen>|<x>|<y>|<w>|<h>|<solutionUCI>|<solutionText>
//
// x, y, w and h are the board's square area in percent of the page (y from
// the top edge), written "%.4f" with a point whatever the locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavomac {

// The tag that starts every marker, and the text that shows that a page text
// carries markers (tag and bar with nothing between them).
inline constexpr const char* DiagramMarkerTag = "TAVOMAC_DIAGRAM";
inline constexpr const char* DiagramMarkerPrefix = "TAVOMAC_DIAGRAM|";

struct DiagramMarker {
    std::int64_t number = 0;
    std::string fen;
    // The board's square area in percent of the page width / height.
    double x = 0, y = 0, width = 0, height = 0;
    std::string solutionUCI;
    std::string solutionText;
};

// The percentages of a board rectangle given in page points from the top left
// corner of a page of `pageWidth` × `pageHeight` points.
DiagramMarker diagramMarkerForBoard(std::int64_t number, std::string fen, double left, double top, double width,
                                    double height, double pageWidth, double pageHeight);

// Fixed notation with four decimals and a point, rounded to nearest, no
// grouping, independent of the locale ("11.3930").
std::string formatMarkerPercent(double value);
// "|" becomes "/", every line feed and every carriage return one space.
std::string sanitizedMarkerField(std::string_view text);
// The marker's one line of text.
std::string diagramMarkerLine(const DiagramMarker& marker);

// Whether a page text carries markers that a reader can take from it.
bool containsDiagramMarker(std::string_view text);

// One diagram found in a text by the marker pattern.
struct DiagramMarkerEntry {
    std::int64_t number = 0;
    std::string fen;  // trimmed
    std::string side; // the FEN's second field, "w" when it has none
    bool operator==(const DiagramMarkerEntry&) const = default;
};
// Every marker of `text` that names a number and a position, in text order.
// Spaces and line breaks are allowed around the bars; a number with a sign,
// one beyond 64 bits and an FEN of white space only give nothing. Duplicates
// are kept (the reader decides).
std::vector<DiagramMarkerEntry> readDiagramMarkers(const std::string& text);

} // namespace tavomac
