// What the sender check of the bridge costs the main thread per page message
// while our own local server runs: the fixture server script is started on
// the system's Node.js as the application starts its server (real process,
// real health polling, real owner check), and the page then posts messages
// of an action nobody handles, through the real dispatcher. Such a message
// costs nothing but the checks of who sent it, so the figure is the check.
//
// Measured twice: on a quiet machine, and while another process (this
// program started again) holds 2,000 idle connections on the loopback
// address, which fill the system's socket tables. The CPU column is the
// main thread's CPU time per message.
#include "app/tests/app_fixture.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tavomac;

constexpr const char* HolderFlag = "--hold-loopback-connections";
constexpr int MostConnections = 5000;

// ---- The other process: idle connections on the loopback address ---------

// Opens `count` connections to a listener of its own on 127.0.0.1, says
// "held <count>" on standard output, and keeps them until its standard input
// closes (or its parent goes).
int holdConnections(int count) {
    if (count < 0 || count > MostConnections) return 2;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const rlim_t needed = static_cast<rlim_t>(2 * count + 64);
    if (limit.rlim_cur < needed) {
        limit.rlim_cur = std::min(needed, limit.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &limit);
        if (limit.rlim_cur < needed) {
            std::fprintf(stderr, "holder: only %llu descriptors allowed\n",
                         static_cast<unsigned long long>(limit.rlim_cur));
            return 1;
        }
    }
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 128) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 1;
    std::vector<int> sockets;
    sockets.reserve(static_cast<std::size_t>(2 * count));
    for (int n = 0; n < count; ++n) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0 || ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
        const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0) return 1;
        sockets.push_back(client);
        sockets.push_back(accepted);
    }
    std::printf("held %d\n", count);
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {}
    for (int socket : sockets) ::close(socket);
    ::close(listener);
    return 0;
}

// The holder process as seen from the benchmark.
class ConnectionHolder {
public:
    explicit ConnectionHolder(int count) {
        platform::ProcessSpec spec;
        spec.executable = fs::read_symlink("/proc/self/exe").string();
        spec.arguments = {HolderFlag, std::to_string(count)};
        spec.standardInput = platform::StreamMode::Pipe;
        spec.standardOutput = platform::StreamMode::Pipe;
        spec.endWithParent = true;
        platform::ProcessHandlers handlers;
        handlers.onStandardOutput = [this](std::string_view chunk) {
            std::lock_guard lock(mutex_);
            out_ += chunk;
        };
        process_ = platform::PosixProcessLauncher().launch(spec, std::move(handlers));
        const std::string expected = "held " + std::to_string(count) + "\n";
        for (int attempt = 0; attempt < 600 && process_ && process_->isRunning(); ++attempt) {
            {
                std::lock_guard lock(mutex_);
                if (out_.find(expected) != std::string::npos) {
                    holding_ = true;
                    return;
                }
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    ~ConnectionHolder() {
        if (!process_) return;
        process_->closeStandardInput();
        process_->waitUntilExit();
    }
    bool holding() const { return holding_; }

private:
    std::mutex mutex_;
    std::string out_;
    bool holding_ = false;
    std::shared_ptr<platform::Process> process_;
};

// Lines of the system's TCP socket tables, for the report.
std::size_t tcpTableLines() {
    std::size_t lines = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        while (std::getline(in, line)) ++lines;
    }
    return lines;
}

// ---- Our application with its own server -----------------------------------

// Moves the main queue's clock with real time until `done` holds or
// `limit` passes.
bool pump(platform::HeadlessMainQueue& queue, const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
        queue.advance(10ms);
    }
    return true;
}

struct RunningApplication {
    testing::HeadlessApp app{testing::HeadlessAppOptions{.realProcesses = true,
                                                         .realHttp = true,
                                                         .port = std::to_string(testing::freeLoopbackPort()),
                                                         .standInServer = false}};
    std::shared_ptr<platform::HeadlessWebView> page;
    std::string failure;

    RunningApplication() {
        // The resources as installed, with the fixture server as the server script.
        const fs::path prefix = app.home.root() / "prefix";
        const fs::path root = prefix / "Resources" / "app";
        fs::create_directories(root);
        fs::copy_file(testing::fixturesFolder() / "local_server" / LocalServerContract::ServerScript,
                      root / LocalServerContract::ServerScript);
        testing::writeText(root / LocalServerContract::PageFile, "<!doctype html>\n");
        app.bundle.executable = prefix / "bin" / "TavoMac";
        page = app.makeWebView();
        app.delegate->webView = page;
        app.delegate->startLocalServer();
        if (app.delegate->localServer->startupError) {
            failure = *app.delegate->localServer->startupError;
            return;
        }
        app.delegate->waitForLocalServerHealth();
        if (!pump(app.mainQueue, [&] { return !page->loadRequests().empty(); }, 20s)) {
            failure = "the server never answered its health address (is Node.js installed?)";
            return;
        }
        // The bridge answers this page: a request that is answered.
        app.clipboard.setPlainText("bench");
        page->postMessage("nativeWindow", {{"action", "readClipboard"}, {"requestId", "bench-check"}});
        const bool answered = pump(app.mainQueue,
                                   [&] {
                                       for (const auto& script : page->evaluatedScripts())
                                           if (script.find("bench-check") != std::string::npos) return true;
                                       return false;
                                   },
                                   5s);
        if (!answered) failure = "the bridge does not answer the page of our own server";
    }
    ~RunningApplication() { app.delegate->stopLocalServer(); }
};

RunningApplication* running = nullptr;
// Kept from one run of the benchmark to the next one of the same size.
std::unique_ptr<ConnectionHolder> holder;
int held = 0;

void PageMessageWithOurServerRunning(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    if (connections != held) {
        holder.reset();
        held = 0;
        if (connections > 0) holder = std::make_unique<ConnectionHolder>(connections);
        held = connections;
    }
    if (connections > 0) {
        if (!holder->holding()) {
            state.SkipWithError("the other process could not hold its connections");
            return;
        }
    }
    if (!running->failure.empty()) {
        state.SkipWithError(running->failure.c_str());
        return;
    }
    const nlohmann::json body = {{"action", "benchNoSuchAction"}};
    auto& page = *running->page;
    for (auto _ : state) page.postMessage("nativeWindow", body);
    state.counters["tcp_table_lines"] = static_cast<double>(tcpTableLines());
    state.SetLabel(connections > 0 ? std::to_string(connections) + " idle loopback connections elsewhere"
                                   : "quiet");
}

BENCHMARK(PageMessageWithOurServerRunning)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], HolderFlag) == 0) return holdConnections(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RunningApplication application;
    running = &application;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    holder.reset();
    running = nullptr;
    return 0;
}
