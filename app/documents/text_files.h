// Reading text files whose encoding is not declared (PGN files and books).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tavomac {

// The largest PGN text or book that is read whole into one reply, as for the
// PGN files opened from the file manager: 500 MB.
inline constexpr std::uint64_t TextFileReadLimit = 524288000;
// The refusal text of a larger file (after the action's prefix).
inline constexpr const char* TextFileTooLargeText = "Le fichier dépasse la limite de sécurité de 500 Mo.";

// Throws AppError with TextFileTooLargeText when the file at `path` is known
// to be larger than TextFileReadLimit (a size that cannot be asked passes).
void checkTextFileReadLimit(const std::filesystem::path& path);

// The bytes of the regular file at `path`, read up to TextFileReadLimit
// (more throws the refusal above); otherwise as readWholeFileThrowing.
std::string readTextFileBytes(const std::filesystem::path& path);

// The file's text as UTF-8. A UTF-16 byte-order mark decides first (an 8-bit
// encoding would read such a file as garbage); otherwise the first of UTF-8,
// Windows-1252, Latin-1, then UTF-16 little- and big-endian that decodes the
// whole file wins. A UTF-8 byte-order mark is dropped. Throws AppError with
// the system's text when the file cannot be read.
std::string readTextFileWithFallbackEncodings(const std::filesystem::path& path);

// The same for bytes already read.
std::string decodeTextWithFallbackEncodings(std::string bytes);

} // namespace tavomac
