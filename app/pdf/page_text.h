// The text of one PDF page as the page script reads it: positioned lines
// with their font runs, and the page's raw content stream text.
#pragma once

#include "app/platform/pdf_document.h"

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavomac {

// The page's lines (`PageTextLine` objects): text, box as fractions of the
// page from its top left corner, the font of the first run and the runs.
// Lines without text or without a box are left out, their index skipped.
nlohmann::json pdfPageTextLines(const platform::PdfDocument& document, int pageIndex);
// The same from a page's text layout and box (points).
nlohmann::json pageTextLinesOf(const platform::PdfPageText& text, const platform::PdfRect& pageBox);

// The page's raw "Contents" text; the empty text when it has none.
std::string pdfPageContentStreamText(const platform::PdfDocument& document, int pageIndex);

// What a font name says of its font: the family (the name without its
// subset prefix "ABCDEF+"), and whether it is bold or italic.
struct FontDescription {
    std::string family;
    bool bold = false;
    bool italic = false;
};
FontDescription describeFontName(std::string_view fontName);

} // namespace tavomac
