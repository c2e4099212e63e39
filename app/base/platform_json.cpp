/*
 * Writes nlohmann::json values in the text forms of the platform's writer: a pretty, key-sorted
 * form built by hand, and a compact form taken from dump(). Both first walk the value with
 * allFinite and give nothing when it holds a NaN or an infinity. Both also turn the library's
 * exception for text that is not UTF-8 into nothing. In the pretty form, floats go through
 * shortestDouble and every other scalar through dump().
 */
#include "app/base/platform_json.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tavomac {

namespace {

bool allFinite(const nlohmann::json& value) {
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    // Iterating an object yields its member values, so members and array elements are both
    // checked.
    if (value.is_structured())
        for (const auto& element : value)
            if (!allFinite(element)) return false;
    return true;
}

// A JSON string literal with the library's escaping; throws on bad UTF-8.
std::string quoted(const std::string& text) { return nlohmann::json(text).dump(); }

void writePretty(const nlohmann::json& value, int depth, std::string& out) {
    // Members sit one level deeper than their closing bracket: at depth 0 they are indented by 2
    // blanks and the bracket by none.
    const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
    const std::string closingIndent(static_cast<std::size_t>(depth) * 2, ' ');
    if (value.is_object()) {
        if (value.empty()) {
            // An empty object still spans three lines; at depth 1 it is written as "{", a blank
            // line, then two blanks and "}".
            out += "{\n\n" + closingIndent + "}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (const auto& item : value.items()) { // std::map order: sorted keys
            if (!first) out += ",\n";
            first = false;
            // quoted throws for a key that is not UTF-8, and prettySortedJson catches that.
            out += indent + quoted(item.key()) + " : ";
            writePretty(item.value(), depth + 1, out);
        }
        out += "\n" + closingIndent + "}";
    } else if (value.is_array()) {
        if (value.empty()) {
            out += "[\n\n" + closingIndent + "]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += ",\n";
            first = false;
            out += indent;
            writePretty(element, depth + 1, out);
        }
        out += "\n" + closingIndent + "]";
    } else if (value.is_number_float()) {
        out += shortestDouble(value.get<double>());
    } else {
        out += value.dump(); // strings, integers, Booleans, null
    }
}

} // namespace

std::string shortestDouble(double value) {
    char buffer[64];
    // to_chars with no format chooses the shortest digits that read back as the same double, and
    // 64 bytes hold any such text.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<std::string> prettySortedJson(const nlohmann::json& value) {
    if (!allFinite(value)) return std::nullopt;
    try {
        std::string out;
        writePretty(value, 0, out);
        return out;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt; // text that is not UTF-8
    }
}

std::optional<std::string> compactJson(const nlohmann::json& value) {
    if (!allFinite(value)) return std::nullopt;
    try {
        // dump throws when a text is not UTF-8, which is caught below.
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace tavomac
