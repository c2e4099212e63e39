// Opening documents of the library and the samples, the document data with
// its raw content, and the page text cut into lines and runs.
#include "app/pdf/page_text.h"
#include "app/pdf/pdf_opening.h"
#include "app/pdf/pdf_test_support.h"
#include "app/platform/pdf_document.h"
#include "app/tests/test_support.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::PdfLibraryPage;
using testing::PdfTextLine;

// Must match InteractivePdfUnreadable byte for byte, because failure replies are compared as whole
// JSON objects.
constexpr const char* Unreadable = "Ce PDF ne peut pas être lu ou n’existe plus.";
// Written as a hidden line into a page. The tests rely only on it being detected as a marker and
// kept in the page text.
constexpr const char* Marker = "TAVOMAC_DIAGRAM|1|8/8/8/8/8/8/8/8 w - - 0 1|11.3930|10.9278|30.9098|21.8556||";

TEST_F(PdfLibraryPage, TheStarterBookOpensDeferredWithTheExpectedPageCount) {
    const fs::path starter = samples / "Valmorin - Principes fondamentaux.pdf";
    // The file really has two pages while the request claims 240, so the reply's count shows which
    // path ran.
    testing::writePdf(starter, {{{72, 100, "Un"}}, {{72, 100, "Deux"}}});
    json body = {{"path", starter.string()}, {"deferNativeDocument", true}, {"expectedPageCount", 240}};
    const json deferred = request("openStoredInteractivePdf", body);
    // The request has no fileName, so the name falls back to the file's own name. The samples
    // folder is not the library folder, so managed is false.
    EXPECT_EQ(deferred, (json{{"requestId", "r"}, {"ok", true}, {"fileName", starter.filename().string()},
                              {"path", starter.string()}, {"managed", false}, {"bundledRole", "starter-book"},
                              {"pageCount", 240}, {"pageIndex", 0}, {"pageTexts", json::array()},
                              {"pageEncodedTexts", json::array()}, {"deferredPageRender", true},
                              {"nativeDocumentDeferred", true}}));
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfDocument, nullptr); // not parsed
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfHasEmbeddedData, std::optional<bool>(true));
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfBundledRole, "starter-book");
    // The first render parses it and keeps it.
    const json page = request("renderInteractivePdfPage", {{"textOnlyPreview", true}, {"pageIndex", 1}});
    // The render reports the file's real two pages, not the 240 claimed at open.
    EXPECT_EQ(page["pageCount"], 2);
    EXPECT_EQ(page["pageText"], "Deux");
    EXPECT_NE(app.delegate->pdfLibrary.interactivePdfDocument, nullptr);

    // With the count at 0, the same body takes the normal open, which parses the file.
    body["expectedPageCount"] = 0;
    const json normal = request("openStoredInteractivePdf", body);
    EXPECT_EQ(normal["pageCount"], 2);
    EXPECT_FALSE(normal.contains("nativeDocumentDeferred"));

    // Another role never defers.
    const auto other = onePagePdf(samples / "Zeta.pdf");
    // A sample without the starter-book role takes the normal open even with the flag and a
    // positive count.
    const json zeta = request("openStoredInteractivePdf", {{"path", other.string()}, {"deferNativeDocument", true},
                                                       {"expectedPageCount", 240}});
    EXPECT_EQ(zeta["pageCount"], 1);
    EXPECT_FALSE(zeta.contains("nativeDocumentDeferred"));
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfHasEmbeddedData, std::nullopt); // no role: undecided

    // A deferred open of a missing file fails and keeps the current document.
    const json missing = request("openStoredInteractivePdf", {{"path", (samples / "Valmorin principes fondamentaux 2.pdf").string()},
                                                          {"deferNativeDocument", true}, {"expectedPageCount", 9}});
    // (The resolver finds the sample of the same role first.)
    EXPECT_EQ(missing["path"], starter.string());
    // Removing the file makes the next deferred open fail its existence check.
    fs::remove(starter);
    EXPECT_EQ(request("openStoredInteractivePdf", {{"path", starter.string()}, {"deferNativeDocument", true},
                                                         {"expectedPageCount", 9}}),
              (json{{"requestId", "r"}, {"ok", false}, {"error", Unreadable}}));
    // The failed open left the URL from the earlier successful open in place.
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfURL, starter.string());
}

