// The local server for real: the fixture server script on the system's
// Node.js, started through the real process launcher, polled through the
// real HTTP client, killed and seen restarted. The main queue's virtual time
// is moved along with real time.
#include "app/shell/local_server.h"

#include "app/tests/app_fixture.h"
#include "app/tests/fixture_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the main queue, moving its clock with real time, until `done` holds
// or `limit` of real time has passed.
bool pump(platform::HeadlessMainQueue& queue, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
        queue.advance(10ms);
    }
    return true;
}

TEST(LocalServerIntegration, RealServerIsStartedPolledKilledAndRestarted) {
    testing::HeadlessApp app(testing::HeadlessAppOptions{
        .realProcesses = true, .realHttp = true, .port = std::to_string(testing::freeLoopbackPort())});
    // The resources as installed: <prefix>/Resources/app beside <prefix>/bin/TavoMac.
    const fs::path prefix = app.home.root() / "prefix";
    const fs::path root = prefix / "Resources" / "app";
    fs::create_directories(root);
    fs::copy_file(testing::fixturesFolder() / "local_server" / LocalServerContract::ServerScript,
                  root / LocalServerContract::ServerScript);
    testing::writeText(root / LocalServerContract::PageFile, "<!doctype html>\n");
    app.bundle.executable = prefix / "bin" / "TavoMac";
    auto main = app.makeWebView();
    app.delegate->webView = main;

    app.delegate->startLocalServer();
    ASSERT_EQ(app.delegate->startupError, std::nullopt);
    ASSERT_TRUE(app.delegate->serverProcess);
    const int firstPid = app.delegate->serverProcess->processIdentifier();
    app.delegate->waitForLocalServerHealth();
    ASSERT_TRUE(pump(app.mainQueue, [&] { return !main->loadRequests().empty(); }, 20s))
        << "the fixture server never answered its health address (is Node.js installed?)";
    EXPECT_TRUE(app.dialogs.shownAlerts().empty());
    EXPECT_EQ(main->loadRequests()[0].url, app.delegate->mainApplicationURL);

    // What the server was started with, as it saw it.
    const auto info = testing::fetch(app.realHttp, {*localServerOrigin(app.delegate->port) + "/__fixture/info",
                                                    2s, true, {}});
    ASSERT_EQ(info.status, 200);
    const auto seen = nlohmann::json::parse(info.body);
    EXPECT_EQ(fs::path(seen["cwd"].get<std::string>()), fs::canonical(root));
    EXPECT_EQ(seen["engineDirectory"], root.string());
    EXPECT_EQ(seen["port"], app.delegate->port);
    EXPECT_EQ(seen["argv"].back(), (root / LocalServerContract::ServerScript).string());
    EXPECT_EQ(seen["pid"], firstPid);

    // The server dies: it comes back after the first delay and the page hears of it.
    app.delegate->serverProcess->kill();
    ASSERT_TRUE(pump(app.mainQueue,
                     [&] {
                         for (const auto& script : main->evaluatedScripts())
                             if (script == LocalServerContract::RestartedEventScript) return true;
                         return false;
                     },
                     20s));
    ASSERT_TRUE(app.delegate->serverProcess);
    EXPECT_TRUE(app.delegate->serverProcess->isRunning());
    EXPECT_NE(app.delegate->serverProcess->processIdentifier(), firstPid);
    EXPECT_EQ(app.delegate->serverRestartAttempt, 0);
    EXPECT_EQ(main->loadRequests().size(), 1u);

    app.delegate->stopLocalServer();
    EXPECT_EQ(app.delegate->serverProcess, nullptr);
}

} // namespace
} // namespace tavomac
