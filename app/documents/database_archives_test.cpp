// Durable game-database archives on real temporary folders, driven by
// posted messages as the page sends them.
#include "app/documents/database_archives.h"

#include "app/documents/partial_files.h"
#include "app/platform/base64.h"
#include "app/tests/page_replies.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <regex>
#include <sys/file.h>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RequestingPage;

// Fixture for the archive tests: `folder` and `catalogue` are where the code under test is
// expected to put the copies and their catalogue, under the temporary user data home, while
// `sources` holds the files the page asks to remember, kept outside that folder.
struct Archives : RequestingPage {
    fs::path folder = app.home.dataHome() / "TavoMac" / "TavoDatabaseArchives";
    fs::path catalogue = folder / "TavoDatabaseArchives.json";
    fs::path sources = app.home.root() / "sources";

    fs::path source(const std::string& name, const std::string& bytes) {
        testing::writeText(sources / name, bytes);
        return sources / name;
    }
    // Sends a remember request with requestId "r" and returns the parsed answer; keys in `extra`
    // are merged in by `update`, so a test can add fields such as "name" or "gameCount", or
    // replace a default one.
    json remember(const std::string& id, const fs::path& path, json extra = json::object()) {
        json body = {{"action", "rememberTvbDatabase"}, {"requestId", "r"}, {"databaseId", id},
                     {"sourcePath", path.string()}};
        body.update(extra);
        return reply(body);
    }
    json stored() { return json::parse(testing::readText(catalogue)); }
    // Sends a slice request for databaseId "big". Callers pass only the fields they want to
    // change; "offset", "length", "path" or even "databaseId" override the defaults through
    // `update`.
    json chunk(json fields) {
        // `chunk({})` builds a null json rather than an empty object, and `update` with a null
        // argument would throw, so null is turned into an object first.
        if (fields.is_null()) fields = json::object();
        json body = {{"action", "loadRememberedTvbDatabaseChunk"}, {"requestId", "c"}, {"databaseId", "big"}};
        body.update(fields);
        return reply(body);
    }
};

// Checks the copy's file-name rule directly on tvbArchiveFileName, then once through the bridge
// action to show the name on disk and in the reply.
TEST_F(Archives, FileNamesKeepLettersDigitsDashesAndUnderscores) {
    platform::SystemSecureRandom random;
    struct Case { const char* id; const char* name; };
    const Case cases[] = {
        {"club/2024#A", "club-2024-A.tvb"},
        {"ab//cd", "ab--cd.tvb"},          // runs are not merged
        {"-x_y-", "x_y.tvb"},
        {"Échecs n°2", "Échecs-n-2.tvb"},  // accented letters are letters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(tvbArchiveFileName(c.id, random), c.name);
    }
    // An identifier with nothing left after replacement and trimming ("*" becomes "-", and "--"
    // stays "--"; both trim to empty) falls back to an upper-case UUID, so only the UUID's shape
    // is matched.
    const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.tvb");
    EXPECT_TRUE(std::regex_match(tvbArchiveFileName("*", random), uuid));
    EXPECT_TRUE(std::regex_match(tvbArchiveFileName("--", random), uuid));

    // Through the action, on disk.
    auto answer = remember("club/2024#A", source("club.tvb", "TVB1"));
    // The expected reply lists the copy's full path inside the archive folder and its bare file
    // name; "error" is present and empty on success.
    EXPECT_EQ(answer, json({{"requestId", "r"}, {"ok", true}, {"path", (folder / "club-2024-A.tvb").string()},
                            {"fileName", "club-2024-A.tvb"}, {"error", ""}}));
    EXPECT_EQ(testing::readText(folder / "club-2024-A.tvb"), "TVB1");
}

