/*
 * Parses, builds and converts addresses through libcurl's URL handle API, with each handle owned
 * by a unique_ptr so every return path frees it. parseURL and pathOfFileURL load a whole address
 * into a handle and read parts back through the shared part helper. buildURL sets the parts one by
 * one and appends each query pair. fileURLForPath percent-encodes by hand without curl.
 */
#include "app/platform/url.h"

#include <curl/curl.h>

#include <memory>
#include <string_view>

namespace tavomac::platform {

namespace {

// Lets Handle release a CURLU with curl_url_cleanup.
struct HandleDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using Handle = std::unique_ptr<CURLU, HandleDeleter>;

// Copies the part into a std::string and frees curl's buffer; a failed read and a missing part
// both give nullopt.
std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (curl_url_get(handle, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

} // namespace

std::optional<URLParts> parseURL(const std::string& text) {
    Handle handle(curl_url());
    if (!handle) return std::nullopt;
    // CURLU_NON_SUPPORT_SCHEME lets schemes that curl cannot fetch still parse.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    URLParts parts;
    auto scheme = part(handle.get(), CURLUPART_SCHEME);
    auto host = part(handle.get(), CURLUPART_HOST);
    // An address without a scheme or a host is refused as a whole.
    if (!scheme || !host) return std::nullopt;
    parts.scheme = *scheme;
    parts.host = *host;
    // A user name, a password or login options each count as user information.
    parts.hasUserInfo = part(handle.get(), CURLUPART_USER).has_value() ||
                        part(handle.get(), CURLUPART_PASSWORD).has_value() ||
                        part(handle.get(), CURLUPART_OPTIONS).has_value();
    parts.port = part(handle.get(), CURLUPART_PORT);
    // When curl reports no path, "/" is used.
    parts.path = part(handle.get(), CURLUPART_PATH).value_or("/");
    parts.query = part(handle.get(), CURLUPART_QUERY);
    parts.fragment = part(handle.get(), CURLUPART_FRAGMENT);
    return parts;
}

std::optional<std::string> buildURL(const std::string& scheme, const std::string& host, const std::string& port,
                                    const std::string& path,
                                    const std::vector<std::pair<std::string, std::string>>& query) {
    Handle handle(curl_url());
    if (!handle) return std::nullopt;
    CURLU* h = handle.get();
    // Only the path is URL-encoded on set; scheme, host and port go in exactly as given.
    if (curl_url_set(h, CURLUPART_SCHEME, scheme.c_str(), 0) != CURLUE_OK ||
        curl_url_set(h, CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
        curl_url_set(h, CURLUPART_PORT, port.c_str(), 0) != CURLUE_OK ||
        curl_url_set(h, CURLUPART_PATH, path.c_str(), CURLU_URLENCODE) != CURLUE_OK)
        return std::nullopt;
    for (const auto& [name, value] : query) {
        // Encoded apart so that '=' and '&' in either cannot end them.
        char* encodedName = curl_easy_escape(nullptr, name.c_str(), static_cast<int>(name.size()));
        char* encodedValue = curl_easy_escape(nullptr, value.c_str(), static_cast<int>(value.size()));
        const bool ok = encodedName != nullptr && encodedValue != nullptr;
        // For example, name "a b" and value "x&y" give "a%20b=x%26y".
        std::string item = ok ? std::string(encodedName) + "=" + encodedValue : std::string();
        curl_free(encodedName);
        curl_free(encodedValue);
        // CURLU_APPENDQUERY adds each item after the earlier ones, joined by '&'.
        if (!ok || curl_url_set(h, CURLUPART_QUERY, item.c_str(), CURLU_APPENDQUERY) != CURLUE_OK)
            return std::nullopt;
    }
    return part(h, CURLUPART_URL);
}

std::string fileURLForPath(const std::string& path) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        // Letters, digits and the listed characters pass through. Any other byte, including those
        // of 0x80 and above, becomes two upper-case hex digits: space 0x20 gives "%20", and 0xC3
        // gives "%C3".
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += Hex[c >> 4];
            url += Hex[c & 0x0F];
        }
    }
    return url;
}

std::optional<std::string> pathOfFileURL(const std::string& url) {
    Handle handle(curl_url());
    if (!handle) return std::nullopt;
    if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    // curl takes "localhost" away and refuses any other host of a file URL.
    if (part(handle.get(), CURLUPART_SCHEME) != std::optional<std::string>("file")) return std::nullopt;
    // CURLU_URLDECODE turns escapes back into bytes, so "%20" gives a space.
    auto path = part(handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
    // A NUL byte cannot be part of a path.
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}

} // namespace tavomac::platform
