/*
 * Exports data from the page through the platform save panel: JPEG images, any binary file and
 * text files. Each handler checks its request on the calling queue, then builds a SavePanelSpec on
 * the main queue and opens it as a sheet. The completion writes the bytes atomically with mode
 * 0644 and answers through sendSaveResult. An invalid request, a cancelled panel or a write error
 * each answer ok false with a French message. The extension helpers keep the suggested and written
 * names from losing or doubling their extension. JPEG and PGN exports remember their folder in
 * settings, and a saved ".bkl" file is added to the recent opening books.
 */
#include "app/documents/save_panels.h"

#include "app/base/settings_keys.h"
#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/documents/opening_books.h"
#include "app/platform/base64.h"
#include "app/platform/settings_store.h"
#include "app/base/text.h"

namespace tavomac {

using Json = nlohmann::json;

namespace {

// Files the user saves get the usual permissions of a document.
constexpr unsigned int DocumentFileMode = 0644;

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    // The length check keeps substr from starting before the text. The comparison ignores case, so
    // "Book.BKL" ends with ".bkl".
    if (suffix.size() > text.size()) return false;
    return lowercased(text.substr(text.size() - suffix.size())) == lowercased(suffix);
}

// Shows the save panel as a sheet of the requester's window (the main
// window when it has none); the completion runs once on the main queue.
void beginSavePanel(DocumentsContext self, const platform::SavePanelSpec& panel, const ActionWebView& webView,
                    std::function<void(DocumentsContext, const std::optional<std::string>&)> complete) {
    auto host = self.app.hostWindow(webView);
    auto owner = self.app.sharedHost(); // held until the step has run
    // The completion receives the chosen path, or nothing when the panel is closed.
    self.app.services.dialogs.beginSavePanel(panel, host, [owner, self, complete](std::optional<std::string> chosen) {
        complete(self, chosen);
    });
}

// Writes and answers; `onSaved` runs after a successful write, before the reply.
void writeAndReply(DocumentsContext self, const std::string& requestId, const std::string& target, std::string_view bytes,
                   const std::function<void()>& onSaved) {
    // On a write error only the failure is answered; `onSaved` does not run.
    if (auto error = platform::writeFileAtomically(target, bytes, DocumentFileMode); !error.empty()) {
        self.app.sendSaveResult(requestId, false, "", error);
        return;
    }
    // Runs only after a successful write, so a folder is remembered only when a file really landed
    // there.
    if (onSaved) onSaved();
    self.app.sendSaveResult(requestId, true, target, "");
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
std::optional<DataUrlExport> readDataUrlExport(DocumentsContext self, const Json& body, const char* invalidMessage) {
    const auto requestId = stringMember(body, "requestId");
    const auto fileName = stringMember(body, "fileName");
    const auto dataUrl = stringMember(body, "dataUrl");
    std::optional<std::vector<std::uint8_t>> bytes;
    // All three fields must be strings. A missing field and a URL that fails to decode give the
    // same message.
    if (requestId && fileName && dataUrl) bytes = platform::dataURLBytes(*dataUrl);
    if (!bytes) {
        // The reply goes out even without an id, using an empty one.
        self.app.sendSaveResult(requestId.value_or(""), false, "", invalidMessage);
        return std::nullopt;
    }
    // The decoded bytes are kept as a std::string so they can be passed on as a string_view.
    return DataUrlExport{*requestId, *fileName, std::string(bytes->begin(), bytes->end())};
}

// Answers a cancelled panel (no file, or an empty path) with `message`.
bool answeredCancelled(DocumentsContext self, const std::string& requestId, const std::optional<std::string>& chosen,
                       const char* message) {
    // A present, non-empty path means the panel was not cancelled and nothing is sent.
    if (chosen && !chosen->empty()) return false;
    self.app.sendSaveResult(requestId, false, "", message);
    return true;
}

// The page's suggested name as the panel's name field: its last component
// only, so that the name cannot lead the panel out of the folder it shows.
std::string panelNameOf(const std::string& fileName) {
    std::string name = lastPathComponent(fileName);
    // These names are dropped so the panel opens with an empty name field instead of one that
    // points out of its folder.
    if (name == "/" || name == "." || name == "..") return {};
    return name;
}

} // namespace

std::string cleanExportExtension(const std::string& extension) {
    // Dots are removed from both ends, so "..pgn." becomes "pgn".
    return trimmingCharacters(extension, ".");
}

// Example: "games.bkl.BKL" with ".bkl" loses both suffixes and becomes "games". A name made only
// of the extension, such as ".bkl", ends up empty and becomes "Export-TavoSela".
std::string exportBaseName(const std::string& fileName, const std::string& dottedExtension) {
    std::string base = lastPathComponent(fileName);
    // With no extension the last component is returned as it is, without trimming or the fallback
    // name.
    if (dottedExtension.empty()) return base;
    while (!base.empty() && endsWithIgnoringCase(base, dottedExtension)) base.resize(base.size() - dottedExtension.size());
    // Removes leftover spaces and dots at both ends, so "notes. " becomes "notes".
    base = trimmingCharacters(base, " .");
    return base.empty() ? "Export-TavoSela" : base;
}

// Example: "games.bkl.bkl" with ".bkl" is cut once to "games.bkl", and "games" gains ".bkl".
// "games.BKL" is kept as it is, because the comparison ignores case.
std::string exportTargetName(const std::string& chosenName, const std::string& dottedExtension) {
    std::string name = chosenName;
    const std::string doubled = dottedExtension + dottedExtension;
    while (endsWithIgnoringCase(name, doubled)) name.resize(name.size() - dottedExtension.size());
    if (!endsWithIgnoringCase(name, dottedExtension)) name += dottedExtension;
    return name;
}

// ---- JPEG images ------------------------------------------------------------------------

void handleSaveJpg(DocumentsContext self, const Json& body, const ActionWebView& webView) {
    // Decoded before any panel is shown, so an invalid image is refused at once.
    auto request = readDataUrlExport(self, body, "Image JPG invalide.");
    if (!request) return;
    self.app.performOnMain([self, webView, request = std::move(*request)] {
        platform::SavePanelSpec panel;
        panel.title = "Exporter la position en JPG";
        panel.nameFieldStringValue = panelNameOf(request.fileName);
        // Both usual JPEG extensions are accepted in the panel.
        panel.allowedExtensions = {"jpg", "jpeg"};
        panel.canCreateDirectories = true;
        panel.directory = self.app.services.settings.string(SettingsKeys::LastJpgDirectory);
        beginSavePanel(self, panel, webView, [requestId = request.requestId, data = request.data](
                                                 DocumentsContext self, const std::optional<std::string>& chosen) {
            if (answeredCancelled(self, requestId, chosen, "Export JPG annulé.")) return;
            // The references are safe because writeAndReply calls `onSaved` before it returns.
            writeAndReply(self, requestId, *chosen, data, [&self, &chosen] {
                self.app.services.settings.setString(SettingsKeys::LastJpgDirectory, parentFolderPath(*chosen));
            });
        });
    });
}

// ---- Any file -----------------------------------------------------------------------------

void handleSaveBinary(DocumentsContext self, const Json& body, const ActionWebView& webView) {
    auto request = readDataUrlExport(self, body, "Fichier binaire invalide.");
    if (!request) return;
    const std::string title = stringMemberOr(body, "title", "Exporter le fichier");
    // The "extension" field is used when given, otherwise the suggested name's own extension; dots
    // at its ends are then removed.
    const std::string clean = cleanExportExtension(stringMemberOr(body, "extension", pathExtension(request->fileName)));
    // With no extension the dotted form stays empty, and the chosen path is written unchanged.
    const std::string dotted = clean.empty() ? std::string() : std::string(".").append(clean);
    // The toolkit's panel shows names whole: the name field carries the
    // extension, so its overwrite confirmation covers the usual name.
    const std::string nameField = exportBaseName(request->fileName, dotted) + dotted;
    self.app.performOnMain([self, webView, requestId = request->requestId, title, clean, dotted, nameField,
                        data = std::move(request->data)] {
        platform::SavePanelSpec panel;
        panel.title = title;
        panel.nameFieldStringValue = nameField;
        // The panel restricts the type only when an extension is known.
        if (!clean.empty()) panel.allowedExtensions = {clean};
        panel.canCreateDirectories = true;
        beginSavePanel(self, panel, webView,
                       [requestId, clean, dotted, data](DocumentsContext self, const std::optional<std::string>& chosen) {
                           if (answeredCancelled(self, requestId, chosen, "Export annulé.")) return;
                           std::string target = *chosen;
                           // The target is rebuilt so the extension appears exactly once. Example:
                           // typing "book.bkl.bkl" writes "book.bkl", and typing "book" writes
                           // "book.bkl".
                           if (!dotted.empty())
                               target = parentFolderPath(*chosen) + "/" +
                                        exportTargetName(lastPathComponent(*chosen), dotted);
                           writeAndReply(self, requestId, target, data, [&self, &target, &clean] {
                               // A ".bkl" file saved here, in any letter case, joins the recent
                               // opening books. This runs in the panel completion on the main
                               // queue, where the list is changed.
                               if (asciiLowercased(clean) == "bkl") addRecentOpeningBook(self, target);
                           });
                       });
    });
}

// ---- Texts ---------------------------------------------------------------------------------

void handleSaveText(DocumentsContext self, const Json& body, const ActionWebView& webView) {
    const auto requestId = stringMember(body, "requestId");
    const auto fileName = stringMember(body, "fileName");
    const auto text = stringMember(body, "text");
    // All three fields must be strings; an empty text is still accepted.
    if (!requestId || !fileName || !text) {
        self.app.sendSaveResult(requestId.value_or(""), false, "", "Texte invalide.");
        return;
    }
    const std::string title = stringMemberOr(body, "title", "Enregistrer le fichier");
    // With no extension field the file is saved as plain text ("txt").
    const std::string extension = stringMemberOr(body, "extension", "txt");
    // Decided once, ignoring case, and carried into both closures.
    const bool isPgn = lowercased(extension) == "pgn";
    self.app.performOnMain([self, webView, requestId = *requestId, fileName = *fileName, text = *text, title, extension,
                        isPgn] {
        platform::SavePanelSpec panel;
        panel.title = title;
        panel.nameFieldStringValue = panelNameOf(fileName);
        // An extension with a dot names no file type: plain text then.
        panel.allowedExtensions = {extension.empty() || extension.find('.') != std::string::npos ? "txt" : extension};
        panel.canCreateDirectories = true;
        // Only PGN exports start in a remembered folder, and only they record the folder after
        // saving.
        if (isPgn) panel.directory = self.app.services.settings.string(SettingsKeys::LastPgnDirectory);
        beginSavePanel(self, panel, webView, [requestId, text, isPgn](DocumentsContext self, const std::optional<std::string>& chosen) {
            if (answeredCancelled(self, requestId, chosen, "Export annulé.")) return;
            writeAndReply(self, requestId, *chosen, text, [&self, &chosen, isPgn] {
                if (isPgn) self.app.services.settings.setString(SettingsKeys::LastPgnDirectory, parentFolderPath(*chosen));
            });
        });
    });
}

} // namespace tavomac