TEST_F(Archives, RememberWritesTheCatalogueEntryAndReplacesAnEarlierCopy) {
    const auto src = source("Ma base.TVB", "first");
    // `ask` returns the raw script sent to the page, so the reply's keys appear in sorted order
    // here. The identifier " db1\n" is trimmed to "db1"; the negative count and blank name are not
    // checked because this entry is replaced below.
    EXPECT_EQ(ask({{"action", "rememberTvbDatabase"}, {"requestId", "r1"}, {"databaseId", " db1\n"},
                   {"sourcePath", src.string()}, {"gameCount", -5}, {"name", "   "}}),
              openResult("{\"error\":\"\",\"fileName\":\"db1.tvb\",\"ok\":true,\"path\":\"" +
                         (folder / "db1.tvb").string() + "\",\"requestId\":\"r1\"}"));
    remember("other", source("o.tvb", "o"), {{"sourceFileName", ""}, {"gameCount", 12.0}});
    testing::writeText(src, "second, longer");
    // Remembering "db1" again, after its source has grown, replaces both the copy and the
    // catalogue entry; "name" is trimmed to "Club".
    remember("db1", src, {{"name", " Club "}, {"gameCount", 3.5}});

    const json entries = stored();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["id"], "other");
    EXPECT_EQ(entries[0]["sourceFileName"], "");
    EXPECT_EQ(entries[0]["gameCount"], 12);
    // A replaced entry is removed and appended, so it now follows "other", which was remembered
    // after the first "db1".
    const json& db1 = entries[1]; // moved to the end
    EXPECT_EQ(db1["id"], "db1");
    EXPECT_EQ(db1["name"], "Club");
    EXPECT_EQ(db1["path"], (folder / "db1.tvb").string());
    EXPECT_EQ(db1["sourceFileName"], "Ma base.TVB");
    // 14 is the length of the rewritten source "second, longer", so the size is taken from the
    // source at copy time.
    EXPECT_EQ(db1["sourceFileSize"], 14);
    EXPECT_EQ(db1["gameCount"], 0); // a fraction is not a count
    EXPECT_GT(db1["savedAt"].get<std::int64_t>(), 1600000000000);
    EXPECT_EQ(testing::readText(folder / "db1.tvb"), "second, longer");
    // The catalogue is pretty-printed with sorted keys; no temporary file is left.
    EXPECT_NE(testing::readText(catalogue).find("\"gameCount\" : "), std::string::npos);
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename());
    std::sort(names.begin(), names.end());
    // The listing proves the atomic write and the copy left no temporary or partial file beside
    // the catalogue and the two copies.
    EXPECT_EQ(names, (std::vector<std::string>{"TavoDatabaseArchives.json", "db1.tvb", "other.tvb"}));

    // The name default when none is given at all.
    remember("db2", source("d.tvb", "d"));
    // With no "name" key at all the entry gets this default; it is the third entry because "db2"
    // is new.
    EXPECT_EQ(stored()[2]["name"], "Base TavoSela");
}

TEST_F(Archives, RememberingTheDurableCopyItselfCopiesNothingAndRefreshesTheEntry) {
    remember("db", source("a.tvb", "abc"));
    testing::writeText(folder / "db.tvb", "abcdef"); // changed in place
    // The "." component makes the path differ from the stored one, yet it still names the durable
    // copy itself; the copy is kept as changed in place and only the recorded size is refreshed,
    // to 6.
    auto answer = remember("db", folder / "." / "db.tvb");
    EXPECT_EQ(answer["ok"], true);
    EXPECT_EQ(stored()[0]["sourceFileSize"], 6);
    EXPECT_EQ(testing::readText(folder / "db.tvb"), "abcdef");
}

