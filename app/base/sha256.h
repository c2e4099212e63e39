// SHA-256 digests as 64 lower-case hexadecimal digits, two per byte in byte
// order (OpenSSL's libcrypto does the hashing).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavomac {

// The digest of `bytes`.
std::string sha256HexString(std::string_view bytes);

// A digest as its 32 bytes, in order.
using Sha256Digest = std::array<std::uint8_t, 32>;
// The digest of `bytes` as bytes.
Sha256Digest sha256Digest(std::string_view bytes);
// The digest's bytes as lower-case hexadecimal digits, two per byte.
std::string digestHexString(const Sha256Digest& digest);

// The digest of a file's content, read in pieces (no copy of the whole file
// in memory); nothing when the file cannot be opened or read.
std::optional<std::string> sha256HexStringOfFile(const std::filesystem::path& file);

// A digest fed piece by piece, for data that arrives in pieces.
class Sha256Hasher {
public:
    Sha256Hasher();
    ~Sha256Hasher();
    Sha256Hasher(const Sha256Hasher&) = delete;
    Sha256Hasher& operator=(const Sha256Hasher&) = delete;

    void update(std::string_view bytes);
    // The digest of everything fed so far; the hasher then starts over.
    std::string finishHex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace tavomac
