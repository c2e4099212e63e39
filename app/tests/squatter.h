// Another local program on the local server's port, for the tests that
// run a real one.
#pragma once

#include "app/platform/curl_http_client.h"
#include "app/platform/process.h"
#include "app/tests/fixture_server.h"
#include "app/tests/test_support.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac::testing {

// A squatter (tests/fixtures/squatter.mjs) on a port of 127.0.0.1 that
// answers everything with 200 and keeps the addresses it was asked for.
class Squatter {
public:
    explicit Squatter(int port) : port_(port) {
        platform::ProcessSpec spec;
        spec.executable = "/usr/bin/env";
        spec.arguments = {"node", (fixturesFolder() / "squatter.mjs").string(), std::to_string(port)};
        spec.standardInput = platform::StreamMode::Null;
        spec.standardOutput = platform::StreamMode::Null;
        process_ = platform::PosixProcessLauncher().launch(spec, {});
        for (int attempt = 0; attempt < 100 && process_ && process_->isRunning(); ++attempt) {
            if (fetch(client_, {listURL(), std::chrono::milliseconds(500), true, {}}).status == 200) {
                listening_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~Squatter() { stop(); }
    void stop() {
        if (!process_) return;
        process_->kill();
        process_->waitUntilExit();
        process_.reset();
    }
    bool listening() const { return listening_; }
    // Every address it was asked for, in order.
    std::vector<std::string> requests() {
        const auto answer = fetch(client_, {listURL(), std::chrono::seconds(2), true, {}});
        if (answer.status != 200) return {"(no answer)"};
        return nlohmann::json::parse(answer.body).get<std::vector<std::string>>();
    }

private:
    std::string listURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/__squatter/requests"; }
    int port_;
    bool listening_ = false;
    platform::CurlHttpClient client_;
    std::shared_ptr<platform::Process> process_;
};

} // namespace tavomac::testing
