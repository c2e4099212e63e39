// The local server on the headless layer: fake processes, a scripted HTTP
// client and the virtual clock of the main queue.
#include "app/shell/local_server.h"

#include "app/tests/app_fixture.h"
#include "app/tests/launched_app.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace tavomac {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HeadlessApp;
using testing::TempFolder;

void makeFile(const fs::path& file, bool executable) {
    testing::writeText(file, "#!/bin/sh\n");
    ::chmod(file.c_str(), executable ? 0755 : 0644);
}

// A resource root with the server script and the page.
fs::path makeResourceRoot(const fs::path& root) {
    testing::writeText(root / LocalServerContract::ServerScript, "// server\n");
    testing::writeText(root / LocalServerContract::PageFile, "<html></html>\n");
    return root;
}

// An application whose bundle holds a complete resource root, with its
// main web view.
struct ServerApp {
    HeadlessApp app{testing::HeadlessAppOptions{.standInServer = false}};
    std::shared_ptr<platform::HeadlessWebView> main = app.makeWebView();
    fs::path root;

    ServerApp() {
        app.bundle.resources = app.home.root() / "Resources";
        root = makeResourceRoot(*app.bundle.resources / "app");
        app.delegate->webView = main;
    }
    AppDelegate& delegate() { return *app.delegate; }
    std::shared_ptr<testing::FakeProcess> lastProcess() { return app.processes.processes.back(); }
    std::size_t launches() const { return app.processes.specs.size(); }
    std::string healthURL() const {
        return "http://127.0.0.1:" + app.delegate->localServer->port + "/__tavomac_health?tavomacSession=" +
               app.delegate->localSessionTokenHex();
    }
    void answer(int status) { ASSERT_TRUE(app.http.answerNext(platform::HttpResponse{status, {}, {}})); }
    // Answers and lets the answer's hop run.
    void answerAndRun(int status) {
        answer(status);
        app.mainQueue.runUntilIdle();
    }
    std::vector<std::string> restartEvents() const {
        std::vector<std::string> events;
        for (const auto& script : main->evaluatedScripts())
            if (script == LocalServerContract::RestartedEventScript) events.push_back(script);
        return events;
    }
};

// ---- Finding the resources and the runtime -------------------------------

