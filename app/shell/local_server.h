// The local server that serves the web interface: a JavaScript runtime
// running the server script of the application's resource folder. This
// header holds what the application hands to it and expects back, as pure
// functions; the AppDelegate operations that start, watch and restart it are
// in local_server.cpp.
#pragma once

#include "app/platform/process.h"
#include "app/shell/page_contract.h"

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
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

} // namespace tavomac
