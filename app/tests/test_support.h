// Shared test helpers: temporary folders and the XDG overrides that keep
// every test away from the real home folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tavomac::testing {

// A fresh folder under the system's temporary folder, removed on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points $XDG_DATA_HOME, $XDG_CONFIG_HOME, $XDG_RUNTIME_DIR and $HOME at folders inside a fresh
// temporary folder for the life of the object, and restores them afterwards.
class IsolatedHome {
public:
    IsolatedHome();
    ~IsolatedHome();
    const std::filesystem::path& root() const { return folder_.path(); }
    std::filesystem::path dataHome() const { return folder_.path() / "data"; }
    std::filesystem::path configHome() const { return folder_.path() / "config"; }
    std::filesystem::path runtimeDir() const { return folder_.path() / "run"; }

private:
    TempFolder folder_;
    std::vector<std::pair<std::string, std::string>> saved_;
    std::vector<std::string> unset_;
};

// Writes `text` to `file`, creating its folder.
void writeText(const std::filesystem::path& file, const std::string& text);
std::string readText(const std::filesystem::path& file);

// Runs `executable` with `arguments`, capturing standard output and error.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs `executable` to its end, capturing its output; it starts in
// `workingDirectory` when one is given, else in this process's.
RunResult runProgram(const std::string& executable, const std::vector<std::string>& arguments,
                     const std::filesystem::path& workingDirectory = {});

// A TCP port on 127.0.0.1 that was free a moment ago (the system picked it),
// so that tests running side by side do not share one.
int freeLoopbackPort();

// Makes `file` (and its folder) `size` bytes long without data blocks: a
// sparse file. False when the file system refuses.
bool makeSparseFile(const std::filesystem::path& file, off_t size);

// Special files in place of a document: `folder`/`name` made a FIFO, or a
// link to /dev/zero (a read to the end never ends). Return the path.
std::filesystem::path makeFifo(const std::filesystem::path& folder, const std::string& name);
std::filesystem::path makeLinkToDevZero(const std::filesystem::path& folder, const std::string& name);

// Runs `work` on a thread of its own and says whether it ended within
// `limit`. When it did not, `fifo` (if given) is opened for writing and
// closed, so that a reader blocked on it comes back and the test can end.
bool endsWithin(const std::function<void()>& work, std::chrono::seconds limit,
                const std::filesystem::path& fifo = {});

// The folder of the files written for the tests (app/tests/fixtures).
std::filesystem::path fixturesFolder();

} // namespace tavomac::testing
