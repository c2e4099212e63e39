// The text forms of the platform's JSON writer that the page and the files rely on byte for
// byte and that nlohmann::json's own dump() does not produce.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

// The indented form with sorted keys (NSJSONSerialization with the options
// "pretty printed" and "sorted keys"): one member or element a line, two
// blanks of indentation per level, a blank on each side of the colon, no line
// feed at the end. Doubles are written in the shortest digits that read back
// as the same double ("-238", "484.80000000000007"). Nothing when the value
// holds a non-finite number or text that is not UTF-8.
std::optional<std::string> prettySortedJson(const nlohmann::json& value);

// The compact form (no options): nlohmann's dump, but nothing when the value
// holds a non-finite number (which the platform writer refuses) or text that
// is not UTF-8.
std::optional<std::string> compactJson(const nlohmann::json& value);

// The shortest decimal text that reads back as the same double.
std::string shortestDouble(double value);

} // namespace tavomac