TEST_F(Archives, RememberRefusals) {
    const std::string missingFields = openResult(
        "{\"error\":\"Le fichier source .tvb est introuvable.\",\"ok\":false,\"requestId\":\"r\"}");
    // A blank identifier and a missing source path both give the same refusal, before any folder
    // is created.
    EXPECT_EQ(ask({{"action", "rememberTvbDatabase"}, {"requestId", "r"}, {"databaseId", " "}, {"sourcePath", "/x.tvb"}}),
              missingFields);
    EXPECT_EQ(ask({{"action", "rememberTvbDatabase"}, {"requestId", "r"}, {"databaseId", "a"}}), missingFields);
    EXPECT_FALSE(fs::exists(folder)); // touched nothing

    // A source that does not exist gets the prefixed message, unlike the bare refusal used for
    // paths that are not acceptable files.
    EXPECT_EQ(remember("gone", sources / "gone.tvb")["error"],
              "Copie durable de la base impossible : Le fichier source .tvb n’existe plus.");

    // Only a regular .tvb file is copied: not a folder, a FIFO (it would hold
    // the queue), a device, or a file of another kind.
    fs::create_directories(sources / "dir.tvb");
    // A FIFO named ".tvb": opening it for reading would block the one-at-a-time archive queue.
    ASSERT_EQ(::mkfifo((sources / "pipe.tvb").c_str(), 0600), 0);
    // A ".tvb" name that links to any other file is refused too: the name
    // that counts is the target's.
    fs::create_symlink(source("passwd", "root:x:0:0"), sources / "passwd.tvb");
    fs::create_symlink("/dev/zero", sources / "zero.tvb");
    // A bound UNIX-domain socket gives a socket file named "socket.tvb".
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (sources / "socket.tvb").string();
    // `sun_path` has a fixed size; the path must fit with room for the terminating zero that the
    // zero-initialised `address` already provides.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const fs::path refused[] = {sources / "dir.tvb", sources / "pipe.tvb", "/dev/null",
                                source("notes.txt", "secret"), sources / "passwd.tvb", sources / "zero.tvb",
                                sources / "socket.tvb"};
    // Every refused kind of source gets the bare message with no prefix and no "path" or
    // "fileName".
    for (const auto& path : refused) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(remember("x", path), json({{"requestId", "r"}, {"ok", false},
                                             {"error", "Le fichier source .tvb est introuvable."}}));
    }
    ::close(listener);
    // None of the refusals created a copy or a catalogue.
    EXPECT_FALSE(fs::exists(folder / "x.tvb"));
    EXPECT_FALSE(fs::exists(catalogue));

    // A link to a real ".tvb" file copies that file.
    fs::create_symlink(source("real.tvb", "tvb!"), sources / "link.tvb");
    EXPECT_EQ(remember("linked", sources / "link.tvb")["ok"], true);
    EXPECT_EQ(testing::readText(folder / "linked.tvb"), "tvb!");
}

TEST_F(Archives, ASourceThatCannotBeOpenedGivesTheSystemsDescription) {
    // Mode 0 does not stop the superuser from reading, so the refusal could not be observed.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser opens any file";
    const fs::path locked = source("locked.tvb", "abc");
    ::chmod(locked.c_str(), 0);
    // The system's own description of the failed open follows the prefix.
    EXPECT_EQ(remember("x", locked), json({{"requestId", "r"}, {"ok", false},
                                           {"error", "Copie durable de la base impossible : Permission non accordée"}}));
    ::chmod(locked.c_str(), 0600);
}

// ---- Partial copies -------------------------------------------------------------------

constexpr const char* SomeUuid = "0F8E2B1C-3D4A-4B5C-8D9E-A0B1C2D3E4F5";

