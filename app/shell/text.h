// Small text helpers shared by the application (UTF-8 texts).
#pragma once

#include <string>
#include <string_view>

namespace tavomac {

// Removes white space and line breaks (Unicode's, as the platform's
// whitespacesAndNewlines set has them) from both ends.
std::string trimWhitespaceAndNewlines(std::string_view text);

// ASCII letters lowered; other characters unchanged.
std::string asciiLowercased(std::string_view text);

// Full Unicode lower-casing (the platform's lowercased()).
std::string lowercased(std::string_view text);

// True when `text` is valid UTF-8.
bool isValidUtf8(std::string_view text);

} // namespace tavomac
