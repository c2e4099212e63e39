// Start-up and termination: the launch behind a splash, the fatal start-up
// alert, and the quit that first lets the page save its state (at most 4 s)
// before the server is stopped. Everything here runs on the main queue.
#include "app/base/settings_keys.h"
#include "app/shell/app_delegate.h"

#include "app/documents/database_archives.h"
#include "app/shell/local_server.h"

#include <filesystem>
#include <system_error>

namespace tavomac {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The main window's first frame (content rectangle, points) and limits.
constexpr platform::Frame MainWindowFrame{120, 90, 1220, 820};
constexpr double MainWindowMinWidth = 760;
constexpr double MainWindowMinHeight = 520;
constexpr const char* MainWindowTitle = "TavoSela";

// The splash: its image in the resource folder "app", its look, its fade-in.
constexpr const char* SplashImageFolder = "assets";
constexpr const char* SplashImageName = "tavosela-startup-splash.png";
constexpr double SplashCornerRadius = 18;
constexpr double SplashBackgroundWhite = 0.95;

// How long the page may take to save its state at quit.
constexpr std::chrono::milliseconds PageSaveTimeLimit{4000};
constexpr const char* PageSaveMessage = "Fermeture de TavoSela...";

// The page's save at quit, run as the body of an async function in the
// page's world: its own save function (awaited when it is the native one,
// errors ignored), then the active workspace: the active tab's view, else
// the page's currentWorkspaceView, else "".
const std::string PageSaveScript = std::string(R"JS(try {
  if (typeof window.persistUiBeforeNativeTermination === "function") {
    await window.persistUiBeforeNativeTermination(")JS") + PageSaveMessage + R"JS(");
  } else if (typeof window.persistUiBeforeClose === "function") {
    window.persistUiBeforeClose(")JS" + PageSaveMessage + R"JS(");
  }
} catch (error) {}
const activeTab = document.querySelector(".tab.active[data-view]");
const activeView = activeTab ? (activeTab.getAttribute("data-view") || "") : "";
const currentView = typeof currentWorkspaceView === "string" && currentWorkspaceView.length > 0 ? currentWorkspaceView : "";
return activeView || currentView || "";)JS";

} // namespace

// ---- The platform's lifecycle calls -----------------------------------------

void AppDelegate::applicationDidFinishLaunching() { finishLaunching(); }

platform::TerminateReply AppDelegate::applicationShouldTerminate() { return beginTerminationWorkspaceSave(); }

void AppDelegate::applicationWillTerminate() { shutdownOnTerminate(); }

// ---- Launch -------------------------------------------------------------------

void AppDelegate::finishLaunching() {
    // The voice service's key is no longer kept anywhere. The secret store
    // may wait for a slow or missing Secret Service: off the main thread, and
    // its answer does not matter.
    services.secrets.perform([service = SettingsKeys::ElevenLabsKeychainService, account = SettingsKeys::ElevenLabsKeychainAccount](
                                 platform::SecretStore& store) { (void)store.remove(service, account); });
    services.settings.remove(SettingsKeys::ElevenLabsLocal);
    // Partial database copies that an earlier run left behind go.
    sweepStalePartialTvbCopiesAtStart(DocumentsContext{documents, *this});

    // The server (a failure leaves its text in its startupError) and the icon.
    localServer->shutdownRequested = false;
    startLocalServer();
    applyApplicationIcon();

    // The main web view in the main window, which stays transparent and off
    // the screen until the page is ready: a display without a compositor
    // would show a transparent window as a black one, before the splash and
    // instead of it.
    webView = makeWebView();
    window = services.application.createWindow(MainWindowFrame);
    window->setTitle(MainWindowTitle);
    window->setMinSize(MainWindowMinWidth, MainWindowMinHeight);
    window->setAlphaValue(0);
    window->setFrameAutosaveName(SettingsKeys::MainWindowAutosave);
    window->setDelegate(std::weak_ptr<platform::WindowDelegate>(shared_from_this()));
    window->setContentWebView(webView);
    if (!window->setFrameUsingName(SettingsKeys::MainWindowAutosave)) window->setFrame(window->screenVisibleFrame());

    // Only now, with the window made: a server that failed to start is a
    // fatal error; otherwise the splash, and the wait for the server.
    if (localServer->startupError) {
        presentFatalStartupError(*localServer->startupError);
        return;
    }
    showStartupSplash();
    waitForLocalServerHealth();
}

void AppDelegate::showStartupSplash() {
    if (startupSplashWindow) return;
    const auto resources = services.bundle.resourceFolder();
    if (!resources || !window) return;
    const fs::path image =
        *resources / LocalServerContract::ResourceFolderName / SplashImageFolder / SplashImageName;
    const auto size = services.application.imageSize(image.string());
    if (!size || size->width <= 0 || size->height <= 0) {
        services.log.write("TavoSela startup splash absent: " + image.string());
        return;
    }
    // Exactly over the main window, above it, never taking clicks or the
    // keyboard, and not one of the windows whose closing ends the application.
    auto splash = services.application.createWindow(window->frame());
    splash->setDecorated(false);
    splash->setFocusable(false);
    splash->setIgnoresMouseEvents(true);
    splash->setCountsAsApplicationWindow(false);
    splash->setTransientFor(window);
    splash->setOpaque(false);
    splash->setAlphaValue(0);
    if (!splash->setContentImage(platform::ImageContent{image.string(), SplashCornerRadius, SplashBackgroundWhite})) {
        services.log.write("TavoSela startup splash absent: " + image.string());
        splash->close();
        return;
    }
    startupSplashIsDismissing = false;
    startupSplashWindow = splash;
    splash->orderFront();
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    services.mainQueue.async([weakSelf, splash] {
        if (auto self = weakSelf.lock()) self->fadeInStartupSplash(splash);
    });
}

