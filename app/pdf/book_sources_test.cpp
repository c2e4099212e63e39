// Book-source workspaces: made from PDF documents drawn here (exact source
// HTML, markers in page text and raw content, blank pages), the paragraph
// cleanup and escaping, the reader, and the three bridge actions with their
// panel, languages and confinement.
#include "app/pdf/book_sources.h"

#include "app/base/settings_keys.h"
#include "app/documents/file_services.h"
#include "app/pdf/pdf_test_support.h"
#include "app/platform/page_image_analysis.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::PdfLibraryPage;
using testing::PdfPageLines;

// Reads the whole file in binary mode, so bytes compare exactly with no newline translation; a
// file that cannot be opened yields an empty string, which then fails the equality checks that use
// it.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first so tests can write into subfolders such as traductions, or a
// workspace folder, that do not exist yet.
void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Builds the text of a hidden diagram marker: the prefix, the diagram number, the FEN, then four
// fixed fields that every marker built here shares; the tests check only the number, FEN and side
// that come out of it.
std::string marker(int number, const std::string& fen) {
    return "TAVOMAC_DIAGRAM|" + std::to_string(number) + "|" + fen + "|11.3930|10.9278|30.9098|21.8556||";
}

// The exact figure element the source HTML must hold for diagram `number` found on page `page`;
// the tests look for it with find, so any change to attribute order or wording in the generated
// HTML breaks them.
std::string figure(int number, int page) {
    const std::string d = std::to_string(number);
    return "<figure class=\"tavolivre-diagram\" data-diagram-id=\"pdf-diagram-" + d + "\" data-diagram-number=\"" + d +
           "\" data-source-page=\"" + std::to_string(page) +
           "\" contenteditable=\"false\"><div class=\"diagram-placeholder\">Diagramme " + d +
           "</div><figcaption>Diagramme " + d + "</figcaption></figure>";
}

// `sources` is dereferenced without a check, so these tests require the book-source folder path to
// be computable; the folder itself need not exist.
struct BookSources : PdfLibraryPage {
    fs::path sources = *bookSourcesDirectoryURL();

    // Opens `item` through the panel and returns the reply.
    json pick(const fs::path& item) {
        // The panel answer is queued before the request so that the pick action consumes it;
        // replies from request carry the request id "r".
        app.dialogs.answerOpenPanel(std::vector<std::string>{item.string()});
        return request("pickTavoBookSource");
    }
    // A workspace made from a one-page PDF, opened through the panel.
    fs::path workspace() {
        // Going through the panel also makes the new workspace reachable for later saves and
        // loads; EXPECT rather than ASSERT means a failure returns an empty path, which callers
        // check.
        const json reply = pick(onePagePdf(elsewhere / "Livre.pdf", "Un paragraphe."));
        EXPECT_EQ(reply.value("ok", false), true) << reply.dump();
        return reply.value("path", "");
    }
};

