#include "app/platform/settings_store.h"

#include "app/platform/paths.h"
#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace tavomac::platform {
namespace {

// The contract every settings store keeps.
void exerciseContract(SettingsStore& store) {
    EXPECT_EQ(store.object("TavoselaMainBoardFlipped"), std::nullopt);
    EXPECT_FALSE(store.boolean("TavoselaMainBoardFlipped"));
    store.setBoolean("TavoselaMainBoardFlipped", true);
    EXPECT_TRUE(store.boolean("TavoselaMainBoardFlipped"));

    store.setString("TavoMacBoardVisualThemeV1", "hatch");
    EXPECT_EQ(store.string("TavoMacBoardVisualThemeV1"), "hatch");
    EXPECT_EQ(store.string("TavoselaMainBoardFlipped"), std::nullopt); // another type

    store.set("TavoMacRecentOpeningBooksV1", nlohmann::json::array({"/a.bkl", "/b.bkl"}));
    EXPECT_EQ(store.stringArray("TavoMacRecentOpeningBooksV1"), (std::vector<std::string>{"/a.bkl", "/b.bkl"}));
    store.set("mixed", nlohmann::json::array({"/a.bkl", 3}));
    EXPECT_EQ(store.stringArray("mixed"), std::nullopt);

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
    store.set("s", "0");
    EXPECT_FALSE(store.boolean("s"));
}

TEST(InMemorySettingsStore, Contract) {
    InMemorySettingsStore store;
    exerciseContract(store);
}

TEST(JsonFileSettingsStore, Contract) {
    testing::TempFolder folder;
    JsonFileSettingsStore store(folder / "config/TavoMac/user-defaults.json");
    exerciseContract(store);
    EXPECT_EQ(store.lastWriteError(), "");
}

TEST(JsonFileSettingsStore, ValuesSurviveANewStore) {
    testing::TempFolder folder;
    const auto file = folder / "TavoMac/user-defaults.json";
    {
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
    EXPECT_FALSE(std::filesystem::exists(file)); // nothing written before a change
    store.setString("k", "v");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The replaced file is a new inode: writers never truncate in place.
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    const auto firstInode = info.st_ino;
    store.setString("k", "w");
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_NE(info.st_ino, firstInode);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(file.parent_path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(JsonFileSettingsStore, ConcurrentWritersNeverTearTheFile) {
    testing::TempFolder folder;
    const auto file = folder / "TavoMac/user-defaults.json";
    JsonFileSettingsStore store(file);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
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
            for (int i = 0; i < 50; ++i) store.setString("key" + std::to_string(w), std::string(200, 'a' + w));
        });
    for (auto& t : writers) t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    JsonFileSettingsStore reopened(file);
    EXPECT_EQ(reopened.keys().size(), 4u);
}

TEST(JsonFileSettingsStore, UnreadableOrForeignFilesReadAsEmpty) {
    testing::TempFolder folder;
    for (const char* text : {"not json", "[1,2]", "\"text\"", ""}) {
        SCOPED_TRACE(text);
        testing::writeText(folder / "u.json", text);
        JsonFileSettingsStore store(folder / "u.json");
        EXPECT_TRUE(store.keys().empty());
        store.setString("a", "b"); // and the next write replaces it with an object
        EXPECT_EQ(nlohmann::json::parse(testing::readText(folder / "u.json")), (nlohmann::json{{"a", "b"}}));
    }
}

TEST(Paths, XdgOverridesDecideEveryFolder) {
    testing::IsolatedHome home;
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
    EXPECT_EQ(userDataFolder(), std::nullopt);
    EXPECT_EQ(applicationSupportFolder(), std::nullopt);
}

} // namespace
} // namespace tavomac::platform
