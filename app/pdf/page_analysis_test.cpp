// Page-image analysis: the passes, windows, size test, duplicate rule, crops
// and orders over scripted observations; decoding failures; and the real
// recogniser and board detector on a page drawn here.
#include "app/pdf/page_analysis.h"

#include "app/pdf/page_recognition.h"
#include "app/pdf/pdf_test_support.h"
#include "app/platform/base64.h"
#include "app/platform/pdf_canvas.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <map>
#include <mutex>

namespace tavomac {
namespace {

using json = nlohmann::json;
using platform::PixelRect;

// A page image that has only the scripted width and height, with no pixels.
struct ScriptedImage final : platform::PageImage {
    ScriptedImage(int w, int h) : w(w), h(h) {}
    int width() const override { return w; }
    int height() const override { return h; }
    int w, h;
};

// Answers what the test scripted and records what the analysis asked.
struct ScriptedAnalyzer final : platform::PageImageAnalyzer {
    // By default the page is stored at 1200 × 1700 with orientation 1, which oriented returns
    // unchanged.
    int storedWidth = 1200, storedHeight = 1700, exifOrientation = 1;
    // textFails makes recognizeText throw a PageAnalysisError, which ends the first pass.
    // windowsFail makes every window call throw.
    bool textFails = false, windowsFail = false;
    std::vector<platform::TextObservation> text;
    std::vector<ChessBookRectangleCandidate> page;
    // Rectangles of the window whose index (0 to 8) is the key.
    std::map<int, std::vector<ChessBookRectangleCandidate>> windows;

    // Guards windowsAsked and crops, which detectRectangles and croppedPng change only while
    // holding it.
    std::mutex mutex;
    std::vector<PixelRect> windowsAsked;
    std::vector<std::pair<PixelRect, int>> crops;

