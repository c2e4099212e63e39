/*
 * Turns one PDF page's text layout into JSON lines. pageTextLinesOf splits the characters at each
 * "\n" and hands every segment to lineItem. lineItem trims line breaks for the text, bounds the
 * character boxes, cuts them to the page and turns them into page fractions, then builds font runs
 * with runsOf. It also copies the first run's font onto the line. describeFontName reads family,
 * weight and slant from a font name alone, and the two document functions fetch a page's layout,
 * box or raw content and return empty results when these are missing.
 */
#include "app/pdf/page_text.h"

#include "app/base/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavomac {

using Json = nlohmann::json;

namespace {

// The look of text whose attributes are unknown.
constexpr const char* DefaultFamily = "Times";
constexpr const char* DefaultColor = "#17130f";
constexpr int NoFontSize = 10;   // a run without a font
constexpr double LineFontSizeFactor = 0.72; // a line's fallback size per point of its height
constexpr double MinimumLineFontSize = 7;
// The smallest width or height fraction a line box gets, so a line squeezed against the page edge
// still keeps a box.
constexpr double MinimumBoxFraction = 0.001;

// Each element of characters is one character held as a string, so the multi-byte separators here
// are matched whole.
bool isLineBreak(const std::string& character) {
    return character == "\n" || character == "\r" || character == "\xE2\x80\xA8" || character == "\xE2\x80\xA9" ||
           character == "\x0B" || character == "\x0C" || character == "\xC2\x85";
}

// Blank covers line breaks and any character that trims to nothing, such as a space; only the run
// bounds use this wider test.
bool isBlank(const std::string& character) {
    return isLineBreak(character) || trimWhitespaceAndNewlines(character).empty();
}

// Each component is clamped to 0..1, scaled to 255 and rounded, so (1, 0.5, 0) gives "#ff8000";
// the buffer holds "#", six digits and the terminator.
std::string hexColor(const platform::PdfColor& color) {
    auto component = [](double value) {
        return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", component(color.red), component(color.green),
                  component(color.blue));
    return text;
}

// The caller lowercases first, and the parts are lowercase, so the match ignores ASCII case.
bool containsIgnoringCase(const std::string& lowered, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (lowered.find(part) != std::string::npos) return true;
    return false;
}

// The runs of characters [first, last] of a line: consecutive characters
// with the same attribute record make one run.
Json runsOf(const platform::PdfPageText& text, std::size_t first, std::size_t last) {
    Json runs = Json::array();
    // The attribute record of each character (-1: none).
    auto attributeOf = [&](std::size_t index) -> int {
        for (std::size_t a = 0; a < text.attributes.size(); ++a)
            if (text.attributes[a].start <= index && index <= text.attributes[a].end) return static_cast<int>(a);
        return -1;
    };
    std::size_t start = first;
    while (start <= last) {
        const int attribute = attributeOf(start);
        std::size_t end = start;
        while (end + 1 <= last && attributeOf(end + 1) == attribute) ++end;
        std::string piece;
        for (std::size_t i = start; i <= end; ++i) piece += text.characters[i];
        if (!piece.empty()) {
            // A run whose record names a font takes family, weight and slant from that name, or
            // from the record's system flags. A run without a font gets the defaults with the
            // whole-number size NoFontSize and keeps its record's colour if it has one.
            const platform::PdfTextAttributes* record = attribute >= 0 ? &text.attributes[attribute] : nullptr;
            if (record && record->fontName) {
                const auto font = describeFontName(*record->fontName);
                runs.push_back({{"str", piece},
                                {"fontFamily", font.family.empty() ? std::string(DefaultFamily) : font.family},
                                {"fontName", *record->fontName},
                                {"fontSize", static_cast<double>(record->fontSize)},
                                {"fontWeight", font.bold || record->systemBold ? 700 : 400},
                                {"italic", font.italic || record->systemItalic},
                                {"color", hexColor(record->color)}});
            } else {
                runs.push_back({{"str", piece},
                                {"fontFamily", DefaultFamily},
                                {"fontName", ""},
                                {"fontSize", NoFontSize},
                                {"fontWeight", 400},
                                {"italic", false},
                                {"color", record ? hexColor(record->color) : std::string(DefaultColor)}});
            }
        }
        start = end + 1;
    }
    return runs;
}

// One line [begin, end) of the page's characters, or nothing.
std::optional<Json> lineItem(std::size_t index, const platform::PdfPageText& text, std::size_t begin, std::size_t end,
                             const platform::PdfRect& page) {
    // The text, line breaks trimmed (spaces kept).
    std::size_t textBegin = begin, textEnd = end;
    while (textBegin < textEnd && isLineBreak(text.characters[textBegin])) ++textBegin;
    while (textEnd > textBegin && isLineBreak(text.characters[textEnd - 1])) --textEnd;
    if (textBegin == textEnd) return std::nullopt;
    std::string str;
    for (std::size_t i = textBegin; i < textEnd; ++i) str += text.characters[i];

    // The bounds of the line's characters, cut to the page.
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    // The box scan covers the whole segment, breaks included. Boxes with no positive width and no
    // positive height, NaN included, are ignored.
    for (std::size_t i = begin; i < end; ++i) {
        const auto& box = text.boxes[i];
        if (!(box.width > 0) && !(box.height > 0)) continue;
        minX = std::min(minX, box.x);
        minY = std::min(minY, box.y);
        maxX = std::max(maxX, box.maxX());
        maxY = std::max(maxY, box.maxY());
    }
    minX = std::max(minX, page.x);
    minY = std::max(minY, page.y);
    maxX = std::min(maxX, page.maxX());
    maxY = std::min(maxY, page.maxY());
    // With no usable box the bounds stay infinite, the difference is not positive, and the line is
    // dropped.
    if (!(maxX - minX > 0) || !(maxY - minY > 0)) return std::nullopt;

    // On a 595.28-point-wide page, a line starting at 72 gives left 0.121. Width and height are
    // cut so the box ends inside the page and are then raised to 0.001.
    const double left = std::clamp((minX - page.x) / page.width, 0.0, 1.0);
    const double top = std::clamp((minY - page.y) / page.height, 0.0, 1.0);
    const double width = std::max(std::min((maxX - minX) / page.width, 1 - left), MinimumBoxFraction);
    const double height = std::max(std::min((maxY - minY) / page.height, 1 - top), MinimumBoxFraction);

    // The runs, from the first to the last character that is not blank.
    Json runs = Json::array();
    // Runs use the span without leading and trailing blanks, while str keeps its spaces. last is
    // exclusive here, hence last - 1 for runsOf.
    std::size_t first = begin, last = end;
    while (first < end && isBlank(text.characters[first])) ++first;
    while (last > first && isBlank(text.characters[last - 1])) --last;
    if (first < last) runs = runsOf(text, first, last - 1);

    Json item = {{"index", index}, {"str", str}, {"left", left}, {"top", top}, {"width", width}, {"height", height}};
    const Json* run = runs.empty() ? nullptr : &runs.front();
    item["fontFamily"] = run ? (*run)["fontFamily"] : Json(DefaultFamily);
    item["fontName"] = run ? (*run)["fontName"] : Json("");
    // Only a run built from a named font stores a floating-point size. Otherwise the size comes
    // from the clamped box height: 20 points gives 14.4, and 8 points gives 5.76, raised to 7.
    if (run && (*run)["fontSize"].is_number_float())
        item["fontSize"] = (*run)["fontSize"];
    else
        item["fontSize"] = std::max(LineFontSizeFactor * (maxY - minY), MinimumLineFontSize);
    item["fontWeight"] = run ? (*run)["fontWeight"] : Json(400);
    item["italic"] = run ? (*run)["italic"] : Json(false);
    item["color"] = run ? (*run)["color"] : Json(DefaultColor);
    item["runs"] = std::move(runs);
    return item;
}

} // namespace

