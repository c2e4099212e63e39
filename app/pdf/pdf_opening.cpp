/*
 * Handles page requests to open a stored PDF as the application's current interactive document,
 * and to read the text of a whole document. An open resolves and standardises the requested path.
 * It builds a StoredPdfOpen with the display name, library membership and bundled role, then posts
 * the rest to the main queue through postWeakly. There, replyOpenedStoredPdf loads and parses the
 * file; for the starter book with a positive expected page count, replyOpenedStoredPdfDeferred
 * only checks that the file exists. Both write the shared pdfLibrary state only after their check
 * passes, so a failed open leaves the current document in place, and the document-data request
 * makes nothing current.
 */
#include "app/pdf/pdf_opening.h"

#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/pdf/diagram_marker.h"
#include "app/pdf/page_text.h"
#include "app/pdf/pdf_library.h"
#include "app/platform/pdf_document.h"
#include "app/pdf/pdf_context.h"

namespace tavomac {

using Json = nlohmann::json;

namespace {

// Both handlers use this one failure reply: the request id, ok false and the fixed unreadable
// message, with no path or page data.
void replyFailure(PdfContext self, const std::string& requestId) {
    self.app.sendNativeReply(InteractivePdfReplyFunction,
                             {{"requestId", requestId}, {"ok", false}, {"error", InteractivePdfUnreadable}});
}

// Page texts are left empty, deferredPageRender is always true and pageIndex always starts at 0,
// so page content has to come from later requests.
Json openReply(const StoredPdfOpen& open, std::int64_t pageCount) {
    return {{"requestId", open.requestId},
            {"ok", true},
            {"fileName", open.displayName},
            {"path", open.path},
            {"managed", open.managed},
            {"bundledRole", open.role},
            {"pageCount", pageCount},
            {"pageIndex", 0},
            {"pageTexts", Json::array()},
            {"pageEncodedTexts", Json::array()},
            {"deferredPageRender", true}};
}

// Runs `step` later on the main queue while the application lives; it is
// held until the step has run.
void postWeakly(PdfContext self, std::function<void(PdfContext)> step) {
    // Only a weak reference to the host is captured, so a queued step does not keep the
    // application alive. If the host is gone when the queue runs the step, the step is dropped and
    // no reply is sent.
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    self.app.services.mainQueue.async([weak, self, step = std::move(step)] {
        if (auto host = weak.lock()) step(self);
    });
}

// The display name: the page's "fileName" when it is a non-empty text, else
// the file's own name.
std::string displayNameOf(const Json& body, const std::string& path) {
    auto fileName = stringMember(body, "fileName");
    // An empty fileName counts as absent. For example, fileName "" with path /a/b.pdf gives the
    // last path component instead.
    return fileName && !fileName->empty() ? *fileName : lastPathComponent(path);
}

} // namespace

void clearCurrentInteractivePdf(PdfContext self) {
    self.pdfLibrary.interactivePdfURL.reset();
    self.pdfLibrary.interactivePdfDocument.reset();
    self.pdfLibrary.interactivePdfBundledRole.clear();
}

void replyOpenedStoredPdf(PdfContext self, const StoredPdfOpen& open) {
    auto document = platform::PdfDocument::load(open.path);
    // A load failure or a zero-page document replies failure before any state is written, so the
    // previous document stays current.
    if (!document || document->pageCount() < 1) return replyFailure(self, open.requestId);
    self.pdfLibrary.interactivePdfURL = open.path;
    self.pdfLibrary.interactivePdfDocument = document;
    // A bundled role marks the document as carrying embedded data. With no role the flag becomes
    // nullopt, meaning undecided rather than false.
    self.pdfLibrary.interactivePdfHasEmbeddedData = open.role.empty() ? std::nullopt : std::optional<bool>(true);
    self.pdfLibrary.interactivePdfBundledRole = open.role;
    // Cached page texts belong to the previous document, so every successful open drops them.
    self.pdfLibrary.interactivePdfTextPageCache.clear();
    self.app.sendNativeReply(InteractivePdfReplyFunction, openReply(open, document->pageCount()));
}

void replyOpenedStoredPdfDeferred(PdfContext self, const StoredPdfOpen& open,
                                  std::int64_t expectedPageCount) {
    // Only existence is checked. A file that exists but is not a readable PDF still gets ok true
    // here.
    if (!itemExists(open.path)) return replyFailure(self, open.requestId);
    self.pdfLibrary.interactivePdfURL = open.path;
    self.pdfLibrary.interactivePdfDocument.reset();
    // Set to true without condition, because this path is reached only for the starter-book role.
    self.pdfLibrary.interactivePdfHasEmbeddedData = true;
    self.pdfLibrary.interactivePdfBundledRole = open.role;
    self.pdfLibrary.interactivePdfTextPageCache.clear();
    // The reply's page count is the caller's expectation, not a count read from the file. For
    // example, expected 240 for a two-page file replies pageCount 240.
    Json reply = openReply(open, expectedPageCount);
    reply["nativeDocumentDeferred"] = true;
    self.app.sendNativeReply(InteractivePdfReplyFunction, reply);
}

void scheduleOpenedStoredPdf(PdfContext self, StoredPdfOpen open) {
    // The open is moved into the closure, so the queued step owns its own copy of the strings.
    postWeakly(self, [open = std::move(open)](PdfContext later) { replyOpenedStoredPdf(later, open); });
}

void handleOpenStoredInteractivePdf(PdfContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    const auto path = stringMember(body, "path");
    // With no id there is nothing to answer, so a request missing an id, or with a missing or
    // empty path, is dropped without any reply.
    if (!requestId || !path || path->empty()) return;
    const auto fileName = stringMember(body, "fileName");
    StoredPdfOpen open;
    // The path is resolved from both the given path and file name, then standardised, so the
    // managed flag, the role and the reply all see the same path.
    open.path = standardizedPath(resolveStoredPdfURL(self, *path, fileName));
    open.requestId = *requestId;
    open.managed = isDirectlyInInteractivePdfLibrary(open.path);
    open.role = bundledRoleForPdf(open.path, fileName);
    open.displayName = displayNameOf(body, open.path);
    const bool deferred = booleanMember(body, "deferNativeDocument").value_or(false);
    const std::int64_t expected = integerMember(body, "expectedPageCount").value_or(0);
    // Deferral needs all three: the flag, the starter-book role and a positive expected count. For
    // example, expectedPageCount 0 or none falls back to the normal open, which reports the file's
    // real page count.
    if (deferred && open.role == "starter-book" && expected > 0) {
        postWeakly(self, [open, expected](PdfContext later) {
            replyOpenedStoredPdfDeferred(later, open, expected);
        });
    } else {
        scheduleOpenedStoredPdf(self, std::move(open));
    }
}

void handleExtractInteractivePdfDocumentData(PdfContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    const auto path = stringMember(body, "path");
    if (!requestId || !path || path->empty()) return;
    const auto fileName = stringMember(body, "fileName");
    const std::string resolved = resolveStoredPdfURL(self, *path, fileName);
    const std::string displayName = displayNameOf(body, resolved);
    // Everything the step needs is copied in, because the body is not kept past this call. Loading
    // and text extraction run later on the main queue.
    postWeakly(self, [requestId = *requestId, resolved, displayName, fileName](PdfContext later) {
        auto document = platform::PdfDocument::load(resolved);
        // Gives the same failure reply as an open. The current document is neither read nor
        // changed.
        if (!document || document->pageCount() < 1) return replyFailure(later, requestId);
        const int pageCount = document->pageCount();
        Json pageTexts = Json::array();
        bool markers = false;
        for (int page = 0; page < pageCount; ++page) {
            std::string text = document->pageText(page).value_or("");
            // One marker on any page is enough to drop raw content for all pages.
            markers = markers || containsDiagramMarker(text);
            pageTexts.push_back(std::move(text));
        }
        // The raw content goes along exactly when the page text shows no
        // marker: the page script may find them there.
        Json encoded = Json::array();
        for (int page = 0; page < pageCount; ++page)
            encoded.push_back(markers ? std::string() : pdfPageContentStreamText(*document, page));
        later.app.sendNativeReply(InteractivePdfReplyFunction,
                                  {{"requestId", requestId},
                               {"ok", true},
                               {"fileName", displayName},
                               {"path", resolved},
                               {"pageCount", pageCount},
                               {"documentPageCount", pageCount},
                               {"bundledRole", bundledRoleForPdf(resolved, fileName.value_or(""))},
                               {"pageTexts", std::move(pageTexts)},
                               {"pageEncodedTexts", std::move(encoded)}});
    });
}

} // namespace tavomac