    // Only the exact bytes "image" decode, so a data URL with any other payload decodes to
    // nothing.
    std::shared_ptr<platform::PageImage> decode(const std::string& bytes) override {
        if (bytes != "image") return nullptr;
        return std::make_shared<ScriptedImage>(storedWidth, storedHeight);
    }
    int orientation(const std::string&) override { return exifOrientation; }
    // Orientations 5 to 8 are quarter turns and swap the sides. 1 to 4 keep the stored image, so
    // its size is unchanged.
    std::shared_ptr<platform::PageImage> oriented(const std::shared_ptr<platform::PageImage>& image, int o) override {
        if (o >= 5) return std::make_shared<ScriptedImage>(image->height(), image->width());
        return image;
    }
    std::vector<platform::TextObservation> recognizeText(const platform::PageImage&,
                                                         const platform::TextRecognitionSettings& settings) override {
        // Every text recognition on an analysed page must ask for lines at least 0.008 of the page
        // high.
        EXPECT_DOUBLE_EQ(settings.minimumTextHeight, 0.008);
        if (textFails) throw platform::PageAnalysisError("panne du modèle");
        return text;
    }
    std::vector<ChessBookRectangleCandidate> detectRectangles(const platform::PageImage& image, const PixelRect& area,
                                                              const platform::RectangleDetectionSettings& s) override {
        // A full-page call is told apart from a window call by an area covering the whole image.
        // It must ask for up to 32 observations of at least 0.07 of the page.
        if (area.width == image.width() && area.height == image.height()) {
            EXPECT_EQ(s.maximumObservations, 32);
            EXPECT_DOUBLE_EQ(s.minimumSize, 0.07);
            return page;
        }
        // Window calls must ask for up to 16 observations with confidence at least 0.18.
        EXPECT_EQ(s.maximumObservations, 16);
        EXPECT_DOUBLE_EQ(s.minimumConfidence, 0.18);
        std::lock_guard lock(mutex);
        windowsAsked.push_back(area);
        if (windowsFail) throw platform::PageAnalysisError("fenêtre");
        // A window's key is the number of window calls received before it. So windows[4] answers
        // the fifth call, which is the centre window only when windows are asked in row order from
        // the bottom left.
        auto found = windows.find(static_cast<int>(windowsAsked.size()) - 1);
        return found == windows.end() ? std::vector<ChessBookRectangleCandidate>{} : found->second;
    }
    std::optional<std::string> croppedPng(const platform::PageImage&, const PixelRect& area, int maximumSide) override {
        std::lock_guard lock(mutex);
        crops.emplace_back(area, maximumSide);
        // Crops come back as "png1", "png2" and so on, in the order they were asked, so a reply's
        // image shows which crop it got.
        return "png" + std::to_string(crops.size());
    }
};

// A candidate from pixel values on a page of `pageWidth` × `pageHeight`,
// the rectangle given from the top left corner.
ChessBookRectangleCandidate pixelBox(double left, double top, double width, double height, double pageWidth,
                                     double pageHeight, float confidence = 0.9f) {
    // Converts a rectangle given from the top left into fractions measured from the bottom left.
    // For example, top 250 and height 600 on a 1700-pixel page give y = 1 − 850 / 1700 = 0.5.
    return {{left / pageWidth, 1 - (top + height) / pageHeight, width / pageWidth, height / pageHeight}, confidence};
}

// Allows one pixel of difference per field, for rounding when fractions are turned back into
// pixels.
bool samePixels(const PixelRect& a, const PixelRect& b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(a.width - b.width) <= 1 &&
           std::abs(a.height - b.height) <= 1;
}

struct PageAnalysis : testing::PdfLibraryPage {
    ScriptedAnalyzer analyzer;
    // Routes the app's page analysis to the scripted analyzer for every request in these tests.
    PageAnalysis() { app.delegate->pdfWork.pageImageAnalyzer = &analyzer; }
    // Sends a request with file name p12.jpg; by default its data URL carries the bytes "image",
    // the only bytes ScriptedAnalyzer decodes.
    json analyze(const std::string& dataUrl = "data:image/png;base64," + platform::base64Encode(std::string("image"))) {
        return request("analyzeChessBookPageImage", {{"dataUrl", dataUrl}, {"fileName", "p12.jpg"}});
    }
};

// A 600 × 600 box passes the size test (shorter side 600 ≥ 220, ratio 1), so the first pass is
// conclusive and no window is asked.
TEST_F(PageAnalysis, AnUprightPageWithABoardFoundAtOnceNeedsNoWindows) {
    analyzer.page = {pixelBox(300, 250, 600, 600, 1200, 1700)};
    const json reply = analyze();
    ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
    EXPECT_EQ(reply["fileName"], "p12.jpg");
    EXPECT_EQ(reply["pageWidth"], 1200);
    EXPECT_EQ(reply["pageHeight"], 1700);
    EXPECT_TRUE(analyzer.windowsAsked.empty());
    ASSERT_EQ(reply["diagrams"].size(), 1u);
    const json& diagram = reply["diagrams"][0];
    EXPECT_DOUBLE_EQ(diagram["width"].get<double>(), 0.5);
    // Reply boxes are measured from the page's top left. The candidate at y 0.5 from the bottom
    // comes back as top 250 / 1700, and its height as 600 / 1700 ≈ 0.353.
    EXPECT_NEAR(diagram["height"].get<double>(), 0.353, 0.001);
    EXPECT_NEAR(diagram["left"].get<double>(), 0.25, 1e-9);
    EXPECT_NEAR(diagram["top"].get<double>(), 250.0 / 1700, 1e-9);
    EXPECT_NEAR(diagram["confidence"].get<double>(), 0.9, 1e-6);
    EXPECT_EQ(diagram["imageDataUrl"], "data:image/png;base64," + platform::base64Encode(std::string("png1")));
    ASSERT_EQ(analyzer.crops.size(), 1u);
    // The crop is asked in top-left pixel coordinates, the same rectangle the box was drawn from,
    // with 1400 as the largest side.
    EXPECT_TRUE(samePixels(analyzer.crops[0].first, {300, 250, 600, 600}));
    EXPECT_EQ(analyzer.crops[0].second, 1400);
}

// The cases show that windows run for a page turned by its orientation, for a page as large as
// 2480 × 3508 and when no box passes the size test, even if a board was found.
TEST_F(PageAnalysis, WhenTheSecondPassRunsItLooksAtNineWindowsFromTheBottomLeft) {
    struct Case {
        const char* label;
        int width, height, orientation;
        bool boardFound;
        bool windows;
    } cases[] = {
        {"upright with a board", 1200, 1700, 1, true, false},
        {"turned by the camera", 1200, 1700, 6, true, true},
        {"large scan", 2480, 3508, 1, true, true},
        {"no usable board", 1200, 1700, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        analyzer.windowsAsked.clear();
        analyzer.storedWidth = c.width;
        analyzer.storedHeight = c.height;
        analyzer.exifOrientation = c.orientation;
        const bool turned = c.orientation >= 5;
        // Turned orientations swap the page's sides, and the boxes are scripted on the turned
        // page.
        const double pageWidth = turned ? c.height : c.width, pageHeight = turned ? c.width : c.height;
        analyzer.page = {c.boardFound ? pixelBox(100, 100, 600, 600, pageWidth, pageHeight)
                                      : pixelBox(100, 100, 200, 200, pageWidth, pageHeight)};
        const json reply = analyze();
        ASSERT_EQ(reply.value("ok", false), true);
        EXPECT_EQ(reply["pageWidth"], pageWidth);
        EXPECT_EQ(reply["pageHeight"], pageHeight);
        if (!c.windows) {
            EXPECT_TRUE(analyzer.windowsAsked.empty());
            continue;
        }
        ASSERT_EQ(analyzer.windowsAsked.size(), 9u);
        // Each window covers 58 % of each side, and windows step by half the leftover. On a
        // 1200-wide page w = 696, the leftover is 504 and the columns start at 0, 252 and 504.
        const double w = pageWidth * 0.58, h = pageHeight * 0.58;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const double x = column * 0.5 * (pageWidth - w), y = row * 0.5 * (pageHeight - h);
                // Windows are listed with y from the bottom, but areas are asked from the top. On
                // a 1700-high page h = 986, and row 0 has top 1700 − 0 − 986 = 714, so window 0 is
                // the bottom-left one.
                const PixelRect expected{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(pageHeight - y - h)),
                                         static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h))};
                EXPECT_TRUE(samePixels(analyzer.windowsAsked[row * 3 + column], expected)) << row << " " << column;
            }
    }
    // EXIF 6 on a stored 1200 × 1700 image gives a 1700 × 1200 page.
    analyzer.exifOrientation = 6;
    analyzer.storedWidth = 1200;
    analyzer.storedHeight = 1700;
    const json turned = analyze();
    EXPECT_EQ(turned["pageWidth"], 1700);
    EXPECT_EQ(turned["pageHeight"], 1200);
}

