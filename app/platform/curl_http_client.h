// The real HTTP client: libcurl's multi interface on one thread of its own,
// so that any number of requests run at once without a thread each.
#pragma once

#include "app/platform/http_client.h"

#include <memory>

namespace tavomac::platform {

class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();
    // Ends every request still running; their completions are dropped.
    ~CurlHttpClient() override;

    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void send(const HttpRequest& request, HttpCompletion completion) override;
    void download(const HttpDownloadRequest& request, HttpDownloadCompletion completion) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavomac::platform
