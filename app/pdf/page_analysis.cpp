/*
 * Finds chess diagrams and text lines on an image of a book page. The handler decodes the
 * request's data URL into an image, reads its orientation and queues the work on the page-analysis
 * queue. There the page is oriented, its text lines are recognized and sorted, and rectangles are
 * detected over the whole page and, in some cases, over nine overlapping windows. The candidates
 * are filtered by size, deduplicated by overlap and cropped to PNG data URLs. Every reply goes out
 * on the main queue, and a failed analysis becomes an error reply carrying the page-analysis
 * prefix.
 */
#include "app/pdf/page_analysis.h"

#include "app/bridge/request_fields.h"
#include "app/documents/sort_orders.h"
#include "app/pdf/pdf_opening.h"
#include "app/platform/base64.h"
#include "app/pdf/pdf_context.h"

#include <algorithm>
#include <cmath>

namespace tavomac {

using Json = nlohmann::json;
using platform::PixelRect;

namespace {

// Used as the reply's fileName when the request gives none.
constexpr const char* DefaultFileName = "Page de livre";

// The first pass: text lines of at least 0.8 % of the page height, and up
// to 32 rectangles.
constexpr double MinimumTextHeight = 0.008;
const platform::RectangleDetectionSettings PageRectangles{32, 0.55, 1.0, 0.07, 0.2, 45};
// Each window of the second pass.
const platform::RectangleDetectionSettings WindowRectangles{16, 0.55, 1.0, 0.08, 0.18, 45};
// A window's width and height as a fraction of the page's.
constexpr double WindowFraction = 0.58;
// The second pass runs for pages whose longer side exceeds this (pixels).
constexpr double LargePageSide = 2000;

// The diagram size test.
constexpr double MinimumDiagramSide = 220;
// Shorter side over longer side, in pixels: a 300 by 400 box gives 0.75 and passes, while a 220 by
// 330 box gives about 0.667 and fails.
constexpr double MinimumDiagramSquareness = 0.7;
// A candidate overlapping an accepted diagram by more than this share of
// the smaller box is the same diagram.
constexpr double DuplicateOverlap = 0.72;
// Cut-out diagrams: the smallest usable side, and the longest side kept.
constexpr double MinimumCutSide = 8;
// Passed to croppedPng as the longest side a cut-out diagram may keep.
constexpr int MaximumDiagramSide = 1400;

// std::lround rounds halves away from zero, so 2.5 becomes 3.
int roundedPixel(double value) {
    return static_cast<int>(std::lround(value));
}

// A rectangle given from the page's lower left corner, in pixels, as the
// analyzer takes it (from the top left corner).
PixelRect topLeftPixels(double x, double y, double width, double height, double pageHeight) {
    // The edges are rounded before the size is taken, so boxes that touch keep touching. For
    // example, with pageHeight 1000, y 100 and height 200, top is 700 and the height is round(900)
    // - 700 = 200.
    const int left = roundedPixel(x), top = roundedPixel(pageHeight - (y + height));
    return {left, top, roundedPixel(x + width) - left, roundedPixel(pageHeight - y) - top};
}

Json fractionsOf(const NormalizedRect& box) {
    return {{"left", box.minX()}, {"top", 1 - box.maxY()}, {"width", box.width}, {"height", box.height}};
}

// Every error text is prefixed, so the page sees which operation failed.
void replyPageAnalysisError(PdfContext self, const std::string& requestId, const std::string& description) {
    self.app.sendNativeReply(InteractivePdfReplyFunction,
                             {{"requestId", requestId}, {"ok", false}, {"error", PageAnalysisFailurePrefix + description}});
}

// On the analysis queue: the analysis, with its reply handed to the main queue.
void analyzeBookPageImage(PdfContext self, platform::PageImageAnalyzer& analyzer,
                          const std::shared_ptr<platform::PageImage>& image, int orientation,
                          const std::string& requestId, const std::string& fileName) {
    // Only PageAnalysisError is caught here. Its message is copied into the closure, so the
    // main-queue reply does not depend on this worker's locals.
    Json reply;
    try {
        reply = analyzePageImage(analyzer, image, orientation);
    } catch (const platform::PageAnalysisError& error) {
        self.app.performOnMain([main = self, requestId, description = std::string(error.what())] {
            replyPageAnalysisError(main, requestId, description);
        });
        return;
    }
    // These fields are added after the analysis, so they overwrite any keys of the same name in
    // its result.
    reply["requestId"] = requestId;
    reply["ok"] = true;
    reply["fileName"] = fileName;
    self.app.performOnMain([main = self, reply = std::move(reply)] {
        main.app.sendNativeReply(InteractivePdfReplyFunction, reply);
    });
}

} // namespace

// The part before the first comma is never checked. After it, every character outside the base64
// alphabet (newlines, spaces, anything else) is dropped before decoding. With no comma, or when
// decoding fails, nothing is returned.
std::optional<std::string> pageImageBytesFromDataUrl(const std::string& dataUrl) {
    const auto comma = dataUrl.find(',');
    if (comma == std::string::npos) return std::nullopt;
    std::string alphabet;
    alphabet.reserve(dataUrl.size() - comma);
    for (std::size_t i = comma + 1; i < dataUrl.size(); ++i) {
        const char c = dataUrl[i];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=')
            alphabet += c;
    }
    auto bytes = platform::base64Decode(alphabet);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// The fractions are scaled to pixels first. On a 1000 by 1500 page, a box 0.3 wide and 0.2 high is
// 300 by 300 pixels, so it passes both the 220-pixel side and the 0.7 squareness test.
bool passesDiagramSizeTest(const NormalizedRect& box, double pageWidth, double pageHeight) {
    const double width = box.width * pageWidth, height = box.height * pageHeight;
    const double shorter = std::min(width, height), longer = std::max(width, height);
    return shorter >= MinimumDiagramSide && longer > 0 && shorter / longer >= MinimumDiagramSquareness;
}

// Returns the intersection area divided by the area of the smaller box. It is 1 when one box lies
// inside the other, and 0 when the boxes are disjoint or either box is empty.
double overlapOfSmallerBox(const NormalizedRect& a, const NormalizedRect& b) {
    const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y);
    const double smaller = std::min(a.width * a.height, b.width * b.height);
    if (width <= 0 || height <= 0 || smaller <= 0) return 0;
    return width * height / smaller;
}

Json analyzePageImage(platform::PageImageAnalyzer& analyzer, const std::shared_ptr<platform::PageImage>& stored,
                      int orientation) {
    // Orienting comes first, so every size, fraction and crop below refers to the turned image.
    const auto image = analyzer.oriented(stored, orientation);
    const double pageWidth = image->width(), pageHeight = image->height();

    // First pass: text and rectangles over the whole page.
    auto observations = analyzer.recognizeText(*image, {MinimumTextHeight});
    // The first pass searches the full image with the page settings.
    auto candidates = analyzer.detectRectangles(*image, {0, 0, image->width(), image->height()}, PageRectangles);

    std::vector<RecognizedTextLine> lines;
    // Observations without text are dropped, and their confidence goes with them.
    for (auto& observation : observations)
        if (observation.text) lines.push_back({observation.box, *observation.text, observation.confidence});
    // The sorted order sets both the textItems order and the order of lines in text.
    sortRecognizedTextLines(lines);
    Json textItems = Json::array();
    std::string text;
    for (const auto& line : lines) {
        Json item = fractionsOf(line.boundingBox);
        item["text"] = line.text;
        item["confidence"] = line.confidence;
        textItems.push_back(std::move(item));
        // Comparing addresses puts a newline between lines but none before the first line or after
        // the last.
        if (&line != &lines.front()) text += '\n';
        text += line.text;
    }

    // Second pass: nine windows, when the page is turned, large, or showed
    // no board of a usable size.
    const bool anyUsable = std::any_of(candidates.begin(), candidates.end(), [&](const auto& candidate) {
        return passesDiagramSizeTest(candidate.box, pageWidth, pageHeight);
    });
    // The second pass runs for any orientation other than 1, for a page longer than 2000 pixels on
    // either side, or when no first-pass candidate passed the size test.
    if (orientation != 1 || std::max(pageWidth, pageHeight) > LargePageSide || !anyUsable) {
        const double windowWidth = pageWidth * WindowFraction, windowHeight = pageHeight * WindowFraction;
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                // The window origins are 0, half and all of the spare width or height. With a
                // fraction of 0.58 the spare is 0.42, so windows start at 0, 0.21 and 0.42 of the
                // page, and neighbouring windows overlap by 0.37 of it.
                const double windowX = column * 0.5 * (pageWidth - windowWidth);
                const double windowY = row * 0.5 * (pageHeight - windowHeight);
                std::vector<ChessBookRectangleCandidate> found;
                try {
                    // windowY counts from the bottom, like the boxes, so the window is converted
                    // to top-left pixels before it reaches the detector.
                    found = analyzer.detectRectangles(
                        *image, topLeftPixels(windowX, windowY, windowWidth, windowHeight, pageHeight), WindowRectangles);
                } catch (const platform::PageAnalysisError&) {
                    continue; // a window that fails is left out
                }
                for (const auto& candidate : found) {
                    const NormalizedRect& box = candidate.box;
                    // Window fractions are mapped back to page fractions. On a 1000-pixel-wide
                    // page, a window at x 210 that is 580 wide places a box with x 0.5 at (210 +
                    // 290) / 1000 = 0.5.
                    candidates.push_back({{(windowX + box.x * windowWidth) / pageWidth,
                                           (windowY + box.y * windowHeight) / pageHeight,
                                           box.width * windowWidth / pageWidth, box.height * windowHeight / pageHeight},
                                          candidate.confidence});
                }
            }
        }
    }

    // Diagrams: in diagram order, the first of overlapping candidates kept.
    sortRectangleCandidates(candidates);
    std::vector<NormalizedRect> accepted;
    Json diagrams = Json::array();
    for (const auto& candidate : candidates) {
        const NormalizedRect& box = candidate.box;
        // The size test runs again here, because window candidates and failed first-pass
        // candidates are both in the list.
        if (!passesDiagramSizeTest(box, pageWidth, pageHeight)) continue;
        // Only boxes already accepted count, so a candidate whose crop failed does not hide a
        // later candidate that overlaps it.
        if (std::any_of(accepted.begin(), accepted.end(),
                        [&](const NormalizedRect& other) { return overlapOfSmallerBox(box, other) > DuplicateOverlap; }))
            continue;
        // The pixel rectangle held within the page.
        const double left = std::max(0.0, box.x * pageWidth), bottom = std::max(0.0, box.y * pageHeight);
        const double right = std::min(pageWidth, (box.x + box.width) * pageWidth);
        const double top = std::min(pageHeight, (box.y + box.height) * pageHeight);
        // Boxes that are 8 pixels thick or less after clamping cannot be cut out, and are skipped.
        if (right - left <= MinimumCutSide || top - bottom <= MinimumCutSide) continue;
        auto png = analyzer.croppedPng(*image, topLeftPixels(left, bottom, right - left, top - bottom, pageHeight),
                                       MaximumDiagramSide);
        // A failed crop is skipped without being accepted.
        if (!png) continue;
        accepted.push_back(box);
        Json diagram = fractionsOf(box);
        diagram["imageDataUrl"] = std::string(platform::PngDataURLPrefix) + platform::base64Encode(*png);
        diagram["confidence"] = candidate.confidence;
        diagrams.push_back(std::move(diagram));
    }

    // pageWidth and pageHeight are the oriented image's, the same frame as every fraction in the
    // reply.
    return {{"pageWidth", pageWidth},  {"pageHeight", pageHeight}, {"text", text},
            {"textItems", textItems},  {"diagrams", diagrams}};
}

