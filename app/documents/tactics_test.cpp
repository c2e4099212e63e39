// The tactics collections on real temporary trees, driven by posted
// messages: finding the root, the index and its cache, reading and
// appending.
#include "app/documents/tactics.h"

#include "app/documents/tactics_text.h"
#include "app/base/text.h"
#include "app/tests/page_replies.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RequestingPage;

// The settings names spelled out as text, so the tests read and write exactly what the settings
// store holds: the remembered folder, then the cache, signature and root that an append removes.
constexpr const char* RememberedKey = "TavoMacLastTacticsDirectory";
constexpr const char* CacheKey = "TavoMacTacticsIndexCacheV1";
constexpr const char* SignatureKey = "TavoMacTacticsIndexSignatureV1";
constexpr const char* RootKey = "TavoMacTacticsIndexRootV1";

// Each puzzle has its own PuzzleId tag, so a file of n puzzles counts n. Only the first FEN can be
// chosen; all the others share one position, so puzzles(998) holds at most two distinct positions.
std::string puzzles(int count, const std::string& firstFen = "8/8/8/8/8/8/8/K6k w - - 0 1") {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "[PuzzleId \"p" + std::to_string(i) + "\"]\n[FEN \"" + (i == 0 ? firstFen : "8/8/8/8/8/8/8/K5k1 w - - 0 1") +
                "\"]\n\n1. Ka2 *\n\n";
    return text;
}

// Both folders live under the test home; the root carries the exact folder name that a scan
// recognises.
struct Tactics : RequestingPage {
    fs::path files = app.home.root() / "files";
    fs::path root = files / "Bases_Tactiques_TavoMac";

    void write(const fs::path& file, const std::string& text) { testing::writeText(file, text); }
    void remember(const fs::path& folder) { app.settings.setString(RememberedKey, folder.string()); }
    std::optional<std::string> remembered() { return app.settings.string(RememberedKey); }

    // Every request carries its own requestId ("s", "k", "a", "l"), and the reply must echo it
    // back.
    json scan() { return reply({{"action", "scanTacticsFolder"}, {"requestId", "s"}}); }
    // The panel's answer is queued before the request is posted; nullopt plays a cancelled panel.
    json pick(std::optional<fs::path> chosen) {
        if (chosen)
            app.dialogs.answerOpenPanel(std::vector<std::string>{chosen->string()});
        else
            app.dialogs.answerOpenPanel(std::nullopt);
        return reply({{"action", "pickTacticsFolder"}, {"requestId", "k"}});
    }
    // By default every append carries a theme and a band, so a new report row can be written.
    // json::update replaces top-level keys, so extra can empty or change either one.
    json append(const std::string& path, const std::string& fen, const std::string& pgn, json extra = json::object()) {
        json body = {{"action", "appendTacticsPgn"}, {"requestId", "a"}, {"path", path},
                     {"fen", fen},                   {"pgn", pgn},      {"theme", "Mat en 2"},
                     {"band", "1200-1400"}};
        body.update(extra);
        return reply(body);
    }
    // Entry paths in reply order, which is the order the index returns.
    static std::vector<std::string> paths(const json& answer) {
        std::vector<std::string> out;
        for (const auto& entry : answer["entries"]) out.push_back(entry["path"]);
        return out;
    }
};

// ---- Finding the root ---------------------------------------------------------------

TEST_F(Tactics, TheRootIsFoundUpToTwoLevelsBelowTheRememberedFolder) {
    // The report sits two folders below the remembered one, "a" then "club".
    write(files / "a" / "club" / "RAPPORT.csv", "");
    remember(files);
    auto answer = scan();
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["rootPath"], (files / "a" / "club").string());
    EXPECT_EQ(answer["requestId"], "s");
    // The remembered ancestor is corrected to the root.
    EXPECT_EQ(remembered(), (files / "a" / "club").string());

    // Three levels down is too far.
    write(files / "far" / "x" / "y" / "z" / "RAPPORT.csv", "");
    // far, x, y, z: the report is three levels below the chosen folder, one too many.
    app.dialogs.answerOpenPanel(std::vector<std::string>{(files / "far").string()});
    EXPECT_EQ(reply({{"action", "pickTacticsFolder"}, {"requestId", "k"}}),
              json({{"requestId", "k"},
                    {"ok", false},
                    {"error", "Aucun dossier Bases_Tactiques_TavoMac ni fichier RAPPORT.csv n’a été trouvé ici."}}));
    // A failed pick leaves the remembered root as it was.
    EXPECT_EQ(remembered(), (files / "a" / "club").string());
}

