// The save panels with scripted answers, the player-photo batches and the
// auto-test archives, driven by posted messages on real temporary folders.
#include "app/documents/save_panels.h"

#include "app/documents/autotest_archives.h"
#include "app/documents/player_photos.h"
#include "app/platform/base64.h"
#include "app/tests/page_replies.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::RecordingOpener;
using testing::RequestingPage;

// Fixture for the save actions: each test gets an "out" folder under the scripted home root,
// created before any action runs so that chosen paths can point into it.
struct Saving : RequestingPage {
    fs::path out = app.home.root() / "out";
    Saving() { fs::create_directories(out); }

    // Scripts the next save-panel answer (a path, or nullopt for a cancel) before posting, so the
    // panel the action opens returns it. The fields are merged over the action and the request id
    // "s", so a field can also replace them.
    json save(const std::string& action, std::optional<fs::path> chosen, json fields) {
        app.dialogs.answerSavePanel(chosen ? std::optional<std::string>(chosen->string()) : std::nullopt);
        json body = {{"action", action}, {"requestId", "s"}};
        body.update(fields);
        return reply(body);
    }
    // The reply expected for a successful save of path: request id "s", ok, the written path and
    // an empty error.
    static json saved(const fs::path& path) {
        return {{"requestId", "s"}, {"ok", true}, {"path", path.string()}, {"error", ""}};
    }
    // The reply expected for a refusal, a cancel or a failed write: no path, and the given request
    // id, which is "" when the request carried none.
    static json failed(const std::string& error, const std::string& requestId = "s") {
        return {{"requestId", requestId}, {"ok", false}, {"path", ""}, {"error", error}};
    }
    // The recent-books list from the settings, or an empty list when the key was never written, so
    // tests can check that nothing was added.
    std::vector<std::string> recent() {
        return app.settings.stringArray("TavoMacRecentOpeningBooksV1").value_or(std::vector<std::string>{});
    }
};

// Covers the whole JPG path. The panel's name field is seeded with the page's file name, the
// Base64 after the comma is decoded ("/9j/" gives the bytes FF D8 FF), and the chosen folder is
// stored under the JPG folder key.
TEST_F(Saving, JpgImagesAreWrittenAndTheirFolderRemembered) {
    app.dialogs.answerSavePanel((out / "pos.jpg").string());
    EXPECT_EQ(ask({{"action", "saveJpg"}, {"requestId", "s"}, {"fileName", "Position 12.jpg"}, {"dataUrl", "data:image/jpeg;base64,/9j/"}}),
              saveResult("{\"error\":\"\",\"ok\":true,\"path\":\"" + (out / "pos.jpg").string() + "\",\"requestId\":\"s\"}"));
    EXPECT_EQ(testing::readText(out / "pos.jpg"), "\xFF\xD8\xFF");
    const auto panel = app.dialogs.shownSavePanels().back();
    EXPECT_EQ(panel.title, "Exporter la position en JPG");
    EXPECT_EQ(panel.nameFieldStringValue, "Position 12.jpg");
    // The first panel has no starting folder because the JPG folder key has not been written yet.
    EXPECT_FALSE(panel.directory.has_value());
    EXPECT_EQ(app.settings.string("TavoselaLastJpgDirectory"), out.string());

    // Only the text after the comma is decoded, so any prefix works ("QUJD" gives "ABC"). This
    // second panel starts in the folder that the first save remembered.
    save("saveJpg", out / "b.jpg", {{"fileName", "b"}, {"dataUrl", "anything,QUJD"}});
    EXPECT_EQ(testing::readText(out / "b.jpg"), "ABC");
    EXPECT_EQ(app.dialogs.shownSavePanels().back().directory, out.string());

    // Refusals before any panel, the cancel, and a write error.
    const auto panels = app.dialogs.shownSavePanels().size();
    // A body without requestId is still answered, with an empty request id.
    EXPECT_EQ(reply({{"action", "saveJpg"}, {"fileName", "x"}, {"dataUrl", "a,QUJD"}}), failed("Image JPG invalide.", ""));
    // Data without a comma, and Base64 with an embedded newline, are both refused as invalid
    // before any panel is shown; the unchanged panel count checks this.
    EXPECT_EQ(reply({{"action", "saveJpg"}, {"requestId", "s"}, {"fileName", "x"}, {"dataUrl", "QUJD"}}), failed("Image JPG invalide."));
    EXPECT_EQ(reply({{"action", "saveJpg"}, {"requestId", "s"}, {"fileName", "x"}, {"dataUrl", "a,QU\nJD"}}), failed("Image JPG invalide."));
    EXPECT_EQ(app.dialogs.shownSavePanels().size(), panels);
    EXPECT_EQ(save("saveJpg", std::nullopt, {{"fileName", "x"}, {"dataUrl", "a,QUJD"}}), failed("Export JPG annulé."));
    // A chosen path under folders that do not exist still succeeds, so the missing parent folders
    // are created; that folder becomes the remembered one.
    EXPECT_EQ(save("saveJpg", out / "missing" / "dir" / "x.jpg", {{"fileName", "x"}, {"dataUrl", "a,QUJD"}})["ok"], true);
    ::chmod(out.c_str(), 0500);
    // A read-only "out" folder (mode 0500) makes this write fail; the mode is restored right after
    // the call.
    auto denied = save("saveJpg", out / "denied.jpg", {{"fileName", "x"}, {"dataUrl", "a,QUJD"}});
    ::chmod(out.c_str(), 0700);
    // Root ignores file modes, so the denial is only checked for other users. The folder key still
    // holds the folder of the last successful save, so a failed write remembers nothing.
    if (::geteuid() != 0) {
        EXPECT_EQ(denied["ok"], false);
        EXPECT_NE(denied["error"].get<std::string>().find("Permission non accordée"), std::string::npos);
        EXPECT_EQ(app.settings.string("TavoselaLastJpgDirectory"), (out / "missing" / "dir").string());
    }
}

