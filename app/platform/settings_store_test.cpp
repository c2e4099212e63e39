/*
 * Tests both settings stores against one shared contract, then the file store's disk behaviour.
 * That covers persistence across instances, file and folder modes, atomic replacement under
 * concurrent writers, moving aside unusable files, refusing values past MaximumFileBytes, merging
 * between two instances, and keeping changes across failed writes. Failures come from real file
 * system states: a regular file where a folder belongs, a FIFO, a link to /dev/zero, and a
 * one-byte file-size limit from FilesCannotGrow. A last test checks how the folder functions
 * follow the XDG variables.
 */
#include "app/platform/settings_store.h"

#include "app/platform/log.h"
#include "app/platform/paths.h"
#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace tavomac::platform {
namespace {

// The contract every settings store keeps.
void exerciseContract(SettingsStore& store) {
    // Runs on a fresh store, so the key starts absent and boolean() reports false for it.
    EXPECT_EQ(store.object("TavoselaMainBoardFlipped"), std::nullopt);
    EXPECT_FALSE(store.boolean("TavoselaMainBoardFlipped"));
    store.setBoolean("TavoselaMainBoardFlipped", true);
    EXPECT_TRUE(store.boolean("TavoselaMainBoardFlipped"));

    store.setString("TavoMacBoardVisualThemeV1", "hatch");
    EXPECT_EQ(store.string("TavoMacBoardVisualThemeV1"), "hatch");
    // A Boolean value is not text, so string() gives nothing rather than a converted form.
    EXPECT_EQ(store.string("TavoselaMainBoardFlipped"), std::nullopt); // another type

    store.set("TavoMacRecentOpeningBooksV1", nlohmann::json::array({"/a.bkl", "/b.bkl"}));
    EXPECT_EQ(store.stringArray("TavoMacRecentOpeningBooksV1"), (std::vector<std::string>{"/a.bkl", "/b.bkl"}));
    store.set("mixed", nlohmann::json::array({"/a.bkl", 3}));
    // A single non-text element makes the whole array unreadable as texts.
    EXPECT_EQ(store.stringArray("mixed"), std::nullopt);

    // Bytes above 127 and brace characters can only round-trip through the Base64 form under
    // DataMember.
    std::vector<std::uint8_t> bytes = {0, 1, 2, 250, 255, '{', '}'};
    store.setData("TavoMacTacticsIndexCacheV1", bytes);
    EXPECT_EQ(store.data("TavoMacTacticsIndexCacheV1"), bytes);
    EXPECT_EQ(store.data("TavoMacBoardVisualThemeV1"), std::nullopt);

    store.remove("TavoMacBoardVisualThemeV1");
    EXPECT_EQ(store.object("TavoMacBoardVisualThemeV1"), std::nullopt);
    store.remove("never-set"); // fine

    // Booleans as the user defaults read them.
    store.set("n", 2);
    EXPECT_TRUE(store.boolean("n"));
    store.set("s", "YES");
    EXPECT_TRUE(store.boolean("s"));
    store.set("s", "no");
    EXPECT_FALSE(store.boolean("s"));
    // "YES" is lowercased to "yes"; "no" makes stoll throw, which gives false; "0" parses to zero.
    store.set("s", "0");
    EXPECT_FALSE(store.boolean("s"));
}

TEST(InMemorySettingsStore, Contract) {
    InMemorySettingsStore store;
    exerciseContract(store);
}

TEST(JsonFileSettingsStore, Contract) {
    testing::TempFolder folder;
    // The two missing folders above the file are created by the first write.
    JsonFileSettingsStore store(folder / "config/TavoMac/user-defaults.json");
    exerciseContract(store);
    EXPECT_EQ(store.lastWriteError(), "");
}

TEST(JsonFileSettingsStore, ValuesSurviveANewStore) {
    testing::TempFolder folder;
    const auto file = folder / "TavoMac/user-defaults.json";
    {
        // The destructor flushes, so the file holds both values by the time reopened reads it.
        JsonFileSettingsStore store(file);
        store.setString("TavoselaStartupWorkspaceView", "basesView");
        store.setData("TavoMacTacticsIndexCacheV1", {1, 2, 3});
    }
    JsonFileSettingsStore reopened(file);
    EXPECT_EQ(reopened.string("TavoselaStartupWorkspaceView"), "basesView");
    EXPECT_EQ(reopened.data("TavoMacTacticsIndexCacheV1"), (std::vector<std::uint8_t>{1, 2, 3}));
    auto document = nlohmann::json::parse(testing::readText(file));
    EXPECT_TRUE(document.is_object());
}

TEST(JsonFileSettingsStore, FileIsPrivateAndWrittenAtomically) {
    testing::TempFolder folder;
    const auto file = folder / "cfg/TavoMac/user-defaults.json";
    JsonFileSettingsStore store(file);
    // Construction only reads; the file first appears with the write queued by a change.
    EXPECT_FALSE(std::filesystem::exists(file)); // nothing written before a change
    store.setString("k", "v");
    store.flush();
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    // 0700 comes from createFolders making the folder, 0600 from fchmod on the temporary file.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The replaced file is a new inode: writers never truncate in place.
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    const auto firstInode = info.st_ino;
    store.setString("k", "w");
    store.flush();
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // A new inode shows the file was replaced by rename rather than rewritten in place.
    EXPECT_NE(info.st_ino, firstInode);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path())) ++entries;
    // A single entry means the temporary file was renamed onto the target, leaving no .XXXXXX file
    // behind.
    EXPECT_EQ(entries, 1);
}

