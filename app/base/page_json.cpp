#include "app/base/page_json.h"

#include "app/base/platform_json.h"
#include "app/base/text.h"

#include <cmath>

namespace tavomac {

namespace {

// `value` with each text that is not UTF-8 written with replacement characters
// and each non-finite number replaced by null; the flags say what was found.
nlohmann::json repairedForPage(const nlohmann::json& value, PageJson& found) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (isValidUtf8(text)) return value;
        found.replacedText = true;
        return utf8WithReplacementCharacters(text);
    }
    if (value.is_number_float()) {
        if (std::isfinite(value.get<double>())) return value;
        found.replacedNumber = true;
        return nullptr;
    }
    if (value.is_array()) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& element : value) out.push_back(repairedForPage(element, found));
        return out;
    }
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (const auto& item : value.items()) {
            std::string key = item.key();
            if (!isValidUtf8(key)) {
                found.replacedText = true;
                key = utf8WithReplacementCharacters(key);
            }
            // Two names that become the same text: the later one wins, as a
            // repeated member does in the page's own reader.
            out[key] = repairedForPage(item.value(), found);
        }
        return out;
    }
    return value;
}

} // namespace

PageJson pageJson(const nlohmann::json& value) {
    PageJson out;
    // Nearly every value is written as it is: it is copied only when it must
    // be mended.
    if (auto text = compactJson(value)) {
        out.text = std::move(*text);
        return out;
    }
    out.text = repairedForPage(value, out).dump();
    return out;
}

} // namespace tavomac
