/*
 * Answers two requests on the interactive PDF: a whole page (image, text and text lines, or text
 * alone) and a region of a page rendered at its own pixel size. Both get the document through
 * currentDocument, which loads it on first use after a deferred open and keeps it in the library
 * state, and both clamp the page index into range. Requests without a requestId get no reply.
 * Every other outcome is answered through InteractivePdfReplyFunction with ok and the request
 * identifier. A page's pixel width comes from the tier its preview flags select. A region's
 * fractions and pixel sides are bounded by regionGeometry. Text-only pages are cached per index.
 * The embedded-data flag, set once from the first page text answered, decides whether later page
 * replies carry the page's content-stream text.
 */
#include "app/pdf/page_rendering.h"

#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/pdf/diagram_marker.h"
#include "app/pdf/page_recognition.h"
#include "app/pdf/page_text.h"
#include "app/pdf/pdf_opening.h"
#include "app/platform/base64.h"
#include "app/platform/pdf_document.h"
#include "app/pdf/pdf_context.h"

#include <algorithm>
#include <cmath>

namespace tavomac {

using Json = nlohmann::json;

namespace {

// Region images: the default width and the limits of both sides, in pixels.
constexpr std::int64_t RegionDefaultWidth = 1200;
// A region bitmap keeps each side between 720 and 1800 pixels, whatever the target width.
constexpr int RegionMinimumSide = 720;
constexpr int RegionMaximumSide = 1800;
// The smallest width or height of a region, as a fraction of the page.
constexpr double RegionMinimumFraction = 0.01;

// Failure replies carry only the request identifier, ok false and the error text.
void replyFailure(PdfContext self, const std::string& requestId, const char* error) {
    self.app.sendNativeReply(InteractivePdfReplyFunction, {{"requestId", requestId}, {"ok", false}, {"error", error}});
}

// The current document, loaded now after a deferred open; nothing when none
// is open or it cannot be loaded.
std::shared_ptr<platform::PdfDocument> currentDocument(PdfContext self) {
    // No URL means no PDF is open.
    if (!self.pdfLibrary.interactivePdfURL) return nullptr;
    if (!self.pdfLibrary.interactivePdfDocument) {
        auto document = platform::PdfDocument::load(*self.pdfLibrary.interactivePdfURL);
        // A document with no pages is treated as not open and is not stored, so the next request
        // tries to load it again. Callers can therefore count on at least one page.
        if (!document || document->pageCount() < 1) return nullptr;
        self.pdfLibrary.interactivePdfDocument = document;
    }
    return self.pdfLibrary.interactivePdfDocument;
}

// A missing index reads as 0, and the result is clamped to [0, pageCount − 1]. On a 10-page
// document, 12 becomes 9 and −3 becomes 0.
int limitedPageIndex(const Json& body, int pageCount) {
    const std::int64_t requested = integerMember(body, "pageIndex").value_or(0);
    return static_cast<int>(std::clamp<std::int64_t>(requested, 0, pageCount - 1));
}

std::string pngDataUrl(const std::string& png) {
    return std::string(platform::PngDataURLPrefix) + platform::base64Encode(png);
}

} // namespace

// The visual-only flag outranks the fast one; with neither flag set, the full tier is used.
const PageWidthTier& pageWidthTier(bool fastPreview, bool visualOnlyPreview) {
    if (visualOnlyPreview) return VisualOnlyTier;
    if (fastPreview) return FastPreviewTier;
    return FullTier;
}

// A target width of 0 or less, as when none is sent, uses the tier's standard width. Either way
// the result is kept within the tier's limits.
double pageImageWidth(const PageWidthTier& tier, double targetWidth) {
    const double width = targetWidth > 0 ? targetWidth : tier.standard;
    return std::clamp(width, tier.minimum, tier.maximum);
}

// x and y are clamped to the page, and each size is cut to what remains of the page but kept at
// least 0.01. For example, x 0.9 with width 0.5 gives a width fraction of 0.1.
RegionGeometry regionGeometry(double x, double y, double width, double height, std::int64_t targetWidth,
                              double pageWidth, double pageHeight) {
    RegionGeometry region;
    region.x = std::clamp(x, 0.0, 1.0);
    region.y = std::clamp(y, 0.0, 1.0);
    region.widthFraction = std::max(std::min(width, 1 - region.x), RegionMinimumFraction);
    region.heightFraction = std::max(std::min(height, 1 - region.y), RegionMinimumFraction);
    region.pixelWidth = static_cast<int>(std::clamp<std::int64_t>(targetWidth, RegionMinimumSide, RegionMaximumSide));
    // The pixel height follows the region's shape in points. On a 600 × 800 page, a region 0.5
    // wide and 0.25 high is 300 × 200 points, so 1200 pixels wide gives 800 high.
    const double exactHeight = pageHeight * region.heightFraction * region.pixelWidth /
                               (region.widthFraction * pageWidth);
    // Limited on its own: the region is stretched to fill the bitmap then.
    region.pixelHeight = static_cast<int>(
        std::clamp(std::round(exactHeight), static_cast<double>(RegionMinimumSide), static_cast<double>(RegionMaximumSide)));
    return region;
}

void handleRenderInteractivePdfPage(PdfContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    // Without a requestId the request is dropped with no reply, since there would be nothing to
    // match an answer to.
    if (!requestId) return;
    auto document = currentDocument(self);
    if (!document) return replyFailure(self, *requestId, NoInteractivePdfOpen);
    const int pageCount = document->pageCount();
    const int pageIndex = limitedPageIndex(body, pageCount);

    const bool fastPreview = booleanMember(body, "fastPreview").value_or(false);
    const bool visualOnlyPreview = booleanMember(body, "visualOnlyPreview").value_or(false);
    const bool textOnlyPreview = booleanMember(body, "textOnlyPreview").value_or(false);
    // Recognition runs only for full-tier requests that ask for it; fast and visual-only previews
    // never run it.
    const bool recognizeText =
        !visualOnlyPreview && !fastPreview && booleanMember(body, "recognizeText").value_or(false);
    const double width = pageImageWidth(pageWidthTier(fastPreview, visualOnlyPreview),
                                        realMember(body, "targetWidth").value_or(0));

    Json payload;
    if (textOnlyPreview) {
        // A cached payload is copied into payload, so the request fields added below never reach
        // the cache.
        auto cached = self.pdfLibrary.interactivePdfTextPageCache.find(pageIndex);
        if (cached != self.pdfLibrary.interactivePdfTextPageCache.end()) {
            payload = cached->second;
        } else {
            auto box = document->mediaBox(pageIndex);
            // Written as !(… > 0) so that a NaN side is also refused.
            if (!box || !(box->width > 0) || !(box->height > 0)) return replyFailure(self, *requestId, PageCannotBeShown);
            payload = {{"pageIndex", pageIndex},
                       {"pageText", document->pageText(pageIndex).value_or("")},
                       {"textItems", pdfPageTextLines(*document, pageIndex)},
                       {"pageWidth", box->width},
                       {"pageHeight", box->height},
                       {"imageDataUrl", ""},
                       {"imageWidth", 0},
                       {"imageHeight", 0}};
            // Stored before the request fields are added, so the entry can serve any later request
            // for the same page.
            self.pdfLibrary.interactivePdfTextPageCache[pageIndex] = payload;
        }
    } else {
        auto box = document->mediaBox(pageIndex);
        if (!box || !(box->width > 0) || !(box->height > 0)) return replyFailure(self, *requestId, PageCannotBeShown);
        // The height follows the media box's shape. A 1000-pixel width on a 600 × 800 box gives
        // 1333.3, rounded to 1333, and never less than 1 pixel.
        const double height = width * box->height / box->width;
        platform::PdfRenderArea area{*box, static_cast<int>(std::lround(width)),
                                     std::max(1, static_cast<int>(std::lround(height)))};
        auto bitmap = document->render(pageIndex, area);
        if (!bitmap) return replyFailure(self, *requestId, PageCannotBeShown);
        std::string pageText = visualOnlyPreview ? std::string() : document->pageText(pageIndex).value_or("");
        if (recognizeText) {
            const std::string recognized = recognizePageText(*bitmap);
            // Recognised text follows the PDF's own text after a blank line, and is added only
            // when something was read.
            if (!recognized.empty()) pageText += "\n\n" + recognized;
        }
        payload = {{"pageIndex", pageIndex},
                   {"pageText", std::move(pageText)},
                   {"textItems", visualOnlyPreview ? Json::array() : pdfPageTextLines(*document, pageIndex)},
                   {"pageWidth", box->width},
                   {"pageHeight", box->height},
                   {"imageDataUrl", pngDataUrl(bitmap->png)},
                   {"imageWidth", bitmap->width},
                   {"imageHeight", bitmap->height}};
    }

    // Added to both branches' payloads, after any caching.
    payload["requestId"] = *requestId;
    payload["ok"] = true;
    payload["fileName"] = lastPathComponent(*self.pdfLibrary.interactivePdfURL);
    payload["path"] = *self.pdfLibrary.interactivePdfURL;
    payload["pageCount"] = pageCount;
    payload["fastPreview"] = fastPreview;
    payload["visualOnlyPreview"] = visualOnlyPreview;
    payload["textOnlyPreview"] = textOnlyPreview;

    std::string encoded;
    if (!visualOnlyPreview) {
        // Decided once per open, by the first page answered with its text.
        if (!self.pdfLibrary.interactivePdfHasEmbeddedData)
            self.pdfLibrary.interactivePdfHasEmbeddedData = containsDiagramMarker(payload["pageText"].get<std::string>());
        // interactivePdfHasEmbeddedData is an optional: once set it is not checked again. While it
        // is false, each page reply gets its content-stream text. Visual-only replies never set
        // it.
        if (!*self.pdfLibrary.interactivePdfHasEmbeddedData) encoded = pdfPageContentStreamText(*document, pageIndex);
    }
    // Always present in the reply: empty for visual-only previews and once embedded data has been
    // found.
    payload["pageEncodedText"] = std::move(encoded);
    self.app.sendNativeReply(InteractivePdfReplyFunction, payload);
}

void handleRenderInteractivePdfRegion(PdfContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    if (!requestId) return;
    auto document = currentDocument(self);
    if (!document) return replyFailure(self, *requestId, NoInteractivePdfOpen);
    // Media boxes without a positive width and height are refused, and NaN sides are caught too.
    const int pageIndex = limitedPageIndex(body, document->pageCount());
    auto box = document->mediaBox(pageIndex);
    if (!box || !(box->width > 0) || !(box->height > 0)) return replyFailure(self, *requestId, RegionCannotBeRendered);

    const auto region = regionGeometry(realMember(body, "x").value_or(0), realMember(body, "y").value_or(0),
                                       realMember(body, "width").value_or(0), realMember(body, "height").value_or(0),
                                       integerMember(body, "targetWidth").value_or(RegionDefaultWidth), box->width,
                                       box->height);
    // The region from the page's top left corner, in points.
    const platform::PdfRect area{box->x + region.x * box->width, box->y + region.y * box->height,
                                 region.widthFraction * box->width, region.heightFraction * box->height};
    // Checked again in points after the region is mapped onto the media box.
    if (!(area.width > 0) || !(area.height > 0)) return replyFailure(self, *requestId, RegionCannotBeRendered);
    auto bitmap = document->render(pageIndex, {area, region.pixelWidth, region.pixelHeight});
    if (!bitmap) return replyFailure(self, *requestId, RegionCannotBeRendered);
    // A render that came back without PNG bytes is reported as an encoding failure rather than a
    // rendering one.
    if (bitmap->png.empty()) return replyFailure(self, *requestId, RegionCannotBeEncoded);
    // The reported size is the size computed by regionGeometry, not read back from the PNG.
    self.app.sendNativeReply(InteractivePdfReplyFunction, {{"requestId", *requestId},
                                                           {"ok", true},
                                                           {"pageIndex", pageIndex},
                                                           {"imageDataUrl", pngDataUrl(bitmap->png)},
                                                           {"imageWidth", region.pixelWidth},
                                                           {"imageHeight", region.pixelHeight},
                                                           {"highResolutionRegion", true}});
}

} // namespace tavomac
