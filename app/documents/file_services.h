// The file operations that the document, archive and library handlers
// share: the application's support folders, and the general path and file
// helpers of app/base/files.h.
#pragma once

#include "app/base/files.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tavomac {

// The folder `subfolder` inside the application's support folder
// (applicationSupportFolder(), "TavoMac" under the user's data folder); only
// computed, never created. Nothing when the system gives no data folder.
std::optional<std::filesystem::path> appSupportDirectoryURL(const std::string& subfolder);

} // namespace tavomac
