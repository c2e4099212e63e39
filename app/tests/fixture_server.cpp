#include "app/tests/fixture_server.h"

#include "app/platform/curl_http_client.h"
#include "app/tests/test_support.h"

#include <future>
#include <thread>

namespace tavomac::testing {

using namespace std::chrono_literals;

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

FixtureServer::FixtureServer(const std::string& token) : port_(freeLoopbackPort()) {
    platform::ProcessSpec spec;
    spec.executable = "/usr/bin/env";
    spec.arguments = {"node", (fixturesFolder() / "local_server" / "lichess-local-server.mjs").string()};
    auto environment = platform::currentEnvironment();
    environment["PORT"] = std::to_string(port_);
    environment["TAVOMAC_LOCAL_SESSION_TOKEN"] = token;
    spec.environment = environment;
    spec.standardInput = platform::StreamMode::Null;
    spec.standardOutput = platform::StreamMode::Null;
    spec.standardError = platform::StreamMode::Inherit;
    platform::PosixProcessLauncher launcher;
    process_ = launcher.launch(spec, {});
    if (!process_) return;
    platform::CurlHttpClient client;
    const auto health = origin() + "/__tavomac_health?tavomacSession=" + token;
    for (int attempt = 0; attempt < 150 && process_->isRunning(); ++attempt) {
        if (fetch(client, {health, 500ms, true, {}}).status == 200) {
            started_ = true;
            return;
        }
        std::this_thread::sleep_for(100ms);
    }
}

FixtureServer::~FixtureServer() {
    if (process_) {
        process_->kill();
        process_->waitUntilExit();
    }
}

} // namespace tavomac::testing
