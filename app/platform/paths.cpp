#include "app/platform/paths.h"

#include <cerrno>
#include <cstdlib>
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
    struct stat info {};
    if (::lstat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0)
        return std::nullopt;
    return folder;
}

std::filesystem::path temporaryFolder() {
    if (auto tmp = absoluteFromEnvironment("TMPDIR")) return *tmp;
    return "/tmp";
}

unsigned int realUserId() {
    return static_cast<unsigned int>(::getuid());
}

} // namespace tavomac::platform
