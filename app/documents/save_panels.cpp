#include "app/documents/save_panels.h"

#include "app/base/settings_keys.h"
#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/documents/opening_books.h"
#include "app/platform/base64.h"
#include "app/platform/settings_store.h"
#include "app/shell/app_delegate.h"
#include "app/base/text.h"

namespace tavomac {

using Json = nlohmann::json;

namespace {

// Files the user saves get the usual permissions of a document.
constexpr unsigned int DocumentFileMode = 0644;

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    if (suffix.size() > text.size()) return false;
    return lowercased(text.substr(text.size() - suffix.size())) == lowercased(suffix);
}

// Shows the save panel as a sheet of the requester's window (the main
// window when it has none); the completion runs once on the main queue.
void beginSavePanel(AppDelegate& self, const platform::SavePanelSpec& panel, const ActionWebView& webView,
                    std::function<void(AppDelegate&, const std::optional<std::string>&)> complete) {
    auto host = self.hostWindow(webView);
    auto delegate = self.shared_from_this();
    self.services.dialogs.beginSavePanel(panel, host, [delegate, complete](std::optional<std::string> chosen) {
        complete(*delegate, chosen);
    });
}

// Writes and answers; `onSaved` runs after a successful write, before the reply.
void writeAndReply(AppDelegate& self, const std::string& requestId, const std::string& target, std::string_view bytes,
                   const std::function<void()>& onSaved) {
    if (auto error = platform::writeFileAtomically(target, bytes, DocumentFileMode); !error.empty()) {
        self.sendSaveResult(requestId, false, "", error);
        return;
    }
    if (onSaved) onSaved();
    self.sendSaveResult(requestId, true, target, "");
}

// The fields every data-URL export carries: the request, the suggested name and
// the decoded bytes.
struct DataUrlExport {
    std::string requestId;
    std::string fileName;
    std::string data;
};

// Reads "requestId", "fileName" and "dataUrl"; when one is missing or the URL
// does not decode, answers `invalidMessage` and returns nothing.
std::optional<DataUrlExport> readDataUrlExport(AppDelegate& self, const Json& body, const char* invalidMessage) {
    const auto requestId = stringMember(body, "requestId");
    const auto fileName = stringMember(body, "fileName");
    const auto dataUrl = stringMember(body, "dataUrl");
    std::optional<std::vector<std::uint8_t>> bytes;
    if (requestId && fileName && dataUrl) bytes = platform::dataURLBytes(*dataUrl);
    if (!bytes) {
        self.sendSaveResult(requestId.value_or(""), false, "", invalidMessage);
        return std::nullopt;
    }
    return DataUrlExport{*requestId, *fileName, std::string(bytes->begin(), bytes->end())};
}

// Answers a cancelled panel (no file, or an empty path) with `message`.
bool answeredCancelled(AppDelegate& self, const std::string& requestId, const std::optional<std::string>& chosen,
                       const char* message) {
    if (chosen && !chosen->empty()) return false;
    self.sendSaveResult(requestId, false, "", message);
    return true;
}

// The page's suggested name as the panel's name field: its last component
// only, so that the name cannot lead the panel out of the folder it shows.
std::string panelNameOf(const std::string& fileName) {
    std::string name = lastPathComponent(fileName);
    if (name == "/" || name == "." || name == "..") return {};
    return name;
}

} // namespace

std::string cleanExportExtension(const std::string& extension) {
    return trimmingCharacters(extension, ".");
}

std::string exportBaseName(const std::string& fileName, const std::string& dottedExtension) {
    std::string base = lastPathComponent(fileName);
    if (dottedExtension.empty()) return base;
    while (!base.empty() && endsWithIgnoringCase(base, dottedExtension)) base.resize(base.size() - dottedExtension.size());
    base = trimmingCharacters(base, " .");
    return base.empty() ? "Export-TavoSela" : base;
}

std::string exportTargetName(const std::string& chosenName, const std::string& dottedExtension) {
    std::string name = chosenName;
    const std::string doubled = dottedExtension + dottedExtension;
    while (endsWithIgnoringCase(name, doubled)) name.resize(name.size() - dottedExtension.size());
    if (!endsWithIgnoringCase(name, dottedExtension)) name += dottedExtension;
    return name;
}

// ---- JPEG images ------------------------------------------------------------------------

