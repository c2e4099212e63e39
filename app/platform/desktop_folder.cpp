// The desktop folder through GLib, which reads the desktop's user-folder
// settings (user-dirs.dirs) the way every desktop application does.
#include "app/platform/paths.h"

#include <cstdlib>

#include <glib.h>

namespace tavomac::platform {

std::optional<std::filesystem::path> userDesktopFolder() {
    // The settings may have changed since GLib first read them.
    g_reload_user_special_dirs_cache();
    const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
    // GLib's own default ("Desktop" in the home folder it read first) says
    // that nothing names the folder: the home folder of now decides.
    const std::filesystem::path glibDefault = std::filesystem::path(g_get_home_dir()) / "Desktop";
    if (desktop != nullptr && *desktop == '/' && std::filesystem::path(desktop) != glibDefault)
        return std::filesystem::path(desktop);
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home != '/') return std::nullopt;
    return std::filesystem::path(home) / "Desktop";
}

} // namespace tavomac::platform
