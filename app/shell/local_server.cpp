// The local server's life: found, started, polled until healthy, restarted
// with growing delays when it ends on its own, and asked whether its port is
// ours. Everything here runs on the main queue; process ends and HTTP
// answers arrive on other threads and hop there, holding the server (and the
// process) weakly, so that an answer about a process that has since been
// replaced changes nothing.
#include "app/shell/local_server.h"

#include "app/platform/bundle_info.h"
#include "app/platform/clock.h"
#include "app/platform/http_client.h"
#include "app/platform/log.h"
#include "app/platform/main_queue.h"
#include "app/platform/paths.h"
#include "app/platform/process.h"
#include "app/base/regular_files.h"
#include "app/platform/settings_store.h"
#include "app/platform/url.h"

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

// ---- The server of this run -------------------------------------------------

std::shared_ptr<LocalServer> LocalServer::create(const AppServices& services, std::string port) {
    return std::shared_ptr<LocalServer>(new LocalServer(services, std::move(port)));
}

LocalServer::LocalServer(const AppServices& services, std::string port)
    : port(std::move(port)),
      loopbackListeners(std::make_shared<platform::ProcLoopbackListeners>()),
      services_(services) {}

std::optional<fs::path> LocalServer::resourceRoot() const {
    std::vector<fs::path> candidates;
    if (auto resources = services_.bundle.resourceFolder())
        candidates.push_back(*resources / Contract::ResourceFolderName);
    if (auto bundle = services_.bundle.bundleFolder())
        candidates.push_back(*bundle / "Contents" / "Resources" / Contract::ResourceFolderName);
    if (auto executable = services_.bundle.executablePath())
        candidates.push_back(executable->parent_path().parent_path() / "Resources" / Contract::ResourceFolderName);
    return firstResourceRoot(candidates);
}

NodeRuntime LocalServer::nodeRuntime() const {
    return findNodeRuntime(resourceRoot(),
                           std::vector<fs::path>(Contract::SystemRuntimePaths.begin(), Contract::SystemRuntimePaths.end()));
}

void LocalServer::start() {
    if (shutdownRequested) return;
    if (process && process->isRunning()) return;
    const auto root = resourceRoot();
    if (!root) {
        startupError = NoResourcesError;
        return;
    }
    std::error_code ec;
    if (!fs::exists(*root / Contract::PageFile, ec)) {
        startupError = NoPageError;
        return;
    }
    endStaleServer(*root);
    // A port held by anyone else is never asked anything.
    if (const auto number = localServerPortNumber(port); number && !loopbackListeners->isPortFree(*number)) {
        services_.log.write("TavoMac: local server port " + port + " is already in use by another program");
        startupError = portTakenError(port);
        return;
    }
    auto spec = localServerProcessSpec(
        nodeRuntime(), *root, localServerEnvironment(platform::currentEnvironment(), port, *root, sessionToken()));
    // The server ends with the application, even when the application is
    // killed (its launching thread is the main thread).
    spec.endWithParent = true;

    auto pipe = std::make_shared<ServerLogPipe>();
    platform::ProcessHandlers handlers;
    // Read and dropped: the server's output is never shown or kept.
    handlers.onStandardOutput = [pipe](std::string_view) {};
    // The process object is known only after the launch; the hop reads it on
    // the main queue, where it has been set by then.
    auto ended = std::make_shared<std::weak_ptr<platform::Process>>();
    std::weak_ptr<LocalServer> weakSelf = weak_from_this();
    platform::MainQueue& mainQueue = services_.mainQueue;
    handlers.onTermination = [weakSelf, ended, &mainQueue](int, platform::TerminationReason) {
        mainQueue.async([weakSelf, ended] {
            if (auto self = weakSelf.lock()) self->handleTermination(ended->lock());
        });
    };

    std::string error;
    auto launched = services_.processes.launch(spec, std::move(handlers), &error);
    if (!launched) {
        pipe->removeReadHandler();
        startupError = LaunchErrorPrefix + error;
        return;
    }
    *ended = launched;
    logPipe = std::move(pipe);
    process = std::move(launched);
    recordPid(process->processIdentifier());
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

} // namespace

// Stops what watched the server that is going away: the reading of its log
// and the pending check that it stayed up.
void LocalServer::stopWatching() {
    if (logPipe) {
        logPipe->removeReadHandler();
        logPipe.reset();
    }
    if (stableWorkItem) {
        stableWorkItem->cancelled = true;
        stableWorkItem.reset();
    }
}

