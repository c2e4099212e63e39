/*
 * Records each opener request under one mutex, so tests may read them from any thread. Open
 * requests answer with the success flag the test has set.
 */
#include "app/platform/opener.h"

namespace tavomac::platform {

void RecordingOpener::revealInFileManager(const std::string& path) {
    std::lock_guard lock(mutex_);
    requests_.push_back({Kind::Reveal, path});
}

bool RecordingOpener::openWithDefaultApplication(const std::string& path) {
    std::lock_guard lock(mutex_);
    requests_.push_back({Kind::Open, path});
    return openSucceeds_;
}

// The flag is read under the lock, but the completion runs after the lock is released, on the
// caller's thread. A completion that calls back into the opener therefore cannot deadlock.
void RecordingOpener::openURI(const std::string& uri, std::function<void(bool launched)> completion) {
    bool launched = false;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({Kind::OpenURI, uri});
        launched = openSucceeds_;
    }
    if (completion) completion(launched);
}

void RecordingOpener::setOpenSucceeds(bool succeeds) {
    std::lock_guard lock(mutex_);
    openSucceeds_ = succeeds;
}

// Returns a copy taken under the lock.
std::vector<RecordingOpener::Request> RecordingOpener::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

} // namespace tavomac::platform