TEST_F(Tactics, TheFolderNameMatchesInItsExactLetterCaseOnly) {
    // Only this lowercase spelling exists so far, and it is not recognised by name.
    fs::create_directories(files / "one" / "bases_tactiques_tavomac");
    EXPECT_EQ(tacticsRootInFolder(files), std::nullopt);
    fs::create_directories(files / "two" / "Bases_Tactiques_TavoMac");
    EXPECT_EQ(tacticsRootInFolder(files), files / "two" / "Bases_Tactiques_TavoMac");
    // The other spelling counts once it holds the report.
    write(files / "one" / "bases_tactiques_tavomac" / "RAPPORT.csv", "");
    // The folder holding the report wins over the one found by name alone.
    EXPECT_EQ(tacticsRootInFolder(files), files / "one" / "bases_tactiques_tavomac");
    EXPECT_EQ(tacticsRootInFolder(files / "missing"), std::nullopt);
}

TEST_F(Tactics, ARootFoundByItsNameAloneIsFoundAgainByTheNextScan) {
    // No report: the root is recognised by its name, one level down.
    write(root / "mat" / "mat1.pgn", puzzles(1));
    remember(files);
    // The first scan replaces the remembered ancestor with the root itself. The second scan then
    // starts inside a folder that has no report, and it must still accept that folder.
    for (int scanNumber = 1; scanNumber <= 2; ++scanNumber) {
        SCOPED_TRACE(scanNumber);
        auto answer = scan();
        EXPECT_EQ(answer["ok"], true) << answer.dump();
        EXPECT_EQ(answer["rootPath"], root.string());
        EXPECT_EQ(paths(answer), std::vector<std::string>{"mat/mat1.pgn"});
        EXPECT_EQ(remembered(), root.string());
    }
    // The panel opens at it, and choosing the root itself opens it.
    auto picked = pick(root);
    EXPECT_EQ(picked["rootPath"], root.string());
    EXPECT_EQ(app.dialogs.shownOpenPanels().back().directory, root.string());
    // Another name without the report is still no root.
    write(files / "other" / "mat" / "mat1.pgn", puzzles(1));
    EXPECT_EQ(tacticsRootInFolder(files / "other"), std::nullopt);
}

// The remembered folder was never created.
TEST_F(Tactics, AVanishedFolderFallsBackToTheDesktopThenAsksForAFolder) {
    remember(files / "gone");
    EXPECT_EQ(scan(), json({{"requestId", "s"},
                            {"ok", false},
                            {"needsFolder", true},
                            {"error", "Aucun dossier de bases tactiques n’est encore défini."}}));

    // The conventional place: a report two levels below the desktop's SITE.
    const fs::path site = app.home.root() / "home" / "Desktop" / "SITE";
    write(site / "archive" / "collection" / "RAPPORT.csv", "");
    // The search on disk gives the SITE folder, not the collection; the scan then goes two levels
    // below it to reach the report.
    ASSERT_EQ(findTacticsRootOnDisk(), site);
    auto answer = scan();
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["rootPath"], (site / "archive" / "collection").string());
    EXPECT_EQ(remembered(), (site / "archive" / "collection").string());
}

