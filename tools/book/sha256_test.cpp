/*
 * Checks the book tools' SHA-256 wrappers against fixed hexadecimal digests, which covers both the
 * byte-span adapter and the hex text.
 */
#include "tools/book/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tavofish::book_tools {
namespace {

// Hashes the string's bytes exactly as they are, with no terminator, and returns lower-case hex.
std::string hex_of(const std::string& message) {
    return sha256_hex(sha256({reinterpret_cast<const std::uint8_t*>(message.data()), message.size()}));
}

struct DigestCase {
    const char* label;
    std::string message;
    const char* hex;
};

// The published FIPS 180-4 examples, and runs of 'x' around the padding
// boundaries (55/56 bytes fit one final block, 64 and beyond need another),
// whose digests were taken from coreutils' sha256sum.
TEST(Sha256, MatchesReferenceDigests) {
    // Lengths 55, 63, 64, 65, 119 and 120 sit on both sides of the points where padding needs an
    // extra 64-byte block, and the million-byte case drives many blocks through a single call.
    const DigestCase cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"million a", std::string(1'000'000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"55 x", std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {"63 x", std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
        {"64 x", std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {"65 x", std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
        {"119 x", std::string(119, 'x'), "000b48d4edf0fa7bee3c6236ecd2785baa5db4eeb8bb54341b029e0d9fa5fb0c"},
        {"120 x", std::string(120, 'x'), "13f05a0b594787f5ecd315edc96141bd3243203d1b7d4f0836f37308b276ba98"},
    };
    // Each case carries a label, so a mismatch names the message that failed.
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(hex_of(c.message), c.hex);
    }
}

}  // namespace
}  // namespace tavofish::book_tools