TEST(JsonFileSettingsStore, ConcurrentWritersNeverTearTheFile) {
    testing::TempFolder folder;
    const auto file = folder / "TavoMac/user-defaults.json";
    JsonFileSettingsStore store(file);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // Rereads the file while writers change it; any text that is not a JSON object would be a
    // half-written file.
    std::thread reader([&] {
        while (!stop) {
            auto text = testing::readText(file);
            if (text.empty()) continue; // not yet created
            if (!nlohmann::json::parse(text, nullptr, false).is_object()) ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            // Two hundred changes over four keys; most arrive while a write is already queued and
            // join it.
            for (int i = 0; i < 50; ++i) store.setString("key" + std::to_string(w), std::string(200, 'a' + w));
        });
    for (auto& t : writers) t.join();
    store.flush();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    JsonFileSettingsStore reopened(file);
    EXPECT_EQ(reopened.keys().size(), 4u);
}

// The copies a corrupt settings file was moved to.
std::vector<std::filesystem::path> corruptCopies(const std::filesystem::path& file) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().rfind(file.filename().string() + ".corrupt-", 0) == 0)
            out.push_back(entry.path());
    return out;
}

TEST(JsonFileSettingsStore, CorruptFileSurvivesAsACopyAndDefaultsAreUsed) {
    // A cut-off object, an array, a plain string and an empty file each parse to something other
    // than an object.
    for (const char* text : {"{\"TavoselaMainBoardFlipped\": tru", "[1,2]", "\"text\"", ""}) {
        SCOPED_TRACE(text);
        testing::TempFolder folder;
        const auto file = folder / "u.json";
        testing::writeText(file, text);
        RecordingLog log;
        JsonFileSettingsStore store(file, &log);
        EXPECT_TRUE(store.keys().empty());
        const auto copies = corruptCopies(file);
        ASSERT_EQ(copies.size(), 1u);
        // The copy holds the original bytes unchanged.
        EXPECT_EQ(testing::readText(copies[0]), text);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(copies[0].string()), std::string::npos);
        // The next write starts a new document and leaves the copy alone.
        store.setString("a", "b");
        store.flush();
        // The new file holds only the new key: nothing from the corrupt text is carried over.
        EXPECT_EQ(nlohmann::json::parse(testing::readText(file)), (nlohmann::json{{"a", "b"}}));
        EXPECT_EQ(testing::readText(copies[0]), text);
    }
}