TEST_F(Tactics, ThePanelChoosesAFolderOrIsCancelled) {
    write(root / "RAPPORT.csv", "");
    // The chosen folder is the parent; its child with the recognised name becomes the root.
    auto answer = pick(files);
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(answer["requestId"], "k");
    EXPECT_EQ(answer["rootPath"], root.string());
    EXPECT_EQ(remembered(), root.string());
    const auto panel = app.dialogs.shownOpenPanels().back();
    EXPECT_EQ(panel.title, "Choisir les bases tactiques TavoSela");
    EXPECT_EQ(panel.message, "Choisis le dossier Bases_Tactiques_TavoMac contenant les tranches Elo.");
    EXPECT_EQ(panel.prompt, "Choisir ce dossier");
    EXPECT_TRUE(panel.canChooseDirectories);
    EXPECT_FALSE(panel.canChooseFiles);
    EXPECT_FALSE(panel.allowsMultipleSelection);

    // Cancelling answers with its own flag and changes nothing remembered.
    EXPECT_EQ(pick(std::nullopt), json({{"requestId", "k"},
                                        {"ok", false},
                                        {"cancelled", true},
                                        {"error", "Choix du dossier annulé."}}));
    // The next panel starts at the remembered root.
    EXPECT_EQ(app.dialogs.shownOpenPanels().back().directory, root.string());
    EXPECT_EQ(remembered(), root.string());
}

// ---- The index ---------------------------------------------------------------------------

TEST_F(Tactics, ReportRowsMakeTheEntries) {
    write(root / "Mat" / "mat_en_2.pgn", puzzles(1));
    write(root / "1200" / "Fourchette.pgn", puzzles(1));
    write(root / "1200" / "Clouage.pgn", puzzles(1));
    write(root / "1200" / "Zero.pgn", puzzles(1));
    write(root / "1200" / "Moins.pgn", puzzles(1));
    // A byte order mark, a CR LF line, padded fields and bad counts. Only rows with at least four
    // fields, a count that reads as a positive number ("+12" and " 7 " do; "12a", "0" and "-3" do
    // not) and an existing file become entries. "Court" has three fields, and Perdu.pgn does not
    // exist.
    write(root / "RAPPORT.csv",
          "\xEF\xBB\xBF" "Mat;Mat en 2;Mat/mat_en_2.pgn;+12;12;1000;INCOMPLET\r\n"
          "1200; Fourchette ;1200/Fourchette.pgn; 7 \n"
          "1200;Clouage;1200/Clouage.pgn;12a\n"
          "1200;Zero;1200/Zero.pgn;0\n"
          "1200;Moins;1200/Moins.pgn;-3\n"
          "1200;Court;1200/Fourchette.pgn\n"
          "1200;Perdu;1200/Perdu.pgn;5\n"
          "\n");
    remember(root);
    auto answer = scan();
    EXPECT_EQ(answer["entries"],
              json::parse(R"([{"band":"Mat","category":"mate","count":12,"path":"Mat/mat_en_2.pgn","theme":"Mat en 2"},
                              {"band":"1200","category":"tactics","count":7,"path":"1200/Fourchette.pgn","theme":"Fourchette"}])"));
    // No INDEX.txt, so no stats.
    EXPECT_EQ(answer["stats"], json::object());
}

TEST_F(Tactics, AHeaderOnlyReportGivesThePgnFilesThemselves) {
    // A report with a header and no rows: the entries come from the PGN files found on disk.
    write(root / "RAPPORT.csv", "Tranche;Thème;Fichier;Nombre;Initial;Cible;Statut\n");
    write(root / "1400-1600" / "Baiser_de_la_mort.pgn", puzzles(3));
    write(root / "1400-1600" / "b10.pgn", puzzles(1));
    write(root / "1400-1600" / "b2.PGN", "no puzzle here");
    write(root / "1400-1600" / ".hidden.pgn", puzzles(1));
    write(root / ".cache" / "x.pgn", puzzles(1));
    write(root / "1400-1600" / "notes.txt", puzzles(1));
    write(root / "Direct.pgn", puzzles(2));
    fs::create_directories(files / "elsewhere");
    write(files / "elsewhere" / "linked.pgn", puzzles(1));
    fs::create_symlink(files / "elsewhere" / "linked.pgn", root / "linked.pgn");
    remember(root);
    auto answer = scan();
    // What is left out: hidden files, hidden folders, .txt files and a link that leads outside the
    // root. The sort puts b2 before b10 and both before Baiser, so it ignores case and reads
    // digits as numbers. Underscores in the theme become spaces, the extension is dropped, and a
    // file directly in the root takes the root's folder name as its band.
    EXPECT_EQ(answer["entries"], json::parse(R"([
        {"band":"1400-1600","category":"tactics","count":0,"path":"1400-1600/b2.PGN","theme":"b2"},
        {"band":"1400-1600","category":"tactics","count":1,"path":"1400-1600/b10.pgn","theme":"b10"},
        {"band":"1400-1600","category":"mate","count":3,"path":"1400-1600/Baiser_de_la_mort.pgn","theme":"Baiser de la mort"},
        {"band":"Bases_Tactiques_TavoMac","category":"tactics","count":2,"path":"Direct.pgn","theme":"Direct"}])"));
}

