/*
 * Lets documents leave the interactive PDF library by export, drag-out and deletion. Export and
 * drag-out first resolve the page's path, links followed, and accept it only if it names an
 * existing file inside the library folder. Export replies through sendSaveResult, shows a save
 * panel on the main queue and writes the chosen file atomically. Drag-out builds one item per
 * accepted path, keeps the page's web view in interactivePdfDragWebView until the session ends,
 * and copies each promised file on interactivePdfPromiseQueue. Deletion answers catalogue-only for
 * bundled samples, refuses paths outside the library, removes the item, and closes the current
 * document if it was the one removed.
 */
#include "app/pdf/pdf_leaving.h"

#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/pdf/pdf_library.h"
#include "app/pdf/pdf_opening.h"
#include "app/platform/file_drag.h"
#include "app/platform/settings_store.h"
#include "app/pdf/pdf_context.h"
#include "app/base/text.h"
#include "app/base/system_errors.h"

namespace tavomac {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

constexpr const char* SourceUnavailable = "Le PDF source n’est pas disponible.";
constexpr const char* OriginalMissing = "Le PDF original n’existe plus dans la bibliothèque TavoSela.";
constexpr const char* ExportCancelled = "Export annulé.";
constexpr const char* ExportPanelTitle = "Exporter le PDF original";
constexpr const char* PromisedSourceMissing = "Le PDF source n’est plus disponible."; // TavoMacPDF 12
constexpr const char* DeleteFailure = "Le PDF n’a pas pu être supprimé : ";
constexpr const char* DeleteRefused =
    "Par sécurité, seul un PDF copié dans la bibliothèque TavoSela peut être supprimé.";
// Files the user saves get the usual permissions of a document.
constexpr unsigned int DocumentFileMode = 0644;
// A dragged document's icon: its size, and how far each further document's
// icon is moved along both axes.
constexpr double DragIconSize = 64;
// Starting from a pointer at (200, 300), the first icon's frame is (168, 268, 64, 64).
constexpr double DragIconStep = 7;

// The library file for a path the page sent: resolved, standardised, links
// resolved; nothing unless it lies in the library and exists.
std::optional<std::string> libraryFileFor(PdfContext self, const std::string& path, const std::string& name) {
    // Links are resolved before the library test, so a link is judged by the place it points to.
    const std::string resolved = standardizedPathResolvingLinks(resolveStoredPdfURL(self, path, name));
    if (!isInsideInteractivePdfLibrary(resolved) || !itemExists(resolved)) return std::nullopt;
    return resolved;
}

// count is the array's length. Entries that are not strings become "" so each index still matches
// the same position in "paths". A body that is not an object, or a key that is not an array, gives
// no texts and a count of 0.
std::vector<std::string> stringsOf(const Json& body, const char* key, std::size_t& count) {
    std::vector<std::string> texts;
    count = 0;
    auto it = body.is_object() ? body.find(key) : body.end();
    if (it == body.end() || !it->is_array()) return texts;
    count = it->size();
    for (const auto& value : *it) texts.push_back(value.is_string() ? value.get<std::string>() : std::string());
    return texts;
}

} // namespace

std::string exportedPdfName(std::string_view name) {
    const std::string last = lastPathComponent(name);
    if (last.empty()) return "Document.pdf";
    // Only the last component's extension counts, compared without case: "notes.txt" gives
    // "notes.txt.pdf", and "/a/b/Livre.PDF" gives "Livre.PDF".
    if (asciiLowercased(pathExtension(last)) == "pdf") return last;
    return last + ".pdf";
}

// ---- Export ------------------------------------------------------------------------

void handleExportInteractivePdfFile(PdfContext self, const Json& body, const ActionWebView& webView) {
    const auto requestId = stringMember(body, "requestId");
    const auto path = stringMember(body, "path");
    if (!requestId || !path || path->empty()) {
        // A request without a requestId still gets a failure, under an empty id.
        self.app.sendSaveResult(requestId.value_or(""), false, "", SourceUnavailable);
        return;
    }
    // Without "fileName", the suggested name comes from the library file itself, suffix included.
    const std::string name = stringMember(body, "fileName").value_or(lastPathComponent(*path));
    const auto source = libraryFileFor(self, *path, name);
    if (!source) {
        self.app.sendSaveResult(*requestId, false, "", OriginalMissing);
        return;
    }
    // The name and the resolved source are copied in, because the request body does not outlive
    // this call.
    self.app.performOnMain([main = self, webView, requestId = *requestId, name, source = *source] {
        platform::SavePanelSpec panel;
        panel.title = ExportPanelTitle;
        panel.nameFieldStringValue = exportedPdfName(name);
        panel.canCreateDirectories = true;
        panel.allowedExtensions = {"pdf"};
        auto host = main.app.hostWindow(webView);
        // A shared owner: the host stays alive until the panel's completion has replied.
        auto app = main.app.sharedHost();
        main.app.services.dialogs.beginSavePanel(panel, host, [app, requestId, source](std::optional<std::string> chosen) {
            if (!chosen || chosen->empty()) {
                app->sendSaveResult(requestId, false, "", ExportCancelled);
                return;
            }
            std::string bytes;
            try {
                // The source is read only after the user chooses, so a file removed meanwhile
                // replies with the read error's text.
                bytes = readWholeFileThrowing(source);
            } catch (const AppError& error) {
                app->sendSaveResult(requestId, false, "", error.description);
                return;
            }
            // The copy is written whole with document permissions; any error text becomes the
            // failed result.
            if (auto error = platform::writeFileAtomically(*chosen, bytes, DocumentFileMode); !error.empty()) {
                app->sendSaveResult(requestId, false, "", error);
                return;
            }
            app->sendSaveResult(requestId, true, *chosen, "");
        });
    });
}