// Sets the file's times `age` in the past.
void ageFile(const fs::path& path, std::chrono::seconds age) {
    // Both access and modification times are set to now minus `age`, whole seconds only.
    const timespec when{static_cast<time_t>(std::time(nullptr) - age.count()), 0};
    const timespec times[2] = {when, when};
    // AT_SYMLINK_NOFOLLOW ages a symbolic link itself, not the file it points to, so the link case
    // below is old while its target is not touched.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A partial-copy name is a hidden file: ".", a non-empty name, ".tvb.", an upper-case UUID,
// ".tmp", and nothing after.
TEST(PartialCopies, OnlyTheCopysOwnFormIsAPartialCopyName) {
    struct Case { std::string name; bool partial; };
    const std::string uuid = SomeUuid;
    const Case cases[] = {
        {".club.tvb." + uuid + ".tmp", true},
        {".Échecs-n-2.tvb." + uuid + ".tmp", true},
        {"." + uuid + ".tvb." + uuid + ".tmp", true},
        {"club.tvb." + uuid + ".tmp", false},          // not hidden
        {".club.tvb.0f8e2b1c-3d4a-4b5c-8d9e-a0b1c2d3e4f5.tmp", false}, // lower case
        {".club.pgn." + uuid + ".tmp", false},
        {".tvb." + uuid + ".tmp", false},              // no name
        {".club.tvb.tmp", false},
        {".club.tvb." + uuid + ".tmp.x", false},
        {".club.tvb." + uuid.substr(1) + ".tmp", false},
        {"club.tvb", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isPartialTvbCopyName(c.name), c.partial);
    }
}

TEST_F(Archives, StalePartialCopiesAreSweptAtStartAndEverythingElseStays) {
    const std::string uuid = SomeUuid;
    // Just past the age at which a partial file counts as stale; "fresh" is left at its current
    // time and so stays too young.
    const auto old = StalePartialFileAge + std::chrono::seconds(5);
    const fs::path stale = folder / (".huge.tvb." + uuid + ".tmp");
    const fs::path fresh = folder / (".fresh.tvb." + uuid + ".tmp");   // just written: maybe in flight
    const fs::path locked = folder / (".locked.tvb." + uuid + ".tmp"); // another instance writes it
    const fs::path link = folder / (".link.tvb." + uuid + ".tmp");
    const fs::path subfolder = folder / (".dir.tvb." + uuid + ".tmp");
    const fs::path outside = sources / "outside.tvb";
    // Files that do not match the partial-copy form exactly, and the catalogue, must survive even
    // when old.
    const std::vector<fs::path> others = {folder / "club.tvb", catalogue, folder / ".club.tvb.tmp",
                                          folder / ("club.tvb." + uuid + ".tmp"), folder / "notes.tmp",
                                          folder / (".club.pgn." + uuid + ".tmp")};
    for (const auto& path : others) testing::writeText(path, "keep");
    for (const auto& path : {stale, fresh, locked}) testing::writeText(path, "partial");
    testing::writeText(outside, "outside");
    fs::create_symlink(outside, link);
    fs::create_directories(subfolder);
    for (const auto& path : others) ageFile(path, old);
    for (const auto& path : {stale, locked, link, subfolder}) ageFile(path, old);
    // An exclusive flock on the old partial copy stands for another instance still writing it;
    // flock allows this on a read-only descriptor.
    const int lockedFd = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lockedFd, 0);
    ASSERT_EQ(::flock(lockedFd, LOCK_EX), 0);

    // The start of the application sweeps them on the archives' queue.
    sweepStalePartialTvbCopiesAtStart(DocumentsContext{app.delegate->documents, *app.delegate});
    // The sweep was queued on the archives' queue, so its effects are only checked after the
    // queued work has run.
    settle();
    EXPECT_FALSE(fs::exists(stale));
    for (const auto& path : others) EXPECT_EQ(testing::readText(path), "keep") << path;
    for (const auto& path : {fresh, locked}) EXPECT_TRUE(fs::exists(path)) << path;
    // An old matching name that is a symbolic link or a folder is kept, and the link's target
    // outside is untouched.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_directory(subfolder));
    EXPECT_EQ(testing::readText(outside), "outside");

    // Once its writer is gone, the locked one goes at the next start.
    ::close(lockedFd);
    // The call returns how many files it removed: only the formerly locked one, since "fresh" is
    // still young.
    EXPECT_EQ(sweepStalePartialTvbCopies(folder), 1);
    EXPECT_FALSE(fs::exists(locked));
    // A folder that does not exist sweeps nothing and returns 0.
    EXPECT_EQ(sweepStalePartialTvbCopies(folder / "missing"), 0);
}

