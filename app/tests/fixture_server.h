// The fixture server (tests/fixtures/local_server) started directly on the
// system's Node.js, for tests of the real HTTP client; and a blocking fetch.
#pragma once

#include "app/platform/http_client.h"
#include "app/platform/process.h"

#include <memory>
#include <string>

namespace tavomac::testing {

// Sends `request` and waits (20 s at most) for the answer.
platform::HttpResponse fetch(platform::HttpClient& client, const platform::HttpRequest& request);

class FixtureServer {
public:
    // Starts it on a free port with `token`; started() tells whether its
    // health address answered 200 within 15 s.
    explicit FixtureServer(const std::string& token);
    ~FixtureServer(); // ends it

    bool started() const { return started_; }
    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int port_ = 0;
    bool started_ = false;
    std::shared_ptr<platform::Process> process_;
};

} // namespace tavomac::testing
