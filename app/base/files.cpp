/*
 * Handles paths as text and reads whole files, built on std::filesystem and POSIX calls. A path is
 * standardised as absolute, lexically normal text with no trailing slash. It can first have its
 * links resolved by weakly_canonical, and the confinement test compares these texts by prefix.
 * Whole-file reads go through readRegularFile, which turns each failure into an AppError in the
 * POSIX domain with the system's French text, or throws the caller's own error when the file is
 * too large.
 */
#include "app/base/files.h"

#include "app/base/regular_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavomac {

namespace fs = std::filesystem;

namespace {

AppError systemError(int error) {
    return AppError{"NSPOSIXErrorDomain", error, systemErrorDescription(error)};
}

} // namespace

std::string createFolders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return systemErrorDescription(ec);
    // An existing item at `folder` that is not a folder is reported with ENOTDIR's text.
    if (!fs::is_directory(folder, ec)) return systemErrorDescription(ENOTDIR);
    return {};
}

std::string standardizedPath(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = path.is_absolute() ? path : fs::absolute(path, ec);
    // If the current folder cannot be read, the relative path is kept as it was given.
    if (ec) absolute = path;
    // lexically_normal keeps the trailing slash of "/a/b/c/"; the loop below strips it but leaves
    // a lone "/".
    std::string text = absolute.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::string standardizedPathResolvingLinks(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(fs::path(standardizedPath(path)), ec);
    // When resolution fails, the unresolved standardised form is returned rather than an error.
    if (ec) return standardizedPath(path);
    return standardizedPath(resolved);
}

bool isPathInsideFolder(std::string_view path, std::string_view folder) {
    if (folder.empty()) return false;
    std::string prefix(folder);
    if (prefix.back() != '/') prefix += '/';
    // The strict size test excludes the folder itself: folder "/x" gives prefix "/x/", which "/x"
    // does not reach, and "/x-y/a" fails the prefix comparison.
    return path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix;
}

std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // The root keeps its slash, since stripping it would leave nothing.
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string pathExtension(std::string_view path) {
    const std::string name = lastPathComponent(path);
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".bkl" gives "", and so does "x.".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

std::string deletingPathExtension(std::string_view name) {
    const std::string extension = pathExtension(name);
    std::string last = lastPathComponent(name);
    if (extension.empty()) return last;
    // The dot goes too: "photo.jpg" is 9 long, minus 3 for "jpg" and 1 for the dot, leaving
    // "photo".
    return last.substr(0, last.size() - extension.size() - 1);
}

std::string parentFolderPath(std::string_view path) {
    return standardizedPath(fs::path(std::string(path)).parent_path());
}

std::uint64_t fileSizeThrowing(const fs::path& path) {
    struct stat info {};
    // stat follows links, so the size is that of the link's target.
    if (::stat(path.c_str(), &info) != 0) throw systemError(errno);
    return static_cast<std::uint64_t>(info.st_size);
}

std::string readWholeFileThrowing(const fs::path& path, std::uint64_t limit, const AppError& tooLarge) {
    auto read = readRegularFile(path, limit);
    using Outcome = RegularFileRead::Outcome;
    switch (read.outcome) {
    case Outcome::Read:
        return std::move(read.bytes);
    case Outcome::TooLarge:
        throw tooLarge;
    case Outcome::NotRegular:
        // A FIFO, a device or a socket holds no document: never read one.
        throw systemError(S_ISDIR(read.mode) ? EISDIR : EINVAL);
    case Outcome::CannotOpen:
    case Outcome::CannotExamine:
    case Outcome::CannotRead:
        break;
    }
    // A file that cannot be opened, examined or read throws with the error number that
    // readRegularFile recorded.
    throw systemError(read.error);
}

std::string readWholeFileThrowing(const fs::path& path) {
    return readWholeFileThrowing(path, WholeFileReadLimit, systemError(EFBIG));
}

bool itemExists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace tavomac