// Page 2 has no text and the recogniser finds none, so it gets a placeholder whose id uses its
// page number (pdf-2-empty), while text paragraph ids count paragraphs only: page 3's paragraph is
// pdf-2, not pdf-3.
TEST_F(BookSources, APdfBecomesAWorkspaceWithItsExactSource) {
    const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    const fs::path pdf = elsewhere / "Ouvertures.pdf";
    // Three pages: a heading line plus a hidden marker, an empty page, and one line.
    testing::writePdf(pdf, {{{72, 100, "Les ouvertures du roi"}, testing::hiddenMarkerLine(marker(3, fen))},
                            {},
                            {{72, 100, "Le gambit dame"}}});
    const json reply = pick(pdf);
    ASSERT_EQ(reply.value("ok", false), true) << reply.dump();

    const fs::path folder = reply["path"].get<std::string>();
    EXPECT_EQ(folder.parent_path(), sources);
    // The folder name is the PDF's stem, a hyphen, an upper-case UUID in 8-4-4-4-12 groups and the
    // .tavolivre extension.
    EXPECT_TRUE(std::regex_match(reply["fileName"].get<std::string>(),
                                 std::regex("Ouvertures-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.tavolivre")));
    const std::string expected =
        "<h2 data-source-page=\"1\">Page 1</h2>\n"
        "<p data-block-id=\"pdf-1\" data-source-page=\"1\">Les ouvertures du roi</p>\n" +
        figure(3, 1) +
        "\n<h2 data-source-page=\"2\">Page 2</h2>\n"
        "<p data-block-id=\"pdf-2-empty\" data-source-page=\"2\">[Cette page ne contient pas de texte sélectionnable.]</p>\n"
        "<h2 data-source-page=\"3\">Page 3</h2>\n"
        "<p data-block-id=\"pdf-2\" data-source-page=\"3\">Le gambit dame</p>\n";
    // A fresh workspace's French translation is a copy of the source, and the reply carries both
    // texts as written.
    EXPECT_EQ(readFile(folder / "contenu.html"), expected);
    EXPECT_EQ(readFile(folder / "traductions" / "fr.html"), expected);
    EXPECT_EQ(reply["sourceHTML"], expected);
    EXPECT_EQ(reply["translationHTML"], expected);
    EXPECT_EQ(readFile(folder / "source.pdf"), readFile(pdf));

    // The translated title starts equal to the title, and the default translation language is
    // "fr".
    const json information = json::parse(readFile(folder / "informations.json"));
    EXPECT_EQ(information["title"], "Ouvertures");
    EXPECT_EQ(information["translatedTitle"], "Ouvertures");
    EXPECT_EQ(information["sourceFormat"], "PDF");
    EXPECT_EQ(information["sourcePDF"], "Ouvertures.pdf");
    EXPECT_EQ(information["pageCount"], 3);
    EXPECT_EQ(information["translationLanguage"], "fr");
    // createdAt is to the second, in UTC with a trailing Z.
    EXPECT_TRUE(std::regex_match(information["createdAt"].get<std::string>(),
                                 std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")));
    // metadataText is the file's exact text, not a re-serialisation, so reply and disk agree byte
    // for byte.
    EXPECT_EQ(reply["metadataText"], readFile(folder / "informations.json"));

    // Compared as parsed JSON so key order and spacing do not matter; the key is source_page, and
    // side is the FEN's active-colour field.
    EXPECT_EQ(json::parse(readFile(folder / "diagrammes.json")),
              json::parse(R"([{"fen":")" + fen + R"(","number":3,"side":"w","source_page":1}])"));
    EXPECT_EQ(reply["diagramCount"], 1);
    EXPECT_EQ(reply["error"], "");
    // The folder of the PDF is remembered for the next panel.
    EXPECT_EQ(app.settings.string(SettingsKeys::LastPdfDirectory), elsewhere.string());
}

// Five pages, one text line each. Number 3 appears on pages 2 and 5 with different FENs; only the
// first, from page 2, is kept, and no figure is placed on page 5. Marker 9 has a blank FEN and
// yields no diagram.
TEST_F(BookSources, MarkersAreKeptOncePerNumberFromPageTextAndRawContent) {
    const fs::path pdf = elsewhere / "Mat:2.pdf";
    std::vector<PdfPageLines> pages(5);
    for (int i = 0; i < 5; ++i) pages[i].push_back({72, 100, "Texte de la page " + std::to_string(i + 1)});
    pages[1].push_back(testing::hiddenMarkerLine(marker(3, "8/8/8/8/8/8/8/8 b - - 0 1")));
    pages[4].push_back(testing::hiddenMarkerLine(marker(3, "8/8/8/8/8/8/8/K7 w - - 0 1")));
    pages[4].push_back(testing::hiddenMarkerLine("TAVOMAC_DIAGRAM|9|   |1|2|3|4||", 1));
    testing::writePdf(pdf, pages);
    // A marker only in the raw content of page 4 (no font draws it).
    ASSERT_TRUE(platform::appendPdfPageContentStream(pdf.string(), 3, "% TAVOMAC_DIAGRAM|8|4k3/8/8/8/8/8/8/4K3|x|\n"));

    // A fixed UUID and timestamp make the file name and metadata exact.
    BookSourceCreation creation{"00000000-0000-4000-8000-000000000000", "2026-12-13T22:51:34Z",
                                [](const std::string&) { return std::string(); }};
    const json reply = createBookSourceFromPdf(pdf, "q", creation);
    EXPECT_EQ(reply["requestId"], "q");
    // The colon in the title becomes a hyphen in both the file name and the title.
    EXPECT_EQ(reply["fileName"], "Mat-2-00000000-0000-4000-8000-000000000000.tavolivre");
    const json information = json::parse(reply["metadataText"].get<std::string>());
    EXPECT_EQ(information["title"], "Mat-2");
    EXPECT_EQ(information["createdAt"], "2026-12-13T22:51:34Z");
    EXPECT_EQ(json::parse(reply["diagramsText"].get<std::string>()),
              json::parse(R"([{"fen":"8/8/8/8/8/8/8/8 b - - 0 1","number":3,"side":"b","source_page":2},
                              {"fen":"4k3/8/8/8/8/8/8/4K3","number":8,"side":"w","source_page":4}])"));
    const std::string html = reply["sourceHTML"];
    EXPECT_NE(html.find(figure(3, 2)), std::string::npos);
    EXPECT_EQ(html.find(figure(3, 5)), std::string::npos);
    EXPECT_NE(html.find(figure(8, 4)), std::string::npos);
    // No marker text leaks into the HTML, from either source.
    EXPECT_EQ(html.find("TAVOMAC"), std::string::npos);
    EXPECT_NE(html.find("<p data-block-id=\"pdf-5\" data-source-page=\"5\">Texte de la page 5</p>"), std::string::npos);
}

// Both pages are blank, so each is rendered to PNG and passed to the recogniser, which records the
// image size; only the first page returns text.
TEST_F(BookSources, PagesWithoutTextAreRecognised) {
    const fs::path pdf = elsewhere / "Scan.pdf";
    testing::writePdf(pdf, {{}, {}});
    std::vector<std::pair<int, int>> sizes;
    BookSourceCreation creation{"00000000-0000-4000-8000-000000000001", "2026-12-13T22:51:34Z",
                                [&](const std::string& png) {
                                    // value_or records zeros for an unreadable PNG, so the size
                                    // checks fail rather than the test crashing.
                                    sizes.push_back(platform::imageHeaderSize(png).value_or(std::make_pair(0, 0)));
                                    return std::string(sizes.size() == 1 ? "Un texte lu\nsur deux lignes." : "");
                                }};
    const json reply = createBookSourceFromPdf(pdf, "q", creation);
    // A4 within 1600 × 2200 pixels, proportions kept.
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0].second, 2200);
    EXPECT_NEAR(sizes[0].first, 2200 * 595.28 / 841.89, 1);
    const std::string html = reply["sourceHTML"];
    // The two recognised lines are joined with a space into one paragraph.
    EXPECT_NE(html.find("<p data-block-id=\"pdf-1\" data-source-page=\"1\">Un texte lu sur deux lignes.</p>"),
              std::string::npos)
        << html;
    // An empty recognition still gives the no-text placeholder.
    EXPECT_NE(html.find("pdf-2-empty"), std::string::npos);
}

