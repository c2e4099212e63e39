// The fixture server (tests/fixtures/local_server) started directly on the
// system's Node.js, for tests of the real HTTP client; and a blocking fetch.
#pragma once

#include "app/platform/http_client.h"
#include "app/platform/process.h"

#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac::testing {

// Sends `request` and waits (20 s at most) for the answer.
platform::HttpResponse fetch(platform::HttpClient& client, const platform::HttpRequest& request);

class FixtureServer {
public:
    // Starts it on a free port with `token`; started() tells whether its
    // health address answered 200 within 15 s.
    explicit FixtureServer(const std::string& token);
    virtual ~FixtureServer(); // ends it

    bool started() const { return started_; }
    int port() const { return port_; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Its process (the one that listens on the port).
    std::shared_ptr<platform::Process> process() const { return process_; }

protected:
    // Starts the Node.js script `script` (a path under the fixtures folder)
    // on a free port with `environment` added to ours; `healthPath` must
    // answer 200, from that very server (a start that meets another test's
    // server on its port moves to another port).
    FixtureServer(const std::string& script, const std::map<std::string, std::string>& environment,
                  const std::string& healthPath);

private:
    int port_ = 0;
    bool started_ = false;
    std::shared_ptr<platform::Process> process_;
};

// The stand-in for the AI service (tests/fixtures/ai_service): it records
// every request and answers each with the next answer the test queued.
class AIServiceFixture final : public FixtureServer {
public:
    AIServiceFixture();
    // Queues answers (see the script for their form).
    void answer(const nlohmann::json& answers);
    // The requests recorded so far: {"method", "path", "headers", "body"}.
    nlohmann::json requests() const;
};

} // namespace tavomac::testing
