#include "app/platform/process.h"

#include "app/base/system_errors.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tavomac::platform {

namespace {

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Everything the reader and watcher threads touch. The threads own it
// together with the process object, so that a handler may drop the last
// reference to the process (its destructor then detaches the thread it runs
// on) while that thread still finishes its work on the state.
struct ProcessState {
    ProcessState(pid_t pid, bool ownGroup, int inFd, int outFd, int errFd, ProcessHandlers handlers)
        : pid(pid), ownGroup(ownGroup), inFd(inFd), outFd(outFd), errFd(errFd), handlers(std::move(handlers)) {
        if (::pipe2(wakeFds, O_CLOEXEC) != 0) wakeFds[0] = wakeFds[1] = -1;
    }
    ~ProcessState() {
        closeIfOpen(inFd);
        closeIfOpen(outFd);
        closeIfOpen(errFd);
        closeIfOpen(wakeFds[0]);
        closeIfOpen(wakeFds[1]);
    }

    TerminationReason reason() const {
        return signalled.load() ? TerminationReason::UncaughtSignal : TerminationReason::Exit;
    }

    void wakeReader() {
        if (wakeFds[1] >= 0) {
            char byte = 0;
            (void)!::write(wakeFds[1], &byte, 1);
        }
    }

    void readLoop() {
        char buffer[16384];
        for (;;) {
            pollfd fds[3];
            int count = 0;
            int outIndex = -1, errIndex = -1;
            if (outFd >= 0) { outIndex = count; fds[count++] = {outFd, POLLIN, 0}; }
            if (errFd >= 0) { errIndex = count; fds[count++] = {errFd, POLLIN, 0}; }
            if (count == 0) break;
            const int wakeIndex = count;
            fds[count++] = {wakeFds[0], POLLIN, 0};
            int ready = ::poll(fds, static_cast<nfds_t>(count), -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[wakeIndex].revents != 0) break;
            auto drain = [&](int index, int& fd, const std::function<void(std::string_view)>& handler,
                             const std::function<void()>& ended) {
                if (index < 0 || fds[index].revents == 0) return;
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) return;
                if (n <= 0) {
                    closeIfOpen(fd);
                    if (ended) ended();
                    return;
                }
                if (handler) handler(std::string_view(buffer, static_cast<std::size_t>(n)));
            };
            drain(outIndex, outFd, handlers.onStandardOutput, handlers.onStandardOutputEnd);
            drain(errIndex, errFd, handlers.onStandardError, nullptr);
        }
        closeIfOpen(outFd);
        closeIfOpen(errFd);
        {
            std::lock_guard lock(stateMutex);
            readerDone = true;
        }
        readerFinished.notify_all();
    }

    // Sends `number` to the child, or to its whole group.
    void send(int number) const { ::kill(ownGroup ? -pid : pid, number); }

    void watchLoop() {
        if (ownGroup) {
            // Seen ended but not yet reaped, so that the group's number
            // cannot have been given to anyone else: the rest of the group
            // is killed now.
            siginfo_t info {};
            int waited;
            do {
                waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
            } while (waited < 0 && errno == EINTR);
            if (waited == 0) ::kill(-pid, SIGKILL);
        }
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid, &status, 0);
        } while (result < 0 && errno == EINTR);
        if (result == pid && WIFSIGNALED(status)) {
            signalled = true;
            this->status = WTERMSIG(status);
        } else if (result == pid) {
            this->status = WEXITSTATUS(status);
        }
        exited = true;
        {
            // Output already written reaches the handlers first; a descendant
            // that keeps the pipe open does not hold back the termination.
            std::unique_lock lock(stateMutex);
            readerFinished.wait_for(lock, std::chrono::milliseconds(500), [this] { return readerDone; });
        }
        if (handlers.onTermination) handlers.onTermination(this->status.load(), reason());
        {
            std::lock_guard lock(stateMutex);
            terminationReported = true;
        }
        reported.notify_all();
    }

    const pid_t pid;
    const bool ownGroup;
    int inFd, outFd, errFd;
    int wakeFds[2] = {-1, -1};
    const ProcessHandlers handlers;
    std::mutex inputMutex;
    std::mutex stateMutex;
    std::condition_variable readerFinished;
    std::condition_variable reported;
    bool readerDone = false;
    bool terminationReported = false;
    std::atomic<bool> exited{false};
    std::atomic<bool> signalled{false};
    std::atomic<int> status{0};
};

class PosixProcess final : public Process {
public:
    PosixProcess(pid_t pid, bool ownGroup, int inFd, int outFd, int errFd, ProcessHandlers handlers)
        : state_(std::make_shared<ProcessState>(pid, ownGroup, inFd, outFd, errFd, std::move(handlers))) {}

    void start() {
        reader_ = std::thread([state = state_] { state->readLoop(); });
        watcher_ = std::thread([state = state_] { state->watchLoop(); });
    }

