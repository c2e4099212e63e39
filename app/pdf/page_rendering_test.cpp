// Page and region images of the current document: widths by tier, PNG sizes
// read back from the images, the text-only cache and the marker decision.
#include "app/pdf/page_rendering.h"
#include "app/pdf/pdf_test_support.h"
#include "app/platform/base64.h"
#include "app/tests/png_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::PdfLibraryPage;

// The text that the marked document hides on its second page; a page text containing it is treated
// as carrying a marker.
constexpr const char* Marker = "TAVOMAC_DIAGRAM|1|8/8/8/8/8/8/8/8 w - - 0 1|11.3930|10.9278|30.9098|21.8556||";

// The pixel size that a data URL's PNG announces in its header.
std::pair<int, int> pngSize(const json& reply) {
    const std::string url = reply.value("imageDataUrl", "");
    // Anything other than a PNG data URL, including a missing field, reads as size 0 by 0.
    if (!url.starts_with(platform::PngDataURLPrefix)) return {0, 0};
    auto bytes = platform::dataURLBytes(url);
    // Bytes 1 to 3 of the PNG signature spell PNG, and the IHDR width and height sit at bytes 16
    // and 20, so 24 bytes are needed to read both.
    if (!bytes || bytes->size() < 24 || (*bytes)[1] != 'P' || (*bytes)[2] != 'N' || (*bytes)[3] != 'G') return {0, 0};
    // Reads four bytes as a big-endian number, the order PNG uses.
    auto word = [&](std::size_t at) {
        return int((*bytes)[at]) << 24 | int((*bytes)[at + 1]) << 16 | int((*bytes)[at + 2]) << 8 | int((*bytes)[at + 3]);
    };
    return {word(16), word(20)};
}

