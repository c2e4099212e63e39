// The page's HTML reports printed ("printHtml") or saved as PDF
// ("savePdf"). Each request is a job in the documents state's `printJobs` or
// `pdfSaveJobs`: the HTML is rendered off screen into PDF, then printed
// through the print panel or written where a save panel says. A job finishes
// once; 0.35 s later it is torn down and its completion replies
// ("receiveNativePrintResult", or the save reply), then it leaves its list.
//
// A newer request with the same identifier replaces the job in its list;
// the older job is torn down at once without a reply, and its late
// callbacks do nothing, so it can neither remove the newer job nor take its
// reply target. Everything runs on the main queue.
#pragma once

#include "app/bridge/action_handlers.h"
#include "app/documents/documents_context.h"
#include "app/platform/html_printing.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

// Between a job's finish and its tear-down and reply.
inline constexpr std::chrono::milliseconds HtmlJobFinishDelay{350};

// "landscape" in any letter case; anything else is portrait.
platform::PaperOrientation paperOrientation(const std::string& orientation);

// What both jobs share: the request, the services, the rendering.
class NativeHTMLJob : public std::enable_shared_from_this<NativeHTMLJob> {
public:
    virtual ~NativeHTMLJob() = default;

    const std::string requestId;
    const std::string html;
    const std::string title;
    const platform::PaperOrientation orientation;
    // The requester's window at creation, and the main window then.
    const std::weak_ptr<platform::Window> hostWindow;
    const std::weak_ptr<platform::Window> mainWindow;
    // The staging web view in its window, while it renders.
    std::shared_ptr<platform::PendingOperation> stagingRendering;
    bool didFinishJob = false;
    // Set when a newer job took this one's place.
    bool replaced = false;

    // Renders the HTML; the result continues with the job's own step.
    void start();
    // Tears down at once, without a completion (a newer job took its place).
    void abandon();
    // The window for the job's panels: the requester's, else the main one.
    std::shared_ptr<platform::Window> panelHost() const;

protected:
    NativeHTMLJob(const AppServices& services, std::string requestId, std::string html, std::string title,
                  platform::PaperOrientation orientation, std::weak_ptr<platform::Window> hostWindow,
                  std::weak_ptr<platform::Window> mainWindow);
    // The rendering's outcome, on the main queue.
    virtual void didRender(const platform::PdfRenderResult& result) = 0;
    // Takes apart what the job holds.
    virtual void tearDown();
    // Marks the job finished and, after the delay, tears down and runs
    // `complete`; only the first call counts.
    void finishAfterDelay(std::function<void(NativeHTMLJob&)> complete);

    const AppServices services_;
};

class NativeHTMLPrintJob final : public NativeHTMLJob {
public:
    using Completion = std::function<void(const std::string& requestId, bool success, const std::string& message,
                                          const NativeHTMLPrintJob& job)>;
    NativeHTMLPrintJob(const AppServices& services, std::string requestId, std::string html, std::string title,
                       platform::PaperOrientation orientation, std::weak_ptr<platform::Window> hostWindow,
                       std::weak_ptr<platform::Window> mainWindow, Completion completion);

    std::shared_ptr<platform::PendingOperation> printOperation;

    void finish(bool success, const std::string& message);
    void runPrintOperation(const platform::PdfRenderResult& result);
    void printOperationDidRun(bool success);

private:
    void didRender(const platform::PdfRenderResult& result) override { runPrintOperation(result); }
    void tearDown() override;
    Completion completion_;
};

class NativeHTMLPDFSaveJob final : public NativeHTMLJob {
public:
    using Completion = std::function<void(const std::string& requestId, bool success, const std::string& path,
                                          const std::string& message, const NativeHTMLPDFSaveJob& job)>;
    NativeHTMLPDFSaveJob(const AppServices& services, std::string requestId, std::string html, std::string title,
                         std::string fileName, std::string lastDirectoryKey, platform::PaperOrientation orientation,
                         std::weak_ptr<platform::Window> hostWindow, std::weak_ptr<platform::Window> mainWindow,
                         Completion completion);

    const std::string fileName;
    const std::string lastDirectoryKey;
    bool savePanelShown = false;

    void finish(bool success, const std::string& path, const std::string& message);
    void presentSavePanel(const std::string& pdf);
    void savePanelDidEnd(const std::optional<std::string>& chosen, const std::string& pdf);

private:
    void didRender(const platform::PdfRenderResult& result) override;
    Completion completion_;
};

// ---- Bridge actions and the documents' operations -----------------------------------
void handlePrintHtml(DocumentsContext self, const nlohmann::json& body, const ActionWebView& webView);
void handleSavePdf(DocumentsContext self, const nlohmann::json& body, const ActionWebView& webView);
void startHtmlPrintJob(DocumentsContext self, const std::string& requestId, const std::string& html,
                       const std::string& title, platform::PaperOrientation orientation, const ActionWebView& webView);
void startHtmlPdfSaveJob(DocumentsContext self, const std::string& requestId, const std::string& html,
                         const std::string& title, const std::string& fileName, platform::PaperOrientation orientation,
                         const ActionWebView& webView);
// {"requestId", "ok", "error"} to "receiveNativePrintResult".
void replyPrintResult(DocumentsContext self, const std::string& requestId, bool ok, const std::string& error);

} // namespace tavomac
