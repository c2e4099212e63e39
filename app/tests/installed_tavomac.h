// The installed program for the desktop tests: `cmake --install` into a
// throw-away prefix, the fixture server as its local server, a page of the
// test's own in the resource folder, a home of its own, and TavoMac started
// as a user would start it. The pages report to the fixture server and run
// the snippets the test posts to it ({ target, code }, target being the
// page's "window" parameter or "main").
#pragma once

#include "app/platform/curl_http_client.h"
#include "app/platform/process.h"
#include "app/tests/fixture_server.h"
#include "app/tests/test_support.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace tavomac::testing {

// The start of a test page: its role, report(kind, value), post(body), and
// the loop that runs the test's snippets addressed to it.
inline constexpr const char* InstalledPageHarness = R"JS(
const role = new URLSearchParams(location.search).get('window') || 'main';
const report = (kind, value) =>
  fetch('/__fixture/report', { method: 'POST', body: JSON.stringify({ kind, role, value: value === undefined ? null : value }) });
const post = (body) => window.webkit.messageHandlers.nativeWindow.postMessage(body);
const AsyncFunction = (async () => {}).constructor;
// One pass at a time, each command once and in order: a command that awaits
// holds back the ones after it (an interval could start a second pass that
// runs the same command again and skips the next one).
let commandsSeen = 0;
const runCommands = async () => {
  try {
    const list = await (await fetch('/__fixture/commands', { cache: 'no-store' })).json();
    while (commandsSeen < list.length) {
      const command = list[commandsSeen++];
      if (command.target !== role) continue;
      try { await (new AsyncFunction(command.code))(); } catch (e) { report('error', String(e)); }
    }
  } catch (e) {}
  setTimeout(runCommands, 100);
};
runCommands();
)JS";

struct InstalledTavoMac {
    TempFolder folder;
    std::filesystem::path prefix = folder / "prefix";
    std::filesystem::path resources = prefix / "Resources" / "app";
    std::filesystem::path home = folder / "home";
    int port = freeLoopbackPort();
    std::string origin = "http://127.0.0.1:" + std::to_string(port);
    platform::CurlHttpClient http;
    std::map<std::string, std::string> environment;
    std::shared_ptr<platform::Process> app;
    std::shared_ptr<std::string> output = std::make_shared<std::string>();
    std::shared_ptr<std::mutex> outputLock = std::make_shared<std::mutex>();

    // Installs the program and lays out the resource folder with `page`.
    // Empty text on success, else what went wrong.
    std::string install(const std::string& page) {
        auto run = runProgram(TAVOMAC_CMAKE_COMMAND, {"--install", TAVOMAC_BUILD_DIR, "--prefix", prefix.string(),
                                                      "--component", "TavoMac"});
        if (run.status != 0) return run.out + run.err;
        std::filesystem::create_directories(resources);
        std::filesystem::copy_file(fixturesFolder() / "local_server" / "lichess-local-server.mjs",
                                   resources / "lichess-local-server.mjs");
        writeText(resources / "orrin-chess-course-zentro.html", page);
        environment = platform::currentEnvironment();
        environment["HOME"] = home.string();
        environment["XDG_CONFIG_HOME"] = (home / "config").string();
        environment["XDG_DATA_HOME"] = (home / "data").string();
        environment["XDG_CACHE_HOME"] = (home / "cache").string();
        environment["TAVOMAC_TEST_PORT"] = std::to_string(port);
        return {};
    }

    std::filesystem::path binary() const { return prefix / "bin" / "TavoMac"; }

    // Starts a TavoMac process with `arguments` in `workingDirectory`.
    std::shared_ptr<platform::Process> start(const std::vector<std::string>& arguments = {},
                                             const std::optional<std::string>& workingDirectory = std::nullopt) {
        platform::ProcessHandlers handlers;
        handlers.onStandardOutput = [output = output, lock = outputLock](std::string_view chunk) {
            std::lock_guard guard(*lock);
            output->append(chunk);
        };
        platform::ProcessSpec spec;
        spec.executable = binary().string();
        spec.arguments = arguments;
        spec.workingDirectory = workingDirectory;
        spec.environment = environment;
        spec.standardInput = platform::StreamMode::Null;
        spec.standardOutput = platform::StreamMode::Pipe;
        spec.mergeStandardErrorIntoOutput = true;
        spec.endWithParent = true;
        platform::PosixProcessLauncher launcher;
        std::string error;
        auto process = launcher.launch(spec, handlers, &error);
        if (!process) {
            std::lock_guard guard(*outputLock);
            output->append("cannot start TavoMac: " + error + "\n");
        }
        return process;
    }

    bool launch(const std::vector<std::string>& arguments = {}) {
        app = start(arguments);
        return app != nullptr;
    }

    std::string programOutput() const {
        std::lock_guard guard(*outputLock);
        return *output;
    }

    nlohmann::json reports() {
        auto response = fetch(http, {origin + "/__fixture/reports", std::chrono::seconds(2), true, {}});
        auto parsed = nlohmann::json::parse(response.body, nullptr, false);
        return parsed.is_array() ? parsed : nlohmann::json::array();
    }

    // The values reported with `kind` by the page of `role`, in order.
    std::vector<nlohmann::json> reported(const std::string& kind, const std::string& role = "main") {
        std::vector<nlohmann::json> values;
        for (const auto& report : reports())
            if (report.value("kind", "") == kind && report.value("role", "") == role) values.push_back(report["value"]);
        return values;
    }

    // Asks the page of `role` to run `code` (the body of an async function).
    // The limit is generous: a command given up on by a busy machine would
    // be lost without a word.
    void command(const std::string& role, const std::string& code) {
        platform::HttpRequest request{origin + "/__fixture/command", std::chrono::seconds(15), true, {}};
        request.method = "POST";
        request.body = nlohmann::json{{"target", role}, {"code", code}}.dump();
        fetch(http, request);
    }

    // Waits for `done`, polling, while the program runs.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || !app || !app->isRunning()) return done();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return true;
    }

    // Waits until the page of `role` has reported `kind` at least `count` times.
    bool waitForReport(const std::string& kind, const std::string& role = "main", std::size_t count = 1,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return waitFor([&] { return reported(kind, role).size() >= count; }, limit);
    }

    // Ends the program: asks it to quit, and kills it if it does not. The
    // page's save before a quit may take 4 s, and the end of a sanitized
    // program on a machine running other tests many more.
    int stop(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        if (!app) return -1;
        if (app->isRunning()) ::kill(app->processIdentifier(), SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (app->isRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (app->isRunning()) app->kill();
        app->waitUntilExit();
        return app->terminationStatus();
    }

    ~InstalledTavoMac() {
        if (app && app->isRunning()) stop();
    }
};

} // namespace tavomac::testing
