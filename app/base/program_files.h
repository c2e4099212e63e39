// Files that the application loads or runs as code (its own module, the
// engines the user approves): whether someone other than the file's owner
// could change the file, or put another file in its place.
#pragma once

#include <filesystem>

namespace tavomac {

enum class ProgramFileWriters {
    OwnerOnly,     // only the file's owner (and root) may change it or its name
    Group,         // the file's group may write the file, other users may not
    Others,        // other users may write the file (its group too, or not)
    OpenFolder,    // other users may write the folder that holds it, and the folder is not sticky
    FolderUnknown, // the folder could not be examined
};

// The rule for a program file: neither its group nor other users may write
// it, and other users may not write the folder that holds its name unless
// that folder is sticky (there they cannot rename or remove another's file).
// `fileMode` is the st_mode of the file as examined by the caller (usually
// through the descriptor it opened); `folder` is the folder that holds the
// file itself, links followed. For FolderUnknown, `error` is stat's error.
ProgramFileWriters programFileWriters(unsigned int fileMode, const std::filesystem::path& folder, int& error);

} // namespace tavomac