void LocalServer::endStaleServer(const fs::path& root) {
    const auto file = serverPidFile();
    if (!file) return;
    const auto record = readServerPidRecord(*file);
    if (!record) return;
    const int pid = record->pid;
    if (ownedByAnotherLiveInstance(*record)) {
        services_.log.write("TavoMac: the recorded local server (pid " + std::to_string(pid) +
                            ") belongs to another running instance and is left alone");
        return;
    }
    // Only a process of this user that still runs our server script: the pid
    // may have been reused by anything since.
    const auto arguments = platform::processArguments(pid);
    if (arguments && isLocalServerCommandLine(*arguments, root)) {
        const bool ended = platform::endProcess(pid, Contract::StaleServerGrace);
        services_.log.write("TavoMac: local server left by an earlier run (pid " + std::to_string(pid) + ") " +
                            (ended ? "ended" : "could not be ended"));
    }
    std::error_code ec;
    fs::remove(*file, ec);
}

void LocalServer::recordPid(int pid) {
    const auto file = serverPidFile();
    if (!file) return;
    // The owner beside the server: another instance tells a live server of
    // ours from one left behind.
    std::string text = std::to_string(pid);
    const int self = static_cast<int>(::getpid());
    if (const auto status = platform::processStatus(self))
        text += " " + std::to_string(self) + " " + std::to_string(status->startTime);
    if (auto error = platform::writeFileAtomically(*file, text + "\n", 0600); !error.empty())
        services_.log.write("TavoMac: cannot record the local server's pid: " + error);
}

void LocalServer::forgetPid(int pid) {
    const auto file = serverPidFile();
    if (!file) return;
    const auto record = readServerPidRecord(*file);
    if (!record || record->pid != pid) return; // a newer server's record stays
    std::error_code ec;
    fs::remove(*file, ec);
}

// ---- The owner check -------------------------------------------------------

platform::LoopbackListener LocalServer::listenerOf(const std::shared_ptr<platform::Process>& candidate) const {
    const auto number = localServerPortNumber(port);
    if (!number || !candidate) return platform::LoopbackListener::Foreign;
    return loopbackListeners->listenerOf(*number, candidate->processIdentifier());
}

bool LocalServer::holdsPort() const {
    // isRunning turns false when the child is reaped, on the process's own
    // thread: in the gap after our server ended, whoever binds the port
    // first would answer before the end has reached the main queue.
    return process && confirmedServer_ == process && process->isRunning();
}

bool LocalServer::confirmOwner(const std::shared_ptr<platform::Process>& server) {
    if (!server || server != process || !server->isRunning() ||
        listenerOf(server) != platform::LoopbackListener::OwnedByProcess)
        return false;
    confirmedServer_ = server;
    return true;
}

void LocalServer::adoptServerForTests(std::shared_ptr<platform::Process> running) {
    process = std::move(running);
    confirmedServer_.reset();
    confirmOwner(process);
}

bool LocalServer::mayServe(const std::string& refusal) const {
    if (holdsPort()) return true;
    services_.log.write("TavoMac: " + refusal + ": the local server port " + port + " is not held by our server");
    return false;
}

void LocalServer::whenPortIsOursAgain(std::function<void()> work) {
    if (shutdownRequested || !work) return;
    waitingForThePort_.push_back(std::move(work));
}

void LocalServer::runWorkWaitingForThePort() {
    // Each step asks again whether the port is ours, and may wait anew.
    auto waiting = std::exchange(waitingForThePort_, {});
    for (auto& work : waiting) work();
}

// ---- Start-up -------------------------------------------------------------------

void LocalServer::startupFailed(const std::string& message) {
    if (owner_.startupFailed) owner_.startupFailed(message);
}

void LocalServer::waitForHealth() {
    const auto startTime = services_.clock.monotonicNow();
    const auto healthURL = localServerHealthURL(port, sessionToken());
    if (!healthURL) {
        startupFailed(NoHealthAddressError);
        return;
    }
    startupHealthPending = true;
    pollHealthAtStartup(*healthURL, startTime);
}

