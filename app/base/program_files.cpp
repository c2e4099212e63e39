#include "app/base/program_files.h"

#include <cerrno>
#include <sys/stat.h>

namespace tavomac {

ProgramFileWriters programFileWriters(unsigned int fileMode, const std::filesystem::path& folder, int& error) {
    if ((fileMode & S_IWOTH) != 0) return ProgramFileWriters::Others;
    if ((fileMode & S_IWGRP) != 0) return ProgramFileWriters::Group;
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        error = errno;
        return ProgramFileWriters::FolderUnknown;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = ENOTDIR;
        return ProgramFileWriters::FolderUnknown;
    }
    // Only other users' write permission counts for the folder; a group
    // that may write it is left to the folder's owner.
    if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) return ProgramFileWriters::OpenFolder;
    return ProgramFileWriters::OwnerOnly;
}

} // namespace tavomac