void handleSaveJpg(AppDelegate& self, const Json& body, const ActionWebView& webView) {
    auto request = readDataUrlExport(self, body, "Image JPG invalide.");
    if (!request) return;
    self.performOnMain([webView, request = std::move(*request)](AppDelegate& main) {
        platform::SavePanelSpec panel;
        panel.title = "Exporter la position en JPG";
        panel.nameFieldStringValue = panelNameOf(request.fileName);
        panel.allowedExtensions = {"jpg", "jpeg"};
        panel.canCreateDirectories = true;
        panel.directory = main.services.settings.string(SettingsKeys::LastJpgDirectory);
        beginSavePanel(main, panel, webView, [requestId = request.requestId, data = request.data](
                                                 AppDelegate& self, const std::optional<std::string>& chosen) {
            if (answeredCancelled(self, requestId, chosen, "Export JPG annulé.")) return;
            writeAndReply(self, requestId, *chosen, data, [&self, &chosen] {
                self.services.settings.setString(SettingsKeys::LastJpgDirectory, parentFolderPath(*chosen));
            });
        });
    });
}

// ---- Any file -----------------------------------------------------------------------------

void handleSaveBinary(AppDelegate& self, const Json& body, const ActionWebView& webView) {
    auto request = readDataUrlExport(self, body, "Fichier binaire invalide.");
    if (!request) return;
    const std::string title = stringMemberOr(body, "title", "Exporter le fichier");
    const std::string clean = cleanExportExtension(stringMemberOr(body, "extension", pathExtension(request->fileName)));
    const std::string dotted = clean.empty() ? std::string() : std::string(".").append(clean);
    // The toolkit's panel shows names whole: the name field carries the
    // extension, so its overwrite confirmation covers the usual name.
    const std::string nameField = exportBaseName(request->fileName, dotted) + dotted;
    self.performOnMain([webView, requestId = request->requestId, title, clean, dotted, nameField,
                        data = std::move(request->data)](AppDelegate& main) {
        platform::SavePanelSpec panel;
        panel.title = title;
        panel.nameFieldStringValue = nameField;
        if (!clean.empty()) panel.allowedExtensions = {clean};
        panel.canCreateDirectories = true;
        beginSavePanel(main, panel, webView,
                       [requestId, clean, dotted, data](AppDelegate& self, const std::optional<std::string>& chosen) {
                           if (answeredCancelled(self, requestId, chosen, "Export annulé.")) return;
                           std::string target = *chosen;
                           if (!dotted.empty())
                               target = parentFolderPath(*chosen) + "/" +
                                        exportTargetName(lastPathComponent(*chosen), dotted);
                           writeAndReply(self, requestId, target, data, [&self, &target, &clean] {
                               if (asciiLowercased(clean) == "bkl") addRecentOpeningBook(DocumentsContext{self.documents, self}, target);
                           });
                       });
    });
}

// ---- Texts ---------------------------------------------------------------------------------

void handleSaveText(AppDelegate& self, const Json& body, const ActionWebView& webView) {
    const auto requestId = stringMember(body, "requestId");
    const auto fileName = stringMember(body, "fileName");
    const auto text = stringMember(body, "text");
    if (!requestId || !fileName || !text) {
        self.sendSaveResult(requestId.value_or(""), false, "", "Texte invalide.");
        return;
    }
    const std::string title = stringMemberOr(body, "title", "Enregistrer le fichier");
    const std::string extension = stringMemberOr(body, "extension", "txt");
    const bool isPgn = lowercased(extension) == "pgn";
    self.performOnMain([webView, requestId = *requestId, fileName = *fileName, text = *text, title, extension,
                        isPgn](AppDelegate& main) {
        platform::SavePanelSpec panel;
        panel.title = title;
        panel.nameFieldStringValue = panelNameOf(fileName);
        // An extension with a dot names no file type: plain text then.
        panel.allowedExtensions = {extension.empty() || extension.find('.') != std::string::npos ? "txt" : extension};
        panel.canCreateDirectories = true;
        if (isPgn) panel.directory = main.services.settings.string(SettingsKeys::LastPgnDirectory);
        beginSavePanel(main, panel, webView, [requestId, text, isPgn](AppDelegate& self, const std::optional<std::string>& chosen) {
            if (answeredCancelled(self, requestId, chosen, "Export annulé.")) return;
            writeAndReply(self, requestId, *chosen, text, [&self, &chosen, isPgn] {
                if (isPgn) self.services.settings.setString(SettingsKeys::LastPgnDirectory, parentFolderPath(*chosen));
            });
        });
    });
}

} // namespace tavomac
