// The local server for real: the fixture server script on the system's
// Node.js, started through the real process launcher, polled through the
// real HTTP client, killed and seen restarted. The main queue's virtual time
// is moved along with real time.
#include "app/shell/local_server.h"

#include "app/tests/app_fixture.h"
#include "app/tests/fixture_server.h"
#include "app/tests/squatter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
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

// The resources as installed: <prefix>/Resources/app beside <prefix>/bin/TavoMac,
// with the fixture server script (or `script` instead of it).
fs::path installResources(testing::HeadlessApp& app, const std::optional<std::string>& script = std::nullopt) {
    const fs::path prefix = app.home.root() / "prefix";
    const fs::path root = prefix / "Resources" / "app";
    fs::create_directories(root);
    if (script)
        testing::writeText(root / LocalServerContract::ServerScript, *script);
    else
        fs::copy_file(testing::fixturesFolder() / "local_server" / LocalServerContract::ServerScript,
                      root / LocalServerContract::ServerScript);
    testing::writeText(root / LocalServerContract::PageFile, "<!doctype html>\n");
    app.bundle.executable = prefix / "bin" / "TavoMac";
    return root;
}

testing::HeadlessAppOptions realOptions(int port = testing::freeLoopbackPort()) {
    return testing::HeadlessAppOptions{
        .realProcesses = true, .realHttp = true, .port = std::to_string(port), .standInServer = false};
}

TEST(LocalServerIntegration, RealServerIsStartedPolledKilledAndRestarted) {
    testing::HeadlessApp app(realOptions());
    const fs::path root = installResources(app);
    auto main = app.makeWebView();
    app.delegate->webView = main;

    app.delegate->startLocalServer();
    ASSERT_EQ(app.delegate->localServer->startupError, std::nullopt);
    ASSERT_TRUE(app.delegate->localServer->process);
    const int firstPid = app.delegate->localServer->process->processIdentifier();
    app.delegate->waitForLocalServerHealth();
    ASSERT_TRUE(pump(app.mainQueue, [&] { return !main->loadRequests().empty(); }, 20s))
        << "the fixture server never answered its health address (is Node.js installed?)";
    EXPECT_TRUE(app.dialogs.shownAlerts().empty());
    EXPECT_EQ(main->loadRequests()[0].url, app.delegate->mainApplicationURL);

    // What the server was started with, as it saw it.
    const auto info = testing::fetch(app.realHttp, {*localServerOrigin(app.delegate->localServer->port) +
                                                        "/__fixture/info",
                                                    2s, true, {}});
    ASSERT_EQ(info.status, 200);
    const auto seen = nlohmann::json::parse(info.body);
    EXPECT_EQ(fs::path(seen["cwd"].get<std::string>()), fs::canonical(root));
    EXPECT_EQ(seen["engineDirectory"], root.string());
    EXPECT_EQ(seen["port"], app.delegate->localServer->port);
    EXPECT_EQ(seen["argv"].back(), (root / LocalServerContract::ServerScript).string());
    EXPECT_EQ(seen["pid"], firstPid);

    // The server dies: it comes back after the first delay and the page hears of it.
    app.delegate->localServer->process->kill();
    ASSERT_TRUE(pump(app.mainQueue,
                     [&] {
                         for (const auto& script : main->evaluatedScripts())
                             if (script == LocalServerContract::RestartedEventScript) return true;
                         return false;
                     },
                     20s));
    ASSERT_TRUE(app.delegate->localServer->process);
    EXPECT_TRUE(app.delegate->localServer->process->isRunning());
    EXPECT_NE(app.delegate->localServer->process->processIdentifier(), firstPid);
    // The delays start over once the restarted server has stayed up 4 s.
    EXPECT_TRUE(pump(app.mainQueue, [&] { return app.delegate->localServer->restartAttempt == 0; }, 10s));
    EXPECT_EQ(main->loadRequests().size(), 1u);

    app.delegate->stopLocalServer();
    EXPECT_EQ(app.delegate->localServer->process, nullptr);
}

// ---- Another program on the port ------------------------------------------

