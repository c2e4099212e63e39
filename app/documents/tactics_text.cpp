/*
 * Splits report text into fields and lines, strips byte-order marks, parses signed 64-bit decimals
 * and reads files that must be UTF-8. splitLines is built on splitLinesKeepingBreaks, which asks
 * lineBreakLength at each byte position. readUtf8File wraps readUtf8FileThrowing and turns its
 * AppError into nothing. Every returned view points into the caller's text, so that text must
 * outlive the result.
 */
#include "app/documents/tactics_text.h"

#include "app/documents/file_services.h"
#include "app/base/app_error.h"
#include "app/base/text.h"

#include <charconv>

namespace tavomac {

// There is always at least one field: "a,,b" with ',' gives "a", "", "b", and an empty text gives
// one empty field.
std::vector<std::string_view> splitFields(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto at = text.find(separator);
        fields.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return fields;
        text.remove_prefix(at + 1);
    }
}

namespace {

// The length of the line break at the start of `rest`, 0 when there is none.
std::size_t lineBreakLength(std::string_view rest) {
    // Callers pass a non-empty rest, so reading rest[0] is in range; a CR followed by LF counts as
    // one break of length 2.
    const unsigned char c = static_cast<unsigned char>(rest[0]);
    if (c == '\r') return rest.size() > 1 && rest[1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    // The multi-byte breaks are matched as raw UTF-8 bytes; substr on a shorter rest just yields a
    // shorter view that fails the comparison.
    if (rest.substr(0, 2) == "\xC2\x85") return 2;                              // NEL
    if (rest.substr(0, 3) == "\xE2\x80\xA8" || rest.substr(0, 3) == "\xE2\x80\xA9") return 3; // LS, PS
    return 0;
}

} // namespace

std::vector<TextLine> splitLinesKeepingBreaks(std::string_view text) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        // For "a\r\nb" the loop records {"a", "\r\n"}, skips both break bytes, and the tail below
        // adds {"b", ""}.
        if (const auto length = lineBreakLength(text.substr(i))) {
            lines.push_back({text.substr(start, i - start), text.substr(i, length)});
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    // The tail is pushed unconditionally, so "" gives one empty line and "a\n" gives "a" followed
    // by an empty last line.
    lines.push_back({text.substr(start), {}});
    return lines;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (const auto& line : splitLinesKeepingBreaks(text)) lines.push_back(line.text);
    return lines;
}

std::string removingByteOrderMarks(std::string_view text) {
    constexpr std::string_view mark = "\xEF\xBB\xBF";
    std::string out;
    out.reserve(text.size());
    // Every occurrence is removed, not only a leading one: "ab" + mark + "c" becomes "abc".
    for (auto at = text.find(mark); at != std::string_view::npos; at = text.find(mark)) {
        out.append(text.substr(0, at));
        text.remove_prefix(at + mark.size());
    }
    out.append(text);
    return out;
}

std::optional<std::int64_t> signedDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    // Parsing into an unsigned value rejects a second sign such as "+-5", and the ptr test below
    // rejects trailing characters; values beyond 64 bits fail with result_out_of_range.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t limit = 9223372036854775807ULL;
    // One more is allowed only for a negative value: "-9223372036854775808" passes, while the same
    // digits with no sign fail.
    if (magnitude > limit + (negative ? 1 : 0)) return std::nullopt;
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // INT64_MIN is returned directly because negating its magnitude as int64_t would overflow.
    return magnitude == limit + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
}

std::string readUtf8FileThrowing(const std::filesystem::path& path) {
    std::string bytes = readWholeFileThrowing(path);
    if (!isValidUtf8(bytes)) throw AppError{"NSCocoaErrorDomain", 261, NotUtf8TextDescription};
    return bytes;
}

std::optional<std::string> readUtf8File(const std::filesystem::path& path) {
    try {
        return readUtf8FileThrowing(path);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

} // namespace tavomac
