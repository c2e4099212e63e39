// The approved engines list on real temporary folders, symbolic links included.
#include "app/engines/approved_engines.h"

#include "app/bridge/page_call.h"
#include "app/tests/app_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessApp;
using testing::IsolatedHome;

// Each test gets an isolated home with an "engines" folder in it; listFile is where the test at
// the top expects approvedEnginesFileURL to point.
struct EngineFolder {
    IsolatedHome home;
    fs::path engines = home.root() / "engines";
    fs::path listFile = home.dataHome() / "TavoMac" / "approved-engines.json";

    EngineFolder() { fs::create_directories(engines); }

    fs::path makeExecutable(const std::string& name, bool executable = true) {
        auto path = engines / name;
        testing::writeText(path, "#!/bin/sh\necho uciok\n");
        ::chmod(path.c_str(), executable ? 0755 : 0644);
        return path;
    }
    fs::path link(const std::string& name, const fs::path& target) {
        auto path = engines / name;
        fs::create_symlink(target, path);
        return path;
    }
    // parse throws if the file holds no JSON, so tests call this only after a successful write.
    nlohmann::json stored() const { return nlohmann::json::parse(testing::readText(listFile)); }
    void store(const std::string& text) { testing::writeText(listFile, text); }
    // fs::canonical throws for a missing path, so it is called only while the target still exists.
    std::string canonical(const fs::path& p) const { return fs::canonical(p).string(); }
};

std::string approvedPath(const std::variant<std::string, AppError>& result) {
    EXPECT_TRUE(std::holds_alternative<std::string>(result));
    // Returning "" instead of calling std::get keeps a failed approval an ordinary test failure
    // rather than a bad_variant_access.
    return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "";
}

TEST(ApprovedEngines, FileLivesInTheSettingsFolder) {
    EngineFolder f;
    EXPECT_EQ(approvedEnginesFileURL(), f.listFile);
}

// With both variables unset, the test expects the settings folder lookup to fail.
TEST(ApprovedEngines, NoSettingsFolderFailsWithTheFrenchError) {
    EngineFolder f;
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    auto result = approveEngine(f.makeExecutable("stockfish"));
    ASSERT_TRUE(std::holds_alternative<AppError>(result));
    const auto& error = std::get<AppError>(result);
    EXPECT_EQ(error.domain, "TavoMac");
    EXPECT_EQ(error.code, 1);
    EXPECT_EQ(error.description, "Dossier de réglages introuvable.");
    // With no folder, the page list is empty rather than an error.
    EXPECT_EQ(approvedEnginesForPage(), nlohmann::json::array());
}

TEST(ApprovedEngines, NormalisationResolvesLinksDotsAndTrailingSlashes) {
    EngineFolder f;
    auto engine = f.makeExecutable("stockfish");
    auto link = f.link("sf-link", engine);
    const std::string real = f.canonical(engine);
    EXPECT_EQ(normalizedEnginePath(link), real);
    // "sub" does not exist, yet ".." cancels it, so the path still ends at the real engine.
    EXPECT_EQ(normalizedEnginePath(f.engines / "." / "sub" / ".." / "stockfish"), real);
    // A path that does not exist: resolved as far as it exists, then cleaned.
    EXPECT_EQ(normalizedEnginePath(f.engines / "missing" / ".." / "ghost/"),
              (fs::canonical(f.engines) / "ghost").string());
    // Relative paths become absolute.
    EXPECT_TRUE(fs::path(normalizedEnginePath("relative/engine")).is_absolute());
}

TEST(ApprovedEngines, ApprovingTwiceOrThroughALinkLeavesOneEntry) {
    EngineFolder f;
    auto engine = f.makeExecutable("stockfish");
    auto link = f.link("sf-link", engine);
    const std::string real = f.canonical(engine);
    EXPECT_EQ(approvedPath(approveEngine(engine)), real);
    EXPECT_EQ(approvedPath(approveEngine(engine)), real);
    EXPECT_EQ(approvedPath(approveEngine(link)), real);
    // Each approval searches the stored list before pushing, so the second direct approval and the
    // one through the link add nothing.
    EXPECT_EQ(f.stored(), nlohmann::json::array({real}));
    // Pretty-printed: one element a line.
    EXPECT_NE(testing::readText(f.listFile).find("[\n"), std::string::npos);
    // Private to the user, like the settings.
    struct stat info {};
    ASSERT_EQ(::stat(f.listFile.c_str(), &info), 0);
    // The mode comes from the 0600 passed to writeFileAtomically; only the permission bits are
    // compared.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ApprovedEngines, UnsortedListIsWrittenBackSortedByTheNextApproval) {
    EngineFolder f;
    f.store(R"(["/z/engine", "/B/engine", "/a/engine"])");
    auto engine = f.makeExecutable("m-engine");
    approvedPath(approveEngine(engine));
    auto list = f.stored().get<std::vector<std::string>>();
    // sortStringsAscending is expected to agree with std::sort, that is, plain byte order.
    std::vector<std::string> expected = {"/B/engine", "/a/engine", f.canonical(engine), "/z/engine"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list, expected);
    // In byte order the uppercase "B" (0x42) sorts before the lowercase "a" (0x61).
    EXPECT_EQ(list.front(), "/B/engine"); // "B" before "a"
}

