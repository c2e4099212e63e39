// Standard Base64 (RFC 4648, with padding, no line breaks).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavomac::platform {

std::string base64Encode(const std::vector<std::uint8_t>& bytes);
std::string base64Encode(std::string_view bytes);

// Strict decoding without options (as Foundation's Data(base64Encoded:)):
// nothing for a length that is not a multiple of four, a character outside
// the alphabet, or misplaced padding.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

// The bytes of a data URL that the page hands over: the text after its first
// "," decoded as strict standard Base64 (the part before the comma, media
// type and Base64 marker alike, is not examined). Nothing without a comma or
// for Base64 that base64Decode refuses (line breaks included).
std::optional<std::vector<std::uint8_t>> dataURLBytes(std::string_view dataURL);

// How images are handed to the page: this prefix, then the Base64 of a PNG.
inline constexpr const char* PngDataURLPrefix = "data:image/png;base64,";

} // namespace tavomac::platform
