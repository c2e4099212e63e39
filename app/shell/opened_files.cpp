// PGN files opened from the desktop (the file manager's "Open with", a drop
// on the launcher, the command line): they wait until the page has declared
// itself ready, are read one after the other off the main thread, and each
// file's text reaches the main page through receiveNativeFinderPgnOpen.
// Only files with the extension "pgn", in any letter case, are taken.
#include "app/base/settings_keys.h"
#include "app/shell/app_delegate.h"

#include "app/bridge/page_call.h"
#include "app/documents/file_services.h"
#include "app/documents/text_files.h"
#include "app/base/platform_json.h"
#include "app/base/text.h"
#include "app/shell/windows.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavomac {

namespace fs = std::filesystem;

namespace {

// A descriptor closed on every way out.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

FinderPgnRead failed(std::string description) {
    FinderPgnRead read;
    read.error = std::move(description);
    return read;
}

bool hasPgnExtension(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension.size() == 4 && lowercased(extension) == ".pgn";
}

// The path as one absolute, normalised text (a relative one is taken from
// the current folder).
std::string standardisedPath(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::path(path).is_absolute() ? fs::path(path) : fs::absolute(path, error);
    if (error) absolute = path;
    return absolute.lexically_normal().string();
}

} // namespace

FinderPgnRead readFinderPgnFile(const std::string& path, std::uint64_t limit) {
    // Opened without blocking: a FIFO or a device must not hold the queue.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return failed(systemErrorDescription(errno));
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return failed(systemErrorDescription(errno));
    if (S_ISDIR(info.st_mode)) return failed(systemErrorDescription(EISDIR));
    if (!S_ISREG(info.st_mode)) return failed(systemErrorDescription(EINVAL));
    const std::uint64_t size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    if (size > limit) return failed(FinderPgnTooLargeText);
    // At most one byte past the limit: a file that grew beyond it since it
    // was sized is refused as well.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > limit) break;
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit + 1, bytes.size() + (1 << 16))));
        }
        const ssize_t n = ::read(file.fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(systemErrorDescription(errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    if (bytes.size() > limit) return failed(FinderPgnTooLargeText);
    FinderPgnRead read;
    read.ok = true;
    read.size = size;
    read.text = decodeTextWithFallbackEncodings(std::move(bytes));
    return read;
}

std::optional<std::string> finderPgnReplyJson(const std::string& path, FinderPgnRead&& read) {
    // The page takes UTF-8 text only: a name that is not UTF-8 reaches it with
    // replacement characters (the file itself was read by its real path).
    const std::string shownPath = utf8WithReplacementCharacters(path);
    nlohmann::json reply = {
        {"ok", read.ok},
        {"path", shownPath},
        {"fileName", fs::path(shownPath).filename().string()},
        {"text", read.ok ? std::move(read.text) : std::string()},
        {"sourceFileSize", read.ok ? read.size : 0},
        {"error", read.ok ? std::string() : FinderPgnFailurePrefix + read.error},
    };
    return compactJson(reply);
}

bool AppDelegate::handleOpenFiles(const std::vector<std::string>& paths) {
    const bool accepted = enqueueFinderPgnFiles(paths);
    // The desktop takes no answer: a request without any PGN file is only logged.
    if (!accepted)
        services.log.write("TavoMac: " + std::to_string(paths.size()) +
                           " file(s) opened from the desktop, none of them a PGN file; nothing was taken");
    return accepted;
}

bool AppDelegate::enqueueFinderPgnFiles(const std::vector<std::string>& paths) {
    // The PGN files, standardised, in their order.
    std::vector<std::string> kept;
    for (const auto& path : paths) {
        if (path.empty()) continue;
        std::string standard = standardisedPath(path);
        if (hasPgnExtension(standard)) kept.push_back(std::move(standard));
    }
    if (kept.empty()) return false;
    // A file already waiting is not queued again; one named twice in this
    // request stays twice.
    const std::vector<std::string> waiting = pendingFinderPgnURLs;
    for (auto& path : kept)
        if (std::find(waiting.begin(), waiting.end(), path) == waiting.end()) pendingFinderPgnURLs.push_back(path);
    // Delivered now when the page is ready; otherwise they wait for it.
    if (mainAppReadyReceived) deliverPendingFinderPgnFiles();
    // A shown main window comes to the front.
    if (mainWindowPresented) {
        if (window) window->makeKeyAndOrderFront();
        services.application.activateIgnoringOtherApps();
    }
    return true;
}

void AppDelegate::deliverPendingFinderPgnFiles() {
    if (!mainAppReadyReceived || !mainNavigationFinished || finderPgnDeliveryInProgress ||
        pendingFinderPgnURLs.empty())
        return;
    std::vector<std::string> batch = std::exchange(pendingFinderPgnURLs, {});
    finderPgnDeliveryInProgress = true;
    auto self = shared_from_this();
    finderPgnImportQueue.async([self, batch = std::move(batch)] { self->importFinderPgnFiles(batch); });
}

void AppDelegate::importFinderPgnFiles(const std::vector<std::string>& paths) {
    for (const auto& path : paths) {
        FinderPgnRead read = readFinderPgnFile(path);
        if (read.ok) services.settings.setString(SettingsKeys::LastPgnDirectory, fs::path(path).parent_path().string());
        // Built and evaluated as every native reply is, without copying the
        // text once more: the reply carries no request identifier, so it goes
        // to the main web view.
        if (!isValidUtf8(path))
            services.log.write("TavoMac: an opened PGN file whose name is not UTF-8 reaches the page under its name "
                               "with replacement characters");
        auto json = finderPgnReplyJson(path, std::move(read));
        if (!json) {
            // A reply that cannot be encoded is dropped, and said so.
            services.log.write("TavoMac: an opened PGN file could not be handed to the page; it was skipped");
            continue;
        }
        std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
        services.mainQueue.async([weakSelf, json = std::move(*json)] {
            auto self = weakSelf.lock();
            if (self && self->webView)
                self->webView->evaluateJavaScript(pageFunctionCallScript(FinderPgnOpenFunction, json));
        });
    }
    // Files opened during the batch are delivered next.
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    services.mainQueue.async([weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->finderPgnDeliveryInProgress = false;
        self->deliverPendingFinderPgnFiles();
    });
}

} // namespace tavomac