    ~PosixProcess() override {
        if (isRunning()) state_->send(SIGKILL);
        // The last reference may be dropped inside a handler, on one of the
        // process's own threads: that thread cannot join itself, so it is
        // detached and finishes on the state it shares.
        const auto self = std::this_thread::get_id();
        auto finish = [self](std::thread& thread) {
            if (!thread.joinable()) return;
            if (thread.get_id() == self)
                thread.detach();
            else
                thread.join();
        };
        finish(watcher_);
        state_->wakeReader();
        finish(reader_);
        std::lock_guard lock(state_->inputMutex);
        closeIfOpen(state_->inFd);
    }

    int processIdentifier() const override { return static_cast<int>(state_->pid); }
    bool isRunning() const override { return !state_->exited.load(); }

    bool writeToStandardInput(std::string_view bytes) override {
        std::lock_guard lock(state_->inputMutex);
        int& inFd = state_->inFd;
        if (inFd < 0) return false;
        // A write to a pipe whose reader has gone raises SIGPIPE; keep it
        // blocked on this thread and take it back if it was raised.
        sigset_t pipeSet, oldSet;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
        bool ok = true;
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(inFd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (!ok && errno == EPIPE) {
            const timespec zero{0, 0};
            while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {}
        }
        pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
        return ok;
    }

    void closeStandardInput() override {
        std::lock_guard lock(state_->inputMutex);
        closeIfOpen(state_->inFd);
    }

    void terminate() override { signal(SIGTERM); }
    void interrupt() override { signal(SIGINT); }
    void kill() override { signal(SIGKILL); }

    void waitUntilExit() override {
        std::unique_lock lock(state_->stateMutex);
        state_->reported.wait(lock, [this] { return state_->terminationReported; });
    }

    int terminationStatus() const override { return state_->status.load(); }
    TerminationReason terminationReason() const override { return state_->reason(); }

private:
    void signal(int number) {
        // The watcher reaps the child; until then the pid cannot be reused.
        if (isRunning()) state_->send(number);
    }

    std::shared_ptr<ProcessState> state_;
    std::thread reader_;
    std::thread watcher_;
};

struct Pipe {
    int fds[2] = {-1, -1};
    ~Pipe() {
        closeIfOpen(fds[0]);
        closeIfOpen(fds[1]);
    }
};

struct Spawned {
    pid_t pid = -1;
    std::string error; // empty when started
};

// fork and exec with the parent-death signal set in the child before exec,
// which posix_spawn cannot do. Between fork and exec the child runs only
// async-signal-safe calls on data prepared beforehand; an exec failure comes
// back through a close-on-exec pipe as its errno.
template <typename Routes>
Spawned spawnEndingWithParent(const ProcessSpec& spec, const Routes& routes, char* const* argv, char* const* envp) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {-1, systemErrorDescription(errno)};
    const pid_t parent = ::getpid();
    const char* folder = spec.workingDirectory ? spec.workingDirectory->c_str() : nullptr;
    const char* executable = spec.executable.c_str();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return {-1, systemErrorDescription(error)};
    }
    if (pid == 0) {
        auto die = [&](int error) {
            (void)!::write(report[1], &error, sizeof error);
            ::_exit(127);
        };
        // Default dispositions and an empty mask, as for posix_spawn.
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int number = 1; number < NSIG; ++number) ::sigaction(number, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (spec.ownProcessGroup && ::setpgid(0, 0) != 0) die(errno);
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) die(errno);
        // The parent may have ended before the signal was armed.
        if (::getppid() != parent) ::_exit(127);
        for (const auto& r : routes) {
            int fd = r.from;
            if (r.null && (fd = ::open("/dev/null", r.openFlags | O_CLOEXEC)) < 0) die(errno);
            if (fd == r.target) {
                if (::fcntl(fd, F_SETFD, 0) != 0) die(errno); // keep it across exec
            } else if (::dup2(fd, r.target) < 0) {
                die(errno);
            }
        }
        if (folder != nullptr && ::chdir(folder) != 0) die(errno);
        ::execve(executable, argv, envp);
        die(errno);
    }
    ::close(report[1]);
    int childError = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &childError, sizeof childError);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof childError)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        return {-1, systemErrorDescription(childError)};
    }
    return {pid, {}};
}

} // namespace

std::map<std::string, std::string> currentEnvironment() {
    std::map<std::string, std::string> out;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        out.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return out;
}

std::optional<std::vector<std::string>> processArguments(int pid) {
    if (pid <= 0) return std::nullopt;
    const std::string folder = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::getuid()) return std::nullopt;
    std::ifstream in(folder + "/cmdline", std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) arguments.push_back(argument);
    if (arguments.empty()) return std::nullopt; // a zombie or a kernel thread
    return arguments;
}