TEST_F(PageAnalysis, WindowFindingsAreMappedBackAndDuplicatesKeepTheFirstInDiagramOrder) {
    // Nothing in the first pass; the bottom-left window (index 0) and the
    // centre window (index 4) see boards.
    const double pageWidth = 1200, pageHeight = 1700;
    // The same window size as the analysis uses; window fractions are relative to this size and
    // are mapped to the page as cx + fraction × w.
    const double w = pageWidth * 0.58, h = pageHeight * 0.58;
    // An empty first pass forces the nine windows.
    analyzer.page = {};
    // A board in the bottom-left window at its own fractions.
    analyzer.windows[0] = {{{0.1, 0.1, 400 / w, 400 / h}, 0.5f}};
    // The same board seen by the centre window, slightly shifted; another
    // board above it, clearly apart.
    const double cx = 0.5 * (pageWidth - w), cy = 0.5 * (pageHeight - h);
    // Where the window-0 board lands on the page in pixels from the bottom left: 0.1 × 696 = 69.6
    // across, 0.1 × 986 = 98.6 up.
    const double boardX = 0.1 * w, boardY = 0.1 * h;
    analyzer.windows[4] = {{{(boardX + 10 - cx) / w, (boardY + 10 - cy) / h, 400 / w, 400 / h}, 0.8f},
                           {{(200 - cx) / w, (1100 - cy) / h, 300 / w, 300 / h}, 0.4f}};
    // The two sightings of the first board overlap by 390² / 400² ≈ 0.95 of the smaller box, well
    // above the duplicate cut, so only one of them is kept. The 300 × 300 board at (200, 1100)
    // overlaps neither.
    const json reply = analyze();
    ASSERT_EQ(reply.value("ok", false), true);
    const json& diagrams = reply["diagrams"];
    ASSERT_EQ(diagrams.size(), 2u) << diagrams.dump();
    // The upper board first; the duplicate keeps the window-0 sighting, which
    // is higher on the page by nothing and left of the other by 10 pixels.
    EXPECT_NEAR(diagrams[0]["top"].get<double>(), 1 - 1400.0 / pageHeight, 1e-6);
    EXPECT_NEAR(diagrams[1]["left"].get<double>(), boardX / pageWidth, 1e-6);
    // The window-0 sighting is kept with confidence 0.5, not the 0.8 seen by window 4, so the
    // higher confidence does not decide between duplicates.
    EXPECT_NEAR(diagrams[1]["confidence"].get<double>(), 0.5, 1e-6);

    struct Overlap {
        NormalizedRect a, b;
        double expected;
    } overlaps[] = {
        {{0, 0, 1, 1}, {0.5, 0, 1, 1}, 0.5},
        {{0, 0, 0.2, 0.2}, {0, 0, 1, 1}, 1.0},
        {{0, 0, 0.1, 0.1}, {0.2, 0.2, 0.1, 0.1}, 0.0},
    };
    // Overlap is the intersection over the smaller area. Half-overlapping unit boxes give 0.5, a
    // box inside another gives 1, and disjoint boxes give 0.
    for (const auto& o : overlaps) EXPECT_NEAR(overlapOfSmallerBox(o.a, o.b), o.expected, 1e-9);
}