TEST(TacticsCategory, FoldersDecideBeforeThemes) {
    struct Case { const char* theme; const char* path; const char* category; };
    // The folder decides first, in any letter case and even with a leading "/". "Mat en 2" stays
    // tactics under a Tactique folder. Below a plain band folder the theme decides: mate themes
    // give mate, but "Matériel" and a bare "Mat" do not.
    const Case cases[] = {
        {"Fourchette", "Stratégie/a.pgn", "strategy"},
        {"Fourchette", "STRATEGY/a.pgn", "strategy"},
        {"Fourchette", "Tableaux_de_mat/a.pgn", "mate"},
        {"Fourchette", "/Mats/a.pgn", "mate"},
        {"Fourchette", "Finales/a.pgn", "endgames"},
        {"Mat en 2", "Tactique/a.pgn", "tactics"},
        {"Mat en 2", "1200-1400/Mat_en_2.pgn", "mate"},
        {"Mat_en_3", "1200-1400/x.pgn", "mate"},
        {"Baiser de la mort", "1200-1400/x.pgn", "mate"},
        {"Matériel", "1200-1400/x.pgn", "tactics"},
        {"Mat", "1200-1400/x.pgn", "tactics"},
        {"", "", "tactics"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.theme) + " / " + c.path);
        EXPECT_EQ(tacticsCategoryKey(c.theme, c.path), c.category);
    }
}

TEST_F(Tactics, TheSummaryGivesItsThreeTotals) {
    // Spaces and other text between digits are dropped, so "12 et 3" reads 123. "aucune" has no
    // digits and a line without a colon gives nothing. The indented line does not replace the
    // earlier count.
    write(root / "INDEX.txt",
          "Résumé\n"
          "Lignes analysées : 1 234 567\n"
          "Lignes satisfaisant les critères de qualité: 12 et 3\n"
          "Positions écrites au total : aucune\n"
          "Positions écrites au total\n"
          "  Lignes analysées : 5\n");
    EXPECT_EQ(readTacticsIndexStats(root), json({{"sourceCount", 1234567}, {"qualityCount", 123}}));
    // Of two lines with the same label, the last one counts.
    write(root / "INDEX.txt", "Positions écrites au total : 40\r\nPositions écrites au total : 41\r\n");
    EXPECT_EQ(readTacticsIndexStats(root), json({{"curatedCount", 41}}));
    // A missing folder gives an empty object, not an error.
    EXPECT_EQ(readTacticsIndexStats(files / "none"), json::object());
}

