/*
 * Adapts the application's SHA-256 routines to the byte-span input and the hex output the book
 * tools call.
 */
#include "tools/book/sha256.h"

#include "app/base/sha256.h"

#include <string_view>

namespace tavofish::book_tools {

Sha256Digest sha256(std::span<const std::uint8_t> data) {
    return tavomac::sha256Digest(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::string sha256_hex(const Sha256Digest& digest) {
    return tavomac::digestHexString(digest);
}

}  // namespace tavofish::book_tools