TEST_F(PdfLibraryPage, OpensSayWhetherTheDocumentIsManagedAndKeepTheCurrentOneOnFailure) {
    // A file directly inside the library folder is reported as managed.
    const auto stored = onePagePdf(library / "Livre-E621E1F8-C36C-495A-93FC-0C247A3E6E5F.pdf");
    // An explicit fileName overrides the file's own name in the reply.
    const json opened = request("openStoredInteractivePdf", {{"path", stored.string()}, {"fileName", "Mon livre.pdf"}});
    EXPECT_EQ(opened["fileName"], "Mon livre.pdf");
    EXPECT_EQ(opened["managed"], true);
    EXPECT_EQ(opened["pageCount"], 1);

    const auto sample = onePagePdf(samples / "Mat de Boden.pdf");
    // The sample gets a role from its path, and that role sets the embedded-data flag to true.
    const json bundled = request("openStoredInteractivePdf", {{"path", sample.string()}});
    EXPECT_EQ(bundled["fileName"], "Mat de Boden.pdf");
    EXPECT_EQ(bundled["managed"], false);
    EXPECT_EQ(bundled["bundledRole"], "mate-pattern-boden");
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfHasEmbeddedData, std::optional<bool>(true));

    // The file begins like a PDF but is not one, so this checks a parse failure; the absent file
    // below checks a missing one.
    testing::writeText(elsewhere / "faux.pdf", "%PDF-1.4 pas vraiment");
    EXPECT_EQ(request("openStoredInteractivePdf", {{"path", (elsewhere / "faux.pdf").string()}}),
              (json{{"requestId", "r"}, {"ok", false}, {"error", Unreadable}}));
    // The failed open kept the sample current, both its URL and its parsed document.
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfURL, sample.string());
    EXPECT_NE(app.delegate->pdfLibrary.interactivePdfDocument, nullptr);
    EXPECT_EQ(request("openStoredInteractivePdf", {{"path", (elsewhere / "absent.pdf").string()}})["error"], Unreadable);

    // Dropped: no identifier, an empty path.
    EXPECT_TRUE(post({{"action", "openStoredInteractivePdf"}, {"path", sample.string()}}).empty());
    EXPECT_TRUE(post({{"action", "openStoredInteractivePdf"}, {"requestId", "r"}, {"path", ""}}).empty());
}

// A FIFO and a device link both end in .pdf. Each load must return in time with no document, and
// each open must reply failure.
TEST_F(PdfLibraryPage, ASpecialFileNamedPdfIsRefusedWithoutWaiting) {
    using namespace std::chrono_literals;
    const fs::path paths[] = {testing::makeFifo(elsewhere, "pipe.pdf"), testing::makeLinkToDevZero(elsewhere, "zero.pdf")};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.string());
        std::shared_ptr<platform::PdfDocument> loaded;
        // The load is expected to end within 20 seconds rather than block on the pipe or read the
        // device without end.
        EXPECT_TRUE(testing::endsWithin([&] { loaded = platform::PdfDocument::load(path.string()); }, 20s, path));
        EXPECT_EQ(loaded, nullptr);
        EXPECT_EQ(request("openStoredInteractivePdf", {{"path", path.string()}}),
                  (json{{"requestId", "r"}, {"ok", false}, {"error", Unreadable}}));
    }
    // A real document is still read whole, raw content included.
    const auto real = onePagePdf(elsewhere / "vrai.pdf", "Bonjour");
    auto document = platform::PdfDocument::load(real.string());
    ASSERT_NE(document, nullptr);
    EXPECT_NE(document->pageText(0).value_or("").find("Bonjour"), std::string::npos);
    EXPECT_FALSE(document->pageContentStreamText(0).value_or("").empty());
}

