// HTTP requests (the URL session of the original platform). Completions run
// on the client's own thread, never on the main queue; callers hop to the
// main queue themselves, as they do for process events.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavomac::platform {

// The largest answer body a request accepts unless it says otherwise.
inline constexpr std::size_t DefaultMaximumHttpBodyBytes = 32u << 20; // 32 MiB

struct HttpRequest {
    std::string url;
    // The whole exchange, connection included; past it the request ends
    // without an HTTP answer.
    std::chrono::milliseconds timeout{60000};
    // Neither a local nor a proxy's cached answer may be used.
    bool ignoreCaches = false;
    // Names and values with a line break (CR or LF) or NUL, and names that
    // are empty or hold a colon or a blank, refuse the whole request before
    // anything is sent: they would smuggle headers or requests of their own.
    std::map<std::string, std::string> headers;
    // A longer answer body ends the request without an answer (status 0):
    // at once when its announced size says so, else once that many bytes
    // have arrived. Nothing past the cap is kept in memory.
    std::size_t maximumBodyBytes = DefaultMaximumHttpBodyBytes;
    // "GET" or "POST"; any other method refuses the request before anything
    // is sent.
    std::string method = "GET";
    // The body of a POST, sent byte for byte (a header names its type).
    std::string body{};
};

// Why the method or the headers of `request` refuse it, or an empty text.
std::string httpHeaderRefusal(const HttpRequest& request);

struct HttpResponse {
    int status = 0;      // the HTTP status; 0 when no HTTP answer came
    std::string body;
    std::string error;   // why there is no answer (status 0), else empty
    // The header fields of the answer, by name as the server wrote it; a
    // repeated name keeps its last value.
    std::map<std::string, std::string> headers{};

    // The value of the header `name`, matched in any letter case (HTTP names
    // are case-insensitive); empty when absent.
    std::string header(const std::string& name) const;
};

using HttpCompletion = std::function<void(const HttpResponse& response)>;

// A GET whose answer body is streamed into a file instead of memory.
struct HttpDownloadRequest {
    // request.maximumBodyBytes caps the file: a longer body stops the
    // transfer (announced or while it streams), and the answer says tooLarge.
    HttpRequest request;
    // Created (mode 0600) or emptied when the transfer starts; it holds the
    // final answer's body, or what came of it.
    std::filesystem::path destination;
    // Redirects are followed, over https only, and so is the first address:
    // a download never travels in clear text.
    // Tests only: a certificate authority file to trust instead of the
    // system's, and libcurl's "host:port:address" entries that send host
    // names to a local server. Certificates are verified in every case.
    std::string certificateAuthorityFile;
    std::vector<std::string> hostAddresses;
};

struct HttpDownloadResponse {
    int status = 0;        // of the final answer (also one cut at the cap); 0 when no HTTP answer came
    std::string finalUrl;  // the address of the final answer, after redirects
    std::uint64_t bytes = 0; // written to the destination
    bool tooLarge = false; // stopped at the byte cap
    std::string error;     // why the transfer failed, else empty
};

using HttpDownloadCompletion = std::function<void(const HttpDownloadResponse& response)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // A GET or POST of request.url. The completion runs exactly once, later, on
    // another thread (unless the client is destroyed first, which drops it).
    virtual void send(const HttpRequest& request, HttpCompletion completion) = 0;
    // The download of request.request.url into request.destination, with
    // the same completion rules.
    virtual void download(const HttpDownloadRequest& request, HttpDownloadCompletion completion) = 0;
};

// The headless client: keeps every request until the test answers it, so the
// test decides what the server said and when.
class ScriptedHttpClient final : public HttpClient {
public:
    void send(const HttpRequest& request, HttpCompletion completion) override;

    // Every request sent so far, in order.
    std::vector<HttpRequest> requests() const;
    std::size_t pendingCount() const;
    // The oldest unanswered request (pendingCount() must be positive).
    HttpRequest nextPending() const;
    // Answers the oldest unanswered request on the calling thread; false
    // when none is waiting.
    bool answerNext(const HttpResponse& response);

    // Downloads wait the same way: every download asked so far, and the
    // answer to the oldest one, whose `body` is written to its destination
    // first (response.bytes is set from it).
    void download(const HttpDownloadRequest& request, HttpDownloadCompletion completion) override;
    std::vector<HttpDownloadRequest> downloads() const;
    std::size_t pendingDownloadCount() const;
    bool answerNextDownload(HttpDownloadResponse response, const std::string& body);

private:
    struct Pending {
        HttpRequest request;
        HttpCompletion completion;
    };
    mutable std::mutex mutex_;
    std::vector<HttpRequest> sent_;
    std::deque<Pending> pending_;
    struct PendingDownload {
        HttpDownloadRequest request;
        HttpDownloadCompletion completion;
    };
    std::vector<HttpDownloadRequest> downloads_;
    std::deque<PendingDownload> pendingDownloads_;
};

} // namespace tavomac::platform