// For example, "Times-BlackItalic" comes out bold and italic, while "Helvetica" is neither.
FontDescription describeFontName(std::string_view fontName) {
    FontDescription font;
    const std::string_view name = platform::fontNameWithoutSubsetPrefix(fontName);
    font.family = std::string(name);
    const std::string lowered = asciiLowercased(name);
    font.bold = containsIgnoringCase(lowered, {"bold", "black", "heavy"});
    font.italic = containsIgnoringCase(lowered, {"italic", "oblique"});
    return font;
}

Json pageTextLinesOf(const platform::PdfPageText& text, const platform::PdfRect& pageBox) {
    Json lines = Json::array();
    // An empty layout, or a page box without positive size, gives no lines.
    if (text.characters.empty() || !(pageBox.width > 0) || !(pageBox.height > 0)) return lines;
    std::size_t index = 0, begin = 0;
    const std::size_t count = text.characters.size();
    // Characters "A", "\n", "\n", "B" give segment 0 "A", an empty segment 1 that is dropped, and
    // segment 2 "B". A trailing "\n" adds no segment.
    while (begin < count) {
        std::size_t end = begin;
        while (end < count && text.characters[end] != "\n") ++end;
        if (auto item = lineItem(index, text, begin, end, pageBox)) lines.push_back(std::move(*item));
        ++index;
        begin = end + 1;
    }
    return lines;
}

Json pdfPageTextLines(const platform::PdfDocument& document, int pageIndex) {
    auto box = document.mediaBox(pageIndex);
    auto text = document.pageTextLayout(pageIndex);
    // A page without a media box or without a text layout gives an empty array.
    if (!box || !text) return Json::array();
    return pageTextLinesOf(*text, *box);
}

std::string pdfPageContentStreamText(const platform::PdfDocument& document, int pageIndex) {
    return document.pageContentStreamText(pageIndex).value_or("");
}

} // namespace tavomac