void LocalServer::pollHealthAtStartup(const std::string& healthURL, std::chrono::nanoseconds startTime) {
    if (shutdownRequested) return;
    // The token goes only to a listener that is our own child. Until the
    // child listens the poll counts as unanswered; a stranger on the port is
    // fatal, and a child that has ended is a failure at once.
    if (!process || !process->isRunning()) {
        services_.log.write("TavoMac: the local server ended during start-up");
        startupFailed(NoHealthyAnswerError);
        return;
    }
    switch (listenerOf(process)) {
    case platform::LoopbackListener::Foreign:
        services_.log.write("TavoMac: another program listens on the local server port " + port +
                            "; its health address is not asked");
        startupFailed(portTakenError(port));
        return;
    case platform::LoopbackListener::None:
        handleStartupHealthReply(0, startTime, healthURL);
        return;
    case platform::LoopbackListener::OwnedByProcess:
        break;
    }
    std::weak_ptr<LocalServer> weakSelf = weak_from_this();
    platform::MainQueue& mainQueue = services_.mainQueue;
    services_.http.send(platform::HttpRequest{healthURL, Contract::StartupHealthTimeout, /*ignoreCaches=*/true, {}},
                        [weakSelf, &mainQueue, healthURL, startTime](const platform::HttpResponse& response) {
                            mainQueue.async([weakSelf, status = response.status, healthURL, startTime] {
                                if (auto self = weakSelf.lock())
                                    self->handleStartupHealthReply(status, startTime, healthURL);
                            });
                        });
}

void LocalServer::handleStartupHealthReply(int status, std::chrono::nanoseconds startTime,
                                           const std::string& healthURL) {
    // Once the server has been stopped for good (a fatal error, the quit),
    // a late answer must neither load the page nor raise a second alert.
    if (shutdownRequested || !startupHealthPending) return;
    if (status == HttpOk && !confirmOwner(process)) {
        // The answer and the owner check disagree: not healthy yet. The next
        // poll finds out who listens (a stranger ends the start-up).
        services_.log.write("TavoMac: a healthy answer is not trusted: the local server port " + port +
                            " is not held by our server");
        status = 0;
    }
    if (status == HttpOk) {
        startupHealthPending = false;
        if (owner_.healthyAtStartup) owner_.healthyAtStartup();
        runWorkWaitingForThePort();
        return;
    }
    if (services_.clock.monotonicNow() - startTime > Contract::StartupHealthBudget) {
        startupFailed(NoHealthyAnswerError);
        return;
    }
    std::weak_ptr<LocalServer> weakSelf = weak_from_this();
    services_.mainQueue.asyncAfter(Contract::StartupHealthInterval, [weakSelf, healthURL, startTime] {
        if (auto self = weakSelf.lock()) self->pollHealthAtStartup(healthURL, startTime);
    });
}

// ---- Ends and restarts ------------------------------------------------------------

void LocalServer::handleTermination(const std::shared_ptr<platform::Process>& ended) {
    if (!ended || ended != process) return; // a replaced process
    process.reset();
    confirmedServer_.reset();
    forgetPid(ended->processIdentifier());
    stopWatching();
    if (shutdownRequested || quitting()) return;
    // A server that ends before it ever answered at start-up is a failed
    // start now, not after the whole start-up budget.
    if (startupHealthPending) {
        services_.log.write("TavoMac: the local server ended during start-up");
        startupFailed(NoHealthyAnswerError);
        return;
    }
    services_.log.write("TavoMac: the local server ended; restart " + std::to_string(restartAttempt + 1) +
                        " scheduled");
    scheduleRestart();
}

void LocalServer::scheduleRestart() {
    if (shutdownRequested || quitting()) return;
    if (restartWorkItem) restartWorkItem->cancelled = true;
    const auto delay = serverRestartDelay(restartAttempt);
    ++restartAttempt;
    auto item = std::make_shared<DelayedWork>();
    restartWorkItem = item;
    std::weak_ptr<LocalServer> weakSelf = weak_from_this();
    services_.mainQueue.asyncAfter(delay, [weakSelf, item] {
        if (item->cancelled) return;
        if (auto self = weakSelf.lock()) self->performRestart();
    });
}

void LocalServer::performRestart() {
    if (shutdownRequested || quitting()) return;
    startupError.reset();
    start(); // a failure here raises no alert
    if (process && process->isRunning()) {
        checkRestartedHealth(process, services_.clock.monotonicNow());
    } else {
        // The start-up alert's text announces a quit; a restart goes on.
        std::string reason = startupError.value_or("the server ended at once");
        reason = reason.substr(0, reason.find(" L’application va se fermer"));
        services_.log.write("TavoMac: local server restart " + std::to_string(restartAttempt) + " failed: " + reason +
                            " The application keeps running and tries again later.");
        scheduleRestart();
    }
}

