// The checks of the application module before it is loaded: only a regular
// file that no other user could have changed or put in its place.
#include "app/shell/application_module.h"

#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tavomac {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What stands at the module's name in a case: a regular file, a FIFO, a folder, a symbolic link to
// a file elsewhere, or nothing at all.
enum class Placed { File, Fifo, Folder, LinkToFile, Nothing };

// Each case builds a fresh bin folder, places something at the module's name and sets the modes,
// then opens it and checks either the descriptor or the refusal text.
TEST(ApplicationModule, OnlyAFileNoOtherUserCouldReplaceIsOpened) {
    // A user that owns neither the program nor the module: as root, the
    // module is given to it; otherwise the program is said to be its.
    const uid_t me = ::geteuid();
    // Any uid other than the caller's, so that the module's owner and the program's owner differ.
    const uid_t someoneElse = me == 0 ? 4242 : me + 1;
    struct Case {
        const char* label;
        mode_t folderMode;
        Placed placed;
        mode_t fileMode;
        bool ownedBySomeoneElse;
        // A substring that the error must contain; an empty text means the open must succeed.
        const char* refusal; // empty: opened
    };
    // A group-writable folder (0775) and a sticky world-writable one (01777) are accepted, but a
    // group-writable file (0775) is refused.
    const Case cases[] = {
        {"the owner alone may write it", 0755, Placed::File, 0755, false, ""},
        {"read-only for all", 0755, Placed::File, 0555, false, ""},
        {"a sticky folder that all may write", 01777, Placed::File, 0755, false, ""},
        {"a folder its group may write", 0775, Placed::File, 0755, false, ""},
        {"a FIFO", 0755, Placed::Fifo, 0644, false, "it is a FIFO, not a regular file"},
        {"a folder", 0755, Placed::Folder, 0755, false, "it is a folder, not a regular file"},
        {"a link to a good module", 0755, Placed::LinkToFile, 0755, false, "it is a symbolic link, not a regular file"},
        {"missing", 0755, Placed::Nothing, 0755, false, "No such file or directory"},
        {"all may write it", 0755, Placed::File, 0777, false, "its group or other users may write it"},
        {"its group may write it", 0755, Placed::File, 0775, false, "its group or other users may write it"},
        {"other users may write it", 0755, Placed::File, 0757, false, "its group or other users may write it"},
        {"a folder all may write", 0777, Placed::File, 0755, false, "other users may write its folder "},
        {"a folder other users may write", 0757, Placed::File, 0755, false, "other users may write its folder "},
        {"another user's module", 0755, Placed::File, 0755, true, "it belongs to user "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::TempFolder tmp;
        const fs::path bin = tmp / "bin";
        fs::create_directory(bin);
        const fs::path module = bin / ApplicationModuleFileName;
        switch (c.placed) {
        case Placed::File:
            testing::writeText(module, "not loaded here");
            // chmod sets the exact mode whatever the umask is, so 0757 or 0777 really reach the
            // file.
            ASSERT_EQ(::chmod(module.c_str(), c.fileMode), 0);
            break;
        case Placed::Fifo:
            testing::makeFifo(bin, ApplicationModuleFileName);
            break;
        case Placed::Folder:
            fs::create_directory(module);
            break;
        // The target is itself acceptable, so only the refusal to follow the link at the module's
        // name can reject this case.
        case Placed::LinkToFile:
            testing::writeText(tmp / "elsewhere.so", "not loaded here");
            ASSERT_EQ(::chmod((tmp / "elsewhere.so").c_str(), c.fileMode), 0);
            fs::create_symlink(tmp / "elsewhere.so", module);
            break;
        // The open fails with ENOENT, and its strerror text is the expected refusal.
        case Placed::Nothing:
            break;
        }
        // Either way the module's owner ends up being neither root nor programOwner: as root the
        // file is given away, and otherwise the program is claimed to be another user's.
        uid_t programOwner = me;
        if (c.ownedBySomeoneElse) {
            if (me == 0)
                ASSERT_EQ(::chown(module.c_str(), someoneElse, static_cast<gid_t>(-1)), 0);
            else
                programOwner = someoneElse;
        }
        // The folder's mode is set last, after everything has been placed in it.
        ASSERT_EQ(::chmod(bin.c_str(), c.folderMode), 0);

        std::string error;
        int fd = -1;
        // The open is bounded in time, so a FIFO that blocked would fail the test instead of
        // hanging it.
        ASSERT_TRUE(testing::endsWithin([&] { fd = openApplicationModule(module, programOwner, error); }, 20s,
                                        c.placed == Placed::Fifo ? module : fs::path{}));
        if (*c.refusal == '\0') {
            EXPECT_GE(fd, 0) << error;
            EXPECT_EQ(error, "");
            // The descriptor is the file at the module's name.
            struct stat opened {}, named {};
            ASSERT_EQ(::fstat(fd, &opened), 0);
            ASSERT_EQ(::stat(module.c_str(), &named), 0);
            // An equal inode shows that the descriptor is the very file named by the path.
            EXPECT_EQ(opened.st_ino, named.st_ino);
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1);
            const std::string expected = "cannot load the application module " + module.string() + ": ";
            // rfind at position 0 returning 0 means the error begins with the expected prefix.
            EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
        }
    }
}

// Root's ownership is accepted even though programOwner is set to another uid, geteuid() + 1.
TEST(ApplicationModule, AFileOfRootsIsOpenedWhoeverOwnsTheProgram) {
    // A system program stands in for a module that root installed.
    const fs::path rootsFile = fs::canonical("/bin/sh");
    // The path is canonical, because a symbolic link at the name would be refused; the asserts
    // then require that root owns the file.
    struct stat info {};
    ASSERT_EQ(::stat(rootsFile.c_str(), &info), 0);
    ASSERT_EQ(info.st_uid, 0u);
    std::string error;
    const int fd = openApplicationModule(rootsFile, ::geteuid() + 1, error);
    EXPECT_GE(fd, 0) << error;
    if (fd >= 0) ::close(fd);
}

} // namespace
} // namespace tavomac