TEST_F(Tactics, TheCacheIsReusedUntilAFileChanges) {
    write(root / "1200" / "A.pgn", puzzles(2));
    write(root / "1200" / "B.pgn", puzzles(1));
    // B.pgn has no report row, so it is not an entry. Its date still goes into the signature.
    write(root / "RAPPORT.csv", "1200;A;1200/A.pgn;2\n");
    remember(root);
    auto first = scan();
    EXPECT_EQ(paths(first), (std::vector<std::string>{"1200/A.pgn"}));
    const auto signature = app.settings.string(SignatureKey);
    ASSERT_TRUE(signature.has_value());
    // The signature is stored as text of 64 characters.
    EXPECT_EQ(signature->size(), 64u);
    EXPECT_EQ(app.settings.string(RootKey), root.string());

    // A cache that still matches is used as it is: a marked copy shows it
    // (with the category worked out again).
    const std::string marked =
        R"([{"band":"1200","theme":"Mat en 2","path":"1200/A.pgn","count":99,"category":"strategy"}])";
    // Count 99 and category strategy do not match the disk. The 99 comes back, so the cache was
    // read; the category comes back as mate, so it is worked out again from the theme.
    app.settings.setData(CacheKey, std::vector<std::uint8_t>(marked.begin(), marked.end()));
    auto second = scan();
    EXPECT_EQ(second["entries"][0]["count"], 99);
    EXPECT_EQ(second["entries"][0]["category"], "mate");
    EXPECT_EQ(app.settings.string(SignatureKey), signature);

    // A new date on one file: rebuilt, and the three keys written again.
    fs::last_write_time(root / "1200" / "B.pgn", fs::last_write_time(root / "1200" / "B.pgn") + std::chrono::seconds(5));
    auto third = scan();
    EXPECT_EQ(third["entries"][0]["count"], 2);
    EXPECT_NE(app.settings.string(SignatureKey), signature);
    const auto cache = app.settings.data(CacheKey);
    ASSERT_TRUE(cache.has_value());
    EXPECT_EQ(json::parse(cache->begin(), cache->end()), third["entries"]);

    // A cache that is not an array of objects is rebuilt.
    const std::string numbers = "[1]";
    // Valid JSON of the wrong shape counts as no cache.
    app.settings.setData(CacheKey, std::vector<std::uint8_t>(numbers.begin(), numbers.end()));
    EXPECT_EQ(scan()["entries"], third["entries"]);
}

TEST_F(Tactics, TheSignatureFollowsTheReportAndTheFiles) {
    write(root / "1200" / "A.pgn", puzzles(1));
    // The same folder gives the same signature each time.
    const auto withoutReport = tacticsFolderSignature(root, listTacticsPgnFiles(root));
    EXPECT_EQ(withoutReport, tacticsFolderSignature(root, listTacticsPgnFiles(root)));
    write(root / "RAPPORT.csv", "");
    const auto withReport = tacticsFolderSignature(root, listTacticsPgnFiles(root));
    EXPECT_NE(withReport, withoutReport);
    // INDEX.txt is not part of the signature; the report and every PGN file are.
    write(root / "INDEX.txt", "Lignes analysées 3");
    EXPECT_EQ(tacticsFolderSignature(root, listTacticsPgnFiles(root)), withReport);
    write(root / "1200" / "B.pgn", "");
    EXPECT_NE(tacticsFolderSignature(root, listTacticsPgnFiles(root)), withReport);
}

// ---- Reading and appending ---------------------------------------------------------------

TEST(TacticsText, PositionKeysAndCounts) {
    // Leading blanks are skipped and tabs and double spaces collapse to one space. After four
    // fields (board, side, castling, en passant) the loop stops, so the move counters "2 3" are
    // dropped.
    EXPECT_EQ(fenPositionKey(" r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R  w\tKQkq - 2 3\n"),
              "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq -");
    // With fewer than four fields, the fields that exist are the key.
    EXPECT_EQ(fenPositionKey("8/8/8/8/8/8/8/K6k b"), "8/8/8/8/8/8/8/K6k b");
    // Whitespace alone gives an empty key, which an append refuses.
    EXPECT_EQ(fenPositionKey(" \n\t"), "");
    // Only two of these four spellings of the tag are counted.
    EXPECT_EQ(tacticsPuzzleCount("[PuzzleId \"a\"] [PuzzleId\"b\"] [PuzzleId 'c'] [PuzzleId \"d\""), 2);
    EXPECT_EQ(signedDecimal("+12"), 12);
    EXPECT_EQ(signedDecimal("-3"), -3);
    EXPECT_EQ(signedDecimal("12a"), std::nullopt);
    EXPECT_EQ(signedDecimal("+"), std::nullopt);
    // A value too large for the type gives nothing; it is not cut down.
    EXPECT_EQ(signedDecimal("99999999999999999999"), std::nullopt);
}