// Each case cancels the panel, since only the name field it was seeded with is checked.
TEST_F(Saving, BinaryExportNamingRules) {
    struct Case { const char* fileName; json extension; const char* nameField; };
    // Worked cases: "Book.BKL" loses ".BKL" in any letter case and gets the cleaned ".bkl"; ".bkl"
    // leaves nothing, so the fallback name is used; "dir/Repertoire.bkl.BKL" keeps its last
    // component and loses both copies; " x. .bkl" with "bkl." has its extension cleaned to "bkl"
    // and " x. " trimmed to "x".
    const Case cases[] = {
        {"Book.BKL", "bkl", "Book.bkl"},
        {".bkl", "bkl", "Export-TavoSela.bkl"},
        {"dir/Repertoire.bkl.BKL", ".bkl", "Repertoire.bkl"},
        {" x. .bkl", "bkl.", "x.bkl"},
        {"notes", nullptr, "notes"},      // no extension anywhere: kept as it is
        {"a.tar.gz", nullptr, "a.tar.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        json fields = {{"fileName", c.fileName}, {"dataUrl", "x,QUJD"}};
        // A null extension means the field is left out of the body, not sent as null.
        if (!c.extension.is_null()) fields["extension"] = c.extension;
        save("saveBinary", std::nullopt, fields);
        EXPECT_EQ(app.dialogs.shownSavePanels().back().nameFieldStringValue, c.nameField);
    }
    EXPECT_EQ(app.dialogs.shownSavePanels().back().title, "Exporter le fichier");

    struct Chosen { const char* name; const char* written; };
    // Names chosen in the panel and the names written: repeated trailing copies shrink to one,
    // which keeps the letter case it was chosen with ("y.BKL.bkl" gives "y.BKL", and "X.BKL" stays
    // as it is), and "x" gains ".bkl".
    const Chosen chosen[] = {{"x.bkl.bkl", "x.bkl"}, {"x", "x.bkl"}, {"X.BKL", "X.BKL"}, {"y.BKL.bkl", "y.BKL"}};
    for (const auto& c : chosen) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(save("saveBinary", out / c.name, {{"fileName", "Book.bkl"}, {"dataUrl", "x,QUJD"}, {"extension", "bkl"}}),
                  saved(out / c.written));
        EXPECT_EQ(testing::readText(out / c.written), "ABC");
    }
    // A cancelled binary export answers with the generic "Export annulé.", not the JPG text.
    EXPECT_EQ(save("saveBinary", std::nullopt, {{"fileName", "a.bin"}, {"dataUrl", "x,QUJD"}}), failed("Export annulé."));
    // "x,Q" holds a single Base64 character, which cannot decode, so it is refused without a
    // panel.
    EXPECT_EQ(reply({{"action", "saveBinary"}, {"requestId", "s"}, {"fileName", "a.bin"}, {"dataUrl", "x,Q"}}),
              failed("Fichier binaire invalide."));
}

