// The open panels with scripted answers, the text reader and the recent
// opening books, driven by posted messages on real temporary folders.
#include "app/documents/open_panels.h"

#include "app/documents/opening_books.h"
#include "app/documents/text_files.h"
#include "app/platform/base64.h"
#include "app/base/app_error.h"
#include "app/tests/page_replies.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RequestingPage;

// A fixture that writes real files under the test home and reads the two settings that the panels
// change.
struct Panels : RequestingPage {
    fs::path files = app.home.root() / "files";
    const char* pgnKey = "TavoselaLastPgnDirectory";

    fs::path file(const std::string& name, const std::string& bytes) {
        // writeText is given nested names such as "club/games.pgn"; the returned path is the one
        // the panel is then answered with.
        testing::writeText(files / name, bytes);
        return files / name;
    }
    // Posts the request with the panel answered by `chosen` (nothing: cancelled).
    json choose(const std::string& action, std::optional<fs::path> chosen, json extra = json::object()) {
        // The answer is scripted before posting, because the panel is shown and completed during
        // the request.
        if (chosen)
            app.dialogs.answerOpenPanel(std::vector<std::string>{chosen->string()});
        else
            app.dialogs.answerOpenPanel(std::nullopt);
        json body = {{"action", action}, {"requestId", "p"}};
        // Only an object is merged; the default empty object adds nothing.
        if (extra.is_object()) body.update(extra);
        // reply yields the single reply's argument as JSON.
        return reply(body);
    }
    std::optional<std::string> pgnFolder() { return app.settings.string(pgnKey); }
    // An unset list reads as empty.
    std::vector<std::string> recent() { return app.settings.stringArray("TavoMacRecentOpeningBooksV1").value_or(std::vector<std::string>{}); }
};

