// The local server that serves the web interface: a JavaScript runtime
// running the server script of the application's resource folder. This
// header holds what the application hands to it and expects back, as pure
// functions, and LocalServer, the one object that starts, watches and
// restarts it and says whether its port is ours.
#pragma once

#include "app/bridge/app_services.h"
#include "app/platform/loopback_listeners.h"
#include "app/platform/process.h"
#include "app/shell/page_contract.h"

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavomac {

namespace LocalServerContract {

// The resource root: a folder "app" among the application's resources.
inline constexpr const char* ResourceFolderName = "app";
inline constexpr const char* ServerScript = "lichess-local-server.mjs";
inline constexpr const char* PageFile = "orrin-chess-course-zentro.html";
// An optional runtime shipped with the resources: runtime/node.
inline constexpr const char* RuntimeFolder = "runtime";
inline constexpr const char* RuntimeName = "node";
// Runtimes installed on the system, in the order they are tried.
inline constexpr std::array<const char*, 3> SystemRuntimePaths = {
    "/opt/homebrew/bin/node", "/usr/local/bin/node", "/usr/bin/node"};
// The last resort: the search path of the environment picks "node".
inline constexpr const char* EnvRunner = "/usr/bin/env";

// Addresses.
inline constexpr const char* Host = "127.0.0.1";
inline constexpr const char* HealthPath = "/__tavomac_health";
inline constexpr const char* SessionQueryItem = "tavomacSession";
inline constexpr const char* BuildPrefix = "startup-board-20260623-";
inline constexpr const char* PlatformName = PageContract::PlatformQueryValue;

// Environment variables added for the server.
inline constexpr const char* PortVariable = "PORT";
inline constexpr const char* EngineDirectoryVariable = "TAVOMAC_ENGINE_DIRECTORY";
inline constexpr const char* SessionTokenVariable = "TAVOMAC_LOCAL_SESSION_TOKEN";

// Told to the main page once a restarted server is healthy again.
inline constexpr const char* RestartedEventScript =
    "window.dispatchEvent(new CustomEvent('tavomac-local-server-restarted'))";

// Start-up: one health request at a time, each cut off after 0.6 s and the
// next sent 0.04 s after the previous answer, for at most 15 s.
inline constexpr std::chrono::milliseconds StartupHealthTimeout{600};
inline constexpr std::chrono::milliseconds StartupHealthInterval{40};
inline constexpr std::chrono::milliseconds StartupHealthBudget{15000};
// After a restart: 0.4 s requests every 0.15 s for up to 4 s, then the server
// is ended and started again.
inline constexpr std::chrono::milliseconds RestartHealthTimeout{400};
inline constexpr std::chrono::milliseconds RestartHealthInterval{150};
inline constexpr std::chrono::milliseconds RestartHealthBudget{4000};
// The first page load.
inline constexpr std::chrono::milliseconds PageLoadTimeout{30000};
// A restarted server counts as recovered, and the restart delays start over,
// only once it has stayed up and ours this long after its healthy answer.
inline constexpr std::chrono::milliseconds StableServerPeriod{4000};

// The pid of the running server, kept in the user's runtime folder, so that a
// server left behind by a run that died can be ended by the next one.
inline constexpr const char* PidFileName = "local-server.pid";
// How long a server left by an earlier run gets to end after SIGTERM.
inline constexpr std::chrono::milliseconds StaleServerGrace{2000};

// The start-up failure the user sees when the server never answers (also
// when the first page never loads).
inline constexpr const char* NoHealthyAnswerError =
    "Le serveur interne sécurisé de TavoSela ne répond pas. L’application va se fermer proprement ; "
    "relance-la ensuite.";

} // namespace LocalServerContract

// ---- Finding the resources and the runtime -------------------------------

// The first candidate folder that holds the server script, else nothing.
std::optional<std::filesystem::path> firstResourceRoot(const std::vector<std::filesystem::path>& candidates);

// A regular file (after links) that this process may execute.
bool isExecutableFile(const std::filesystem::path& path);

struct NodeRuntime {
    std::string path;
    bool runsThroughEnv = false; // the first argument is then "node"
    bool operator==(const NodeRuntime&) const = default;
};

// runtime/node of the resource root when it is executable, else the first
// executable of `systemPaths`, else /usr/bin/env.
NodeRuntime findNodeRuntime(const std::optional<std::filesystem::path>& resourceRoot,
                            const std::vector<std::filesystem::path>& systemPaths);

// ---- What the server is given --------------------------------------------

// The inherited environment with PORT, TAVOMAC_ENGINE_DIRECTORY and
// TAVOMAC_LOCAL_SESSION_TOKEN set, each replacing an inherited one.
std::map<std::string, std::string> localServerEnvironment(std::map<std::string, std::string> inherited,
                                                          const std::string& port,
                                                          const std::filesystem::path& resourceRoot,
                                                          const std::string& sessionToken);

// Executable, arguments and working folder; standard output and error go to
// one pipe, standard input is inherited.
platform::ProcessSpec localServerProcessSpec(const NodeRuntime& runtime, const std::filesystem::path& resourceRoot,
                                             std::map<std::string, std::string> environment);

// ---- Addresses -------------------------------------------------------------

// The number of a port text ("28502" -> 28502); nothing when it is not a
// port number.
std::optional<int> localServerPortNumber(const std::string& port);

// "http://127.0.0.1:<port>", or nothing when `port` is not a port number.
std::optional<std::string> localServerOrigin(const std::string& port);

// The health address: /__tavomac_health?tavomacSession=<token>.
std::optional<std::string> localServerHealthURL(const std::string& port, const std::string& sessionToken);

// The first page: /?build=startup-board-20260623-<seconds>&platform=macos&tavomacSession=<token>.
std::optional<std::string> mainPageURL(const std::string& port, const std::string& sessionToken,
                                       std::chrono::system_clock::time_point now);

// True when `url` is an address of our own server: scheme http, the host
// exactly 127.0.0.1, exactly this port, and nothing between the port and the
// path.
bool isLocalServerPageURL(const std::string& url, const std::string& port);

// Scheme and host of `url` only, fit for a log line: no user, path or query
// (the page address carries the session token), no control characters.
std::string originForLog(const std::string& url);

// ---- A server left by an earlier run ---------------------------------------

// Whether the arguments of a running process are those of our server script
// in `resourceRoot` (the runtime, possibly through env, then the script).
bool isLocalServerCommandLine(const std::vector<std::string>& arguments, const std::filesystem::path& resourceRoot);

// ---- Restarts ----------------------------------------------------------------

// The wait before restart number `attempt` (0 for the first):
// min(0.35 s x 2^min(attempt, 4), 4.0 s): 0.35, 0.7, 1.4, 2.8, then 4.0 s.
std::chrono::milliseconds serverRestartDelay(int attempt);

// The server's combined output. Nothing is shown or kept; reading it only
// keeps the server from blocking on a full pipe.
class ServerLogPipe {
public:
    bool hasReadHandler() const { return reading_.load(); }
    void removeReadHandler() { reading_.store(false); }

private:
    std::atomic<bool> reading_{true};
};

// ---- The server of this run -------------------------------------------------

// The local server of one run: its process and the reading of its output,
// its port, the start-up health wait, the restarts with growing delays after
// it ends on its own, and whether the port is ours. Every page of our
// origin, the navigation policy and the bridge ask it that before they
// trust the port, and all of them get the one answer kept here.
//
// The answer changes with the server's state, never per question. A server
// becomes ours after a start or restart, once its healthy answer has come
// and the owner check (who listens on the port, read from the system's
// socket tables) agrees that our running child alone listens there. It stops
// being ours the moment the child is seen to end (the process's own exit
// notice, before its end reaches the main queue), when it is replaced and
// when it is stopped. Nothing is re-read in between: while our child holds a
// listening socket on the port, the system lets no other socket bind where
// it would receive connections to 127.0.0.1 on that port (127.0.0.1, the
// IPv4 wildcard, ::ffff:127.0.0.1 or a dual-stack IPv6 wildcard); only a
// socket of the same user may share the port, and only when our server asked
// for SO_REUSEPORT, and that user can read the session token from our
// server's environment anyway. (A server script that closed its listener
// and went on running would still count as ours; ours listens until it
// ends.)
//
// Main queue only. Process ends and HTTP answers arrive on other threads and
// hop there, holding the server (and the process) weakly, so that an answer
// about a process that has since been replaced changes nothing.
class LocalServer final : public std::enable_shared_from_this<LocalServer> {
public:
    // What the application does on the server's news; each may be empty.
    struct Owner {
        // The session token given to the server and asked for by its addresses.
        std::function<std::string()> sessionToken;
        // The start-up has failed for good; the French text for the user.
        std::function<void(const std::string& message)> startupFailed;
        // The first healthy answer at start-up.
        std::function<void()> healthyAtStartup;
        // A restarted server of ours answered healthy.
        std::function<void()> restarted;
        // The application is quitting: an ended server is not restarted.
        std::function<bool()> quitting;
    };

    static std::shared_ptr<LocalServer> create(const AppServices& services, std::string port);
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    void setOwner(Owner owner) { owner_ = std::move(owner); }

    // ---- Stored properties ---------------------------------------------------
    const std::string port;
    // Who listens on the port (tests replace it).
    std::shared_ptr<platform::LoopbackListeners> loopbackListeners;
    std::shared_ptr<platform::Process> process;
    std::shared_ptr<ServerLogPipe> logPipe;
    std::shared_ptr<DelayedWork> restartWorkItem;
    int restartAttempt = 0;
    bool shutdownRequested = false;
    // Set while the start-up waits for the first healthy answer.
    bool startupHealthPending = false;
    // Resets the restart delays once a restarted server has stayed healthy.
    std::shared_ptr<DelayedWork> stableWorkItem;
    // The French text of the last failed start; cleared by each restart.
    std::optional<std::string> startupError;

    // ---- Finding the resources and the runtime --------------------------------
    // The first of <resources>/app, <bundle>/Contents/Resources/app and
    // <executable>/../../Resources/app that holds the server script.
    std::optional<std::filesystem::path> resourceRoot() const;
    NodeRuntime nodeRuntime() const;

    // ---- Its life ----------------------------------------------------------------
    // Starts the server unless it runs already or shutdown was requested; a
    // failure leaves its French text in startupError.
    void start();
    // Polls the health address, then tells the owner it is healthy; no
    // healthy answer within 15 s, a stranger on the port or a child that ends
    // is a failed start-up.
    void waitForHealth();
    // Sets shutdownRequested for good, calls off a pending restart and ends
    // the server; nothing starts it again.
    void stop();
    void handleTermination(const std::shared_ptr<platform::Process>& ended);
    void scheduleRestart();
    // Ends the server recorded by an earlier run when it still runs our
    // script from `root`, and forgets the record.
    void endStaleServer(const std::filesystem::path& root);

    // ---- Whether the port is ours ----------------------------------------------
    // The owner check: who listens on the port, told against `candidate`
    // (our child). It reads the system's socket tables, so it is asked only
    // while a server starts, never per message.
    platform::LoopbackListener listenerOf(const std::shared_ptr<platform::Process>& candidate) const;
    // Whether the port is ours now: the server confirmed after its healthy
    // answer is still the current one and has not ended. Reads no table.
    bool holdsPort() const;
    // The same; otherwise `refusal` ("the main page is not loaded") is
    // logged with the reason.
    bool mayServe(const std::string& refusal) const;
    // Runs `work` once our server holds the port again after a healthy
    // answer; dropped when the server is stopped for good.
    void whenPortIsOursAgain(std::function<void()> work);
    // Makes `running`, which this object did not start, the server whose
    // port is asked about, and ours when the owner check agrees (tests whose
    // pages use the bridge without a server of their own).
    void adoptServerForTests(std::shared_ptr<platform::Process> running);

private:
    LocalServer(const AppServices& services, std::string port);

    std::string sessionToken() const { return owner_.sessionToken ? owner_.sessionToken() : std::string(); }
    bool quitting() const { return owner_.quitting && owner_.quitting(); }
    void startupFailed(const std::string& message);
    void pollHealthAtStartup(const std::string& healthURL, std::chrono::nanoseconds startTime);
    void handleStartupHealthReply(int status, std::chrono::nanoseconds startTime, const std::string& healthURL);
    void performRestart();
    void checkRestartedHealth(const std::shared_ptr<platform::Process>& restarted, std::chrono::nanoseconds startTime);
    void handleRestartHealthReply(const std::shared_ptr<platform::Process>& restarted, int status,
                                  std::chrono::nanoseconds startTime);
    void scheduleStabilityCheck(const std::shared_ptr<platform::Process>& restarted);
    // Makes `server` the owner of the port when it is the current server,
    // still runs and the owner check says it alone listens there.
    bool confirmOwner(const std::shared_ptr<platform::Process>& server);
    void runWorkWaitingForThePort();
    void recordPid(int pid);
    void forgetPid(int pid);
    void stopWatching();

    const AppServices services_;
    Owner owner_;
    // The server whose port was confirmed ours; the port stays ours while it
    // is `process` and runs.
    std::shared_ptr<platform::Process> confirmedServer_;
    std::vector<std::function<void()>> waitingForThePort_;
};

} // namespace tavomac