void LocalServer::checkRestartedHealth(const std::shared_ptr<platform::Process>& restarted,
                                       std::chrono::nanoseconds startTime) {
    if (shutdownRequested || quitting()) return;
    if (!restarted || process != restarted || !restarted->isRunning()) return;
    const auto healthURL = localServerHealthURL(port, sessionToken());
    if (!healthURL) return;
    // As at start-up, the token goes to our own child only.
    switch (listenerOf(restarted)) {
    case platform::LoopbackListener::Foreign:
        services_.log.write("TavoMac: local server restart " + std::to_string(restartAttempt) +
                            " failed: another program listens on port " + port);
        restarted->terminate(); // its end schedules the next attempt
        return;
    case platform::LoopbackListener::None:
        handleRestartHealthReply(restarted, 0, startTime);
        return;
    case platform::LoopbackListener::OwnedByProcess:
        break;
    }
    std::weak_ptr<LocalServer> weakSelf = weak_from_this();
    std::weak_ptr<platform::Process> weakProcess = restarted;
    platform::MainQueue& mainQueue = services_.mainQueue;
    services_.http.send(platform::HttpRequest{*healthURL, Contract::RestartHealthTimeout, /*ignoreCaches=*/true, {}},
                        [weakSelf, weakProcess, &mainQueue, startTime](const platform::HttpResponse& response) {
                            mainQueue.async([weakSelf, weakProcess, status = response.status, startTime] {
                                auto self = weakSelf.lock();
                                auto checked = weakProcess.lock();
                                if (self && checked) self->handleRestartHealthReply(checked, status, startTime);
                            });
                        });
}

void LocalServer::handleRestartHealthReply(const std::shared_ptr<platform::Process>& restarted, int status,
                                           std::chrono::nanoseconds startTime) {
    if (shutdownRequested) return;
    if (!restarted || process != restarted || !restarted->isRunning()) return;
    if (status == HttpOk && !confirmOwner(restarted)) {
        services_.log.write("TavoMac: local server restart " + std::to_string(restartAttempt) +
                            ": a healthy answer is not trusted: the port " + port + " is not held by our server");
        status = 0;
    }
    if (status == HttpOk) {
        restartWorkItem.reset();
        if (owner_.restarted) owner_.restarted();
        scheduleStabilityCheck(restarted);
        runWorkWaitingForThePort();
        return;
    }
    if (services_.clock.monotonicNow() - startTime < Contract::RestartHealthBudget) {
        std::weak_ptr<LocalServer> weakSelf = weak_from_this();
        std::weak_ptr<platform::Process> weakProcess = restarted;
        services_.mainQueue.asyncAfter(Contract::RestartHealthInterval, [weakSelf, weakProcess, startTime] {
            auto self = weakSelf.lock();
            auto checked = weakProcess.lock();
            if (self && checked) self->checkRestartedHealth(checked, startTime);
        });
        return;
    }
    // Up but never healthy: end it; its end schedules the next restart.
    services_.log.write("TavoMac: local server restart " + std::to_string(restartAttempt) +
                        " failed: no healthy answer");
    restarted->terminate();
}

void LocalServer::scheduleStabilityCheck(const std::shared_ptr<platform::Process>& restarted) {
    // The delays start over only for a server of ours that stays up: one
    // that answers and then dies at once keeps backing off.
    if (stableWorkItem) stableWorkItem->cancelled = true;
    auto item = std::make_shared<DelayedWork>();
    stableWorkItem = item;
    std::weak_ptr<LocalServer> weakSelf = weak_from_this();
    std::weak_ptr<platform::Process> weakProcess = restarted;
    services_.mainQueue.asyncAfter(Contract::StableServerPeriod, [weakSelf, weakProcess, item] {
        if (item->cancelled) return;
        auto self = weakSelf.lock();
        auto checked = weakProcess.lock();
        if (!self || !checked || self->process != checked) return;
        self->stableWorkItem.reset();
        if (self->holdsPort()) self->restartAttempt = 0;
    });
}

void LocalServer::stop() {
    shutdownRequested = true;
    if (restartWorkItem) {
        restartWorkItem->cancelled = true;
        restartWorkItem.reset();
    }
    stopWatching();
    startupHealthPending = false;
    waitingForThePort_.clear();
    confirmedServer_.reset();
    if (process) {
        // Its end, reported later, no longer matches `process` and is
        // ignored: that is the termination handler's removal.
        process->terminate();
        forgetPid(process->processIdentifier());
        process.reset();
    }
}

} // namespace tavomac
