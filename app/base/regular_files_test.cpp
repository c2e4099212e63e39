// Reads of files that outside input names: special files are refused at
// once, and no more than the limit is ever read.
#include "app/base/regular_files.h"

#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace tavomac {
namespace {

using Outcome = RegularFileRead::Outcome;
using namespace std::chrono_literals;

TEST(RegularFiles, SpecialFilesAreRefusedAndReadsStopAtTheLimit) {
    testing::TempFolder tmp;
    testing::writeText(tmp / "ten.txt", "0123456789");
    std::filesystem::create_directory(tmp / "folder.pgn");
    const struct {
        const char* label;
        std::filesystem::path path;
        std::uint64_t limit;
        Outcome outcome;
        std::string bytes;
    } cases[] = {
        {"a FIFO", testing::makeFifo(tmp.path(), "pipe.pgn"), 1 << 20, Outcome::NotRegular, ""},
        {"a link to /dev/zero", testing::makeLinkToDevZero(tmp.path(), "zero.pgn"), 1 << 20, Outcome::NotRegular, ""},
        {"a device", "/dev/null", 1 << 20, Outcome::NotRegular, ""},
        {"a folder", tmp / "folder.pgn", 1 << 20, Outcome::NotRegular, ""},
        {"missing", tmp / "missing.pgn", 1 << 20, Outcome::CannotOpen, ""},
        {"exactly the limit", tmp / "ten.txt", 10, Outcome::Read, "0123456789"},
        {"one byte more than the limit", tmp / "ten.txt", 9, Outcome::TooLarge, ""},
        {"empty limit", tmp / "ten.txt", 0, Outcome::TooLarge, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RegularFileRead read;
        EXPECT_TRUE(testing::endsWithin([&] { read = readRegularFile(c.path, c.limit); }, 20s, c.path));
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.bytes, c.bytes);
    }
    EXPECT_EQ(readRegularFile(tmp / "missing.pgn", 1).error, ENOENT);

    // The descriptor form: a regular file only, and it does not block.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int error = 0;
        int fd = -1;
        EXPECT_TRUE(testing::endsWithin([&] { fd = openRegularFile(c.path, error); }, 20s, c.path));
        EXPECT_EQ(fd >= 0, c.outcome == Outcome::Read || c.outcome == Outcome::TooLarge);
        if (fd >= 0) ::close(fd);
    }
}

TEST(RegularFiles, AFileThatGrowsIsCountedByWhatIsRead) {
    // /proc files claim a size of 0 and hold more: the bytes read count.
    const auto read = readRegularFile("/proc/self/status", 16);
    EXPECT_EQ(read.outcome, Outcome::TooLarge);
    const auto whole = readRegularFile("/proc/self/status", 1 << 20);
    EXPECT_EQ(whole.outcome, Outcome::Read);
    EXPECT_NE(whole.bytes.find("Name:"), std::string::npos);
}

} // namespace
} // namespace tavomac