TEST_F(Tactics, LoadingReadsOnlyPgnFilesInsideTheRoot) {
    write(root / "RAPPORT.csv", "");
    write(root / "1200" / "A.pgn", "[Event \"Été\"]");
    write(files / "other.pgn", "outside");
    // The path is trimmed before use; the reply gives it trimmed.
    json load = {{"action", "loadTacticsPgn"}, {"requestId", "l"}, {"path", " 1200/A.pgn\n"}};
    // Nothing is remembered yet, so there is no root.
    EXPECT_EQ(reply(load), json({{"requestId", "l"}, {"ok", false}, {"error", "Dossier ou fichier tactique manquant."}}));
    remember(root);
    EXPECT_EQ(reply(load), json({{"requestId", "l"}, {"ok", true}, {"path", "1200/A.pgn"}, {"text", "[Event \"Été\"]"}}));
    // Each path either leaves the root, is not a PGN file, or, like "." and "A.pgn/..", comes down
    // to a folder inside the root.
    for (const char* path : {"../other.pgn", "1200/../../other.pgn", "RAPPORT.csv", ".", "1200/A.pgn/.."}) {
        SCOPED_TRACE(path);
        load["path"] = path;
        EXPECT_EQ(reply(load)["error"], "Chemin PGN tactique invalide.");
    }
    load["path"] = "";
    EXPECT_EQ(reply(load)["error"], "Dossier ou fichier tactique manquant.");
    load["path"] = "1200/none.pgn";
    // A missing file is read and fails; the error's description follows the prefix.
    EXPECT_EQ(reply(load)["error"], "Lecture du PGN impossible : Aucun fichier ou dossier de ce type");
    // Bytes that are not valid UTF-8.
    write(root / "1200" / "latin.pgn", "\xE9t\xE9");
    load["path"] = "1200/latin.pgn";
    EXPECT_EQ(reply(load)["error"], "Lecture du PGN impossible : le fichier n’est pas un texte UTF-8.");
}

TEST_F(Tactics, AppendingCreatesTheFileAndItsFolderAndClearsTheCache) {
    write(root / "RAPPORT.csv", "");
    remember(root);
    scan();
    // The scan has filled the cache that the append must empty.
    ASSERT_TRUE(app.settings.data(CacheKey).has_value());
    const std::string pgn = "[PuzzleId \"n1\"]\n[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n\n1. Ka2 *";
    // The PGN comes with blank lines around it; they are trimmed, and one final newline is
    // written. Both folders of the path are created.
    EXPECT_EQ(append("Nouveau/1200/Neuf.pgn", "8/8/8/8/8/8/8/K6k w - - 0 1", "\n" + pgn + "\n\n"),
              json({{"requestId", "a"}, {"ok", true}, {"path", "Nouveau/1200/Neuf.pgn"}, {"count", 1}}));
    EXPECT_EQ(testing::readText(root / "Nouveau" / "1200" / "Neuf.pgn"), pgn + "\n");
    for (const char* key : {CacheKey, SignatureKey, RootKey}) EXPECT_FALSE(app.settings.object(key).has_value()) << key;
    // An empty report gets the collection's row.
    EXPECT_EQ(testing::readText(root / "RAPPORT.csv"), "1200-1400;Mat en 2;Nouveau/1200/Neuf.pgn;1;1;1000;INCOMPLET\n");
}

TEST_F(Tactics, APositionIsStoredOncePerFile) {
    write(root / "RAPPORT.csv", "");
    remember(root);
    const std::string stored = "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq d6 0 20";
    // The second FEN tag does not stand alone on its line, so the multiline pattern skips it.
    write(root / "1200" / "A.pgn", puzzles(1, stored) + "x [FEN \"8/8/8/8/8/8/8/k6K w - - 0 1\"]\n");
    const auto before = testing::readText(root / "1200" / "A.pgn");
    // A double space and other move counters, but the first four fields are the same: this is the
    // same key, so it is a duplicate.
    EXPECT_EQ(append("1200/A.pgn", "r3k2r/8/8/3pP3/8/8/8/R3K2R  w KQkq d6 5 77", "[PuzzleId \"x\"]"),
              json({{"requestId", "a"},
                    {"ok", false},
                    {"duplicate", true},
                    {"error", "Cette position existe déjà dans cette catégorie et cette tranche Elo."}}));
    // The duplicate is found before anything is written, so the file is unchanged.
    EXPECT_EQ(testing::readText(root / "1200" / "A.pgn"), before);
    // Other castling rights, or no en passant square: another position. A
    // tag that does not stand alone on its line is not seen.
    EXPECT_EQ(append("1200/A.pgn", "r3k2r/8/8/3pP3/8/8/8/R3K2R w Kkq d6 0 20", "[PuzzleId \"y\"]")["count"], 2);
    EXPECT_EQ(append("1200/A.pgn", "r3k2r/8/8/3pP3/8/8/8/R3K2R w KQkq - 0 20", "[PuzzleId \"z\"]")["count"], 3);
    // The position that was only in the hidden tag is accepted, and that tag does not count as a
    // puzzle.
    EXPECT_EQ(append("1200/A.pgn", "8/8/8/8/8/8/8/k6K w - - 0 1", "[PuzzleId \"w\"]")["count"], 4);
    // The old text is trimmed, then each addition is set off by one blank line, with one final
    // newline.
    EXPECT_EQ(testing::readText(root / "1200" / "A.pgn"),
              trimWhitespaceAndNewlines(before) + "\n\n[PuzzleId \"y\"]\n\n[PuzzleId \"z\"]\n\n[PuzzleId \"w\"]\n");
}

