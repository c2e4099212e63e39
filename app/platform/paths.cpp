#include "app/platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tavomac::platform {

namespace {

std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt; // the XDG rule: relative values are ignored
    return path;
}

std::optional<std::filesystem::path> xdgFolder(const char* variable, const char* homeRelative) {
    if (auto path = absoluteFromEnvironment(variable)) return path;
    if (auto home = absoluteFromEnvironment("HOME")) return *home / homeRelative;
    return std::nullopt;
}

// A real folder (not a link) of this user that no one else may enter.
bool isPrivateFolderOfThisUser(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

} // namespace

std::optional<std::filesystem::path> userDataFolder() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> userConfigFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> applicationSupportFolder() {
    auto data = userDataFolder();
    if (!data) return std::nullopt;
    return *data / ApplicationFolderName;
}

std::optional<std::filesystem::path> userDefaultsFile() {
    auto config = userConfigFolder();
    if (!config) return std::nullopt;
    return *config / ApplicationFolderName / "user-defaults.json";
}

std::optional<std::filesystem::path> webViewDataFolder() {
    auto support = applicationSupportFolder();
    if (!support) return std::nullopt;
    return *support / "WebsiteData";
}

std::optional<std::filesystem::path> webViewCacheFolder() {
    auto support = applicationSupportFolder();
    if (!support) return std::nullopt;
    return *support / "WebsiteCache";
}

std::optional<std::filesystem::path> indexedDBStorageFolder() {
    auto data = webViewDataFolder();
    if (!data) return std::nullopt;
    return *data / "storage";
}

std::optional<std::filesystem::path> userRuntimeFolder() {
    if (auto runtime = absoluteFromEnvironment("XDG_RUNTIME_DIR")) return *runtime / ApplicationFolderName;
    return applicationSupportFolder();
}

std::optional<std::filesystem::path> privateRuntimeFolder() {
    auto folder = userRuntimeFolder();
    if (!folder) return std::nullopt;
    // Missing levels are made one by one, each private from the start.
    std::filesystem::path partial;
    for (const auto& part : *folder) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    }
    // Checked, and made private again, on the open folder itself: a link or a
    // file put there is never taken, and the mode changed is that of the
    // folder that was checked.
    const int fd = ::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    bool usable = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
    if (usable && (info.st_mode & 077) != 0) usable = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!usable) return std::nullopt;
    return folder;
}

std::optional<std::filesystem::path> privateTemporaryFolder() {
    if (auto runtime = privateRuntimeFolder()) return runtime;
    // The process's own folder, made once and kept while it stays a private
    // folder of this user; removed at exit when it is empty.
    struct OwnFolder {
        std::mutex mutex;
        std::filesystem::path base;
        std::filesystem::path path;
        void forget() {
            if (!path.empty()) ::rmdir(path.c_str());
            path.clear();
        }
        ~OwnFolder() { forget(); }
    };
    static OwnFolder own;
    const std::filesystem::path base = temporaryFolder();
    std::lock_guard lock(own.mutex);
    if (!own.path.empty() && own.base == base && isPrivateFolderOfThisUser(own.path)) return own.path;
    own.forget();
    // Only under a folder that others cannot change under us: theirs to write
    // only with the sticky bit, owned by this user or the superuser.
    struct stat info {};
    if (::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        (info.st_uid != 0 && info.st_uid != ::geteuid()) || ((info.st_mode & 0022) != 0 && (info.st_mode & S_ISVTX) == 0))
        return std::nullopt;
    std::string pattern = (base / "tavomac-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    own.base = base;
    own.path = pattern;
    return own.path;
}

std::filesystem::path temporaryFolder() {
    if (auto tmp = absoluteFromEnvironment("TMPDIR")) return *tmp;
    return "/tmp";
}

unsigned int realUserId() {
    return static_cast<unsigned int>(::getuid());
}

} // namespace tavomac::platform
