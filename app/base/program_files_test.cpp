// The rule for files loaded or run as code: who besides the owner could
// change the file or put another in its place.
#include "app/base/program_files.h"

#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace tavomac {
namespace {

using Writers = ProgramFileWriters;

TEST(ProgramFiles, TheFilesGroupAndOthersAndAnOpenFolderAreReported) {
    const struct {
        mode_t fileMode;
        mode_t folderMode;
        Writers writers;
    } cases[] = {
        {0755, 0755, Writers::OwnerOnly},     {0700, 0700, Writers::OwnerOnly},
        {0555, 01777, Writers::OwnerOnly},    {0755, 0775, Writers::OwnerOnly},
        {0775, 0755, Writers::Group},         {0757, 0755, Writers::Others},
        {0620, 0700, Writers::Group},         {0777, 01777, Writers::Others},
        {0775, 0777, Writers::Group},         {0602, 0700, Writers::Others},
        {0755, 0777, Writers::OpenFolder},    {0755, 0757, Writers::OpenFolder},
        {0755, 0703, Writers::OpenFolder},
    };
    testing::TempFolder tmp;
    const auto folder = tmp / "dossier";
    std::filesystem::create_directory(folder);
    for (const auto& c : cases) {
        char label[32];
        std::snprintf(label, sizeof label, "%04o in %04o", unsigned(c.fileMode), unsigned(c.folderMode));
        SCOPED_TRACE(label);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        int error = 0;
        EXPECT_EQ(programFileWriters(S_IFREG | c.fileMode, folder, error), c.writers);
        EXPECT_EQ(error, 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

    // A folder that cannot be examined is not taken for a safe one.
    int error = 0;
    EXPECT_EQ(programFileWriters(S_IFREG | 0755, tmp / "absent", error), Writers::FolderUnknown);
    EXPECT_EQ(error, ENOENT);
    testing::writeText(tmp / "fichier", "");
    error = 0;
    EXPECT_EQ(programFileWriters(S_IFREG | 0755, tmp / "fichier", error), Writers::FolderUnknown);
    EXPECT_EQ(error, ENOTDIR);
}

} // namespace
} // namespace tavomac
