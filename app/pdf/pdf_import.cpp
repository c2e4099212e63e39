/*
 * Brings PDF files into the interactive library in two ways. A pick shows an open panel on the
 * main thread, remembers the chosen file's folder, and then either copies the file into the
 * library under a fresh name or opens it where it lies; both paths end in scheduleOpenedStoredPdf.
 * The chunked import is keyed by importId: begin creates an empty library file and records its
 * path in interactivePdfImportURLs, append decodes each Base64 chunk onto that file, and finish
 * forgets the id and opens the file as a managed document. A request without a requestId, or one
 * naming an unknown import, gets no reply.
 */
#include "app/pdf/pdf_import.h"

#include "app/base/settings_keys.h"
#include "app/base/system_errors.h"
#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/pdf/pdf_library.h"
#include "app/pdf/pdf_opening.h"
#include "app/platform/base64.h"
#include "app/platform/secure_random.h"
#include "app/pdf/pdf_context.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavomac {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Default panel title; a "title" in the request body replaces it.
constexpr const char* PanelTitle = "Ouvrir un PDF vivant";
constexpr const char* PanelMessage = "Choisis un document PDF contenant des diagrammes d’échecs.";
constexpr const char* PanelPrompt = "Ouvrir le PDF";
constexpr const char* PickCancelled = "Sélection du PDF annulée.";
// The failure prefixes are followed by the error's description in the reply's "error" field.
constexpr const char* CopyFailure = "Le livre n’a pas pu être mémorisé : ";
constexpr const char* PrepareFailure = "Préparation du PDF impossible : ";
constexpr const char* AppendFailure = "Copie du PDF interrompue : ";
// Used when the begin request has no "fileName".
constexpr const char* ImportDefaultFileName = "Document.pdf";
// Library documents get the usual permissions of a document.
constexpr mode_t DocumentFileMode = 0644;

// Thrown when begin cannot create the empty file; the reply carries this fixed text, not the
// system's.
AppError emptyFileError() {
    return AppError{"TavoMacPDF", 1, "Le fichier PDF permanent n’a pas pu être créé."};
}

// Each failure reply carries ok false and the error text under the caller's requestId.
void replyFailure(PdfContext self, const std::string& requestId, const std::string& error) {
    self.app.sendNativeReply(InteractivePdfReplyFunction, {{"requestId", requestId}, {"ok", false}, {"error", error}});
}

// Returns the library folder after creating it; throws settingsFolderError when there is no
// library folder, or an AppError carrying createFolders' text.
fs::path libraryFolderOrThrow() {
    auto library = interactivePdfLibraryFolder();
    if (!library) throw settingsFolderError();
    if (auto error = createFolders(*library); !error.empty()) throw AppError{"NSCocoaErrorDomain", 0, error};
    return *library;
}

// Appends `bytes` to the end of `file`; the system's text on failure.
std::string appendToFile(const std::string& file, const std::vector<std::uint8_t>& bytes) {
    // There is no O_CREAT, so the file must already exist from begin; O_APPEND puts each chunk
    // after the bytes already written.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return systemErrorDescription(errno);
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop resumes at the offset reached: for 10
    // bytes and a first write of 4, the next call writes 6 bytes starting at offset 4.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            // A write interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            // errno is saved before close, which could overwrite it.
            const int error = errno;
            ::close(fd);
            return systemErrorDescription(error);
        }
        written += static_cast<std::size_t>(n);
    }
    // A close that fails is reported like a failed write.
    if (::close(fd) != 0) return systemErrorDescription(errno);
    return {};
}

void completePick(PdfContext self, const std::optional<std::vector<std::string>>& chosen,
                  const std::string& requestId, bool storePermanently) {
    // A closed panel, an empty selection or an empty first path all count as a cancel, with
    // "cancelled": true in the reply.
    if (!chosen || chosen->empty() || chosen->front().empty()) {
        self.app.sendNativeReply(InteractivePdfReplyFunction,
                                 {{"requestId", requestId}, {"ok", false}, {"cancelled", true}, {"error", PickCancelled}});
        return;
    }
    // The panel allows a single selection, so only the first path is used.
    const std::string picked = chosen->front();
    // The next pick panel opens in this folder.
    self.app.services.settings.setString(SettingsKeys::LastPdfDirectory, parentFolderPath(picked));
    StoredPdfOpen open;
    open.requestId = requestId;
    open.displayName = lastPathComponent(picked);
    // A stored copy is managed and its role is judged with the display name; a file used where it
    // lies is unmanaged and its role is judged from the path alone.
    if (storePermanently) {
        try {
            open.path = standardizedPath(copyPdfIntoLibrary(self, picked));
        } catch (const AppError& error) {
            // A failed copy replies with CopyFailure and opens nothing.
            return replyFailure(self, requestId, CopyFailure + error.description);
        }
        open.role = bundledRoleForPdf(open.path, open.displayName);
        open.managed = true;
    } else {
        open.path = standardizedPath(picked);
        open.role = bundledRoleForPdf(open.path, std::nullopt);
        open.managed = false;
    }
    scheduleOpenedStoredPdf(self, std::move(open));
}

} // namespace

