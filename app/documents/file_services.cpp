/*
 * Computes a subfolder path under the application support folder, and gives nothing when no such
 * folder exists.
 */
#include "app/documents/file_services.h"

#include "app/platform/paths.h"

namespace tavomac {

std::optional<std::filesystem::path> appSupportDirectoryURL(const std::string& subfolder) {
    auto support = platform::applicationSupportFolder();
    if (!support) return std::nullopt;
    return *support / subfolder;
}

} // namespace tavomac