TEST(JsonFileSettingsStore, OnlyARegularFileOfBoundedSizeIsRead) {
    struct Case {
        const char* label;
        std::function<void(const std::filesystem::path&)> make;
    };
    // Each case would block, read without end, or be refused if read naively; the store must start
    // empty and move the entry aside.
    const Case cases[] = {
        {"a FIFO (would wait for a writer for ever)",
         [](const std::filesystem::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a link to /dev/zero (would read without end)",
         [](const std::filesystem::path& file) { std::filesystem::create_symlink("/dev/zero", file); }},
        {"a folder", [](const std::filesystem::path& file) { std::filesystem::create_directory(file); }},
        {"a file past 16 MiB",
         [](const std::filesystem::path& file) {
             // MaximumFileBytes x's plus the JSON wrapper put the file a few bytes over the limit.
             testing::writeText(file, "{\"a\": \"" + std::string(JsonFileSettingsStore::MaximumFileBytes, 'x') + "\"}");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempFolder folder;
        const auto file = folder / "u.json";
        c.make(file);
        RecordingLog log;
        // Opening on another thread turns a hang into a timeout failure instead of a stuck run.
        auto opened = std::async(std::launch::async, [&] {
            JsonFileSettingsStore store(file, &log);
            return store.keys().size();
        });
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the start hangs";
        EXPECT_EQ(opened.get(), 0u);
        EXPECT_EQ(corruptCopies(file).size(), 1u);
        // symlink_status does not follow links, so this checks that the link itself, not its
        // target, was moved aside.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

TEST(JsonFileSettingsStore, AValueThatWouldPassTheReadLimitIsRefusedAndTheRestKept) {
    testing::TempFolder folder;
    const auto file = folder / "u.json";
    // One MiB over the limit, so this value alone would make the file unreadable.
    const std::string huge((JsonFileSettingsStore::MaximumFileBytes) + (1u << 20), 'x');
    RecordingLog log;
    {
        JsonFileSettingsStore store(file, &log);
        store.setString("TavoMacLanguage", "fr");
        store.setString("TavoMacEnginePreferences", "small");
        store.flush();
        // Written with other changes in the same write.
        store.setString("TavoselaLayout", "wide");
        // Both huge values and the layout change go into one write; reverting in size order drops
        // both huge ones, and the layout stays.
        store.setString("TavoMacEnginePreferences", huge);
        store.setString("TavoMacNewKey", huge);
        store.flush();
        EXPECT_EQ(store.lastWriteError(), "");
        // The refused change reads "small" again because document_ takes merged back after a
        // successful write.
        EXPECT_EQ(store.string("TavoMacEnginePreferences"), "small");
        // The new key had no earlier value, so refusing it removes it.
        EXPECT_FALSE(store.object("TavoMacNewKey").has_value());
        EXPECT_EQ(store.string("TavoselaLayout"), "wide");
        // The next save of the store leaves everything in place.
        store.setString("TavoMacFrames", "f");
    }
    // One line per refused value; the destructor's later write refuses nothing.
    EXPECT_EQ(log.lines().size(), 2u);
    for (const auto& line : log.lines()) EXPECT_NE(line.find("16 MiB"), std::string::npos) << line;
    EXPECT_LE(std::filesystem::file_size(file), JsonFileSettingsStore::MaximumFileBytes);
    // No file past the limit was ever written, so nothing was moved aside.
    EXPECT_TRUE(corruptCopies(file).empty());
    JsonFileSettingsStore reopened(file);
    EXPECT_EQ(reopened.string("TavoMacLanguage"), "fr");
    EXPECT_EQ(reopened.string("TavoselaLayout"), "wide");
    EXPECT_EQ(reopened.string("TavoMacFrames"), "f");
    EXPECT_EQ(reopened.string("TavoMacEnginePreferences"), "small");
    EXPECT_FALSE(reopened.object("TavoMacNewKey").has_value());
}

TEST(JsonFileSettingsStore, TwoInstancesKeepEachOthersKeys) {
    testing::TempFolder folder;
    const auto file = folder / "TavoMac/user-defaults.json";
    JsonFileSettingsStore first(file);
    JsonFileSettingsStore second(file);
    // Both stores started from an empty folder; each write rereads the file and applies only its
    // own changes.
    first.setString("TavoselaStartupWorkspaceView", "basesView");
    first.flush();
    second.setString("TavoMacBoardVisualThemeV1", "hatch");
    second.flush();
    first.setBoolean("TavoselaMainBoardFlipped", true);
    // Removing a key this store never held queues no write.
    second.remove("never-set");
    first.flush();
    JsonFileSettingsStore reopened(file);
    EXPECT_EQ(reopened.string("TavoselaStartupWorkspaceView"), "basesView");
    EXPECT_EQ(reopened.string("TavoMacBoardVisualThemeV1"), "hatch");
    EXPECT_TRUE(reopened.boolean("TavoselaMainBoardFlipped"));
    // Each instance now also sees what the other wrote.
    EXPECT_EQ(first.string("TavoMacBoardVisualThemeV1"), "hatch");
    EXPECT_EQ(second.string("TavoselaStartupWorkspaceView"), "basesView");
    // A removal in one instance is not undone by the other's next write.
    first.remove("TavoselaStartupWorkspaceView");
    first.flush();
    second.setString("other", "x");
    second.flush();
    // second's write reread the file without the key and changed only "other", so the removal
    // stands.
    EXPECT_FALSE(JsonFileSettingsStore(file).object("TavoselaStartupWorkspaceView").has_value());
}

TEST(JsonFileSettingsStore, WriteErrorsReachTheLogAndTheChangeIsKept) {
    testing::TempFolder folder;
    // A regular file sits where the folder should be: opening fails with ENOTDIR, so nothing is
    // moved aside, and the temporary file cannot be created there.
    testing::writeText(folder / "not-a-folder", "x");
    RecordingLog log;
    JsonFileSettingsStore store(folder / "not-a-folder/user-defaults.json", &log);
    store.setString("a", "b");
    store.flush();
    EXPECT_FALSE(store.lastWriteError().empty());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("settings not written"), std::string::npos);
    // The failed change stays in memory and in pending_ for the next write.
    EXPECT_EQ(store.string("a"), "b");
}

// Holds this process's file-size limit at one byte for its life: every write
// that would make a file larger fails (EFBIG), as on a full disk, even for
// root, whom folder permissions do not stop.
class FilesCannotGrow {
public:
    FilesCannotGrow() {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        // A refused write, not the end of the process.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        // A one-byte limit makes writeAll's write calls fail with EFBIG once the temporary file
        // would grow past it.
        limited.rlim_cur = 1;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    ~FilesCannotGrow() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FilesCannotGrow(const FilesCannotGrow&) = delete;
    FilesCannotGrow& operator=(const FilesCannotGrow&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST(JsonFileSettingsStore, AFailedWriteKeepsEveryValueAndTheNextWriteStoresThem) {
    testing::TempFolder folder;
    const auto file = folder / "TavoMac/user-defaults.json";
    RecordingLog log;
    JsonFileSettingsStore store(file, &log);
    // This first write succeeds and gives the baseline file compared against below.
    store.setString("TavoMacEnginePreferencesV1", R"({"depth":20})");
    store.setString("TavoMacInterfaceLanguageV1", "en");
    store.flush();
    ASSERT_EQ(store.lastWriteError(), "");
    const auto firstFile = nlohmann::json::parse(testing::readText(file));
    {
        FilesCannotGrow full;
        store.setBoolean("TavoselaMainBoardFlipped", true);
        store.setString("TavoMacEnginePreferencesV1", R"({"depth":25})");
        // A set, a change and a removal, so every kind of pending change must survive the failure.
        store.remove("TavoMacInterfaceLanguageV1");
        store.flush();
    }
    EXPECT_EQ(store.lastWriteError(), "Fichier trop gros"); // the system's text of EFBIG
    // One failed write, or two when the writer began before the later changes.
    ASSERT_FALSE(log.lines().empty());
    for (const auto& line : log.lines()) EXPECT_NE(line.find("settings not written"), std::string::npos) << line;
    // The file is the one written before; memory holds the new values.
    EXPECT_EQ(nlohmann::json::parse(testing::readText(file)), firstFile);
    EXPECT_EQ(store.object("TavoselaMainBoardFlipped"), nlohmann::json(true));
    EXPECT_EQ(store.string("TavoMacEnginePreferencesV1"), R"({"depth":25})");
    EXPECT_FALSE(store.object("TavoMacInterfaceLanguageV1").has_value());

    // The next write that succeeds stores what the failed one did not.
    store.setString("TavoMacBoardVisualThemeV1", "hatch");
    store.flush();
    EXPECT_EQ(store.lastWriteError(), "");
    const nlohmann::json expected = {{"TavoselaMainBoardFlipped", true},
                                     {"TavoMacEnginePreferencesV1", R"({"depth":25})"},
                                     {"TavoMacBoardVisualThemeV1", "hatch"}};
    EXPECT_EQ(nlohmann::json::parse(testing::readText(file)), expected);
    for (const auto& item : expected.items()) EXPECT_EQ(store.object(item.key()), item.value()) << item.key();
    EXPECT_EQ(store.keys().size(), expected.size());
    JsonFileSettingsStore reopened(file);
    // A new store built from the file sees exactly the expected keys, so the removal reached the
    // disk.
    for (const auto& item : expected.items()) EXPECT_EQ(reopened.object(item.key()), item.value()) << item.key();
    EXPECT_EQ(reopened.keys().size(), expected.size());
}

TEST(Paths, XdgOverridesDecideEveryFolder) {
    testing::IsolatedHome home;
    // With IsolatedHome's overrides in place, each folder follows them, with TavoMac appended for
    // application support and the defaults file.
    EXPECT_EQ(userDataFolder(), home.dataHome());
    EXPECT_EQ(applicationSupportFolder(), home.dataHome() / "TavoMac");
    EXPECT_EQ(userConfigFolder(), home.configHome());
    EXPECT_EQ(userDefaultsFile(), home.configHome() / "TavoMac/user-defaults.json");
    // Relative XDG values are ignored: the home folder's defaults apply.
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(userDataFolder(), home.root() / "home/.local/share");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(userConfigFolder(), home.root() / "home/.config");
    // Neither: no folder at all.
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    // Without HOME or XDG_DATA_HOME there is no data folder, so application support has none
    // either.
    EXPECT_EQ(userDataFolder(), std::nullopt);
    EXPECT_EQ(applicationSupportFolder(), std::nullopt);
}

} // namespace
} // namespace tavomac::platform