// Fast with target 5000 is held to the fast maximum 2400. Both flags pick visual-only and its
// standard 720 when there is no target, and a negative target counts as none.
TEST(PageWidthTiers, TheTierAndItsLimitsGiveTheImageWidth) {
    struct Case { const char* label; bool fast, visualOnly; double target, width; };
    const Case cases[] = {
        {"fast, too wide", true, false, 5000, 2400},
        {"visual-only, too narrow", false, true, 100, 520},
        {"full, no target", false, false, 0, 2400},
        {"full, negative target", false, false, -50, 2400},
        {"both flags: visual-only", true, true, 0, 720},
        {"fast default", true, false, 0, 1800},
        {"full within", false, false, 2000.5, 2000.5},
        {"full, too wide", false, false, 9000, 3200},
        {"fast, too narrow", true, false, 1, 1400},
        {"visual-only, too wide", false, true, 1000, 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(pageImageWidth(pageWidthTier(c.fast, c.visualOnly), c.target), c.width);
    }
}

// The expectations hold each pixel side within 720 to 1800 on its own, so the shape can change: a
// 2:1 region at 1200 wide would be 600 high, and it is raised to 720.
TEST(RegionGeometry, FractionsAndSidesAreLimitedOnTheirOwn) {
    struct Case { const char* label; double x, y, w, h; std::int64_t target; double wf, hf; int pw, ph; };
    // On a 595.28 by 841.89 point page, at the right edge only 0.1 is left from 0.9; 0.1 of each
    // side is 59.5 by 84.2 points, so 1200 wide gives 1697 high. A target of 100 becomes 720, and
    // 0.5 by 0.9 would then be 1833 high, held to 1800. Off the page, x at -2 keeps the full width
    // and y at 3 is expected to leave a height of only 0.01.
    const Case cases[] = {
        {"square", 0.1, 0.1, 0.2, 0.2 * 595.28 / 841.89, 1200, 0.2, 0.2 * 595.28 / 841.89, 1200, 1200},
        {"twice as wide as high", 0.1, 0.1, 0.4, 0.2 * 595.28 / 841.89, 1200, 0.4, 0.2 * 595.28 / 841.89, 1200, 720},
        {"cut at the right edge", 0.9, 0, 0.5, 0.1, 1200, 0.1, 0.1, 1200, 1697},
        {"widened to 1 %", 0, 0, 0, 0, 1200, 0.01, 0.01, 1200, 1697},
        {"outside the page", -2, 3, 1, 1, 1200, 1, 0.01, 1200, 720},
        {"narrow target", 0, 0, 0.5, 0.9, 100, 0.5, 0.9, 720, 1800},
        {"wide target", 0, 0, 0.5, 0.1, 5000, 0.5, 0.1, 1800, 720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto region = regionGeometry(c.x, c.y, c.w, c.h, c.target, 595.28, 841.89);
        EXPECT_DOUBLE_EQ(region.widthFraction, c.wf);
        EXPECT_DOUBLE_EQ(region.heightFraction, c.hf);
        EXPECT_EQ(region.pixelWidth, c.pw);
        EXPECT_EQ(region.pixelHeight, c.ph);
    }
}

// Twelve pages, each with a single line "Page N" at point (72, 100); later tests expect the page
// size 595.28 by 841.89.
struct Rendering : PdfLibraryPage {
    fs::path twelve = elsewhere / "douze.pdf";
    Rendering() {
        std::vector<testing::PdfPageLines> pages;
        for (int i = 0; i < 12; ++i) pages.push_back({{72, 100, "Page " + std::to_string(i + 1)}});
        testing::writePdf(twelve, pages);
    }
    // Every rendering test opens first; opening again resets the marker decision and the text
    // cache.
    void open(const fs::path& file) {
        ASSERT_EQ(request("openStoredInteractivePdf", {{"path", file.string()}})["ok"], true);
    }
};

TEST_F(Rendering, NothingRendersBeforeADocumentIsOpen) {
    const json none = {{"requestId", "r"}, {"ok", false}, {"error", "Aucun PDF vivant n’est ouvert."}};
    EXPECT_EQ(request("renderInteractivePdfPage"), none);
    EXPECT_EQ(request("renderInteractivePdfRegion"), none);
    // Sent without the requestId that request() adds, the same action gets no reply at all.
    EXPECT_TRUE(post({{"action", "renderInteractivePdfPage"}}).empty());
}

TEST_F(Rendering, PageImagesHaveTheTierWidthAndThePageShape) {
    open(twelve);
    struct Case { const char* label; json request; int pageIndex, width; };
    // The page index is held within 0 to 11: -3 gives 0 and 999 the last page. 4.7 is cut to 4,
    // and a string is not read as a number and gives 0.
    const std::vector<Case> cases = {
        {"full", json::object(), 0, 2400},
        {"fast, too wide", {{"fastPreview", true}, {"targetWidth", 5000}}, 0, 2400},
        {"visual-only, too narrow", {{"visualOnlyPreview", true}, {"targetWidth", 100}, {"pageIndex", -3}}, 0, 520},
        {"last page", {{"pageIndex", 999}, {"visualOnlyPreview", true}}, 11, 720},
        {"a fraction of a page index", {{"pageIndex", 4.7}, {"visualOnlyPreview", true}}, 4, 720},
        {"a page index that is no number", {{"pageIndex", "5"}, {"visualOnlyPreview", true}}, 0, 720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const json reply = request("renderInteractivePdfPage", c.request);
        ASSERT_EQ(reply["ok"], true) << reply;
        EXPECT_EQ(reply["pageIndex"], c.pageIndex);
        EXPECT_EQ(reply["pageCount"], 12);
        // The height keeps the page's shape: 2400 wide gives 2400 · 841.89 / 595.28, rounded to
        // 3394.
        const int height = static_cast<int>(std::lround(c.width * 841.89 / 595.28));
        EXPECT_EQ(reply["imageWidth"], c.width);
        EXPECT_EQ(reply["imageHeight"], height);
        // The reply's size must also match what the PNG header itself says.
        EXPECT_EQ(pngSize(reply), std::make_pair(c.width, height));
        EXPECT_EQ(reply["fileName"], "douze.pdf");
        EXPECT_EQ(reply["path"], twelve.string());
        EXPECT_DOUBLE_EQ(reply["pageWidth"].get<double>(), 595.28);
        EXPECT_DOUBLE_EQ(reply["pageHeight"].get<double>(), 841.89);
    }
}

TEST_F(Rendering, VisualOnlyAnswersCarryNoTextAndDecideNothing) {
    open(twelve);
    const json visual = request("renderInteractivePdfPage", {{"visualOnlyPreview", true}, {"pageIndex", 2}});
    EXPECT_EQ(visual["pageText"], "");
    EXPECT_EQ(visual["pageEncodedText"], "");
    EXPECT_EQ(visual["textItems"], json::array());
    EXPECT_EQ(visual["visualOnlyPreview"], true);
    EXPECT_EQ(visual["fastPreview"], false);
    EXPECT_EQ(visual["textOnlyPreview"], false);
    // A visual-only answer leaves the marker decision undecided.
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfHasEmbeddedData, std::nullopt);

    // The first answer with text, without a marker, decides "false": raw
    // content goes along from then on.
    // The recognised text follows the extracted text after an empty line.
    const json full = request("renderInteractivePdfPage", {{"pageIndex", 2}, {"recognizeText", true}});
    const std::string pageText = full["pageText"];
    EXPECT_TRUE(pageText.starts_with("Page 3\n\n")) << pageText;
    EXPECT_NE(pageText.find("Page 3", 8), std::string::npos) << pageText;
    EXPECT_EQ(full["textItems"].size(), 1u);
    // Tj is the PDF operator that shows text, so finding "(Page 3)Tj" proves the raw content
    // stream was sent.
    EXPECT_NE(full["pageEncodedText"].get<std::string>().find("(Page 3)Tj"), std::string::npos);
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfHasEmbeddedData, std::optional<bool>(false));
}

TEST_F(Rendering, TheMarkerDecisionIsTakenOncePerOpen) {
    const fs::path marked = elsewhere / "marques.pdf";
    // Page 0 has plain text only; page 1 also has a hidden line holding the marker.
    testing::writePdf(marked, {{{72, 100, "Sans marque"}}, {{72, 100, "Diagramme"}, testing::hiddenMarkerLine(Marker)}});
    open(marked);
    // First answered page has no marker: false, and the page with a marker
    // still carries its raw content.
    EXPECT_NE(request("renderInteractivePdfPage", {{"textOnlyPreview", true}})["pageEncodedText"], "");
    // The marker shows in this fast preview's text, yet raw content is still sent because the
    // decision is already false.
    const json second = request("renderInteractivePdfPage", {{"pageIndex", 1}, {"fastPreview", true}});
    EXPECT_NE(second["pageText"].get<std::string>().find(Marker), std::string::npos);
    EXPECT_NE(second["pageEncodedText"], "");

    // Opened again, the page with the marker comes first: true, no raw content.
    open(marked);
    EXPECT_EQ(request("renderInteractivePdfPage", {{"pageIndex", 1}, {"textOnlyPreview", true}})["pageEncodedText"], "");
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfHasEmbeddedData, std::optional<bool>(true));
    // Once the decision is true, even the page without a marker gets no raw content.
    EXPECT_EQ(request("renderInteractivePdfPage", {{"pageIndex", 0}})["pageEncodedText"], "");
}

