/*
 * Provides UTF-8 helpers built on one strict decoder, plus thin forwards to the Unicode and
 * grapheme routines for case and character counting. decode refuses bad lead bytes, cut sequences,
 * overlong forms, surrogates and values past U+10FFFF, and reports a length of 1 on failure.
 * Trimming, validation and replacement all walk the text with it, so they agree on what is valid.
 */
#include "app/base/text.h"

#include <cstdint>

#include "app/base/text_compare.h"
#include "app/base/unicode_text.h"

namespace tavomac {

namespace {

// Decodes one UTF-8 sequence at `i`; -1 for an invalid one (length 1).
std::int32_t decode(std::string_view s, std::size_t i, std::size_t& length) {
    const auto b = static_cast<unsigned char>(s[i]);
    length = 1;
    if (b < 0x80) return b;
    // The lead byte sets how many continuation bytes follow. Bytes 0xC0, 0xC1 and 0xF5 upward
    // never start a sequence, which rules out two-byte overlong forms here.
    int extra = (b >= 0xF0 && b <= 0xF4) ? 3 : (b >= 0xE0 && b <= 0xEF) ? 2 : (b >= 0xC2 && b <= 0xDF) ? 1 : -1;
    // A sequence that would run past the end is invalid: for a two-byte lead at the last index, i
    // + 1 equals the size.
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return -1;
    // Keeps only the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    std::int32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    length = static_cast<std::size_t>(extra) + 1;
    return cp;
}

bool isWhitespaceOrNewline(std::int32_t cp) {
    return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D) || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

} // namespace

std::string trimWhitespaceAndNewlines(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    std::size_t length = 0;
    while (begin < end) {
        std::int32_t cp = decode(text, begin, length);
        // An invalid byte stops the trim, so bad bytes at an edge, and anything beyond them, are
        // kept.
        if (cp < 0 || !isWhitespaceOrNewline(cp)) break;
        begin += length;
    }
    // From the end: step back to the start of the last sequence.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::int32_t cp = decode(text, start, length);
        if (cp < 0 || start + length != end || !isWhitespaceOrNewline(cp)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string trimmingCharacters(std::string_view text, std::string_view characters) {
    const auto begin = text.find_first_not_of(characters);
    if (begin == std::string_view::npos) return {};
    // find_last_not_of cannot give npos here, because begin already found a byte outside the set.
    return std::string(text.substr(begin, text.find_last_not_of(characters) - begin + 1));
}

std::string asciiLowercased(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string lowercased(std::string_view text) {
    return unicodeLowercased(text);
}

std::string stringPrefix(std::string_view text, std::size_t count) {
    return graphemePrefix(text, count);
}

std::string stringSuffix(std::string_view text, std::size_t count) {
    return graphemeSuffix(text, count);
}

std::size_t characterCount(std::string_view text) {
    return graphemeCount(text);
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    std::size_t length = 0;
    while (i < text.size()) {
        if (decode(text, i, length) < 0) return false;
        i += length;
    }
    return true;
}

std::string utf8WithReplacementCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    std::size_t length = 0;
    while (i < text.size()) {
        if (decode(text, i, length) < 0) {
            out += "\xEF\xBF\xBD";
            // Only the first byte is replaced and decoding resumes at the next one, so a cut or
            // overlong sequence yields one U+FFFD per byte.
            i += 1;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

} // namespace tavomac
