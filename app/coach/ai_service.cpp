#include "app/coach/ai_service.h"

#include "app/platform/url.h"
#include "app/shell/text.h"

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

std::string scrubbedServiceMessage(const std::string& message, const std::string& key) {
    if (key.size() < ScrubbedFragmentLength) return message;
    std::string out;
    std::size_t i = 0;
    while (i < message.size()) {
        // The longest fragment starting here: a run of the key's first
        // characters (the whole key included), or of its last ones.
        std::size_t run = 0;
        while (i + run < message.size() && run < key.size() && message[i + run] == key[run]) ++run;
        if (run < ScrubbedFragmentLength) run = 0;
        for (std::size_t length = std::min(key.size(), message.size() - i); length > run; --length) {
            if (length < ScrubbedFragmentLength) break;
            if (message.compare(i, length, key, key.size() - length, length) == 0) {
                run = length;
                break;
            }
        }
        if (run >= ScrubbedFragmentLength) {
            out += "***";
            i += run;
        } else {
            out += message[i++];
        }
    }
    return out;
}

} // namespace tavomac
