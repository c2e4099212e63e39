// General file operations: standardised paths and the confinement test,
// path components, folder creation, and whole-file reads that report the
// system's French error text (system_errors.h).
#pragma once

#include "app/base/app_error.h"
#include "app/base/system_errors.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavomac {

// ---- Folders ------------------------------------------------------------
// Creates `folder` with any missing parents; empty on success, else the
// system's French error text.
std::string createFolders(const std::filesystem::path& folder);

// ---- Standardised paths ---------------------------------------------------
// The absolute form of `path` with "." and ".." components and repeated or
// trailing "/" removed; symbolic links are not followed.
std::string standardizedPath(const std::filesystem::path& path);
// The same with symbolic links resolved as far as the path exists.
std::string standardizedPathResolvingLinks(const std::filesystem::path& path);
// Whether the standardised `path` lies strictly inside the standardised
// `folder`: it begins with the folder's path followed by "/".
bool isPathInsideFolder(std::string_view path, std::string_view folder);

// ---- Path components ------------------------------------------------------
// The last component ("" for "/"); trailing "/" ignored.
std::string lastPathComponent(std::string_view path);
// The text after the last "." of the last component; "" when there is no
// dot, when the only dot starts the name (".bashrc") or ends it.
std::string pathExtension(std::string_view path);
// The last component without "." and its extension.
std::string deletingPathExtension(std::string_view name);
// The folder that holds `path` (its standardised parent).
std::string parentFolderPath(std::string_view path);

// ---- Reading ----------------------------------------------------------------
// The size of the regular file (after links) at `path`; throws AppError with
// the system's text when it cannot be asked.
std::uint64_t fileSizeThrowing(const std::filesystem::path& path);
// The most that readWholeFileThrowing reads without a limit of its caller.
inline constexpr std::uint64_t WholeFileReadLimit = 524288000; // 500 MB
// The whole of the regular file at `path` (links followed): opened without
// blocking, and never more than `limit` bytes read, counted as they are read;
// past the limit `tooLarge` is thrown. A folder throws the system's EISDIR
// text, any other file that is not a regular file EINVAL's; the rest throws
// AppError with the system's text.
std::string readWholeFileThrowing(const std::filesystem::path& path, std::uint64_t limit, const AppError& tooLarge);
// The same within WholeFileReadLimit, past which EFBIG's text is thrown.
std::string readWholeFileThrowing(const std::filesystem::path& path);
// Whether anything (file, folder, link target) exists at `path`.
bool itemExists(const std::filesystem::path& path);

} // namespace tavomac