TEST_F(Archives, ACopyInFlightAtQuitLeavesNothingBehind) {
    // Large enough to be still copying when the quit comes (sparse: cheap to make).
    const fs::path big = sources / "huge.tvb";
    // 3 << 30 bytes is 3 GiB; a sparse file of that size takes little disk and is large enough
    // that the copy is still running when the quit comes.
    ASSERT_TRUE(testing::makeSparseFile(big, off_t{3} << 30));
    EXPECT_TRUE(page->postMessage("nativeWindow", json{{"action", "rememberTvbDatabase"}, {"requestId", "h"},
                                                      {"databaseId", "huge"}, {"sourcePath", big.string()}}));
    // The partial file appears, then the application quits.
    auto partials = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (isPartialTvbCopyName(entry.path().filename().string())) names.push_back(entry.path().filename());
        return names;
    };
    // Polls every millisecond, for at most 30 seconds, until the copy's partial file shows up in
    // the archive folder.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (partials().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(partials().size(), 1u);
    // The quit cancels the running copy: its partial file is removed, no finished copy appears,
    // and the page still gets exactly one reply, a failure carrying requestId "h".
    app.delegate->shutdownOnTerminate();
    settle();
    EXPECT_TRUE(partials().empty());
    EXPECT_FALSE(fs::exists(folder / "huge.tvb"));
    const json answer = argumentOf(page->evaluatedScripts().back());
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["requestId"], "h");
    // No copy starts after the quit either. The page's requests are no
    // longer answered once the server is stopped, so the partial files are
    // asked directly, and a request from the page copies nothing.
    const fs::path late = folder / ".late.tvb.00000000-0000-0000-0000-000000000000.tmp";
    // errno is cleared first so that ECANCELED can only come from this refused create.
    errno = 0;
    // After shutdown the partial-file registry refuses any new file with -1 and ECANCELED, and
    // creates nothing.
    EXPECT_EQ(app.delegate->documents.tvbPartialCopies.create(late), -1);
    EXPECT_EQ(errno, ECANCELED);
    EXPECT_FALSE(fs::exists(late));
    page->postMessage("nativeWindow", json{{"action", "rememberTvbDatabase"}, {"requestId", "late"},
                                           {"databaseId", "late"}, {"sourcePath", source("late.tvb", "TVB1").string()}});
    settle();
    EXPECT_TRUE(partials().empty());
    EXPECT_FALSE(fs::exists(folder / "late.tvb"));
}

TEST_F(Archives, ListShowsStoredEntriesWhoseFilesExistAndKeepsUnknownKeys) {
    // With no catalogue yet, listing succeeds with an empty array.
    EXPECT_EQ(ask({{"action", "listRememberedTvbDatabases"}, {"requestId", "l"}}),
              openResult("{\"databases\":[],\"error\":\"\",\"ok\":true,\"requestId\":\"l\"}"));

    remember("a", source("a.tvb", "a"));
    remember("b", source("b.tvb", "b"));
    json entries = stored();
    // A key the current entries do not have, standing for a field added by a later version.
    entries[0]["colour"] = "blue"; // a key of a later version
    entries.push_back({{"id", "vanished"}, {"path", (folder / "vanished.tvb").string()}});
    testing::writeText(catalogue, entries.dump());
    fs::remove(folder / "b.tvb");

    auto answer = reply({{"action", "listRememberedTvbDatabases"}, {"requestId", "l"}});
    ASSERT_EQ(answer["databases"].size(), 1u);
    // Only the entry whose file still exists is listed, returned as stored, unknown key included;
    // "b" (file removed) and "vanished" (never created) are left out.
    EXPECT_EQ(answer["databases"][0], entries[0]);
    // Listing only reads; the catalogue still holds all three entries.
    EXPECT_EQ(stored().size(), 3u); // not rewritten

    // Rewrites carry the unknown key along, in place.
    remember("c", source("c.tvb", "c"));
    // Adding "c" rewrites the catalogue, and the first entry keeps both its key and its place.
    EXPECT_EQ(stored()[0]["colour"], "blue");

    // A malformed catalogue reads as empty and is replaced at the next write.
    testing::writeText(catalogue, "[1, 2]");
    EXPECT_EQ(reply({{"action", "listRememberedTvbDatabases"}, {"requestId", "l"}})["databases"], json::array());
    remember("d", source("d.tvb", "d"));
    EXPECT_EQ(stored().size(), 1u);
}

