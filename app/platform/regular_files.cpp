/*
 * Reads or opens a path only when it is a regular file. Both functions open without blocking and
 * then examine the opened descriptor itself, so the type check and the read concern the same file
 * even if the path changes. Descriptor closes the file on every early return.
 */
#include "app/platform/regular_files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavomac::platform {

namespace {

// Closes fd at scope exit unless fd was set to -1, which hands the descriptor to the caller.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

RegularFileRead readRegularFile(const std::filesystem::path& path, std::uint64_t limit) {
    RegularFileRead result;
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; O_NOCTTY keeps a
    // terminal from becoming the controlling terminal.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        result.error = errno;
        return result;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        result.outcome = RegularFileRead::Outcome::CannotExamine;
        result.error = errno;
        return result;
    }
    result.mode = info.st_mode;
    if (!S_ISREG(info.st_mode)) {
        result.outcome = RegularFileRead::Outcome::NotRegular;
        return result;
    }
    // Sized from the file's report, but bounded by what is actually read:
    // the file may grow, or claim less than it holds.
    const std::uint64_t reported = static_cast<std::uint64_t>(info.st_size);
    std::string bytes;
    // One byte beyond the limit tells "exactly limit" from "larger": with limit 10 and a reported
    // size of 4, the buffer holds 5.
    bytes.resize(static_cast<std::size_t>(std::min(reported, limit) + 1));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // A full buffer above limit means more than limit bytes exist, so reading stops.
            if (done > limit) break;
            // Doubles plus 4096 but never past limit + 1; for example, a full 5-byte buffer with
            // limit 100000 grows to 4106.
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, bytes.size() * 2 + 4096)));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.outcome = RegularFileRead::Outcome::CannotRead;
            result.error = errno;
            return result;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > limit) {
        result.outcome = RegularFileRead::Outcome::TooLarge;
        return result;
    }
    bytes.resize(done);
    result.outcome = RegularFileRead::Outcome::Read;
    result.bytes = std::move(bytes);
    return result;
}

int openRegularFile(const std::filesystem::path& path, int& error) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        error = errno;
        return -1;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        error = errno;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        // EISDIR for a folder, EINVAL for any other non-regular file.
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int flags = ::fcntl(file.fd, F_GETFL);
    // Clears O_NONBLOCK so the caller gets ordinary blocking reads; when F_GETFL fails, the flags
    // stay as they are.
    if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    const int fd = file.fd;
    // Without this, the Descriptor would close the returned descriptor; the caller now owns it.
    file.fd = -1;
    return fd;
}

} // namespace tavomac::platform
