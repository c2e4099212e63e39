// The shared file operations on real temporary folders.
#include "app/documents/file_services.h"

#include "app/platform/base64.h"
#include "app/platform/secure_random.h"
#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tavomac {
namespace {

namespace fs = std::filesystem;

TEST(FileServices, SupportFolderIsComputedUnderTheDataFolderAndNeverCreated) {
    testing::IsolatedHome home;
    EXPECT_EQ(appSupportDirectoryURL("Auto-tests"), home.dataHome() / "TavoMac" / "Auto-tests");
    EXPECT_FALSE(fs::exists(home.dataHome() / "TavoMac"));
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("HOME");
    EXPECT_EQ(appSupportDirectoryURL("Auto-tests"), std::nullopt);
}

TEST(FileServices, StandardisedPaths) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"/books/../books/a.pgn", "/books/a.pgn"},
        {"/a/./b//c/", "/a/b/c"},
        {"/../x", "/x"},
        {"/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(standardizedPath(c.in), c.out);
    }
    EXPECT_EQ(standardizedPath("rel/x"), (fs::current_path() / "rel/x").string());
}

TEST(FileServices, ConfinementResolvesLinksWhenAsked) {
    testing::TempFolder tmp;
    fs::create_directories(tmp / "inside");
    fs::create_directories(tmp / "outside");
    testing::writeText(tmp / "outside" / "x.tvb", "x");
    fs::create_symlink(tmp / "outside" / "x.tvb", tmp / "inside" / "link.tvb");
    const std::string folder = standardizedPathResolvingLinks(tmp / "inside");
    EXPECT_TRUE(isPathInsideFolder(standardizedPath(tmp / "inside" / "link.tvb"), folder));
    EXPECT_FALSE(isPathInsideFolder(standardizedPathResolvingLinks(tmp / "inside" / "link.tvb"), folder));
    EXPECT_TRUE(isPathInsideFolder(standardizedPathResolvingLinks(tmp / "inside" / "new.tvb"), folder));
    EXPECT_FALSE(isPathInsideFolder(folder, folder));                         // the folder itself
    EXPECT_FALSE(isPathInsideFolder(folder + "-sibling/a.tvb", folder));      // a name that only starts alike
    EXPECT_FALSE(isPathInsideFolder(standardizedPath(tmp / "inside/../outside/x.tvb"), folder));
}

TEST(FileServices, PathComponents) {
    EXPECT_EQ(lastPathComponent("/a/b/Games.TVB"), "Games.TVB");
    EXPECT_EQ(lastPathComponent("/a/b/"), "b");
    EXPECT_EQ(pathExtension("/a/Games.TVB"), "TVB");
    EXPECT_EQ(pathExtension("a.tar.gz"), "gz");
    EXPECT_EQ(pathExtension(".bkl"), "");
    EXPECT_EQ(pathExtension("Portrait"), "");
    EXPECT_EQ(pathExtension("x."), "");
    EXPECT_EQ(deletingPathExtension("photo.jpg"), "photo");
    EXPECT_EQ(deletingPathExtension("Portrait"), "Portrait");
    EXPECT_EQ(parentFolderPath("/books/sub/../a.pgn"), "/books");
}

TEST(FileServices, WholeFileReadsAndTheirErrors) {
    testing::TempFolder tmp;
    testing::writeText(tmp / "a.bin", std::string("a\0b", 3));
    EXPECT_EQ(readWholeFileThrowing(tmp / "a.bin"), std::string("a\0b", 3));
    EXPECT_EQ(fileSizeThrowing(tmp / "a.bin"), 3u);
    try {
        readWholeFileThrowing(tmp / "missing");
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.description, "No such file or directory");
    }
    EXPECT_THROW(readWholeFileThrowing(tmp.path()), AppError);
    EXPECT_TRUE(itemExists(tmp.path()));
    EXPECT_FALSE(itemExists(tmp / "missing"));
}

TEST(FileServices, WholeFileReadsRefuseSpecialFilesAndStopAtTheLimit) {
    using namespace std::chrono_literals;
    testing::TempFolder tmp;
    const auto fifo = testing::makeFifo(tmp.path(), "pipe.pgn");
    const auto zero = testing::makeLinkToDevZero(tmp.path(), "zero.pgn");
    for (const auto& path : {fifo, zero}) {
        SCOPED_TRACE(path.string());
        std::string error;
        EXPECT_TRUE(testing::endsWithin(
            [&] {
                try {
                    readWholeFileThrowing(path);
                } catch (const AppError& e) {
                    error = e.description;
                }
            },
            20s, path));
        EXPECT_EQ(error, "Invalid argument");
    }
    testing::writeText(tmp / "ten.txt", "0123456789");
    const AppError refusal{"TavoMac", 6, "too large"};
    EXPECT_EQ(readWholeFileThrowing(tmp / "ten.txt", 10, refusal), "0123456789");
    try {
        readWholeFileThrowing(tmp / "ten.txt", 9, refusal);
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.description, "too large");
    }
}

TEST(FileServices, DataURLsUseOnlyTheStrictBase64AfterTheFirstComma) {
    struct Case { const char* url; std::optional<std::string> bytes; };
    const Case cases[] = {
        {"data:image/jpeg;base64,QUJD", "ABC"},
        {"anything,QUJD", "ABC"},                 // the part before the comma is not examined
        {"x,QUJD,", std::nullopt},                // a second comma is Base64 text, and invalid
        {"data:image/png;base64,QU\nJD", std::nullopt},
        {"QUJD", std::nullopt},                   // no comma
        {"data:,", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto bytes = platform::dataURLBytes(c.url);
        ASSERT_EQ(bytes.has_value(), c.bytes.has_value());
        if (bytes) {
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), *c.bytes);
        }
    }
}

TEST(FileServices, UuidTextsAreUpperCaseVersion4AndDistinct) {
    platform::SystemSecureRandom random;
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const auto text = platform::newUuidText(random);
        EXPECT_TRUE(std::regex_match(text, form)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 50u);
    platform::ScriptedSecureRandom failing({1});
    failing.setFailing(true);
    EXPECT_TRUE(std::regex_match(platform::newUuidText(failing), form));
}

} // namespace
} // namespace tavomac
