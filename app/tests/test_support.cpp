/*
 * Test helpers for a POSIX system: folders that remove themselves, an environment override that
 * sends the XDG folders and HOME into such a folder, plain file input and output, a runner that
 * captures a program's output, a free loopback port, special files, and a watchdog for work that
 * may block. IsolatedHome owns its TempFolder, so its destructor restores the environment before
 * the folder is deleted. The environment is shared by the whole process, so overrides affect every
 * thread while they last.
 */
#include "app/tests/test_support.h"

#include "app/platform/process.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace tavomac::testing {

TempFolder::TempFolder() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern is copied into a writable,
    // null-terminated buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / "tavomac-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(path_, ec);
}

IsolatedHome::IsolatedHome() {
    // Each variable is recorded before it is overwritten: present ones with their value, absent
    // ones by name, so the destructor unsets them rather than setting them empty.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        if (const char* value = std::getenv(name))
            saved_.emplace_back(name, value);
        else
            unset_.emplace_back(name);
    }
    // Only home and run are created here; data and config are pointed at but left for the code
    // under test to create.
    std::filesystem::create_directories(folder_.path() / "home");
    ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", configHome().c_str(), 1);
    ::setenv("HOME", (folder_.path() / "home").c_str(), 1);
    std::filesystem::create_directories(runtimeDir());
    ::setenv("XDG_RUNTIME_DIR", runtimeDir().c_str(), 1);
}

IsolatedHome::~IsolatedHome() {
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    for (const auto& name : unset_) ::unsetenv(name.c_str());
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    // Binary mode writes the text byte for byte, and trunc replaces any earlier content.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string readText(const std::filesystem::path& file) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

RunResult runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory) {
    platform::PosixProcessLauncher launcher;
    platform::ProcessSpec spec;
    spec.executable = executable;
    spec.arguments = arguments;
    if (!workingDirectory.empty()) spec.workingDirectory = workingDirectory.string();
    spec.standardInput = platform::StreamMode::Null;
    spec.standardOutput = platform::StreamMode::Pipe;
    spec.standardError = platform::StreamMode::Pipe;
    RunResult result;
    // The output handlers fill result while this thread waits, so both appends take the same lock.
    std::mutex mutex;
    platform::ProcessHandlers handlers;
    handlers.onStandardOutput = [&](std::string_view chunk) {
        std::lock_guard lock(mutex);
        result.out += chunk;
    };
    handlers.onStandardError = [&](std::string_view chunk) {
        std::lock_guard lock(mutex);
        result.err += chunk;
    };
    std::string error;
    auto process = launcher.launch(spec, handlers, &error);
    if (!process) throw std::runtime_error("cannot start " + executable + ": " + error);
    process->waitUntilExit();
    // The status is read while the handle still exists; the reset comes after it.
    result.status = process->terminationStatus();
    process.reset(); // joins the reader before the result is read
    return result;
}

int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose. The socket is closed before returning, so another process may
    // take the port before the test binds it.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("no free loopback port");
    return ntohs(address.sin_port);
}

std::filesystem::path fixturesFolder() {
    return TAVOMAC_TEST_FIXTURES;
}

} // namespace tavomac::testing

namespace tavomac::testing {

std::filesystem::path makeFifo(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    const auto path = folder / name;
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
    return path;
}

std::filesystem::path makeLinkToDevZero(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    const auto path = folder / name;
    std::filesystem::create_symlink("/dev/zero", path);
    return path;
}

bool endsWithin(const std::function<void()>& work, std::chrono::seconds limit, const std::filesystem::path& fifo) {
    // The promise and the work are held by the thread itself, so a detached worker can still
    // finish after this function has returned.
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    std::thread worker([work, done] {
        work();
        done->set_value();
    });
    if (ended.wait_for(limit) == std::future_status::ready) {
        worker.join();
        return true;
    }
    if (!fifo.empty()) {
        // With O_NONBLOCK this open succeeds only when a reader has the FIFO open, and then it
        // releases that reader; otherwise it fails and is ignored.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    }
    // The worker gets a second full limit to end after the FIFO is poked.
    if (ended.wait_for(limit) == std::future_status::ready)
        worker.join();
    else
        worker.detach(); // stuck for good: the test fails rather than hangs
    return false;
}

bool makeSparseFile(const std::filesystem::path& file, off_t size) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // ftruncate extends the file to size without writing data; a failed folder creation shows up
    // as a failed open.
    const bool sized = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return sized;
}

} // namespace tavomac::testing
