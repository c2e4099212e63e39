// The application as the program sees it: a shared module beside the
// executable (ApplicationModuleFileName) that holds the whole application,
// its shell, subsystems and platform services with their libraries (the
// toolkit's, the media framework's, the document and network libraries).
// The program itself holds only its command-line modes and this loader, so
// that a command-line run loads none of those libraries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <sys/types.h>

namespace tavomac {

// The module's one entry, exported with C linkage under
// ApplicationModuleEntrySymbol: starts the application with the program's
// command line and returns the process's exit status.
using ApplicationModuleEntry = int (*)(int argc, char** argv);
inline constexpr const char* ApplicationModuleEntrySymbol = "tavomac_application_main";
inline constexpr const char* ApplicationModuleFileName = "tavomac_application.so";

// Where the program looks for the module: the folder of `executable`
// (never the working directory nor a search path from the environment).
// Nothing when `executable` is not an absolute path.
std::optional<std::filesystem::path> applicationModulePath(const std::optional<std::filesystem::path>& executable);

// The running program's own path (/proc/self/exe); nothing when unknown.
std::optional<std::filesystem::path> runningExecutablePath();

// The owner of the running program's file (/proc/self/exe); nothing when
// it cannot be examined.
std::optional<uid_t> runningExecutableOwner();

// Opens the module at `module` (an absolute path) for loading and checks the
// opened file. It is opened read-only without blocking, so that a FIFO in its
// place cannot hold the start, and without following a symbolic link at its
// name, so that the folder checked is the one that holds the file. Required:
// a regular file, owned by root or by `programOwner`, that neither its group
// nor other users may write, in a folder that other users may not write
// unless it is sticky. Returns the descriptor (close-on-exec), or -1 with
// the reason in `error`.
int openApplicationModule(const std::filesystem::path& module, uid_t programOwner, std::string& error);

// Opens and checks the module as openApplicationModule does, loads that same
// opened file (it stays loaded until the process ends) and returns its entry.
// Null, with the reason in `error`, when the file is missing, fails a check
// or is not the module.
ApplicationModuleEntry loadApplicationModule(const std::filesystem::path& module, uid_t programOwner,
                                             std::string& error);

} // namespace tavomac