// Both the text and the JPG panels show only the last path component: a trailing slash is ignored
// ("dir/sub/" gives "sub"), and ".." or "/" leave the name field empty. Each case cancels.
TEST_F(Saving, TextAndJpgPanelsShowOnlyTheLastComponentOfTheName) {
    struct Case { const char* fileName; const char* nameField; };
    const Case cases[] = {
        {"../../../x.txt", "x.txt"},
        {"/etc/cron.d/job", "job"},
        {"dir/sub/", "sub"},
        {"..", ""},
        {"/", ""},
        {"plain name.txt", "plain name.txt"},
    };
    for (const char* action : {"saveText", "saveJpg"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(action) + " " + c.fileName);
            // One body carries both the text and the data URL, so the same call works for either
            // action.
            save(action, std::nullopt, {{"fileName", c.fileName}, {"text", "t"}, {"dataUrl", "x,QUJD"}});
            EXPECT_EQ(app.dialogs.shownSavePanels().back().nameFieldStringValue, c.nameField);
        }
    }
}

// Without an extension field the written name still takes the file name's extension: chosen "a"
// with "a.bin" is written as "a.bin", while "plain" has none and stays as chosen. Neither joins
// the recent books, and neither does a "pgn" export.
TEST_F(Saving, OnlyBklExportsJoinTheRecentBooks) {
    save("saveBinary", out / "a", {{"fileName", "a.bin"}, {"dataUrl", "x,QUJD"}});
    save("saveBinary", out / "b.pgn", {{"fileName", "b"}, {"dataUrl", "x,QUJD"}, {"extension", "pgn"}});
    save("saveBinary", out / "plain", {{"fileName", "plain"}, {"dataUrl", "x,QUJD"}});
    EXPECT_TRUE(fs::exists(out / "a.bin"));
    EXPECT_TRUE(fs::exists(out / "plain"));
    EXPECT_TRUE(recent().empty());
    // An upper-case "BKL" still counts as a book: the chosen "Main" gets ".BKL" appended in the
    // letter case the page sent, and only it joins the recent list.
    EXPECT_EQ(save("saveBinary", out / "Main", {{"fileName", "Main"}, {"dataUrl", "x,QUJD"}, {"extension", "BKL"}}),
              saved(out / "Main.BKL"));
    EXPECT_EQ(recent(), std::vector<std::string>{(out / "Main.BKL").string()});
    // The recent list is the only settings key after these saves, so binary exports store no
    // folder key.
    EXPECT_EQ(app.settings.keys().size(), 1u); // binary exports remember no folder
}

TEST_F(Saving, TextsRememberOnlyThePgnFolder) {
    // The text is written byte for byte, including the UTF-8 "é"; an extension of "PGN" still
    // selects the PGN folder key.
    EXPECT_EQ(save("saveText", out / "g.pgn", {{"fileName", "g.pgn"}, {"text", "1. e4 é"}, {"extension", "PGN"}}),
              saved(out / "g.pgn"));
    EXPECT_EQ(testing::readText(out / "g.pgn"), "1. e4 é");
    EXPECT_EQ(app.settings.string("TavoselaLastPgnDirectory"), out.string());
    auto panel = app.dialogs.shownSavePanels().back();
    EXPECT_EQ(panel.title, "Enregistrer le fichier");
    EXPECT_EQ(panel.nameFieldStringValue, "g.pgn");
    // The first text panel has no starting folder because the PGN key has not been written yet.
    EXPECT_FALSE(panel.directory.has_value());

    fs::create_directories(out / "sub");
    // An empty text is accepted, and a "title" field replaces the panel title. A ".txt" save
    // leaves the PGN key at its earlier value.
    save("saveText", out / "sub" / "n.txt", {{"fileName", "n.txt"}, {"text", ""}, {"title", "Notes"}});
    panel = app.dialogs.shownSavePanels().back();
    EXPECT_EQ(panel.title, "Notes");
    EXPECT_FALSE(panel.directory.has_value()); // txt: no folder key read
    EXPECT_EQ(app.settings.string("TavoselaLastPgnDirectory"), out.string());
    // A cancelled PGN save still opens its panel in the remembered PGN folder.
    save("saveText", std::nullopt, {{"fileName", "x.pgn"}, {"text", "x"}, {"extension", "pgn"}});
    EXPECT_EQ(app.dialogs.shownSavePanels().back().directory, out.string());

    // A body without a text field is refused before any panel is shown.
    EXPECT_EQ(reply({{"action", "saveText"}, {"requestId", "s"}, {"fileName", "x"}}), failed("Texte invalide."));
    EXPECT_EQ(save("saveText", std::nullopt, {{"fileName", "x"}, {"text", "x"}}), failed("Export annulé."));
}

