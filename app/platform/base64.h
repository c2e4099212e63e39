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

} // namespace tavomac::platform
