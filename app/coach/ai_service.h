// The one outside AI service of the coach: its address, and the requests
// sent to it. Every request is a POST with the user's key in the
// "Authorization" header, the only place the key ever goes.
#pragma once

#include "app/platform/bundle_info.h"
#include "app/platform/http_client.h"

#include <chrono>
#include <optional>
#include <string>

namespace tavomac {

// The application information property that names the service's address
// (scheme and host, a port and a leading path allowed); the page cannot set it.
inline constexpr const char* AIServiceAddressProperty = "TavoMacAIServiceAddress";
inline constexpr const char* DefaultAIServiceAddress = "https://api.openai.com";

// The request paths.
inline constexpr const char* AIResponsesPath = "/v1/responses";
inline constexpr const char* AISpeechPath = "/v1/audio/speech";
inline constexpr const char* AITranscriptionPath = "/v1/audio/transcriptions";

// The transport error of every request when the address is not allowed.
inline constexpr const char* AIServiceAddressRefused = "Adresse du service IA non autorisée.";

// The configured address: the property when it is a text that is not
// blank, else the default.
std::string aiServiceAddress(const platform::BundleInfo& bundle);

// The address of `path` on the service at `address`, or nothing when the
// address may not receive the key: only https, or http to this machine
// (127.0.0.1, ::1, localhost); no user information, query or fragment.
std::optional<std::string> aiServiceURL(const std::string& address, const std::string& path);

struct AIServiceRequest {
    std::string path;
    std::string contentType; // "application/json"
    std::string body;
    std::chrono::milliseconds timeout{60000};
};

// Sends `request` to the configured service with the key. A refused address
// completes at once with a transport error, nothing sent. Otherwise the
// completion runs on the HTTP client's thread.
void sendAIServiceRequest(platform::HttpClient& http, const platform::BundleInfo& bundle, const std::string& key,
                          const AIServiceRequest& request, platform::HttpCompletion completion);

// A message of the service bound for the page or a diagnostic, with the key
// and every run of 4 or more of its first or last characters (as the
// service's invalid-key message quotes them) replaced by "***". Letter case
// does not count, and blanks between the key's characters do not break a run.
std::string scrubbedServiceMessage(const std::string& message, const std::string& key);

} // namespace tavomac
