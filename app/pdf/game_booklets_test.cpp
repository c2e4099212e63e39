// Booklets made from games, through the bridge, read back with poppler: page
// counts, the golden marker percentages, solution pages, titles and file
// names, skipped positions, and a flipped board sampled on the rendered page.
#include "app/pdf/game_booklets.h"

#include "app/pdf/diagram_marker.h"
#include "app/pdf/pdf_test_support.h"
#include "app/platform/pdf_canvas.h"
#include "app/tests/png_pixels.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using testing::PdfLibraryPage;

// Builds one request diagram. Solution text and UCI keys are added only when they are non-empty,
// so the default call yields just "number" and "fen", and the tests can check the fallbacks for
// missing keys.
json diagram(std::int64_t number, const std::string& fen, const std::string& solutionText = "",
             const std::string& solutionUci = "") {
    json object{{"number", number}, {"fen", fen}};
    if (!solutionText.empty()) object["solutionText"] = solutionText;
    if (!solutionUci.empty()) object["solutionUci"] = solutionUci;
    return object;
}

// All six FEN fields with side "w", so a diagram of this position is drawn from White's side.
const std::string Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// create sends a createInteractivePdfFromGames request and adds a title only when one is given.
// load opens the reply's "path" with the platform PDF reader, using an empty path when the reply
// has none.
struct Booklets : PdfLibraryPage {
    json create(json diagrams, std::optional<std::string> title = std::nullopt) {
        json body{{"diagrams", std::move(diagrams)}};
        if (title) body["title"] = *title;
        return request("createInteractivePdfFromGames", body);
    }
    static std::shared_ptr<platform::PdfDocument> load(const json& reply) {
        return platform::PdfDocument::load(reply.value("path", ""));
    }
};

// Seven diagrams at six a page need two diagram pages, plus one solution page for diagrams 2 and
// 7, hence 3 pages. The marker numbers are page percentages for left, top, width and height.
// 30.9098 % of 595.28 and 21.8556 % of 841.89 are both 184 points, which is eight 23-point
// squares. The columns differ by 46.3042 %, or 275.64 points, and two rows by 57.9648 %, or 488
// points.
TEST_F(Booklets, DiagramAndSolutionPagesAreCountedAndTheMarkersHoldTheBoardRectangles) {
    json diagrams = json::array();
    for (int i = 1; i <= 7; ++i) diagrams.push_back(diagram(i, Start, i == 2 ? "1. e4 | e5" : "", i == 7 ? "g1f3" : ""));
    const json reply = create(diagrams, "Ouvertures");
    ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
    EXPECT_EQ(reply["pageCount"], 3);
    EXPECT_EQ(reply["diagramCount"], 7);
    EXPECT_EQ(reply["fileName"], "Ouvertures.pdf");
    const fs::path path = reply["path"].get<std::string>();
    EXPECT_EQ(path.parent_path(), library);
    // The stored name is the title, a dash and an uppercase UUID, while the reply's fileName is
    // the plain title.
    EXPECT_TRUE(std::regex_match(path.filename().string(),
                                 std::regex("Ouvertures-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.pdf")));

    auto document = load(reply);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->pageCount(), 3);
    const std::string first = document->pageText(0).value_or("");
    // Slots 0, 1 and 4: top left, top right, third row left.
    EXPECT_NE(first.find("TAVOMAC_DIAGRAM|1|" + Start + "|11.3930|10.9278|30.9098|21.8556||"), std::string::npos) << first;
    // In the marker the solution's "|" appears as "/", since "|" separates the marker's fields.
    // The solution page shows it unchanged.
    EXPECT_NE(first.find("TAVOMAC_DIAGRAM|2|" + Start + "|57.6972|10.9278|30.9098|21.8556||1. e4 / e5"),
              std::string::npos);
    EXPECT_NE(first.find("TAVOMAC_DIAGRAM|5|" + Start + "|11.3930|68.8926|30.9098|21.8556||"), std::string::npos);
    EXPECT_NE(first.find("Page 1"), std::string::npos);
    EXPECT_NE(first.find("Document interactif créé par TavoSela"), std::string::npos);
    EXPECT_TRUE(containsDiagramMarker(first));
    EXPECT_EQ(readDiagramMarkers(first).size(), 6u);

    const std::string second = document->pageText(1).value_or("");
    EXPECT_EQ(readDiagramMarkers(second).size(), 1u);
    // Diagram 7 sits alone in the first slot of page two, with its move in the field after the
    // rectangle and an empty solution-text field.
    EXPECT_NE(second.find("TAVOMAC_DIAGRAM|7|" + Start + "|11.3930|10.9278|30.9098|21.8556|g1f3|"), std::string::npos);

    const std::string solutions = document->pageText(2).value_or("");
    EXPECT_NE(solutions.find("Diag. 2 : 1. e4 | e5"), std::string::npos) << solutions;
    EXPECT_NE(solutions.find("Diag. 7 : g1f3"), std::string::npos);
    // Solution pages have their own "Solutions · n/m" footer, no diagram marker and no "Page "
    // line.
    EXPECT_NE(solutions.find("Solutions · 1/1"), std::string::npos);
    EXPECT_FALSE(containsDiagramMarker(solutions));
    EXPECT_EQ(solutions.find("Page "), std::string::npos);
}

