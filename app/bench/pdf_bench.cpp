// Speed of the interactive PDF library on a 300-page text document made
// here: the document data of the whole document, a full-tier page image
// (2,400 pixels wide) and a text-only page, each through the bridge, from
// the posted request to the evaluated reply.
// Usage: tavomac-pdf-bench
#include "app/tests/app_fixture.h"
#include "app/tests/pdf_fixtures.h"

#include <chrono>
#include <cstdio>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Elapsed milliseconds as a fraction, so that per-page averages below one millisecond survive the
// later division.
double milliseconds(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main() {
    constexpr int Pages = 300;
    tavomac::testing::HeadlessApp app;
    auto page = app.makeWebView();
    app.delegate->webView = page;
    const fs::path file = app.home.root() / "livre-300.pdf";
    auto start = Clock::now();
    tavomac::testing::writeTextPdf(file, Pages);
    std::printf("fixture: %d pages, %.1f KiB, written in %.0f ms\n", Pages, fs::file_size(file) / 1024.0,
                milliseconds(start));

    // Clears earlier scripts, posts the request and drains the main queue, so the reply is
    // evaluated before the count. It returns the reply script's length in bytes. The program exits
    // with status 1 unless exactly one script was evaluated and it contains "\"ok\":true".
    auto ask = [&](json body) {
        body["requestId"] = "b";
        page->clearEvaluatedScripts();
        page->postMessage("nativeWindow", body);
        app.mainQueue.runUntilIdle();
        const auto scripts = page->evaluatedScripts();
        if (scripts.size() != 1 || scripts[0].find("\"ok\":true") == std::string::npos) {
            std::printf("request failed: %s\n", body.dump().c_str());
            std::exit(1);
        }
        return scripts[0].size();
    };

    start = Clock::now();
    const std::size_t dataSize = ask({{"action", "extractInteractivePdfDocumentData"}, {"path", file.string()}});
    std::printf("document data (%d pages, raw content included): %.0f ms, reply %.1f KiB\n", Pages,
                milliseconds(start), dataSize / 1024.0);

    // The page renders below need the stored document open; this call is outside the timed spans.
    ask({{"action", "openStoredInteractivePdf"}, {"path", file.string()}});
    constexpr int Rendered = 20;
    start = Clock::now();
    std::size_t renderedSize = 0;
    // Indices 0, 15, …, 285 spread the 20 renders across the 300 pages.
    for (int i = 0; i < Rendered; ++i) renderedSize += ask({{"action", "renderInteractivePdfPage"}, {"pageIndex", i * 15}});
    std::printf("full-tier page (2400 px wide): %.1f ms per page (%d pages), reply %.1f KiB\n",
                milliseconds(start) / Rendered, Rendered, renderedSize / 1024.0 / Rendered);

    constexpr int TextOnly = 100;
    start = Clock::now();
    // Indices 0, 3, …, 297: 100 distinct pages.
    for (int i = 0; i < TextOnly; ++i)
        ask({{"action", "renderInteractivePdfPage"}, {"pageIndex", i * 3}, {"textOnlyPreview", true}});
    std::printf("text-only page (first request): %.1f ms per page (%d pages)\n", milliseconds(start) / TextOnly, TextOnly);
    // The same 100 pages again, so this pass times repeat requests, which the report calls cached.
    start = Clock::now();
    for (int i = 0; i < TextOnly; ++i)
        ask({{"action", "renderInteractivePdfPage"}, {"pageIndex", i * 3}, {"textOnlyPreview", true}});
    std::printf("text-only page (cached): %.2f ms per page\n", milliseconds(start) / TextOnly);
    return 0;
}
