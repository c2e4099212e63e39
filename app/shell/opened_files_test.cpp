// PGN files opened from the desktop: which are taken, when they reach the
// main page, and what each file's reply says.
#include "app/shell/windows.h"

#include "app/tests/launched_app.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

namespace tavomac {
namespace {

using namespace std::chrono_literals;
using testing::LaunchedApp;
using testing::TempFolder;
namespace fs = std::filesystem;

// Each reply script starts with this text; the JSON argument follows it.
const std::string ReplyPrefix = "window.receiveNativeFinderPgnOpen && window.receiveNativeFinderPgnOpen(";

// The replies the main page received, in order, as JSON.
std::vector<nlohmann::json> replies(LaunchedApp& l) {
    // Scripts are scanned in evaluation order, so the replies keep the order in which the files
    // were delivered.
    std::vector<nlohmann::json> out;
    for (const auto& script : l.mainView()->evaluatedScripts()) {
        // A starts-with test: only scripts that begin with the prefix are kept, and other scripts
        // the main view evaluated are skipped.
        if (script.rfind(ReplyPrefix, 0) != 0) continue;
        // The JSON is the text between the prefix and the script's last two characters; a script
        // shaped otherwise makes parse throw and fails the test.
        out.push_back(nlohmann::json::parse(script.substr(ReplyPrefix.size(), script.size() - ReplyPrefix.size() - 2)));
    }
    return out;
}

// The "path" of each reply, in order, for comparing sequences of deliveries.
std::vector<std::string> pathsOf(const std::vector<nlohmann::json>& received) {
    std::vector<std::string> paths;
    for (const auto& reply : received) paths.push_back(reply.at("path"));
    return paths;
}

// Each test gets a fresh temporary folder and launched application; the delegate is reached
// through the launched application.
struct Opened {
    TempFolder folder;
    LaunchedApp l;
    AppDelegate& d() { return l.delegate(); }
    // Writes the text into the temporary folder and returns its full path; the default text is 21
    // bytes long.
    std::string file(const std::string& name, const std::string& text = "[Event \"?\"]\n\n1. e4 *\n") {
        testing::writeText(folder / name, text);
        return (folder / name).string();
    }
    // Reads every batch and delivers every reply.
    void settle() {
        // A batch goes from the import queue to the main queue, and the main queue's last step can
        // start the next batch on the import queue, so several rounds are needed; files opened
        // during a batch take two of them.
        for (int i = 0; i < 4; ++i) {
            d().finderPgnImportQueue.waitUntilIdle();
            l.app.mainQueue.runUntilIdle();
        }
    }
    // Launching alone is not enough: files are delivered only after the page posts "appReady" and
    // its navigation has finished.
    void ready() {
        l.launchAndLoad();
        ASSERT_TRUE(l.mainView()->postMessage("nativeWindow", "appReady"));
        settle();
    }
};

TEST(OpenedFiles, OnlyPgnFilesInAnyLetterCaseAreTaken) {
    Opened o;
    o.ready();
    // "Partie.PGN" has a PGN extension once lowercased; "pgn" has no extension at all, since the
    // whole name is its stem.
    const std::string pgn = o.file("Partie.PGN"), text = o.file("notes.txt"), bare = o.file("pgn");
    // A plain-text file alone: refused, logged, the page hears nothing.
    EXPECT_FALSE(o.d().handleOpenFiles({text}));
    // A request without any PGN file returns false, and the only trace it leaves is the log line
    // checked below.
    EXPECT_FALSE(o.d().handleOpenFiles({bare}));
    o.settle();
    EXPECT_TRUE(replies(o.l).empty());
    ASSERT_FALSE(o.l.app.log.lines().empty());
    EXPECT_NE(o.l.app.log.lines().back().find("none of them a PGN file"), std::string::npos);
    // With a PGN file: accepted, and only the PGN file is delivered.
    o.l.app.application.openFiles({pgn, text});
    o.settle();
    const auto received = replies(o.l);
    ASSERT_EQ(received.size(), 1u);
    // The path is the standardised one, the file name keeps its letter case, and sourceFileSize is
    // the byte count of the default text: 21.
    EXPECT_EQ(received[0], (nlohmann::json{{"ok", true},
                                           {"path", pgn},
                                           {"fileName", "Partie.PGN"},
                                           {"text", "[Event \"?\"]\n\n1. e4 *\n"},
                                           {"sourceFileSize", 21},
                                           {"error", ""}}));
    // A successful read stores the file's parent folder under this settings key.
    EXPECT_EQ(o.l.app.settings.string("TavoselaLastPgnDirectory"), o.folder.path().string());
}

// The delegate queues files before anything is launched; mainAppReadyReceived is still false, so
// they only wait.
TEST(OpenedFiles, FilesWaitForThePageAndTheSameFileWaitsOnce) {
    Opened o;
    const std::string a = o.file("a.pgn"), b = o.file("b.pgn");
    // Before the launch has even finished.
    EXPECT_TRUE(o.d().handleOpenFiles({a}));
    // "a" is already waiting, so it is not queued again; "b" is named twice in this one request
    // and stays twice.
    EXPECT_TRUE(o.d().handleOpenFiles({a, b, b}));
    // lexically_normal removes the "." segment, so this path equals "a" and is not queued.
    EXPECT_TRUE(o.d().handleOpenFiles({(o.folder / "." / "a.pgn").string()})); // the same file, spelled otherwise
    EXPECT_EQ(o.d().pendingFinderPgnURLs, (std::vector<std::string>{a, b, b}));
    o.l.launchAndLoad();
    o.settle();
    // Navigation has finished but the page has not declared itself ready, so nothing is delivered.
    EXPECT_TRUE(replies(o.l).empty()); // the page is not ready yet
    ASSERT_TRUE(o.l.mainView()->postMessage("nativeWindow", "appReady"));
    o.settle();
    EXPECT_EQ(pathsOf(replies(o.l)), (std::vector<std::string>{a, b, b}));
    EXPECT_TRUE(o.d().pendingFinderPgnURLs.empty());
    EXPECT_FALSE(o.d().finderPgnDeliveryInProgress);
    // Delivered files can come again.
    EXPECT_TRUE(o.d().handleOpenFiles({a}));
    o.settle();
    EXPECT_EQ(pathsOf(replies(o.l)), (std::vector<std::string>{a, b, b, a}));
}

// This covers the other order: "appReady" arrives before the navigation finishes, and the files
// must wait for the finished navigation.
TEST(OpenedFiles, APageReadyBeforeItsLoadFinishedGetsTheFilesOnceItHas) {
    Opened o;
    const std::string a = o.file("a.pgn");
    EXPECT_TRUE(o.d().handleOpenFiles({a}));
    o.l.launch();
    o.l.serverAnswers();
    ASSERT_TRUE(o.l.mainView()->postMessage("nativeWindow", "appReady"));
    o.settle();
    EXPECT_TRUE(replies(o.l).empty());
    // handleNavigationFinished sets mainNavigationFinished and then calls
    // deliverPendingFinderPgnFiles itself.
    o.l.mainView()->finishNavigation();
    o.settle();
    EXPECT_EQ(pathsOf(replies(o.l)), (std::vector<std::string>{a}));
}

TEST(OpenedFiles, FilesOpenedDuringABatchComeWithTheNextAndTheShownWindowComesForward) {
    Opened o;
    o.ready();
    const std::string a = o.file("a.pgn"), b = o.file("b.pgn");
    // Advancing the main queue's clock by five seconds lets the delayed reveal steps run, so the
    // main window counts as presented.
    o.l.app.mainQueue.advance(5s); // revealed
    ASSERT_TRUE(o.d().mainWindowPresented);
    o.l.mainWindow()->orderOut();
    EXPECT_TRUE(o.d().handleOpenFiles({a}));
    EXPECT_TRUE(o.l.mainWindow()->isKeyWindow());
    // Without a settle, the first batch still sits on the import queue, so the in-progress flag
    // stays set.
    EXPECT_TRUE(o.d().finderPgnDeliveryInProgress);
    // This request only joins the waiting list; the first batch's closing step on the main queue
    // then delivers it.
    EXPECT_TRUE(o.d().handleOpenFiles({b}));
    EXPECT_EQ(o.d().pendingFinderPgnURLs, (std::vector<std::string>{b}));
    o.settle();
    EXPECT_EQ(pathsOf(replies(o.l)), (std::vector<std::string>{a, b}));
}

TEST(OpenedFiles, EachFileThatCannotBeReadGivesItsOwnFailure) {
    Opened o;
    o.ready();
    const std::string missing = (o.folder / "missing.pgn").string();
    // A folder with a PGN name: opening it read-only succeeds, and fstat then refuses it as a
    // directory.
    const std::string folder = (o.folder / "x.pgn").string();
    fs::create_directories(folder);
    // Because the file is opened with O_NONBLOCK, a FIFO with no writer does not block the import
    // queue; it is refused because it is not a regular file.
    const std::string fifo = (o.folder / "pipe.pgn").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string large = (o.folder / "large.pgn").string();
    // A sparse file one byte past the limit is refused by its size alone, before any byte is read.
    ASSERT_TRUE(testing::makeSparseFile(large, static_cast<off_t>(FinderPgnSizeLimit) + 1));
    const std::string good = o.file("good.pgn", "1. d4 *");
    EXPECT_TRUE(o.d().handleOpenFiles({missing, folder, fifo, large, good}));
    o.settle();
    const auto received = replies(o.l);
    ASSERT_EQ(pathsOf(received), (std::vector<std::string>{missing, folder, fifo, large, good}));
    // The first four replies are failures: no text, a size of zero, and an error that starts with
    // the failure prefix.
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(received[i].at("path").get<std::string>());
        EXPECT_EQ(received[i].at("ok"), false);
        EXPECT_EQ(received[i].at("text"), "");
        EXPECT_EQ(received[i].at("sourceFileSize"), 0);
        EXPECT_EQ(received[i].at("error").get<std::string>().rfind("Lecture du PGN impossible : ", 0), 0u);
    }
    // The size refusal is the failure prefix followed by the too-large text.
    EXPECT_EQ(received[3].at("error"),
              "Lecture du PGN impossible : Le fichier PGN dépasse la limite de sécurité de 500 Mo.");
    // Even a failure keeps the file name, taken from the shown path.
    EXPECT_EQ(received[3].at("fileName"), "large.pgn");
    EXPECT_EQ(received[4].at("ok"), true);
    EXPECT_EQ(received[4].at("text"), "1. d4 *");
}

TEST(OpenedFiles, ANameThatIsNotUtf8ArrivesWithReplacementCharactersAndIsLogged) {
    Opened o;
    // A Latin-1 "é" in the name: read by its real name, shown with U+FFFD.
    const std::string latin = o.file("partie-\xe9.pgn", "1. e4 e5 *");
    const std::string ok = o.file("ok-arg.pgn", "1. d4 *");
    // Both files are queued before launch; ready() then launches, declares readiness and settles,
    // which delivers them.
    EXPECT_TRUE(o.d().handleOpenFiles({latin, ok}));
    o.ready();
    const auto received = replies(o.l);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], (nlohmann::json{{"ok", true},
                                           {"path", (o.folder / "partie-\uFFFD.pgn").string()},
                                           {"fileName", "partie-\uFFFD.pgn"},
                                           {"text", "1. e4 e5 *"},
                                           {"sourceFileSize", 10},
                                           {"error", ""}}));
    EXPECT_EQ(received[1].at("path"), ok);
    const auto& lines = o.l.app.log.lines();
    // The log line is written once for each file whose name is not UTF-8, so here it appears
    // exactly once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("not UTF-8") != std::string::npos; }),
              1);
}