TEST(ApprovedEngines, TwoPathsOfOneEngineGiveOnePageEntryAndForgettingEitherRemovesBoth) {
    EngineFolder f;
    auto engine = f.makeExecutable("stockfish");
    auto link = f.link("sf-link", engine);
    const std::string real = f.canonical(engine);
    // Both stored texts normalise to the same real path, so the page's seen set keeps the first
    // and skips the second.
    f.store(nlohmann::json::array({link.string(), real}).dump());
    auto page = approvedEnginesForPage();
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0], (nlohmann::json{{"name", "stockfish"}, {"path", real}, {"kind", "external"}}));

    // Forget compares normalised paths, so one call through the link removes both the link entry
    // and the real entry.
    forgetApprovedEngine({{"path", link.string()}});
    EXPECT_EQ(f.stored(), nlohmann::json::array());
}

TEST(ApprovedEngines, ForgettingThroughALinkRemovesTheEntry) {
    EngineFolder f;
    auto engine = f.makeExecutable("stockfish");
    auto other = f.makeExecutable("lc0");
    approvedPath(approveEngine(engine));
    approvedPath(approveEngine(other));
    // The link is made after approval, so the stored entry is the real path and only the
    // normalisation of the forget path makes them match.
    auto link = f.link("sf-link", engine);
    forgetApprovedEngine({{"path", link.string()}});
    EXPECT_EQ(f.stored(), nlohmann::json::array({f.canonical(other)}));
}

TEST(ApprovedEngines, DeletedOrNotExecutableEntriesAreNotOfferedToThePage) {
    EngineFolder f;
    auto kept = f.makeExecutable("kept");
    auto deleted = f.makeExecutable("deleted");
    auto plain = f.makeExecutable("plain");
    for (const auto& e : {kept, deleted, plain}) approvedPath(approveEngine(e));
    // The deleted file fails fs::exists, and the chmod removes every execute bit so access(X_OK)
    // fails.
    fs::remove(deleted);
    ::chmod(plain.c_str(), 0644);
    auto page = approvedEnginesForPage();
    if (::geteuid() == 0) {
        // root may execute any file with an execute bit; 0644 has none.
    }
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0]["path"], f.canonical(kept));
    // The page filters only its own view; approvedEnginesForPage never rewrites the file, so all
    // three entries stay stored.
    EXPECT_EQ(f.stored().size(), 3u); // the file keeps them
}

TEST(ApprovedEngines, DanglingLinkIsNotOffered) {
    EngineFolder f;
    auto engine = f.makeExecutable("stockfish");
    auto link = f.link("sf-link", engine);
    f.store(nlohmann::json::array({link.string()}).dump());
    fs::remove(engine);
    // fs::exists follows the link to a missing target, so the entry is left out even though the
    // link itself exists.
    EXPECT_EQ(approvedEnginesForPage(), nlohmann::json::array());
}

TEST(ApprovedEngines, ASpecialFileInPlaceOfTheListReadsAsNoList) {
    using namespace std::chrono_literals;
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a link to /dev/zero");
        EngineFolder f;
        const auto path = fifo ? testing::makeFifo(f.listFile.parent_path(), f.listFile.filename().string())
                               : testing::makeLinkToDevZero(f.listFile.parent_path(), f.listFile.filename().string());
        // The sentinel value shows whether the read actually ran and replaced it with nothing.
        std::optional<std::vector<std::string>> read = std::vector<std::string>{"unset"};
        // endsWithin bounds the call at 20 seconds, so a blocking FIFO open or an endless read of
        // /dev/zero fails the test instead of hanging it.
        EXPECT_TRUE(testing::endsWithin([&] { read = readApprovedEnginesFile(path); }, 20s, path));
        EXPECT_EQ(read, std::nullopt);
        EXPECT_EQ(approvedEnginesForPage(), nlohmann::json::array());
    }
}

TEST(ApprovedEngines, ObjectFileIsLeftAloneByForgetAndReplacedByApproval) {
    EngineFolder f;
    f.store(R"({"engines": ["/x"]})");
    EXPECT_EQ(approvedEnginesForPage(), nlohmann::json::array());
    // An object is not a list, so forget returns before writing and the text stays byte for byte.
    forgetApprovedEngine({{"path", "/x"}});
    EXPECT_EQ(testing::readText(f.listFile), R"({"engines": ["/x"]})");
    auto engine = f.makeExecutable("stockfish");
    // Approval treats an unreadable list as empty and overwrites the object with a fresh array.
    approvedPath(approveEngine(engine));
    EXPECT_EQ(f.stored(), nlohmann::json::array({f.canonical(engine)}));
}

