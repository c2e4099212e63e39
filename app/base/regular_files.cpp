/*
 * Opens a path without blocking and checks the opened descriptor with fstat. It then either reads
 * the file into a string up to a byte limit or hands the descriptor on. openExamined does the
 * opening and checking for both readRegularFile and openRegularFile. The Descriptor wrapper closes
 * whatever is not handed back, so each failure path releases the file. The kind of file checked is
 * that of the file actually opened, not of whatever the path names later.
 */
#include "app/base/regular_files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavomac {

namespace {

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int opened) : fd(opened) {}
    // The move leaves -1 behind, so only one of the two objects closes the descriptor.
    Descriptor(Descriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens `path` without waiting for a FIFO's writer and keeps the opened
// descriptor only when it is a regular file; otherwise `result` says why
// (its outcome, error number and mode) and the descriptor is closed.
Descriptor openExamined(const std::filesystem::path& path, RegularFileRead& result, struct stat& info) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0) {
        result.outcome = RegularFileRead::Outcome::CannotOpen;
        result.error = errno;
        return file;
    }
    if (::fstat(file.fd, &info) != 0) {
        result.outcome = RegularFileRead::Outcome::CannotExamine;
        result.error = errno;
        // Returning an empty Descriptor lets `file`'s destructor close the opened descriptor.
        return Descriptor{-1};
    }
    result.mode = info.st_mode;
    if (!S_ISREG(info.st_mode)) {
        result.outcome = RegularFileRead::Outcome::NotRegular;
        return Descriptor{-1};
    }
    return file;
}

} // namespace

RegularFileRead readRegularFile(const std::filesystem::path& path, std::uint64_t limit) {
    RegularFileRead result;
    struct stat info {};
    const Descriptor file = openExamined(path, result, info);
    if (file.fd < 0) return result;
    // Sized from the file's report, but bounded by what is actually read:
    // the file may grow, or claim less than it holds.
    const std::uint64_t reported = static_cast<std::uint64_t>(info.st_size);
    std::string bytes;
    // One byte of room past the smaller of size and limit lets an overflow show: reported 10 with
    // limit 9 gives 10 bytes, and filling all of them makes done 10, which exceeds 9.
    bytes.resize(static_cast<std::size_t>(std::min(reported, limit) + 1));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // A full buffer that already holds more than the limit stops the reading without
            // another read.
            if (done > limit) break;
            // The buffer grows to double plus 4096, capped at limit plus one: a /proc file
            // reported as 0 bytes with limit 16 starts at 1 byte and then grows to 17.
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, bytes.size() * 2 + 4096)));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        // A read cut short by a signal is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.outcome = RegularFileRead::Outcome::CannotRead;
            result.error = errno;
            return result;
        }
        // A read of zero bytes is the end of the file.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > limit) {
        result.outcome = RegularFileRead::Outcome::TooLarge;
        return result;
    }
    // The buffer shrinks to what was read when the file held less than it reported.
    bytes.resize(done);
    result.outcome = RegularFileRead::Outcome::Read;
    result.bytes = std::move(bytes);
    return result;
}

int openRegularFile(const std::filesystem::path& path, int& error) {
    RegularFileRead examined;
    struct stat info {};
    Descriptor file = openExamined(path, examined, info);
    if (file.fd < 0) {
        if (examined.outcome != RegularFileRead::Outcome::NotRegular)
            error = examined.error;
        else
            error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    const int flags = ::fcntl(file.fd, F_GETFL);
    // Blocking mode is restored for the caller; if F_GETFL fails, the descriptor stays
    // non-blocking.
    if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    const int fd = file.fd;
    // Clearing fd stops the destructor from closing the descriptor that is being returned.
    file.fd = -1;
    return fd;
}

} // namespace tavomac