// Two 400-pixel boxes shifted by s overlap (400 − s) / 400. One diagram means the second box was
// dropped, so the cut lies between 0.7175 and 0.7225.
TEST_F(PageAnalysis, TheDuplicateRuleCutsAtSeventyTwoPercent) {
    struct Case {
        double shift; // of the second box, in pixels to the right
        std::size_t diagrams;
    } cases[] = {{50, 1}, {100, 1}, {111, 1}, {113, 2}, {200, 2}};
    // Boxes of 400 × 400 pixels: overlaps 87.5 %, 75 %, 72.25 %, 71.75 %, 50 %.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        analyzer.page = {pixelBox(100, 100, 400, 400, 1200, 1700), pixelBox(100 + c.shift, 100, 400, 400, 1200, 1700)};
        EXPECT_EQ(analyze()["diagrams"].size(), c.diagrams);
    }
}

TEST(DiagramSizeTest, ShorterSideAndSquareness) {
    struct Case {
        double width, height;
        bool passes;
    } cases[] = {{230, 300, true}, {300, 500, false}, {200, 200, false}, {220, 220, true}, {219, 219, false},
                 {700, 1000, true}, {699, 1000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // On a 1000 × 1000 page, 220 passes and 219 fails, and a ratio of 0.7 (700 × 1000) passes
        // while 0.699 fails, so both bounds are inclusive. 300 × 500 fails on its ratio of 0.6.
        EXPECT_EQ(passesDiagramSizeTest({0.1, 0.1, c.width / 1000, c.height / 1000}, 1000, 1000), c.passes);
    }
}

TEST_F(PageAnalysis, TextLinesComeInReadingOrderWithTopLeftBoxes) {
    auto line = [](double x, double y, const char* text, double confidence) {
        // Boxes are fractions from the bottom left, 0.3 wide and 0.02 high.
        return platform::TextObservation{{x, y, 0.3, 0.02}, std::string(text), confidence};
    };
    // "gauche" at y 0.805 and "droite" at 0.80 count as one row and come left to right. "titre",
    // highest at 0.90, comes first. The observation without text is left out of both text and
    // textItems.
    analyzer.text = {line(0.5, 0.80, "droite", 0.9), line(0.1, 0.90, "titre", 0.8),
                     platform::TextObservation{{0.1, 0.5, 0.1, 0.1}, std::nullopt, 0.1},
                     line(0.1, 0.805, "gauche", 0.7)};
    const json reply = analyze();
    ASSERT_EQ(reply.value("ok", false), true);
    EXPECT_EQ(reply["text"], "titre\ngauche\ndroite");
    ASSERT_EQ(reply["textItems"].size(), 3u);
    const json& first = reply["textItems"][0];
    EXPECT_EQ(first["text"], "titre");
    EXPECT_NEAR(first["confidence"].get<double>(), 0.8, 1e-9);
    EXPECT_NEAR(first["left"].get<double>(), 0.1, 1e-9);
    // The top is measured from the page top: 1 − (0.90 + 0.02) = 0.08.
    EXPECT_NEAR(first["top"].get<double>(), 1 - 0.92, 1e-9);
    EXPECT_NEAR(first["width"].get<double>(), 0.3, 1e-9);
    EXPECT_NEAR(first["height"].get<double>(), 0.02, 1e-9);
}

TEST_F(PageAnalysis, FailuresAndEmptyPages) {
    // With nothing scripted, every field is still present, with empty text and empty arrays. The
    // "r" request identifier comes from the fixture's request helper.
    const json empty = analyze();
    EXPECT_EQ(empty, (json{{"requestId", "r"}, {"ok", true}, {"fileName", "p12.jpg"}, {"pageWidth", 1200},
                           {"pageHeight", 1700}, {"text", ""}, {"textItems", json::array()}, {"diagrams", json::array()}}));

    // Windows that fail are left out.
    analyzer.windowsFail = true;
    // Here the first pass is empty, so all nine windows run and throw, yet the reply still
    // succeeds.
    EXPECT_EQ(analyze().value("ok", false), true);

    // A first-pass failure turns into the whole reply: the prefix followed by the error's message,
    // with no file name.
    analyzer.textFails = true;
    EXPECT_EQ(analyze(), (json{{"requestId", "r"}, {"ok", false}, {"error", "Analyse de la page impossible : panne du modèle"}}));

    // A default file name, and a missing request identifier answered as "".
    analyzer.textFails = false;
    // Only what follows the first comma is read, so the "x," prefix decodes the same as a full
    // data URL.
    const json unnamed = reply({{"action", "analyzeChessBookPageImage"},
                                {"dataUrl", "x," + platform::base64Encode(std::string("image"))}});
    EXPECT_EQ(unnamed["requestId"], "");
    EXPECT_EQ(unnamed["fileName"], "Page de livre");
}

TEST(PageImageDataUrl, BytesAfterTheFirstCommaWithStrayCharactersIgnored) {
    // The newline and the "*" are outside the base64 alphabet and are skipped.
    EXPECT_EQ(pageImageBytesFromDataUrl("data:image/png;base64,aW1h\nZ2U=").value_or("?"), "image");
    EXPECT_EQ(pageImageBytesFromDataUrl(",aW1h*Z2U=").value_or("?"), "image");
    EXPECT_FALSE(pageImageBytesFromDataUrl("aW1hZ2U="));
    // Six base64 characters without padding decode to nothing.
    EXPECT_FALSE(pageImageBytesFromDataUrl("data:,aW1hZ2"));
}

// ---- The real libraries ----------------------------------------------------------

// A page of `width` × `height` pixels: a board of eight by eight squares with
// a frame at (boardLeft, boardTop), and lines of French text above and below.
std::string drawnPage(int width, int height, double boardLeft, double boardTop, double boardSize) {
    // Canvas coordinates run from the top left, so the title is near the top and the caption under
    // the board.
    platform::PdfCanvas canvas(width, height);
    platform::BoxTextStyle style;
    style.size = 34;
    canvas.drawText("Les Blancs jouent et gagnent", {80, 60, 1000, 60}, style);
    // Eight squares per side, alternating light and dark by the parity of row plus column, then
    // framed with a 4-pixel black line.
    const double square = boardSize / 8;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            canvas.fillRect({boardLeft + c * square, boardTop + r * square, square, square},
                            (r + c) % 2 ? platform::PdfColor{0.45, 0.45, 0.45} : platform::PdfColor{0.92, 0.92, 0.92});
    canvas.strokeRect({boardLeft, boardTop, boardSize, boardSize}, {0, 0, 0}, 4);
    canvas.drawText("Diagramme suivant : la tour décide", {80, boardTop + boardSize + 60, 1000, 60}, style);
    return canvas.png();
}

std::string lowered(std::string text) {
    // The unsigned char keeps the bytes of accented UTF-8 letters valid arguments to std::tolower.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(RealPageAnalysis, TheBoardIsFoundWhereItWasDrawnAndTheWordsAreRead) {
    const std::string png = drawnPage(1200, 1700, 300, 400, 600);
    auto& analyzer = platform::systemPageImageAnalyzer();
    auto image = analyzer.decode(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(analyzer.orientation(png), 1);
    // The real recogniser and board detector run on the drawn page. A board at (300, 400), 600
    // pixels wide, must come back within 2 % of the page in each field.
    const json reply = analyzePageImage(analyzer, image, 1);
    ASSERT_EQ(reply["diagrams"].size(), 1u) << reply["diagrams"].dump().substr(0, 400);
    const json& diagram = reply["diagrams"][0];
    constexpr double Tolerance = 0.02;
    EXPECT_NEAR(diagram["left"].get<double>(), 300.0 / 1200, Tolerance);
    EXPECT_NEAR(diagram["top"].get<double>(), 400.0 / 1700, Tolerance);
    EXPECT_NEAR(diagram["width"].get<double>(), 600.0 / 1200, Tolerance);
    EXPECT_NEAR(diagram["height"].get<double>(), 600.0 / 1700, Tolerance);
    // The cut-out is a PNG of about the board's size.
    const std::string url = diagram["imageDataUrl"];
    ASSERT_TRUE(url.starts_with(platform::PngDataURLPrefix));
    auto bytes = platform::base64Decode(url.substr(std::string(platform::PngDataURLPrefix).size()));
    ASSERT_TRUE(bytes);
    auto size = platform::imageHeaderSize(std::string(bytes->begin(), bytes->end()));
    ASSERT_TRUE(size);
    // The crop's width, read from its PNG header, must be within 30 pixels of the 600-pixel board.
    EXPECT_NEAR(size->first, 600, 30);

    const std::string text = lowered(reply["text"]);
    for (const char* word : {"blancs", "jouent", "gagnent", "diagramme", "tour"})
        EXPECT_NE(text.find(word), std::string::npos) << word << " in: " << text;
    // The title line comes before the caption under the board.
    EXPECT_LT(text.find("blancs"), text.find("diagramme"));
    ASSERT_GE(reply["textItems"].size(), 2u);
    // The title, drawn 60 pixels down a 1700-pixel page (about 0.035), is the first text item.
    EXPECT_LT(reply["textItems"][0]["top"].get<double>(), 0.1);

    // The same recogniser reads rendered pages for the other features.
    EXPECT_NE(lowered(recognizePageText(analyzer, png)).find("gagnent"), std::string::npos);
    // Bytes that do not decode give the empty text rather than an error.
    EXPECT_EQ(recognizePageText(analyzer, "not an image"), "");
}

TEST(RealPageAnalysis, DecodingRefusesWhatIsNotAPageImage) {
    auto& analyzer = platform::systemPageImageAnalyzer();
    // A PNG header announcing 10,000 × 10,000 pixels: refused before decoding.
    std::string huge = drawnPage(20, 20, 0, 0, 8);
    const unsigned char size[] = {0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10};
    // Bytes 16 to 23 of a PNG are the header chunk's width and height, after the 8-byte signature
    // and the chunk's 4-byte length and 4-byte type.
    huge.replace(16, 8, reinterpret_cast<const char*>(size), 8);
    EXPECT_EQ(platform::imageHeaderSize(huge), std::make_pair(10000, 10000));
    // The announced size alone makes decode refuse it, though the pixels are only 20 × 20.
    EXPECT_FALSE(analyzer.decode(huge));
    EXPECT_FALSE(analyzer.decode("GIF89a"));
    // A valid signature followed by garbage is refused.
    EXPECT_FALSE(analyzer.decode(std::string("\x89PNG\r\n\x1a\n", 8) + "broken"));
    EXPECT_TRUE(analyzer.decode(drawnPage(20, 20, 0, 0, 8)));
    // Crops keep at most 1400 pixels on their longer side.
    auto page = analyzer.decode(drawnPage(3000, 2000, 100, 100, 1600));
    ASSERT_TRUE(page);
    // A 2800 × 1400 area with a 1400 limit is halved, keeping its 2:1 shape.
    auto cut = analyzer.croppedPng(*page, {0, 0, 2800, 1400}, 1400);
    ASSERT_TRUE(cut);
    EXPECT_EQ(platform::imageHeaderSize(*cut), std::make_pair(1400, 700));
}

// ---- Stored orientation --------------------------------------------------------

// An EXIF block (TIFF header and one directory) holding only an orientation.
std::string exifWithOrientation(int orientation, bool bigEndian) {
    // Writes 16- and 32-bit values in the byte order the TIFF header announces ("MM" big-endian,
    // "II" little-endian).
    auto u16 = [&](unsigned v) {
        return bigEndian ? std::string{char(v >> 8), char(v & 0xFF)} : std::string{char(v & 0xFF), char(v >> 8)};
    };
    // The two halves are written in the same byte order as each 16-bit value.
    auto u32 = [&](unsigned v) { return bigEndian ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16); };
    // Header, first directory at offset 8: one entry (orientation, SHORT, one
    // value held in place), then no next directory.
    return std::string(bigEndian ? "MM" : "II") + u16(42) + u32(8) + u16(1) + u16(0x0112) + u16(3) + u32(1) +
           u16(static_cast<unsigned>(orientation)) + u16(0) + u32(0);
}

// CRC-32 with the reflected polynomial PNG uses for chunk checksums. The mask 0u − (crc & 1) is
// all ones exactly when the low bit is set.
std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG chunk lengths and checksums are big-endian.
std::string bigEndian32(std::uint32_t v) {
    return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// `png` with a chunk added right after its header chunk, or right before its
// end chunk (after the image data).
std::string withPngChunk(const std::string& png, const std::string& type, const std::string& data, bool afterImageData) {
    // A chunk is its data length, its type, its data and a CRC over the type and data.
    const std::string chunk = bigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian32(crc32Of(type + data));
    // 8 + 25 skips the signature and the 25-byte header chunk (4 length, 4 type, 13 data, 4 CRC).
    // size − 12 lands before the end chunk, which has length 0, a 4-byte type and a 4-byte CRC.
    const std::size_t at = afterImageData ? png.size() - 12 : 8 + 25;
    return png.substr(0, at) + chunk + png.substr(at);
}

// `jpeg` with an APP1 EXIF segment right after its start marker.
std::string withJpegExif(const std::string& jpeg, const std::string& exif) {
    // The EXIF identifier with its two zero bytes, which a std::string built from the literal
    // alone would cut at the first zero.
    const std::string payload = std::string("Exif\0\0", 6) + exif;
    // The APP1 length counts its own two bytes as well as the payload, and is written big-endian.
    const std::size_t length = payload.size() + 2;
    // The first two bytes are the start marker, so the new segment comes straight after it.
    return jpeg.substr(0, 2) + "\xFF\xE1" + char(length >> 8) + char(length & 0xFF) + payload + jpeg.substr(2);
}

// Encodes with OpenCV in the format named by the extension.
std::string encoded(const char* extension, const cv::Mat& image) {
    std::vector<unsigned char> bytes;
    EXPECT_TRUE(cv::imencode(extension, image, bytes));
    return {bytes.begin(), bytes.end()};
}

TEST(RealPageAnalysis, APngOrJpegStoredOnItsSideIsTurnedByItsExifOrientation) {
    // The page stored a quarter turn to the left, as a camera held on its side
    // stores it: orientation 6 says to turn it a quarter to the right.
    const std::string upright = drawnPage(1200, 1700, 300, 400, 600);
    // Decodes the drawn PNG into pixels so they can be turned.
    const cv::Mat pixels = cv::imdecode(cv::Mat(1, static_cast<int>(upright.size()), CV_8U, const_cast<char*>(upright.data())),
                                        cv::IMREAD_COLOR);
    ASSERT_FALSE(pixels.empty());
    cv::Mat sideways;
    // Turned a quarter to the left, the stored image is 1700 wide and 1200 high. Orientation 6
    // must bring it back to 1200 × 1700.
    cv::rotate(pixels, sideways, cv::ROTATE_90_COUNTERCLOCKWISE);
    const std::string exif = exifWithOrientation(6, true);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"png", withPngChunk(encoded(".png", sideways), "eXIf", exif, false)},
        {"jpeg", withJpegExif(encoded(".jpg", sideways), exif)},
    };
    auto& analyzer = platform::systemPageImageAnalyzer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = analyzer.decode(c.bytes);
        ASSERT_TRUE(image);
        // decode keeps the stored size; only the analysis applies the orientation.
        EXPECT_EQ(image->width(), 1700);
        const int orientation = analyzer.orientation(c.bytes);
        EXPECT_EQ(orientation, 6);
        const json reply = analyzePageImage(analyzer, image, orientation);
        // The reply uses the upright page's sides, and its boxes match where the board was drawn
        // on the upright page.
        EXPECT_EQ(reply["pageWidth"], 1200);
        EXPECT_EQ(reply["pageHeight"], 1700);
        ASSERT_GE(reply["diagrams"].size(), 1u) << reply["diagrams"].dump().substr(0, 400);
        const json& diagram = reply["diagrams"][0];
        constexpr double Tolerance = 0.02;
        EXPECT_NEAR(diagram["left"].get<double>(), 300.0 / 1200, Tolerance);
        EXPECT_NEAR(diagram["top"].get<double>(), 400.0 / 1700, Tolerance);
        EXPECT_NEAR(diagram["width"].get<double>(), 600.0 / 1200, Tolerance);
        const std::string text = lowered(reply["text"]);
        for (const char* word : {"blancs", "jouent", "gagnent", "diagramme"})
            EXPECT_NE(text.find(word), std::string::npos) << word << " in: " << text;
    }
}

