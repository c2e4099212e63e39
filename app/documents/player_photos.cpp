/*
 * Saves a batch of photos sent as data URLs, plus an optional credits text, into a folder the user
 * picks. The handler validates and decodes the whole batch on the calling queue, then moves it to
 * the main queue to show a folder panel. The panel's completion writes each file under a free
 * name. Every failure replies ok false with a French message, and a write failure deletes the
 * files this batch had already written. The chosen folder is remembered in settings only after
 * every write has succeeded.
 */
#include "app/documents/player_photos.h"

#include "app/base/settings_keys.h"
#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/platform/base64.h"
#include "app/platform/secure_random.h"
#include "app/platform/settings_store.h"
#include "app/base/text.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tavomac {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* ReplyFunction = "receiveNativeSaveResult";
// Owner read-write, others read-only.
constexpr unsigned int DocumentFileMode = 0644;

// Every failure reply uses the same shape, even when the request id is empty.
void replyFailure(DocumentsContext self, const std::string& requestId, const std::string& error) {
    self.app.sendNativeReply(ReplyFunction, {{"requestId", requestId}, {"ok", false}, {"error", error}});
}

// Anything at the path, a dangling link included (a rename would replace it).
bool nameTaken(const fs::path& path) {
    struct stat info {};
    // lstat does not follow links, so a symlink counts as taken even when its target is gone.
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

// Example: when "Carlsen.jpg" exists, "Carlsen (2).jpg" is tried next, then "Carlsen (3).jpg", and
// so on.
fs::path uniquePhotoFileURL(DocumentsContext self, const fs::path& folder, const std::string& name) {
    std::string clean = lastPathComponent(name);
    // Any remaining slash or backslash is replaced, so the result stays a single name inside
    // `folder`.
    for (auto& c : clean)
        if (c == '/' || c == '\\') c = '-';
    clean = trimWhitespaceAndNewlines(clean);
    if (clean.empty()) clean = "photo.jpg";
    if (!nameTaken(folder / clean)) return folder / clean;
    // A name without an extension gets no dot, so "README" becomes "README (2)".
    const std::string extension = pathExtension(clean);
    const std::string base = deletingPathExtension(clean);
    for (int i = 2; i <= 9999; ++i) {
        std::string numbered = base + " (" + std::to_string(i) + ")";
        if (!extension.empty()) numbered.append(".").append(extension);
        if (!nameTaken(folder / numbered)) return folder / numbered;
    }
    // Used only after every numbered name from 2 to 9999 was taken.
    return folder / (platform::newUuidText(self.app.services.secureRandom) + "-" + clean);
}

void handleSavePlayerPhotoFolder(DocumentsContext self, const Json& body, const ActionWebView& webView) {
    const std::string requestId = stringMemberOr(body, "requestId");
    // A body that is not an object counts as having no files.
    auto files = body.is_object() ? body.find("files") : body.end();
    // The batch must hold between 1 and MaximumPhotosPerBatch entries, and each entry must be an
    // object. Any other shape gets a single failure reply.
    bool usable = !requestId.empty() && files != body.end() && files->is_array() && !files->empty() &&
                  files->size() <= MaximumPhotosPerBatch;
    if (usable)
        for (const auto& entry : *files) usable = usable && entry.is_object();
    if (!usable) {
        replyFailure(self, requestId, "Le lot de photos est vide ou trop volumineux.");
        return;
    }

    // Decoded in request order; the running total stops an oversized batch
    // before the rest of it is decoded.
    std::vector<PlayerPhoto> batch;
    std::uint64_t total = 0;
    for (const auto& entry : *files) {
        const auto fileName = stringMember(entry, "fileName");
        const auto dataUrl = stringMember(entry, "dataUrl");
        std::optional<std::vector<std::uint8_t>> bytes;
        // The prefix is compared in lower case, so "DATA:IMAGE/png" also passes. A missing name, a
        // missing URL, a non-image URL or bytes that fail to decode all give the same failure.
        if (fileName && dataUrl && asciiLowercased(dataUrl->substr(0, 11)) == "data:image/")
            bytes = platform::dataURLBytes(*dataUrl);
        if (!bytes) {
            replyFailure(self, requestId, "Une des images Wikimedia est invalide.");
            return;
        }
        // Example: three photos of 30 MiB each. After the second the total is 60 MiB, and the
        // third brings it to 90 MiB, over the 80 MiB limit, so the request fails before anything
        // is written.
        total += bytes->size();
        if (total > MaximumPhotoBatchBytes) {
            replyFailure(self, requestId, "Le lot dépasse la limite de 80 Mo. Réduis la sélection.");
            return;
        }
        // Reduced to its last component here; uniquePhotoFileURL cleans the name further when it
        // is written.
        batch.push_back({lastPathComponent(*fileName), std::string(bytes->begin(), bytes->end())});
    }
    const std::string title = stringMemberOr(body, "title", "Enregistrer les photos Wikimedia");
    const std::string creditsFileName = lastPathComponent(stringMemberOr(body, "creditsFileName", "Crédits Wikimedia.txt"));
    const std::string creditsText = stringMemberOr(body, "creditsText");
    // Held through a shared_ptr so the lambda stays copyable. The vector is moved out of it only
    // once, on the main queue.
    auto shared = std::make_shared<std::vector<PlayerPhoto>>(std::move(batch));
    self.app.performOnMain([self, title, shared, webView, requestId, creditsText, creditsFileName] {
        presentPlayerPhotoFolderPanel(self, title, std::move(*shared), webView, requestId, creditsText, creditsFileName);
    });
}

void presentPlayerPhotoFolderPanel(DocumentsContext self, const std::string& title, std::vector<PlayerPhoto> batch,
                                   const ActionWebView& webView, const std::string& requestId,
                                   const std::string& creditsText, const std::string& creditsFileName) {
    platform::OpenPanelSpec panel;
    panel.title = title;
    panel.message = "Choisis ou crée le dossier qui recevra les " + std::to_string(batch.size()) +
                    " photos et leur fichier de crédits.";
    panel.prompt = "Enregistrer ici";
    panel.canChooseFiles = false;
    panel.canChooseDirectories = true;
    panel.canCreateDirectories = true;
    panel.allowsMultipleSelection = false;
    // The panel opens in the folder remembered from the last successful batch.
    panel.directory = self.app.services.settings.string(SettingsKeys::LastPlayerPhotoDirectory);
    auto host = self.app.hostWindow(webView);
    auto owner = self.app.sharedHost(); // held until the step has run
    // Shared again for the same reason: the panel completion keeps a copyable callback, and the
    // photos are only read from it.
    auto shared = std::make_shared<std::vector<PlayerPhoto>>(std::move(batch));
    self.app.services.dialogs.beginOpenPanel(
        panel, host, [owner, self, shared, requestId, creditsText, creditsFileName](std::optional<std::vector<std::string>> chosen) {
            savePlayerPhotosToFolder(self, chosen, requestId, *shared, creditsText, creditsFileName);
        });
}

void savePlayerPhotosToFolder(DocumentsContext self, const std::optional<std::vector<std::string>>& chosen,
                              const std::string& requestId, const std::vector<PlayerPhoto>& batch,
                              const std::string& creditsText, const std::string& creditsFileName) {
    // A closed panel, no selection or an empty path all count as a cancel.
    if (!chosen || chosen->empty() || chosen->front().empty()) {
        replyFailure(self, requestId, "Enregistrement des photos annulé.");
        return;
    }
    const fs::path folder = chosen->front();
    std::vector<std::string> written;
    // Each name goes through uniquePhotoFileURL, so a file is written under a name that was free
    // when it was checked.
    auto write = [&](const std::string& name, std::string_view bytes) {
        const fs::path target = uniquePhotoFileURL(self, folder, name);
        if (auto error = platform::writeFileAtomically(target, bytes, DocumentFileMode); !error.empty()) {
            // A batch is stored whole or not at all, as far as deleting allows.
            for (const auto& path : written) ::unlink(path.c_str());
            replyFailure(self, requestId, "Enregistrement impossible : " + error);
            // Returning false stops the loop below after the failure reply was sent, so only one
            // reply goes out.
            return false;
        }
        written.push_back(target.string());
        return true;
    };
    for (const auto& photo : batch)
        if (!write(photo.name, photo.bytes)) return;
    // Copied before the credits file is written, so the reply lists only the photos. `written`
    // still gains the credits path, so a later failure would delete it too.
    std::vector<std::string> savedPaths = written;
    // The credits file is written only when the page sent text, and its name is also made free.
    if (!creditsText.empty() && !write(creditsFileName, creditsText)) return;

    // Stored only after all writes succeeded, so a failed batch does not change the next panel's
    // starting folder.
    self.app.services.settings.setString(SettingsKeys::LastPlayerPhotoDirectory, folder.string());
    self.app.sendNativeReply(ReplyFunction, {{"requestId", requestId},
                                         {"ok", true},
                                         {"path", folder.string()},
                                         {"folderName", lastPathComponent(folder.string())},
                                         {"count", batch.size()},
                                         {"savedPaths", savedPaths}});
}

} // namespace tavomac
