#include "app/platform/desktop_module.h"

#include <dlfcn.h>

namespace tavomac::platform {

std::optional<std::filesystem::path> desktopModulePath(const std::optional<std::filesystem::path>& executable) {
    if (!executable || !executable->is_absolute() || !executable->has_parent_path()) return std::nullopt;
    return executable->parent_path() / DesktopModuleFileName;
}

CreateDesktopPlatformFunction loadDesktopModule(const std::filesystem::path& module, std::string& error) {
    // An absolute path: dlopen then searches nothing. The handle is never
    // closed: the toolkit cannot be unloaded, and the objects the module made
    // live until the process ends.
    if (!module.is_absolute()) {
        error = "the desktop platform module's path is not absolute: " + module.string();
        return nullptr;
    }
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = "cannot load the desktop platform module " + module.string() + ": " +
                (reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    void* entry = ::dlsym(handle, CreateDesktopPlatformSymbol);
    if (entry == nullptr) {
        error = "the desktop platform module " + module.string() + " has no entry " + CreateDesktopPlatformSymbol;
        return nullptr;
    }
    return reinterpret_cast<CreateDesktopPlatformFunction>(entry);
}

} // namespace tavomac::platform
