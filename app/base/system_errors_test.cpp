// The system's French error texts: the C library's catalogue read directly
// (the test process runs in the C locale), and the fallback sentence.
#include "app/base/system_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace tavomac {
namespace {

// Each case is checked three ways: by plain number, and through both error categories that the
// error_code overload maps back to the number. The expected texts come from the installed C
// library catalogue; without it every call gives the fallback sentence instead.
TEST(SystemErrors, TheCLibrarysFrenchMessages) {
    struct Case { int error; const char* text; };
    const Case cases[] = {
        {ENOENT, "Aucun fichier ou dossier de ce type"},
        {EINVAL, "Argument invalide"},
        {EACCES, "Permission non accordée"},
        {ENOSPC, "Aucun espace disponible sur le périphérique"},
        {ENOTDIR, "N'est pas un dossier"},
        {EFBIG, "Fichier trop gros"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(systemErrorDescription(c.error), c.text);
        EXPECT_EQ(systemErrorDescription(std::error_code(c.error, std::system_category())), c.text);
        EXPECT_EQ(systemErrorDescription(std::error_code(c.error, std::generic_category())), c.text);
    }
    // What the standard library's file functions report.
    std::error_code ec;
    // Creating a folder under /proc/self fails, which gives a real error_code from the filesystem
    // library without preparing any file.
    std::filesystem::create_directories("/proc/self/impossible", ec);
    ASSERT_TRUE(ec);
    EXPECT_EQ(systemErrorDescription(ec), systemErrorDescription(ec.value()));
    // ec.message() is the standard library's own text, so the inequality shows that the
    // description given is not that message.
    EXPECT_NE(systemErrorDescription(ec), ec.message());
}

TEST(SystemErrors, AFrenchSentenceWhereNoFrenchMessageIsToBeHad) {
    // Numbers with no C library description, and an error of the future category, must all give
    // the fallback sentence.
    EXPECT_EQ(systemErrorDescription(99999), SystemErrorFallbackText); // no such error number
    EXPECT_EQ(systemErrorDescription(-1), SystemErrorFallbackText);
    EXPECT_EQ(systemErrorDescription(std::make_error_code(std::future_errc::broken_promise)), SystemErrorFallbackText);
}

// A GNU message catalogue of `pairs` (sorted by original), in this machine's
// byte order or the other.
std::string catalogue(const std::vector<std::pair<std::string, std::string>>& pairs, bool swapped) {
    // Each 32-bit word is written in memory order, byte-swapped first when the other order is
    // asked for, so one builder serves both byte orders.
    auto word = [&](std::uint32_t value) {
        if (swapped) value = __builtin_bswap32(value);
        return std::string(reinterpret_cast<const char*>(&value), 4);
    };
    const auto count = static_cast<std::uint32_t>(pairs.size());
    // The header is seven words (28 bytes): the magic, a zero revision, the count, the two table
    // offsets and two zero words that the reader does not check. The originals table follows at
    // once.
    const std::uint32_t originals = 28;
    // Each table entry is 8 bytes (a length, then an offset). With the 5 pairs below, the
    // originals span bytes 28 to 67, the translations 68 to 107, and the texts begin at 108.
    const std::uint32_t translations = originals + 8 * count;
    std::uint32_t at = translations + 8 * count;
    std::string tables, texts;
    // All originals are laid down first, then all translations. Each text is followed by a NUL
    // that its recorded length leaves out.
    for (int side = 0; side < 2; ++side)
        for (const auto& pair : pairs) {
            const std::string& text = side == 0 ? pair.first : pair.second;
            tables += word(static_cast<std::uint32_t>(text.size())) + word(at);
            texts += text + '\0';
            at += static_cast<std::uint32_t>(text.size()) + 1;
        }
    return word(0x950412de) + word(0) + word(count) + word(originals) + word(translations) + word(0) + word(0) +
           tables + texts;
}

TEST(SystemErrors, MessageCataloguesOfEitherByteOrder) {
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"Bad file descriptor", "Mauvais descripteur de fichier"},
        {"Invalid argument", "Argument invalide"},
        {"No translation", ""},
        {"Plural", std::string("Un\0Plusieurs", 12)},
        {"Stale file handle", "Panne d'accès au fichier NFS"},
    };
    // Both byte orders must give the same answers, which exercises the reader's swapped path.
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "other byte order" : "this byte order");
        const std::string bytes = catalogue(pairs, swapped);
        EXPECT_EQ(messageCatalogueTranslation(bytes, "Invalid argument"), "Argument invalide");
        EXPECT_EQ(messageCatalogueTranslation(bytes, "Bad file descriptor"), "Mauvais descripteur de fichier");
        EXPECT_EQ(messageCatalogueTranslation(bytes, "Stale file handle"), "Panne d'accès au fichier NFS");
        // A plural translation holds its forms separated by NUL, and only the text before the
        // first NUL is returned.
        EXPECT_EQ(messageCatalogueTranslation(bytes, "Plural"), "Un");
        // An empty translation counts as none.
        EXPECT_EQ(messageCatalogueTranslation(bytes, "No translation"), std::nullopt);
        // "Invalid" is a prefix of an original but not equal to it, so the search finds nothing.
        EXPECT_EQ(messageCatalogueTranslation(bytes, "Invalid"), std::nullopt);
        // "Zzz" sorts after every original, so the binary search runs off the top end.
        EXPECT_EQ(messageCatalogueTranslation(bytes, "Zzz"), std::nullopt);
        // Cut short, or not a catalogue: nothing, and nothing read past the end.
        for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{20}, std::size_t{60}, bytes.size() - 5})
            EXPECT_EQ(messageCatalogueTranslation(std::string_view(bytes).substr(0, size), "Stale file handle"),
                      std::nullopt)
                << size;
    }
    std::string notOne = catalogue(pairs, false);
    // Changing the first byte spoils the magic word in both byte orders, so the bytes are refused
    // as a catalogue.
    notOne[0] = 'x';
    EXPECT_EQ(messageCatalogueTranslation(notOne, "Invalid argument"), std::nullopt);
}

} // namespace
} // namespace tavomac
