#pragma once

// SHA-256 for the book writer, which seals each image with the digest of
// everything after its header: the application's digest (OpenSSL) under the
// names the book tools use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tavofish::book_tools {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::span<const std::uint8_t> data);

// Lower-case hexadecimal text of a digest.
std::string sha256_hex(const Sha256Digest& digest);

}  // namespace tavofish::book_tools
