/*
 * Checks script-message bodies against the size and depth bounds in three forms: a parsed JSON
 * value, a JavaScript string length and raw JSON text. Each check returns a human-readable refusal
 * or nothing. Raw text is scanned for size and depth before the parser sees it, and only text that
 * passes is parsed.
 */
#include "app/platform/script_message_limits.h"

#include <utility>
#include <vector>

namespace tavomac::platform {

namespace {

// These texts spell out the values of `MaximumScriptMessageBytes` and `MaximumScriptMessageDepth`,
// so they must change together with them.
std::string tooLarge() { return "larger than 192 MiB"; }
std::string tooDeep() { return "nested deeper than 256 levels"; }

// The deepest nesting of arrays and objects in JSON text, counted outside
// strings; stops counting once past `limit`.
std::size_t textDepth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The escape flag lets a \" inside a string pass without ending it, so brackets in
            // string content are never counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Stops scanning as soon as the depth passes `limit`. For "[[1]]" with a limit of 1,
            // the scan returns 2 at the second '['. Unmatched closers at depth 0 are ignored
            // rather than going negative.
            if (++depth > deepest && (deepest = depth) > limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

} // namespace

std::optional<std::string> scriptMessageBodyRefusal(const nlohmann::json& body) {
    std::size_t bytes = 0;
    // An explicit stack replaces recursion. The root counts as depth 1, so 256 nested containers
    // pass and a 257th is refused. Scalars never fail the depth test, only containers do.
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&body, 1}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (value->is_structured()) {
            if (depth > MaximumScriptMessageDepth) return tooDeep();
            bytes += 2;
            if (value->is_object()) {
                for (const auto& item : value->items()) {
                    bytes += item.key().size() + 4; // quotes, colon, comma
                    pending.emplace_back(&item.value(), depth + 1);
                }
            } else {
                for (const auto& element : *value) {
                    bytes += 1;
                    pending.emplace_back(&element, depth + 1);
                }
            }
        } else if (value->is_string()) {
            bytes += value->get_ref<const std::string&>().size() + 2;
        } else {
            bytes += 8; // a number, a Boolean or null
        }
        // The running estimate adds 2 per bracket pair, the key plus 4 per member, 1 per element,
        // the length plus 2 per string and 8 per scalar. It is checked after every value, so
        // walking stops early once the bound is passed.
        if (bytes > MaximumScriptMessageBytes) return tooLarge();
    }
    return std::nullopt;
}

std::optional<std::string> scriptMessageLengthRefusal(double codeUnits) {
    // UTF-8 never needs fewer bytes than UTF-16 code units, so a length past the bound is a
    // certain refusal.
    if (codeUnits > static_cast<double>(MaximumScriptMessageBytes)) return tooLarge();
    return std::nullopt;
}

std::optional<nlohmann::json> parseScriptMessageBody(std::string_view text, std::string* refusal) {
    auto refuse = [&](std::string why) -> std::optional<nlohmann::json> {
        if (refusal != nullptr) *refusal = std::move(why);
        return std::nullopt;
    };
    if (text.size() > MaximumScriptMessageBytes) return refuse(tooLarge());
    // `textDepth` returns a value past the limit as soon as it finds one, so the comparison
    // catches both the early return and a deepest nesting above 256.
    if (textDepth(text, MaximumScriptMessageDepth) > MaximumScriptMessageDepth) return refuse(tooDeep());
    // With exceptions off, malformed text yields a discarded value instead of throwing.
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return refuse("not JSON");
    return parsed;
}

} // namespace tavomac::platform
