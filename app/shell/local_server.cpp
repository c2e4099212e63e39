// The local server's life: found, started, polled until healthy, restarted
// with growing delays when it ends on its own. Everything here runs on the
// main queue; process ends and HTTP answers arrive on other threads and hop
// there, holding the delegate (and the process) weakly, so that an answer
// about a process that has since been replaced changes nothing.
#include "app/shell/local_server.h"

#include "app/platform/paths.h"
#include "app/platform/process.h"
#include "app/base/regular_files.h"
#include "app/platform/settings_store.h"
#include "app/platform/url.h"
#include "app/shell/app_delegate.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tavomac {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

namespace Contract = LocalServerContract;

// French texts of the start-up failures.
constexpr const char* NoResourcesError = "Ressources introuvables dans l'application.";
constexpr const char* NoPageError = "La page de TavoSela est absente des ressources de l'application.";
constexpr const char* LaunchErrorPrefix = "Impossible de lancer le serveur interne: ";
constexpr const char* NoHealthAddressError = "Le serveur interne sécurisé de TavoSela n’a pas pu être préparé.";
using Contract::NoHealthyAnswerError;

// The port is predictable, so another local program may hold it: the
// application then neither hands it the token nor shows its pages.
std::string portTakenError(const std::string& port) {
    return "Le port local " + port +
           " du serveur interne de TavoSela est occupé par un autre programme. L’application va se fermer "
           "proprement ; relance-la ensuite.";
}

constexpr int HttpOk = 200;

bool isPortNumber(const std::string& port) {
    return localServerPortNumber(port).has_value();
}

std::optional<fs::path> serverPidFile() {
    auto folder = platform::userRuntimeFolder();
    if (!folder) return std::nullopt;
    return *folder / Contract::PidFileName;
}

} // namespace

// ---- Finding the resources and the runtime -------------------------------

std::optional<fs::path> firstResourceRoot(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates) {
        std::error_code ec;
        if (fs::exists(candidate / Contract::ServerScript, ec)) return candidate;
    }
    return std::nullopt;
}

bool isExecutableFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

NodeRuntime findNodeRuntime(const std::optional<fs::path>& resourceRoot, const std::vector<fs::path>& systemPaths) {
    if (resourceRoot) {
        const auto shipped = *resourceRoot / Contract::RuntimeFolder / Contract::RuntimeName;
        if (isExecutableFile(shipped)) return {shipped.string(), false};
    }
    for (const auto& path : systemPaths)
        if (isExecutableFile(path)) return {path.string(), false};
    return {Contract::EnvRunner, true};
}

// ---- What the server is given --------------------------------------------

std::map<std::string, std::string> localServerEnvironment(std::map<std::string, std::string> inherited,
                                                          const std::string& port, const fs::path& resourceRoot,
                                                          const std::string& sessionToken) {
    inherited[Contract::PortVariable] = port;
    inherited[Contract::EngineDirectoryVariable] = resourceRoot.string();
    inherited[Contract::SessionTokenVariable] = sessionToken;
    return inherited;
}

platform::ProcessSpec localServerProcessSpec(const NodeRuntime& runtime, const fs::path& resourceRoot,
                                             std::map<std::string, std::string> environment) {
    platform::ProcessSpec spec;
    spec.executable = runtime.path;
    if (runtime.runsThroughEnv) spec.arguments.push_back(Contract::RuntimeName);
    spec.arguments.push_back((resourceRoot / Contract::ServerScript).string());
    spec.workingDirectory = resourceRoot.string();
    spec.environment = std::move(environment);
    spec.standardInput = platform::StreamMode::Inherit;
    spec.standardOutput = platform::StreamMode::Pipe;
    spec.mergeStandardErrorIntoOutput = true;
    return spec;
}

// ---- Addresses -------------------------------------------------------------

