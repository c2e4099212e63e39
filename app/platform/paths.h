// Where the application keeps its files on Linux (design note app-platform.md):
// what macOS keeps under "Application Support/TavoMac" lives under the
// user's data folder, the settings under the user's configuration folder.
// Both honour the XDG variables, which tests point at a temporary folder.
#pragma once

#include <filesystem>
#include <optional>

namespace tavomac::platform {

// $XDG_DATA_HOME when set to an absolute path, else $HOME/.local/share;
// nothing when neither can be found.
std::optional<std::filesystem::path> userDataFolder();

// $XDG_CONFIG_HOME when set to an absolute path, else $HOME/.config.
std::optional<std::filesystem::path> userConfigFolder();

// The application's own folder ("Application Support/TavoMac" on macOS):
// userDataFolder()/TavoMac. Nothing when there is no data folder.
std::optional<std::filesystem::path> applicationSupportFolder();

// The file of the settings store (user defaults):
// userConfigFolder()/TavoMac/user-defaults.json.
std::optional<std::filesystem::path> userDefaultsFile();

// The one persistent network session of the web views keeps its website
// data (IndexedDB, local storage, cookies) here: applicationSupportFolder()/
// "WebsiteData", and its caches in applicationSupportFolder()/"WebsiteCache".
std::optional<std::filesystem::path> webViewDataFolder();
std::optional<std::filesystem::path> webViewCacheFolder();

// Where that session writes the pages' IndexedDB databases: the session's
// origin-partitioned storage folder ("storage" inside the data folder), in
// which WebKit keeps each origin's "IndexedDB" folder.
std::optional<std::filesystem::path> indexedDBStorageFolder();

// Where the application keeps what lives only while the user is logged in
// (the local server's pid): $XDG_RUNTIME_DIR/TavoMac when that variable holds
// an absolute path, else applicationSupportFolder().
std::optional<std::filesystem::path> userRuntimeFolder();

// userRuntimeFolder(), created with mode 0700 where it is missing, when it is
// then a real folder (not a link) of this user; one that others may enter is
// made private again (0700). Nothing otherwise.
std::optional<std::filesystem::path> privateRuntimeFolder();

// Where files that no one else may see are kept for a while (recordings):
// privateRuntimeFolder() when there is one, else a folder of this process's
// own, made with mode 0700 under temporaryFolder() when others cannot change
// that folder (theirs to write only with the sticky bit), reused while it
// stays private and removed at exit when empty. Nothing when neither can be
// had: such files are never written to a shared folder.
std::optional<std::filesystem::path> privateTemporaryFolder();

// The user's desktop folder as the desktop's user-folder settings name it
// (GLib), else "Desktop" in the home folder; nothing without a home folder.
std::optional<std::filesystem::path> userDesktopFolder();

// $TMPDIR when set to an absolute path, else /tmp.
std::filesystem::path temporaryFolder();

// The real user identifier of the process (getuid).
unsigned int realUserId();

// The name of the application's own folders.
inline constexpr const char* ApplicationFolderName = "TavoMac";

} // namespace tavomac::platform
