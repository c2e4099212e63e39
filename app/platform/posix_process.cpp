#include "app/platform/process.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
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

class PosixProcess final : public Process {
public:
    PosixProcess(pid_t pid, int inFd, int outFd, int errFd, ProcessHandlers handlers)
        : pid_(pid), inFd_(inFd), outFd_(outFd), errFd_(errFd), handlers_(std::move(handlers)) {
        if (::pipe2(wakeFds_, O_CLOEXEC) != 0) wakeFds_[0] = wakeFds_[1] = -1;
    }

    void start() {
        reader_ = std::thread([this] { readLoop(); });
        watcher_ = std::thread([this] { watchLoop(); });
    }

    ~PosixProcess() override {
        if (isRunning()) ::kill(pid_, SIGKILL);
        // The last reference may be dropped inside a handler, on one of the
        // process's own threads: that thread cannot join itself.
        const auto self = std::this_thread::get_id();
        auto finish = [self](std::thread& thread) {
            if (!thread.joinable()) return;
            if (thread.get_id() == self)
                thread.detach();
            else
                thread.join();
        };
        finish(watcher_);
        stopReader();
        finish(reader_);
        std::lock_guard lock(inputMutex_);
        closeIfOpen(inFd_);
        closeIfOpen(wakeFds_[0]);
        closeIfOpen(wakeFds_[1]);
    }

    int processIdentifier() const override { return static_cast<int>(pid_); }
    bool isRunning() const override { return !exited_.load(); }

    bool writeToStandardInput(std::string_view bytes) override {
        std::lock_guard lock(inputMutex_);
        if (inFd_ < 0) return false;
        // A write to a pipe whose reader has gone raises SIGPIPE; keep it
        // blocked on this thread and take it back if it was raised.
        sigset_t pipeSet, oldSet;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
        bool ok = true;
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(inFd_, bytes.data() + done, bytes.size() - done);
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
        std::lock_guard lock(inputMutex_);
        closeIfOpen(inFd_);
    }

    void terminate() override { signal(SIGTERM); }
    void interrupt() override { signal(SIGINT); }
    void kill() override { signal(SIGKILL); }

    void waitUntilExit() override {
        std::unique_lock lock(stateMutex_);
        reported_.wait(lock, [this] { return terminationReported_; });
    }

    int terminationStatus() const override { return status_.load(); }
    TerminationReason terminationReason() const override {
        return signalled_.load() ? TerminationReason::UncaughtSignal : TerminationReason::Exit;
    }

private:
    void signal(int number) {
        // The watcher reaps the child; until then the pid cannot be reused.
        if (isRunning()) ::kill(pid_, number);
    }

    void stopReader() {
        if (wakeFds_[1] >= 0) {
            char byte = 0;
            (void)!::write(wakeFds_[1], &byte, 1);
        }
    }

