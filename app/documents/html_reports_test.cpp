// Printing and saving HTML reports with the headless renderer and printer,
// on the main queue's virtual clock.
#include "app/documents/html_reports.h"

#include "app/tests/page_replies.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using testing::RequestingPage;

// A fixture built on RequestingPage; pdfKey is the settings key under which a successful save
// stores the folder of the chosen file.
struct HtmlReports : RequestingPage {
    const char* pdfKey = "TavoselaLastPdfDirectory";

    // Gives the delegate the page's window, so the print request's host can be compared with
    // page->window() in the first test.
    HtmlReports() { app.delegate->window = page->window(); }

    // Posts `body` and runs everything due now; the replies so far.
    std::vector<std::string> start(const json& body) { return post(body); }
    // Moves the clock on and returns the scripts received meanwhile.
    std::vector<std::string> wait(std::chrono::milliseconds delta) {
        // The scripts are cleared first, so only replies evaluated during this advance are
        // returned.
        page->clearEvaluatedScripts();
        app.mainQueue.advance(delta);
        // settle runs what the clock advance made due, including replies scheduled by those steps.
        settle();
        return page->evaluatedScripts();
    }
    static std::string printResult(const std::string& json) {
        // The exact script the page evaluates; the guard before && stops the call when the page
        // has not defined the function.
        return "window.receiveNativePrintResult && window.receiveNativePrintResult(" + json + ");";
    }
    json printRequest(json extra = json::object()) {
        json body = {{"action", "printHtml"}, {"requestId", "p"}, {"html", "<h1>Rapport</h1>"}};
        // update overwrites matching keys, so {"html","first"} replaces the default while
        // {"title","Partie 12"} adds a key.
        body.update(extra);
        return body;
    }
    json saveRequest(json extra = json::object()) {
        // The save defaults carry fileName, which the save panel shows as its suggested name.
        json body = {{"action", "savePdf"}, {"requestId", "s"}, {"html", "<p>x</p>"}, {"fileName", "Rapport.pdf"}};
        body.update(extra);
        return body;
    }
};

TEST_F(HtmlReports, APrintRepliesOnceThePanelHasBeenClosedForAThirdOfASecond) {
    // false makes the scripted printer report a cancelled panel, and the reply becomes "Impression
    // annulée.".
    app.printer.answer(false);
    // Nothing is replied right away, although the rendering and the print panel have already run,
    // because the reply is held back.
    EXPECT_TRUE(start(printRequest()).empty());
    ASSERT_EQ(app.printer.requests().size(), 1u);
    // While its reply is pending, the job stays listed under its request identifier.
    EXPECT_EQ(app.delegate->documents.printJobs.count("p"), 1u);
    EXPECT_TRUE(wait(349ms).empty());
    // 349 ms then 1 ms shows the reply is due exactly 350 ms after the panel closed, and not a
    // tick earlier.
    EXPECT_EQ(wait(1ms), std::vector<std::string>{
                             printResult(R"({"error":"Impression annulée.","ok":false,"requestId":"p"})")});
    EXPECT_TRUE(app.delegate->documents.printJobs.empty());

    const auto printed = app.printer.requests().front();
    EXPECT_EQ(printed.settings.jobTitle, "TavoSela");
    EXPECT_EQ(printed.settings.orientation, platform::PaperOrientation::Portrait);
    EXPECT_FALSE(printed.settings.automaticRotation);
    EXPECT_TRUE(printed.settings.scaleToFit);
    EXPECT_TRUE(printed.settings.showsPrintPanel);
    EXPECT_FALSE(printed.settings.showsProgressPanel);
    for (double margin : {printed.settings.topMargin, printed.settings.bottomMargin, printed.settings.leftMargin,
                          printed.settings.rightMargin})
        EXPECT_EQ(margin, 18);
    EXPECT_TRUE(printed.host != nullptr && printed.host == page->window());
    // rfind with position 0 can only match at the start, so this checks that the bytes sent to the
    // printer begin with the PDF header.
    EXPECT_EQ(printed.pdf.rfind("%PDF-", 0), 0u);
    const auto rendering = app.pdfRenderer.renderings().front();
    EXPECT_EQ(rendering.html, "<h1>Rapport</h1>");
    // Without an orientation the page is rendered at 794 by 1123, width first.
    EXPECT_EQ(rendering.page, (platform::PageSize{794, 1123}));
    EXPECT_TRUE(rendering.cancelled); // the staging view is taken apart

    app.printer.answer(true);
    start(printRequest({{"title", "Partie 12"}}));
    // Once accepted, the reply carries ok:true and an empty error, and the request's title
    // replaces "TavoSela" as the job title.
    EXPECT_EQ(wait(350ms), std::vector<std::string>{printResult(R"({"error":"","ok":true,"requestId":"p"})")});
    EXPECT_EQ(app.printer.requests().back().settings.jobTitle, "Partie 12");
}

