// Files written whole under a temporary name and then renamed into place
// (the durable copies of game databases): the ones in flight are recorded,
// so that a quit removes them rather than leaving a large partial file
// behind, and partial files that an earlier run left are swept away.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

namespace tavomac {

class PartialFiles {
public:
    // Creates `path` as a new file (mode 0600, never an existing one),
    // records it and holds an exclusive lock on it while it is open, which
    // tells another running instance that it is in flight. The open
    // descriptor, or -1 with errno set (ECANCELED once the files were removed
    // for a quit).
    int create(const std::filesystem::path& path);
    // Renames the recorded file to `destination` and forgets it; false with
    // errno set when the rename fails or the files were removed for a quit
    // (ECANCELED), the partial file then removed.
    bool finish(const std::filesystem::path& path, const std::filesystem::path& destination);
    // Removes the recorded file and forgets it.
    void discard(const std::filesystem::path& path);
    // True once the files were removed for a quit: a copy in flight stops.
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // At quit: removes every file in flight and refuses new ones.
    void removeAll();

private:
    mutable std::mutex mutex_;
    std::set<std::filesystem::path> paths_;
    std::atomic<bool> cancelled_{false};
};

// A partial file no longer changes once it is left behind; one of another
// running instance changes with every block written and is locked.
inline constexpr std::chrono::seconds StalePartialFileAge{60};

// True for a name of the form ".<name>.tvb.<UUID>.tmp" (the partial file of
// a durable copy, the UUID in upper case).
bool isPartialTvbCopyName(const std::string& name);
// Removes from `folder` the partial files of that form that are regular
// files, unchanged for at least StalePartialFileAge and locked by no one;
// every other entry stays. Returns how many were removed.
int sweepStalePartialTvbCopies(const std::filesystem::path& folder);

} // namespace tavomac