// ---- Player photos -----------------------------------------------------------------

struct Photos : Saving {
    // One photo entry: a name and a data URL with the bytes Base64-encoded after the given prefix,
    // which is JPEG by default.
    static json photo(const std::string& name, const std::string& bytes, const std::string& type = "data:image/jpeg;base64,") {
        return {{"fileName", name}, {"dataUrl", type + platform::base64Encode(bytes)}};
    }
    // Scripts the folder-panel answer (one folder, or nullopt for a cancel), then posts a
    // savePlayerPhotoFolder batch with request id "ph"; extra fields such as the credits are
    // merged in.
    json send(json files, std::optional<fs::path> folder, json extra = json::object()) {
        if (folder) app.dialogs.answerOpenPanel(std::vector<std::string>{folder->string()});
        else app.dialogs.answerOpenPanel(std::nullopt);
        json body = {{"action", "savePlayerPhotoFolder"}, {"requestId", "ph"}, {"files", files}};
        body.update(extra);
        return reply(body);
    }
    // The reply expected for a refused batch; unlike the save replies, it has no path field.
    static json failure(const std::string& error) { return {{"requestId", "ph"}, {"ok", false}, {"error", error}}; }
};

TEST_F(Photos, BatchChecksComeBeforeAnyPanel) {
    // Refused batches show no panel: no answer is scripted for them.
    auto refuse = [&](json files) {
        return reply({{"action", "savePlayerPhotoFolder"}, {"requestId", "ph"}, {"files", files}});
    };
    json many = json::array();
    // Twenty-one photos, an empty array and a non-object item all get the same "empty or too
    // large" text.
    for (int i = 0; i < 21; ++i) many.push_back(photo(std::string("p").append(std::to_string(i)).append(".jpg"), "x"));
    const std::string tooMany = "Le lot de photos est vide ou trop volumineux.";
    EXPECT_EQ(refuse(many), failure(tooMany));
    EXPECT_EQ(refuse(json::array()), failure(tooMany));
    EXPECT_EQ(refuse(json::array({1})), failure(tooMany));
    // A batch without requestId is answered with an empty request id.
    EXPECT_EQ(reply({{"action", "savePlayerPhotoFolder"}, {"files", json::array({photo("a.jpg", "x")})}}),
              json({{"requestId", ""}, {"ok", false}, {"error", tooMany}}));

    const std::string invalid = "Une des images Wikimedia est invalide.";
    // A single bad entry refuses the whole batch: a non-image type, a data URL without a comma, or
    // an entry without fileName.
    EXPECT_EQ(refuse({photo("a.jpg", "x"), photo("b.pdf", "x", "data:application/pdf;base64,")}), failure(invalid));
    EXPECT_EQ(refuse({{{"fileName", "a.jpg"}, {"dataUrl", "data:image/png;base64"}}}), failure(invalid));
    EXPECT_EQ(refuse({{{"dataUrl", "data:image/png;base64,QUJD"}}}), failure(invalid));
    EXPECT_TRUE(app.dialogs.shownOpenPanels().empty());
}

// 80 MiB is 83886080 bytes. Two photos of 41943040 bytes reach it exactly; adding one byte to the
// second gives 83886081 and is refused.
TEST_F(Photos, SlowEightyMebibytesExactlyAreAcceptedAndOneByteMoreIsNot) {
    // Handed to the operation directly: the same body through the bridge
    // only adds copies of 107 MiB of Base64.
    const std::string half(41943040, 'p');
    auto batch = [&](const std::string& second) {
        return json{{"requestId", "ph"}, {"files", {photo("a.jpg", half), photo("b.jpg", second)}}};
    };
    handleSavePlayerPhotoFolder(app.documentsContext(), batch(half + "p"), page);
    settle();
    // The reply is read as the argument of the last script evaluated on the page.
    EXPECT_EQ(argumentOf(page->evaluatedScripts().back()),
              failure("Le lot dépasse la limite de 80 Mo. Réduis la sélection."));
    // The size refusal also comes before the folder panel.
    EXPECT_TRUE(app.dialogs.shownOpenPanels().empty());

    app.dialogs.answerOpenPanel(std::vector<std::string>{out.string()});
    handleSavePlayerPhotoFolder(app.documentsContext(), batch(half), page);
    settle();
    EXPECT_EQ(argumentOf(page->evaluatedScripts().back())["count"], 2);
    // The accepted batch reports two photos, and the second is written at its full size.
    EXPECT_EQ(fs::file_size(out / "b.jpg"), 41943040u);
}