// ---- Drag-out ------------------------------------------------------------------------

void writePromisedPdf(PdfContext self, const platform::FileDragItem& item, const std::string& destination,
                      std::function<void(const std::string& error)> completion) {
    // The copy runs on the promise queue. With copy_options::none, a destination that already
    // exists fails with the system's text.
    self.pdfLibrary.interactivePdfPromiseQueue.async([source = item.sourcePath, destination, completion = std::move(completion)] {
        // An item with no source path fails with PromisedSourceMissing.
        if (source.empty()) return completion(PromisedSourceMissing);
        std::error_code ec;
        fs::copy_file(source, destination, fs::copy_options::none, ec);
        completion(ec ? systemErrorDescription(ec) : std::string());
    });
}

void finishCatalogFileDrag(PdfContext self) {
    // The web view is held weakly, so the page is told only if it still exists. After the reset, a
    // second call sends no script.
    if (auto view = self.pdfLibrary.interactivePdfDragWebView.lock()) view->evaluateJavaScript(FinishCatalogFileDragScript);
    self.pdfLibrary.interactivePdfDragWebView.reset();
}

void handleBeginInteractivePdfFileDrag(PdfContext self, const Json& body, const ActionWebView& webView) {
    // Without a web view or a drag service, nothing starts and nothing is replied.
    if (!webView || !self.app.services.fileDrags) return;
    // A drag starts only while the primary button is down; that location anchors the icons.
    const auto location = self.app.services.fileDrags->primaryButtonLocation(*webView);
    if (!location) return;
    std::size_t pathCount = 0, nameCount = 0;
    const auto paths = stringsOf(body, "paths", pathCount);
    const auto names = stringsOf(body, "fileNames", nameCount);
    std::vector<platform::FileDragItem> items;
    // i stays the path's index in the request, so skipped paths still advance the stagger.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) continue;
        // A name is used only when "fileNames" has a non-empty entry at the same index.
        const std::string name = i < nameCount && !names[i].empty() ? names[i] : lastPathComponent(paths[i]);
        const auto source = libraryFileFor(self, paths[i], name);
        if (!source) continue;
        // For a pointer at (200, 300), i = 2 gives step 14 and a frame at (182, 254).
        const double step = DragIconStep * static_cast<double>(i);
        items.push_back({*source, exportedPdfName(name),
                         platform::Frame{location->x - DragIconSize / 2 + step, location->y - DragIconSize / 2 - step,
                                         DragIconSize, DragIconSize}});
    }
    if (items.empty()) return;
    // Stored before the drag begins, so the end callback can find the view.
    self.pdfLibrary.interactivePdfDragWebView = webView;
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    const bool started = self.app.services.fileDrags->beginFileDrag(
        *webView, std::move(items),
        [weak, self](const platform::FileDragItem& item, const std::string& destination,
                     std::function<void(const std::string&)> completion) {
            // If the application is gone, the promise fails instead of touching its state.
            if (auto host = weak.lock())
                writePromisedPdf(self, item, destination, std::move(completion));
            else
                completion(PromisedSourceMissing);
        },
        [weak, self] {
            if (auto host = weak.lock()) finishCatalogFileDrag(self);
        });
    // A drag that did not start has no end callback, so the view is forgotten here.
    if (!started) self.pdfLibrary.interactivePdfDragWebView.reset();
}

// ---- Deletion ------------------------------------------------------------------------

void handleDeleteStoredInteractivePdf(PdfContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    const auto path = stringMember(body, "path");
    // Without a requestId or a path, there is no reply.
    if (!requestId || !path || path->empty()) return;
    // Every reply gets the request's id added.
    auto reply = [&](Json payload) {
        payload["requestId"] = *requestId;
        self.app.sendNativeReply(InteractivePdfReplyFunction, payload);
    };
    const std::string resolved = standardizedPathResolvingLinks(*path);
    // A PDF among the bundled samples is never removed: the reply only tells the page to drop it
    // from its catalogue.
    if (self.app.services.bundle.resourceFolder() && isInsideBundledSamples(self, resolved) &&
        asciiLowercased(pathExtension(resolved)) == "pdf")
        return reply({{"ok", true}, {"catalogOnly", true}});
    // Paths outside the library, including "library/../x.pdf", are refused.
    if (!isInsideInteractivePdfLibrary(resolved)) return reply({{"ok", false}, {"error", DeleteRefused}});

    std::error_code ec;
    // If nothing is at the path, nothing is removed and the reply is still ok, so deleting twice
    // succeeds. remove_all also takes a folder.
    if (fs::symlink_status(resolved, ec).type() != fs::file_type::not_found && !ec) {
        fs::remove_all(resolved, ec);
        if (ec) return reply({{"ok", false}, {"error", DeleteFailure + systemErrorDescription(ec)}});
    }
    // Both the plain and the link-resolved forms of the current document's path are compared, so
    // either one matching closes the document.
    if (self.pdfLibrary.interactivePdfURL && (standardizedPath(*self.pdfLibrary.interactivePdfURL) == resolved ||
                                   standardizedPathResolvingLinks(*self.pdfLibrary.interactivePdfURL) == resolved))
        clearCurrentInteractivePdf(self);
    reply({{"ok", true}});
}

} // namespace tavomac