TEST_F(Archives, WholeLoadReadsTheCatalogueCopyOrAPathInsideTheFolder) {
    remember("db", source("a.tvb", "TVB!"));
    // The reply carries the copy's bytes ("TVB!") in base64, with format "tvb" and the copy's path
    // and file name.
    EXPECT_EQ(ask({{"action", "loadRememberedTvbDatabase"}, {"requestId", "w"}, {"databaseId", "db"}}),
              openResult("{\"dataBase64\":\"VFZCIQ==\",\"error\":\"\",\"fileName\":\"db.tvb\",\"format\":\"tvb\","
                         "\"ok\":true,\"path\":\"" + (folder / "db.tvb").string() + "\",\"requestId\":\"w\"}"));
    // A path inside the folder is read even without a catalogue entry.
    testing::writeText(folder / "loose.tvb", "L");
    // The identifier "none" has no entry; the explicit path alone is enough because it lies
    // directly in the archive folder.
    auto answer = reply({{"action", "loadRememberedTvbDatabase"}, {"requestId", "w"}, {"databaseId", "none"},
                         {"path", (folder / "loose.tvb").string()}});
    EXPECT_EQ(answer["dataBase64"], "TA==");

    // Outside the folder, or leading out through a symbolic link: refused.
    const std::string notFound = "Restauration de la base impossible : La copie durable de cette base est introuvable.";
    const auto outside = source("outside.tvb", "secret");
    fs::create_symlink(outside, folder / "link.tvb");
    // Refused: a file outside, a link inside that points outside, a ".." path leaving the folder,
    // and the folder itself.
    const std::string refused[] = {outside.string(), (folder / "link.tvb").string(),
                                   (folder / ".." / "TavoDatabaseArchives.json").string(), folder.string()};
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_EQ(reply({{"action", "loadRememberedTvbDatabase"}, {"requestId", "w"}, {"databaseId", "db"},
                         {"path", path}}),
                  json({{"requestId", "w"}, {"ok", false}, {"error", notFound}}));
    }
    // An unknown identifier with no path gets the same message as a refused path.
    EXPECT_EQ(reply({{"action", "loadRememberedTvbDatabase"}, {"requestId", "w"}, {"databaseId", "unknown"}})["error"],
              notFound);
    fs::remove(folder / "db.tvb");
    // When the catalogue's file is gone, the system's own "not found" description follows the
    // prefix.
    EXPECT_EQ(reply({{"action", "loadRememberedTvbDatabase"}, {"requestId", "w"}, {"databaseId", "db"}})["error"],
              "Restauration de la base impossible : Aucun fichier ou dossier de ce type");
}

TEST_F(Archives, WholeLoadRefusesOneByteOverTheLimit) {
    // One byte over WholeTvbLoadLimit (524288000) is refused with the 500 MB message.
    ASSERT_TRUE(testing::makeSparseFile(folder / "huge.tvb", WholeTvbLoadLimit + 1));
    EXPECT_EQ(reply({{"action", "loadRememberedTvbDatabase"}, {"requestId", "w"}, {"path", (folder / "huge.tvb").string()}})["error"],
              "Restauration de la base impossible : La base .tvb dépasse la limite de sécurité de 500 Mo.");
}

TEST_F(Archives, SlowWholeLoadAtTheLimit) {
    ASSERT_TRUE(testing::makeSparseFile(folder / "limit.tvb", WholeTvbLoadLimit));
    auto answer = reply({{"action", "loadRememberedTvbDatabase"}, {"requestId", "w"}, {"path", (folder / "limit.tvb").string()}});
    EXPECT_EQ(answer["ok"], true);
    // 524288000 bytes are 174762667 groups of up to three bytes (the last group short and padded),
    // each becoming four characters: 174762667 × 4 = 699050668.
    EXPECT_EQ(answer["dataBase64"].get<std::string>().size(), 699050668u); // 4 characters per 3 bytes, padded
}

