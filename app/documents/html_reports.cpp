/*
 * Runs the page's print and PDF-export requests as shared jobs, listed per request identifier in
 * DocumentsState. A handler checks the body, then on the main queue a start function builds the
 * job with a completion lambda, lists it and starts rendering. Listing a job abandons any older
 * job with that identifier. The render result reaches didRender: the print job hands the PDF to
 * the printer, and the save job opens a save panel and writes the file. Every later callback holds
 * only a weak pointer and returns once the job is gone or replaced. finishAfterDelay lets a job
 * finish once; its completion replies, then queues removal from the list.
 */
#include "app/documents/html_reports.h"

#include "app/base/settings_keys.h"
#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/platform/settings_store.h"
#include "app/base/text.h"

namespace tavomac {

using Json = nlohmann::json;

namespace {

// Print results use this reply name, while save results go through the host's sendSaveResult.
constexpr const char* PrintReplyFunction = "receiveNativePrintResult";
constexpr const char* InvalidPrintRequestText = "Document à imprimer invalide.";
constexpr const char* PrintCancelledText = "Impression annulée.";
constexpr const char* InvalidPrintPdfText = "PDF d'impression invalide.";
constexpr const char* PrintUnavailableText = "Opération d'impression indisponible.";
constexpr const char* InvalidPdfRequestText = "Document PDF invalide.";
constexpr const char* PdfSaveCancelledText = "Export PDF annulé.";
constexpr const char* DefaultPrintTitle = "TavoSela";
constexpr const char* DefaultPdfSaveTitle = "Exporter le rapport en PDF";
// Saved reports get the usual permissions of a document.
constexpr unsigned int DocumentFileMode = 0644;

// Removes the finished job from its list, unless a newer job with its
// identifier has taken its place there.
template <typename Job>
void removeJobForRequest(const std::weak_ptr<BridgeHost>& owner, DocumentsContext self,
                         std::map<std::string, std::shared_ptr<Job>> DocumentsState::*jobs, const std::string& requestId,
                         const std::weak_ptr<const NativeHTMLJob>& job) {
    // If the host is gone, the documents state is left untouched; if the job is freed, there is
    // nothing to compare.
    auto host = owner.lock();
    auto finished = job.lock();
    if (!host || !finished) return;
    auto& list = self.documents.*jobs;
    // The entry is erased only when it still points to this job. For example, job B, which
    // replaced job A under "r1", stays listed when A's queued removal runs.
    if (auto it = list.find(requestId); it != list.end() && it->second == finished) list.erase(it);
}

// Lists `job` under its identifier; an older job there is abandoned.
template <typename Job>
void listJob(std::map<std::string, std::shared_ptr<Job>>& list, const std::shared_ptr<Job>& job) {
    // operator[] creates an empty slot for a new identifier, so a first request just fills it.
    auto& slot = list[job->requestId];
    // A different job already in the slot is abandoned before being overwritten; listing the same
    // job again changes nothing.
    if (slot && slot != job) slot->abandon();
    slot = job;
}

} // namespace

platform::PaperOrientation paperOrientation(const std::string& orientation) {
    // The text is compared after lowercasing, so "Landscape" and "LANDSCAPE" both match; empty or
    // unknown values fall to portrait.
    return lowercased(orientation) == "landscape" ? platform::PaperOrientation::Landscape
                                                  : platform::PaperOrientation::Portrait;
}

// ---- Both jobs ----------------------------------------------------------------------

NativeHTMLJob::NativeHTMLJob(const AppServices& services, std::string requestId, std::string html, std::string title,
                             platform::PaperOrientation orientation, std::weak_ptr<platform::Window> hostWindow,
                             std::weak_ptr<platform::Window> mainWindow)
    : requestId(std::move(requestId)),
      html(std::move(html)),
      title(std::move(title)),
      orientation(orientation),
      hostWindow(std::move(hostWindow)),
      mainWindow(std::move(mainWindow)),
      services_(services) {}

void NativeHTMLJob::start() {
    // Callbacks capture only a weak pointer, so the list entry alone keeps the job alive, and
    // callbacks arriving after removal do nothing.
    std::weak_ptr<NativeHTMLJob> weakJob = shared_from_this();
    auto* renderer = services_.htmlPdfRenderer;
    // With no renderer, the failure still reaches didRender asynchronously on the main queue, so
    // start returns before any reply and the usual finish path applies.
    if (renderer == nullptr) {
        // No way to make a PDF on this platform.
        services_.mainQueue.async([weakJob] {
            if (auto job = weakJob.lock(); job && !job->replaced)
                job->didRender({false, {}, PrintUnavailableText});
        });
        return;
    }
    // The page size follows the orientation. The returned pending operation is kept so tearDown
    // can cancel a render still running.
    stagingRendering = renderer->render(html, platform::stagingPageSize(orientation),
                                        [weakJob](const platform::PdfRenderResult& result) {
                                            auto job = weakJob.lock();
                                            // A render result that arrives after the job was
                                            // abandoned or has already finished is dropped.
                                            if (!job || job->replaced || job->didFinishJob) return;
                                            job->didRender(result);
                                        });
}

// Both flags are set before tearing down, so pending render, print, panel and delayed-finish
// callbacks all return early. No completion runs, so the replaced request gets no reply.
void NativeHTMLJob::abandon() {
    if (replaced) return;
    replaced = true;
    didFinishJob = true;
    tearDown();
}

// The requester's window is preferred; if it has closed, the main window is used, and both can be
// null.
std::shared_ptr<platform::Window> NativeHTMLJob::panelHost() const {
    if (auto host = hostWindow.lock()) return host;
    return mainWindow.lock();
}

void NativeHTMLJob::tearDown() {
    // Cancels a render still running and drops it; a second call does nothing because the pointer
    // is then empty.
    if (stagingRendering) stagingRendering->cancel();
    stagingRendering.reset();
}

void NativeHTMLJob::finishAfterDelay(std::function<void(NativeHTMLJob&)> complete) {
    // Only the first finish counts; a later outcome from the same job is ignored.
    if (didFinishJob) return;
    didFinishJob = true;
    std::weak_ptr<NativeHTMLJob> weakJob = shared_from_this();
    // The delay passes before teardown and completion. An abandon during the wait stops both,
    // because replaced is checked when the timer fires.
    services_.mainQueue.asyncAfter(HtmlJobFinishDelay, [weakJob, complete = std::move(complete)] {
        auto job = weakJob.lock();
        if (!job || job->replaced) return;
        job->tearDown();
        complete(*job);
    });
}

// ---- Printing -----------------------------------------------------------------------

NativeHTMLPrintJob::NativeHTMLPrintJob(const AppServices& services, std::string requestId, std::string html,
                                       std::string title, platform::PaperOrientation orientation,
                                       std::weak_ptr<platform::Window> hostWindow,
                                       std::weak_ptr<platform::Window> mainWindow, Completion completion)
    : NativeHTMLJob(services, std::move(requestId), std::move(html), std::move(title), orientation,
                    std::move(hostWindow), std::move(mainWindow)),
      completion_(std::move(completion)) {}

void NativeHTMLPrintJob::finish(bool success, const std::string& message) {
    // success and message are captured by copy because the completion runs after the delay.
    finishAfterDelay([success, message](NativeHTMLJob& job) {
        auto& self = static_cast<NativeHTMLPrintJob&>(job);
        if (self.completion_) self.completion_(self.requestId, success, message, self);
    });
}

void NativeHTMLPrintJob::runPrintOperation(const platform::PdfRenderResult& result) {
    // The rendering failed.
    if (!result.ok) return finish(false, result.error);
    // Settings: the orientation, 18-point margins, pages scaled to fit
    // and turned when lying.
    platform::PdfPrintSettings settings;
    settings.jobTitle = title;
    settings.orientation = orientation;
    // Automatic rotation is on only for landscape; portrait output is left unrotated.
    settings.automaticRotation = orientation == platform::PaperOrientation::Landscape;
    // The printer takes the document and runs the operation with its panel.
    if (services_.pdfPrinter == nullptr) return finish(false, PrintUnavailableText);
    std::weak_ptr<NativeHTMLJob> weakJob = shared_from_this();
    // The printer's callback holds a weak pointer, so a replaced job ignores the panel's outcome.
    auto request = services_.pdfPrinter->print(result.pdf, settings, panelHost(), [weakJob](bool printed) {
        auto job = weakJob.lock();
        if (!job || job->replaced) return;
        static_cast<NativeHTMLPrintJob&>(*job).printOperationDidRun(printed);
    });
    // Only a started request keeps its operation, so tearDown can cancel it; both refusals finish
    // at once with their own message.
    switch (request.start) {
    case platform::PrintStart::InvalidDocument: return finish(false, InvalidPrintPdfText);
    case platform::PrintStart::Unavailable: return finish(false, PrintUnavailableText);
    case platform::PrintStart::Started: printOperation = std::move(request.operation); break;
    }
}

void NativeHTMLPrintJob::printOperationDidRun(bool success) {
    // The panel's outcome: printed, or cancelled.
    finish(success, success ? "" : PrintCancelledText);
}

// abandon reaches this override because tearDown is virtual. It cancels the render through the
// base, then any print operation still open.
void NativeHTMLPrintJob::tearDown() {
    NativeHTMLJob::tearDown();
    if (printOperation) printOperation->cancel();
    printOperation.reset();
}

// ---- Saving -------------------------------------------------------------------------

NativeHTMLPDFSaveJob::NativeHTMLPDFSaveJob(const AppServices& services, std::string requestId, std::string html,
                                           std::string title, std::string fileName, std::string lastDirectoryKey,
                                           platform::PaperOrientation orientation,
                                           std::weak_ptr<platform::Window> hostWindow,
                                           std::weak_ptr<platform::Window> mainWindow, Completion completion)
    : NativeHTMLJob(services, std::move(requestId), std::move(html), std::move(title), orientation,
                    std::move(hostWindow), std::move(mainWindow)),
      fileName(std::move(fileName)),
      lastDirectoryKey(std::move(lastDirectoryKey)),
      completion_(std::move(completion)) {}

void NativeHTMLPDFSaveJob::finish(bool success, const std::string& path, const std::string& message) {
    finishAfterDelay([success, path, message](NativeHTMLJob& job) {
        auto& self = static_cast<NativeHTMLPDFSaveJob&>(job);
        if (self.completion_) self.completion_(self.requestId, success, path, message, self);
    });
}

void NativeHTMLPDFSaveJob::didRender(const platform::PdfRenderResult& result) {
    // A failed render finishes with no path and the renderer's error; a good one goes straight to
    // the save panel with the PDF bytes.
    if (!result.ok) return finish(false, "", result.error);
    presentSavePanel(result.pdf);
}

void NativeHTMLPDFSaveJob::presentSavePanel(const std::string& pdf) {
    platform::SavePanelSpec panel;
    panel.title = title;
    panel.nameFieldStringValue = fileName;
    panel.allowedExtensions = {"pdf"};
    panel.canCreateDirectories = true;
    // The panel opens in the folder last saved to, read from the settings under lastDirectoryKey.
    panel.directory = services_.settings.string(lastDirectoryKey);
    // savePanelShown stays true until savePanelDidEnd runs.
    savePanelShown = true;
    std::weak_ptr<NativeHTMLJob> weakJob = shared_from_this();
    // The PDF bytes are captured by value, because the render result is gone by the time the user
    // chooses.
    services_.dialogs.beginSavePanel(panel, panelHost(), [weakJob, pdf](std::optional<std::string> chosen) {
        auto job = weakJob.lock();
        if (!job || job->replaced) return;
        static_cast<NativeHTMLPDFSaveJob&>(*job).savePanelDidEnd(chosen, pdf);
    });
}

void NativeHTMLPDFSaveJob::savePanelDidEnd(const std::optional<std::string>& chosen, const std::string& pdf) {
    savePanelShown = false;
    // Having no choice, or an empty path, counts as a cancellation.
    if (!chosen || chosen->empty()) return finish(false, "", PdfSaveCancelledText);
    // The panel allows PDF files only: a name without the extension gets it.
    std::string target = *chosen;
    // The extension is compared in lowercase: "report" becomes "report.pdf", while "report.PDF" is
    // kept as is.
    if (asciiLowercased(pathExtension(target)) != "pdf") target += ".pdf";
    // The file is written atomically with mode 0644. A non-empty error text fails the job and
    // leaves the remembered folder unchanged.
    if (auto error = platform::writeFileAtomically(target, pdf, DocumentFileMode); !error.empty())
        return finish(false, "", error);
    // The parent folder is remembered only after a successful write, so the next panel opens
    // there.
    services_.settings.setString(lastDirectoryKey, parentFolderPath(target));
    finish(true, target, "");
}

// ---- The documents' side ----------------------------------------------------------------

void replyPrintResult(DocumentsContext self, const std::string& requestId, bool ok, const std::string& error) {
    self.app.sendNativeReply(PrintReplyFunction, Json{{"requestId", requestId}, {"ok", ok}, {"error", error}});
}

void handlePrintHtml(DocumentsContext self, const Json& body, const ActionWebView& webView) {
    const auto requestId = stringMember(body, "requestId");
    const auto html = stringMember(body, "html");
    // A missing identifier or missing HTML fails at once; with no identifier, the reply carries an
    // empty one.
    if (!requestId || !html) return replyPrintResult(self, requestId.value_or(""), false, InvalidPrintRequestText);
    const auto title = stringMemberOr(body, "title", DefaultPrintTitle);
    const auto orientation = paperOrientation(stringMemberOr(body, "orientation", "portrait"));
    // Job creation moves to the main queue, where the jobs and their lists are used, and takes
    // copies of the parsed values.
    self.app.performOnMain([self, requestId = *requestId, html = *html, title, orientation, webView] {
        startHtmlPrintJob(self, requestId, html, title, orientation, webView);
    });
}

void handleSavePdf(DocumentsContext self, const Json& body, const ActionWebView& webView) {
    const auto requestId = stringMember(body, "requestId");
    const auto html = stringMember(body, "html");
    const auto fileName = stringMember(body, "fileName");
    if (!requestId || !html || !fileName)
        return self.app.sendSaveResult(requestId.value_or(""), false, "", InvalidPdfRequestText);
    const auto title = stringMemberOr(body, "title", DefaultPdfSaveTitle);
    const auto orientation = paperOrientation(stringMemberOr(body, "orientation", "portrait"));
    self.app.performOnMain([self, requestId = *requestId, html = *html, fileName = *fileName, title, orientation,
                            webView] {
        startHtmlPdfSaveJob(self, requestId, html, title, fileName, orientation, webView);
    });
}

void startHtmlPrintJob(DocumentsContext self, const std::string& requestId, const std::string& html,
                       const std::string& title, platform::PaperOrientation orientation, const ActionWebView& webView) {
    // The host is held weakly, so the completion does nothing once the bridge host is gone.
    std::weak_ptr<BridgeHost> owner = self.app.sharedHost();
    // finishPrintJob: the reply, then the job leaves its list.
    auto finishPrintJob = [owner, self](const std::string& id, bool success, const std::string& message,
                                        const NativeHTMLPrintJob& job) {
        auto host = owner.lock();
        if (!host) return;
        replyPrintResult(self, id, success, message);
        std::weak_ptr<const NativeHTMLJob> finished = job.shared_from_this();
        // Removal is queued as a separate main-queue step after the reply, so the job is not
        // erased from its list while its own completion is still running.
        self.app.services.mainQueue.async([owner, self, id, finished] {
            removeJobForRequest(owner, self, &DocumentsState::printJobs, id, finished);
        });
    };
    // The main window: the host window of no web view.
    auto job = std::make_shared<NativeHTMLPrintJob>(self.app.services, requestId, html, title, orientation,
                                                    self.app.hostWindow(webView), self.app.hostWindow(nullptr),
                                                    finishPrintJob);
    // Listing before start abandons any older job with this identifier before the new rendering
    // begins.
    listJob(self.documents.printJobs, job);
    job->start();
}

void startHtmlPdfSaveJob(DocumentsContext self, const std::string& requestId, const std::string& html,
                         const std::string& title, const std::string& fileName,
                         platform::PaperOrientation orientation, const ActionWebView& webView) {
    std::weak_ptr<BridgeHost> owner = self.app.sharedHost();
    // completePdfSaveJob: the save reply, then the job leaves its list.
    auto completePdfSaveJob = [owner, self](const std::string& id, bool success, const std::string& path,
                                            const std::string& message, const NativeHTMLPDFSaveJob& job) {
        auto host = owner.lock();
        if (!host) return;
        // The saved path is sent only with success; failures send an empty path and the message.
        self.app.sendSaveResult(id, success, path, message);
        std::weak_ptr<const NativeHTMLJob> finished = job.shared_from_this();
        self.app.services.mainQueue.async([owner, self, id, finished] {
            removeJobForRequest(owner, self, &DocumentsState::pdfSaveJobs, id, finished);
        });
    };
    // The main window: the host window of no web view.
    auto job = std::make_shared<NativeHTMLPDFSaveJob>(self.app.services, requestId, html, title, fileName,
                                                      SettingsKeys::LastPdfDirectory, orientation,
                                                      self.app.hostWindow(webView), self.app.hostWindow(nullptr),
                                                      completePdfSaveJob);
    // As with printing, listing first abandons an older export with the same identifier before
    // this one renders.
    listJob(self.documents.pdfSaveJobs, job);
    job->start();
}

} // namespace tavomac