TEST_F(PdfLibraryPage, DocumentDataCarriesRawContentExactlyWhenNoPageTextHoldsAMarker) {
    const fs::path plain = elsewhere / "plain.pdf";
    // None of the three pages has a marker, so every page should carry raw content.
    testing::writePdf(plain, {{{72, 100, "Premier"}}, {{72, 100, "Second"}}, {{72, 100, "Troisième"}}});
    // Adds a second content stream to page index 1 that ends with byte 0xE9, to check how streams
    // are joined and how their bytes are decoded.
    ASSERT_TRUE(platform::appendPdfPageContentStream(plain.string(), 1, "% seconde couche \xE9\n"));
    // No fileName is given, so the name comes from the path and the role lookup gets an empty
    // name.
    const json data = request("extractInteractivePdfDocumentData", {{"path", plain.string()}});
    ASSERT_EQ(data["ok"], true);
    EXPECT_EQ(data["fileName"], "plain.pdf");
    EXPECT_EQ(data["pageCount"], 3);
    EXPECT_EQ(data["documentPageCount"], 3);
    // A file with no role gets an empty string as its role.
    EXPECT_EQ(data["bundledRole"], "");
    EXPECT_EQ(data["pageTexts"], (json{"Premier", "Second", "Troisième"}));
    ASSERT_EQ(data["pageEncodedTexts"].size(), 3u);
    const std::string second = data["pageEncodedTexts"][1];
    EXPECT_NE(second.find("(Second)Tj"), std::string::npos) << second;
    // Two content streams, joined by a line feed; their bytes read as Latin-1.
    EXPECT_TRUE(second.ends_with("\n% seconde couche é\n")) << second;
    EXPECT_NE(data["pageEncodedTexts"][0].get<std::string>().find("(Premier)Tj"), std::string::npos);
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfURL, std::nullopt); // nothing became current

    const fs::path marked = elsewhere / "marked.pdf";
    // Only the third page holds the marker, yet raw content is dropped for every page.
    testing::writePdf(marked, {{{72, 100, "Premier"}}, {{72, 100, "Second"}},
                               {{72, 100, "Diagramme"}, testing::hiddenMarkerLine(Marker)}});
    const json markedData = request("extractInteractivePdfDocumentData", {{"path", marked.string()}, {"fileName", "Tactique mat en 1.pdf"}});
    EXPECT_EQ(markedData["pageEncodedTexts"], (json{"", "", ""}));
    EXPECT_EQ(markedData["fileName"], "Tactique mat en 1.pdf");
    // The role comes from the path together with the given fileName.
    EXPECT_EQ(markedData["bundledRole"], "tactics-mate-in-one");
    EXPECT_NE(markedData["pageTexts"][2].get<std::string>().find(Marker), std::string::npos);

    // A non-PDF file gives the same unreadable error as an open.
    testing::writeText(elsewhere / "faux.pdf", "rien");
    EXPECT_EQ(request("extractInteractivePdfDocumentData", {{"path", (elsewhere / "faux.pdf").string()}})["error"], Unreadable);
}

TEST_F(PdfLibraryPage, PageLinesCarryBoxesFontsAndColours) {
    platform::PdfWriter::TextStyle red;
    red.family = "DejaVu Serif";
    red.bold = true;
    red.size = 12;
    red.color = {1, 0, 0};
    platform::PdfWriter::TextStyle slanted;
    slanted.italic = true;
    slanted.size = 20;
    const fs::path file = elsewhere / "lignes.pdf";
    // 59.528 is one tenth of a 595.28-point wide page, the width that the left check of 0.1 below
    // assumes.
    testing::writePdf(file, {{PdfTextLine{59.528, 84.189, "Rouge", red}, PdfTextLine{72, 400, "Penché", slanted}}});
    auto document = platform::PdfDocument::load(file.string());
    ASSERT_NE(document, nullptr);
    const json lines = pdfPageTextLines(*document, 0);
    ASSERT_EQ(lines.size(), 2u) << lines.dump(1);
    const json& rouge = lines[0];
    EXPECT_EQ(rouge["index"], 0);
    EXPECT_EQ(rouge["str"], "Rouge");
    // The colour {1, 0, 0} becomes #ff0000.
    EXPECT_EQ(rouge["color"], "#ff0000");
    // Bold maps to weight 700 and regular to 400.
    EXPECT_EQ(rouge["fontWeight"], 700);
    EXPECT_EQ(rouge["italic"], false);
    // The family is the font name without any subset prefix.
    EXPECT_EQ(rouge["fontFamily"], "DejaVuSerif-Bold");
    // fontSize must stay a float even when it is a whole number.
    EXPECT_TRUE(rouge["fontSize"].is_number_float());
    EXPECT_DOUBLE_EQ(rouge["fontSize"].get<double>(), 12.0);
    // The box starts at the text's left edge, a tenth of the page in.
    EXPECT_NEAR(rouge["left"].get<double>(), 0.1, 0.002);
    EXPECT_GT(rouge["top"].get<double>(), 0.08);
    EXPECT_LT(rouge["top"].get<double>(), 0.1);
    EXPECT_EQ(rouge["runs"].size(), 1u);
    EXPECT_EQ(rouge["runs"][0]["str"], "Rouge");
    const json& penche = lines[1];
    EXPECT_EQ(penche["italic"], true);
    EXPECT_EQ(penche["fontWeight"], 400);
    EXPECT_EQ(penche["color"], "#000000");
    // With a single run, the run and its line report the same font name.
    EXPECT_EQ(penche["runs"][0]["fontName"], penche["fontName"]);

    // Fontconfig's traits of the system fonts of those names ride along.
    const auto layout = document->pageTextLayout(0);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->attributes.size(), 2u);
    // Subset prefixes are stripped before comparing, because embedded names may carry one.
    EXPECT_EQ(platform::fontNameWithoutSubsetPrefix(layout->attributes[0].fontName.value_or("")), "DejaVuSerif-Bold");
    EXPECT_TRUE(layout->attributes[0].systemBold);
    EXPECT_FALSE(layout->attributes[0].systemItalic);
    EXPECT_EQ(platform::fontNameWithoutSubsetPrefix(layout->attributes[1].fontName.value_or("")), "DejaVuSans-Oblique");
    EXPECT_FALSE(layout->attributes[1].systemBold);
    EXPECT_TRUE(layout->attributes[1].systemItalic);
}

