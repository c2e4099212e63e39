/*
 * Starts Node fixture servers for tests on a free loopback port and waits until their health path
 * answers. It also gives tests a blocking fetch built over the asynchronous HTTP client. The
 * constructor makes up to eight starts. Each start launches the script with PORT and a random
 * instance mark in its environment, then polls the health URL. A reply whose X-Fixture-Instance
 * header differs shows that another server holds the port, so the next start kills this process
 * and tries a new port. The AI-service fixture posts canned answers and reads back its received
 * requests through the same fetch.
 */
#include "app/tests/fixture_server.h"

#include "app/platform/curl_http_client.h"
#include "app/tests/test_support.h"

#include <cstdio>
#include <future>
#include <random>
#include <thread>

namespace tavomac::testing {

using namespace std::chrono_literals;

// Blocks the calling thread on a promise fulfilled by the completion. The shared promise outlives
// a completion that arrives after the 20 s wait has given up.
platform::HttpResponse fetch(platform::HttpClient& client, const platform::HttpRequest& request) {
    auto promise = std::make_shared<std::promise<platform::HttpResponse>>();
    auto answer = promise->get_future();
    client.send(request, [promise](const platform::HttpResponse& response) { promise->set_value(response); });
    if (answer.wait_for(20s) != std::future_status::ready) {
        platform::HttpResponse none;
        none.error = "no completion within 20 s";
        return none;
    }
    return answer.get();
}

FixtureServer::FixtureServer(const std::string& token)
    : FixtureServer("local_server/lichess-local-server.mjs", {{"TAVOMAC_LOCAL_SESSION_TOKEN", token}},
                    "/__tavomac_health?tavomacSession=" + token) {}

FixtureServer::FixtureServer(const std::string& script, const std::map<std::string, std::string>& environment,
                             const std::string& healthPath) {
    // A port found free may be taken by another test's server before ours
    // binds it; the health answer of that server would look like ours. Each
    // start carries its own instance mark, which our server echoes, and a
    // start that finds a stranger on its port tries another port.
    std::random_device random;
    for (int start = 0; start < 8 && !started_; ++start) {
        if (process_) {
            process_->kill();
            process_->waitUntilExit();
            process_.reset();
        }
        port_ = freeLoopbackPort();
        char mark[33];
        // Four random 32-bit values, each as eight hex digits, fill the 32 characters plus the
        // terminator.
        std::snprintf(mark, sizeof mark, "%08x%08x%08x%08x", random(), random(), random(), random());
        const std::string instance = mark;
        platform::ProcessSpec spec;
        spec.executable = "/usr/bin/env";
        spec.arguments = {"node", (fixturesFolder() / script).string()};
        auto merged = platform::currentEnvironment();
        merged["PORT"] = std::to_string(port_);
        merged["TAVOMAC_FIXTURE_INSTANCE"] = instance;
        // The caller's entries are applied last, so they override inherited variables and even
        // PORT or the instance mark.
        for (const auto& [name, value] : environment) merged[name] = value;
        spec.environment = merged;
        spec.standardInput = platform::StreamMode::Null;
        spec.standardOutput = platform::StreamMode::Null;
        spec.standardError = platform::StreamMode::Inherit;
        platform::PosixProcessLauncher launcher;
        process_ = launcher.launch(spec, {});
        // A failed launch ends the constructor with started_ still false.
        if (!process_) return;
        platform::CurlHttpClient client;
        const auto health = origin() + healthPath;
        bool stranger = false;
        // At most 150 probes, each with a 500 ms timeout. The loop stops early once the process
        // has exited.
        for (int attempt = 0; attempt < 150 && process_->isRunning() && !stranger; ++attempt) {
            const auto answer = fetch(client, {health, 500ms, true, {}});
            // Status 0 counts as no answer yet. Any answer without our mark, even a 200, means a
            // stranger; a 200 with our mark means the start succeeded. Other answers wait 100 ms
            // and probe again.
            if (answer.status != 0 && answer.header("X-Fixture-Instance") != instance) {
                stranger = true;
            } else if (answer.status == 200) {
                started_ = true;
            } else {
                std::this_thread::sleep_for(100ms);
            }
            if (started_) return;
        }
        // Stopping without a stranger, because the process exited or the probes ran out, ends all
        // attempts. Only a stranger leads to another start.
        if (!stranger) return;
    }
}

FixtureServer::~FixtureServer() {
    if (process_) {
        process_->kill();
        process_->waitUntilExit();
    }
}

AIServiceFixture::AIServiceFixture() : FixtureServer("ai_service/ai-service.mjs", {}, "/__fixture/health") {}

void AIServiceFixture::answer(const nlohmann::json& answers) {
    platform::CurlHttpClient client;
    platform::HttpRequest request;
    request.url = origin() + "/__fixture/answers";
    request.timeout = 5s;
    request.method = "POST";
    request.body = answers.dump();
    fetch(client, request);
}

nlohmann::json AIServiceFixture::requests() const {
    platform::CurlHttpClient client;
    const auto response = fetch(client, {origin() + "/__fixture/requests", 5s, true, {}});
    // Parsed without exceptions, so a body that is not JSON yields a discarded value.
    return nlohmann::json::parse(response.body, nullptr, false);
}

} // namespace tavomac::testing
