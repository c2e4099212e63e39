// Child processes with pipes, a working folder and an environment (NSTask on
// the original platform). The POSIX implementation below is the real one for
// both the headless and the desktop builds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavomac::platform {

enum class StreamMode { Inherit, Null, Pipe };
enum class TerminationReason { Exit, UncaughtSignal };

struct ProcessSpec {
    std::string executable;                 // absolute path; also argv[0]
    std::vector<std::string> arguments;     // after argv[0]
    std::optional<std::string> workingDirectory;
    // The complete environment of the child; nothing inherits the parent's.
    std::optional<std::map<std::string, std::string>> environment;
    StreamMode standardInput = StreamMode::Inherit;
    StreamMode standardOutput = StreamMode::Inherit;
    StreamMode standardError = StreamMode::Inherit;
    // With standardOutput Pipe: the child's standard error goes to the same pipe.
    bool mergeStandardErrorIntoOutput = false;
    // The child is sent SIGTERM when the thread that launched it ends (Linux's
    // parent-death signal, set before exec): a crashed or killed application
    // leaves no child behind. Launch such a child from a thread that lives as
    // long as the application (the main thread), never from a work queue.
    bool endWithParent = false;
    // The child leads a process group of its own: every signal sent through
    // the process goes to the whole group, and when the child ends, what is
    // left of its group is killed before the child is reaped, so nothing it
    // started outlives it.
    bool ownProcessGroup = false;
};

// Called on the process's own reader and watcher threads, never on the main
// queue; callers hop to the main queue themselves. All output read before the
// end of the process is delivered before onTermination (unless a descendant
// keeps the pipe open past the end of the process). A handler may drop the
// last reference to its process.
struct ProcessHandlers {
    std::function<void(std::string_view chunk)> onStandardOutput;
    std::function<void(std::string_view chunk)> onStandardError;
    // The standard output pipe reached its end (the child and every holder
    // of its write end closed it), after the last onStandardOutput.
    std::function<void()> onStandardOutputEnd;
    std::function<void(int status, TerminationReason reason)> onTermination;
};

class Process {
public:
    virtual ~Process() = default;
    virtual int processIdentifier() const = 0;
    virtual bool isRunning() const = 0;
    // False when the input is not a pipe, is closed, or the child has gone.
    virtual bool writeToStandardInput(std::string_view bytes) = 0;
    virtual void closeStandardInput() = 0;
    virtual void terminate() = 0; // SIGTERM
    virtual void interrupt() = 0; // SIGINT
    virtual void kill() = 0;      // SIGKILL
    virtual void waitUntilExit() = 0;
    // Exit code, or the signal number for UncaughtSignal; valid once not running.
    virtual int terminationStatus() const = 0;
    virtual TerminationReason terminationReason() const = 0;
};

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // The started process, or nothing with `error` set to the system's text.
    virtual std::shared_ptr<Process> launch(const ProcessSpec& spec, ProcessHandlers handlers,
                                            std::string* error = nullptr) = 0;
};

class PosixProcessLauncher final : public ProcessLauncher {
public:
    std::shared_ptr<Process> launch(const ProcessSpec& spec, ProcessHandlers handlers,
                                    std::string* error = nullptr) override;
};

// The current process's environment as a map.
std::map<std::string, std::string> currentEnvironment();

// ---- Processes that are not our children -----------------------------------
// The arguments (argv[0] first) of a running process of this user; nothing
// when there is no such process or it belongs to another user.
std::optional<std::vector<std::string>> processArguments(int pid);
// The parent and the start time (clock ticks after boot) of a running
// process; nothing when there is no such process. A pid that was reused
// shows another start time.
struct ProcessStatus {
    int parent = 0;
    std::uint64_t startTime = 0;
};
std::optional<ProcessStatus> processStatus(int pid);
// The program file a process of this user runs (its resolved path);
// nothing when it cannot be read.
std::optional<std::string> processExecutable(int pid);
// Sends SIGTERM to `pid`, then SIGKILL when it is still there after
// `grace`; true once it is gone (or ended and waiting to be reaped).
bool endProcess(int pid, std::chrono::milliseconds grace);

} // namespace tavomac::platform
