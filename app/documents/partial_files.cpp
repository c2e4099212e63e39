/*
 * Tracks partial files with a mutex-guarded set of paths and a cancellation flag. create, finish
 * and discard each take the mutex and keep the set in step with the files on disk. removeAll sets
 * the flag and unlinks every recorded file under the same mutex, so any create or finish that
 * comes later fails with ECANCELED. sweepStalePartialTvbCopies works on a folder without the set:
 * it uses a file's age and a writer's lock to tell leftovers apart from copies in flight.
 */
#include "app/documents/partial_files.h"

#include <cerrno>
#include <ctime>
#include <regex>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavomac {

namespace fs = std::filesystem;

int PartialFiles::create(const fs::path& path) {
    // Made while holding the list, so that a quit never misses a file that
    // was just made.
    std::lock_guard lock(mutex_);
    if (cancelled()) {
        errno = ECANCELED;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    ::flock(fd, LOCK_EX | LOCK_NB); // a new file: no one else holds it
    // Recorded only after the open succeeded, so a failed create leaves nothing for removeAll.
    paths_.insert(path);
    return fd;
}

bool PartialFiles::finish(const fs::path& path, const fs::path& destination) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
    // Preset to ECANCELED, so a cancelled finish reports that without attempting the rename.
    int error = ECANCELED;
    if (!cancelled()) {
        if (::rename(path.c_str(), destination.c_str()) == 0) return true;
        error = errno;
    }
    ::unlink(path.c_str());
    // Restored after unlink, which could otherwise overwrite errno with its own result.
    errno = error;
    return false;
}

void PartialFiles::discard(const fs::path& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path);
    ::unlink(path.c_str());
}

void PartialFiles::removeAll() {
    std::lock_guard lock(mutex_);
    // Set while holding the mutex, so create, which checks the flag under the same mutex, cannot
    // record a file after this pass.
    cancelled_.store(true, std::memory_order_relaxed);
    for (const auto& path : paths_) ::unlink(path.c_str());
    paths_.clear();
}

bool isPartialTvbCopyName(const std::string& name) {
    // Compiled once. regex_match requires the whole name to match, not just a part of it.
    static const std::regex form(R"(\..+\.tvb\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.tmp)");
    return std::regex_match(name, form);
}

int sweepStalePartialTvbCopies(const fs::path& folder) {
    DIR* list = ::opendir(folder.c_str());
    if (list == nullptr) return 0;
    const int folderFd = ::dirfd(list);
    const std::time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(list)) {
        const std::string name = entry->d_name;
        if (!isPartialTvbCopyName(name)) continue;
        // A regular file (not a link), unchanged for a while.
        struct stat info {};
        if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
        // Example: a file modified 30 s ago is kept, while one untouched for 60 s or more can be
        // removed.
        if (now - info.st_mtime < StalePartialFileAge.count()) continue;
        // And no one writing it: a copy in flight holds its lock.
        const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        // The lock succeeds only if no writer holds it. The inode and device must match the
        // earlier fstatat, so a file put under the same name in between is not removed. A file is
        // counted only when unlinkat succeeds.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && opened.st_ino == info.st_ino &&
            opened.st_dev == info.st_dev && ::unlinkat(folderFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(list);
    return removed;
}

} // namespace tavomac