TEST_F(HtmlReports, OnlyLandscapeInAnyCaseLiesDown) {
    struct Case { json orientation; bool landscape; };
    // Only "landscape" in any letter case counts; a trailing space, another word, a number or null
    // all fall back to portrait.
    const Case cases[] = {{"LANDSCAPE", true}, {"Landscape", true}, {"landscape ", false}, {"paysage", false},
                          {12, false},         {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation.dump());
        // The printer is answered before each request so that every case ends in a successful
        // print.
        app.printer.answer(true);
        start(printRequest({{"orientation", c.orientation}}));
        // Each job is waited out before the next starts; otherwise the next request, with the same
        // "p", would replace it.
        wait(350ms);
        const auto printed = app.printer.requests().back();
        // Landscape swaps the width and height of the rendered page and turns on automatic
        // rotation, in the print settings as well.
        EXPECT_EQ(app.pdfRenderer.renderings().back().page,
                  c.landscape ? (platform::PageSize{1123, 794}) : (platform::PageSize{794, 1123}));
        EXPECT_EQ(printed.settings.orientation,
                  c.landscape ? platform::PaperOrientation::Landscape : platform::PaperOrientation::Portrait);
        EXPECT_EQ(printed.settings.automaticRotation, c.landscape);
    }
}

TEST_F(HtmlReports, FailuresHaveTheirTexts) {
    // Fields missing: at once, no job.
    EXPECT_EQ(ask({{"action", "printHtml"}, {"requestId", "p"}}),
              printResult(R"({"error":"Document à imprimer invalide.","ok":false,"requestId":"p"})"));
    // Without a requestId the reply still goes out at once, carrying an empty identifier.
    EXPECT_EQ(ask({{"action", "printHtml"}, {"html", ""}}),
              printResult(R"({"error":"Document à imprimer invalide.","ok":false,"requestId":""})"));
    // An empty html string counts as invalid for a save, just as a missing one does.
    EXPECT_EQ(ask({{"action", "savePdf"}, {"requestId", "s"}, {"html", ""}}),
              saveResult(R"({"error":"Document PDF invalide.","ok":false,"path":"","requestId":"s"})"));
    // Invalid requests are refused before any rendering starts.
    EXPECT_TRUE(app.pdfRenderer.renderings().empty());

    // A rendering that fails, for either job.
    app.pdfRenderer.failNext("Le chargement a échoué.");
    start(printRequest());
    EXPECT_EQ(wait(350ms), std::vector<std::string>{
                               printResult(R"({"error":"Le chargement a échoué.","ok":false,"requestId":"p"})")});
    app.pdfRenderer.failNext("Création du PDF impossible.");
    start(saveRequest());
    EXPECT_EQ(wait(350ms), std::vector<std::string>{saveResult(
                               R"({"error":"Création du PDF impossible.","ok":false,"path":"","requestId":"s"})")});
    // A failed rendering ends the save before any save panel is shown.
    EXPECT_TRUE(app.dialogs.shownSavePanels().empty());

    // No print operation.
    app.printer.setUnavailable(true);
    start(printRequest());
    EXPECT_EQ(wait(350ms), std::vector<std::string>{printResult(
                               R"({"error":"Opération d'impression indisponible.","ok":false,"requestId":"p"})")});
    EXPECT_TRUE(app.delegate->documents.printJobs.empty());
    EXPECT_TRUE(app.delegate->documents.pdfSaveJobs.empty());
}

TEST_F(HtmlReports, ASavedReportRemembersItsFolderOnlyAfterTheSave) {
    const fs::path folder = app.home.root() / "rapports";
    fs::create_directories(folder);
    // nullopt answers the save panel as cancelled.
    app.dialogs.answerSavePanel(std::nullopt);
    start(saveRequest());
    EXPECT_EQ(wait(350ms), std::vector<std::string>{saveResult(
                               R"({"error":"Export PDF annulé.","ok":false,"path":"","requestId":"s"})")});
    // A cancelled save stores no folder.
    EXPECT_FALSE(app.settings.string(pdfKey).has_value());
    auto panel = app.dialogs.shownSavePanels().back();
    EXPECT_EQ(panel.title, "Exporter le rapport en PDF");
    EXPECT_EQ(panel.nameFieldStringValue, "Rapport.pdf");
    EXPECT_EQ(panel.allowedExtensions, std::vector<std::string>{"pdf"});
    EXPECT_TRUE(panel.canCreateDirectories);
    // No folder has been remembered yet, so the panel has no starting directory.
    EXPECT_FALSE(panel.directory.has_value());

    app.dialogs.answerSavePanel((folder / "Rapport.pdf").string());
    // A title in the request replaces the panel title, and landscape applies to the saved PDF as
    // it does to a print.
    start(saveRequest({{"title", "Exporter"}, {"orientation", "landscape"}}));
    EXPECT_EQ(wait(350ms), std::vector<std::string>{saveResult(R"({"error":"","ok":true,"path":")" +
                                                               (folder / "Rapport.pdf").string() +
                                                               R"(","requestId":"s"})")});
    EXPECT_EQ(testing::readText(folder / "Rapport.pdf").rfind("%PDF-", 0), 0u);
    // The setting holds the parent folder of the chosen path, not the file.
    EXPECT_EQ(app.settings.string(pdfKey), folder.string());
    EXPECT_EQ(app.dialogs.shownSavePanels().back().title, "Exporter");
    EXPECT_EQ(app.pdfRenderer.renderings().back().page, (platform::PageSize{1123, 794}));

    // The next panel starts there; a name without the extension gets it; a
    // failed write leaves the folder as it was.
    app.dialogs.answerSavePanel((folder / "Sans extension").string());
    start(saveRequest());
    // This is the expected single reply, the successful save.
    EXPECT_EQ(wait(350ms).size(), 1u);
    // The folder stored by the previous save becomes the starting directory of this panel.
    EXPECT_EQ(app.dialogs.shownSavePanels().back().directory, folder.string());
    EXPECT_TRUE(fs::exists(folder / "Sans extension.pdf"));
    // "plain" is a regular file, so writing to plain/x.pdf has to fail.
    testing::writeText(app.home.root() / "plain", "");
    app.dialogs.answerSavePanel((app.home.root() / "plain" / "x.pdf").string());
    start(saveRequest());
    // The reply's argument is parsed as JSON so its fields can be checked one by one.
    const auto failed = argumentOf(wait(350ms).at(0));
    EXPECT_EQ(failed["ok"], false);
    EXPECT_EQ(failed["path"], "");
    // The failure text depends on the system, so only its presence is checked.
    EXPECT_NE(failed["error"], "");
    EXPECT_EQ(app.settings.string(pdfKey), folder.string());
    EXPECT_TRUE(app.delegate->documents.pdfSaveJobs.empty());
}

TEST_F(HtmlReports, ANewerRequestWithTheSameIdentifierTakesTheOlderJobsPlace) {
    // While the first one renders.
    app.pdfRenderer.hold(true);
    start(printRequest({{"html", "first"}}));
    start(printRequest({{"html", "second"}}));
    ASSERT_EQ(app.pdfRenderer.renderings().size(), 2u);
    // The older rendering is cancelled when the newer job takes the "p" slot.
    EXPECT_TRUE(app.pdfRenderer.renderings()[0].cancelled);
    EXPECT_FALSE(app.pdfRenderer.renderings()[1].cancelled);
    ASSERT_EQ(app.delegate->documents.printJobs.size(), 1u);
    EXPECT_EQ(app.delegate->documents.printJobs.at("p")->html, "second");
    app.pdfRenderer.hold(false);
    // release lets the held rendering, the newer one, finish.
    app.pdfRenderer.release();
    app.printer.answer(true);
    EXPECT_EQ(wait(350ms), std::vector<std::string>{printResult(R"({"error":"","ok":true,"requestId":"p"})")});
    // The cancelled job never reached the printer.
    EXPECT_EQ(app.printer.requests().size(), 1u);
    EXPECT_TRUE(app.delegate->documents.printJobs.empty());

    // While the first one waits out its finish: the older one never replies,
    // and it does not take the newer job out of the list.
    const fs::path saved = app.home.root() / "Rapport.pdf";
    app.dialogs.answerSavePanel(std::nullopt);
    start(saveRequest());
    wait(100ms);
    app.dialogs.answerSavePanel(saved.string());
    start(saveRequest({{"html", "newer"}}));
    // At 350 ms the older reply is dropped, and the newer job is still the only one listed.
    EXPECT_EQ(wait(250ms).size(), 0u);
    EXPECT_EQ(app.delegate->documents.pdfSaveJobs.size(), 1u);
    // At 450 ms the newer save replies, 350 ms after its own start.
    EXPECT_EQ(wait(100ms), std::vector<std::string>{saveResult(R"({"error":"","ok":true,"path":")" + saved.string() +
                                                               R"(","requestId":"s"})")});
    // Another second brings nothing more, and the list is empty.
    EXPECT_TRUE(wait(1000ms).empty());
    EXPECT_TRUE(app.delegate->documents.pdfSaveJobs.empty());
}

} // namespace
} // namespace tavomac