TEST_F(BookSources, UnreadablePdfs) {
    writeFile(elsewhere / "faux.pdf", "pas un PDF");
    const json reply = pick(elsewhere / "faux.pdf");
    // Whole-reply equality: an unreadable PDF yields only requestId, ok and an error prefixed with
    // "Source TavoLivre illisible : ", with no path or HTML keys.
    EXPECT_EQ(reply, (json{{"requestId", "r"}, {"ok", false}, {"error", "Source TavoLivre illisible : Ce PDF ne peut pas être lu."}}));
}

TEST(BookSourceText, ParagraphCleanup) {
    // thirty plus its joining space makes 30 characters per line, so k joined lines are 30k − 1
    // characters long.
    const std::string thirty = "abcdefghij abcdefghij abcdefg"; // 29 characters, no sentence end
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> paragraphs;
    } cases[] = {
        {"blank lines part paragraphs", "Un.\n\n  \nDeux", {"Un.", "Deux"}},
        {"white space collapsed", "  Un \t deux  ", {"Un deux"}},
        {"carriage returns and separators", "Un\r\ndeux\u2028trois\fquatre", {"Un deux trois quatre"}},
        {"markers and variations dropped without a flush",
         "Avant\nTAVOMAC_DIAGRAM|1|8/8/8/8/8/8/8/8|1|2|3|4||\nx TAVOVAR: y\nApres",
         {"Avant Apres"}},
        {"rank digits, file letters and captions dropped", "Texte\n8 7 6 5 4 3 2 1\na b c d e f g h\nDiagramme 12\ndiagramme 3.\nSuite",
         {"Texte Suite"}},
        {"a coordinate run before other text", "8 7 6 5 4 3 2 1 Les blancs jouent", {"Les blancs jouent"}},
        {"a run with its letters and caption", "1 2 3 4 5 6 7 8 h g f e d c b a Diagramme 4. Texte", {"Texte"}},
        {"nine digits are text", "1 2 3 4 5 6 7 8 1", {"1"}},
        {"sentence end after 89 characters", thirty + "\n" + thirty + "\n" + thirty + ".\n" + thirty + ".",
         {thirty + " " + thirty + " " + thirty + ".", thirty + "."}},
        {"sentence end with a quote", thirty + "\n" + thirty + "\n" + thirty + " \"fin.\"\nSuite",
         {thirty + " " + thirty + " " + thirty + " \"fin.\"", "Suite"}},
        {"short sentences stay together", "Un. Deux.\nTrois.", {"Un. Deux. Trois."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(cleanRecognizedPageText(c.text), c.paragraphs);
    }
    // Without a sentence end a paragraph is cut once it exceeds 1099 characters.
    std::string lines;
    // Fifty lines of 29 characters with no sentence end.
    for (int i = 0; i < 50; ++i) lines += thirty + "\n";
    const auto paragraphs = cleanRecognizedPageText(lines);
    ASSERT_EQ(paragraphs.size(), 2u);
    // 36 lines make 1079 characters, not yet over the limit; the 37th pushes the length past 1099
    // and the paragraph is cut there, leaving 13 lines, or 389 characters.
    EXPECT_EQ(paragraphs[0].size(), 37u * 30 - 1); // 37 lines: 1109 characters
    EXPECT_EQ(paragraphs[1].size(), 13u * 30 - 1);
}

TEST(BookSourceText, EscapingAndLanguageCodes) {
    // Existing entities are escaped again (&amp; becomes &amp;amp;); the apostrophe and non-ASCII
    // letters pass through.
    EXPECT_EQ(escapedBookSourceText("a < b & \"c\" > d &amp; l'é"), "a &lt; b &amp; &quot;c&quot; &gt; d &amp;amp; l'é");
    struct Case {
        const char* code;
        const char* cleaned;
    } cases[] = {{"EN", "en"}, {"pt-BR", "ptbr"}, {"123", "fr"}, {"", "fr"}, {"Fr_fr", "frfr"}, {"É", "fr"}};
    for (const auto& c : cases) EXPECT_EQ(cleanedLanguageCode(c.code), c.cleaned) << c.code;
}

TEST_F(BookSources, TheReaderFallsBackForTranslationsAndDiagrams) {
    const fs::path folder = elsewhere / "Livre.tavolivre";
    writeFile(folder / "contenu.html", "<p>source</p>\n");
    // Picking a contenu.html opens its folder, which is refused while informations.json is
    // missing.
    EXPECT_EQ(pick(folder / "contenu.html"),
              (json{{"requestId", "r"}, {"ok", false},
                    {"error", "Source TavoLivre illisible : Ce dossier ne contient pas informations.json et contenu.html."}}));
    writeFile(folder / "informations.json", R"({"translationLanguage": "pt-BR"})");
    // With no translation files the translation falls back to the source HTML, and with no
    // diagrammes.json the diagram text is "[]".
    json reply = readBookSourceFolder(folder, "x");
    EXPECT_EQ(reply["translationHTML"], "<p>source</p>\n");
    EXPECT_EQ(reply["diagramsText"], "[]");
    EXPECT_EQ(reply["diagramCount"], 0);
    writeFile(folder / "traductions" / "fr.html", "<p>fr</p>");
    // When the cleaned stored language (ptbr) has no file, fr.html is read instead; once ptbr.html
    // exists it is preferred.
    EXPECT_EQ(readBookSourceFolder(folder, "x")["translationHTML"], "<p>fr</p>");
    writeFile(folder / "traductions" / "ptbr.html", "<p>pt</p>");
    EXPECT_EQ(readBookSourceFolder(folder, "x")["translationHTML"], "<p>pt</p>");
    writeFile(folder / "diagrammes.json", R"([{"number": 1}, {"number": 2}])");
    EXPECT_EQ(readBookSourceFolder(folder, "x")["diagramCount"], 2);
    writeFile(folder / "diagrammes.json", R"([{"number": 1}, 2])");
    // A diagram list holding any non-object element counts as zero diagrams, not one.
    EXPECT_EQ(readBookSourceFolder(folder, "x")["diagramCount"], 0);
}

TEST_F(BookSources, ThePanelOpensWorkspacesAndPdfsAndCanBeCancelled) {
    const fs::path made = workspace();
    ASSERT_FALSE(made.empty());
    // The most recent panel shown is the one the workspace helper answered.
    const auto panel = app.dialogs.shownOpenPanels().back();
    EXPECT_EQ(panel.title, "Ouvrir une source TavoLivre");
    EXPECT_EQ(panel.message, "Choisis un dossier .tavolivre ou un PDF à transformer en source de travail.");
    EXPECT_EQ(panel.prompt, "Ouvrir la source");
    EXPECT_FALSE(panel.allowsMultipleSelection);

    // The contenu.html of a workspace, and a workspace folder.
    EXPECT_EQ(pick(made / "contenu.html")["path"], made.string());
    EXPECT_EQ(pick(made)["path"], made.string());
    // The next panel opens in the last workspace that was picked.
    EXPECT_EQ(app.dialogs.shownOpenPanels().back().directory, made.string());
    // Any other file is taken as a workspace folder.
    writeFile(elsewhere / "notes.txt", "x");
    // A file that is neither a PDF nor a contenu.html is taken as a folder and fails the
    // missing-files check.
    EXPECT_EQ(pick(elsewhere / "notes.txt")["error"],
              "Source TavoLivre illisible : Ce dossier ne contient pas informations.json et contenu.html.");
    // A PDF written in capitals is converted too.
    const json upper = pick(onePagePdf(elsewhere / "GRAND.PDF", "Texte"));
    EXPECT_EQ(upper.value("ok", false), true);
    // The PDF extension is matched without regard to case, and the stem keeps its capitals.
    EXPECT_TRUE(upper["fileName"].get<std::string>().starts_with("GRAND-"));

    app.dialogs.answerOpenPanel(std::nullopt);
    // A cancelled panel gets its own cancelled flag alongside ok false.
    EXPECT_EQ(request("pickTavoBookSource"),
              (json{{"requestId", "r"}, {"ok", false}, {"cancelled", true}, {"error", "Ouverture de la source annulée."}}));
    // Posting the action alone, outside request, returns an empty result.
    EXPECT_TRUE(post({{"action", "pickTavoBookSource"}}).empty());
}

TEST_F(BookSources, SavesWriteTheTranslationOfTheCleanedLanguage) {
    const fs::path folder = workspace();
    struct Case {
        const char* language;
        const char* file;
        const char* stored;
    } cases[] = {{"EN", "en.html", "en"}, {"pt-BR", "ptbr.html", "pt-br"}, {"123", "fr.html", "123"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const json reply = request("saveTavoBookSource", {{"path", folder.string()},
                                                          {"sourceHTML", std::string("<p>source ") + c.language + "</p>"},
                                                          {"translationHTML", std::string("<p>") + c.language + "</p>"},
                                                          {"translationLanguage", c.language}});
        EXPECT_EQ(reply, (json{{"requestId", "r"}, {"ok", true}, {"path", folder.string()}, {"error", ""}}));
        EXPECT_EQ(readFile(folder / "traductions" / c.file), std::string("<p>") + c.language + "</p>");
        EXPECT_EQ(readFile(folder / "contenu.html"), std::string("<p>source ") + c.language + "</p>");
        const json information = json::parse(readFile(folder / "informations.json"));
        EXPECT_EQ(information["translationLanguage"], c.stored);
        EXPECT_EQ(information["sourceFormat"], "PDF");
    }
    // Loading a language: one that exists, one that does not, the default.
    json loaded = request("loadTavoBookSourceLanguage", {{"path", folder.string()}, {"language", "E-N"}});
    // "E-N" cleans to "en", whose file exists.
    EXPECT_EQ(loaded, (json{{"requestId", "r"}, {"ok", true}, {"language", "en"}, {"exists", true}, {"translationHTML", "<p>EN</p>"}}));
    loaded = request("loadTavoBookSourceLanguage", {{"path", folder.string()}, {"language", "de"}});
    EXPECT_EQ(loaded["exists"], false);
    // A language without a file reports exists false and falls back to the current source HTML.
    EXPECT_EQ(loaded["translationHTML"], "<p>source 123</p>");
    // With no language given, the stored "123" cleans to "fr", so fr.html is read.
    EXPECT_EQ(request("loadTavoBookSourceLanguage", {{"path", folder.string()}})["translationHTML"], "<p>123</p>");

    // Metadata that is not JSON stays as it was; the HTML is still written.
    writeFile(folder / "informations.json", "{pas du json");
    // Without a language in the body, and with metadata that cannot be parsed, the translation
    // goes to fr.html, and the broken metadata is left as it was rather than rewritten.
    EXPECT_EQ(request("saveTavoBookSource", {{"path", folder.string()}, {"sourceHTML", "s"}, {"translationHTML", "t"}})["ok"], true);
    EXPECT_EQ(readFile(folder / "informations.json"), "{pas du json");
    EXPECT_EQ(readFile(folder / "traductions" / "fr.html"), "t");
}

TEST_F(BookSources, WritesAndReadsStayInsideTheWorkspaces) {
    const fs::path made = workspace();
    // A workspace that was never opened, outside the book-source folder.
    const fs::path stranger = elsewhere / "Autre.tavolivre";
    writeFile(stranger / "informations.json", "{}");
    writeFile(stranger / "contenu.html", "<p>autre</p>");
    // A link inside the book-source folder that leads out of it.
    fs::create_directories(sources);
    // A link inside the book-source folder resolves to the stranger outside it, so it is refused
    // like the stranger itself and the ".." path.
    fs::create_directory_symlink(stranger, sources / "lien.tavolivre");
    for (const fs::path& path : {stranger, sources / "lien.tavolivre", fs::path(elsewhere / "x" / ".." / "Autre.tavolivre")}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(request("saveTavoBookSource", {{"path", path.string()}, {"sourceHTML", "s"}, {"translationHTML", "t"}}),
                  (json{{"requestId", "r"}, {"ok", false}, {"error", "Contenu TavoLivre invalide."}}));
        EXPECT_EQ(request("loadTavoBookSourceLanguage", {{"path", path.string()}}),
                  (json{{"requestId", "r"}, {"ok", false}, {"error", "Source TavoLivre introuvable."}}));
    }
    // The refused saves wrote nothing: the source is unchanged and no traductions folder was
    // created.
    EXPECT_EQ(readFile(stranger / "contenu.html"), "<p>autre</p>");
    EXPECT_FALSE(fs::exists(stranger / "traductions"));

    // Once opened through the panel, it may be saved.
    EXPECT_EQ(pick(stranger)["ok"], true);
    // After a panel pick, the same outside folder is accepted.
    EXPECT_EQ(request("saveTavoBookSource", {{"path", stranger.string()}, {"sourceHTML", "s"}, {"translationHTML", "t"}})["ok"],
              true);

    // Missing fields, and a deleted workspace inside the folder.
    for (const json& body : {json{{"path", made.string()}, {"sourceHTML", "s"}}, json{{"path", ""}, {"sourceHTML", "s"}, {"translationHTML", "t"}},
                             json{{"path", made.string()}, {"sourceHTML", 1}, {"translationHTML", "t"}}})
        EXPECT_EQ(request("saveTavoBookSource", body)["error"], "Contenu TavoLivre invalide.");
    fs::remove_all(made);
    // A deleted workspace inside the folder gets its own error, and the save does not recreate the
    // folder.
    EXPECT_EQ(request("saveTavoBookSource", {{"path", made.string()}, {"sourceHTML", "s"}, {"translationHTML", "t"}}),
              (json{{"requestId", "r"}, {"ok", false}, {"error", "Le dossier TavoLivre n’existe plus."}}));
    EXPECT_FALSE(fs::exists(made));
    // rfind with position 0 checks only that the error starts with the prefix; the rest of the
    // message varies.
    EXPECT_EQ(request("loadTavoBookSourceLanguage", {{"path", made.string()}})["error"].get<std::string>().rfind(
                  "Lecture de la traduction impossible : ", 0),
              0u);
}

} // namespace
} // namespace tavomac