void AppDelegate::closeStartupSplash() {
    auto splash = startupSplashWindow;
    if (!splash) return;
    startupSplashWindow.reset();
    startupSplashIsDismissing = false;
    splash->setAlphaValue(0);
    splash->orderOut();
    splash->setContentWebView(nullptr);
    splash->close();
}

// ---- The local server's part in the launch ------------------------------------

void AppDelegate::startLocalServer() { localServer->start(); }

void AppDelegate::waitForLocalServerHealth() { localServer->waitForHealth(); }

void AppDelegate::stopLocalServer() { localServer->stop(); }

void AppDelegate::loadMainApplication() {
    auto url = mainPageURL(localServer->port, localSessionTokenHex(), services.clock.wallNow());
    if (!url) return;
    mainApplicationURL = *url;
    loadMainApplicationURL();
}

void AppDelegate::loadMainApplicationURL() {
    if (!mainApplicationURL || !webView) return;
    if (!localServer->mayServe("the main page is not loaded")) {
        // Counted as a failed load: later attempts find our server again, or
        // end in the start-up alert.
        if (!mainNavigationFinished) retryInitialPageLoad();
        return;
    }
    webView->load(platform::URLLoadRequest{*mainApplicationURL, /*ignoreCaches=*/true,
                                           LocalServerContract::PageLoadTimeout});
}

void AppDelegate::handleLocalServerRestarted() {
    if (webView) webView->evaluateJavaScript(LocalServerContract::RestartedEventScript);
}

void AppDelegate::presentFatalStartupError(const std::string& message) {
    // The alert's loop runs the main queue: a server that ends or a health
    // answer that comes meanwhile must not raise a second alert.
    if (fatalStartupErrorRaised) return;
    fatalStartupErrorRaised = true;
    closeStartupSplash();
    services.dialogs.runModalAlert(platform::AlertSpec{platform::AlertStyle::Warning, "TavoSela", message, {}, {}},
                                   window);
    terminationWorkspaceSaveCompleted = true;
    stopLocalServer();
    // A start that failed ends as a failure, like the other failed starts.
    // The save counts as done, so the quit does not wait for the page.
    services.application.setExitStatus(1);
    services.application.terminate();
}

// ---- Quit ---------------------------------------------------------------------

platform::TerminateReply AppDelegate::beginTerminationWorkspaceSave() {
    if (terminationWorkspaceSaveCompleted) return platform::TerminateReply::Now;
    if (terminationWorkspaceSaveInProgress) return platform::TerminateReply::Cancel;
    terminationWorkspaceSaveInProgress = true;
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    persistWebUiBeforeTermination(webView, [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->finishTerminationWorkspaceSave([weakSelf] {
            if (auto again = weakSelf.lock()) again->terminateApplication();
        });
    });
    return platform::TerminateReply::Cancel;
}

void AppDelegate::persistWebUiBeforeTermination(const WebViewRef& pageView, std::function<void()> completion) {
    if (!pageView) {
        if (completion) completion();
        return;
    }
    // Whichever comes first, the page's answer or the time limit, completes;
    // the other finds the completion gone.
    auto once = std::make_shared<std::function<void()>>(std::move(completion));
    auto complete = [once] {
        auto run = std::exchange(*once, nullptr);
        if (run) run();
    };
    services.mainQueue.asyncAfter(PageSaveTimeLimit, complete);
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    pageView->callAsyncJavaScript(PageSaveScript, nlohmann::json::object(),
                                  [weakSelf, complete](const platform::JavaScriptResult& result) {
                                      // The view is stored even after the time limit.
                                      if (auto self = weakSelf.lock())
                                          self->storeStartupWorkspaceView(result, complete);
                                      else
                                          complete();
                                  });
}

void AppDelegate::shutdownOnTerminate() {
    closeStartupSplash();
    // The move-comment recording stops and its file goes.
    if (coach.moveCommentAudioRecorder) coach.moveCommentAudioRecorder->stop();
    coach.moveCommentAudioRecorder.reset();
    if (coach.moveCommentAudioURL) {
        std::error_code ec;
        fs::remove(*coach.moveCommentAudioURL, ec);
        coach.moveCommentAudioURL.reset();
    }
    // A database copy being written stops, and its partial file goes.
    documents.tvbPartialCopies.removeAll();
    stopLocalServer();
    // Whatever the page saved on the way out reaches the settings file
    // before the process ends.
    services.settings.flush();
}

} // namespace tavomac