// A cancelled folder panel writes nothing and leaves the photo folder key unset.
TEST_F(Photos, ACancelledPanelWritesNothing) {
    EXPECT_EQ(send({photo("a.jpg", "x")}, std::nullopt), failure("Enregistrement des photos annulé."));
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(app.settings.string("TavoMacLastPlayerPhotoDirectory"), std::nullopt);
}

TEST_F(Photos, PhotosGetFreeNamesAndTheCreditsFile) {
    testing::writeText(out / "photo.jpg", "old");
    testing::writeText(out / "Portrait", "old");
    const json files = {photo("photo.jpg", "1", "DATA:IMAGE/PNG;base64,"), photo("a/b\\c.jpg", "2"),
                        photo("   ", "3"), photo("Portrait", "4"), photo("photo.jpg", "5")};
    // The reply gives the folder, its last component, the count, and savedPaths in the order sent;
    // the credits file name keeps only "Crédits.txt".
    EXPECT_EQ(send(files, out, {{"creditsText", "Photos : Wikimedia"}, {"creditsFileName", "x/Crédits.txt"}}),
              json({{"requestId", "ph"}, {"ok", true}, {"path", out.string()}, {"folderName", "out"}, {"count", 5},
                    {"savedPaths", {(out / "photo (2).jpg").string(), (out / "b-c.jpg").string(),
                                    (out / "photo (3).jpg").string(), (out / "Portrait (2)").string(),
                                    (out / "photo (4).jpg").string()}}}));
    EXPECT_EQ(testing::readText(out / "b-c.jpg"), "2");
    EXPECT_EQ(testing::readText(out / "Crédits.txt"), "Photos : Wikimedia");
    // The file that was already there keeps its content.
    EXPECT_EQ(testing::readText(out / "photo.jpg"), "old");
    EXPECT_EQ(app.settings.string("TavoMacLastPlayerPhotoDirectory"), out.string());
    const auto panel = app.dialogs.shownOpenPanels().back();
    EXPECT_EQ(panel.title, "Enregistrer les photos Wikimedia");
    // The panel message states how many photos the batch holds.
    EXPECT_EQ(panel.message, "Choisis ou crée le dossier qui recevra les 5 photos et leur fichier de crédits.");
    EXPECT_EQ(panel.prompt, "Enregistrer ici");
    EXPECT_FALSE(panel.canChooseFiles);
    EXPECT_TRUE(panel.canChooseDirectories);
    EXPECT_TRUE(panel.canCreateDirectories);

    // No credits text: no credits file; the next panel starts in the folder.
    fs::create_directories(out / "next");
    // Without creditsText only the photo is written. The panel starts in "out", the folder
    // remembered from the previous batch.
    send({photo("n.jpg", "n")}, out / "next");
    EXPECT_EQ(std::distance(fs::directory_iterator(out / "next"), fs::directory_iterator()), 1);
    EXPECT_EQ(app.dialogs.shownOpenPanels().back().directory, out.string());
}

TEST_F(Photos, AFailedWriteRemovesWhatTheBatchWrote) {
    testing::writeText(out / "keep.jpg", "mine");
    // The 300-character name makes the third write fail with a name-too-long error, after two
    // photos have been written.
    const json files = {photo("one.jpg", "1"), photo("two.jpg", "2"), photo(std::string(300, 'n') + ".jpg", "3"),
                        photo("four.jpg", "4")};
    auto answer = send(files, out, {{"creditsText", "c"}});
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"].get<std::string>().rfind("Enregistrement impossible : ", 0), 0u);
    EXPECT_NE(answer["error"].get<std::string>().find("Nom de fichier trop long"), std::string::npos);
    std::vector<std::string> left;
    for (const auto& item : fs::directory_iterator(out)) left.push_back(item.path().filename());
    // Only the file that was there before remains: the batch's earlier photos are removed and no
    // credits file is left. No folder is remembered either.
    EXPECT_EQ(left, std::vector<std::string>{"keep.jpg"});
    EXPECT_EQ(app.settings.string("TavoMacLastPlayerPhotoDirectory"), std::nullopt);
}

