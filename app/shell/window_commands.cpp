// Window commands: a "nativeWindow" message whose body is a plain text asks
// for the sender's window to be minimised, zoomed, closed or put into or out
// of full screen, switches the engine-panel-only layout, opens and closes the
// auxiliary windows, reports that the page is ready, or asks to quit.
// Commands are compared exactly and never answered; an unknown command,
// or a window that does not exist, does nothing.
#include "app/shell/app_delegate.h"

#include "app/bridge/page_call.h"
#include "app/shell/windows.h"

namespace tavomac {

namespace {

// Full-screen state told at once to the page that asked, when the window is
// already where the command wants it.
void tellPage(const WebViewRef& requester, const char* function, bool value) {
    if (requester) requester->evaluateJavaScript(pageFunctionCallScript(function, value ? "true" : "false"));
}

constexpr const char* AppFullscreenChange = "receiveNativeAppFullscreenChange";
constexpr const char* Board3dFullscreenChange = "receiveNativeBoard3dFullscreenChange";

} // namespace

void AppDelegate::handleStringMessage(const std::string& command, const WebViewRef& requester) {
    // One turn later; the queued task holds the delegate and the web view.
    auto self = shared_from_this();
    services.mainQueue.async([self, command, requester] { self->handleWindowCommand(command, requester); });
}

void AppDelegate::handleWindowCommand(const std::string& command, const WebViewRef& requester) {
    // The window is looked up once, before the command is examined.
    const WindowRef host = hostWindow(requester);
    // The one branch whose command is equal runs; any other command does
    // nothing.
    if (command == "minimize") {
        if (host) host->miniaturize();
    } else if (command == "zoom") {
        if (host) host->zoom();
    } else if (command == "enterFullScreen") {
        if (!host) return;
        board3dFullScreenRequested = false;
        if (host->isFullScreen())
            tellPage(requester, AppFullscreenChange, true);
        else
            host->toggleFullScreen();
    } else if (command == "exitFullScreen") {
        if (!host) return;
        board3dFullScreenRequested = false;
        if (host->isFullScreen())
            host->toggleFullScreen();
        else
            tellPage(requester, AppFullscreenChange, false);
    } else if (command == "enterBoard3dFullScreen") {
        if (!host) return;
        board3dFullScreenRequested = true;
        if (host->isFullScreen())
            tellPage(requester, Board3dFullscreenChange, true);
        else
            host->toggleFullScreen();
    } else if (command == "exitBoard3dFullScreen") {
        if (!host) return;
        // In full screen the window delegate clears the flag once it has ended.
        if (host->isFullScreen()) {
            host->toggleFullScreen();
        } else {
            board3dFullScreenRequested = false;
            tellPage(requester, Board3dFullscreenChange, false);
        }
    } else if (command == "close") {
        if (host) host->close();
    } else if (command == "enterEnginePanelOnly") {
        applyEnginePanelOnlyWindowMode(true);
    } else if (command == "exitEnginePanelOnly") {
        applyEnginePanelOnlyWindowMode(false);
    } else if (command == "closeSpectatorWindow") {
        performOnMain([](AppDelegate& self) { self.tearDownSpectatorWindow(); });
    } else if (command == "appReady") {
        mainAppReadyReceived = true;
        presentMainWindowIfNeeded();
        deliverPendingFinderPgnFiles();
    } else if (command == "quit") {
        // The application quits once the page has saved its state, or the
        // save has timed out.
        std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
        persistWebUiBeforeTermination(requester, [weakSelf] {
            auto self = weakSelf.lock();
            if (!self) return;
            self->finishTerminationWorkspaceSave([weakSelf] {
                if (auto again = weakSelf.lock()) again->terminateApplication();
            });
        });
    } else if (command == "openSpectatorWindow") {
        performOnMain([](AppDelegate& self) { self.showSpectatorWindow(); });
    } else if (command == "openDetachedBoard") {
        performOnMain([](AppDelegate& self) { self.showDetachedBoardWindow(); });
    } else if (command == "openTavoMediaWindow") {
        performOnMain([](AppDelegate& self) { self.openTavoMediaWindowOnMain(); });
    } else if (command == "beginTavoMediaRecording") {
        performOnMain([](AppDelegate& self) { self.beginTavoMediaRecordingOnMain(); });
    } else if (command == "closeDetachedBoard") {
        performOnMain([](AppDelegate& self) { self.tearDownDetachedBoard(); });
    } else if (command == "zoomDetachedBoard") {
        // Whatever web view sent it.
        if (detachedBoardWindow) detachedBoardWindow->zoom();
    }
}

} // namespace tavomac
