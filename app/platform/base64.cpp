// Base64 through GLib. GLib's decoder skips characters outside the alphabet,
// so the text is checked first: Foundation's decoder without options, which
// the callers expect, refuses them.
#include "app/platform/base64.h"

#include <glib.h>

#include <cstring>

namespace tavomac::platform {

namespace {

std::string encode(const void* data, std::size_t size) {
    gchar* text = g_base64_encode(static_cast<const guchar*>(data), size);
    std::string out(text);
    g_free(text);
    return out;
}

bool isAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Groups of four, only alphabet characters but for one or two '=' at the
// very end.
bool isStrictBase64(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '=') --end;
    if (end > 0 && text[end - 1] == '=' && end + 1 == text.size()) --end;
    for (std::size_t i = 0; i < end; ++i)
        if (!isAlphabet(text[i])) return false;
    return true;
}

} // namespace

std::string base64Encode(const std::vector<std::uint8_t>& bytes) { return encode(bytes.data(), bytes.size()); }
std::string base64Encode(std::string_view bytes) { return encode(bytes.data(), bytes.size()); }

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
    if (!isStrictBase64(text)) return std::nullopt;
    if (text.empty()) return std::vector<std::uint8_t>{};
    const std::string terminated(text); // GLib reads a NUL-terminated text
    gsize length = 0;
    guchar* bytes = g_base64_decode(terminated.c_str(), &length);
    std::vector<std::uint8_t> out(bytes, bytes + length);
    g_free(bytes);
    return out;
}

std::optional<std::vector<std::uint8_t>> dataURLBytes(std::string_view dataURL) {
    const auto comma = dataURL.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    return base64Decode(dataURL.substr(comma + 1));
}

} // namespace tavomac::platform
