// PDF documents on the real libraries: poppler (documents, page text,
// character boxes, text attributes, rendering), qpdf (a page's raw content
// streams with their filters decoded), cairo (bitmaps, and PDF files written
// from drawing commands), libpng (page images as PNG) and fontconfig (the
// traits of the fonts that page text names). This header names no library type.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavomac::platform {

// A rectangle in page points, origin at the top left corner of the page,
// y growing downwards.
struct PdfRect {
    double x = 0, y = 0, width = 0, height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
};

// An RGB colour with components from 0 to 1.
struct PdfColor {
    double red = 0, green = 0, blue = 0;
};

// One stretch of page text with uniform attributes, as character indices
// [start, end] (both included) into PdfPageText::characters.
struct PdfTextAttributes {
    std::size_t start = 0, end = 0;
    std::optional<std::string> fontName; // as the document names it, subset prefix included
    double fontSize = 0;
    PdfColor color;
    // The traits fontconfig gives the system font of that PostScript name
    // (the subset prefix left out): bold from demibold up, italic for italic
    // and oblique slants. Both false when the system has no such font.
    bool systemBold = false, systemItalic = false;
};

// A font name without the prefix of a font subset: six capital letters and
// "+" ("ABCDEF+DejaVuSans-Bold" gives "DejaVuSans-Bold").
std::string_view fontNameWithoutSubsetPrefix(std::string_view fontName);

// The text of a page: its characters (each a UTF-8 text of one Unicode
// scalar) in reading order with their boxes, lines separated by "\n"
// characters, and the attribute runs over them.
struct PdfPageText {
    std::vector<std::string> characters;
    std::vector<PdfRect> boxes; // one per character
    std::vector<PdfTextAttributes> attributes;
    std::string text() const;
};

// A rendered bitmap: its pixel size and its PNG encoding.
struct PdfBitmap {
    int width = 0, height = 0;
    std::string png;
};

// The area of a page to draw into a bitmap, in page points from the top left
// corner; the bitmap is `pixelWidth` × `pixelHeight` pixels on white, the
// area stretched to fill it.
struct PdfRenderArea {
    PdfRect area;
    int pixelWidth = 0, pixelHeight = 0;
};

// Bitmaps beyond this many pixels are refused (a very tall page at the widest
// tier would otherwise ask for gigabytes).
inline constexpr std::int64_t MaximumPdfBitmapPixels = 50'000'000;

// A loaded document. Not thread-safe: one thread uses it at a time.
class PdfDocument {
public:
    // Loads the file; nothing when it is not a readable PDF document.
    static std::shared_ptr<PdfDocument> load(const std::string& path);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    const std::string& path() const { return path_; }
    int pageCount() const;
    // The document information's title, when it has one.
    std::optional<std::string> title() const;

    // The page's box in points (its width and height, origin at 0); nothing
    // for an index outside the document.
    std::optional<PdfRect> mediaBox(int pageIndex) const;
    // The page's extracted text; nothing for a page that cannot be fetched.
    std::optional<std::string> pageText(int pageIndex) const;
    // The text with character boxes and attribute runs.
    std::optional<PdfPageText> pageTextLayout(int pageIndex) const;
    // The page's "Contents" entry read as text: a stream's data with its
    // filters decoded, its bytes read as Latin-1; an array's streams joined
    // by "\n"; the empty text for anything else. Nothing when the page has no
    // dictionary or no such entry.
    std::optional<std::string> pageContentStreamText(int pageIndex) const;

    // Draws `area` of the page onto a white opaque bitmap and encodes it as
    // PNG; nothing when the page, the bitmap (empty, or above
    // MaximumPdfBitmapPixels) or the encoding fails.
    std::optional<PdfBitmap> render(int pageIndex, const PdfRenderArea& area) const;

private:
    PdfDocument() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
};

// ---- Writing PDF files (cairo) ----------------------------------------------

// A PDF file drawn page by page. Text is drawn with the system's fonts
// (fontconfig names such as "DejaVu Sans"); coordinates are points from the
// top left corner of the page.
class PdfWriter {
public:
    // Starts the file; `ok()` tells whether it could be created.
    PdfWriter(const std::string& path, double pageWidth, double pageHeight);
    ~PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;
    bool ok() const;

    struct TextStyle {
        std::string family = "DejaVu Sans";
        double size = 12;
        bool bold = false;
        bool italic = false;
        PdfColor color;
    };
    // Draws `text` with its baseline starting at (x, y).
    void drawText(double x, double y, const std::string& text, const TextStyle& style);
    void fillRect(const PdfRect& rect, const PdfColor& color);
    // Ends the current page and starts the next one.
    void nextPage();
    // Ends the last page and writes the file; false when writing failed.
    bool finish();
    // The document information's title (set before finish()).
    void setTitle(const std::string& title);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Appends a further content stream (uncompressed) to page `pageIndex` of the
// PDF file at `path`, so that its "Contents" becomes an array. False when the
// file cannot be read or written.
bool appendPdfPageContentStream(const std::string& path, int pageIndex, const std::string& content);

} // namespace tavomac::platform
