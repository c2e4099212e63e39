// Reading files that outside input may name: only regular files, opened
// without blocking and read up to a bound, so that a FIFO, a device or a
// link to one can neither hold a thread nor fill the memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavomac {

struct RegularFileRead {
    enum class Outcome {
        Read,          // `bytes` holds the whole file
        CannotOpen,    // `error` is the open's error number
        NotRegular,    // a folder, FIFO, device or socket (after links); `mode` says which
        TooLarge,      // more than the limit was there to read
        CannotExamine, // fstat failed; `error`
        CannotRead,    // read failed; `error`
    };
    Outcome outcome = Outcome::CannotOpen;
    int error = 0;
    unsigned int mode = 0; // st_mode of the opened file, when it was examined
    std::string bytes;

    bool ok() const { return outcome == Outcome::Read; }
};

// Opens `path` read-only with O_NONBLOCK and O_CLOEXEC (links followed),
// examines the opened descriptor, refuses anything that is not a regular
// file, and reads at most `limit` bytes: one more byte than the limit gives
// TooLarge, whatever size the file claimed.
RegularFileRead readRegularFile(const std::filesystem::path& path, std::uint64_t limit);

// Opens `path` read-only as readRegularFile does and returns the descriptor
// of a regular file (blocking mode restored, close-on-exec), or -1 with
// `error` set: the open's error number, or EINVAL for a file of another kind
// (EISDIR for a folder).
int openRegularFile(const std::filesystem::path& path, int& error);

} // namespace tavomac