    void readLoop() {
        char buffer[16384];
        for (;;) {
            pollfd fds[3];
            int count = 0;
            int outIndex = -1, errIndex = -1;
            if (outFd_ >= 0) { outIndex = count; fds[count++] = {outFd_, POLLIN, 0}; }
            if (errFd_ >= 0) { errIndex = count; fds[count++] = {errFd_, POLLIN, 0}; }
            if (count == 0) break;
            const int wakeIndex = count;
            fds[count++] = {wakeFds_[0], POLLIN, 0};
            int ready = ::poll(fds, static_cast<nfds_t>(count), -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[wakeIndex].revents != 0) break;
            auto drain = [&](int index, int& fd, const std::function<void(std::string_view)>& handler) {
                if (index < 0 || fds[index].revents == 0) return;
                ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) return;
                if (n <= 0) {
                    closeIfOpen(fd);
                    return;
                }
                if (handler) handler(std::string_view(buffer, static_cast<std::size_t>(n)));
            };
            drain(outIndex, outFd_, handlers_.onStandardOutput);
            drain(errIndex, errFd_, handlers_.onStandardError);
        }
        closeIfOpen(outFd_);
        closeIfOpen(errFd_);
        {
            std::lock_guard lock(stateMutex_);
            readerDone_ = true;
        }
        readerFinished_.notify_all();
    }

    void watchLoop() {
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid_, &status, 0);
        } while (result < 0 && errno == EINTR);
        if (result == pid_ && WIFSIGNALED(status)) {
            signalled_ = true;
            status_ = WTERMSIG(status);
        } else if (result == pid_) {
            status_ = WEXITSTATUS(status);
        }
        exited_ = true;
        {
            // Output already written reaches the handlers first; a descendant
            // that keeps the pipe open does not hold back the termination.
            std::unique_lock lock(stateMutex_);
            readerFinished_.wait_for(lock, std::chrono::milliseconds(500), [this] { return readerDone_; });
        }
        if (handlers_.onTermination) handlers_.onTermination(status_.load(), terminationReason());
        {
            std::lock_guard lock(stateMutex_);
            terminationReported_ = true;
        }
        reported_.notify_all();
    }

    const pid_t pid_;
    int inFd_, outFd_, errFd_;
    int wakeFds_[2] = {-1, -1};
    ProcessHandlers handlers_;
    std::mutex inputMutex_;
    std::mutex stateMutex_;
    std::condition_variable readerFinished_;
    std::condition_variable reported_;
    bool readerDone_ = false;
    bool terminationReported_ = false;
    std::atomic<bool> exited_{false};
    std::atomic<bool> signalled_{false};
    std::atomic<int> status_{0};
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

std::shared_ptr<Process> PosixProcessLauncher::launch(const ProcessSpec& spec, ProcessHandlers handlers,
                                                      std::string* error) {
    auto fail = [&](const std::string& text) -> std::shared_ptr<Process> {
        if (error != nullptr) *error = text;
        return nullptr;
    };
    if (spec.executable.empty()) return fail("no executable");

    Pipe in, out, err;
    if (spec.standardInput == StreamMode::Pipe && ::pipe2(in.fds, O_CLOEXEC) != 0)
        return fail(std::strerror(errno));
    if (spec.standardOutput == StreamMode::Pipe && ::pipe2(out.fds, O_CLOEXEC) != 0)
        return fail(std::strerror(errno));
    const bool mergeError = spec.mergeStandardErrorIntoOutput && spec.standardOutput == StreamMode::Pipe;
    if (!mergeError && spec.standardError == StreamMode::Pipe && ::pipe2(err.fds, O_CLOEXEC) != 0)
        return fail(std::strerror(errno));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    auto route = [&](StreamMode mode, int target, int childEnd, int openFlags) {
        if (mode == StreamMode::Pipe)
            posix_spawn_file_actions_adddup2(&actions, childEnd, target);
        else if (mode == StreamMode::Null)
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", openFlags, 0);
    };
    route(spec.standardInput, 0, in.fds[0], O_RDONLY);
    route(spec.standardOutput, 1, out.fds[1], O_WRONLY);
    if (mergeError)
        posix_spawn_file_actions_adddup2(&actions, out.fds[1], 2);
    else
        route(spec.standardError, 2, err.fds[1], O_WRONLY);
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
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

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

    pid_t pid = -1;
    int spawnError = ::posix_spawn(&pid, spec.executable.c_str(), &actions, &attributes, argv.data(), envPointer);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawnError != 0) return fail(std::strerror(spawnError));

    // The parent keeps its ends only; the Pipe guards close the child's ends.
    auto take = [](int& fd) {
        int out = fd;
        fd = -1;
        return out;
    };
    auto process = std::make_shared<PosixProcess>(pid, take(in.fds[1]), take(out.fds[0]), take(err.fds[0]),
                                                  std::move(handlers));
    process->start();
    return process;
}

} // namespace tavomac::platform
