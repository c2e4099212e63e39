// Page images of chess books: decoding (JPG and PNG, through libjpeg and
// libpng), the EXIF orientation (of either), text recognition (tesseract,
// French then English) and the detection of rectangles that may be
// chessboards (a quadrilateral detector over OpenCV's edges and contours),
// cropping and PNG encoding. The system analyzer works
// on the real libraries; tests give the page analysis a scripted one. This
// header names no library type.
#pragma once

#include "app/platform/page_image_types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavomac::platform {

// Decoded images beyond this many pixels are refused before decoding, so
// that a small file cannot expand into gigabytes.
inline constexpr std::int64_t MaximumPageImagePixels = 60'000'000;

// A decoded image held by its analyzer.
class PageImage {
public:
    virtual ~PageImage() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
};

// A rectangle in pixels, origin at the top left corner of an image.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct TextRecognitionSettings {
    // Lines lower than this fraction of the image height are left out; 0
    // keeps every line.
    double minimumTextHeight = 0;
};

// One recognised line: its box (normalised, lower left origin) and its best
// reading, when it has one.
struct TextObservation {
    tavomac::NormalizedRect box;
    std::optional<std::string> text;
    double confidence = 0;
};

struct RectangleDetectionSettings {
    int maximumObservations = 1;
    // Short side ÷ long side.
    double minimumAspectRatio = 0.5, maximumAspectRatio = 1;
    // The shorter side as a fraction of the image's smaller dimension.
    double minimumSize = 0.2;
    double minimumConfidence = 0;
    // How far from a right angle each corner may be, in degrees.
    double quadratureToleranceDegrees = 30;
};

// A failed recognition or detection, with its description.
struct PageAnalysisError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class PageImageAnalyzer {
public:
    virtual ~PageImageAnalyzer() = default;
    // The image in `bytes`, as stored (its orientation not applied); nothing
    // when they are not a JPG or PNG image or the image is too large.
    virtual std::shared_ptr<PageImage> decode(const std::string& bytes) = 0;
    // The EXIF orientation (1 to 8) stored in `bytes`; 1 when there is none.
    virtual int orientation(const std::string& bytes) = 0;
    // The image turned upright by an EXIF orientation.
    virtual std::shared_ptr<PageImage> oriented(const std::shared_ptr<PageImage>& image, int orientation) = 0;
    // The text lines of the image, in the recogniser's order. Throws
    // PageAnalysisError.
    virtual std::vector<TextObservation> recognizeText(const PageImage& image,
                                                       const TextRecognitionSettings& settings) = 0;
    // The rectangles found in `area` of the image, normalised to that area
    // (lower left origin), best first. Throws PageAnalysisError.
    virtual std::vector<tavomac::ChessBookRectangleCandidate> detectRectangles(
        const PageImage& image, const PixelRect& area, const RectangleDetectionSettings& settings) = 0;
    // `area` of the image as PNG, scaled down uniformly when its longer side
    // exceeds `maximumSide`; nothing when it cannot be made.
    virtual std::optional<std::string> croppedPng(const PageImage& image, const PixelRect& area, int maximumSide) = 0;
};

// The analyzer on the real libraries (thread-safe: each thread recognises
// with its own engine).
PageImageAnalyzer& systemPageImageAnalyzer();

// The pixel size that a PNG or JPEG header announces; nothing for other data
// or a header that cannot be read.
std::optional<std::pair<int, int>> imageHeaderSize(const std::string& bytes);

} // namespace tavomac::platform
