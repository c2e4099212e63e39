/*
 * Fills byte buffers from the kernel's random source and turns 16 such bytes into UUID text.
 * SystemSecureRandom loops on getrandom and, on any error other than EINTR, hands the
 * still-unfilled tail to reads of /dev/urandom. newUuidText tries the caller's source, then the
 * system one, then std::random_device. ScriptedSecureRandom cycles through a fixed pattern under a
 * mutex, so tests get repeatable bytes or a failure on demand.
 */
#include "app/platform/secure_random.h"

#include <array>
#include <cerrno>
#include <random>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace tavomac::platform {

namespace {

// Reads until the span is full and retries on EINTR; a failed open, a zero-length read or a read
// error gives false.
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
            // Only bytes.subspan(done) goes to the fallback, so the bytes getrandom already wrote
            // stay as they are.
            return fillFromDevice(bytes.subspan(done));
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string newUuidText(SecureRandom& random) {
    std::array<std::uint8_t, 16> bytes{};
    if (!random.fill(bytes)) {
        SystemSecureRandom system;
        if (!system.fill(bytes)) {
            // No secure source at all: the uniqueness of a name still holds.
            std::random_device device;
            for (auto& byte : bytes) byte = static_cast<std::uint8_t>(device());
        }
    }
    // These masks force the version and variant bits over the random ones: a byte 6 of 0xAB
    // becomes 0x4B, and a byte 8 of 0xFF becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, which is 32
        // digits plus 4 dashes, the reserved 36.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0x0F];
    }
    return text;
}

ScriptedSecureRandom::ScriptedSecureRandom(std::vector<std::uint8_t> pattern)
    : pattern_(std::move(pattern)) {}

bool ScriptedSecureRandom::fill(std::span<std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (failing_ || pattern_.empty()) return false;
    for (auto& byte : bytes) {
        // With pattern {1, 2, 3}, a four-byte fill gives 1, 2, 3, 1 and leaves position_ at 1, so
        // the next fill begins with 2.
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
