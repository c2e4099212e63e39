// Hidden diagram markers: the line as written (locale-independent numbers,
// sanitised fields) and the pattern reader.
#include "app/pdf/diagram_marker.h"

#include <gtest/gtest.h>

#include <clocale>

namespace tavomac {
namespace {

// An A4 page in points, used as the page size for every marker in these tests.
constexpr double PageWidth = 595.28, PageHeight = 841.89;

// Each case is a board of 184 × 184 points, so width and height are always 30.9098 and 21.8556. A
// top of 92 gives 10.9278, and 580 gives 68.8926. The solution fields are empty, so each expected
// line ends in "||".
TEST(DiagramMarker, BoardRectanglesGiveTheGoldenPercentages) {
    struct Case { const char* label; double left, top; const char* fields; };
    const Case cases[] = {
        {"first diagram", 67.82, 92, "11.3930|10.9278|30.9098|21.8556"},
        {"to its right", 343.46, 92, "57.6972|10.9278|30.9098|21.8556"},
        {"left of the third row", 67.82, 580, "11.3930|68.8926|30.9098|21.8556"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto marker = diagramMarkerForBoard(3, "8/8/8/8/8/8/8/8 w - - 0 1", c.left, c.top, 184, 184, PageWidth, PageHeight);
        EXPECT_EQ(diagramMarkerLine(marker),
                  std::string("TAVOMAC_DIAGRAM|3|8/8/8/8/8/8/8/8 w - - 0 1|") + c.fields + "||");
    }
}

TEST(DiagramMarker, NumbersUseAPointWhateverTheLocale) {
    // A locale with a decimal comma, when the system has one.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Tries a French and then a German locale; comma is true when either one is installed.
    const bool comma = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // The first value shows rounding to four decimals, and the second shows that no grouping
    // separator is added.
    EXPECT_EQ(formatMarkerPercent(11.39295), "11.3930");
    EXPECT_EQ(formatMarkerPercent(1234567.5), "1234567.5000");
    EXPECT_EQ(formatMarkerPercent(0), "0.0000");
    // The saved locale is restored before a possible skip, so later tests do not run under a comma
    // locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // The expectations above have already run by this point; the skip only labels the run as done
    // in the C locale.
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma installed; checked in the C locale only";
}

TEST(DiagramMarker, FieldsAreSanitisedAndEmptyFieldsKeepTheirPlace) {
    DiagramMarker marker;
    // The writer validates nothing: a negative number and a FEN with a leading space are written
    // as they are, although the reader would reject the number.
    marker.number = -4;
    marker.fen = " 8/8/8/8/8/8/8/8 b - - 0 1";
    marker.solutionUCI = "e2e4|e7e5";
    // "\r\n" turns into two spaces and the lone "\n" into one.
    marker.solutionText = "1. e4\r\ne5\nFin";
    EXPECT_EQ(diagramMarkerLine(marker),
              "TAVOMAC_DIAGRAM|-4| 8/8/8/8/8/8/8/8 b - - 0 1|0.0000|0.0000|0.0000|0.0000|e2e4/e7e5|1. e4  e5 Fin");

    auto empty = diagramMarkerForBoard(12, "8/8/8/8/8/8/8/8 b - - 0 1", 67.82, 92, 184, 184, PageWidth, PageHeight);
    const std::string line = diagramMarkerLine(empty);
    EXPECT_EQ(line, "TAVOMAC_DIAGRAM|12|8/8/8/8/8/8/8/8 b - - 0 1|11.3930|10.9278|30.9098|21.8556||");
    EXPECT_TRUE(containsDiagramMarker("avant\n" + line));
    // The prefix test needs the bar directly after the tag.
    EXPECT_FALSE(containsDiagramMarker("TAVOMAC_DIAGRAM |12|"));
}

TEST(DiagramMarker, ThePatternReaderTakesNumberFenAndSide) {
    using E = DiagramMarkerEntry;
    struct Case { const char* label; std::string text; std::vector<E> entries; };
    // In the last case, the first match ends at the bar after "a b", so "x" is never read and the
    // second line yields a second, equal entry.
    const std::vector<Case> cases = {
        {"written marker", "TAVOMAC_DIAGRAM|12|8/8/8/8/8/8/8/8 b - - 0 1|11.3930|10.9278|30.9098|21.8556||",
         {E{12, "8/8/8/8/8/8/8/8 b - - 0 1", "b"}}},
        {"spaces and line breaks around the bars", "TAVOMAC_DIAGRAM | 12 |\n rnbqkbnr/8/8/8/8/8/8/RNBQKBNR w KQkq - 0 1 \n|",
         {E{12, "rnbqkbnr/8/8/8/8/8/8/RNBQKBNR w KQkq - 0 1", "w"}}},
        {"board field only", "TAVOMAC_DIAGRAM|7|8/8/8/8/8/8/8/8|", {E{7, "8/8/8/8/8/8/8/8", "w"}}},
        {"double spaces are not fields", "TAVOMAC_DIAGRAM|7|8/8/8/8/8/8/8/8   b|", {E{7, "8/8/8/8/8/8/8/8   b", "b"}}},
        {"a signed number", "TAVOMAC_DIAGRAM|-3|8/8/8/8/8/8/8/8 w|", {}},
        {"an empty number", "TAVOMAC_DIAGRAM||8/8/8/8/8/8/8/8 w|", {}},
        {"an FEN of spaces", "TAVOMAC_DIAGRAM|5|   |", {}},
        {"no bar after the FEN", "TAVOMAC_DIAGRAM|5|8/8/8/8/8/8/8/8 w", {}},
        {"beyond 64 bits", "TAVOMAC_DIAGRAM|99999999999999999999|8/8/8/8/8/8/8/8 w|", {}},
        {"two markers, the same twice", "TAVOMAC_DIAGRAM|1|a b|x\nTAVOMAC_DIAGRAM|1|a b|",
         {E{1, "a b", "b"}, E{1, "a b", "b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(readDiagramMarkers(c.text), c.entries);
    }
}

} // namespace
} // namespace tavomac
