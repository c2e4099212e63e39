#include "app/coach/ai_service.h"

#include "app/platform/url.h"
#include "app/base/text.h"

#include <cctype>
#include <optional>

namespace tavomac {

namespace {

// The shortest fragment of the key that is scrubbed.
constexpr std::size_t ScrubbedFragmentLength = 4;

bool isThisMachine(const std::string& host) {
    return host == "127.0.0.1" || host == "[::1]" || host == "localhost";
}

} // namespace

std::string aiServiceAddress(const platform::BundleInfo& bundle) {
    if (auto value = bundle.infoProperty(AIServiceAddressProperty); value && value->is_string()) {
        std::string address = trimWhitespaceAndNewlines(value->get<std::string>());
        if (!address.empty()) return address;
    }
    return DefaultAIServiceAddress;
}

std::optional<std::string> aiServiceURL(const std::string& address, const std::string& path) {
    auto parts = platform::parseURL(address);
    if (!parts || parts->host.empty() || parts->hasUserInfo || parts->query || parts->fragment) return std::nullopt;
    const std::string host = asciiLowercased(parts->host);
    if (parts->scheme != "https" && !(parts->scheme == "http" && isThisMachine(host))) return std::nullopt;
    std::string base = parts->path;
    while (!base.empty() && base.back() == '/') base.pop_back();
    std::string url = parts->scheme + "://" + parts->host;
    if (parts->port) url += ":" + *parts->port;
    return url + base + path;
}

void sendAIServiceRequest(platform::HttpClient& http, const platform::BundleInfo& bundle, const std::string& key,
                          const AIServiceRequest& request, platform::HttpCompletion completion) {
    auto url = aiServiceURL(aiServiceAddress(bundle), request.path);
    if (!url) {
        platform::HttpResponse refused;
        refused.error = AIServiceAddressRefused;
        completion(refused);
        return;
    }
    platform::HttpRequest outgoing;
    outgoing.url = *url;
    outgoing.timeout = request.timeout;
    outgoing.ignoreCaches = true;
    outgoing.method = "POST";
    outgoing.headers = {{"Authorization", "Bearer " + key}, {"Content-Type", request.contentType}};
    outgoing.body = request.body;
    http.send(outgoing, std::move(completion));
}

namespace {

bool sameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Matches key[from, to) against the message at `at`, in any letter case and
// with blanks between the key's characters (an echo split by spaces): the
// end of the match in the message, or nothing. Without `whole`, the longest
// run of key[from, ...) is taken and its key end is written to `to`.
std::optional<std::size_t> matchKeyRun(const std::string& message, std::size_t at, const std::string& key,
                                       std::size_t from, std::size_t& to, bool whole) {
    std::size_t m = at;
    std::size_t k = from;
    std::size_t end = at;
    while (k < to && m < message.size()) {
        if (sameLetter(message[m], key[k])) {
            ++m;
            ++k;
            end = m;
            continue;
        }
        if (k > from && isBlank(message[m])) {
            ++m;
            continue;
        }
        break;
    }
    if (whole && k != to) return std::nullopt;
    to = k;
    return end;
}

} // namespace

std::string scrubbedServiceMessage(const std::string& message, const std::string& key) {
    if (key.size() < ScrubbedFragmentLength) return message;
    std::string out;
    std::size_t i = 0;
    while (i < message.size()) {
        // The longest fragment starting here: a run of the key's first
        // characters (the whole key included), or of its last ones.
        std::size_t best = 0;     // key characters covered
        std::size_t bestEnd = i;  // where the fragment ends in the message
        std::size_t to = key.size();
        if (auto end = matchKeyRun(message, i, key, 0, to, /*whole=*/false); end && to >= ScrubbedFragmentLength) {
            best = to;
            bestEnd = *end;
        }
        for (std::size_t from = 1; key.size() - from > best && key.size() - from >= ScrubbedFragmentLength; ++from) {
            if (!sameLetter(message[i], key[from])) continue;
            std::size_t last = key.size();
            if (auto end = matchKeyRun(message, i, key, from, last, /*whole=*/true)) {
                best = key.size() - from;
                bestEnd = *end;
                break;
            }
        }
        if (best >= ScrubbedFragmentLength) {
            out += "***";
            i = bestEnd;
        } else {
            out += message[i++];
        }
    }
    return out;
}

} // namespace tavomac