void handleAnalyzeChessBookPageImage(PdfContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    const std::string fileName = stringMemberOr(body, "fileName", DefaultFileName);
    // An analyzer set on the work context takes precedence over the system one.
    auto& analyzer = self.pdfWork.pageImageAnalyzer ? *self.pdfWork.pageImageAnalyzer
                                                    : platform::systemPageImageAnalyzer();
    std::shared_ptr<platform::PageImage> image;
    int orientation = 1;
    // The orientation is read only from bytes that decoded; otherwise it stays at 1.
    if (auto bytes = pageImageBytesFromDataUrl(stringMemberOr(body, "dataUrl"))) {
        image = analyzer.decode(*bytes);
        if (image) orientation = analyzer.orientation(*bytes);
    }
    // An unreadable data URL or image is answered at once, on the calling queue, and nothing is
    // queued.
    if (!image) {
        self.app.sendNativeReply(InteractivePdfReplyFunction,
                                 {{"requestId", requestId}, {"ok", false}, {"error", PageImageUnreadable}});
        return;
    }
    // The shared host is captured in the queued closure, which keeps it alive while the analysis
    // runs.
    auto keep = self.app.sharedHost();
    self.pdfWork.pageAnalysisQueue.async([keep, self, &analyzer, image, orientation, requestId, fileName] {
        analyzeBookPageImage(self, analyzer, image, orientation, requestId, fileName);
    });
}

} // namespace tavomac
