// Small text helpers shared by the application (UTF-8 texts).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavomac {

// Removes white space and line breaks (Unicode's, as the platform's
// whitespacesAndNewlines set has them) from both ends.
std::string trimWhitespaceAndNewlines(std::string_view text);

// Removes every byte of `characters` (ASCII characters) from both ends.
std::string trimmingCharacters(std::string_view text, std::string_view characters);

// An ASCII hexadecimal digit (0-9, a-f or A-F), whatever the locale.
inline bool isAsciiHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// ASCII letters lowered; other characters unchanged.
std::string asciiLowercased(std::string_view text);

// Full Unicode lower-casing (the platform's lowercased()).
std::string lowercased(std::string_view text);

// True when `text` is valid UTF-8.
bool isValidUtf8(std::string_view text);

// `text` with every byte that does not begin a valid UTF-8 sequence replaced
// by U+FFFD; valid UTF-8 is returned unchanged.
std::string utf8WithReplacementCharacters(std::string_view text);

// The first `count` user-perceived characters (grapheme clusters) of `text`,
// or the whole text when it is shorter: a cut never splits an accented
// letter, an emoji or a combining sequence ("échecs", 2 gives "éc").
std::string stringPrefix(std::string_view text, std::size_t count);
// The last `count` user-perceived characters, the twin of stringPrefix.
std::string stringSuffix(std::string_view text, std::size_t count);
// The number of user-perceived characters of `text` (a text's count).
std::size_t characterCount(std::string_view text);

} // namespace tavomac
