// Speed of the book features, on documents and images made here: a booklet
// of 60 diagrams written and verified, a 2480 × 3508 scan analysed with both
// passes (text recognition, rectangles over the page and its nine windows),
// and a 100-page text PDF converted into a book-source workspace without
// recognition.
// Usage: tavomac-book-bench
#include "app/pdf/book_sources.h"
#include "app/pdf/game_booklets.h"
#include "app/pdf/page_analysis.h"
#include "app/platform/pdf_canvas.h"
#include "app/tests/app_fixture.h"
#include "app/tests/pdf_fixtures.h"

#include <chrono>
#include <cstdio>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

double milliseconds(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A scanned page: two columns of text lines and two boards.
std::string scannedPage() {
    tavomac::platform::PdfCanvas canvas(2480, 3508);
    tavomac::platform::BoxTextStyle style;
    style.size = 42;
    for (int line = 0; line < 30; ++line) {
        const double y = 200 + line * 70;
        if (y > 1000 && y < 1900) continue;
        canvas.drawText("Les Blancs jouent et gagnent grâce au sacrifice du fou", {200, y, 2100, 60}, style);
    }
    for (int board = 0; board < 2; ++board) {
        const double left = 250 + board * 1100, top = 1050, square = 100;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                canvas.fillRect({left + c * square, top + r * square, square, square},
                                (r + c) % 2 ? tavomac::platform::PdfColor{0.45, 0.45, 0.45}
                                            : tavomac::platform::PdfColor{0.93, 0.93, 0.93});
        canvas.strokeRect({left, top, 8 * square, 8 * square}, {0, 0, 0}, 5);
    }
    return canvas.png();
}

} // namespace

int main() {
    tavomac::testing::HeadlessApp app;

    // A booklet of 60 diagrams (10 diagram pages, 2 solution pages).
    std::vector<tavomac::TavoInteractivePDFDiagram> diagrams;
    for (int i = 1; i <= 60; ++i)
        diagrams.push_back({i, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "g1f3", "", "ouverture"});
    const fs::path booklet = app.home.root() / "livret.pdf";
    auto start = Clock::now();
    tavomac::renderInteractivePdf("Soixante positions", diagrams, booklet, std::nullopt);
    const auto written = tavomac::platform::PdfDocument::load(booklet.string());
    std::printf("booklet of 60 diagrams (%d pages, verified): %.0f ms\n", written ? written->pageCount() : 0,
                milliseconds(start));

    // A 2480 × 3508 scan (A4 at 300 dpi), both passes.
    const std::string png = scannedPage();
    auto& analyzer = tavomac::platform::systemPageImageAnalyzer();
    start = Clock::now();
    auto image = analyzer.decode(png);
    const json analysis = tavomac::analyzePageImage(analyzer, image, 1);
    std::printf("scan of 2480 x 3508 pixels (decoded, both passes): %.0f ms, %zu text lines, %zu diagrams\n",
                milliseconds(start), analysis["textItems"].size(), analysis["diagrams"].size());

    // A 100-page text PDF into a workspace, without recognition.
    const fs::path book = app.home.root() / "Livre-100.pdf";
    tavomac::testing::writeTextPdf(book, 100);
    start = Clock::now();
    tavomac::BookSourceCreation creation{"00000000-0000-4000-8000-000000000000", "2026-12-15T00:00:00Z",
                                         [](const std::string&) { return std::string(); }};
    const json workspace = tavomac::createBookSourceFromPdf(book, "b", creation);
    std::printf("100-page text PDF into a workspace: %.0f ms, source HTML %.1f KiB\n", milliseconds(start),
                workspace["sourceHTML"].get<std::string>().size() / 1024.0);
    return 0;
}
