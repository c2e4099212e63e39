// The delegate of every window: full-screen changes told to the main page,
// close decisions (the main window lets its page save first, the spectator
// window asks its page to leave spectator mode), windows forgotten when they
// close, and the steps that end a quit-time save.
#include "app/base/settings_keys.h"
#include "app/shell/app_delegate.h"

#include "app/bridge/page_call.h"
#include "app/base/text.h"

namespace tavomac {

using namespace std::chrono_literals;

namespace {

// The main window closes this long after its page has saved.
constexpr std::chrono::milliseconds MainWindowCloseDelay{120};

// The call runs only when the page defines window.quitSpectatorMode, and its second argument is
// passed as true.
constexpr const char* SpectatorQuitScript =
    "window.quitSpectatorMode && window.quitSpectatorMode('Mode Spectateur quitté proprement.', true);";

// Matches only when the stored reference is set and points at this very window. An empty reference
// matches nothing, so a window whose reference was already reset falls through to the later
// branches.
bool isWindow(const WindowRef& stored, const platform::Window& window) {
    return stored && stored.get() == &window;
}

} // namespace

// ---- Full screen ------------------------------------------------------------

void AppDelegate::handleWindowDidEnterFullScreen(platform::Window& changed) {
    // Only the main window's changes reach the page. board3dFullScreenRequested picks which page
    // function hears of it, and entering leaves that flag set so the matching exit can read it.
    if (!isWindow(window, changed) || !webView) return;
    webView->evaluateJavaScript(board3dFullScreenRequested
                                    ? pageFunctionCallScript("receiveNativeBoard3dFullscreenChange", "true")
                                    : pageFunctionCallScript("receiveNativeAppFullscreenChange", "true"));
}

void AppDelegate::handleWindowDidExitFullScreen(platform::Window& changed) {
    if (!isWindow(window, changed)) return;
    // The flag is read and cleared even when there is no web view, so the next entry is an
    // ordinary full screen unless a 3D board is requested again.
    const bool board3d = std::exchange(board3dFullScreenRequested, false);
    if (!webView) return;
    webView->evaluateJavaScript(board3d ? pageFunctionCallScript("receiveNativeBoard3dFullscreenChange", "false")
                                        : pageFunctionCallScript("receiveNativeAppFullscreenChange", "false"));
}

// ---- Closing ------------------------------------------------------------------

bool AppDelegate::windowShouldCloseDecision(platform::Window& closing) {
    // The first close request on the main window starts a save and refuses the close. When the
    // chain ends, window->close() comes back here with mainCloseInProgress set, and the close then
    // goes through.
    if (isWindow(window, closing)) {
        if (mainCloseInProgress) return true;
        mainCloseInProgress = true;
        // The callbacks hold only a weak reference. If the delegate is gone, the chain stops and
        // the window stays open.
        std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
        persistWebUiBeforeTermination(webView, [weakSelf] {
            auto self = weakSelf.lock();
            if (!self) return;
            // The save counts for the quit too: closing the last window ends
            // the application without asking the page again.
            self->finishTerminationWorkspaceSave([weakSelf] {
                auto again = weakSelf.lock();
                if (!again) return;
                // The close waits MainWindowCloseDelay after the save ends. delegate.window is
                // checked again because the window may be gone by then.
                again->scheduleReadinessCheckAfter(MainWindowCloseDelay, [](AppDelegate& delegate) {
                    if (delegate.window) delegate.window->close();
                });
            });
        });
        return false;
    }
    // Each auxiliary window stores its frame under its own settings key and then closes at once.
    if (isWindow(detachedBoardWindow, closing)) {
        closing.saveFrameUsingName(SettingsKeys::DetachedBoardWindowAutosave);
        return true;
    }
    if (isWindow(tavoMediaWindow, closing)) {
        closing.saveFrameUsingName(SettingsKeys::TavoMediaWindowAutosave);
        return true;
    }
    if (isWindow(positionLearningWindow, closing)) {
        closing.saveFrameUsingName(SettingsKeys::PositionLearningWindowAutosave);
        return true;
    }
    if (isWindow(spectatorWindow, closing)) {
        // A close that arrives during tear-down, or a spectator window without a web view, is
        // allowed straight away.
        if (spectatorCloseInProgress || !spectatorWebView) return true;
        // The page leaves spectator mode and then asks for the tear-down
        // itself; a page that cannot answer is torn down at once.
        std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
        spectatorWebView->evaluateJavaScript(SpectatorQuitScript, [weakSelf](const platform::JavaScriptResult& result) {
            // A successful evaluation leaves the tear-down to the page. Only a failed one tears
            // the window down here, on the main queue through performOnMain.
            if (result.ok) return;
            if (auto self = weakSelf.lock())
                self->performOnMain([](AppDelegate& delegate) { delegate.tearDownSpectatorWindow(); });
        });
        return false;
    }
    return true;
}

// The checks are separate ifs rather than else-ifs. Clearing the two flags lets the next main or
// spectator window go through its close decision afresh.
void AppDelegate::handleWindowWillClose(platform::Window& closing) {
    if (isWindow(window, closing)) mainCloseInProgress = false;
    if (isWindow(spectatorWindow, closing)) spectatorCloseInProgress = false;
    if (isWindow(detachedBoardWindow, closing)) {
        // After the board window is detached, the main page is told the board is disconnected, and
        // the main window is restored and brought to the front.
        detachWindow(detachedBoardWindow, detachedBoardWebView);
        if (webView)
            webView->evaluateJavaScript(pageFunctionCallScript("receiveNativeDetachedBoardConnection", "false"));
        if (window) {
            window->deminiaturize();
            window->makeKeyAndOrderFront();
        }
        services.application.activateIgnoringOtherApps();
    }
    if (isWindow(tavoMediaWindow, closing)) detachWindow(tavoMediaWindow, tavoMediaWebView);
    // The stored learning payload stays for the next opening.
    if (isWindow(positionLearningWindow, closing)) detachWindow(positionLearningWindow, positionLearningWebView);
    if (isWindow(videoPlayerWindow, closing)) forgetVideoPlayerWindow();
}

// Delegates are cleared and loading stopped before the references are dropped, so the view sends
// no more callbacks here. Both references end empty, which makes isWindow false for this window
// afterwards.
void AppDelegate::detachWindow(WindowRef& auxiliaryWindow, WebViewRef& auxiliaryWebView) {
    if (auxiliaryWebView) {
        auxiliaryWebView->setNavigationDelegate({});
        auxiliaryWebView->setUIDelegate({});
        auxiliaryWebView->stopLoading();
    }
    if (auxiliaryWindow) {
        auxiliaryWindow->setContentWebView(nullptr);
        auxiliaryWindow->setDelegate({});
    }
    auxiliaryWebView.reset();
    auxiliaryWindow.reset();
}

void AppDelegate::tearDownSpectatorWindow() {
    if (!spectatorWindow) return;
    // While the flag is set, a close decision for the spectator window returns true at once. The
    // local copy keeps the window alive after spectatorWindow.reset() until this method returns.
    spectatorCloseInProgress = true;
    auto closing = spectatorWindow;
    closing->orderOut();
    closing->setContentWebView(nullptr);
    closing->setDelegate({});
    if (spectatorWebView) {
        spectatorWebView->setNavigationDelegate({});
        spectatorWebView->setUIDelegate({});
        spectatorWebView->stopLoading();
    }
    spectatorWebView.reset();
    spectatorWindow.reset();
    spectatorCloseInProgress = false;
    // Focus goes back to the main window, if there is one.
    if (window) window->makeKeyAndOrderFront();
    services.application.activateIgnoringOtherApps();
}

// ---- The end of a quit-time save ------------------------------------------------

void AppDelegate::finishTerminationWorkspaceSave(std::function<void()> continuation) {
    // Both flags are set before the continuation is queued. The continuation runs later on the
    // main queue, not inside this call.
    terminationWorkspaceSaveCompleted = true;
    terminationWorkspaceSaveInProgress = false;
    if (continuation) services.mainQueue.async(std::move(continuation));
}

void AppDelegate::terminateApplication() { services.application.terminate(); }

void AppDelegate::storeStartupWorkspaceView(const platform::JavaScriptResult& result,
                                            const std::function<void()>& continuation) {
    // The setting is written only for an ok result holding a string that
    // normalizedStartupWorkspaceView accepts. The continuation runs in every case.
    if (result.ok && result.value.is_string())
        if (auto view = normalizedStartupWorkspaceView(result.value.get<std::string>()))
            services.settings.setString(SettingsKeys::StartupWorkspace, *view);
    if (continuation) continuation();
}

} // namespace tavomac
