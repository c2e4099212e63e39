// Unicode text operations of the platform (ICU): user-perceived characters
// and strict conversions from the 8- and 16-bit encodings of text files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavomac {

// The first / last `count` grapheme clusters of a UTF-8 text, or the whole
// text when it has fewer. Bytes that are not UTF-8 count one character each.
std::string graphemePrefix(std::string_view text, std::size_t count);
std::string graphemeSuffix(std::string_view text, std::size_t count);
// The number of grapheme clusters of a UTF-8 text.
std::size_t graphemeCount(std::string_view text);

// `text` with each Unicode scalar that is neither alphanumeric (a letter, a
// mark or a number, the platform's alphanumerics set) nor one of the ASCII
// characters of `alsoKept` replaced by `replacement`, one for one.
std::string replacingNonAlphanumerics(std::string_view text, std::string_view alsoKept, char replacement);

// The encodings a text file may be read in.
enum class TextEncoding {
    Windows1252,
    Latin1,
    Utf16WithByteOrderMark, // the mark decides the byte order; none: big-endian
    Utf16LittleEndian,
    Utf16BigEndian,
};

// `bytes` decoded from `encoding` into UTF-8 with a converter that stops at
// the first byte sequence the encoding does not define; nothing then. A
// byte-order mark is dropped from the 16-bit forms.
std::optional<std::string> decodeText(std::string_view bytes, TextEncoding encoding);

} // namespace tavomac