TEST_F(Archives, SlicesOfATenMillionByteCopy) {
    std::string bytes(10000000, '\0');
    // The byte pattern varies with position, so a slice read from the wrong offset or with the
    // wrong length would not match.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    remember("big", source("big.tvb", bytes));
    const std::string path = (folder / "big.tvb").string();

    // With no offset or length the first slice starts at 0 and takes the default 4194304 bytes;
    // "done" is false because 10000000 bytes remain in all.
    auto first = chunk({});
    EXPECT_EQ(first["nextOffset"], 4194304);
    EXPECT_EQ(first["totalSize"], 10000000);
    EXPECT_EQ(first["done"], false);
    EXPECT_EQ(first["path"], path);
    EXPECT_EQ(first["error"], "");
    EXPECT_EQ(first["dataBase64"], platform::base64Encode(std::string_view(bytes).substr(0, 4194304)));

    // 8388608 + 4194304 would pass the end, so the slice is cut at the file's size, 10000000, and
    // "done" becomes true.
    auto last = chunk({{"offset", 8388608}, {"path", path}});
    EXPECT_EQ(last["nextOffset"], 10000000);
    EXPECT_EQ(last["done"], true);
    EXPECT_EQ(last["dataBase64"], platform::base64Encode(std::string_view(bytes).substr(8388608)));

    const json invalid = {{"requestId", "c"}, {"ok", false},
                          {"error", "Restauration de la base impossible : La portion demandée de la base est invalide."}};
    // An offset equal to the size leaves nothing to read and is refused as an invalid slice.
    EXPECT_EQ(chunk({{"offset", 10000000}}), invalid);

    // Lengths are bounded; a negative offset reads from the start; fractions are cut.
    struct Case { json fields; std::int64_t next; };
    // Lengths below 65536 (including 0 and negatives) become 65536, lengths above 8388608 become
    // 8388608, a non-number becomes the default; offset -20 becomes 0, and offset 100.7 with
    // length 70000 gives 100 + 70000 = 70100.
    const Case cases[] = {
        {{{"length", 1}}, 65536},
        {{{"length", 0}}, 65536},
        {{{"length", -3}}, 65536},
        {{{"length", 100000000}}, 8388608},
        {{{"length", "big"}}, 4194304},
        {{{"offset", -20}, {"length", 65536.9}}, 65536},
        {{{"offset", 100.7}, {"length", 70000}}, 70100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.dump());
        EXPECT_EQ(chunk(c.fields)["nextOffset"], c.next);
    }

    // A path other than the catalogue's copy, or no entry at all.
    const std::string notFound = "Restauration de la base impossible : La copie durable de cette base est introuvable.";
    // The path now names a source outside the folder, not the catalogue's copy, so it is refused
    // even though the identifier "big" is known.
    EXPECT_EQ(chunk({{"path", source("big.tvb", "x").string()}})["error"], notFound);
    EXPECT_EQ(chunk({{"databaseId", "other"}})["error"], notFound);
    // A whole read slice by slice gives back the file.
    std::string joined;
    std::int64_t offset = 0;
    // With 8388608-byte slices the 10000000-byte copy takes two requests: the first ends at
    // 8388608, the second at 10000000 with "done" true.
    for (bool done = false; !done;) {
        auto part = chunk({{"offset", offset}, {"length", 8388608}});
        auto decoded = platform::base64Decode(part["dataBase64"].get<std::string>());
        joined.append(decoded->begin(), decoded->end());
        offset = part["nextOffset"];
        done = part["done"];
    }
    EXPECT_EQ(joined, bytes);
}

