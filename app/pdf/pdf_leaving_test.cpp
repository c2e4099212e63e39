// Documents leaving the library: export through the save panel, drag-out
// through the headless drag service, and deletion; the samples and anything
// outside the library never leave.
#include "app/pdf/pdf_leaving.h"
#include "app/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <future>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::PdfLibraryPage;

// A fixed suffix for test file names.
constexpr const char* Suffix = "-E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// Each test has one stored document inside the library folder and one sample that lies outside it.
struct Leaving : PdfLibraryPage {
    fs::path stored = onePagePdf(library / (std::string("Partie") + Suffix + ".pdf"), "Partie");
    fs::path sample = onePagePdf(samples / "Zeta.pdf", "Zeta");

    // Checks that the reply is a call to receiveNativeSaveResult and returns the call's argument.
    json saveReply(const json& body) {
        const std::string script = ask(body);
        EXPECT_TRUE(script.starts_with("window.receiveNativeSaveResult && window.receiveNativeSaveResult(")) << script;
        return argumentOf(script);
    }
    // Adds the action, and the requestId "e" unless the case gives its own.
    json exportRequest(json fields) {
        fields["action"] = "exportInteractivePdfFile";
        if (!fields.contains("requestId")) fields["requestId"] = "e";
        return saveReply(fields);
    }
};

TEST(ExportedPdfName, TheLastComponentWithAPdfExtension) {
    struct Case { const char* name; const char* exported; };
    const Case cases[] = {
        {"notes.txt", "notes.txt.pdf"},
        {"/a/b/Livre.PDF", "Livre.PDF"},
        {"Partie-E621E1F8-C36C-495A-93FC-0C247A3E6E5F.pdf", "Partie-E621E1F8-C36C-495A-93FC-0C247A3E6E5F.pdf"},
        {"sans extension", "sans extension.pdf"},
        {"", "Document.pdf"},
    };
    // SCOPED_TRACE names the failing case's input.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exportedPdfName(c.name), c.exported);
    }
}

// The panel answers with a target outside the library. The suggested name comes from "fileName",
// and export neither sets a folder nor records LastPdfDirectory.
TEST_F(Leaving, ExportWritesACopyWhereThePanelSays) {
    const fs::path target = elsewhere / "copie.pdf";
    fs::create_directories(elsewhere);
    app.dialogs.answerSavePanel(target.string());
    EXPECT_EQ(exportRequest({{"path", stored.string()}, {"fileName", "notes.txt"}}),
              (json{{"requestId", "e"}, {"ok", true}, {"path", target.string()}, {"error", ""}}));
    EXPECT_EQ(testing::readText(target), testing::readText(stored));
    const auto panel = app.dialogs.shownSavePanels().back();
    EXPECT_EQ(panel.title, "Exporter le PDF original");
    EXPECT_EQ(panel.nameFieldStringValue, "notes.txt.pdf");
    EXPECT_EQ(panel.allowedExtensions, std::vector<std::string>{"pdf"});
    EXPECT_TRUE(panel.canCreateDirectories);
    EXPECT_FALSE(panel.directory.has_value());
    EXPECT_FALSE(app.settings.string("TavoselaLastPdfDirectory").has_value());

    // Without "fileName": the library file's own name, suffix included.
    app.dialogs.answerSavePanel(std::nullopt);
    // A panel answered with nothing gives the cancel result.
    EXPECT_EQ(exportRequest({{"path", stored.string()}}),
              (json{{"requestId", "e"}, {"ok", false}, {"path", ""}, {"error", "Export annulé."}}));
    EXPECT_EQ(app.dialogs.shownSavePanels().back().nameFieldStringValue, stored.filename().string());
}

// Samples, missing files and a folder whose name only begins like the library's all fail before
// any panel is shown. A missing requestId still gets a reply, under "".
TEST_F(Leaving, ExportRefusesSamplesMissingFilesAndRequestsWithoutASource) {
    const json gone = {{"requestId", "e"}, {"ok", false}, {"path", ""},
                       {"error", "Le PDF original n’existe plus dans la bibliothèque TavoSela."}};
    EXPECT_EQ(exportRequest({{"path", sample.string()}}), gone);
    EXPECT_EQ(exportRequest({{"path", (library / "absent.pdf").string()}}), gone);
    // A sibling folder whose name extends the library's is outside it.
    const auto sibling = onePagePdf(library.string() + " bis/x.pdf");
    EXPECT_EQ(exportRequest({{"path", sibling.string()}}), gone);
    const json unavailable = {{"requestId", ""}, {"ok", false}, {"path", ""}, {"error", "Le PDF source n’est pas disponible."}};
    EXPECT_EQ(saveReply({{"action", "exportInteractivePdfFile"}, {"path", stored.string()}}), unavailable);
    EXPECT_EQ(exportRequest({{"path", ""}})["error"], "Le PDF source n’est pas disponible.");
    EXPECT_TRUE(app.dialogs.shownSavePanels().empty());
}

