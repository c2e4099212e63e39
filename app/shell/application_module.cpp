#include "app/shell/application_module.h"

#include "app/base/program_files.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavomac {

namespace {

std::string fileKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

// Why the opened module may not be loaded; empty when it may.
std::string moduleRefusal(int fd, const std::filesystem::path& module, uid_t programOwner) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::string("cannot examine it: ") + std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return "it is " + fileKind(info.st_mode) + ", not a regular file";
    if (info.st_uid != 0 && info.st_uid != programOwner)
        return "it belongs to user " + std::to_string(info.st_uid) + ", neither root nor the program's owner (" +
               std::to_string(programOwner) + ")";
    int error = 0;
    switch (programFileWriters(info.st_mode, module.parent_path(), error)) {
    case ProgramFileWriters::OwnerOnly:
        return {};
    case ProgramFileWriters::Group:
    case ProgramFileWriters::Others:
        return "its group or other users may write it";
    case ProgramFileWriters::OpenFolder:
        return "other users may write its folder " + module.parent_path().string();
    case ProgramFileWriters::FolderUnknown:
        return "cannot examine its folder " + module.parent_path().string() + ": " + std::strerror(error);
    }
    return "cannot examine it";
}

} // namespace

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

std::optional<uid_t> runningExecutableOwner() {
    struct stat info {};
    if (::stat("/proc/self/exe", &info) != 0) return std::nullopt;
    return info.st_uid;
}

int openApplicationModule(const std::filesystem::path& module, uid_t programOwner, std::string& error) {
    const std::string prefix = "cannot load the application module " + module.string() + ": ";
    if (!module.is_absolute()) {
        error = "the application module's path is not absolute: " + module.string();
        return -1;
    }
    const int fd = ::open(module.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        const int openError = errno;
        struct stat link {};
        if (openError == ELOOP && ::lstat(module.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            error = prefix + "it is a symbolic link, not a regular file";
        else
            error = prefix + std::strerror(openError);
        return -1;
    }
    if (auto refusal = moduleRefusal(fd, module, programOwner); !refusal.empty()) {
        ::close(fd);
        error = prefix + refusal;
        return -1;
    }
    return fd;
}

ApplicationModuleEntry loadApplicationModule(const std::filesystem::path& module, uid_t programOwner,
                                             std::string& error) {
    const int fd = openApplicationModule(module, programOwner, error);
    if (fd < 0) return nullptr;
    // The file examined is the one loaded: the loader opens the descriptor,
    // not the name, which might by then name another file. The loader keeps
    // this name for the module, and debuggers and the sanitizers'
    // symbolizer open it from their own processes: hence the process number
    // rather than "self", and the descriptor stays open, like the handle.
    // The handle is never closed: the toolkit cannot be unloaded, and the
    // application's objects live until the process ends.
    const std::string opened = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    void* handle = ::dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        error = "cannot load the application module " + module.string() + ": " +
                (reason != nullptr ? reason : "unknown error");
        ::close(fd);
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