// A layout written out by hand: cases the renderer's text extraction does
// not produce on demand (leading spaces, empty lines, a character without a
// box, text without attributes).
platform::PdfPageText layoutOf(const std::string& text, std::vector<platform::PdfTextAttributes> attributes) {
    platform::PdfPageText layout;
    double x = 100, y = 100;
    for (std::size_t i = 0; i < text.size(); ++i) {
        layout.characters.push_back(std::string(1, text[i]));
        if (text[i] == '\n') {
            layout.boxes.push_back({});
            y += 20;
            x = 100;
        } else {
            layout.boxes.push_back({x, y, 6, 10});
            x += 6;
        }
    }
    layout.attributes = std::move(attributes);
    return layout;
}

TEST(PageTextLines, LinesKeepSpacesSkipIndexesAndFallBackWithoutAFont) {
    // Line 0: spaces around "e4 e5"; line 1: empty; line 2: "x" without
    // attributes; line 3: "   " (no runs).
    platform::PdfTextAttributes font;
    // Start 0 and end 9 span the first line, whose nine characters are at indexes 0 to 8, with its
    // line feed at 9.
    font.start = 0;
    font.end = 9;
    font.fontName = "ABCDEF+Garamond-BoldItalic";
    font.fontSize = 11;
    // The blue component 1.2 is out of range. The expected run colour #8040ff shows it clamped to
    // ff, with 0.5 giving 80 and 0.25 giving 40.
    font.color = {0.5, 0.25, 1.2};
    auto layout = layoutOf("  e4 e5  \n\nx\n   ", {font});
    const platform::PdfRect page{0, 0, 600, 800};
    const json lines = pageTextLinesOf(layout, page);
    // Four text lines give three records, because the empty line is skipped.
    ASSERT_EQ(lines.size(), 3u) << lines.dump(1);

    EXPECT_EQ(lines[0]["index"], 0);
    // The line keeps its spaces, while its run text below is trimmed to "e4 e5".
    EXPECT_EQ(lines[0]["str"], "  e4 e5  ");
    ASSERT_EQ(lines[0]["runs"].size(), 1u);
    EXPECT_EQ(lines[0]["runs"][0], (json{{"str", "e4 e5"}, {"fontFamily", "Garamond-BoldItalic"},
                                        {"fontName", "ABCDEF+Garamond-BoldItalic"}, {"fontSize", 11.0},
                                        {"fontWeight", 700}, {"italic", true}, {"color", "#8040ff"}}));
    // The box spans all nine characters including the spaces: x 100 to 154, so left is 100/600 and
    // width is 54/600, each relative to the 600×800 page.
    EXPECT_DOUBLE_EQ(lines[0]["left"].get<double>(), 100.0 / 600);
    EXPECT_DOUBLE_EQ(lines[0]["top"].get<double>(), 100.0 / 800);
    EXPECT_DOUBLE_EQ(lines[0]["width"].get<double>(), 54.0 / 600);
    EXPECT_DOUBLE_EQ(lines[0]["height"].get<double>(), 10.0 / 800);

    // The empty line gives no record, its index stays taken.
    EXPECT_EQ(lines[1]["index"], 2);
    // The "x" lies outside the attributes, so its run falls back to size 10 as an integer, family
    // Times and colour #17130f.
    EXPECT_EQ(lines[1]["runs"][0]["fontSize"], 10);
    EXPECT_TRUE(lines[1]["runs"][0]["fontSize"].is_number_integer());
    EXPECT_EQ(lines[1]["runs"][0]["fontFamily"], "Times");
    EXPECT_EQ(lines[1]["runs"][0]["color"], "#17130f");
    // A first run without a font: the size from the line's height (10 points).
    EXPECT_DOUBLE_EQ(lines[1]["fontSize"].get<double>(), 7.2);
    // Having no font also means regular weight and an empty font name; the 7.2 above is 0.72 × 10.
    EXPECT_EQ(lines[1]["fontWeight"], 400);
    EXPECT_EQ(lines[1]["fontName"], "");

    // The all-space line keeps index 3 and its spaces but has no runs, so its font fields come
    // from the fallback.
    EXPECT_EQ(lines[2]["index"], 3);
    EXPECT_EQ(lines[2]["str"], "   ");
    EXPECT_TRUE(lines[2]["runs"].empty());
    EXPECT_EQ(lines[2]["fontFamily"], "Times");
    EXPECT_EQ(lines[2]["color"], "#17130f");

    // A tall line without a font: 0.72 × its height in points.
    auto tall = layoutOf("Grand", {});
    // 40-point boxes give 0.72 × 40 = 28.8.
    for (auto& box : tall.boxes) box.height = 40;
    EXPECT_DOUBLE_EQ(pageTextLinesOf(tall, page)[0]["fontSize"].get<double>(), 0.72 * 40);
    // ... and at least 7.
    auto small = layoutOf("petit", {});
    // 5-point boxes would give 0.72 × 5 = 3.6, which is raised to the minimum of 7.
    for (auto& box : small.boxes) box.height = 5;
    EXPECT_DOUBLE_EQ(pageTextLinesOf(small, page)[0]["fontSize"].get<double>(), 7.0);
    // Boxes are cut to the page; a line outside it gives no record.
    auto outside = layoutOf("Loin", {});
    // Shifting every box 1000 points right puts the whole line beyond the 600-wide page.
    for (auto& box : outside.boxes) box.x += 1000;
    EXPECT_TRUE(pageTextLinesOf(outside, page).empty());
    // A zero-width page leaves no room, so even a box at x 100 is cut away.
    EXPECT_TRUE(pageTextLinesOf(layoutOf("x", {}), {0, 0, 0, 800}).empty());
}

