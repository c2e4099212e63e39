// The desktop platform: the platform interfaces on GTK 4 (Debian 12: 4.8),
// the GLib main loop and WebKitGTK 6.0. This header names no toolkit type,
// so the application's entry can start it; the implementations live in this
// folder.
#pragma once

#include "app/platform/application.h"
#include "app/platform/clipboard.h"
#include "app/platform/dialogs.h"
#include "app/platform/file_drag.h"
#include "app/platform/html_printing.h"
#include "app/platform/main_queue.h"
#include "app/platform/opener.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tavomac::platform {

class SettingsStore;

// Opens the display. False, with the reason in `error`, when there is none
// (no $DISPLAY, or the X server refuses us).
bool openDesktopDisplay(std::string& error);

// The main queue on the GLib main context of the thread that creates it
// (the main thread). Items run in later turns of the main loop, never inside
// the posting call, first in first out across every thread.
class GlibMainQueue final : public MainQueue {
public:
    GlibMainQueue();
    ~GlibMainQueue() override;
    void async(Work work) override;
    void asyncAfter(std::chrono::milliseconds delay, Work work) override;
    bool isMainThread() const override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// The application on GtkApplication: one instance per user session under
// `applicationId` (a second start hands its files to the first and ends),
// SIGINT, SIGTERM and SIGHUP as termination requests, and the last counted
// window closing as a termination request when the delegate wants it.
// Windows and web views are GTK windows and WebKit web views; saved frames
// go to `frames`. The display must be open.
class DesktopApplication final : public Application {
public:
    struct Options {
        std::string applicationId;
        SettingsStore* frames = nullptr;
        // Tests run several applications side by side in one session.
        bool singleInstance = true;
        // The command line's file operands (the program's own options left
        // out): opened at the first launch, or handed to the running
        // instance, which then opens them, by a later launch that ends at once.
        std::vector<std::string> openArguments{};
    };
    DesktopApplication(MainQueue& mainQueue, Options options);
    ~DesktopApplication() override;

    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) override;
    void setActivationPolicy(ActivationPolicy policy) override;
    void activateIgnoringOtherApps() override;
    int run() override;
    void terminate() override;
    bool setApplicationIconFromFile(const std::string& path) override;
    std::optional<PixelSize> imageSize(const std::string& path) override;
    std::optional<Frame> mainScreenVisibleFrame() const override;
    std::shared_ptr<Window> createWindow(const Frame& frame) override;
    std::shared_ptr<WebView> createWebView(const WebViewConfiguration& configuration) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Alerts as GTK message dialogs, modal and transient for their host; the
// blocking alert runs a nested main loop (GTK 4 has no blocking run). Open
// and save panels are the desktop's native file choosers.
// Dismisses every modal alert that runs now (each returns with no button):
// a termination request must not wait for the user to answer one.
void endModalAlerts();

class DesktopDialogs final : public Dialogs {
public:
    explicit DesktopDialogs(MainQueue& mainQueue);
    AlertResponse runModalAlert(const AlertSpec& alert, std::shared_ptr<Window> parent = nullptr) override;
    void beginAlertSheet(const AlertSpec& alert, std::shared_ptr<Window> host,
                         std::function<void(const AlertResponse&)> completion) override;
    void beginOpenPanel(const OpenPanelSpec& panel, std::shared_ptr<Window> host,
                        std::function<void(std::optional<std::vector<std::string>>)> completion) override;
    void beginSavePanel(const SavePanelSpec& panel, std::shared_ptr<Window> host,
                        std::function<void(std::optional<std::string>)> completion) override;
    void beep() override;
    // The theme's label colour (the colour of a label's text).
    Color labelColor() const override;

private:
    MainQueue& mainQueue_;
};

// The display's clipboard (GDK).
class DesktopClipboard final : public Clipboard {
public:
    void readPlainText(TextCompletion completion) override;
    void setPlainText(const std::string& text) override;
};

// The desktop's file manager (over D-Bus) and default applications (GIO).
class DesktopOpener final : public Opener {
public:
    void revealInFileManager(const std::string& path) override;
    bool openWithDefaultApplication(const std::string& path) override;
    void openURI(const std::string& uri, std::function<void(bool launched)> completion) override;
};

// Files dragged out of a web view: a GDK drag of a file list, started only
// while the primary button is down. GTK has no file promises, so each file is
// written into a private temporary folder when the drag starts.
class DesktopFileDragService final : public FileDragService {
public:
    explicit DesktopFileDragService(MainQueue& mainQueue);
    // Removes the copies' folders still waiting for their delayed removal
    // (the application quits before it came).
    ~DesktopFileDragService() override;
    std::optional<DragPoint> primaryButtonLocation(WebView& webView) override;
    bool beginFileDrag(WebView& webView, std::vector<FileDragItem> items, PromisedFileWriter writer,
                       std::function<void()> ended) override;

private:
    MainQueue& mainQueue_;
    // The sessions' folders not removed yet; shared with the delayed removals.
    std::shared_ptr<std::set<std::filesystem::path>> folders_;
};

// HTML reports made into PDF by WebKit's print operation in a staging web
// view that is never shown (A4 in the orientation, no margins, no dialog).
class DesktopHtmlPdfRenderer final : public HtmlPdfRenderer {
public:
    explicit DesktopHtmlPdfRenderer(MainQueue& mainQueue);
    std::shared_ptr<PendingOperation> render(const std::string& html, PageSize page,
                                             std::function<void(const PdfRenderResult&)> completion) override;

private:
    MainQueue& mainQueue_;
};

// PDF documents printed through GTK's print dialog, poppler drawing the pages.
class DesktopPdfPrinter final : public PdfPrinter {
public:
    explicit DesktopPdfPrinter(MainQueue& mainQueue);
    PrintRequest print(const std::string& pdf, const PdfPrintSettings& settings, std::shared_ptr<Window> host,
                       std::function<void(bool printed)> completion) override;

private:
    MainQueue& mainQueue_;
};

} // namespace tavomac::platform
