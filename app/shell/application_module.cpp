#include "app/shell/application_module.h"

#include <dlfcn.h>

#include <system_error>

namespace tavomac {

std::optional<std::filesystem::path> applicationModulePath(const std::optional<std::filesystem::path>& executable) {
    if (!executable || !executable->is_absolute() || !executable->has_parent_path()) return std::nullopt;
    return executable->parent_path() / ApplicationModuleFileName;
}

std::optional<std::filesystem::path> runningExecutablePath() {
    std::error_code ec;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !executable.is_absolute()) return std::nullopt;
    return executable;
}

ApplicationModuleEntry loadApplicationModule(const std::filesystem::path& module, std::string& error) {
    // An absolute path: dlopen then searches nothing. The handle is never
    // closed: the toolkit cannot be unloaded, and the application's objects
    // live until the process ends.
    if (!module.is_absolute()) {
        error = "the application module's path is not absolute: " + module.string();
        return nullptr;
    }
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = "cannot load the application module " + module.string() + ": " +
                (reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    void* entry = ::dlsym(handle, ApplicationModuleEntrySymbol);
    if (entry == nullptr) {
        error = "the application module " + module.string() + " has no entry " + ApplicationModuleEntrySymbol;
        return nullptr;
    }
    return reinterpret_cast<ApplicationModuleEntry>(entry);
}

} // namespace tavomac