TEST(PageTextLines, TraitsComeFromTheFontNameOrFromFontconfig) {
    // Names that say nothing of the style; fontconfig knows better for some.
    auto run = [](std::size_t start, std::size_t end, const char* name, bool bold, bool italic) {
        platform::PdfTextAttributes attributes;
        attributes.start = start;
        attributes.end = end;
        attributes.fontName = name;
        attributes.fontSize = 12;
        attributes.systemBold = bold;
        attributes.systemItalic = italic;
        return attributes;
    };
    // Each run's range starts at the space before its word, except the first; for example, run(2,
    // 4) covers " bb".
    const auto layout = layoutOf("aa bb cc dd", {run(0, 1, "ABCDEF+Titre", true, false),
                                                 run(2, 4, "ABCDEF+Note", false, true),
                                                 run(5, 7, "Corps", false, false),
                                                 run(8, 10, "Corps-BoldItalic", false, false)});
    const json runs = pageTextLinesOf(layout, {0, 0, 600, 800})[0]["runs"];
    ASSERT_EQ(runs.size(), 4u) << runs.dump(1);
    // The first two names say nothing of style, so fontconfig's flags decide them. The third has
    // neither trait. The fourth gets both from its BoldItalic suffix, although fontconfig reports
    // neither.
    const std::pair<int, bool> expected[] = {{700, false}, {400, true}, {400, false}, {700, true}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(runs[i]["fontName"].get<std::string>());
        EXPECT_EQ(runs[i]["fontWeight"], expected[i].first);
        EXPECT_EQ(runs[i]["italic"], expected[i].second);
    }
    // The subset prefix is stripped from the family.
    EXPECT_EQ(runs[0]["fontFamily"], "Titre");
}

TEST(PageTextLines, FontNamesGiveFamilyAndTraits) {
    struct Case { const char* name; const char* family; bool bold, italic; };
    const Case cases[] = {
        {"ABCDEF+DejaVuSans-Bold", "DejaVuSans-Bold", true, false},
        {"DejaVuSans-Oblique", "DejaVuSans-Oblique", false, true},
        {"Times-Roman", "Times-Roman", false, false},
        {"ABCDE+Helvetica", "ABCDE+Helvetica", false, false},
        {"Arial-BlackItalic", "Arial-BlackItalic", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto font = describeFontName(c.name);
        EXPECT_EQ(font.family, c.family);
        EXPECT_EQ(font.bold, c.bold);
        EXPECT_EQ(font.italic, c.italic);
    }
}

} // namespace
} // namespace tavomac