TEST_F(Photos, AllNumberedNamesTakenFallsBackToAUuidName) {
    testing::writeText(out / "p.jpg", "");
    // Every numbered name from "(2)" to "(9999)" is taken.
    for (int i = 2; i <= 9999; ++i) testing::writeText(out / ("p (" + std::to_string(i) + ").jpg"), "");
    const auto target = uniquePhotoFileURL(app.documentsContext(), out, "p.jpg").filename().string();
    // The fallback name is an upper-case UUID joined to the wanted name by "-".
    EXPECT_TRUE(std::regex_match(target, std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}-p\\.jpg"))) << target;
}

// ---- Auto-test archives -----------------------------------------------------------------

struct Autotests : Saving {
    // The archive folder is "TavoMac/Auto-tests" under the scripted data home.
    fs::path folder = app.home.dataHome() / "TavoMac" / "Auto-tests";
};

TEST_F(Autotests, ArchiveNames) {
    struct Case { std::string base; std::string runId; std::string name; };
    // Worked names: "Partie 12: élan" gives "Partie-12-lan". A base of only ".-_-.", or an empty
    // one, falls back to "Auto-test-" and the trimmed run id with its dots and spaces turned into
    // "-". "_ok.v2_" loses its outer underscores but keeps the inner dot, and a 300-character base
    // is cut to 180.
    const Case cases[] = {
        {"Partie 12: élan", "r", "Partie-12-lan"},
        {".-_-.", "2024.05.01 run", "Auto-test-2024-05-01-run"},
        {"", " 2024.05.01 run\n", "Auto-test-2024-05-01-run"},
        {"_ok.v2_", "r", "ok.v2"},
        {std::string(300, 'a'), "r", std::string(180, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(sanitizedAutotestArchiveName(c.base, c.runId), c.name);
    }
}

TEST_F(Autotests, RunsAreWrittenAsJsonAndCsvInTheArchiveFolder) {
    const std::string base(300, 'b');
    // Both files are named from the base cut to 180 characters, and the reply's path is the
    // archive folder.
    EXPECT_EQ(ask({{"action", "archiveAutotestRun"}, {"requestId", "a"}, {"runId", "run 1"}, {"json", "{\"n\":1}"},
                   {"csv", "n\n1\n"}, {"fileNameBase", base}}),
              saveResult("{\"error\":\"\",\"ok\":true,\"path\":\"" + folder.string() + "\",\"requestId\":\"a\"}"));
    EXPECT_EQ(testing::readText(folder / (std::string(180, 'b') + ".json")), "{\"n\":1}");
    EXPECT_EQ(testing::readText(folder / (std::string(180, 'b') + ".csv")), "n\n1\n");

    // Without a request identifier: written, never answered.
    EXPECT_TRUE(post({{"action", "archiveAutotestRun"}, {"runId", "quiet"}, {"json", "j"}, {"csv", "c"}}).empty());
    // The unanswered run is still written, under the fallback name built from its run id.
    EXPECT_EQ(testing::readText(folder / "Auto-test-quiet.json"), "j");
}

TEST_F(Autotests, SlowSizeBounds) {
    const std::string invalid = "Les résultats Auto-test sont invalides ou trop volumineux.";
    // The bounds are checked by the operation itself, handed the body directly.
    auto run = [&](json fields) {
        // The scripts are cleared before each run, so an empty result means that no reply was
        // sent.
        json body = {{"requestId", "a"}, {"runId", "r"}, {"json", "j"}, {"csv", "c"}};
        body.update(fields);
        page->clearEvaluatedScripts();
        handleArchiveAutotestRun(app.documentsContext(), body);
        settle();
        return page->evaluatedScripts().empty() ? json() : argumentOf(page->evaluatedScripts().back());
    };
    // JSON is accepted up to 33554432 bytes (32 MiB) and CSV up to 67108864 (64 MiB); one byte
    // more is refused.
    EXPECT_EQ(run({{"json", std::string(33554432, 'j')}})["ok"], true);
    EXPECT_EQ(run({{"json", std::string(33554433, 'j')}}), failed(invalid, "a"));
    EXPECT_EQ(run({{"csv", std::string(67108864, 'c')}})["ok"], true);
    EXPECT_EQ(run({{"csv", std::string(67108865, 'c')}}), failed(invalid, "a"));
    EXPECT_EQ(fs::file_size(folder / "Auto-test-r.csv"), 67108864u);
}

TEST_F(Autotests, PresenceChecksAndWriteErrors) {
    const std::string invalid = "Les résultats Auto-test sont invalides ou trop volumineux.";
    // A blank run id, an empty JSON text and a CSV that is not a string are each refused with the
    // same text.
    EXPECT_EQ(reply({{"action", "archiveAutotestRun"}, {"requestId", "a"}, {"runId", "  \n"}, {"json", "j"}, {"csv", "c"}}),
              failed(invalid, "a"));
    EXPECT_EQ(reply({{"action", "archiveAutotestRun"}, {"requestId", "a"}, {"runId", "r"}, {"json", ""}, {"csv", "c"}}),
              failed(invalid, "a"));
    EXPECT_EQ(reply({{"action", "archiveAutotestRun"}, {"requestId", "a"}, {"runId", "r"}, {"json", "j"}, {"csv", 5}}),
              failed(invalid, "a"));
    EXPECT_TRUE(post({{"action", "archiveAutotestRun"}, {"runId", "r"}}).empty());

    // A write error after the folder is made.
    fs::create_directories(folder / "Auto-test-w.json");
    // A folder already sitting where the JSON file goes makes the write fail, and the error starts
    // with the archive prefix.
    auto answer = reply({{"action", "archiveAutotestRun"}, {"requestId", "a"}, {"runId", "w"}, {"json", "j"}, {"csv", "c"}});
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"].get<std::string>().rfind("Archivage Auto-test impossible : ", 0), 0u);
}

TEST_F(Autotests, OpeningTheFolderAndRevealingPaths) {
    // Opening the archive folder first creates it, then answers with its path.
    EXPECT_EQ(ask({{"action", "openAutotestArchiveFolder"}, {"requestId", "o"}}),
              saveResult("{\"error\":\"\",\"ok\":true,\"path\":\"" + folder.string() + "\",\"requestId\":\"o\"}"));
    EXPECT_TRUE(fs::is_directory(folder));
    app.opener.setOpenSucceeds(false);
    // When the opener fails, the Finder text is sent with an empty request id.
    EXPECT_EQ(reply({{"action", "openAutotestArchiveFolder"}}), failed("Le Finder n’a pas pu ouvrir le dossier.", ""));

    testing::writeText(out / "file.pgn", "x");
    // The path is trimmed and "sub/.." is resolved, so the existing file is revealed. A missing
    // file opens its existing parent folder; a missing parent, or a blank or absent path, asks for
    // nothing.
    EXPECT_TRUE(post({{"action", "revealPath"}, {"path", std::string(" ").append((out / "sub" / ".." / "file.pgn").string()).append("\n")}}).empty());
    post({{"action", "revealPath"}, {"path", (out / "missing.pgn").string()}});
    post({{"action", "revealPath"}, {"path", (out / "nowhere" / "missing.pgn").string()}});
    post({{"action", "revealPath"}, {"path", "  "}});
    post({{"action", "revealPath"}});
    using K = RecordingOpener::Kind;
    // The failed open is still recorded, so the archive folder appears twice.
    EXPECT_EQ(app.opener.requests(), (std::vector<RecordingOpener::Request>{
                                         {K::Open, folder.string()},
                                         {K::Open, folder.string()},
                                         {K::Reveal, (out / "file.pgn").string()},
                                         {K::Open, out.string()},
                                     }));
}

TEST_F(Autotests, WithoutAUserDataFolderTheActionsFailWithTheirTexts) {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(reply({{"action", "archiveAutotestRun"}, {"requestId", "a"}, {"runId", "r"}, {"json", "j"}, {"csv", "c"}}),
              failed("Archivage Auto-test impossible : Dossier de réglages introuvable.", "a"));
    EXPECT_EQ(reply({{"action", "openAutotestArchiveFolder"}, {"requestId", "o"}}),
              failed("Dossier de réglages introuvable.", "o"));
}

} // namespace
} // namespace tavomac
