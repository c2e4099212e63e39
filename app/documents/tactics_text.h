// Text pieces that the tactics files share: the report's fields and
// lines, its counts, and UTF-8 file reading.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavomac {

// The description of a file that is not UTF-8 text.
inline constexpr const char* NotUtf8TextDescription = "le fichier n’est pas un texte UTF-8.";

// `text` split at every `separator`, empty fields kept.
std::vector<std::string_view> splitFields(std::string_view text, char separator);

// One line of a text and the line break that ends it ("" for the last one).
struct TextLine {
    std::string_view text;
    std::string_view lineBreak;
};
// `text` split into lines. A line ends at LF, CR, CR LF (one break), VT, FF,
// NEL, LINE SEPARATOR or PARAGRAPH SEPARATOR. The last line is the text after
// the last break (empty when the text ends with one).
std::vector<TextLine> splitLinesKeepingBreaks(std::string_view text);
// The same, the lines alone.
std::vector<std::string_view> splitLines(std::string_view text);

// `text` without any U+FEFF.
std::string removingByteOrderMarks(std::string_view text);

// A decimal integer with an optional "+" or "-"; nothing for an empty text,
// any other character or a value beyond 64 bits.
std::optional<std::int64_t> signedDecimal(std::string_view text);

// The file's bytes when they are UTF-8 text; throws AppError with the
// system's description, or NotUtf8TextDescription.
std::string readUtf8FileThrowing(const std::filesystem::path& path);
// The same, nothing on any failure.
std::optional<std::string> readUtf8File(const std::filesystem::path& path);

} // namespace tavomac