TEST_F(Rendering, TextOnlyAnswersAreCachedUntilTheNextOpen) {
    open(twelve);
    // A text-only answer carries no image, and its text part is stored under its page index.
    const json first = request("renderInteractivePdfPage", {{"textOnlyPreview", true}, {"pageIndex", 5}});
    EXPECT_EQ(first["pageText"], "Page 6");
    EXPECT_EQ(first["imageDataUrl"], "");
    EXPECT_EQ(first["imageWidth"], 0);
    EXPECT_EQ(first["imageHeight"], 0);
    EXPECT_EQ(first["textOnlyPreview"], true);
    ASSERT_EQ(app.delegate->pdfLibrary.interactivePdfTextPageCache.count(5), 1u);
    // The cached part is what the next answer uses.
    app.delegate->pdfLibrary.interactivePdfTextPageCache[5]["pageText"] = "depuis le cache";
    EXPECT_EQ(request("renderInteractivePdfPage", {{"textOnlyPreview", true}, {"pageIndex", 5}})["pageText"], "depuis le cache");
    // Opening the same file again empties the cache, so the edited text is gone and the page text
    // is read afresh.
    open(twelve);
    EXPECT_TRUE(app.delegate->pdfLibrary.interactivePdfTextPageCache.empty());
    EXPECT_EQ(request("renderInteractivePdfPage", {{"textOnlyPreview", true}, {"pageIndex", 5}})["pageText"], "Page 6");
}

TEST_F(Rendering, RegionsAreRenderedAtTheirLimitedSize) {
    open(twelve);
    const double square = 0.2 * 595.28 / 841.89;
    // Index 20 is held to the last page, 11, and with no target the region is 1200 pixels wide.
    const json squareReply = request("renderInteractivePdfRegion", {{"x", 0.1}, {"y", 0.1}, {"width", 0.2}, {"height", square},
                                                               {"pageIndex", 20}});
    ASSERT_EQ(squareReply["ok"], true) << squareReply;
    EXPECT_EQ(squareReply["pageIndex"], 11);
    EXPECT_EQ(squareReply["highResolutionRegion"], true);
    EXPECT_EQ(squareReply["imageWidth"], 1200);
    EXPECT_EQ(squareReply["imageHeight"], 1200);
    EXPECT_EQ(pngSize(squareReply), std::make_pair(1200, 1200));
    const json wide = request("renderInteractivePdfRegion", {{"x", 0.1}, {"y", 0.1}, {"width", 0.4}, {"height", square},
                                                        {"targetWidth", 1200}});
    // As a 2:1 region this would be 1200 by 600; the height is raised to 720.
    EXPECT_EQ(pngSize(wide), std::make_pair(1200, 720));
    EXPECT_EQ(wide["imageHeight"], 720);
}

