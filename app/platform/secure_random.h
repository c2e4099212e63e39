// The system's secure random source (SecRandomCopyBytes on the original
// platform): used for the session token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace tavomac::platform {

class SecureRandom {
public:
    virtual ~SecureRandom() = default;
    // Fills `bytes` completely; false when the source cannot deliver.
    virtual bool fill(std::span<std::uint8_t> bytes) = 0;
};

// getrandom(2), falling back to /dev/urandom when the call is not available.
class SystemSecureRandom final : public SecureRandom {
public:
    bool fill(std::span<std::uint8_t> bytes) override;
};

// A new random (version 4) UUID in its standard 36-character text form with
// upper-case hexadecimal digits ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
// drawn from `random`; from the system's source when that one fails.
std::string newUuidText(SecureRandom& random);

// A scripted source for tests: hands out the given bytes in a cycle, or fails
// when told to. Never used outside tests.
class ScriptedSecureRandom final : public SecureRandom {
public:
    explicit ScriptedSecureRandom(std::vector<std::uint8_t> pattern);
    bool fill(std::span<std::uint8_t> bytes) override;
    void setFailing(bool failing);

private:
    std::mutex mutex_;
    std::vector<std::uint8_t> pattern_;
    std::size_t position_ = 0;
    bool failing_ = false;
};

} // namespace tavomac::platform