// Six diagram pages hold 35 diagrams, the last one holding five, and the solutions need two more
// pages, for 8 in all. Diagram 34 is not on the last page while 35 is, so the break falls between
// them.
TEST_F(Booklets, ThirtyFiveSolutionsTakeTwoSolutionPages) {
    json diagrams = json::array();
    for (int i = 1; i <= 35; ++i) diagrams.push_back(diagram(i, Start, "", "e2e4"));
    const json reply = create(diagrams);
    ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
    EXPECT_EQ(reply["pageCount"], 8);
    EXPECT_EQ(reply["diagramCount"], 35);
    auto document = load(reply);
    ASSERT_TRUE(document);
    EXPECT_EQ(readDiagramMarkers(document->pageText(5).value_or("")).size(), 5u);
    const std::string last = document->pageText(7).value_or("");
    EXPECT_NE(last.find("Solutions · 2/2"), std::string::npos) << last;
    EXPECT_NE(last.find("Diag. 35 : e2e4"), std::string::npos);
    EXPECT_EQ(last.find("Diag. 34 "), std::string::npos);
}

// "/", ":" and "\" become "-" only in the file name, while the drawn title keeps them. Empty,
// blank and missing titles all fall back to the default.
TEST_F(Booklets, TitlesAndFileNames) {
    struct Case {
        std::optional<std::string> title;
        std::string fileName, drawnTitle;
    } cases[] = {
        {"Mat/2: Ouverture", "Mat-2- Ouverture.pdf", "Mat/2: Ouverture"},
        {"", "Base PGN TavoSela.pdf", "Base PGN TavoSela"},
        {std::nullopt, "Base PGN TavoSela.pdf", "Base PGN TavoSela"},
        {"  \n", "Base PGN TavoSela.pdf", "Base PGN TavoSela"},
        {"a\\b", "a-b.pdf", "a\\b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        const json reply = create(json::array({diagram(1, Start)}), c.title);
        ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
        EXPECT_EQ(reply["fileName"], c.fileName);
        // Dropping ".pdf" (4 characters) gives the base that starts the stored name.
        const std::string base = c.fileName.substr(0, c.fileName.size() - 4);
        EXPECT_TRUE(fs::path(reply["path"].get<std::string>()).filename().string().starts_with(base + "-"));
        auto document = load(reply);
        ASSERT_TRUE(document);
        EXPECT_NE(document->pageText(0).value_or("").find(c.drawnTitle), std::string::npos);
    }
}

// The blank FEN and the missing FEN are dropped, so diagram 3 takes the first slot and the diagram
// numbered 4.5 the second.
TEST_F(Booklets, PositionsWithoutAFenAreSkippedAndBadRequestsGetNoReply) {
    // Blank and missing FENs leave no gap.
    const json reply = create(json::array({diagram(1, " "), json{{"number", 2}}, diagram(3, Start),
                                           json{{"number", 4.5}, {"fen", Start}}}));
    ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
    EXPECT_EQ(reply["diagramCount"], 2);
    auto document = load(reply);
    ASSERT_TRUE(document);
    const auto markers = readDiagramMarkers(document->pageText(0).value_or(""));
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].number, 3);
    EXPECT_EQ(markers[1].number, 0); // a number that is not an integer counts as 0

    // Exact equality shows that a request with nothing usable gets only requestId, ok and error.
    EXPECT_EQ(create(json::array({diagram(1, " ")})),
              (json{{"requestId", "r"}, {"ok", false}, {"error", "La base PGN ne contient aucune position exploitable."}}));
    EXPECT_EQ(create(json::array()).value("error", ""), "La base PGN ne contient aucune position exploitable.");

    // A missing diagrams key, a non-array, an array holding a non-object, or a body without a
    // requestId each produce no reply at all.
    for (const json& body : {json{{"action", "createInteractivePdfFromGames"}, {"requestId", "r"}},
                             json{{"action", "createInteractivePdfFromGames"}, {"requestId", "r"}, {"diagrams", "x"}},
                             json{{"action", "createInteractivePdfFromGames"}, {"requestId", "r"},
                                  {"diagrams", json::array({diagram(1, Start), 3})}},
                             json{{"action", "createInteractivePdfFromGames"}, {"diagrams", json::array({diagram(1, Start)})}}}) {
        SCOPED_TRACE(body.dump());
        EXPECT_TRUE(post(body).empty());
    }
}