std::optional<ProcessStatus> processStatus(int pid) {
    if (pid <= 0) return std::nullopt;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // The name in parentheses may hold anything: the fields follow its last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    // From the state (third field): the parent is the fourth, the start time the 22nd.
    if (values.size() < 20 || values[0] == "Z" || values[0] == "X") return std::nullopt;
    try {
        return ProcessStatus{std::stoi(values[1]), std::stoull(values[19])};
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> processExecutable(int pid) {
    if (pid <= 0) return std::nullopt;
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return std::nullopt;
    return target.string();
}

namespace {

// Gone, or a zombie that its parent has yet to reap. The leader of a
// process whose other threads still run already shows as a zombie while
// those threads hold its files (its listening socket among them), so a
// zombie counts only once it is the last task left.
bool hasEnded(int pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream in(folder + "/stat");
    std::string line;
    if (!std::getline(in, line)) return true;
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z') return false;
    std::error_code ec;
    std::size_t tasks = 0;
    for (auto it = std::filesystem::directory_iterator(folder + "/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++tasks;
    return tasks <= 1;
}

bool waitForEnd(int pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (hasEnded(pid)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

bool endProcess(int pid, std::chrono::milliseconds grace) {
    if (pid <= 0) return false;
    if (::kill(pid, SIGTERM) != 0) return errno == ESRCH;
    if (waitForEnd(pid, grace)) return true;
    ::kill(pid, SIGKILL);
    return waitForEnd(pid, std::chrono::milliseconds(1000));
}

std::shared_ptr<Process> PosixProcessLauncher::launch(const ProcessSpec& spec, ProcessHandlers handlers,
                                                      std::string* error) {
    auto fail = [&](const std::string& text) -> std::shared_ptr<Process> {
        if (error != nullptr) *error = text;
        return nullptr;
    };
    if (spec.executable.empty()) return fail("no executable");

    Pipe in, out, err;
    if (spec.standardInput == StreamMode::Pipe && ::pipe2(in.fds, O_CLOEXEC) != 0)
        return fail(systemErrorDescription(errno));
    if (spec.standardOutput == StreamMode::Pipe && ::pipe2(out.fds, O_CLOEXEC) != 0)
        return fail(systemErrorDescription(errno));
    const bool mergeError = spec.mergeStandardErrorIntoOutput && spec.standardOutput == StreamMode::Pipe;
    if (!mergeError && spec.standardError == StreamMode::Pipe && ::pipe2(err.fds, O_CLOEXEC) != 0)
        return fail(systemErrorDescription(errno));

    std::vector<std::string> argvStrings;
    argvStrings.push_back(spec.executable);
    argvStrings.insert(argvStrings.end(), spec.arguments.begin(), spec.arguments.end());
    std::vector<char*> argv;
    for (auto& text : argvStrings) argv.push_back(text.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    std::vector<char*> envp;
    char** envPointer = environ;
    if (spec.environment) {
        for (const auto& [name, value] : *spec.environment) envStrings.push_back(name + "=" + value);
        for (auto& text : envStrings) envp.push_back(text.data());
        envp.push_back(nullptr);
        envPointer = envp.data();
    }

    // Where the child's standard streams come from: a pipe end (duplicated),
    // /dev/null (opened) or this process's own stream (left alone).
    struct Route {
        int target;
        int from;      // a pipe end, or -1
        bool null;
        int openFlags;
    };
    std::vector<Route> routes;
    auto route = [&](StreamMode mode, int target, int childEnd, int openFlags) {
        if (mode == StreamMode::Pipe)
            routes.push_back({target, childEnd, false, openFlags});
        else if (mode == StreamMode::Null)
            routes.push_back({target, -1, true, openFlags});
    };
    route(spec.standardInput, 0, in.fds[0], O_RDONLY);
    route(spec.standardOutput, 1, out.fds[1], O_WRONLY);
    if (mergeError)
        routes.push_back({2, out.fds[1], false, O_WRONLY});
    else
        route(spec.standardError, 2, err.fds[1], O_WRONLY);

    pid_t pid = -1;
    if (spec.endWithParent) {
        auto started = spawnEndingWithParent(spec, routes, argv.data(), envPointer);
        if (!started.error.empty()) return fail(started.error);
        pid = started.pid;
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (const auto& r : routes) {
            if (r.null)
                posix_spawn_file_actions_addopen(&actions, r.target, "/dev/null", r.openFlags, 0);
            else
                posix_spawn_file_actions_adddup2(&actions, r.from, r.target);
        }
        if (spec.workingDirectory)
            posix_spawn_file_actions_addchdir_np(&actions, spec.workingDirectory->c_str());

        // The child starts with default signal dispositions and an empty mask,
        // whatever this process has blocked or ignored.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (spec.ownProcessGroup) {
            posix_spawnattr_setpgroup(&attributes, 0);
            flags |= POSIX_SPAWN_SETPGROUP;
        }
        posix_spawnattr_setflags(&attributes, flags);

        int spawnError =
            ::posix_spawn(&pid, spec.executable.c_str(), &actions, &attributes, argv.data(), envPointer);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawnError != 0) return fail(systemErrorDescription(spawnError));
    }

    // The parent keeps its ends only; the Pipe guards close the child's ends.
    auto take = [](int& fd) {
        int out = fd;
        fd = -1;
        return out;
    };
    auto process = std::make_shared<PosixProcess>(pid, spec.ownProcessGroup, take(in.fds[1]), take(out.fds[0]),
                                                  take(err.fds[0]), std::move(handlers));
    process->start();
    return process;
}

} // namespace tavomac::platform