// The new name joins the picked file's name, the default base and fresh UUID text. With
// copy_options::none an existing target is an error rather than being overwritten.
std::string copyPdfIntoLibrary(PdfContext self, const std::string& file) {
    const fs::path library = libraryFolderOrThrow();
    const fs::path copy =
        library / libraryFileName(lastPathComponent(file), PickedPdfDefaultBase, platform::newUuidText(self.app.services.secureRandom));
    std::error_code ec;
    fs::copy_file(file, copy, fs::copy_options::none, ec);
    if (ec) throw AppError{"NSCocoaErrorDomain", ec.value(), systemErrorDescription(ec)};
    return copy.string();
}

// Without a requestId no reply could be matched, so the request is dropped.
void handlePickInteractivePdf(PdfContext self, const Json& body, const ActionWebView& webView) {
    const auto requestId = stringMember(body, "requestId");
    if (!requestId) return;
    const bool storePermanently = booleanMember(body, "storePermanently").value_or(false);
    const std::string title = stringMemberOr(body, "title", PanelTitle);
    // The panel is built and shown on the main queue. The copied context keeps referring to the
    // same state.
    self.app.performOnMain([main = self, webView, requestId = *requestId, storePermanently, title] {
        platform::OpenPanelSpec panel;
        panel.title = title;
        panel.message = PanelMessage;
        panel.prompt = PanelPrompt;
        panel.canChooseFiles = true;
        panel.canChooseDirectories = false;
        panel.allowsMultipleSelection = false;
        panel.allowedExtensions = {"pdf"};
        panel.directory = main.app.services.settings.string(SettingsKeys::LastPdfDirectory);
        auto host = main.app.hostWindow(webView);
        // Held weakly, so if the application is gone before the panel answers, the choice is
        // ignored.
        std::weak_ptr<BridgeHost> weak = main.app.sharedHost();
        main.app.services.dialogs.beginOpenPanel(
            panel, host, [weak, main, requestId, storePermanently](std::optional<std::vector<std::string>> chosen) {
                if (auto alive = weak.lock()) completePick(main, chosen, requestId, storePermanently);
            });
    });
}

void handleBeginInteractivePdfImport(PdfContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    const auto importId = stringMember(body, "importId");
    // An empty importId is also dropped without a reply.
    if (!requestId || !importId || importId->empty()) return;
    const std::string fileName = stringMemberOr(body, "fileName", ImportDefaultFileName);
    try {
        const fs::path library = libraryFolderOrThrow();
        const fs::path file =
            library / libraryFileName(fileName, ImportedPdfDefaultBase, platform::newUuidText(self.app.services.secureRandom));
        // O_TRUNC with a fresh UUID name gives an empty file. A second begin with the same
        // importId points the id at the new file.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, DocumentFileMode);
        if (fd < 0) throw emptyFileError();
        ::close(fd);
        self.pdfLibrary.interactivePdfImportURLs[*importId] = file.string();
    } catch (const AppError& error) {
        return replyFailure(self, *requestId, PrepareFailure + error.description);
    }
    self.app.sendNativeReply(InteractivePdfReplyFunction, {{"requestId", *requestId}, {"ok", true}});
}

void handleAppendInteractivePdfImport(PdfContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    const auto importId = stringMember(body, "importId");
    const auto chunk = stringMember(body, "chunk");
    if (!requestId || !importId || !chunk) return;
    // An importId that was never begun, or is already finished, gets no reply.
    auto entry = self.pdfLibrary.interactivePdfImportURLs.find(*importId);
    if (entry == self.pdfLibrary.interactivePdfImportURLs.end()) return;
    auto bytes = platform::base64Decode(*chunk);
    // A chunk that is not valid Base64 is dropped without a reply.
    if (!bytes) return;
    // After a failed append the import stays recorded, so later chunks still go to the same file.
    if (auto error = appendToFile(entry->second, *bytes); !error.empty())
        return replyFailure(self, *requestId, AppendFailure + error);
    self.app.sendNativeReply(InteractivePdfReplyFunction, {{"requestId", *requestId}, {"ok", true}});
}

void handleFinishInteractivePdfImport(PdfContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    const auto importId = stringMember(body, "importId");
    if (!requestId || !importId) return;
    auto entry = self.pdfLibrary.interactivePdfImportURLs.find(*importId);
    if (entry == self.pdfLibrary.interactivePdfImportURLs.end()) return;
    // The path is copied out before erase invalidates the entry.
    const std::string file = entry->second;
    // Erasing first means a repeated finish for the same id finds nothing and gets no reply.
    self.pdfLibrary.interactivePdfImportURLs.erase(entry);
    const auto fileName = stringMember(body, "fileName");
    StoredPdfOpen open;
    open.requestId = *requestId;
    open.path = standardizedPath(file);
    // An empty or absent fileName falls back to the library file's own name, UUID included.
    open.displayName = fileName && !fileName->empty() ? *fileName : lastPathComponent(file);
    open.role = bundledRoleForPdf(open.path, fileName);
    open.managed = true;
    scheduleOpenedStoredPdf(self, std::move(open));
}

} // namespace tavomac