TEST_F(Tactics, AppendingRefusesWhatItCannotPlace) {
    write(root / "RAPPORT.csv", "");
    write(files / "other.pgn", "");
    const std::string fen = "8/8/8/8/8/8/8/K6k w - - 0 1";
    // Checked before the remembered root is set.
    EXPECT_EQ(append("A.pgn", fen, "[PuzzleId \"a\"]")["error"],
              "Position, solution ou fichier de destination manquant."); // no root yet
    remember(root);
    // A FEN of blanks gives an empty key; a PGN of blanks is empty once trimmed.
    EXPECT_EQ(append("A.pgn", " ", "[PuzzleId \"a\"]")["error"], "Position, solution ou fichier de destination manquant.");
    EXPECT_EQ(append("A.pgn", fen, " \n")["error"], "Position, solution ou fichier de destination manquant.");
    EXPECT_EQ(append("../other.pgn", fen, "[PuzzleId \"a\"]")["error"], "Chemin PGN d’entraînement invalide.");
    EXPECT_EQ(append("A.txt", fen, "[PuzzleId \"a\"]")["error"], "Chemin PGN d’entraînement invalide.");
    // The extension is compared in lowercase.
    EXPECT_EQ(append("Puzzles.PGN", fen, "[PuzzleId \"a\"]")["ok"], true);
    // A link inside the root that leads out of it.
    fs::create_symlink(files, root / "exit");
    EXPECT_EQ(append("exit/other.pgn", fen, "[PuzzleId \"a\"]")["error"], "Chemin PGN d’entraînement invalide.");
    // The target does not exist, but its existing part, the link, is resolved. It is refused
    // before any folder is created, which is why "new" stays absent outside.
    EXPECT_EQ(append("exit/new/new.pgn", fen, "[PuzzleId \"a\"]")["error"], "Chemin PGN d’entraînement invalide.");
    // A link to a file outside the root, named like a PGN file.
    fs::create_symlink(files / "other.pgn", root / "link.pgn");
    EXPECT_EQ(append("link.pgn", fen, "[PuzzleId \"a\"]")["error"], "Chemin PGN d’entraînement invalide.");
    EXPECT_EQ(testing::readText(files / "other.pgn"), "");
    EXPECT_FALSE(fs::exists(files / "new"));
    // A file that is not UTF-8 text stays as it was.
    write(root / "latin.pgn", "\xE9t\xE9");
    EXPECT_EQ(append("latin.pgn", fen, "[PuzzleId \"a\"]")["error"],
              "Ajout impossible : le fichier n’est pas un texte UTF-8.");
    EXPECT_EQ(testing::readText(root / "latin.pgn"), "\xE9t\xE9");
}

