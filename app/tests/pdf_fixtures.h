// PDF files for the tests, drawn with cairo: text in several fonts and
// colours, hidden diagram markers, and further content streams added to a
// page afterwards.
#pragma once

#include "app/platform/pdf_document.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavomac::testing {

// An A4 page in points (the page size of documents built from games).
inline constexpr double A4Width = 595.28;
inline constexpr double A4Height = 841.89;

// One text drawn on a page: the baseline's start, in points from the top left.
struct PdfTextLine {
    double x = 72, y = 100;
    std::string text;
    platform::PdfWriter::TextStyle style = {};
};
using PdfPageLines = std::vector<PdfTextLine>;

// Writes a PDF with one page per entry of `pages` (creating its folder).
void writePdf(const std::filesystem::path& file, const std::vector<PdfPageLines>& pages,
              double width = A4Width, double height = A4Height, const std::string& title = "");
// A document of `pageCount` pages of running text ("Page N", then lines).
void writeTextPdf(const std::filesystem::path& file, int pageCount, int linesPerPage = 40);
// A hidden marker line as documents built from games draw it: white text at
// the top of the page, 2.2 points high.
PdfTextLine hiddenMarkerLine(const std::string& marker, int position = 0);

} // namespace tavomac::testing
