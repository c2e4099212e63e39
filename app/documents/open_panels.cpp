/*
 * Handles three page actions that each show an open panel: a PGN text or game database, a
 * tournament archive, and an opening book. A handler reads the request identifier and title, then
 * schedulePanel defers the matching present function to a later main-queue turn. That function
 * builds a single-file panel starting in the remembered PGN folder and shows it as a sheet; its
 * completion reads the chosen file within a size limit and answers the page. All three panels
 * share the LastPgnDirectory setting, which is written only after a read succeeds, and every
 * AppError thrown becomes an ok:false reply with a prefixed description.
 */
#include "app/documents/open_panels.h"

#include "app/base/settings_keys.h"
#include "app/bridge/request_fields.h"
#include "app/documents/database_archives.h"
#include "app/documents/file_services.h"
#include "app/documents/opening_books.h"
#include "app/documents/text_files.h"
#include "app/platform/base64.h"
#include "app/base/app_error.h"
#include "app/base/text.h"

namespace tavomac {

using Json = nlohmann::json;

namespace {

// The page function that receives the replies; the database, tournament and book branches call it
// directly through sendNativeReply.
constexpr const char* ReplyFunction = "receiveNativeOpenResult";

// The panel's one chosen file; nothing for a cancel.
std::optional<std::string> chosenFile(const std::optional<std::vector<std::string>>& chosen) {
    // A cancel (nullopt), an OK with no file (empty vector) and an empty first path are all
    // treated as cancelled; any paths after the first are ignored.
    if (!chosen || chosen->empty() || chosen->front().empty()) return std::nullopt;
    return chosen->front();
}

void rememberPgnFolder(DocumentsContext self, const std::string& file) {
    // Stores the folder holding the file, not the file itself; for example, files/club/games.pgn
    // stores files/club, as the tests check.
    self.app.services.settings.setString(SettingsKeys::LastPgnDirectory, parentFolderPath(file));
}

// A file of one panel, with the remembered folder as its start.
platform::OpenPanelSpec filePanel(DocumentsContext self, std::string title, std::string message,
                                  std::string prompt, std::vector<std::string> extensions) {
    platform::OpenPanelSpec panel;
    panel.title = std::move(title);
    panel.message = std::move(message);
    panel.prompt = std::move(prompt);
    panel.allowedExtensions = std::move(extensions);
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = false;
    // This is nullopt until a read has succeeded, and the panel then opens wherever the dialog
    // service starts by default.
    panel.directory = self.app.services.settings.string(SettingsKeys::LastPgnDirectory);
    return panel;
}

// Shows the panel as a sheet of the requester's window (the main window when
// it has none); the completion runs once on the main queue.
void beginPanel(DocumentsContext self, const platform::OpenPanelSpec& panel, const ActionWebView& webView,
                std::function<void(DocumentsContext, const std::optional<std::vector<std::string>>&)> complete) {
    auto host = self.app.hostWindow(webView);
    // owner is captured by value in the completion below but never used inside it; capturing it is
    // what keeps the shared host alive.
    auto owner = self.app.sharedHost(); // held until the step has run
    self.app.services.dialogs.beginOpenPanel(panel, host,
                                         [owner, self, complete](std::optional<std::vector<std::string>> chosen) {
                                             complete(self, chosen);
                                         });
}

// Reads the request identifier (required, a text) and the title, then shows
// the panel in a later main-queue turn.
void schedulePanel(DocumentsContext self, const Json& body, const ActionWebView& webView, const char* defaultTitle,
                   void (*present)(DocumentsContext, const std::string&, const ActionWebView&, const std::string&)) {
    const auto requestId = stringMember(body, "requestId");
    // A missing or non-text identifier (for example the number 7) ends the request silently, with
    // no panel and no reply, because there is nothing to address a reply to.
    if (!requestId) return;
    // Only an absent or non-text title takes the default; an empty string is kept as given, so the
    // panel title can be "".
    const std::string title = stringMemberOr(body, "title", defaultTitle);
    // Everything is captured by value, so the deferred step does not depend on body, which may be
    // gone by the time the main queue runs it.
    self.app.performOnMain([self, present, title, webView, requestId = *requestId] {
        present(self, title, webView, requestId);
    });
}

// The PGN answers other than a database go to sendOpenResult, evaluated in a
// later main-queue turn.
void sendPgnResult(DocumentsContext self, const std::string& requestId, const Json& payload) {
    // Unlike the database branch, which calls sendNativeReply itself, this route also carries the
    // cancel and error replies for the import.
    self.app.sendOpenResult(requestId, payload);
}

std::string readWholeFileWithin(const std::string& path, std::uint64_t limit, const AppError& refusal) {
    // The size is checked before any byte is read, so an oversized file throws refusal at once.
    // Since the test is strictly greater-than, a file of exactly limit bytes is accepted: the
    // tests read a 262144000-byte .tvt but refuse one of 262144001 bytes.
    if (fileSizeThrowing(path) > limit) throw refusal;
    return readWholeFileThrowing(path, limit, refusal);
}

} // namespace

// ---- PGN and game databases --------------------------------------------------------------

void handleOpenPgn(DocumentsContext self, const Json& body, const ActionWebView& webView) {
    // The title applies only when the request has none; the other two handlers follow the same
    // pattern with their own defaults.
    schedulePanel(self, body, webView, "Importer une base PGN ou Tavo Base", &presentPgnImportPanel);
}

void presentPgnImportPanel(DocumentsContext self, const std::string& title, const ActionWebView& webView,
                           const std::string& requestId) {
    // This is the only panel with an empty message and prompt; .txt is offered alongside the two
    // PGN-side formats.
    beginPanel(self, filePanel(self, title, "", "", {"pgn", "tvb", "txt"}), webView,
               [requestId](DocumentsContext self, const std::optional<std::vector<std::string>>& chosen) {
                   completePgnImport(self, chosen, requestId);
               });
}

void completePgnImport(DocumentsContext self, const std::optional<std::vector<std::string>>& chosen,
                       const std::string& requestId) {
    const auto file = chosenFile(chosen);
    if (!file) {
        sendPgnResult(self, requestId, {{"requestId", requestId}, {"ok", false}, {"path", ""}, {"fileName", ""},
                                        {"text", ""}, {"error", "Import PGN annulé."}});
        return;
    }
    const std::string fileName = lastPathComponent(*file);
    try {
        // The extension is lowercased before it is compared, so Games.TVB also takes the database
        // branch and is returned whole as base64 rather than decoded as text.
        if (asciiLowercased(pathExtension(*file)) == "tvb") {
            // databaseArchiveError(1) is the error thrown both when the size is over
            // WholeTvbLoadLimit and when the read fails.
            const std::string bytes = readWholeFileWithin(*file, WholeTvbLoadLimit, databaseArchiveError(1));
            // The folder is remembered only after the read has returned; a thrown refusal skips
            // this line and leaves the setting as it was.
            rememberPgnFolder(self, *file);
            self.app.sendNativeReply(ReplyFunction, {{"requestId", requestId}, {"ok", true}, {"path", *file},
                                                 {"fileName", fileName}, {"format", "tvb"},
                                                 {"dataBase64", platform::base64Encode(bytes)}, {"error", ""}});
            return;
        }
        // Throws for an oversized text file before anything is decoded; its description reaches
        // the page through the catch below.
        checkTextFileReadLimit(*file);
        // The bytes are decoded by trying several encodings in turn, so Latin-1 or UTF-16 PGN
        // files still arrive as UTF-8 text.
        std::string text = readTextFileWithFallbackEncodings(*file);
        rememberPgnFolder(self, *file);
        sendPgnResult(self, requestId, {{"requestId", requestId}, {"ok", true}, {"path", *file},
                                        {"fileName", fileName}, {"text", std::move(text)}, {"error", ""}});
    } catch (const AppError& error) {
        // The path is emptied on failure but fileName is kept, since lastPathComponent was
        // computed before the try and never throws here.
        sendPgnResult(self, requestId, {{"requestId", requestId}, {"ok", false}, {"path", ""}, {"fileName", fileName},
                                        {"text", ""}, {"error", "Lecture du PGN impossible: " + error.description}});
    }
}

// ---- Tournaments ----------------------------------------------------------------------------

void handleOpenTvtTournament(DocumentsContext self, const Json& body, const ActionWebView& webView) {
    schedulePanel(self, body, webView, "Ouvrir un tournoi TavoSela .tvt", &presentTournamentOpenPanel);
}

void presentTournamentOpenPanel(DocumentsContext self, const std::string& title, const ActionWebView& webView,
                                const std::string& requestId) {
    beginPanel(self,
               filePanel(self, title, "Choisis un fichier de tournoi TavoSela au format .tvt.", "Ouvrir le tournoi",
                         {"tvt"}),
               webView, [requestId](DocumentsContext self, const std::optional<std::vector<std::string>>& chosen) {
                   completeTournamentOpen(self, chosen, requestId);
               });
}

void completeTournamentOpen(DocumentsContext self, const std::optional<std::vector<std::string>>& chosen,
                            const std::string& requestId) {
    const auto file = chosenFile(chosen);
    if (!file) {
        self.app.sendNativeReply(ReplyFunction,
                             {{"requestId", requestId}, {"ok", false}, {"error", "Ouverture du tournoi annulée."}});
        return;
    }
    const std::string fileName = lastPathComponent(*file);
    try {
        // Equal to TournamentFileLimit is still allowed; one byte more throws this AppError, whose
        // description the page sees after the prefix.
        const std::string bytes = readWholeFileWithin(
            *file, TournamentFileLimit,
            AppError{"TavoMacTournamentArchive", 1, "Le fichier .tvt dépasse la limite de sécurité de 250 Mo."});
        rememberPgnFolder(self, *file);
        self.app.sendNativeReply(ReplyFunction, {{"requestId", requestId}, {"ok", true}, {"path", *file},
                                             {"fileName", fileName}, {"dataBase64", platform::base64Encode(bytes)},
                                             {"error", ""}});
    } catch (const AppError& error) {
        // The failure reply has no path key at all, unlike the PGN failure reply, which sends an
        // empty path.
        self.app.sendNativeReply(ReplyFunction, {{"requestId", requestId}, {"ok", false}, {"fileName", fileName},
                                             {"error", "Lecture du tournoi .tvt impossible : " + error.description}});
    }
}

// ---- Opening books ------------------------------------------------------------------------------

void handlePickOpeningBook(DocumentsContext self, const Json& body, const ActionWebView& webView) {
    schedulePanel(self, body, webView, "Choisir un livre d’ouvertures", &presentOpeningBookOpenPanel);
}

void presentOpeningBookOpenPanel(DocumentsContext self, const std::string& title, const ActionWebView& webView,
                                 const std::string& requestId) {
    beginPanel(self,
               filePanel(self, title, "Choisis un livre Tavo BKL, PGN ou Polyglot BIN.", "Ouvrir le livre",
                         {"bkl", "pgn", "bin"}),
               webView, [requestId](DocumentsContext self, const std::optional<std::vector<std::string>>& chosen) {
                   completeOpeningBookOpen(self, chosen, requestId);
               });
}

void completeOpeningBookOpen(DocumentsContext self, const std::optional<std::vector<std::string>>& chosen,
                             const std::string& requestId) {
    const auto file = chosenFile(chosen);
    if (!file) {
        self.app.sendNativeReply(ReplyFunction,
                             {{"requestId", requestId}, {"ok", false}, {"error", "Sélection du livre annulée."}});
        return;
    }
    try {
        // openingBookPayload builds the complete success reply, including format and data or text,
        // and throws for an unknown extension or a missing file, so nothing below runs in those
        // cases.
        Json payload = openingBookPayload(*file, requestId);
        // The folder and the recent list are updated only once the payload exists; a refused book
        // therefore leaves both unchanged.
        rememberPgnFolder(self, *file);
        addRecentOpeningBook(self, *file);
        self.app.sendNativeReply(ReplyFunction, payload);
    } catch (const AppError& error) {
        // The description from openingBookPayload follows the prefix directly, for example "Format
        // de livre non reconnu." for a .ctg file.
        self.app.sendNativeReply(ReplyFunction, {{"requestId", requestId}, {"ok", false},
                                             {"fileName", lastPathComponent(*file)},
                                             {"error", "Lecture du livre impossible : " + error.description}});
    }
}

} // namespace tavomac