TEST(RealPageAnalysis, APngsOrientationIsReadWhereverItsExifChunkStands) {
    // A 40 × 30 page with no orientation chunk reads as 1.
    const std::string png = drawnPage(40, 30, 0, 0, 16);
    const struct {
        const char* name;
        std::string bytes;
        int orientation;
    } cases[] = {
        {"none", png, 1},
        {"before the image data, big-endian", withPngChunk(png, "eXIf", exifWithOrientation(6, true), false), 6},
        {"before the image data, little-endian", withPngChunk(png, "eXIf", exifWithOrientation(3, false), false), 3},
        {"after the image data", withPngChunk(png, "eXIf", exifWithOrientation(8, true), true), 8},
        {"out of range", withPngChunk(png, "eXIf", exifWithOrientation(9, true), false), 1},
        {"not EXIF", withPngChunk(png, "eXIf", "MM\0*junk", false), 1},
    };
    // Each case must still decode with the extra chunk. Values outside 1 to 8 and blocks that are
    // not EXIF read as 1.
    auto& analyzer = platform::systemPageImageAnalyzer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(analyzer.decode(c.bytes));
        EXPECT_EQ(analyzer.orientation(c.bytes), c.orientation);
    }
}

// Uses the app's own analyzer, since this fixture installs no scripted one.
struct RealPageAnalysisBridge : testing::PdfLibraryPage {};

TEST_F(RealPageAnalysisBridge, UndecodableDataUrlsAreAnsweredAtOnce) {
    // The three URLs have no comma, bytes that are not an image, and only characters outside the
    // base64 alphabet. Each gets the unreadable-page error with no file name.
    for (const std::string& url : {std::string("sans virgule"), "data:image/png;base64," + platform::base64Encode(std::string("hello")),
                                  std::string("data:image/png;base64,@@@")}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(request("analyzeChessBookPageImage", {{"dataUrl", url}}),
                  (json{{"requestId", "r"}, {"ok", false}, {"error", "Cette page JPG ou PNG ne peut pas être lue."}}));
    }
}

} // namespace
} // namespace tavomac
