// HTML reports made into real PDF documents by WebKit on the X server,
// read back with poppler.
#include "app/platform/desktop/desktop_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include <gtk/gtk.h>
#include <poppler.h>

namespace tavomac::platform {
namespace {

using namespace std::chrono_literals;

// Runs the main loop until `done` holds or `limit` passes.
bool runMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    // The deadline is fixed once, and `done` is checked before the clock, so a condition that
    // holds at the limit still counts as success.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // The non-blocking iteration returns FALSE when nothing was ready; the 5 ms sleep keeps an
        // idle wait from spinning the CPU.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(5ms);
    }
    return true;
}

// sizes[i] and texts[i] describe the same page, in PDF points.
struct PdfPages {
    std::vector<std::pair<double, double>> sizes;
    std::vector<std::string> texts;
};

PdfPages readPdf(const std::string& pdf) {
    PdfPages pages;
    GBytes* bytes = g_bytes_new(pdf.data(), pdf.size());
    PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
    g_bytes_unref(bytes);
    // Unreadable bytes yield no pages, so callers fail on the page count instead of crashing.
    if (document == nullptr) return pages;
    for (int i = 0; i < poppler_document_get_n_pages(document); ++i) {
        PopplerPage* page = poppler_document_get_page(document, i);
        double width = 0, height = 0;
        poppler_page_get_size(page, &width, &height);
        pages.sizes.emplace_back(width, height);
        gchar* text = poppler_page_get_text(page);
        // A page without text still gets an entry, keeping `texts` aligned with `sizes`.
        pages.texts.emplace_back(text != nullptr ? text : "");
        g_free(text);
        g_object_unref(page);
    }
    g_object_unref(document);
    return pages;
}

struct DesktopRendering : ::testing::Test {
    void SetUp() override {
        std::string error;
        // An assertion in SetUp ends the test before any rendering when no display opens.
        ASSERT_TRUE(openDesktopDisplay(error)) << error;
    }
    // Declared before `renderer`, so the queue is built first and outlives it.
    GlibMainQueue mainQueue;
    DesktopHtmlPdfRenderer renderer{mainQueue};

    PdfRenderResult render(const std::string& html, PaperOrientation orientation) {
        std::optional<PdfRenderResult> result;
        // The returned handle stays alive in `rendering` until the wait below is over.
        auto rendering = renderer.render(html, stagingPageSize(orientation),
                                         [&result](const PdfRenderResult& done) { result = done; });
        EXPECT_TRUE(runMainLoopUntil([&] { return result.has_value(); }, 60s));
        // After a timeout this returns a failed result with "no answer", so the caller's ASSERT on
        // `ok` reports it.
        return result.value_or(PdfRenderResult{false, {}, "no answer"});
    }
};

TEST_F(DesktopRendering, ALongReportBecomesAPdfOfStagingPages) {
    // Taller than one staging page: the rest goes on a second page.
    const auto result = render(
        "<!DOCTYPE html><html><head><meta charset='utf-8'><style>body{margin:0;font:16px sans-serif}</style></head>"
        "<body><h1>Rapport d’entraînement</h1><div style='height:1300px'>Première page</div>"
        "<p>Seconde page</p></body></html>",
        PaperOrientation::Portrait);
    ASSERT_TRUE(result.ok) << result.error;
    const auto pages = readPdf(result.pdf);
    // The 1300 px block plus the heading overflow one portrait page, pushing the last paragraph
    // onto a second page.
    ASSERT_EQ(pages.sizes.size(), 2u);
    for (const auto& [width, height] : pages.sizes) {
        // 595 x 842 points is portrait A4; the landscape test expects the same pair swapped.
        EXPECT_NEAR(width, 595, 1);
        EXPECT_NEAR(height, 842, 1);
    }
    EXPECT_NE(pages.texts[0].find("Rapport d’entraînement"), std::string::npos) << pages.texts[0];
    EXPECT_NE(pages.texts[0].find("Première page"), std::string::npos) << pages.texts[0];
    EXPECT_NE(pages.texts[1].find("Seconde page"), std::string::npos) << pages.texts[1];
}

TEST_F(DesktopRendering, ALandscapeReportLiesOnItsPages) {
    const auto result = render("<p>Tableau</p>", PaperOrientation::Landscape);
    ASSERT_TRUE(result.ok) << result.error;
    const auto pages = readPdf(result.pdf);
    ASSERT_EQ(pages.sizes.size(), 1u);
    EXPECT_NEAR(pages.sizes[0].first, 842, 1);
    EXPECT_NEAR(pages.sizes[0].second, 595, 1);
    EXPECT_NE(pages.texts[0].find("Tableau"), std::string::npos);
}

TEST_F(DesktopRendering, ACancelledRenderingNeverAnswers) {
    bool answered = false;
    auto rendering = renderer.render("<p>x</p>", stagingPageSize(PaperOrientation::Portrait),
                                     [&answered](const PdfRenderResult&) { answered = true; });
    rendering->cancel();
    // The condition never holds, so the loop runs the full 2 s, leaving time for a late callback
    // to show up.
    runMainLoopUntil([] { return false; }, 2s);
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace tavomac::platform
