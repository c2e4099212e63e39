// Reading a request body leniently: a field of the wrong type counts as
// absent and takes its default. Every handler reads its fields through these.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

// The text value of `key`, or nothing when it is missing or not a text.
inline std::optional<std::string> stringMember(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The text value of `key`, or `fallback`.
inline std::string stringMemberOr(const nlohmann::json& body, const char* key, const std::string& fallback = {}) {
    return stringMember(body, key).value_or(fallback);
}

// A JSON number read as a 64-bit integer, a fraction cut toward zero and
// values beyond the range held at its ends; nothing for other values.
inline std::optional<std::int64_t> saturatedInteger(const nlohmann::json& number) {
    if (!number.is_number()) return std::nullopt;
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(value);
    }
    if (number.is_number_integer()) return number.get<std::int64_t>();
    const double value = std::trunc(number.get<double>());
    if (std::isnan(value)) return std::nullopt;
    if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Any JSON number of `key` read as by saturatedInteger.
inline std::optional<std::int64_t> integerMember(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end()) return std::nullopt;
    return saturatedInteger(*it);
}

// Where the page's values are read as the platform's number objects, a JSON
// true or false is the number 1 or 0: these read a number, or a Boolean as
// that number; nothing for any other value.
inline std::optional<double> numberOrBoolean(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number()) return value.get<double>();
    return std::nullopt;
}
inline std::optional<std::int64_t> integerOrBoolean(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    return saturatedInteger(value);
}

// The member `key`, or nullptr when it is missing (or `body` is no object).
inline const nlohmann::json* memberOf(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return nullptr;
    auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

// A JSON number without a fractional part, as a 64-bit integer; nothing for
// a fraction or any other value.
inline std::optional<std::int64_t> wholeNumberMember(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_number()) return std::nullopt;
    if (it->is_number_float() && std::trunc(it->get<double>()) != it->get<double>()) return std::nullopt;
    return integerMember(body, key);
}

// The boolean value of `key`, or nothing for any other value.
inline std::optional<bool> booleanMember(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Any JSON number as a real number; nothing for other values and NaN.
inline std::optional<double> realMember(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find(key);
    if (it == body.end() || !it->is_number()) return std::nullopt;
    const double value = it->get<double>();
    if (std::isnan(value)) return std::nullopt;
    return value;
}

} // namespace tavomac
