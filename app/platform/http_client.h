// HTTP requests (the URL session of the original platform). Completions run
// on the client's own thread, never on the main queue; callers hop to the
// main queue themselves, as they do for process events.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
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
};

// Why the headers of `request` refuse it, or an empty text.
std::string httpHeaderRefusal(const HttpRequest& request);

struct HttpResponse {
    int status = 0;      // the HTTP status; 0 when no HTTP answer came
    std::string body;
    std::string error;   // why there is no answer (status 0), else empty
};

using HttpCompletion = std::function<void(const HttpResponse& response)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // A GET of request.url. The completion runs exactly once, later, on
    // another thread (unless the client is destroyed first, which drops it).
    virtual void send(const HttpRequest& request, HttpCompletion completion) = 0;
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

private:
    struct Pending {
        HttpRequest request;
        HttpCompletion completion;
    };
    mutable std::mutex mutex_;
    std::vector<HttpRequest> sent_;
    std::deque<Pending> pending_;
};

} // namespace tavomac::platform
