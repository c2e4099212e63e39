// Finding the tactics root and the two actions that open the trainer:
// "scanTacticsFolder" (the remembered root, else the conventional place)
// and "pickTacticsFolder" (a folder panel).
#include "app/base/settings_keys.h"
#include "app/documents/tactics.h"

#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/documents/sort_orders.h"
#include "app/platform/paths.h"
#include "app/platform/settings_store.h"
#include "app/base/text.h"

namespace tavomac {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* NoRootText = "Aucun dossier de bases tactiques n’est encore défini.";
constexpr const char* NoRootHereText = "Aucun dossier Bases_Tactiques_TavoMac ni fichier RAPPORT.csv n’a été trouvé ici.";
constexpr const char* PanelCancelledText = "Choix du dossier annulé.";
// The conventional place inside the desktop folder.
constexpr const char* ConventionalFolderName = "SITE";

// The folder's visible entries in path order, so that "the first folder
// found" is the same on every file system; a failed listing gives nothing.
std::vector<fs::path> visibleEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code ec;
    fs::directory_iterator list(folder, ec), end;
    if (ec) return entries;
    for (; list != end; list.increment(ec)) {
        if (ec) break;
        const std::string name = list->path().filename().string();
        if (!name.empty() && name.front() != '.') entries.push_back(list->path());
    }
    sortURLsByLocalizedPath(entries);
    return entries;
}

// A folder of the tree itself (a link to a folder is not one).
bool isFolderEntry(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory && !ec;
}

// A folder, links followed.
bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec) && !ec;
}

void replyTacticsFailure(DocumentsContext self, const std::string& requestId, const std::string& error, Json extra) {
    Json payload = {{"requestId", requestId}, {"ok", false}, {"error", error}};
    payload.update(extra);
    self.app.sendNativeReply(TacticsReplyFunction, payload);
}

void openTacticsRoot(DocumentsContext self, const fs::path& root, const std::string& requestId) {
    self.app.services.settings.setString(SettingsKeys::LastTacticsDirectory, root.string());
    loadTacticsIndex(self, root, requestId);
}

} // namespace

std::optional<fs::path> tacticsRootInFolder(const fs::path& folder) {
    const fs::path start = standardizedPath(folder);
    // The folder is the root when it holds the report, or when it bears the
    // root's name: the root stored after a scan is found again by the next.
    if (itemExists(start / TacticsReportFileName)) return start;
    if (start.filename() == TacticsRootFolderName && isFolder(start)) return start;
    auto matches = [](const fs::path& candidate) {
        return candidate.filename() == TacticsRootFolderName || itemExists(candidate / TacticsReportFileName);
    };
    // Breadth first over two levels; the second level is made of the
    // entries of the first-level folders that did not match.
    std::vector<fs::path> level = visibleEntries(start);
    for (int depth = 1; depth <= 2; ++depth) {
        std::vector<fs::path> next;
        for (const auto& entry : level) {
            if (!isFolderEntry(entry)) continue;
            if (matches(entry)) return fs::path(standardizedPath(entry));
            if (depth == 1)
                for (auto& child : visibleEntries(entry)) next.push_back(std::move(child));
        }
        level = std::move(next);
    }
    return std::nullopt;
}

std::optional<fs::path> resolveTacticsRoot(DocumentsContext self) {
    auto& settings = self.app.services.settings;
    const auto remembered = settings.string(SettingsKeys::LastTacticsDirectory);
    if (!remembered || trimWhitespaceAndNewlines(*remembered).empty()) return std::nullopt;
    const std::string folder = standardizedPath(*remembered);
    if (!isFolder(folder)) return std::nullopt;
    auto root = tacticsRootInFolder(folder);
    if (!root) return std::nullopt;
    // An ancestor of the root is corrected to the root itself.
    if (root->string() != folder) settings.setString(SettingsKeys::LastTacticsDirectory, root->string());
    return root;
}

std::optional<fs::path> findTacticsRootOnDisk() {
    const auto desktop = platform::userDesktopFolder();
    if (!desktop) return std::nullopt;
    const fs::path site = *desktop / ConventionalFolderName;
    if (isFolder(site / TacticsRootFolderName)) return site / TacticsRootFolderName;
    for (const auto& entry : visibleEntries(site))
        if (isFolder(entry / TacticsRootFolderName)) return entry / TacticsRootFolderName;
    if (itemExists(site)) return site;
    return std::nullopt;
}

void handleScanTacticsFolder(DocumentsContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    auto root = resolveTacticsRoot(self);
    if (!root)
        if (auto place = findTacticsRootOnDisk()) root = tacticsRootInFolder(*place);
    if (!root) {
        replyTacticsFailure(self, requestId, NoRootText, {{"needsFolder", true}});
        return;
    }
    openTacticsRoot(self, *root, requestId);
}

void presentTacticsFolderPanel(DocumentsContext self, const ActionWebView& webView, const std::string& requestId) {
    platform::OpenPanelSpec panel;
    panel.title = "Choisir les bases tactiques TavoSela";
    panel.message = "Choisis le dossier Bases_Tactiques_TavoMac contenant les tranches Elo.";
    panel.prompt = "Choisir ce dossier";
    panel.canChooseDirectories = true;
    panel.canChooseFiles = false;
    panel.allowsMultipleSelection = false;
    if (auto root = resolveTacticsRoot(self))
        panel.directory = root->string();
    else if (auto place = findTacticsRootOnDisk())
        panel.directory = place->string();
    auto host = self.app.hostWindow(webView);
    // Without any window the panel is application-modal and still answers.
    auto owner = self.app.sharedHost(); // held until the step has run
    self.app.services.dialogs.beginOpenPanel(panel, host,
                                         [owner, self, requestId](std::optional<std::vector<std::string>> chosen) {
                                             completeTacticsFolderChoice(self, chosen, requestId);
                                         });
}

void completeTacticsFolderChoice(DocumentsContext self, const std::optional<std::vector<std::string>>& chosen,
                                 const std::string& requestId) {
    if (!chosen || chosen->empty() || chosen->front().empty()) {
        replyTacticsFailure(self, requestId, PanelCancelledText, {{"cancelled", true}});
        return;
    }
    auto root = tacticsRootInFolder(chosen->front());
    if (!root) {
        replyTacticsFailure(self, requestId, NoRootHereText, Json::object());
        return;
    }
    openTacticsRoot(self, *root, requestId);
}

} // namespace tavomac