std::size_t logLinesWith(const platform::RecordingLog& log, const std::string& text) {
    std::size_t count = 0;
    for (const auto& line : log.lines())
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

// The launch sequence: start, and either the fatal alert or the health wait.
void launchServer(testing::HeadlessApp& app) {
    app.delegate->startLocalServer();
    if (app.delegate->localServer->startupError)
        app.delegate->presentFatalStartupError(*app.delegate->localServer->startupError);
    else
        app.delegate->waitForLocalServerHealth();
}

TEST(LocalServerIntegration, SquatterAtStartUpNeverGetsTheTokenAndStartUpEndsInTheAlert) {
    {
        // It holds the port before the application starts.
        testing::HeadlessApp app(realOptions());
        installResources(app);
        auto main = app.makeWebView();
        app.delegate->webView = main;
        testing::Squatter squatter(std::stoi(app.delegate->localServer->port));
        ASSERT_TRUE(squatter.listening()) << "is Node.js installed?";
        launchServer(app);
        EXPECT_EQ(app.delegate->localServer->process, nullptr);
        ASSERT_EQ(app.dialogs.shownAlerts().size(), 1u);
        EXPECT_NE(app.dialogs.shownAlerts()[0].spec.informativeText.find("Le port local " +
                                                                         app.delegate->localServer->port),
                  std::string::npos);
        EXPECT_EQ(logLinesWith(app.log, "port " + app.delegate->localServer->port), 1u);
        EXPECT_TRUE(app.application.terminated());
        EXPECT_TRUE(main->loadRequests().empty());
        EXPECT_TRUE(squatter.requests().empty());
    }
    {
        // It takes the port after the check, while our child has not yet
        // listened (this child never does).
        testing::HeadlessApp app(realOptions());
        installResources(app, "setTimeout(() => {}, 60000);\n");
        auto main = app.makeWebView();
        app.delegate->webView = main;
        app.delegate->startLocalServer();
        ASSERT_TRUE(app.delegate->localServer->process);
        testing::Squatter squatter(std::stoi(app.delegate->localServer->port));
        ASSERT_TRUE(squatter.listening());
        app.delegate->waitForLocalServerHealth();
        ASSERT_TRUE(pump(app.mainQueue, [&] { return !app.dialogs.shownAlerts().empty(); }, 20s));
        EXPECT_NE(app.dialogs.shownAlerts()[0].spec.informativeText.find("Le port local"), std::string::npos);
        EXPECT_TRUE(main->loadRequests().empty());
        EXPECT_TRUE(squatter.requests().empty());
        EXPECT_EQ(app.delegate->localServer->process, nullptr);
    }
}

TEST(LocalServerIntegration, SquatterInARestartGapNeverGetsTheTokenAndRestartsBackOff) {
    testing::HeadlessApp app(realOptions());
    installResources(app);
    auto main = app.makeWebView();
    app.delegate->webView = main;
    launchServer(app);
    ASSERT_TRUE(pump(app.mainQueue, [&] { return !main->loadRequests().empty(); }, 20s));

    // The server dies and, before the application notices, another program
    // takes the port.
    app.delegate->localServer->process->kill();
    app.delegate->localServer->process->waitUntilExit();
    testing::Squatter squatter(std::stoi(app.delegate->localServer->port));
    ASSERT_TRUE(squatter.listening());
    auto restartEvents = [&] {
        std::size_t count = 0;
        for (const auto& script : main->evaluatedScripts())
            if (script == LocalServerContract::RestartedEventScript) ++count;
        return count;
    };
    // 6 s: restarts at 0.35, 1.05, 2.45 and 5.25 s, each refused and logged.
    pump(app.mainQueue, [] { return false; }, 6s);
    const auto failed = logLinesWith(app.log, "restart");
    EXPECT_GE(failed, 3u);
    EXPECT_LE(failed, 10u); // a handful of lines, not a launch every few milliseconds
    // Refused before any launch: about 4 of them, fewer when this machine is
    // slow (the main queue's clock follows real time only roughly).
    const auto refused = logLinesWith(app.log, "port " + app.delegate->localServer->port + " is already in use");
    EXPECT_GE(refused, 2u);
    EXPECT_LE(refused, 5u);
    EXPECT_GE(app.delegate->localServer->restartAttempt, 3);
    for (const auto& url : squatter.requests())
        EXPECT_EQ(url.find(app.delegate->localSessionTokenHex()), std::string::npos) << url;
    EXPECT_EQ(restartEvents(), 0u);
    EXPECT_EQ(main->loadRequests().size(), 1u);
    EXPECT_TRUE(app.dialogs.shownAlerts().empty());

    // Once the port is free again the next restart brings our server back.
    squatter.stop();
    ASSERT_TRUE(pump(app.mainQueue, [&] { return restartEvents() == 1; }, 10s));
    app.delegate->stopLocalServer();
}

// Our page in the gap: a reload of it, our origin in any frame, its
// requests to the bridge and the auxiliary pages all wait for our own server;
// the auxiliary page refused meanwhile loads once it is back.
TEST(LocalServerIntegration, SquatterInARestartGapServesNoPageOfOursAndTheBridgeAnswersNone) {
    testing::HeadlessApp app(realOptions());
    installResources(app);
    auto main = app.makeWebView();
    app.delegate->webView = main;
    launchServer(app);
    ASSERT_TRUE(pump(app.mainQueue, [&] { return !main->loadRequests().empty(); }, 20s))
        << "the fixture server never answered (is Node.js installed?)";
    const std::string page = *app.delegate->mainApplicationURL;
    main->loadURL(page);
    const std::string frame = *localServerOrigin(app.delegate->localServer->port) + "/?window=board";
    app.clipboard.setPlainText("notes");
    auto answered = [&](const std::string& requestId) {
        for (const auto& script : main->evaluatedScripts())
            if (script.find(requestId) != std::string::npos) return true;
        return false;
    };
    auto readClipboard = [&](const std::string& requestId) {
        ASSERT_TRUE(main->postMessage("nativeWindow", {{"action", "readClipboard"}, {"requestId", requestId}}));
        pump(app.mainQueue, [&] { return answered(requestId); }, 1s);
    };
    readClipboard("clip-before");
    EXPECT_TRUE(answered("clip-before"));

    // The server is killed and another program takes the port at once.
    app.delegate->localServer->process->kill();
    app.delegate->localServer->process->waitUntilExit();
    testing::Squatter squatter(std::stoi(app.delegate->localServer->port));
    ASSERT_TRUE(squatter.listening());
    EXPECT_FALSE(app.delegate->decidePolicyForNavigation(*main, {page, true, false}));
    EXPECT_FALSE(app.delegate->decidePolicyForNavigation(*main, {frame, false, false}));
    readClipboard("clip-gap");
    EXPECT_FALSE(answered("clip-gap"));
    app.delegate->showSpectatorWindow();
    auto spectator = std::dynamic_pointer_cast<platform::HeadlessWebView>(app.delegate->spectatorWebView);
    ASSERT_TRUE(spectator);
    EXPECT_TRUE(spectator->loadRequests().empty());
    // Restarts meet the squatter and back off; it never hears of the token.
    pump(app.mainQueue, [] { return false; }, 1500ms);
    for (const auto& url : squatter.requests())
        EXPECT_EQ(url.find(app.delegate->localSessionTokenHex()), std::string::npos) << url;
    EXPECT_TRUE(spectator->loadRequests().empty());

    // The squatter leaves; our restarted server takes the port again.
    squatter.stop();
    ASSERT_TRUE(pump(app.mainQueue, [&] { return !spectator->loadRequests().empty(); }, 15s));
    EXPECT_EQ(spectator->loadRequests()[0].url,
              *localServerOrigin(app.delegate->localServer->port) + "/?window=spectator");
    EXPECT_TRUE(app.delegate->decidePolicyForNavigation(*main, {page, true, false}));
    EXPECT_TRUE(app.delegate->decidePolicyForNavigation(*main, {frame, false, false}));
    readClipboard("clip-after");
    EXPECT_TRUE(answered("clip-after"));
    EXPECT_FALSE(answered("clip-gap"));
    app.delegate->stopLocalServer();
}

// ---- The server ends with the application ---------------------------------

// Not a test on its own: the helper process of the next test, an application
// that starts its server, prints the server's pid and waits to be killed.
TEST(LocalServerIntegration, ServerHolderHelper) {
    const char* port = std::getenv("TAVOMAC_TEST_HOLDER_PORT");
    if (port == nullptr) GTEST_SKIP() << "the helper of KilledApplicationTakesItsServerAlong";
    testing::HeadlessApp app(
        testing::HeadlessAppOptions{.realProcesses = true, .realHttp = true, .port = port, .standInServer = false});
    installResources(app);
    app.delegate->startLocalServer();
    ASSERT_TRUE(app.delegate->localServer->process);
    std::cout << "server " << app.delegate->localServer->process->processIdentifier() << std::endl;
    std::this_thread::sleep_for(60s);
}

bool processGone(int pid) {
    return !platform::processArguments(pid).has_value();
}

TEST(LocalServerIntegration, KilledApplicationTakesItsServerAlong) {
    platform::ProcessSpec spec;
    spec.executable = fs::read_symlink("/proc/self/exe").string();
    spec.arguments = {"--gtest_filter=LocalServerIntegration.ServerHolderHelper"};
    auto environment = platform::currentEnvironment();
    environment["TAVOMAC_TEST_HOLDER_PORT"] = std::to_string(testing::freeLoopbackPort());
    spec.environment = environment;
    spec.standardInput = platform::StreamMode::Null;
    spec.standardOutput = platform::StreamMode::Pipe;
    std::mutex mutex;
    std::string out;
    platform::ProcessHandlers handlers;
    handlers.onStandardOutput = [&](std::string_view chunk) {
        std::lock_guard lock(mutex);
        out += chunk;
    };
    auto holder = platform::PosixProcessLauncher().launch(spec, handlers);
    ASSERT_TRUE(holder);
    int serverPid = 0;
    // The helper is this test program started again: allow a loaded machine
    // a minute to load it and start the server.
    for (int attempt = 0; attempt < 1200 && serverPid == 0; ++attempt) {
        std::this_thread::sleep_for(50ms);
        std::lock_guard lock(mutex);
        if (auto at = out.find("server "); at != std::string::npos && out.find('\n', at) != std::string::npos)
            serverPid = std::stoi(out.substr(at + 7));
    }
    ASSERT_GT(serverPid, 0) << out;
    ASSERT_FALSE(processGone(serverPid));
    holder->kill(); // no clean-up of any kind runs in the application
    holder->waitUntilExit();
    bool gone = false;
    for (int attempt = 0; attempt < 100 && !gone; ++attempt) {
        std::this_thread::sleep_for(50ms);
        gone = processGone(serverPid);
    }
    EXPECT_TRUE(gone) << "the server outlived the killed application";
    if (!gone) ::kill(serverPid, SIGKILL);
}

TEST(LocalServerIntegration, ServerLeftByAnEarlierRunIsEndedAtTheNextStart) {
    testing::HeadlessApp app(realOptions());
    const fs::path root = installResources(app);
    auto main = app.makeWebView();
    app.delegate->webView = main;
    // A server of an earlier run that was not ended: our script, our port,
    // and its pid in the runtime folder.
    platform::ProcessSpec spec = localServerProcessSpec(
        {"/usr/bin/env", true}, root,
        localServerEnvironment(platform::currentEnvironment(), app.delegate->localServer->port, root, "earlier-token"));
    spec.standardOutput = platform::StreamMode::Null;
    auto stale = platform::PosixProcessLauncher().launch(spec, {});
    ASSERT_TRUE(stale);
    const auto staleHealth = *localServerHealthURL(app.delegate->localServer->port, "earlier-token");
    bool up = false;
    for (int attempt = 0; attempt < 150 && !up; ++attempt) {
        up = testing::fetch(app.realHttp, {staleHealth, 500ms, true, {}}).status == 200;
        if (!up) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(up);
    const fs::path pidFile = app.home.runtimeDir() / "TavoMac" / LocalServerContract::PidFileName;
    testing::writeText(pidFile, std::to_string(stale->processIdentifier()) + "\n");

    launchServer(app);
    for (int attempt = 0; attempt < 100 && stale->isRunning(); ++attempt) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(stale->isRunning());
    EXPECT_EQ(app.delegate->localServer->startupError, std::nullopt);
    ASSERT_TRUE(pump(app.mainQueue, [&] { return !main->loadRequests().empty(); }, 20s));
    EXPECT_TRUE(app.dialogs.shownAlerts().empty());
    EXPECT_EQ(logLinesWith(app.log, "earlier run"), 1u);
    EXPECT_EQ(std::stoi(testing::readText(pidFile)), app.delegate->localServer->process->processIdentifier());
    app.delegate->stopLocalServer();
    EXPECT_FALSE(fs::exists(pidFile));
}

} // namespace
} // namespace tavomac
