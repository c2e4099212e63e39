// The JSON text of what the application hands to a page, which is never
// refused. Kept apart from platform_json.h, whose writers the command-line
// program also uses: the mending needs the text helpers (and so ICU).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

// The compact form of a value that the application hands to a page, which is
// always written: in each text, member names included, every byte that does
// not begin a valid UTF-8 sequence becomes U+FFFD (as
// utf8WithReplacementCharacters writes it), and every non-finite number
// becomes null. The flags tell which of the two happened, for the log.
struct PageJson {
    std::string text;
    bool replacedText = false;   // a text was not UTF-8
    bool replacedNumber = false; // a number was not finite
    bool repaired() const { return replacedText || replacedNumber; }
};
PageJson pageJson(const nlohmann::json& value);

} // namespace tavomac