TEST(OpenedFiles, TheLimitItselfIsReadAndAnythingPastItIsRefused) {
    TempFolder folder;
    const auto at = folder / "at.pgn";
    testing::writeText(at, std::string(64, 'e'));
    // The limit is inclusive: with a limit of 64, a 64-byte file passes the size check and reads
    // to end of file at 64 bytes.
    auto read = readFinderPgnFile(at.string(), 64);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.size, 64u);
    EXPECT_EQ(read.text.size(), 64u);
    // With a limit of 63, the stat size 64 is already past it, so the file is refused without
    // reading.
    read = readFinderPgnFile(at.string(), 63);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, FinderPgnTooLargeText);
    // A file whose size says nothing of its content (it grew after it was
    // sized): read up to one byte past the limit, and refused.
    read = readFinderPgnFile("/proc/self/status", 64);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.error, FinderPgnTooLargeText);
    // With a limit of 1 MiB, the same file reads to its end.
    EXPECT_TRUE(readFinderPgnFile("/proc/self/status", 1 << 20).ok);
}

TEST(OpenedFiles, AWindows1252FileArrivesAsText) {
    TempFolder folder;
    const auto file = folder / "fr.pgn";
    // These bytes are not valid UTF-8, so the text comes through decodeTextWithFallbackEncodings.
    testing::writeText(file, "[Event \"Championnat de France\"]\n[White \"L\xE9on\"]\n\n1. e4 \xAB!\xBB *\n");
    const auto read = readFinderPgnFile(file.string());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.text, "[Event \"Championnat de France\"]\n[White \"Léon\"]\n\n1. e4 «!» *\n");
    // size is the file's byte count, 60; the decoded UTF-8 text is 63 bytes, because é, « and »
    // take two bytes each.
    EXPECT_EQ(read.size, 60u);
}

} // namespace
} // namespace tavomac