TEST_F(Tactics, TheReportFollowsTheCountAndKeepsItsForm) {
    const std::string header = "Tranche;Thème;Fichier;Nombre;Initial;Cible;Statut";
    write(root / "RAPPORT.csv",
          header + "\n1200;A;1200/A.pgn;1;1;1000;INCOMPLET\n1200;Court;1200/C.pgn;4\n1200;Sans;1200/S.pgn;0;0;;INCOMPLET\n");
    // 998 puzzles, against the target of 1000 in the row.
    write(root / "1200" / "A.pgn", puzzles(998));
    remember(root);
    auto row = [&](int line) { return std::string(splitLines(testing::readText(root / "RAPPORT.csv"))[line]); };
    // Any text with four fields makes a distinct key; the board does not need to be legal.
    auto fen = [](int i) { return "8/8/8/8/8/8/" + std::to_string(i) + "/K w - - 0 1"; };
    EXPECT_EQ(append("1200/A.pgn", fen(7), "[PuzzleId \"n\"]")["count"], 999);
    // The count column changes and the initial count stays. Column six is 1000 and 999 is below
    // it, so the status stays INCOMPLET.
    EXPECT_EQ(row(1), "1200;A;1200/A.pgn;999;1;1000;INCOMPLET");
    EXPECT_EQ(append("1200/A.pgn", fen(6), "[PuzzleId \"m\"]")["count"], 1000);
    // 1000 reaches the target, so the status is OK.
    EXPECT_EQ(row(1), "1200;A;1200/A.pgn;1000;1;1000;OK");
    // A row without a seventh column gets its count alone; an empty target
    // is the count itself.
    append("1200/C.pgn", fen(5), "[PuzzleId \"c\"]");
    EXPECT_EQ(row(2), "1200;Court;1200/C.pgn;1");
    // The target is empty, so it reads as the count itself: 1 is not below 1, so the status is OK.
    append("1200/S.pgn", fen(4), "[PuzzleId \"s\"]");
    EXPECT_EQ(row(3), "1200;Sans;1200/S.pgn;1;0;;OK");
}

TEST_F(Tactics, ANewRowKeepsTheMarkAndTheLineBreaks) {
    // A mark, CR LF breaks, a header with three fields and a blank last line.
    write(root / "RAPPORT.csv", "\xEF\xBB\xBF" "Tranche;Thème;Fichier\r\n1200;A;1200/A.pgn;3;3;1000;INCOMPLET\r\n\r\n");
    write(root / "1200" / "A.pgn", puzzles(3));
    remember(root);
    // The handler trims the band to "16;00". ";" becomes "-" in the band and "," in the theme, and
    // the line break in the theme becomes a space.
    append("1600/Neuf.pgn", "8/8/8/8/8/8/8/K6k w - - 0 1", "[PuzzleId \"n\"]",
           {{"band", "16;00\n"}, {"theme", "Mat;\nen 2"}});
    // The blank last line is removed, the old last row keeps CR LF, and the new row takes the
    // file's first break. The mark stays in front.
    EXPECT_EQ(testing::readText(root / "RAPPORT.csv"),
              "\xEF\xBB\xBF" "Tranche;Thème;Fichier\r\n1200;A;1200/A.pgn;3;3;1000;INCOMPLET\r\n"
              "16-00;Mat, en 2;1600/Neuf.pgn;1;1;1000;INCOMPLET\r\n");
    // Without band or theme, or with a path that would break the row, no row
    // is added; the append itself succeeds.
    const auto report = testing::readText(root / "RAPPORT.csv");
    // An empty band writes the PGN but adds no row.
    EXPECT_EQ(append("1600/Autre.pgn", "8/8/8/8/8/8/8/K5k1 w - - 0 1", "[PuzzleId \"n\"]", {{"band", ""}})["ok"], true);
    // A ";" in the path would split the row's columns, so no row is written, yet the append
    // succeeds.
    EXPECT_EQ(append("1600/a;b.pgn", "8/8/8/8/8/8/8/K5k1 w - - 0 1", "[PuzzleId \"n\"]")["ok"], true);
    EXPECT_EQ(testing::readText(root / "RAPPORT.csv"), report);
    // The index reads the new row.
    const auto entries = scan()["entries"];
    ASSERT_EQ(entries.size(), 2u);
    // The comma makes "Mat, en 2" come out as tactics, unlike "Mat en 2".
    EXPECT_EQ(entries[1], json({{"band", "16-00"}, {"theme", "Mat, en 2"}, {"path", "1600/Neuf.pgn"},
                                {"count", 1}, {"category", "tactics"}}));
}

} // namespace
} // namespace tavomac