TEST(ApprovedEngines, ArrayWithANumberCountsAsEmptyEverywhere) {
    EngineFolder f;
    auto engine = f.makeExecutable("stockfish");
    // One non-text element makes the whole array read as no list.
    const std::string text = nlohmann::json::array({f.canonical(engine), 7}).dump();
    f.store(text);
    EXPECT_EQ(approvedEnginesForPage(), nlohmann::json::array());
    forgetApprovedEngine({{"path", engine.string()}});
    // Forget leaves the file untouched, including the valid canonical path it holds.
    EXPECT_EQ(testing::readText(f.listFile), text);
    auto other = f.makeExecutable("lc0");
    // Approval starts from an empty list, so the previously stored stockfish entry is lost and
    // only lc0 remains.
    approvedPath(approveEngine(other));
    EXPECT_EQ(f.stored(), nlohmann::json::array({f.canonical(other)}));
}

TEST(ApprovedEngines, ForgetWithABadPathChangesNothing) {
    EngineFolder f;
    f.store(R"(["/z", "/a"])");
    // Each of these bodies fails the path checks before the file is even read.
    for (const nlohmann::json& body : {nlohmann::json{{"path", ""}}, nlohmann::json{{"path", 3}},
                                       nlohmann::json::object()}) {
        forgetApprovedEngine(body);
        EXPECT_EQ(testing::readText(f.listFile), R"(["/z", "/a"])");
    }
    // A path that is not in the list still rewrites the file, sorted.
    forgetApprovedEngine({{"path", "/not/there"}});
    // The list was readable, so it is written back through writeList: sorted and pretty-printed,
    // even though nothing was removed.
    EXPECT_EQ(f.stored(), nlohmann::json::array({"/a", "/z"}));
}

TEST(ApprovedEngines, MissingOrBrokenFilesListNothing) {
    EngineFolder f;
    EXPECT_EQ(approvedEnginesForPage(), nlohmann::json::array());
    // With no file the read fails and forget returns before writing, so no file is created.
    forgetApprovedEngine({{"path", "/x"}}); // no file: nothing created
    EXPECT_FALSE(fs::exists(f.listFile));
    f.store("not json");
    EXPECT_EQ(approvedEnginesForPage(), nlohmann::json::array());
}

TEST(ApprovedEngines, EntriesLoopFillsSeenAndMet) {
    EngineFolder f;
    auto engine = f.makeExecutable("stockfish");
    auto link = f.link("sf-link", engine);
    std::set<std::string> seen;
    std::vector<std::string> met;
    // The link and the engine normalise to one path, and "/gone/engine" does not exist.
    auto entries = approvedEngineEntries({link.string(), engine.string(), "/gone/engine"}, seen, met);
    EXPECT_EQ(entries.size(), 1u);
    // met records each new normalised path in first-seen order, whether or not it is executable;
    // the duplicate from the link is not repeated.
    EXPECT_EQ(met, (std::vector<std::string>{f.canonical(engine), "/gone/engine"}));
    // seen holds the two distinct normalised paths, the same ones as met.
    EXPECT_EQ(seen.size(), 2u);
}

TEST(ApprovedEngines, TheBridgeForgetsWithoutReplying) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    const auto listFile = app.home.dataHome() / "TavoMac/approved-engines.json";
    testing::writeText(listFile, R"(["/b/engine", "/a/engine"])");
    // The action is registered without a reply function, so the requestId is carried but nothing
    // answers it.
    main->postMessage("nativeWindow", {{"action", "forgetApprovedEngine"}, {"path", "/b/engine"}, {"requestId", "f"}});
    // The handler runs on the main queue, so the queue is drained before the file is checked.
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(nlohmann::json::parse(testing::readText(listFile)), nlohmann::json::array({"/a/engine"}));
    // No script was evaluated in the page, which confirms that no reply was sent.
    EXPECT_TRUE(main->evaluatedScripts().empty());
}

TEST(ApprovedEngines, EveryWebViewGetsTheStartupScript) {
    HeadlessApp app;
    const auto engines = app.home.root() / "engines";
    testing::writeText(engines / "stockfish", "#!/bin/sh\n");
    ::chmod((engines / "stockfish").c_str(), 0755);
    approvedPath(approveEngine(engines / "stockfish"));
    auto view = platform::HeadlessWebView::create();
    app.delegate->addApprovedEnginesUserScript(*view);
    ASSERT_EQ(view->userScripts().size(), 1u);
    const auto script = view->userScripts().at(0);
    const std::string real = fs::canonical(engines / "stockfish").string();
    // The keys appear as kind, name, path because nlohmann::json keeps object keys sorted by
    // default.
    EXPECT_EQ(script.source, "window.__TAVO_NATIVE_APPROVED_ENGINES__ = [{\"kind\":\"external\",\"name\":\"stockfish\","
                             "\"path\":\"" + real + "\"}];");
    EXPECT_EQ(script.injectionTime, platform::UserScriptInjectionTime::AtDocumentStart);
    EXPECT_TRUE(script.forMainFrameOnly);
    // No engines: an empty list, still published.
    auto bare = platform::HeadlessWebView::create();
    // Deleting the list file leaves the page list empty for the next view.
    fs::remove(approvedEnginesFileURL().value());
    app.delegate->addApprovedEnginesUserScript(*bare);
    EXPECT_EQ(bare->userScripts().at(0).source, "window.__TAVO_NATIVE_APPROVED_ENGINES__ = [];");
}

} // namespace
} // namespace tavomac