std::optional<int> localServerPortNumber(const std::string& port) {
    if (port.empty() || port.size() > 5 || port[0] == '0') return std::nullopt;
    unsigned value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<std::string> localServerOrigin(const std::string& port) {
    if (!isPortNumber(port)) return std::nullopt;
    auto url = platform::buildURL("http", Contract::Host, port, "/");
    if (!url) return std::nullopt;
    if (!url->empty() && url->back() == '/') url->pop_back();
    return url;
}

std::optional<std::string> localServerHealthURL(const std::string& port, const std::string& sessionToken) {
    if (!isPortNumber(port)) return std::nullopt;
    return platform::buildURL("http", Contract::Host, port, Contract::HealthPath,
                              {{Contract::SessionQueryItem, sessionToken}});
}

std::optional<std::string> mainPageURL(const std::string& port, const std::string& sessionToken,
                                       std::chrono::system_clock::time_point now) {
    if (!isPortNumber(port)) return std::nullopt;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return platform::buildURL("http", Contract::Host, port, "/",
                              {{"build", Contract::BuildPrefix + std::to_string(seconds)},
                               {"platform", Contract::PlatformName},
                               {Contract::SessionQueryItem, sessionToken}});
}

bool isLocalServerPageURL(const std::string& url, const std::string& port) {
    // Parsed as a browser would: "http://127.0.0.1:28000@elsewhere/",
    // ":280001", "127.0.0.1." and "[::ffff:127.0.0.1]" all name other servers.
    if (!isPortNumber(port)) return false;
    const auto parts = platform::parseURL(url);
    return parts && parts->scheme == "http" && !parts->hasUserInfo && parts->host == Contract::Host &&
           parts->port == port;
}

std::string originForLog(const std::string& url) {
    if (url.empty()) return "(no address)";
    const auto parts = platform::parseURL(url);
    if (!parts) return "(not an address)";
    std::string out = parts->scheme + "://" + parts->host + (parts->port ? ":" + *parts->port : "");
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '?';
    constexpr std::size_t MaximumLength = 120;
    if (out.size() > MaximumLength) out = out.substr(0, MaximumLength) + "...";
    return out;
}

// ---- A server left by an earlier run ---------------------------------------

bool isLocalServerCommandLine(const std::vector<std::string>& arguments, const fs::path& resourceRoot) {
    // node <script>, or env node <script> before env has replaced itself.
    const std::string script = (resourceRoot / Contract::ServerScript).string();
    for (std::size_t index = 1; index < arguments.size() && index <= 2; ++index)
        if (arguments[index] == script) return true;
    return false;
}

// ---- Restarts ----------------------------------------------------------------

std::chrono::milliseconds serverRestartDelay(int attempt) {
    const int doublings = std::clamp(attempt, 0, 4);
    return std::min(std::chrono::milliseconds(350 << doublings), std::chrono::milliseconds(4000));
}

// ---- The AppDelegate's operations -----------------------------------------

std::optional<fs::path> AppDelegate::appResourceRootURL() const {
    std::vector<fs::path> candidates;
    if (auto resources = services.bundle.resourceFolder()) candidates.push_back(*resources / Contract::ResourceFolderName);
    if (auto bundle = services.bundle.bundleFolder())
        candidates.push_back(*bundle / "Contents" / "Resources" / Contract::ResourceFolderName);
    if (auto executable = services.bundle.executablePath())
        candidates.push_back(executable->parent_path().parent_path() / "Resources" / Contract::ResourceFolderName);
    return firstResourceRoot(candidates);
}

NodeRuntime AppDelegate::nodeRuntimeExecutable() const {
    return findNodeRuntime(appResourceRootURL(),
                           std::vector<fs::path>(Contract::SystemRuntimePaths.begin(), Contract::SystemRuntimePaths.end()));
}

void AppDelegate::startLocalServer() {
    if (serverShutdownRequested) return;
    if (serverProcess && serverProcess->isRunning()) return;
    const auto root = appResourceRootURL();
    if (!root) {
        startupError = NoResourcesError;
        return;
    }
    std::error_code ec;
    if (!fs::exists(*root / Contract::PageFile, ec)) {
        startupError = NoPageError;
        return;
    }
    endStaleLocalServer(*root);
    // A port held by anyone else is never asked anything.
    if (const auto number = localServerPortNumber(port); number && !loopbackListeners->isPortFree(*number)) {
        services.log.write("TavoMac: local server port " + port + " is already in use by another program");
        startupError = portTakenError(port);
        return;
    }
    auto spec = localServerProcessSpec(
        nodeRuntimeExecutable(), *root,
        localServerEnvironment(platform::currentEnvironment(), port, *root, localSessionTokenHex()));
    // The server ends with the application, even when the application is
    // killed (its launching thread is the main thread).
    spec.endWithParent = true;

    auto logPipe = std::make_shared<ServerLogPipe>();
    platform::ProcessHandlers handlers;
    // Read and dropped: the server's output is never shown or kept.
    handlers.onStandardOutput = [logPipe](std::string_view) {};
    // The process object is known only after the launch; the hop reads it on
    // the main queue, where it has been set by then.
    auto ended = std::make_shared<std::weak_ptr<platform::Process>>();
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    platform::MainQueue& mainQueue = services.mainQueue;
    handlers.onTermination = [weakSelf, ended, &mainQueue](int, platform::TerminationReason) {
        mainQueue.async([weakSelf, ended] {
            if (auto self = weakSelf.lock()) self->handleServerTermination(ended->lock());
        });
    };

    std::string error;
    auto process = services.processes.launch(spec, std::move(handlers), &error);
    if (!process) {
        logPipe->removeReadHandler();
        startupError = LaunchErrorPrefix + error;
        return;
    }
    *ended = process;
    serverLogPipe = std::move(logPipe);
    serverProcess = std::move(process);
    recordServerPid(serverProcess->processIdentifier());
}

namespace {

// What the pid file says: the server's pid, then (since owners are
// recorded) the pid and start time of the instance that started it.
struct ServerPidRecord {
    int pid = 0;
    std::optional<int> ownerPid;
    std::optional<std::uint64_t> ownerStartTime;
};

std::optional<ServerPidRecord> readServerPidRecord(const fs::path& file) {
    const auto read = readRegularFile(file, 4096);
    if (!read.ok()) return std::nullopt;
    std::istringstream in(read.bytes);
    ServerPidRecord record;
    if (!(in >> record.pid) || record.pid <= 0) return std::nullopt;
    int owner = 0;
    std::uint64_t started = 0;
    if (in >> owner >> started && owner > 0) {
        record.ownerPid = owner;
        record.ownerStartTime = started;
    }
    return record;
}

// Whether the instance that started the recorded server still runs, other
// than this one: then the server is its own, not a stale one. A record of
// an older version names no owner: the server's parent, when it is still a
// process of our program, is that instance.
bool ownedByAnotherLiveInstance(const ServerPidRecord& record) {
    const int self = static_cast<int>(::getpid());
    if (record.ownerPid) {
        if (*record.ownerPid == self) return false;
        const auto owner = platform::processStatus(*record.ownerPid);
        return owner && owner->startTime == *record.ownerStartTime;
    }
    const auto server = platform::processStatus(record.pid);
    if (!server || server->parent <= 1 || server->parent == self) return false;
    const auto ours = platform::processExecutable(self);
    const auto parents = platform::processExecutable(server->parent);
    return ours && parents && *ours == *parents;
}

// Stops what watched the server that is going away: the reading of its log
// and the pending check that it stayed up.
void stopWatchingServer(std::shared_ptr<ServerLogPipe>& logPipe, std::shared_ptr<DelayedWork>& stableCheck) {
    if (logPipe) {
        logPipe->removeReadHandler();
        logPipe.reset();
    }
    if (stableCheck) {
        stableCheck->cancelled = true;
        stableCheck.reset();
    }
}

} // namespace

void AppDelegate::endStaleLocalServer(const fs::path& resourceRoot) {
    const auto file = serverPidFile();
    if (!file) return;
    const auto record = readServerPidRecord(*file);
    if (!record) return;
    const int pid = record->pid;
    if (ownedByAnotherLiveInstance(*record)) {
        services.log.write("TavoMac: the recorded local server (pid " + std::to_string(pid) +
                           ") belongs to another running instance and is left alone");
        return;
    }
    // Only a process of this user that still runs our server script: the pid
    // may have been reused by anything since.
    const auto arguments = platform::processArguments(pid);
    if (arguments && isLocalServerCommandLine(*arguments, resourceRoot)) {
        const bool ended = platform::endProcess(pid, Contract::StaleServerGrace);
        services.log.write("TavoMac: local server left by an earlier run (pid " + std::to_string(pid) + ") " +
                           (ended ? "ended" : "could not be ended"));
    }
    std::error_code ec;
    fs::remove(*file, ec);
}

void AppDelegate::recordServerPid(int pid) {
    const auto file = serverPidFile();
    if (!file) return;
    // The owner beside the server: another instance tells a live server of
    // ours from one left behind.
    std::string text = std::to_string(pid);
    const int self = static_cast<int>(::getpid());
    if (const auto status = platform::processStatus(self))
        text += " " + std::to_string(self) + " " + std::to_string(status->startTime);
    if (auto error = platform::writeFileAtomically(*file, text + "\n", 0600); !error.empty())
        services.log.write("TavoMac: cannot record the local server's pid: " + error);
}

void AppDelegate::forgetServerPid(int pid) {
    const auto file = serverPidFile();
    if (!file) return;
    const auto record = readServerPidRecord(*file);
    if (!record || record->pid != pid) return; // a newer server's record stays
    std::error_code ec;
    fs::remove(*file, ec);
}

platform::LoopbackListener AppDelegate::serverListener(const std::shared_ptr<platform::Process>& process) const {
    const auto number = localServerPortNumber(port);
    if (!number || !process) return platform::LoopbackListener::Foreign;
    return loopbackListeners->listenerOf(*number, process->processIdentifier());
}

bool AppDelegate::pageServerIsOurOwn(const std::string& page) {
    // A page is given the bridge: it comes from our own child or not at all,
    // never from whoever holds the port (one that took it while our server
    // was down, for instance).
    if (serverProcess && serverProcess->isRunning() &&
        serverListener(serverProcess) == platform::LoopbackListener::OwnedByProcess)
        return true;
    services.log.write("TavoMac: the " + page + " page is not loaded: the local server port " + port +
                       " is not held by our server");
    return false;
}

void AppDelegate::waitForLocalServerHealth() {
    const auto start = services.clock.monotonicNow();
    const auto healthURL = localServerHealthURL(port, localSessionTokenHex());
    if (!healthURL) {
        presentFatalStartupError(NoHealthAddressError);
        return;
    }
    startupHealthPending = true;
    pollServerHealthAtStartup(*healthURL, start, Contract::StartupHealthBudget);
}

void AppDelegate::pollServerHealthAtStartup(const std::string& healthURL, std::chrono::nanoseconds startTime,
                                            std::chrono::milliseconds budget) {
    if (serverShutdownRequested) return;
    // The token goes only to a listener that is our own child. Until the
    // child listens the poll counts as unanswered; a stranger on the port is
    // fatal, and a child that has ended is a failure at once.
    if (!serverProcess || !serverProcess->isRunning()) {
        services.log.write("TavoMac: the local server ended during start-up");
        presentFatalStartupError(NoHealthyAnswerError);
        return;
    }
    switch (serverListener(serverProcess)) {
    case platform::LoopbackListener::Foreign:
        services.log.write("TavoMac: another program listens on the local server port " + port +
                           "; its health address is not asked");
        presentFatalStartupError(portTakenError(port));
        return;
    case platform::LoopbackListener::None:
        handleStartupHealthReply(0, startTime, healthURL, budget);
        return;
    case platform::LoopbackListener::OwnedByProcess:
        break;
    }
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    platform::MainQueue& mainQueue = services.mainQueue;
    services.http.send(platform::HttpRequest{healthURL, Contract::StartupHealthTimeout, /*ignoreCaches=*/true, {}},
                       [weakSelf, &mainQueue, healthURL, startTime, budget](const platform::HttpResponse& response) {
                           mainQueue.async([weakSelf, status = response.status, healthURL, startTime, budget] {
                               if (auto self = weakSelf.lock())
                                   self->handleStartupHealthReply(status, startTime, healthURL, budget);
                           });
                       });
}

void AppDelegate::handleStartupHealthReply(int status, std::chrono::nanoseconds startTime,
                                           const std::string& healthURL, std::chrono::milliseconds budget) {
    // Once the server has been stopped for good (a fatal error, the quit),
    // a late answer must neither load the page nor raise a second alert.
    if (serverShutdownRequested || !startupHealthPending) return;
    if (status == HttpOk) {
        startupHealthPending = false;
        loadMainApplication();
        return;
    }
    if (services.clock.monotonicNow() - startTime > budget) {
        presentFatalStartupError(NoHealthyAnswerError);
        return;
    }
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    services.mainQueue.asyncAfter(Contract::StartupHealthInterval, [weakSelf, healthURL, startTime, budget] {
        if (auto self = weakSelf.lock()) self->pollServerHealthAtStartup(healthURL, startTime, budget);
    });
}

void AppDelegate::loadMainApplication() {
    auto url = mainPageURL(port, localSessionTokenHex(), services.clock.wallNow());
    if (!url) return;
    mainApplicationURL = *url;
    loadMainApplicationURL();
}

void AppDelegate::loadMainApplicationURL() {
    if (!mainApplicationURL || !webView) return;
    if (!pageServerIsOurOwn("main")) {
        // Counted as a failed load: later attempts find our server again, or
        // end in the start-up alert.
        if (!mainNavigationFinished) retryInitialPageLoad();
        return;
    }
    webView->load(platform::URLLoadRequest{*mainApplicationURL, /*ignoreCaches=*/true, Contract::PageLoadTimeout});
}

void AppDelegate::handleServerTermination(const std::shared_ptr<platform::Process>& process) {
    if (!process || process != serverProcess) return; // a replaced process
    serverProcess.reset();
    forgetServerPid(process->processIdentifier());
    stopWatchingServer(serverLogPipe, serverStableWorkItem);
    if (serverShutdownRequested || terminationWorkspaceSaveCompleted) return;
    // A server that ends before it ever answered at start-up is a failed
    // start now, not after the whole start-up budget.
    if (startupHealthPending) {
        services.log.write("TavoMac: the local server ended during start-up");
        presentFatalStartupError(NoHealthyAnswerError);
        return;
    }
    services.log.write("TavoMac: the local server ended; restart " + std::to_string(serverRestartAttempt + 1) +
                       " scheduled");
    scheduleServerRestart();
}

void AppDelegate::scheduleServerRestart() {
    if (serverShutdownRequested || terminationWorkspaceSaveCompleted) return;
    if (serverRestartWorkItem) serverRestartWorkItem->cancelled = true;
    const auto delay = serverRestartDelay(serverRestartAttempt);
    ++serverRestartAttempt;
    auto item = std::make_shared<DelayedWork>();
    serverRestartWorkItem = item;
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    services.mainQueue.asyncAfter(delay, [weakSelf, item] {
        if (item->cancelled) return;
        if (auto self = weakSelf.lock()) self->performServerRestart();
    });
}

void AppDelegate::performServerRestart() {
    if (serverShutdownRequested || terminationWorkspaceSaveCompleted) return;
    startupError.reset();
    startLocalServer(); // a failure here raises no alert
    if (serverProcess && serverProcess->isRunning()) {
        checkRestartedServerHealth(serverProcess, services.clock.monotonicNow());
    } else {
        services.log.write("TavoMac: local server restart " + std::to_string(serverRestartAttempt) +
                           " failed: " + startupError.value_or("the server ended at once"));
        scheduleServerRestart();
    }
}

void AppDelegate::checkRestartedServerHealth(const std::shared_ptr<platform::Process>& process,
                                             std::chrono::nanoseconds startTime) {
    if (serverShutdownRequested || terminationWorkspaceSaveCompleted) return;
    if (!process || serverProcess != process || !process->isRunning()) return;
    const auto healthURL = localServerHealthURL(port, localSessionTokenHex());
    if (!healthURL) return;
    // As at start-up, the token goes to our own child only.
    switch (serverListener(process)) {
    case platform::LoopbackListener::Foreign:
        services.log.write("TavoMac: local server restart " + std::to_string(serverRestartAttempt) +
                           " failed: another program listens on port " + port);
        process->terminate(); // its end schedules the next attempt
        return;
    case platform::LoopbackListener::None:
        handleRestartHealthReply(process, 0, startTime);
        return;
    case platform::LoopbackListener::OwnedByProcess:
        break;
    }
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    std::weak_ptr<platform::Process> weakProcess = process;
    platform::MainQueue& mainQueue = services.mainQueue;
    services.http.send(platform::HttpRequest{*healthURL, Contract::RestartHealthTimeout, /*ignoreCaches=*/true, {}},
                       [weakSelf, weakProcess, &mainQueue, startTime](const platform::HttpResponse& response) {
                           mainQueue.async([weakSelf, weakProcess, status = response.status, startTime] {
                               auto self = weakSelf.lock();
                               auto process = weakProcess.lock();
                               if (self && process) self->handleRestartHealthReply(process, status, startTime);
                           });
                       });
}

void AppDelegate::handleRestartHealthReply(const std::shared_ptr<platform::Process>& process, int status,
                                           std::chrono::nanoseconds startTime) {
    if (serverShutdownRequested) return;
    if (!process || serverProcess != process || !process->isRunning()) return;
    if (status == HttpOk) {
        serverRestartWorkItem.reset();
        if (webView) webView->evaluateJavaScript(Contract::RestartedEventScript);
        scheduleServerStabilityCheck(process);
        return;
    }
    if (services.clock.monotonicNow() - startTime < Contract::RestartHealthBudget) {
        std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
        std::weak_ptr<platform::Process> weakProcess = process;
        services.mainQueue.asyncAfter(Contract::RestartHealthInterval, [weakSelf, weakProcess, startTime] {
            auto self = weakSelf.lock();
            auto process = weakProcess.lock();
            if (self && process) self->checkRestartedServerHealth(process, startTime);
        });
        return;
    }
    // Up but never healthy: end it; its end schedules the next restart.
    services.log.write("TavoMac: local server restart " + std::to_string(serverRestartAttempt) +
                       " failed: no healthy answer");
    process->terminate();
}

void AppDelegate::scheduleServerStabilityCheck(const std::shared_ptr<platform::Process>& process) {
    // The delays start over only for a server of ours that stays up: one
    // that answers and then dies at once keeps backing off.
    if (serverStableWorkItem) serverStableWorkItem->cancelled = true;
    auto item = std::make_shared<DelayedWork>();
    serverStableWorkItem = item;
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    std::weak_ptr<platform::Process> weakProcess = process;
    services.mainQueue.asyncAfter(Contract::StableServerPeriod, [weakSelf, weakProcess, item] {
        if (item->cancelled) return;
        auto self = weakSelf.lock();
        auto process = weakProcess.lock();
        if (!self || !process || self->serverProcess != process || !process->isRunning()) return;
        self->serverStableWorkItem.reset();
        if (self->serverListener(process) == platform::LoopbackListener::OwnedByProcess)
            self->serverRestartAttempt = 0;
    });
}

void AppDelegate::stopLocalServer() {
    serverShutdownRequested = true;
    if (serverRestartWorkItem) {
        serverRestartWorkItem->cancelled = true;
        serverRestartWorkItem.reset();
    }
    stopWatchingServer(serverLogPipe, serverStableWorkItem);
    startupHealthPending = false;
    if (serverProcess) {
        // Its end, reported later, no longer matches serverProcess and is
        // ignored: that is the termination handler's removal.
        serverProcess->terminate();
        forgetServerPid(serverProcess->processIdentifier());
        serverProcess.reset();
    }
}

void AppDelegate::presentFatalStartupError(const std::string& message) {
    // The alert's loop runs the main queue: a server that ends or a health
    // answer that comes meanwhile must not raise a second alert.
    if (fatalStartupErrorRaised) return;
    fatalStartupErrorRaised = true;
    closeStartupSplash();
    services.dialogs.runModalAlert(platform::AlertSpec{platform::AlertStyle::Warning, "TavoSela", message, {}, {}},
                                   window);
    terminationWorkspaceSaveCompleted = true;
    stopLocalServer();
    // The save counts as done, so the quit does not wait for the page.
    services.application.terminate();
}

} // namespace tavomac