// This test calls the decoder directly, without panels, and also checks that the file reader
// throws AppError for a missing path.
TEST(TextFiles, EncodingsAreTriedInOrderAfterAUtf16Mark) {
    struct Case { const char* label; std::string bytes; std::string text; };
    const Case cases[] = {
        {"UTF-8", "[White \"Réti\"]", "[White \"Réti\"]"},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" "1. e4", "1. e4"},
        {"Windows-1252", "[White \"R\xE9ti\"] \x80 \x93x\x94", "[White \"Réti\"] € “x”"},
        {"UTF-16 little-endian", std::string("\xFF\xFE" "R\0\xE9\0t\0i\0", 10), "Réti"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0R\0\xE9\0t\0i", 10), "Réti"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(decodeTextWithFallbackEncodings(c.bytes), c.text);
    }
    // A path that cannot be opened throws AppError rather than returning empty text.
    EXPECT_THROW(readTextFileWithFallbackEncodings("/nonexistent/x.pgn"), AppError);
}

TEST_F(Panels, OpenPgnReadsTextsInTheirEncodingAndRemembersTheFolder) {
    // Without a text request identifier: no panel, no reply.
    EXPECT_TRUE(post({{"action", "openPgn"}, {"requestId", 7}}).empty());
    EXPECT_TRUE(app.dialogs.shownOpenPanels().empty());

    // These bytes are not valid UTF-8, so the decoder has to fall back to another encoding.
    const auto latin = file("club/games.pgn", "[Event \"Championnat de Gen\xE8ve\"]\n1. e4 e5 \xBD-\xBD");
    app.dialogs.answerOpenPanel(std::vector<std::string>{latin.string()});
    EXPECT_EQ(ask({{"action", "openPgn"}, {"requestId", "p"}}),
              openResult("{\"error\":\"\",\"fileName\":\"games.pgn\",\"ok\":true,\"path\":\"" + latin.string() +
                         "\",\"requestId\":\"p\",\"text\":\"[Event \\\"Championnat de Genève\\\"]\\n1. e4 e5 ½-½\"}"));
    const auto panel = app.dialogs.shownOpenPanels().back();
    EXPECT_EQ(panel.title, "Importer une base PGN ou Tavo Base");
    EXPECT_EQ(panel.allowedExtensions, (std::vector<std::string>{"pgn", "tvb", "txt"}));
    // This is the first read, so nothing is remembered yet.
    EXPECT_FALSE(panel.directory.has_value());
    EXPECT_FALSE(panel.canChooseDirectories);
    EXPECT_FALSE(panel.allowsMultipleSelection);
    EXPECT_EQ(pgnFolder(), (files / "club").string());

    // 30 bytes: a 2-byte mark followed by 14 characters of 2 bytes each.
    const auto wide = file("wide.pgn", std::string("\xFF\xFE[\0W\0h\0i\0t\0e\0 \0\"\0T\0a\0l\0\xF6\0\"\0]\0", 30));
    // The empty title is kept, not replaced by the default.
    EXPECT_EQ(choose("openPgn", wide, {{"title", ""}})["text"], "[White \"Talö\"]");
    EXPECT_EQ(app.dialogs.shownOpenPanels().back().title, "");
    // The second panel starts where the first read left off; reading wide.pgn then moves the
    // setting to files.
    EXPECT_EQ(app.dialogs.shownOpenPanels().back().directory, (files / "club").string());
    EXPECT_EQ(pgnFolder(), files.string());
}

TEST_F(Panels, OpenPgnTakesTheDatabaseBranchForTvbInAnyCase) {
    // The uppercase .TVB extension still selects the database branch.
    const auto db = file("Games.TVB", "TVB\x01");
    EXPECT_EQ(choose("openPgn", db), json({{"requestId", "p"}, {"ok", true}, {"path", db.string()},
                                           {"fileName", "Games.TVB"}, {"format", "tvb"},
                                           {"dataBase64", "VFZCAQ=="}, {"error", ""}}));
    EXPECT_EQ(pgnFolder(), files.string());
}

TEST_F(Panels, OpenPgnRefusalsLeaveTheFolderUnchanged) {
    // A sparse file one byte over the limit is refused without its contents being read.
    ASSERT_TRUE(testing::makeSparseFile(files / "huge" / "big.tvb", 524288001));
    EXPECT_EQ(choose("openPgn", files / "huge" / "big.tvb"),
              json({{"requestId", "p"}, {"ok", false}, {"path", ""}, {"fileName", "big.tvb"}, {"text", ""},
                    {"error", "Lecture du PGN impossible: Le fichier .tvb dépasse la limite de sécurité de 500 Mo."}}));
    ASSERT_TRUE(testing::makeSparseFile(files / "huge" / "big.pgn", 524288001));
    // Text files have their own limit check and their own message without ".tvb".
    EXPECT_EQ(choose("openPgn", files / "huge" / "big.pgn")["error"],
              "Lecture du PGN impossible: Le fichier dépasse la limite de sécurité de 500 Mo.");
    // The description is the system's text for a missing file.
    EXPECT_EQ(choose("openPgn", files / "gone.pgn")["error"], "Lecture du PGN impossible: Aucun fichier ou dossier de ce type");
    // None of the three refusals stores a folder.
    EXPECT_EQ(pgnFolder(), std::nullopt);
}

TEST_F(Panels, EveryCancelHasItsText) {
    app.dialogs.answerOpenPanel(std::nullopt);
    EXPECT_EQ(ask({{"action", "openPgn"}, {"requestId", "p"}}),
              openResult("{\"error\":\"Import PGN annulé.\",\"fileName\":\"\",\"ok\":false,\"path\":\"\",\"requestId\":\"p\",\"text\":\"\"}"));
    app.dialogs.answerOpenPanel(std::nullopt);
    EXPECT_EQ(ask({{"action", "openTvtTournament"}, {"requestId", "t"}}),
              openResult("{\"error\":\"Ouverture du tournoi annulée.\",\"ok\":false,\"requestId\":\"t\"}"));
    // OK with an empty selection is handled as a cancel.
    app.dialogs.answerOpenPanel(std::vector<std::string>{}); // OK without a file
    EXPECT_EQ(ask({{"action", "pickOpeningBook"}, {"requestId", "b"}}),
              openResult("{\"error\":\"Sélection du livre annulée.\",\"ok\":false,\"requestId\":\"b\"}"));
    // Cancels change neither the folder nor the recent list.
    EXPECT_EQ(pgnFolder(), std::nullopt);
    EXPECT_TRUE(recent().empty());
}

TEST_F(Panels, TournamentsAreReadWholeUpToTheirLimit) {
    const auto tvt = file("event/Open 2024.tvt", "TVT");
    // With no answer scripted, the dialog behaves as cancelled, but the request's title is still
    // shown.
    EXPECT_EQ(reply({{"action", "openTvtTournament"}, {"requestId", "t"}, {"title", "Tournoi"}})["ok"], false);
    EXPECT_EQ(app.dialogs.shownOpenPanels().back().title, "Tournoi"); // no answer scripted: cancelled
    app.dialogs.answerOpenPanel(std::vector<std::string>{tvt.string()});
    EXPECT_EQ(reply({{"action", "openTvtTournament"}, {"requestId", "t"}}),
              json({{"requestId", "t"}, {"ok", true}, {"path", tvt.string()}, {"fileName", "Open 2024.tvt"},
                    {"dataBase64", "VFZU"}, {"error", ""}}));
    const auto panel = app.dialogs.shownOpenPanels().back();
    EXPECT_EQ(panel.title, "Ouvrir un tournoi TavoSela .tvt");
    EXPECT_EQ(panel.message, "Choisis un fichier de tournoi TavoSela au format .tvt.");
    EXPECT_EQ(panel.prompt, "Ouvrir le tournoi");
    EXPECT_EQ(panel.allowedExtensions, std::vector<std::string>{"tvt"});
    // The folder of the .tvt file is remembered, even though it is not a PGN.
    EXPECT_EQ(pgnFolder(), (files / "event").string());

    // One byte over TournamentFileLimit is refused.
    ASSERT_TRUE(testing::makeSparseFile(files / "big.tvt", 262144001));
    EXPECT_EQ(choose("openTvtTournament", files / "big.tvt"),
              json({{"requestId", "p"}, {"ok", false}, {"fileName", "big.tvt"},
                    {"error", "Lecture du tournoi .tvt impossible : Le fichier .tvt dépasse la limite de sécurité de 250 Mo."}}));
    // The refusal leaves the previously remembered folder in place.
    EXPECT_EQ(pgnFolder(), (files / "event").string());
}

TEST_F(Panels, SlowDatabasesAndTournamentsAtTheirLimits) {
    ASSERT_TRUE(testing::makeSparseFile(files / "limit.tvb", 524288000));
    // Exactly at the limit, the file is read: base64 needs 4 characters per 3 bytes, so
    // ceil(524288000 / 3) = 174762667 groups give 699050668 characters.
    EXPECT_EQ(choose("openPgn", files / "limit.tvb")["dataBase64"].get<std::string>().size(), 699050668u);
    ASSERT_TRUE(testing::makeSparseFile(files / "limit.tvt", 262144000));
    // Likewise, ceil(262144000 / 3) = 87381334 groups give 349525336 characters.
    EXPECT_EQ(choose("openTvtTournament", files / "limit.tvt")["dataBase64"].get<std::string>().size(), 349525336u);
}

TEST_F(Panels, BooksByFormatJoinTheRecentList) {
    // The format is taken from the lowercased extension, so White.BIN reports "bin".
    const auto bin = file("books/White.BIN", std::string("\0\x01\x02", 3));
    EXPECT_EQ(choose("pickOpeningBook", bin),
              json({{"requestId", "p"}, {"ok", true}, {"path", bin.string()}, {"fileName", "White.BIN"},
                    {"format", "bin"}, {"dataBase64", "AAEC"}, {"error", ""}}));
    const auto panel = app.dialogs.shownOpenPanels().back();
    EXPECT_EQ(panel.title, "Choisir un livre d’ouvertures");
    EXPECT_EQ(panel.message, "Choisis un livre Tavo BKL, PGN ou Polyglot BIN.");
    EXPECT_EQ(panel.prompt, "Ouvrir le livre");
    EXPECT_EQ(panel.allowedExtensions, (std::vector<std::string>{"bkl", "pgn", "bin"}));

    const auto pgn = file("lines.pgn", "1. d4 d5 *");
    // A PGN book is returned as decoded text; .bin and .bkl books are returned as base64 data.
    EXPECT_EQ(choose("pickOpeningBook", pgn)["text"], "1. d4 d5 *");
    const auto bkl = file("main.bkl", "BKL");
    EXPECT_EQ(choose("pickOpeningBook", bkl)["dataBase64"], "QktM");
    // Each successful pick moves to the front, so the list is newest first.
    EXPECT_EQ(recent(), (std::vector<std::string>{bkl.string(), pgn.string(), bin.string()}));
    EXPECT_EQ(pgnFolder(), files.string());

    // Another extension: refused; the list and the folder stay.
    const auto ctg = file("other/book.ctg", "CTG");
    // An unknown extension is refused by the payload builder before the list or the folder is
    // touched.
    EXPECT_EQ(choose("pickOpeningBook", ctg),
              json({{"requestId", "p"}, {"ok", false}, {"fileName", "book.ctg"},
                    {"error", "Lecture du livre impossible : Format de livre non reconnu."}}));
    EXPECT_EQ(recent().size(), 3u);
    EXPECT_EQ(pgnFolder(), files.string());
    // A missing book has its own message rather than the system's text.
    EXPECT_EQ(choose("pickOpeningBook", files / "vanished.bkl")["error"],
              "Lecture du livre impossible : Le fichier n’existe plus à cet emplacement.");
}

TEST_F(Panels, RecentListKeepsTwentyFourStandardisedBooksNewestFirst) {
    // One more than the cap of 24, so the oldest entry has to go.
    for (int i = 1; i <= 25; ++i) addRecentOpeningBook(app.documentsContext(), "/books/b" + std::to_string(i) + ".bkl");
    auto list = recent();
    ASSERT_EQ(list.size(), 24u);
    EXPECT_EQ(list.front(), "/books/b25.bkl");
    EXPECT_EQ(list.back(), "/books/b2.bkl"); // the first one added is gone

    // "./" is normalised, so b10 moves to the front instead of being added twice, and the size
    // stays 24.
    addRecentOpeningBook(app.documentsContext(), "/books/./b10.bkl");
    list = recent();
    EXPECT_EQ(list.size(), 24u);
    EXPECT_EQ(list.front(), "/books/b10.bkl");
    EXPECT_EQ(std::count(list.begin(), list.end(), "/books/b10.bkl"), 1);

    // The path is normalised but its letter case is kept, and .BKL is still accepted.
    addRecentOpeningBook(app.documentsContext(), "/books/Old.BKL");
    EXPECT_EQ(recent().front(), "/books/Old.BKL"); // letters unchanged
    // An unsupported extension is not added at all.
    addRecentOpeningBook(app.documentsContext(), "/books/x.ctg");
    EXPECT_EQ(recent().front(), "/books/Old.BKL");

    // Reading normalises and removes duplicates: "../books" reduces to the next entry, which then
    // appears only once, and the .ctg entry is dropped.
    app.settings.set("TavoMacRecentOpeningBooksV1", json({"/books/../books/a.pgn", "/books/a.pgn", "/b/c.ctg", "/b/d.bin"}));
    EXPECT_EQ(recentOpeningBookPaths(app.documentsContext()), (std::vector<std::string>{"/books/a.pgn", "/b/d.bin"}));
    // A single non-text entry makes the whole stored list read as empty.
    app.settings.set("TavoMacRecentOpeningBooksV1", json({"/a.pgn", 3}));
    EXPECT_TRUE(recentOpeningBookPaths(app.documentsContext()).empty());
}

TEST_F(Panels, RecentBookActions) {
    const auto a = file("a.pgn", "1. e4 *");
    const auto b = file("b.bkl", "B");
    addRecentOpeningBook(app.documentsContext(), a.string());
    // A path that does not exist can still be added; existence is only reported when listing.
    addRecentOpeningBook(app.documentsContext(), (files / "gone.bin").string());

    // Listing: a current path that names nothing changes nothing; an existing one moves first.
    EXPECT_EQ(ask({{"action", "listRecentOpeningBooks"}, {"requestId", "l"}, {"currentPath", (files / "nothing.bkl").string()}}),
              openResult("{\"entries\":[{\"exists\":false,\"fileName\":\"gone.bin\",\"format\":\"bin\",\"path\":\"" +
                         (files / "gone.bin").string() + "\"},{\"exists\":true,\"fileName\":\"a.pgn\",\"format\":\"pgn\",\"path\":\"" +
                         a.string() + "\"}],\"error\":\"\",\"ok\":true,\"requestId\":\"l\"}"));
    // An existing currentPath is added at the front, making three entries.
    auto listed = reply({{"action", "listRecentOpeningBooks"}, {"requestId", "l"}, {"currentPath", b.string()}});
    EXPECT_EQ(listed["entries"][0]["path"], b.string());
    EXPECT_EQ(listed["entries"].size(), 3u);
    // Without a requestId, listing gives no reply.
    EXPECT_TRUE(post({{"action", "listRecentOpeningBooks"}}).empty());

    // Reopening a listed book moves it first.
    EXPECT_EQ(reply({{"action", "openRecentOpeningBook"}, {"requestId", "o"}, {"path", a.string()}}),
              json({{"requestId", "o"}, {"ok", true}, {"path", a.string()}, {"fileName", "a.pgn"}, {"format", "pgn"},
                    {"text", "1. e4 *"}, {"error", ""}}));
    EXPECT_EQ(recent().front(), a.string());
    // The path is normalised in the reply; the failed open keeps the entry listed.
    EXPECT_EQ(reply({{"action", "openRecentOpeningBook"}, {"requestId", "o"}, {"path", (files / "." / "gone.bin").string()}}),
              json({{"requestId", "o"}, {"ok", false}, {"path", (files / "gone.bin").string()},
                    {"error", "Le fichier n’existe plus à cet emplacement."}}));
    EXPECT_EQ(recent().size(), 3u); // still listed
    // Only listed paths can be reopened.
    EXPECT_EQ(reply({{"action", "openRecentOpeningBook"}, {"requestId", "o"}, {"path", "/elsewhere/x.pgn"}}),
              json({{"requestId", "o"}, {"ok", false}, {"error", "Ce chemin n’est pas enregistré dans les livres récents."}}));
    EXPECT_TRUE(post({{"action", "openRecentOpeningBook"}, {"requestId", "o"}}).empty());

    // Forgetting.
    EXPECT_EQ(reply({{"action", "forgetRecentOpeningBook"}, {"requestId", "f"}, {"path", "/not/listed.pgn"}})["entries"].size(), 3u);
    auto forgotten = reply({{"action", "forgetRecentOpeningBook"}, {"requestId", "f"}, {"path", (files / "gone.bin").string()}});
    EXPECT_EQ(forgotten["entries"].size(), 2u);
    EXPECT_EQ(recent(), (std::vector<std::string>{a.string(), b.string()}));
    // An empty path gives no reply.
    EXPECT_TRUE(post({{"action", "forgetRecentOpeningBook"}, {"requestId", "f"}, {"path", ""}}).empty());
}

TEST_F(Panels, RecentBooksThatAreSpecialFilesAreRefusedAtOnce) {
    // Links to /dev/zero and a FIFO are refused rather than read, since reading the former never
    // ends and reading the latter waits for a writer.
    const fs::path paths[] = {testing::makeLinkToDevZero(files, "zero.pgn"), testing::makeLinkToDevZero(files, "zero.bkl"),
                              testing::makeFifo(files, "pipe.pgn")};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.string());
        addRecentOpeningBook(app.documentsContext(), path.string());
        const json answer = reply({{"action", "openRecentOpeningBook"}, {"requestId", "o"}, {"path", path.string()}});
        EXPECT_EQ(answer["ok"], false);
        EXPECT_EQ(answer["error"], "Argument invalide");
    }
}

TEST_F(Panels, LargeBooksAreRefusedWhenReopened) {
    // Reopening applies the same 500 Mo limit as the panel path.
    ASSERT_TRUE(testing::makeSparseFile(files / "big.bin", 524288001));
    addRecentOpeningBook(app.documentsContext(), (files / "big.bin").string());
    EXPECT_EQ(reply({{"action", "openRecentOpeningBook"}, {"requestId", "o"}, {"path", (files / "big.bin").string()}})["error"],
              "Le fichier dépasse la limite de sécurité de 500 Mo.");
}

} // namespace
} // namespace tavomac