// The pixels of a reply's image.
std::optional<testing::RgbPixels> pixelsOf(const json& reply) {
    auto bytes = platform::dataURLBytes(reply.value("imageDataUrl", ""));
    if (!bytes) return std::nullopt;
    return testing::decodePng(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// The colour type of a reply's PNG (0 grey, 2 RGB), from its header.
int pngColourType(const json& reply) {
    auto bytes = platform::dataURLBytes(reply.value("imageDataUrl", ""));
    // Byte 25 is the IHDR colour type field; a missing or too short image gives -1.
    return bytes && bytes->size() > 25 ? (*bytes)[25] : -1;
}

TEST_F(Rendering, ImagesDecodeToThePageColours) {
    // Full blocks (U+2588): red and blue on the first page, black and grey on
    // the second. A swap of red and blue, a lost channel or a shifted row
    // shows in the pixels read back; grey pages are written as greyscale.
    const fs::path blocks = elsewhere / "blocs.pdf";
    platform::PdfWriter::TextStyle red, blue, black, grey;
    red.size = blue.size = black.size = grey.size = 200;
    red.color = {1, 0, 0};
    blue.color = {0, 0, 1};
    grey.color = {0.5, 0.5, 0.5};
    testing::writePdf(blocks, {{{100, 300, "\u2588", red}, {100, 700, "\u2588", blue}},
                               {{100, 300, "\u2588", black}, {100, 700, "\u2588", grey}}});
    open(blocks);
    using Rgb = std::array<std::uint8_t, 3>;
    const Rgb white{255, 255, 255}, pureRed{255, 0, 0}, pureBlue{0, 0, 255}, pureBlack{0, 0, 0};
    // Maps page points to pixels of the 720-wide visual-only image: (160, 240) lands on pixel
    // (193, 290).
    const double scale = 720 / 595.28;

    struct Case { int pageIndex, colourType; Rgb upper, lower; };
    // Grey 0.5 scales to 127.5, which rounds to 128. The grey page must come back as greyscale
    // (type 0) and the coloured page as RGB (type 2).
    const Case cases[] = {{0, 2, pureRed, pureBlue}, {1, 0, pureBlack, {128, 128, 128}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageIndex);
        const json page = request("renderInteractivePdfPage", {{"visualOnlyPreview", true}, {"pageIndex", c.pageIndex}});
        EXPECT_EQ(pngColourType(page), c.colourType);
        const auto image = pixelsOf(page);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 720);
        ASSERT_EQ(image->height, page["imageHeight"]);
        auto pixel = [&](double x, double y) { return image->at(int(x * scale), int(y * scale)); };
        EXPECT_EQ(pixel(0, 0), white);
        EXPECT_EQ(pixel(590, 835), white);
        EXPECT_EQ(pixel(160, 240), c.upper);
        EXPECT_EQ(pixel(160, 640), c.lower);
        EXPECT_EQ(pixel(400, 240), white);
    }

    // A region inside the red block is red all over.
    const json region = request("renderInteractivePdfRegion", {{"x", 130 / 595.28}, {"y", 200 / 841.89},
                                                               {"width", 60 / 595.28}, {"height", 60 / 841.89}});
    const auto inside = pixelsOf(region);
    ASSERT_TRUE(inside);
    ASSERT_EQ(inside->width, 1200);
    ASSERT_EQ(inside->height, 1200);
    int notRed = 0;
    for (int y = 0; y < inside->height; ++y)
        for (int x = 0; x < inside->width; ++x) notRed += inside->at(x, y) != pureRed;
    EXPECT_EQ(notRed, 0);
}

TEST_F(Rendering, APageTooTallForABitmapIsRefused) {
    const fs::path tall = elsewhere / "rouleau.pdf";
    // At the full tier's 2400 pixels, a 14400-point page would be about 58057 pixels high, and it
    // is refused. At the visual-only 720 it would be about 17417 pixels, and it is accepted.
    testing::writePdf(tall, {{{72, 100, "Rouleau"}}}, 595.28, 14400);
    open(tall);
    EXPECT_EQ(request("renderInteractivePdfPage"),
              (json{{"requestId", "r"}, {"ok", false}, {"error", "Cette page du PDF ne peut pas être affichée."}}));
    // Its text still comes, and a narrow preview fits.
    EXPECT_EQ(request("renderInteractivePdfPage", {{"textOnlyPreview", true}})["pageText"], "Rouleau");
    EXPECT_EQ(request("renderInteractivePdfPage", {{"visualOnlyPreview", true}})["ok"], true);
}

} // namespace
} // namespace tavomac