TEST(LocalServerRuntime, SearchOrder) {
    TempFolder folder;
    const fs::path root = folder / "app";
    const fs::path shipped = root / "runtime" / "node";
    const fs::path system1 = folder / "opt" / "node";
    const fs::path system2 = folder / "local" / "node";
    const fs::path system3 = folder / "usr" / "node";
    struct Case {
        const char* label;
        bool shippedExecutable, shippedPresent, hasRoot;
        int executableSystemPaths; // bit i: system path i+1 is executable (else a plain file or absent)
        NodeRuntime expected;
    };
    const Case cases[] = {
        {"the shipped runtime comes first", true, true, true, 0b111, {shipped.string(), false}},
        {"a shipped file that is not executable is passed over", false, true, true, 0b110, {system2.string(), false}},
        {"without a resource root the system paths are tried", true, true, false, 0b100, {system3.string(), false}},
        {"first executable system path in order", false, false, true, 0b101, {system1.string(), false}},
        {"nothing executable: /usr/bin/env picks node", false, true, true, 0b000, {"/usr/bin/env", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(folder.path() / "app");
        fs::remove_all(folder.path() / "opt");
        fs::remove_all(folder.path() / "local");
        fs::remove_all(folder.path() / "usr");
        if (c.shippedPresent) makeFile(shipped, c.shippedExecutable);
        const fs::path systems[] = {system1, system2, system3};
        for (int i = 0; i < 3; ++i) makeFile(systems[i], (c.executableSystemPaths >> i) & 1);
        fs::create_directories(system1.parent_path() / "dir" / "node"); // never a folder
        EXPECT_EQ(findNodeRuntime(c.hasRoot ? std::optional<fs::path>(root) : std::nullopt,
                                  {system1.parent_path() / "dir" / "node", system1, system2, system3}),
                  c.expected);
    }
}

TEST(LocalServerRuntime, ResourceRootCandidatesInOrder) {
    HeadlessApp app;
    const fs::path base = app.home.root();
    app.bundle.resources = base / "res";
    app.bundle.bundle = base / "TavoMac.app";
    app.bundle.executable = base / "prefix" / "bin" / "TavoMac";
    EXPECT_EQ(app.delegate->localServer->resourceRoot(), std::nullopt); // no candidate holds the script

    makeResourceRoot(base / "prefix" / "Resources" / "app");
    EXPECT_EQ(app.delegate->localServer->resourceRoot(), base / "prefix" / "Resources" / "app");
    makeResourceRoot(base / "TavoMac.app" / "Contents" / "Resources" / "app");
    EXPECT_EQ(app.delegate->localServer->resourceRoot(), base / "TavoMac.app" / "Contents" / "Resources" / "app");
    testing::writeText(base / "res" / "app" / LocalServerContract::ServerScript, "");
    EXPECT_EQ(app.delegate->localServer->resourceRoot(), base / "res" / "app");
}

// ---- What the server is given --------------------------------------------

TEST(LocalServerStart, ProcessSpecAndEnvironment) {
    ServerApp s;
    ::setenv("PORT", "1", 1); // an inherited PORT is replaced
    ::setenv("TAVOMAC_TEST_INHERITED", "kept", 1);
    s.delegate().startLocalServer();
    ::unsetenv("PORT");
    ::unsetenv("TAVOMAC_TEST_INHERITED");

    ASSERT_EQ(s.launches(), 1u);
    const auto& spec = s.app.processes.specs[0];
    const NodeRuntime runtime = s.delegate().localServer->nodeRuntime();
    EXPECT_EQ(spec.executable, runtime.path);
    std::vector<std::string> arguments;
    if (runtime.runsThroughEnv) arguments.push_back("node");
    arguments.push_back((s.root / "lichess-local-server.mjs").string());
    EXPECT_EQ(spec.arguments, arguments);
    EXPECT_EQ(spec.workingDirectory, s.root.string());
    EXPECT_EQ(spec.standardInput, platform::StreamMode::Inherit);
    EXPECT_EQ(spec.standardOutput, platform::StreamMode::Pipe);
    EXPECT_TRUE(spec.mergeStandardErrorIntoOutput);
    ASSERT_TRUE(spec.environment);
    const auto& env = *spec.environment;
    EXPECT_EQ(env.at("PORT"), s.delegate().localServer->port);
    EXPECT_EQ(env.at("TAVOMAC_ENGINE_DIRECTORY"), s.root.string());
    EXPECT_EQ(env.at("TAVOMAC_LOCAL_SESSION_TOKEN"), s.delegate().localSessionTokenHex());
    EXPECT_EQ(env.at("TAVOMAC_TEST_INHERITED"), "kept");
    EXPECT_EQ(env.at("HOME"), (s.app.home.root() / "home").string());

    // The server's output is read and dropped.
    s.lastProcess()->write("listening\n");
    EXPECT_TRUE(s.delegate().localServer->logPipe->hasReadHandler());
    EXPECT_EQ(s.delegate().localServer->startupError, std::nullopt);
}

TEST(LocalServerStart, EnvRunnerGetsNodeAsItsFirstArgument) {
    const auto spec = localServerProcessSpec({"/usr/bin/env", true}, "/r/app", {{"PORT", "28001"}});
    EXPECT_EQ(spec.executable, "/usr/bin/env");
    EXPECT_EQ(spec.arguments, (std::vector<std::string>{"node", "/r/app/lichess-local-server.mjs"}));
}

TEST(LocalServerStart, FailuresLeaveTheirTextInStartupError) {
    {
        SCOPED_TRACE("no resource root");
        HeadlessApp app{testing::HeadlessAppOptions{.standInServer = false}};
        app.delegate->startLocalServer();
        EXPECT_EQ(app.delegate->localServer->startupError, "Ressources introuvables dans l'application.");
        EXPECT_TRUE(app.processes.specs.empty());
    }
    {
        SCOPED_TRACE("no page in the root");
        ServerApp s;
        fs::remove(s.root / LocalServerContract::PageFile);
        s.delegate().startLocalServer();
        EXPECT_EQ(s.delegate().localServer->startupError,
                  "La page de TavoSela est absente des ressources de l'application.");
        EXPECT_EQ(s.launches(), 0u);
    }
    {
        SCOPED_TRACE("launch failure");
        ServerApp s;
        s.app.processes.failure = "No such file or directory";
        s.delegate().startLocalServer();
        EXPECT_EQ(s.delegate().localServer->startupError,
                  "Impossible de lancer le serveur interne: No such file or directory");
        EXPECT_EQ(s.delegate().localServer->process, nullptr);
        EXPECT_EQ(s.delegate().localServer->logPipe, nullptr);
        EXPECT_TRUE(s.app.dialogs.shownAlerts().empty()); // the start-up shows it, not the start
    }
}

TEST(LocalServerStart, StartsOnceAndNeverAfterShutdown) {
    ServerApp s;
    s.delegate().startLocalServer();
    s.delegate().startLocalServer();
    EXPECT_EQ(s.launches(), 1u);
    s.delegate().stopLocalServer();
    EXPECT_EQ(s.lastProcess()->terminateCount(), 1);
    EXPECT_EQ(s.delegate().localServer->process, nullptr);
    s.delegate().startLocalServer();
    s.app.mainQueue.advance(10s);
    EXPECT_EQ(s.launches(), 1u); // and its end restarted nothing
}

// ---- Addresses -------------------------------------------------------------

TEST(LocalServerAddresses, HealthAndPageAddresses) {
    const std::string token(64, 'a');
    EXPECT_EQ(localServerHealthURL("28001", token), "http://127.0.0.1:28001/__tavomac_health?tavomacSession=" + token);
    const auto now = std::chrono::system_clock::time_point(1750000123s + 999ms);
    EXPECT_EQ(mainPageURL("27463", token, now),
              "http://127.0.0.1:27463/?build=startup-board-20260623-1750000123&platform=macos&tavomacSession=" + token);
    // Query values are percent-encoded.
    EXPECT_EQ(localServerHealthURL("28001", "a&b=c d"),
              "http://127.0.0.1:28001/__tavomac_health?tavomacSession=a%26b%3dc%20d");
    for (const char* bad : {"", "0", "65536", "28a", "-1", "027463", "123456"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(localServerHealthURL(bad, token), std::nullopt);
        EXPECT_EQ(mainPageURL(bad, token, now), std::nullopt);
    }
}

TEST(LocalServerAddresses, OnlyOurOwnOriginIsTheLocalServer) {
    struct Case {
        const char* url;
        bool ours;
    };
    const Case cases[] = {
        {"http://127.0.0.1:28001", true},
        {"http://127.0.0.1:28001/", true},
        {"http://127.0.0.1:28001/?build=x&tavomacSession=y", true},
        {"http://127.0.0.1:28001#top", true},
        {"http://127.0.0.1:28002/", false},
        {"http://127.0.0.1:280011/", false},
        {"http://127.0.0.1:28001@evil.example/", false},
        {"http://127.0.0.1:28001.evil.example/", false},
        {"https://127.0.0.1:28001/", false},
        {"http://localhost:28001/", false},
        {"file:///tmp/page.html", false},
        {"http://user@127.0.0.1:28001/", false},
        {"http://user:pw@127.0.0.1:28001/", false},
        {"http://[::ffff:127.0.0.1]:28001/", false},
        {"http://[::1]:28001/", false},
        {"http://127.0.0.1.:28001/", false},
        {"http://127.0.0.%31:28001/", true}, // our server however written, as a browser reads it
        {"http://127.0.0.1:28001\\@evil.example/", false},
        {"http://127.0.0.1/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isLocalServerPageURL(c.url, "28001"), c.ours);
    }
}

TEST(LocalServerAddresses, LogFormKeepsOnlySchemeAndHost) {
    EXPECT_EQ(originForLog("http://user:secret@evil.example:8080/path?tavomacSession=abc#x"),
              "http://evil.example:8080");
    EXPECT_EQ(originForLog("http://127.0.0.1:28001/?tavomacSession=abc"), "http://127.0.0.1:28001");
    EXPECT_EQ(originForLog(""), "(no address)");
    EXPECT_EQ(originForLog("about:blank"), "(not an address)");
    EXPECT_EQ(originForLog("http://a\nb/"), "(not an address)");
}

// ---- Start-up health ---------------------------------------------------------

TEST(LocalServerStartupHealth, HealthyAnswerLoadsTheFirstPage) {
    ServerApp s;
    s.app.clock.setWallNow(std::chrono::system_clock::time_point(1750000000s));
    s.delegate().startLocalServer();
    s.delegate().waitForLocalServerHealth();
    ASSERT_EQ(s.app.http.pendingCount(), 1u);
    const auto request = s.app.http.nextPending();
    EXPECT_EQ(request.url, s.healthURL());
    EXPECT_EQ(request.timeout, 600ms);
    EXPECT_TRUE(request.ignoreCaches);

    s.answer(200);
    EXPECT_TRUE(s.main->loadRequests().empty()); // the answer hops to the main queue first
    s.app.mainQueue.runUntilIdle();
    const std::string page = "http://127.0.0.1:" + s.delegate().localServer->port +
                             "/?build=startup-board-20260623-1750000000&platform=macos&tavomacSession=" +
                             s.delegate().localSessionTokenHex();
    EXPECT_EQ(s.delegate().mainApplicationURL, page);
    ASSERT_EQ(s.main->loadRequests().size(), 1u);
    EXPECT_EQ(s.main->loadRequests()[0].url, page);
    EXPECT_TRUE(s.main->loadRequests()[0].ignoreCaches);
    EXPECT_EQ(s.main->loadRequests()[0].timeout, 30s);
    EXPECT_EQ(s.app.http.pendingCount(), 0u); // polling stopped
    s.app.mainQueue.advance(1s);
    EXPECT_EQ(s.app.http.requests().size(), 1u);
}

TEST(LocalServerStartupHealth, UnhealthyAnswersRepeatEvery40msForMoreThan15Seconds) {
    struct Case {
        const char* label;
        int status;
        std::chrono::milliseconds answerDelay; // how long each request takes
    };
    const Case cases[] = {{"404 at once", 404, 0ms}, {"500 at once", 500, 0ms}, {"timeouts", 0, 600ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ServerApp s;
        s.delegate().startLocalServer();
        s.delegate().waitForLocalServerHealth();
        int requests = 1;
        std::chrono::milliseconds elapsed{0};
        // Until 15 s have passed, polling goes on (exactly 15 s is not more than 15 s).
        for (;;) {
            s.app.mainQueue.advance(c.answerDelay);
            elapsed += c.answerDelay;
            s.answerAndRun(c.status);
            if (elapsed > 15s) break;
            EXPECT_TRUE(s.app.dialogs.shownAlerts().empty());
            EXPECT_EQ(s.app.http.pendingCount(), 0u);
            s.app.mainQueue.advance(39ms);
            ASSERT_EQ(s.app.http.pendingCount(), 0u) << "the next request waits 40 ms";
            s.app.mainQueue.advance(1ms);
            elapsed += 40ms;
            ASSERT_EQ(s.app.http.pendingCount(), 1u);
            ++requests;
            ASSERT_LT(requests, 1000);
        }
        // The first request whose answer comes after 15 s is the last.
        EXPECT_EQ(requests, static_cast<int>((15s - c.answerDelay) / (c.answerDelay + 40ms)) + 2);
        ASSERT_EQ(s.app.dialogs.shownAlerts().size(), 1u);
        const auto alert = s.app.dialogs.shownAlerts()[0].spec;
        EXPECT_EQ(alert.style, platform::AlertStyle::Warning);
        EXPECT_EQ(alert.messageText, "TavoSela");
        EXPECT_EQ(alert.informativeText, "Le serveur interne sécurisé de TavoSela ne répond pas. L’application va "
                                         "se fermer proprement ; relance-la ensuite.");
        EXPECT_TRUE(s.app.application.terminated());
        EXPECT_TRUE(s.main->loadRequests().empty());
        s.app.mainQueue.advance(1s);
        EXPECT_EQ(s.app.http.pendingCount(), 0u);
    }
}

TEST(LocalServerStartupHealth, PollingEndsOnceTheServerIsStoppedForGood) {
    for (int status : {404, 200}) {
        SCOPED_TRACE(status);
        ServerApp s;
        s.delegate().startLocalServer();
        s.delegate().waitForLocalServerHealth();
        s.delegate().stopLocalServer(); // the application is quitting
        s.answerAndRun(status);
        s.app.mainQueue.advance(20s);
        EXPECT_EQ(s.app.http.requests().size(), 1u);
        EXPECT_TRUE(s.main->loadRequests().empty());
        EXPECT_TRUE(s.app.dialogs.shownAlerts().empty());
    }
}

TEST(LocalServerStartupHealth, ImpossibleHealthAddressIsFatal) {
    HeadlessApp app(testing::HeadlessAppOptions{.port = "not-a-port", .standInServer = false});
    app.delegate->waitForLocalServerHealth();
    ASSERT_EQ(app.dialogs.shownAlerts().size(), 1u);
    EXPECT_EQ(app.dialogs.shownAlerts()[0].spec.informativeText,
              "Le serveur interne sécurisé de TavoSela n’a pas pu être préparé.");
    EXPECT_TRUE(app.http.requests().empty());
    EXPECT_TRUE(app.application.terminated());
}

TEST(LocalServerStartupHealth, FatalErrorClosesTheSplashAndStopsTheServerForGood) {
    ServerApp s;
    s.delegate().startLocalServer();
    auto splash = platform::HeadlessWindow::create(s.app.mainQueue);
    splash->orderFront();
    s.delegate().startupSplashWindow = splash;
    s.delegate().localServer->scheduleRestart(); // a pending restart is called off
    s.delegate().presentFatalStartupError("message");
    EXPECT_EQ(s.delegate().startupSplashWindow, nullptr);
    EXPECT_TRUE(splash->isClosed());
    EXPECT_EQ(splash->alphaValue(), 0.0);
    EXPECT_TRUE(s.delegate().localServer->shutdownRequested);
    EXPECT_TRUE(s.delegate().terminationWorkspaceSaveCompleted);
    EXPECT_EQ(s.delegate().localServer->restartWorkItem, nullptr);
    EXPECT_EQ(s.delegate().localServer->process, nullptr);
    EXPECT_FALSE(s.app.processes.processes[0]->isRunning());
    EXPECT_TRUE(s.app.application.terminated());
    s.app.mainQueue.advance(30s);
    EXPECT_EQ(s.launches(), 1u);
}

// ---- Restarts ----------------------------------------------------------------

TEST(LocalServerRestart, DelayFormula) {
    const std::chrono::milliseconds expected[] = {350ms, 700ms, 1400ms, 2800ms, 4000ms, 4000ms, 4000ms};
    for (int attempt = 0; attempt < 7; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(serverRestartDelay(attempt), expected[attempt]);
    }
    EXPECT_EQ(serverRestartDelay(1000000), 4000ms);
}

TEST(LocalServerRestart, GrowingDelaysUntilHealthyFor4SecondsThenBackTo350ms) {
    ServerApp s;
    s.delegate().startLocalServer();
    // Each restarted server dies at once: the waits grow and stay at 4 s.
    const std::chrono::milliseconds waits[] = {350ms, 700ms, 1400ms, 2800ms, 4000ms, 4000ms, 4000ms};
    for (auto wait : waits) {
        SCOPED_TRACE(wait.count());
        const auto before = s.launches();
        s.lastProcess()->end(1);
        s.app.mainQueue.advance(wait - 1ms);
        EXPECT_EQ(s.launches(), before);
        s.app.mainQueue.advance(1ms);
        ASSERT_EQ(s.launches(), before + 1);
        // The restarted one is polled at once.
        ASSERT_EQ(s.app.http.pendingCount(), 1u);
        EXPECT_EQ(s.app.http.nextPending().timeout, 400ms);
        EXPECT_EQ(s.app.http.nextPending().url, s.healthURL());
        s.answer(0); // still starting; the answer hops after the process is gone
    }
    EXPECT_EQ(s.delegate().localServer->restartAttempt, 7);
    s.app.mainQueue.runUntilIdle();

    // This one comes up healthy: the page hears of it at once, and the
    // count starts over once it has stayed up for 4 s.
    s.app.mainQueue.advance(150ms);
    ASSERT_EQ(s.app.http.pendingCount(), 1u);
    s.answerAndRun(200);
    EXPECT_EQ(s.restartEvents().size(), 1u);
    EXPECT_EQ(s.delegate().localServer->restartWorkItem, nullptr);
    EXPECT_EQ(s.main->loadRequests().size(), 0u); // a restart does not reload the page
    s.app.mainQueue.advance(3999ms);
    EXPECT_EQ(s.delegate().localServer->restartAttempt, 7);
    s.app.mainQueue.advance(1ms);
    EXPECT_EQ(s.delegate().localServer->restartAttempt, 0);

    const auto before = s.launches();
    s.lastProcess()->end(0);
    s.app.mainQueue.advance(349ms);
    EXPECT_EQ(s.launches(), before);
    s.app.mainQueue.advance(1ms);
    EXPECT_EQ(s.launches(), before + 1);
}

TEST(LocalServerRestart, UnhealthyFor4SecondsIsEndedAndRestartedLater) {
    ServerApp s;
    s.delegate().startLocalServer();
    s.lastProcess()->end(1);
    s.app.mainQueue.advance(350ms);
    ASSERT_EQ(s.launches(), 2u);
    auto restarted = s.lastProcess();
    int checks = 0;
    // Answers at once with 503: a new check every 150 ms while under 4 s.
    for (std::chrono::milliseconds elapsed{0}; elapsed < 4s; elapsed += 150ms) {
        ASSERT_EQ(s.app.http.pendingCount(), 1u);
        ++checks;
        s.answerAndRun(503);
        EXPECT_TRUE(restarted->isRunning());
        s.app.mainQueue.advance(149ms);
        EXPECT_EQ(s.app.http.pendingCount(), 0u);
        s.app.mainQueue.advance(1ms);
    }
    EXPECT_EQ(checks, 27); // at 0, 0.15, ..., 3.9 s
    ASSERT_EQ(s.app.http.pendingCount(), 1u); // at 4.05 s
    s.answerAndRun(503);
    EXPECT_EQ(restarted->terminateCount(), 1);
    EXPECT_FALSE(restarted->isRunning());
    EXPECT_TRUE(s.restartEvents().empty());
    // Its end schedules the next restart, with the next delay.
    s.app.mainQueue.advance(699ms);
    EXPECT_EQ(s.launches(), 2u);
    s.app.mainQueue.advance(1ms);
    EXPECT_EQ(s.launches(), 3u);
    EXPECT_TRUE(s.app.dialogs.shownAlerts().empty()); // restarts fail silently
}

TEST(LocalServerRestart, FailedStartTriesAgainWithTheNextDelay) {
    ServerApp s;
    s.delegate().startLocalServer();
    s.app.processes.failure = "Permission denied";
    s.lastProcess()->end(1);
    s.app.mainQueue.advance(350ms);
    EXPECT_EQ(s.launches(), 2u);
    EXPECT_EQ(s.delegate().localServer->startupError, "Impossible de lancer le serveur interne: Permission denied");
    s.app.processes.failure.reset();
    s.app.mainQueue.advance(699ms);
    EXPECT_EQ(s.launches(), 2u);
    s.app.mainQueue.advance(1ms);
    EXPECT_EQ(s.launches(), 3u);
    EXPECT_EQ(s.delegate().localServer->startupError, std::nullopt); // cleared by the restart
    EXPECT_TRUE(s.app.dialogs.shownAlerts().empty());
}

TEST(LocalServerRestart, OnlyWhileTheApplicationIsNotQuitting) {
    struct Case {
        const char* label;
        bool shutdownRequested, saveCompleted, saveInProgress;
        bool restarted;
    };
    const Case cases[] = {
        {"running normally", false, false, false, true},
        {"page still saving before quit", false, false, true, true},
        {"quit-time save completed", false, true, false, false},
        {"final clean-up begun", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ServerApp s;
        s.delegate().startLocalServer();
        s.delegate().localServer->shutdownRequested = c.shutdownRequested;
        s.delegate().terminationWorkspaceSaveCompleted = c.saveCompleted;
        s.delegate().terminationWorkspaceSaveInProgress = c.saveInProgress;
        s.lastProcess()->end(0);
        s.app.mainQueue.advance(10s);
        EXPECT_EQ(s.launches(), c.restarted ? 2u : 1u);
        EXPECT_EQ(s.delegate().localServer->process == nullptr, !c.restarted);
    }
}

TEST(LocalServerRestart, ANewerScheduleCallsOffTheOlderOne) {
    ServerApp s;
    s.delegate().localServer->scheduleRestart(); // 350 ms
    s.delegate().localServer->scheduleRestart(); // 700 ms, replaces it
    s.app.mainQueue.advance(699ms);
    EXPECT_EQ(s.launches(), 0u);
    s.app.mainQueue.advance(1ms);
    EXPECT_EQ(s.launches(), 1u);
}

TEST(LocalServerRestart, LateAnswersAboutAReplacedProcessAreIgnored) {
    ServerApp s;
    s.delegate().startLocalServer();
    auto first = s.lastProcess();
    first->end(1);
    s.app.mainQueue.advance(350ms);
    auto second = s.lastProcess();
    ASSERT_NE(first, second);
    ASSERT_EQ(s.app.http.pendingCount(), 1u); // the health check of `second`

    // `second` dies before its check answers; `third` replaces it.
    second->end(1);
    s.app.mainQueue.advance(700ms);
    auto third = s.lastProcess();
    ASSERT_NE(second, third);
    EXPECT_EQ(s.delegate().localServer->restartAttempt, 2);

    // The old check now answers 200: it is about `second`, not the server.
    s.answerAndRun(200);
    EXPECT_TRUE(s.restartEvents().empty());
    EXPECT_EQ(s.delegate().localServer->restartAttempt, 2);
    // A late end of a replaced process changes nothing either.
    s.delegate().localServer->handleTermination(first);
    EXPECT_EQ(s.delegate().localServer->process, third);
    s.app.mainQueue.advance(10s);
    EXPECT_EQ(s.launches(), 3u);
    EXPECT_TRUE(third->isRunning());
}

TEST(LocalServerRestart, ShutdownDuringAHealthCheckSendsNoEvent) {
    ServerApp s;
    s.delegate().startLocalServer();
    s.lastProcess()->end(1);
    s.app.mainQueue.advance(350ms);
    ASSERT_EQ(s.app.http.pendingCount(), 1u);
    s.delegate().stopLocalServer();
    s.answerAndRun(200);
    EXPECT_TRUE(s.restartEvents().empty());
    EXPECT_EQ(s.delegate().localServer->restartAttempt, 1);
}

} // namespace
} // namespace tavomac

namespace tavomac {
namespace {

bool logMentions(const platform::RecordingLog& log, const std::string& text) {
    for (const auto& line : log.lines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// ---- A port held by someone else -------------------------------------------

// ---- The server recorded by another run ------------------------------------

TEST(LocalServerStaleRecord, OnlyAServerWhoseInstanceIsGoneIsEnded) {
    enum class Owner { AliveOther, Reused, Gone, ThisInstance, NotRecorded };
    const struct {
        const char* label;
        Owner owner;
        bool ended;
    } cases[] = {
        {"its instance still runs", Owner::AliveOther, false},
        {"its instance's pid now names another process", Owner::Reused, true},
        {"its instance has ended", Owner::Gone, true},
        {"recorded by this instance", Owner::ThisInstance, true},
        {"an older record without owner, its parent is this instance", Owner::NotRecorded, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ServerApp s;
        // A server that runs our script from this resource root.
        testing::writeText(s.root / LocalServerContract::ServerScript, "while :; do sleep 1; done\n");
        platform::PosixProcessLauncher launcher;
        platform::ProcessSpec serverSpec;
        serverSpec.executable = "/bin/sh";
        serverSpec.arguments = {(s.root / LocalServerContract::ServerScript).string()};
        auto server = launcher.launch(serverSpec, {});
        ASSERT_TRUE(server);
        platform::ProcessSpec ownerSpec;
        ownerSpec.executable = "/bin/sleep";
        ownerSpec.arguments = {"60"};
        auto owner = launcher.launch(ownerSpec, {});
        ASSERT_TRUE(owner);
        const auto ownerStatus = platform::processStatus(owner->processIdentifier());
        ASSERT_TRUE(ownerStatus);
        std::string record = std::to_string(server->processIdentifier());
        switch (c.owner) {
        case Owner::AliveOther:
            record += " " + std::to_string(owner->processIdentifier()) + " " + std::to_string(ownerStatus->startTime);
            break;
        case Owner::Reused:
            record += " " + std::to_string(owner->processIdentifier()) + " " +
                      std::to_string(ownerStatus->startTime + 1);
            break;
        case Owner::Gone:
            record += " " + std::to_string(owner->processIdentifier()) + " " + std::to_string(ownerStatus->startTime);
            owner->kill();
            owner->waitUntilExit();
            break;
        case Owner::ThisInstance:
            record += " " + std::to_string(::getpid()) + " " +
                      std::to_string(platform::processStatus(::getpid())->startTime);
            break;
        case Owner::NotRecorded:
            break;
        }
        const fs::path pidFile = s.app.home.runtimeDir() / "TavoMac" / LocalServerContract::PidFileName;
        testing::writeText(pidFile, record + "\n");

        s.delegate().localServer->endStaleServer(s.root);
        for (int attempt = 0; attempt < 250 && server->isRunning(); ++attempt) std::this_thread::sleep_for(20ms);
        EXPECT_EQ(!server->isRunning(), c.ended);
        EXPECT_EQ(fs::exists(pidFile), !c.ended);
        EXPECT_EQ(logMentions(s.app.log, "belongs to another running instance"), !c.ended);
        server->kill();
        server->waitUntilExit();
        owner->kill();
        owner->waitUntilExit();
    }
}

TEST(LocalServerStaleRecord, TheRecordNamesTheServerAndItsInstance) {
    ServerApp s;
    s.delegate().startLocalServer();
    const fs::path pidFile = s.app.home.runtimeDir() / "TavoMac" / LocalServerContract::PidFileName;
    std::istringstream in(testing::readText(pidFile));
    int server = 0, owner = 0;
    std::uint64_t started = 0;
    ASSERT_TRUE(in >> server >> owner >> started);
    EXPECT_EQ(server, s.lastProcess()->processIdentifier());
    EXPECT_EQ(owner, ::getpid());
    EXPECT_EQ(started, platform::processStatus(::getpid())->startTime);
    s.delegate().stopLocalServer();
    EXPECT_FALSE(fs::exists(pidFile));
}

TEST(LocalServerPortOwner, TakenPortStopsTheStartBeforeAnyLaunch) {
    ServerApp s;
    s.app.listeners->portFree = false;
    s.delegate().startLocalServer();
    EXPECT_EQ(s.launches(), 0u);
    ASSERT_TRUE(s.delegate().localServer->startupError);
    EXPECT_NE(s.delegate().localServer->startupError->find("Le port local " + s.delegate().localServer->port),
              std::string::npos);
    EXPECT_TRUE(logMentions(s.app.log, "port " + s.delegate().localServer->port));
}

TEST(LocalServerPortOwner, AStrangerOnThePortNeverGetsTheTokenAtStartUp) {
    ServerApp s;
    s.delegate().startLocalServer();
    ASSERT_EQ(s.launches(), 1u);
    s.app.listeners->listener = platform::LoopbackListener::Foreign;
    s.delegate().waitForLocalServerHealth();
    EXPECT_TRUE(s.app.http.requests().empty());
    ASSERT_EQ(s.app.dialogs.shownAlerts().size(), 1u);
    EXPECT_NE(s.app.dialogs.shownAlerts()[0].spec.informativeText.find("Le port local"), std::string::npos);
    EXPECT_TRUE(s.main->loadRequests().empty());
    EXPECT_TRUE(s.app.application.terminated());
    EXPECT_FALSE(s.lastProcess()->isRunning());
}

TEST(LocalServerPortOwner, TheMainPageLoadsOnlyFromOurOwnServer) {
    const platform::LoopbackListener listeners[] = {platform::LoopbackListener::Foreign,
                                                    platform::LoopbackListener::None};
    for (const auto listener : listeners) {
        SCOPED_TRACE(static_cast<int>(listener));
        ServerApp s;
        s.delegate().startLocalServer();
        s.delegate().waitForLocalServerHealth();
        s.answer(200);
        // The port changes hands between the healthy answer and the load.
        s.app.listeners->listener = listener;
        s.app.mainQueue.runUntilIdle();
        EXPECT_TRUE(s.main->loadRequests().empty());
        EXPECT_TRUE(logMentions(s.app.log, "not held by our server"));
        // The same once our server is gone.
        s.lastProcess()->end(1);
        s.app.mainQueue.runUntilIdle();
        s.delegate().loadMainApplicationURL();
        EXPECT_TRUE(s.main->loadRequests().empty());
        // The refusals count as failed loads: retried, then the start-up alert.
        s.app.mainQueue.advance(30s);
        EXPECT_TRUE(s.main->loadRequests().empty());
        EXPECT_FALSE(s.app.dialogs.shownAlerts().empty());
    }
}

// The fatal alert stands over the main window. Its loop runs the main queue:
// the server that ends meanwhile (a stranger holds its port) and the time
// that passes raise no second alert.
TEST(LocalServerPortOwner, OneFatalAlertOverTheMainWindowWhateverHappensWhileItIsUp) {
    ServerApp s;
    auto window = platform::HeadlessWindow::create(s.app.mainQueue);
    s.delegate().window = window;
    s.delegate().startLocalServer();
    ASSERT_EQ(s.launches(), 1u);
    s.app.listeners->listener = platform::LoopbackListener::Foreign;
    s.app.dialogs.whileModalAlertShown([&] {
        s.lastProcess()->end(1);
        s.app.mainQueue.runUntilIdle();
        s.app.mainQueue.advance(20s);
    });
    s.delegate().waitForLocalServerHealth();
    ASSERT_EQ(s.app.dialogs.shownAlerts().size(), 1u);
    EXPECT_EQ(s.app.dialogs.shownAlerts()[0].host, window);
    EXPECT_NE(s.app.dialogs.shownAlerts()[0].spec.informativeText.find("Le port local"), std::string::npos);
    EXPECT_TRUE(s.app.application.terminated());
    EXPECT_EQ(s.launches(), 1u);
}

TEST(LocalServerPortOwner, NoRequestUntilOurChildListens) {
    ServerApp s;
    s.delegate().startLocalServer();
    s.app.listeners->listener = platform::LoopbackListener::None;
    s.delegate().waitForLocalServerHealth();
    s.app.mainQueue.advance(400ms);
    EXPECT_TRUE(s.app.http.requests().empty());
    s.app.listeners->listener = platform::LoopbackListener::OwnedByProcess;
    s.app.mainQueue.advance(40ms);
    ASSERT_EQ(s.app.http.pendingCount(), 1u);
    EXPECT_EQ(s.app.http.nextPending().url, s.healthURL());
    s.answerAndRun(200);
    EXPECT_EQ(s.main->loadRequests().size(), 1u);
}

TEST(LocalServerPortOwner, AChildThatEndsDuringStartUpFailsAtOnce) {
    ServerApp s;
    s.delegate().startLocalServer();
    s.delegate().waitForLocalServerHealth();
    s.answerAndRun(0);
    s.lastProcess()->end(1);
    s.app.mainQueue.runUntilIdle();
    ASSERT_EQ(s.app.dialogs.shownAlerts().size(), 1u); // not 15 s later
    EXPECT_TRUE(s.app.application.terminated());
    s.app.mainQueue.advance(20s);
    EXPECT_EQ(s.launches(), 1u); // no restart after a failed start
    EXPECT_EQ(s.app.dialogs.shownAlerts().size(), 1u);
}

TEST(LocalServerPortOwner, RestartsAgainstAStrangerAreLoggedAndBackOff) {
    ServerApp s;
    s.delegate().startLocalServer();
    s.app.listeners->listener = platform::LoopbackListener::Foreign;
    s.lastProcess()->end(1);
    // Each restarted child finds a stranger on the port: it is ended, never
    // asked, and the delays keep growing: 5 restarts in 10 s.
    s.app.mainQueue.advance(10s);
    EXPECT_EQ(s.launches(), 6u); // the first start, then at 0.35, 1.05, 2.45, 5.25 and 9.25 s
    EXPECT_TRUE(s.app.http.requests().empty());
    EXPECT_TRUE(s.restartEvents().empty());
    EXPECT_TRUE(s.app.dialogs.shownAlerts().empty());
    EXPECT_TRUE(logMentions(s.app.log, "another program listens on port " + s.delegate().localServer->port));
}

TEST(LocalServerPortOwner, ARestartThatFindsThePortTakenIsLoggedAsWhatHappens) {
    ServerApp s;
    s.delegate().startLocalServer();
    const auto port = s.delegate().localServer->port;
    // Another program takes the port while our server is down: the restart
    // fails, the application goes on and tries again.
    s.app.listeners->portFree = false;
    s.lastProcess()->end(1);
    s.app.mainQueue.advance(350ms);
    const std::string expected = "TavoMac: local server restart 1 failed: Le port local " + port +
                                 " du serveur interne de TavoSela est occupé par un autre programme. The application "
                                 "keeps running and tries again later.";
    EXPECT_TRUE(logMentions(s.app.log, expected));
    EXPECT_FALSE(logMentions(s.app.log, "va se fermer"));
    EXPECT_TRUE(s.app.dialogs.shownAlerts().empty());
    // Once the port is free again, the next restart starts our server.
    s.app.listeners->portFree = true;
    s.app.mainQueue.advance(700ms);
    EXPECT_EQ(s.launches(), 2u);
}

TEST(LocalServerPortOwner, AServerThatAnswersThenDiesAtOnceKeepsBackingOff) {
    ServerApp s;
    s.delegate().startLocalServer();
    for (auto wait : {350ms, 700ms, 1400ms}) {
        SCOPED_TRACE(wait.count());
        s.lastProcess()->end(1);
        s.app.mainQueue.advance(wait);
        s.answerAndRun(200); // healthy for a moment
        s.app.mainQueue.advance(1s);
    }
    EXPECT_EQ(s.delegate().localServer->restartAttempt, 3);
    EXPECT_EQ(s.restartEvents().size(), 3u);
}

// ---- A gap while our server is down -----------------------------------------

// How the port stops being ours after the first page loaded, and how our
// server gets it back.
struct Gap {
    const char* label;
    std::function<void(testing::LaunchedApp&)> open;
    std::function<void(testing::LaunchedApp&)> close;
};

// Our server ends; a restart 350 ms later is healthy.
void restartHealthy(testing::LaunchedApp& l) {
    l.app.mainQueue.advance(350ms);
    ASSERT_EQ(l.app.http.pendingCount(), 1u);
    l.app.http.answerNext(platform::HttpResponse{200, {}, {}});
    l.app.mainQueue.runUntilIdle();
}

// While our server runs and listens, nobody else can bind its port: the
// port changes hands only after our server has ended.
const Gap Gaps[] = {
    // Before its end has been reported: whoever binds the port first answers.
    {"our server has ended", [](testing::LaunchedApp& l) { l.app.processes.processes.back()->end(9); },
     restartHealthy},
    {"our server has ended and a stranger took the port",
     [](testing::LaunchedApp& l) {
         l.app.processes.processes.back()->end(9);
         l.app.listeners->listener = platform::LoopbackListener::Foreign;
         l.app.listeners->portFree = false;
     },
     [](testing::LaunchedApp& l) {
         l.app.listeners->portFree = true;
         l.app.listeners->listener = platform::LoopbackListener::OwnedByProcess;
         restartHealthy(l);
     }},
    // The restarted server listens on the port, but it is ours only once it
    // has answered its health address.
    {"our restarted server has not answered yet",
     [](testing::LaunchedApp& l) {
         l.app.processes.processes.back()->end(9);
         l.app.mainQueue.advance(350ms);
         ASSERT_EQ(l.app.http.pendingCount(), 1u);
     },
     [](testing::LaunchedApp& l) {
         l.app.http.answerNext(platform::HttpResponse{200, {}, {}});
         l.app.mainQueue.runUntilIdle();
     }},
};

std::size_t scriptsMentioning(const std::shared_ptr<platform::HeadlessWebView>& view, const std::string& text) {
    std::size_t count = 0;
    for (const auto& script : view->evaluatedScripts())
        if (script.find(text) != std::string::npos) ++count;
    return count;
}

TEST(LocalServerGap, OurOriginLoadsInNoFrameAndTheBridgeAnswersNoPageUntilOurServerIsBack) {
    for (const auto& gap : Gaps) {
        SCOPED_TRACE(gap.label);
        testing::LaunchedApp l;
        l.launchAndLoad();
        l.app.mainQueue.runUntilIdle();
        auto main = l.mainView();
        const std::string page = *l.delegate().mainApplicationURL;
        const std::string frame = *localServerOrigin(l.delegate().localServer->port) + "/?window=board";
        l.app.clipboard.setPlainText("notes");
        auto readClipboard = [&](const std::string& requestId) {
            ASSERT_TRUE(main->postMessage("nativeWindow", {{"action", "readClipboard"}, {"requestId", requestId}}));
            l.app.mainQueue.runUntilIdle();
        };
        ASSERT_TRUE(main->requestNavigation({page, true, false}));

        gap.open(l);
        // A reload of the main page, any load of our origin in a frame, and
        // our page's requests: all refused.
        EXPECT_FALSE(main->requestNavigation({page, true, false}));
        EXPECT_FALSE(main->requestNavigation({page, true, true}));
        EXPECT_FALSE(main->requestNavigation({frame, false, false}));
        EXPECT_TRUE(main->requestNavigation({"https://example.org/embed", false, false}));
        readClipboard("in-the-gap");
        EXPECT_EQ(scriptsMentioning(main, "in-the-gap"), 0u);
        EXPECT_TRUE(logMentions(l.app.log, "navigation to http://127.0.0.1:" + l.delegate().localServer->port +
                                               " refused: the local server port"));
        EXPECT_TRUE(logMentions(l.app.log, "script message dropped: top frame of http://127.0.0.1:"));

        gap.close(l);
        EXPECT_TRUE(main->requestNavigation({page, true, false}));
        EXPECT_TRUE(main->requestNavigation({frame, false, false}));
        readClipboard("after-the-gap");
        EXPECT_EQ(scriptsMentioning(main, "after-the-gap"), 1u);
    }
}

// Whether the port is ours is decided when our server's state changes:
// the page's messages, its navigations and the pages loaded later ask that
// answer and read no socket table. Before the first healthy answer the
// port is not ours, though our child already listens there.
TEST(LocalServerPortOwner, MessagesNavigationsAndLoadsReadNoSocketTable) {
    testing::LaunchedApp l;
    l.launch();
    ASSERT_EQ(l.app.http.pendingCount(), 1u);
    auto main = l.mainView();
    const std::string origin = *localServerOrigin(l.delegate().localServer->port);
    EXPECT_FALSE(main->requestNavigation({origin + "/", true, false}));

    l.serverAnswers();
    main->finishNavigation();
    l.app.mainQueue.runUntilIdle();
    const std::string page = *l.delegate().mainApplicationURL;
    l.app.clipboard.setPlainText("notes");
    const int reads = l.app.listeners->reads;
    constexpr int Messages = 50;
    for (int n = 0; n < Messages; ++n) {
        ASSERT_TRUE(main->postMessage("nativeWindow",
                                      {{"action", "readClipboard"}, {"requestId", "read-" + std::to_string(n)}}));
        EXPECT_TRUE(main->requestNavigation({page, true, false}));
        EXPECT_TRUE(main->requestNavigation({origin + "/?window=board", false, false}));
    }
    ASSERT_TRUE(main->postMessage("nativeWindow", "openSpectatorWindow"));
    l.app.mainQueue.runUntilIdle();
    EXPECT_EQ(scriptsMentioning(main, "read-"), static_cast<std::size_t>(Messages));
    auto spectator = std::dynamic_pointer_cast<platform::HeadlessWebView>(l.delegate().spectatorWebView);
    ASSERT_TRUE(spectator);
    EXPECT_EQ(spectator->loadRequests().size(), 1u);
    EXPECT_EQ(l.app.listeners->reads, reads);
}

TEST(LocalServerGap, AuxiliaryPagesRefusedInAGapLoadOnceOurServerHoldsThePortAgain) {
    testing::LaunchedApp l;
    l.launchAndLoad();
    l.app.mainQueue.runUntilIdle();
    auto main = l.mainView();
    // The page asks for the windows; before their turn comes our server has
    // ended and a stranger has taken the port.
    for (const char* command : {"openSpectatorWindow", "openDetachedBoard", "openTavoMediaWindow"})
        ASSERT_TRUE(main->postMessage("nativeWindow", command));
    ASSERT_TRUE(
        main->postMessage("nativeWindow", {{"action", "openPositionLearningWindow"}, {"payload", {{"set", 1}}}}));
    l.app.processes.processes.back()->end(9);
    l.app.listeners->listener = platform::LoopbackListener::Foreign;
    l.app.listeners->portFree = false;
    l.app.mainQueue.runUntilIdle();
    const struct {
        const char* path;
        WebViewRef AppDelegate::*view;
    } windows[] = {
        {"/?window=spectator", &AppDelegate::spectatorWebView},
        {"/?window=board", &AppDelegate::detachedBoardWebView},
        {"/?window=tavomedia", &AppDelegate::tavoMediaWebView},
        {"/?window=positionlearning", &AppDelegate::positionLearningWebView},
    };
    std::vector<std::shared_ptr<platform::HeadlessWebView>> views;
    for (const auto& w : windows) {
        views.push_back(std::dynamic_pointer_cast<platform::HeadlessWebView>(l.delegate().*w.view));
        ASSERT_TRUE(views.back()) << w.path;
        EXPECT_TRUE(views.back()->loadRequests().empty()) << w.path;
    }
    // The first restart meets the stranger; the media window is closed meanwhile.
    l.app.mainQueue.advance(350ms);
    EXPECT_EQ(l.app.processes.specs.size(), 1u);
    l.delegate().tavoMediaWindow->close();
    l.app.mainQueue.runUntilIdle();
    for (const auto& view : views) EXPECT_TRUE(view->loadRequests().empty());

    // The stranger leaves: the next restart is ours and healthy.
    l.app.listeners->portFree = true;
    l.app.listeners->listener = platform::LoopbackListener::OwnedByProcess;
    l.app.mainQueue.advance(700ms);
    ASSERT_EQ(l.app.processes.specs.size(), 2u);
    ASSERT_EQ(l.app.http.pendingCount(), 1u);
    for (const auto& view : views) EXPECT_TRUE(view->loadRequests().empty()); // not before the healthy answer
    l.app.http.answerNext(platform::HttpResponse{200, {}, {}});
    l.app.mainQueue.runUntilIdle();
    for (std::size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(windows[i].path);
        if (windows[i].view == &AppDelegate::tavoMediaWebView) {
            EXPECT_TRUE(views[i]->loadRequests().empty()); // its window is gone
            continue;
        }
        ASSERT_EQ(views[i]->loadRequests().size(), 1u);
        EXPECT_EQ(views[i]->loadRequests()[0].url,
                  *localServerOrigin(l.delegate().localServer->port) + windows[i].path);
    }
    // Once only: a later healthy restart loads nothing again.
    l.app.mainQueue.advance(5s); // stable: the restart delays start over
    l.app.processes.processes.back()->end(9);
    restartHealthy(l);
    for (std::size_t i = 0; i < views.size(); ++i) EXPECT_LE(views[i]->loadRequests().size(), 1u);
}

TEST(LocalServerPortOwner, AFatalStartEndsWithAFailureStatus) {
    {
        SCOPED_TRACE("the port is taken");
        testing::LaunchedApp l;
        l.app.listeners->portFree = false;
        EXPECT_EQ(l.app.application.run(), 1);
        ASSERT_EQ(l.app.dialogs.shownAlerts().size(), 1u);
        EXPECT_NE(l.app.dialogs.shownAlerts()[0].spec.informativeText.find("Le port local"), std::string::npos);
        EXPECT_TRUE(l.app.application.terminated());
    }
    {
        SCOPED_TRACE("a normal start");
        testing::LaunchedApp l;
        EXPECT_EQ(l.app.application.run(), 0);
        EXPECT_TRUE(l.app.dialogs.shownAlerts().empty());
    }
}

} // namespace
} // namespace tavomac
