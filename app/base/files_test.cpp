// Standardised paths, path components and whole-file reads.
#include "app/base/files.h"

#include "app/tests/test_support.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

namespace fs = std::filesystem;

TEST(Files, StandardisedPaths) {
    struct Case { const char* in; const char* out; };
    // The cases cover ".." going back up, "." with repeated and trailing slashes, ".." at the root
    // (dropped) and the root alone.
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
    // A relative path is made absolute against the current folder.
    EXPECT_EQ(standardizedPath("rel/x"), (fs::current_path() / "rel/x").string());
}

TEST(Files, ConfinementResolvesLinksWhenAsked) {
    testing::TempFolder tmp;
    fs::create_directories(tmp / "inside");
    fs::create_directories(tmp / "outside");
    testing::writeText(tmp / "outside" / "x.tvb", "x");
    // The link lies inside "inside" but names a file in "outside".
    fs::create_symlink(tmp / "outside" / "x.tvb", tmp / "inside" / "link.tvb");
    // The folder is resolved too, so that both sides of the comparison are in the same resolved
    // form.
    const std::string folder = standardizedPathResolvingLinks(tmp / "inside");
    // Without resolution, the link's own path looks inside the folder.
    EXPECT_TRUE(isPathInsideFolder(standardizedPath(tmp / "inside" / "link.tvb"), folder));
    // Once resolved, the link turns out to name a file outside the folder.
    EXPECT_FALSE(isPathInsideFolder(standardizedPathResolvingLinks(tmp / "inside" / "link.tvb"), folder));
    // A name that does not exist yet keeps its place inside the resolved folder.
    EXPECT_TRUE(isPathInsideFolder(standardizedPathResolvingLinks(tmp / "inside" / "new.tvb"), folder));
    EXPECT_FALSE(isPathInsideFolder(folder, folder));                         // the folder itself
    EXPECT_FALSE(isPathInsideFolder(folder + "-sibling/a.tvb", folder));      // a name that only starts alike
    // The ".." is removed lexically, so the path lands in "outside".
    EXPECT_FALSE(isPathInsideFolder(standardizedPath(tmp / "inside/../outside/x.tvb"), folder));
}

TEST(Files, PathComponents) {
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

TEST(Files, WholeFileReadsAndTheirErrors) {
    testing::TempFolder tmp;
    // An embedded zero byte must come back unchanged; the read is not cut at the first zero.
    testing::writeText(tmp / "a.bin", std::string("a\0b", 3));
    EXPECT_EQ(readWholeFileThrowing(tmp / "a.bin"), std::string("a\0b", 3));
    EXPECT_EQ(fileSizeThrowing(tmp / "a.bin"), 3u);
    try {
        readWholeFileThrowing(tmp / "missing");
        FAIL() << "no error";
    } catch (const AppError& error) {
        // The missing file's error carries the system's French text for ENOENT.
        EXPECT_EQ(error.description, "Aucun fichier ou dossier de ce type");
    }
    // A folder is refused with an AppError.
    EXPECT_THROW(readWholeFileThrowing(tmp.path()), AppError);
    EXPECT_TRUE(itemExists(tmp.path()));
    EXPECT_FALSE(itemExists(tmp / "missing"));
}

TEST(Files, WholeFileReadsRefuseSpecialFilesAndStopAtTheLimit) {
    using namespace std::chrono_literals;
    testing::TempFolder tmp;
    const auto fifo = testing::makeFifo(tmp.path(), "pipe.pgn");
    // The read follows the link to a device that would never end.
    const auto zero = testing::makeLinkToDevZero(tmp.path(), "zero.pgn");
    for (const auto& path : {fifo, zero}) {
        SCOPED_TRACE(path.string());
        std::string error;
        // endsWithin fails the test if the read hangs on the FIFO or keeps reading the device.
        EXPECT_TRUE(testing::endsWithin(
            [&] {
                try {
                    readWholeFileThrowing(path);
                } catch (const AppError& e) {
                    error = e.description;
                }
            },
            20s, path));
        // Both special files are refused with EINVAL's French text.
        EXPECT_EQ(error, "Argument invalide");
    }
    testing::writeText(tmp / "ten.txt", "0123456789");
    const AppError refusal{"TavoMac", 6, "too large"};
    // A file of exactly the limit is read whole.
    EXPECT_EQ(readWholeFileThrowing(tmp / "ten.txt", 10, refusal), "0123456789");
    try {
        // One byte over the limit throws the caller's own error, not EFBIG.
        readWholeFileThrowing(tmp / "ten.txt", 9, refusal);
        FAIL() << "no error";
    } catch (const AppError& error) {
        EXPECT_EQ(error.description, "too large");
    }
}

} // namespace
} // namespace tavomac