TEST_F(Leaving, DeletionRemovesLibraryFilesOnlyAndForgetsTheCurrentDocument) {
    const json deleted = {{"requestId", "r"}, {"ok", true}};
    // A sample stays: the catalogue only forgets it.
    EXPECT_EQ(request("deleteStoredInteractivePdf", {{"path", sample.string()}}),
              (json{{"requestId", "r"}, {"ok", true}, {"catalogOnly", true}}));
    EXPECT_TRUE(fs::exists(sample));
    const json refused = {{"requestId", "r"}, {"ok", false},
                          {"error", "Par sécurité, seul un PDF copié dans la bibliothèque TavoSela peut être supprimé."}};
    // "library2" shares the library's name as a prefix but is a different folder, so it is refused
    // and survives.
    const auto sibling = onePagePdf(library.string() + "2/x.pdf");
    EXPECT_EQ(request("deleteStoredInteractivePdf", {{"path", sibling.string()}}), refused);
    EXPECT_EQ(request("deleteStoredInteractivePdf", {{"path", (library / ".." / "x.pdf").string()}}), refused);
    EXPECT_TRUE(fs::exists(sibling));

    // The stored document is opened first, so its deletion must also close it.
    ASSERT_EQ(request("openStoredInteractivePdf", {{"path", stored.string()}})["ok"], true);
    EXPECT_EQ(request("deleteStoredInteractivePdf", {{"path", stored.string()}}), deleted);
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfURL, std::nullopt);
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfDocument, nullptr);
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfBundledRole, "");
    // Once the current document is cleared, rendering has nothing open.
    EXPECT_EQ(request("renderInteractivePdfPage")["error"], "Aucun PDF vivant n’est ouvert.");
    // Deleting it again still counts as deleted.
    EXPECT_EQ(request("deleteStoredInteractivePdf", {{"path", stored.string()}}), deleted);
    // A missing path or requestId gets no reply, even for a sample.
    EXPECT_TRUE(post({{"action", "deleteStoredInteractivePdf"}, {"requestId", "r"}}).empty());
    EXPECT_TRUE(post({{"action", "deleteStoredInteractivePdf"}, {"path", sample.string()}}).empty());
}

// Of the five paths, only the stored file and the third one lie in the library and exist, so the
// session has two items.
TEST_F(Leaving, ADragOffersTheLibraryFilesAtStaggeredFramesAndEndsOnce) {
    const auto third = onePagePdf(library / (std::string("Trois") + Suffix + ".pdf"), "Trois");
    const json body = {{"action", "beginInteractivePdfFileDrag"},
                       {"paths", {stored.string(), (library / "absent.pdf").string(), third.string(), sample.string(), ""}},
                       {"fileNames", {"Partie.pdf", "absent.pdf"}}};

    // Not while the primary button is up.
    EXPECT_TRUE(post(body).empty());
    // With the button up, no session is started.
    EXPECT_TRUE(app.fileDrags.sessions().empty());

    app.fileDrags.primaryButtonDownAt = platform::DragPoint{200, 300};
    // The drag handler never replies, so post returns nothing even when a drag starts.
    EXPECT_TRUE(post(body).empty());
    ASSERT_EQ(app.fileDrags.sessions().size(), 1u);
    const auto& items = app.fileDrags.sessions()[0].items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].sourcePath, stored.string());
    EXPECT_EQ(items[0].fileName, "Partie.pdf");
    // Centred on (200, 300): 200 − 32 and 300 − 32.
    EXPECT_EQ(items[0].frame, (platform::Frame{168, 268, 64, 64}));
    EXPECT_EQ(items[1].sourcePath, third.string());
    EXPECT_EQ(items[1].fileName, third.filename().string());
    // The third path keeps its position 2: 14 points further along each axis.
    EXPECT_EQ(items[1].frame.x - items[0].frame.x, 14);
    EXPECT_EQ(items[1].frame.y - items[0].frame.y, -14);
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfDragWebView.lock(), page);

    // The destination asks for a promised file.
    fs::create_directories(elsewhere);
    // "" means the copy succeeded.
    EXPECT_EQ(app.fileDrags.requestPromisedFile(0, 0, (elsewhere / "Partie.pdf").string()), "");
    EXPECT_EQ(testing::readText(elsewhere / "Partie.pdf"), testing::readText(stored));
    // A second copy to the same destination fails, because the copy never overwrites.
    EXPECT_NE(app.fileDrags.requestPromisedFile(0, 0, (elsewhere / "Partie.pdf").string()), "");

    page->clearEvaluatedScripts();
    // Ending the session twice still sends the finishing script only once.
    app.fileDrags.endSession(0);
    app.fileDrags.endSession(0);
    EXPECT_EQ(page->evaluatedScripts(), std::vector<std::string>{FinishCatalogFileDragScript});
    EXPECT_EQ(app.delegate->pdfLibrary.interactivePdfDragWebView.lock(), nullptr);

    // Nothing from the library: no session.
    EXPECT_TRUE(post({{"action", "beginInteractivePdfFileDrag"}, {"paths", {sample.string()}}}).empty());
    // A "paths" that is not an array gives no items.
    EXPECT_TRUE(post({{"action", "beginInteractivePdfFileDrag"}, {"paths", "x"}}).empty());
    // Neither refused request added a session.
    EXPECT_EQ(app.fileDrags.sessions().size(), 1u);
}

// A default item has an empty source path, so the promise fails. The future waits for the queue to
// run the copy.
TEST_F(Leaving, APromiseWithoutASourceFails) {
    std::string error = "unset";
    platform::FileDragItem item;
    std::promise<std::string> done;
    writePromisedPdf(pdfContext(), item, (elsewhere / "x.pdf").string(),
                     [&done](const std::string& e) { done.set_value(e); });
    EXPECT_EQ(done.get_future().get(), "Le PDF source n’est plus disponible.");
}

} // namespace
} // namespace tavomac