TEST_F(Archives, SliceSizeBoundsOnSparseCopies) {
    remember("big", source("big.tvb", "x"));
    const auto copy = folder / "big.tvb";
    ASSERT_TRUE(testing::makeSparseFile(copy, 4294967296LL));
    // A 4294967296-byte copy is still accepted; from 10 bytes before its end the reply holds those
    // ten zero bytes, ends at the size and is done.
    auto atLimit = chunk({{"offset", 4294967296LL - 10}});
    EXPECT_EQ(atLimit["nextOffset"], 4294967296LL);
    EXPECT_EQ(atLimit["totalSize"], 4294967296LL);
    EXPECT_EQ(atLimit["dataBase64"], "AAAAAAAAAAAAAA==");
    EXPECT_EQ(atLimit["done"], true);

    const std::string invalid = "Restauration de la base impossible : La portion demandée de la base est invalide.";
    // One byte more than 4294967296 makes every slice invalid, and so does an empty copy, where
    // offset 0 is not before the end.
    ASSERT_TRUE(testing::makeSparseFile(copy, 4294967297LL));
    EXPECT_EQ(chunk({})["error"], invalid);
    ASSERT_TRUE(testing::makeSparseFile(copy, 0));
    EXPECT_EQ(chunk({})["error"], invalid);
}

TEST_F(Archives, ForgetRemovesEntriesAndDeletesOnlyFilesInsideTheFolder) {
    // Forgetting an unknown identifier still succeeds and still writes the catalogue, here as an
    // empty array.
    EXPECT_EQ(ask({{"action", "forgetRememberedTvbDatabase"}, {"requestId", "f"}, {"databaseId", "nobody"}}),
              openResult("{\"error\":\"\",\"ok\":true,\"requestId\":\"f\"}"));
    EXPECT_EQ(stored(), json::array()); // written, also with nothing removed

    remember("keep", source("k.tvb", "k"));
    remember("db", source("a.tvb", "a"));
    const auto outside = source("outside.tvb", "mine");
    fs::create_directories(app.home.root() / "elsewhere");
    testing::writeText(app.home.root() / "elsewhere" / "deep.tvb", "mine too");
    fs::create_symlink(app.home.root() / "elsewhere", folder / "linked");
    json entries = stored();
    // Four extra entries for "db": a file outside, a ".." path leading to that same file, a path
    // through a link in the folder to a folder elsewhere, and one with no path.
    entries.push_back({{"id", "db"}, {"path", outside.string()}});
    entries.push_back({{"id", "db"}, {"path", (folder / ".." / ".." / ".." / "sources" / "outside.tvb").string()}});
    entries.push_back({{"id", "db"}, {"path", (folder / "linked" / "deep.tvb").string()}});
    entries.push_back({{"id", "db"}});
    testing::writeText(catalogue, entries.dump());

    // Every "db" entry is removed, but only the file that really lies in the archive folder is
    // deleted; files reached through "..", a link or an outside path stay.
    EXPECT_EQ(reply({{"action", "forgetRememberedTvbDatabase"}, {"requestId", "f"}, {"databaseId", "db"}})["ok"], true);
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0]["id"], "keep");
    EXPECT_FALSE(fs::exists(folder / "db.tvb"));
    EXPECT_TRUE(fs::exists(folder / "keep.tvb"));
    EXPECT_EQ(testing::readText(outside), "mine");
    EXPECT_EQ(testing::readText(app.home.root() / "elsewhere" / "deep.tvb"), "mine too");
}

TEST_F(Archives, WithoutAUserDataFolderEveryActionFailsWithItsPrefix) {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // With neither XDG_DATA_HOME nor HOME set there is no user data folder; each action that needs
    // one fails with its own prefix.
    EXPECT_EQ(remember("db", source("a.tvb", "a"))["error"],
              "Copie durable de la base impossible : Dossier de réglages introuvable.");
    EXPECT_EQ(reply({{"action", "loadRememberedTvbDatabase"}, {"requestId", "w"}, {"databaseId", "db"}})["error"],
              "Restauration de la base impossible : Dossier de réglages introuvable.");
    EXPECT_EQ(reply({{"action", "forgetRememberedTvbDatabase"}, {"requestId", "f"}, {"databaseId", "db"}})["error"],
              "Suppression de la copie durable impossible : Dossier de réglages introuvable.");
    // Listing does not fail here; it answers with no databases.
    EXPECT_EQ(reply({{"action", "listRememberedTvbDatabases"}, {"requestId", "l"}})["databases"], json::array());
}

} // namespace
} // namespace tavomac
