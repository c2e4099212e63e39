// Showing files to the user in other programs: revealing an item in the file
// manager and opening a file or folder with the user's default application
// (the workspace of the original platform).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace tavomac::platform {

class Opener {
public:
    virtual ~Opener() = default;
    // Shows the file or folder at `path`, selected, in a file-manager window.
    // Main thread; nothing is reported (the file manager answers later, if at all).
    virtual void revealInFileManager(const std::string& path) = 0;
    // Opens the folder (or file) at `path` with the user's default
    // application for it. Main thread; false when nothing could be launched.
    virtual bool openWithDefaultApplication(const std::string& path) = 0;
    // Opens the address `uri` (a web or mail link, or a file URI) with the
    // user's default handler of its scheme. The address is handed over as
    // one argument, never through a shell. `completion` (may be empty) learns
    // whether a handler was launched: later, on the main queue, on the
    // desktop; at once in the headless form.
    virtual void openURI(const std::string& uri, std::function<void(bool launched)> completion) = 0;
};

// The headless form: records every request; opening succeeds unless the test
// says otherwise.
class RecordingOpener final : public Opener {
public:
    enum class Kind { Reveal, Open, OpenURI };
    struct Request {
        Kind kind;
        std::string path;
        bool operator==(const Request&) const = default;
    };

    void revealInFileManager(const std::string& path) override;
    bool openWithDefaultApplication(const std::string& path) override;
    void openURI(const std::string& uri, std::function<void(bool launched)> completion) override;

    void setOpenSucceeds(bool succeeds);
    std::vector<Request> requests() const;

private:
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    bool openSucceeds_ = true;
};

} // namespace tavomac::platform
