// Drawing PDF documents page by page on cairo's PDF surface: text laid out
// by Pango into a box on one line (cut with an ellipsis when too long),
// rectangles, lines, ovals and vector images drawn by librsvg. Coordinates are
// points from the top left corner of the page. This header names no library
// type.
#pragma once

#include "app/platform/pdf_document.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavomac::platform {

// A vector image (SVG) parsed once; drawn by any number of canvases of the
// same thread. Not thread-safe: each document being drawn holds its own.
class SvgImage {
public:
    // Nothing when `bytes` are not an SVG image.
    static std::shared_ptr<SvgImage> parse(const std::string& bytes);
    ~SvgImage();
    SvgImage(const SvgImage&) = delete;
    SvgImage& operator=(const SvgImage&) = delete;

private:
    friend class PdfCanvas;
    SvgImage() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

enum class TextAlignment { Left, Centre, Right };

struct BoxTextStyle {
    // The system font (fontconfig's "DejaVu Sans" on Debian) at `size` points.
    std::string family = "DejaVu Sans";
    double size = 12;
    bool bold = false;
    PdfColor color;
    TextAlignment alignment = TextAlignment::Left;
};

// A drawing surface: a PDF file drawn page by page, or one opaque bitmap.
class PdfCanvas {
public:
    // Starts a PDF file of pages `pageWidth` × `pageHeight` points without
    // document information entries; `ok()` tells whether it could be created.
    PdfCanvas(const std::string& path, double pageWidth, double pageHeight);
    // A white bitmap of `width` × `height` pixels (one unit a pixel), for
    // pictures drawn by the tests and benchmarks.
    PdfCanvas(int width, int height);
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;
    bool ok() const;

    // Draws `text` on one line into `box`, from its top edge, with the
    // style's alignment; text too long for the box is cut at its end with an
    // ellipsis.
    void drawText(const std::string& text, const PdfRect& box, const BoxTextStyle& style);
    void fillRect(const PdfRect& rect, const PdfColor& color);
    void strokeRect(const PdfRect& rect, const PdfColor& color, double lineWidth);
    void strokeLine(double x1, double y1, double x2, double y2, const PdfColor& color, double lineWidth);
    // The oval inscribed in `rect`, filled and then outlined.
    void fillAndStrokeOval(const PdfRect& rect, const PdfColor& fill, const PdfColor& stroke, double lineWidth);
    // The whole image scaled into `rect`.
    void drawImage(SvgImage& image, const PdfRect& rect);
    // Ends the current page; the next drawing starts a new one.
    void endPage();
    // Closes the document and writes the file; false when writing failed.
    bool finish();
    // The bitmap encoded as PNG (bitmap canvases; empty on failure).
    std::string png();

private:
    void start();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavomac::platform