// Diagram 5 has only a move, so its line falls back to it. Diagram 6 has neither and gets no line.
// For diagram 7 the text wins over the move. That gives one diagram page and one solution page.
TEST_F(Booklets, SolutionLinesFallBackToTheMoveAndSkipDiagramsWithout) {
    const json reply = create(json::array({diagram(5, Start, "", "e2e4"), diagram(6, Start), diagram(7, Start, "Mat", "d1h5")}));
    ASSERT_EQ(reply.value("ok", false), true);
    EXPECT_EQ(reply["pageCount"], 2);
    auto document = load(reply);
    const std::string solutions = document->pageText(1).value_or("");
    EXPECT_NE(solutions.find("Diag. 5 : e2e4"), std::string::npos) << solutions;
    EXPECT_EQ(solutions.find("Diag. 6"), std::string::npos);
    EXPECT_NE(solutions.find("Diag. 7 : Mat"), std::string::npos);
    EXPECT_EQ(solutions.find("d1h5"), std::string::npos);
}

TEST_F(Booklets, ThemesAreShownButNeverWrittenIntoTheMarker) {
    json object = diagram(1, Start);
    object["themes"] = "clouage";
    const json reply = create(json::array({object}));
    const std::string text = load(reply)->pageText(0).value_or("");
    EXPECT_NE(text.find("Thèmes : clouage"), std::string::npos) << text;
    const auto marker = text.find("TAVOMAC_DIAGRAM|1|");
    ASSERT_NE(marker, std::string::npos);
    // The marker is taken from its start to the next newline, and the themes must not appear
    // inside it.
    EXPECT_EQ(text.substr(marker, text.find('\n', marker) - marker).find("clouage"), std::string::npos);
}

// Pieces drawn as plain coloured squares, so a sampled pixel tells which
// piece stands on a square.
void writePiece(const fs::path& folder, const std::string& name, const std::string& colour) {
    // Each piece is a 45 by 45 SVG filled with one colour, written into the piece folder the
    // booklet reads.
    fs::create_directories(folder);
    std::ofstream(folder / (name + ".svg"))
        << "<svg xmlns='http://www.w3.org/2000/svg' width='45' height='45' viewBox='0 0 45 45'>"
           "<rect x='0' y='0' width='45' height='45' fill='" << colour << "'/></svg>";
}

