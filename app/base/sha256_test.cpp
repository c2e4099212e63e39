#include "app/base/sha256.h"

#include "app/tests/test_support.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

// Digests published with the standard (FIPS 180-2, appendix B).
TEST(Sha256, PublishedDigestsWholeAndInPieces) {
    struct Case {
        const char* label;
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    testing::TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sha256HexString(c.message), c.digest);
        // Fed in uneven pieces, across block boundaries.
        Sha256Hasher hasher;
        for (std::size_t at = 0, piece = 1; at < c.message.size(); at += piece, piece = piece * 3 + 1)
            hasher.update(std::string_view(c.message).substr(at, piece));
        EXPECT_EQ(hasher.finishHex(), c.digest);
        testing::writeText(folder / "message", c.message);
        EXPECT_EQ(sha256HexStringOfFile(folder / "message"), std::optional<std::string>(c.digest));
    }
    // A finished hasher starts over.
    Sha256Hasher hasher;
    hasher.update("zzz");
    (void)hasher.finishHex();
    hasher.update("abc");
    EXPECT_EQ(hasher.finishHex(), cases[1].digest);
    // Binary bytes, NUL included, are hashed as given.
    EXPECT_NE(sha256HexString(std::string("a\0b", 3)), sha256HexString("ab"));
    EXPECT_EQ(sha256HexStringOfFile(folder / "missing"), std::nullopt);
    EXPECT_EQ(sha256HexStringOfFile(folder.path()), std::nullopt); // a folder cannot be read
}

// The digest as bytes, in the order of its hexadecimal text.
TEST(Sha256, DigestBytesInOrder) {
    const Sha256Digest digest = sha256Digest("abc");
    EXPECT_EQ(digest.front(), 0xBA);
    EXPECT_EQ(digest[1], 0x78);
    EXPECT_EQ(digest.back(), 0xAD);
    EXPECT_EQ(digestHexString(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(digestHexString(sha256Digest(std::string(1000000, 'a'))),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    Sha256Digest zeros{};
    zeros[31] = 0x0F;
    EXPECT_EQ(digestHexString(zeros), std::string(62, '0') + "0f");
}

} // namespace
} // namespace tavomac
