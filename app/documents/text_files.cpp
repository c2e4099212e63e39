/*
 * Reads PGN and book files of at most TextFileReadLimit bytes and turns their bytes into UTF-8 by
 * trying encodings in a fixed order. checkTextFileReadLimit is a cheap size test that can run
 * before any read. readTextFileWithFallbackEncodings reads with the same limit and error, then
 * hands the bytes to decodeTextWithFallbackEncodings.
 */
#include "app/documents/text_files.h"

#include "app/documents/file_services.h"
#include "app/base/unicode_text.h"
#include "app/base/app_error.h"
#include "app/base/text.h"

#include <sys/stat.h>

namespace tavomac {

namespace {

const AppError TextFileTooLarge{"TavoMac", 6, TextFileTooLargeText};

} // namespace

void checkTextFileReadLimit(const std::filesystem::path& path) {
    // When stat fails the function returns without throwing; only a size that is known to be over
    // the limit is refused.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && static_cast<std::uint64_t>(info.st_size) > TextFileReadLimit)
        throw TextFileTooLarge;
}

std::string readTextFileBytes(const std::filesystem::path& path) {
    return readWholeFileThrowing(path, TextFileReadLimit, TextFileTooLarge);
}

std::string decodeTextWithFallbackEncodings(std::string bytes) {
    const bool utf16Mark = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                                  (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
    if (utf16Mark) {
        if (auto text = decodeText(bytes, TextEncoding::Utf16WithByteOrderMark)) return std::move(*text);
    }
    // compare(0, 3, ...) on a shorter string compares only the bytes that exist, so it does not
    // throw and simply reports no mark.
    const bool utf8Mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    if (isValidUtf8(bytes)) {
        // The mark is dropped only at the very start, and only when the whole text is valid UTF-8.
        if (utf8Mark) bytes.erase(0, 3);
        return bytes;
    }
    // Latin-1 decodes any byte, so the 16-bit forms after it are only reached
    // when the 8-bit converters are missing.
    for (auto encoding : {TextEncoding::Windows1252, TextEncoding::Latin1, TextEncoding::Utf16LittleEndian,
                          TextEncoding::Utf16BigEndian}) {
        if (auto text = decodeText(bytes, encoding)) return std::move(*text);
    }
    // This is reached only when every decoder in the list has returned nothing.
    throw AppError{"NSCocoaErrorDomain", 261, "Le texte du fichier n’est pas en UTF-8 valide."};
}

std::string readTextFileWithFallbackEncodings(const std::filesystem::path& path) {
    return decodeTextWithFallbackEncodings(readTextFileBytes(path));
}

} // namespace tavomac