TEST_F(Booklets, BlackToMoveIsDrawnFromBlacksSide) {
    const fs::path pieces = resources / "app" / "assets" / "pieces-pdf-classic";
    writePiece(pieces, "wK", "#ff0000");
    writePiece(pieces, "bK", "#0000ff");
    std::ofstream(pieces / "wQ.svg") << "not an image";
    // White king on h1, black king on a8; the x occupies a1 and draws nothing.
    const std::string board = "k7/8/8/8/8/8/8/x6K";
    // Diagram 1 has side "b", so it is flipped. Diagram 2 has only the board field, so it is drawn
    // from White's side.
    const json reply = create(json::array({diagram(1, board + " b - - 0 1"), diagram(2, board)}));
    ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
    auto document = load(reply);
    ASSERT_TRUE(document);
    // The page is rendered at 2 pixels per point.
    constexpr double Scale = 2;
    auto bitmap = document->render(0, {{0, 0, BookletPageWidth, BookletPageHeight},
                                       static_cast<int>(BookletPageWidth * Scale),
                                       static_cast<int>(BookletPageHeight * Scale)});
    ASSERT_TRUE(bitmap);
    auto image = testing::decodePng(bitmap->png);
    ASSERT_TRUE(image);
    // The centre of screen square (row, column) of the board whose top left
    // corner is (left, top) in points.
    auto square = [&](double left, double top, int row, int column) {
        // Each square is 23 points and its centre lies 11.5 points in. Row 7, column 7 of the
        // board at 67.82 gives x = 67.82 + 161 + 11.5 = 240.32 points, which is pixel 480.
        return image->at(static_cast<int>((left + column * 23 + 11.5) * Scale),
                         static_cast<int>((top + row * 23 + 11.5) * Scale));
    };
    auto mark = [&](double left, double top) {
        // Samples a point 10.5 points right of the board's right edge and 5.5 points above its
        // bottom edge. It reads black beside the Black-to-move board and white beside the other.
        return image->at(static_cast<int>((left + 184 + 10.5) * Scale), static_cast<int>((top + 184 - 5.5) * Scale));
    };
    // Each channel may differ by less than 0.05 on the 0 to 1 scale.
    auto near = [](const platform::PdfColor& c, double r, double g, double b) {
        return std::abs(c.red - r) < 0.05 && std::abs(c.green - g) < 0.05 && std::abs(c.blue - b) < 0.05;
    };
    // The light and dark square colours, as 0 to 1 fractions of 255.
    const double light[] = {241 / 255.0, 219 / 255.0, 181 / 255.0};
    const double dark[] = {183 / 255.0, 137 / 255.0, 103 / 255.0};
    struct Case {
        const char* label;
        double left;
        int row, column;
        double r, g, b;
    } cases[] = {
        // Flipped: h1 at the top left, a8 at the bottom right, a1 (x) top right.
        {"flipped h1", 67.82, 0, 0, 1, 0, 0},
        {"flipped a8", 67.82, 7, 7, 0, 0, 1},
        {"flipped a1", 67.82, 0, 7, dark[0], dark[1], dark[2]},
        {"flipped empty light", 67.82, 1, 1, light[0], light[1], light[2]},
        {"flipped empty dark", 67.82, 0, 1, dark[0], dark[1], dark[2]},
        // From White's side: a8 at the top left, h1 at the bottom right.
        {"white a8", 343.46, 0, 0, 0, 0, 1},
        {"white h1", 343.46, 7, 7, 1, 0, 0},
        {"white a1, where the x draws nothing", 343.46, 7, 0, dark[0], dark[1], dark[2]},
        {"white empty light", 343.46, 7, 1, light[0], light[1], light[2]},
    };
    // 67.82 and 343.46 are the left edges of slots 0 and 1, and 92 is the first row's top, in
    // points. These match the marker's 11.3930, 57.6972 and 10.9278 %.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto colour = square(c.left, 92, c.row, c.column);
        EXPECT_TRUE(near(colour, c.r, c.g, c.b)) << colour.red << " " << colour.green << " " << colour.blue;
    }
    EXPECT_TRUE(near(mark(67.82, 92), 0, 0, 0));
    const auto whiteMark = mark(343.46, 92);
    EXPECT_TRUE(near(whiteMark, 1, 1, 1)) << whiteMark.red << " " << whiteMark.green << " " << whiteMark.blue;
    // The coordinates of the flipped board: 1 at the top, h at the left.
    const std::string text = document->pageText(0).value_or("");
    // On the flipped board the file letters read from h down to a.
    EXPECT_NE(text.find("h\ng\nf\ne\nd\nc\nb\na"), std::string::npos) << text;
}

} // namespace
} // namespace tavomac
