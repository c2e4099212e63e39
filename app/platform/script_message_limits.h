// Bounds on what a page may post over the script-message channel. A body
// past them is refused whole: a value nested tens of thousands of levels deep
// overflows the stack of the JSON library as soon as it is copied, and one
// stored in the settings would break every later settings write.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavomac::platform {

// The largest bodies the page sends on purpose are a batch of player photos
// (80 MiB of images, about 107 MiB in Base64) and an auto-test run (32 MiB of
// JSON and 64 MiB of CSV text, which grow by their escapes).
inline constexpr std::size_t MaximumScriptMessageBytes = 192u << 20; // 192 MiB of JSON text
inline constexpr std::size_t MaximumScriptMessageDepth = 256;       // nested arrays and objects

// Why `body` is refused ("larger than 192 MiB", "nested deeper than 256
// levels"), or nothing when it is within the bounds. Walks the value without
// recursion; the size is that of its compact JSON text, escapes aside.
std::optional<std::string> scriptMessageBodyRefusal(const nlohmann::json& body);

// Why a body of `codeUnits` UTF-16 code units (a JavaScript string's length)
// is refused before it is converted: its UTF-8 text has at least as many
// bytes. Nothing when it may be within the bound (the text decides then).
std::optional<std::string> scriptMessageLengthRefusal(double codeUnits);

// The body of a message that arrives as JSON text (the desktop channel):
// the size and the depth are checked on the text before it is parsed.
// Nothing, with `refusal` set, for a body past the bounds or not JSON.
std::optional<nlohmann::json> parseScriptMessageBody(std::string_view text, std::string* refusal = nullptr);

} // namespace tavomac::platform
