#include "app/platform/secure_random.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace tavomac::platform {

namespace {

bool fillFromDevice(std::span<std::uint8_t> bytes) {
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == bytes.size();
}

} // namespace

bool SystemSecureRandom::fill(std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fillFromDevice(bytes.subspan(done));
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

ScriptedSecureRandom::ScriptedSecureRandom(std::vector<std::uint8_t> pattern)
    : pattern_(std::move(pattern)) {}

bool ScriptedSecureRandom::fill(std::span<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (failing_ || pattern_.empty()) return false;
    for (auto& byte : bytes) {
        byte = pattern_[position_];
        position_ = (position_ + 1) % pattern_.size();
    }
    return true;
}

void ScriptedSecureRandom::setFailing(bool failing) {
    std::lock_guard lock(mutex_);
    failing_ = failing;
}

} // namespace tavomac::platform
