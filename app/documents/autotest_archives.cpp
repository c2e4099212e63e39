/*
 * Serves three page requests: archive an automated test run, open the archive folder, and reveal a
 * path. Archiving checks the body on the calling thread, builds a file name from fileNameBase, and
 * queues the writes on autotestArchiveQueue while holding the host. On that queue the folder is
 * created, then the JSON file and then the CSV file are written, and the outcome is sent through
 * sendSaveResult. Opening and revealing work out their paths first and leave the file-manager
 * calls to the main queue.
 */
#include "app/documents/autotest_archives.h"

#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/platform/opener.h"
#include "app/platform/settings_store.h"
#include "app/base/app_error.h"
#include "app/base/text.h"

namespace tavomac {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* InvalidResultsText = "Les résultats Auto-test sont invalides ou trop volumineux.";
constexpr const char* ArchivePrefix = "Archivage Auto-test impossible : ";
// Read and write for the owner, read only for group and others.
constexpr unsigned int ArchiveFileMode = 0644;

// Runs of characters outside [A-Za-z0-9] and `alsoKept` become one "-".
// Bytes of other scripts are outside the set, so a UTF-8 sequence joins its run.
std::string collapsedRuns(const std::string& text, std::string_view alsoKept) {
    std::string out;
    // True while the last character written was the dash for a dropped run, so a whole run yields
    // a single '-'. Example with nothing kept besides letters and digits: "café x" gives "caf-x",
    // because the two bytes of é and the space form one run.
    bool inRun = false;
    for (char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          alsoKept.find(c) != std::string_view::npos;
        if (kept) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += '-';
            inRun = true;
        }
    }
    return out;
}

} // namespace

std::string sanitizedAutotestArchiveName(const std::string& fileNameBase, const std::string& runId) {
    std::string name = collapsedRuns(fileNameBase, "._-");
    // Example: "../Run 1" collapses to "..-Run-1" and trimming both ends leaves "Run-1".
    name = trimmingCharacters(name, ".-_");
    // Only a base that leaves nothing falls back to the run identifier; " a.b " becomes
    // "Auto-test-a-b".
    if (name.empty()) name = "Auto-test-" + collapsedRuns(trimWhitespaceAndNewlines(runId), "_-");
    // The cut comes last, so it also applies to the fallback name.
    return stringPrefix(name, MaximumAutotestArchiveNameLength);
}

void handleArchiveAutotestRun(DocumentsContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    const std::string runId = trimWhitespaceAndNewlines(stringMemberOr(body, "runId"));
    std::string json = stringMemberOr(body, "json");
    std::string csv = stringMemberOr(body, "csv");
    // All checks run before anything is queued, and sizes are compared in bytes. An invalid body
    // is answered only when it carries a requestId; otherwise it is dropped without a reply.
    if (runId.empty() || json.empty() || csv.empty() || json.size() > MaximumAutotestJsonBytes ||
        csv.size() > MaximumAutotestCsvBytes) {
        if (!requestId.empty()) self.app.sendSaveResult(requestId, false, "", InvalidResultsText);
        return;
    }
    // fileNameBase may be missing or empty; runId is already known to be non-empty, so the
    // fallback name is never just "Auto-test-".
    const std::string archiveName = sanitizedAutotestArchiveName(stringMemberOr(body, "fileNameBase"), runId);
    const auto folder = appSupportDirectoryURL(AutotestArchiveFolderName);
    if (!folder) {
        if (!requestId.empty()) self.app.sendSaveResult(requestId, false, "", ArchivePrefix + settingsFolderError().description);
        return;
    }
    auto owner = self.app.sharedHost(); // held until the step has run
    self.documents.autotestArchiveQueue.async(
        [owner, self, folder = *folder, archiveName, json = std::move(json), csv = std::move(csv), requestId] {
            writeAutotestArchive(self, folder, archiveName, json, csv, requestId);
        });
}

void writeAutotestArchive(DocumentsContext self, const fs::path& folder, const std::string& archiveName,
                          const std::string& json, const std::string& csv, const std::string& requestId) {
    std::string error = createFolders(folder);
    // Each write runs only when the previous step left no error, so no CSV is written after a
    // failed JSON. A failed CSV leaves the JSON file that was already written in place.
    if (error.empty()) error = platform::writeFileAtomically(folder / (archiveName + ".json"), json, ArchiveFileMode);
    if (error.empty()) error = platform::writeFileAtomically(folder / (archiveName + ".csv"), csv, ArchiveFileMode);
    if (requestId.empty()) return; // carried out, never answered
    if (!error.empty())
        self.app.sendSaveResult(requestId, false, "", ArchivePrefix + error);
    else
        self.app.sendSaveResult(requestId, true, folder.string(), "");
}

void handleOpenAutotestArchiveFolder(DocumentsContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    const auto folder = appSupportDirectoryURL(AutotestArchiveFolderName);
    if (!folder) {
        // Unlike archiving, this answers even when requestId is empty.
        self.app.sendSaveResult(requestId, false, "", settingsFolderError().description);
        return;
    }
    // Only the path is worked out here; creating the folder and opening it both happen on the main
    // queue.
    self.app.performOnMain([self, folder = *folder, requestId] {
        openAutotestArchiveFolderInFinder(self, folder, requestId);
    });
}

void openAutotestArchiveFolderInFinder(DocumentsContext self, const fs::path& folder, const std::string& requestId) {
    // The folder is created first, so opening succeeds even before any run has been archived.
    if (auto error = createFolders(folder); !error.empty()) {
        self.app.sendSaveResult(requestId, false, "", error);
        return;
    }
    // A false result from the opener becomes a fixed error, code 1 in its own domain; its
    // description is the only part that is sent.
    if (!self.app.services.opener.openWithDefaultApplication(folder.string())) {
        const AppError failure{"TavoMacAutotestArchive", 1, "Le Finder n’a pas pu ouvrir le dossier."};
        self.app.sendSaveResult(requestId, false, "", failure.description);
        return;
    }
    self.app.sendSaveResult(requestId, true, folder.string(), "");
}

void handleRevealPath(DocumentsContext self, const Json& body) {
    const std::string path = trimWhitespaceAndNewlines(stringMemberOr(body, "path"));
    // An empty path is ignored, and the page gets no answer either way.
    if (path.empty()) return;
    const std::string standardized = standardizedPath(path);
    self.app.performOnMain([self, standardized] { revealOrOpenPath(self, standardized); });
}

void revealOrOpenPath(DocumentsContext self, const std::string& path) {
    if (itemExists(path)) {
        self.app.services.opener.revealInFileManager(path);
        return;
    }
    const std::string parent = parentFolderPath(path);
    std::error_code ec;
    // The error_code form keeps a missing or unreadable parent from throwing, and the opener's
    // result is not checked.
    if (fs::is_directory(parent, ec)) self.app.services.opener.openWithDefaultApplication(parent);
}

} // namespace tavomac
