#include "app/engines/approved_engines.h"

#include "app/documents/sort_orders.h"
#include "app/platform/paths.h"
#include "app/base/regular_files.h"
#include "app/base/system_errors.h"
#include "app/platform/settings_store.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tavomac {

namespace fs = std::filesystem;

namespace {

// Pretty-printed (indentation is ours to choose) and written atomically.
std::string writeList(const fs::path& file, std::vector<std::string> list) {
    sortStringsAscending(list);
    std::string text;
    try {
        text = nlohmann::json(list).dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        // A path that is not UTF-8; the library's own text is English.
        return "La liste des moteurs autorisés ne peut pas être écrite en JSON.";
    }
    // The list decides which programs the application will run: private to the user.
    return platform::writeFileAtomically(file, text, 0600);
}

bool isExecutableFile(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec) || fs::is_directory(path, ec)) return false;
    return ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::optional<fs::path> approvedEnginesFileURL() {
    auto folder = platform::applicationSupportFolder();
    if (!folder) return std::nullopt;
    return *folder / ApprovedEnginesFileName;
}

std::string normalizedEnginePath(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    // Links are resolved over the part that exists; the rest is cleaned lexically.
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec) resolved = absolute.lexically_normal();
    std::string text = resolved.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::optional<std::vector<std::string>> readApprovedEnginesFile(const fs::path& file) {
    // Only a regular file of bounded size: a FIFO or device there must not
    // hold the start or fill the memory.
    const auto read = readRegularFile(file, MaximumApprovedEnginesFileBytes);
    if (!read.ok()) return std::nullopt;
    auto parsed = nlohmann::json::parse(read.bytes, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_array()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& element : parsed) {
        if (!element.is_string()) return std::nullopt;
        list.push_back(element.get<std::string>());
    }
    return list;
}

std::variant<std::string, AppError> approveEngine(const fs::path& executable) {
    const std::string normalized = normalizedEnginePath(executable);
    auto file = approvedEnginesFileURL();
    if (!file) return settingsFolderError();
    std::error_code ec;
    fs::create_directories(file->parent_path(), ec);
    if (ec) return AppError{"NSCocoaErrorDomain", ec.value(), systemErrorDescription(ec)};

    auto list = readApprovedEnginesFile(*file).value_or(std::vector<std::string>{});
    // Stored entries are compared as stored, not normalised again.
    if (std::find(list.begin(), list.end(), normalized) == list.end()) list.push_back(normalized);
    if (auto error = writeList(*file, std::move(list)); !error.empty())
        return AppError{"NSCocoaErrorDomain", 0, error};
    return normalized;
}

nlohmann::json approvedEngineEntries(const std::vector<std::string>& stored, std::set<std::string>& seen,
                                     std::vector<std::string>& met) {
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& entry : stored) {
        const std::string normalized = normalizedEnginePath(entry);
        if (!seen.insert(normalized).second) continue;
        met.push_back(normalized);
        if (!isExecutableFile(normalized)) continue; // left out of the page's list only
        entries.push_back({
            {"name", fs::path(normalized).filename().string()},
            {"path", normalized},
            {"kind", "external"},
        });
    }
    return entries;
}

nlohmann::json approvedEnginesForPage() {
    auto file = approvedEnginesFileURL();
    if (!file) return nlohmann::json::array();
    auto stored = readApprovedEnginesFile(*file);
    if (!stored) return nlohmann::json::array();
    std::set<std::string> seen;
    std::vector<std::string> met;
    // The file is left as it is: the page gets the same entries either way.
    return approvedEngineEntries(*stored, seen, met);
}

void forgetApprovedEngine(const nlohmann::json& body) {
    if (!body.is_object()) return;
    auto path = body.find("path");
    if (path == body.end() || !path->is_string() || path->get<std::string>().empty()) return;
    auto file = approvedEnginesFileURL();
    if (!file) return;
    auto stored = readApprovedEnginesFile(*file);
    if (!stored) return; // unreadable, not JSON or not an array of texts: untouched
    const std::string forgotten = normalizedEnginePath(path->get<std::string>());
    std::vector<std::string> kept;
    for (const auto& entry : *stored)
        if (normalizedEnginePath(entry) != forgotten) kept.push_back(entry); // kept as stored
    (void)writeList(*file, std::move(kept)); // a failure is ignored
}

void handleForgetApprovedEngine(EnginesContext, const nlohmann::json& body) {
    forgetApprovedEngine(body);
}

} // namespace tavomac
