// AppDelegate, the application's one object of long life. It holds the
// application's life (start-up, windows, termination, the queues and the
// session token), the local server (one object of its own: process, port,
// restarts, owner check) and one state group per subsystem,
// each declared in its subsystem's own header (CoachState, CaptureState,
// PdfLibraryState, PdfWorkState, EnginesState, DocumentsState). The names of
// the settings keys and Keychain items are in app/base/settings_keys.h.
// It is the bridge's host (app/bridge/bridge_host.h): the services, the
// action registry and the reply path. The handlers of every subsystem
// (engines, captures, documents, core, coach, pdf) receive their own context,
// not the delegate; only the shell's own handlers take the delegate.
//
// Concurrency: every property that can change is read and written on the
// main queue only. Constant properties (key names, limits, queues) may be read
// from any queue.
#pragma once

#include "app/bridge/action_registry.h"
#include "app/bridge/app_services.h"
#include "app/bridge/bridge_host.h"
#include "app/bridge/request_targets.h"
#include "app/capture/capture_state.h"
#include "app/coach/coach_state.h"
#include "app/documents/documents_state.h"
#include "app/pdf/pdf_library_state.h"
#include "app/pdf/pdf_work_state.h"
#include "app/engines/engines_state.h"
#include "app/platform/application.h"
#include "app/platform/audio_input.h"
#include "app/platform/audio_player.h"
#include "app/platform/bundle_info.h"
#include "app/platform/clipboard.h"
#include "app/platform/clock.h"
#include "app/platform/dialogs.h"
#include "app/platform/html_printing.h"
#include "app/platform/http_client.h"
#include "app/platform/log.h"
#include "app/platform/loopback_listeners.h"
#include "app/platform/main_queue.h"
#include "app/platform/opener.h"
#include "app/platform/process.h"
#include "app/platform/regular_expression.h"
#include "app/platform/screens.h"
#include "app/platform/secret_store.h"
#include "app/platform/secure_random.h"
#include "app/platform/settings_store.h"
#include "app/platform/video_player.h"
#include "app/platform/web_view.h"
#include "app/platform/window.h"
#include "app/platform/work_queue.h"
#include "app/shell/local_server.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

namespace platform {
class PdfDocument;               // app/platform/pdf_document.h
class FileDragService;           // app/platform/file_drag.h
}

// Objects owned by other parts of the application; the delegate only holds them.
// The video window's player view and player (app/platform/video_player.h).
using VideoPlayerView = platform::VideoPlayerView;
using VideoPlayer = platform::VideoPlayer;
class AudioEngine;               // app/coach
class SpeechRecognitionRequest;  // app/coach
class SpeechRecognitionTask;     // app/coach
class AudioFile;                 // app/coach
class SpeechRecognition;         // app/coach


// The delegate of the application, of every window and of every web view.
class AppDelegate final : public BridgeHost,
                          public platform::ApplicationDelegate,
                          public platform::ScriptMessageHandler,
                          public platform::NavigationDelegate,
                          public platform::UIDelegate,
                          public platform::WindowDelegate,
                          public std::enable_shared_from_this<AppDelegate> {
public:
    // initializeAppDelegateProperties: every stored property gets its initial
    // value. Opens no file, reads no defaults and starts nothing. Tests that
    // start real servers side by side give each its own port.
    static std::shared_ptr<AppDelegate> create(const AppServices& services,
                                               std::optional<std::string> portForTests = std::nullopt);
    ~AppDelegate() override;

    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // ---- Stored properties, in declaration order -----------------------
    WindowRef window;
    WebViewRef webView;
    WindowRef startupSplashWindow;
    bool startupSplashIsDismissing = false;
    const double startupCrossfadeDuration = 1.5; // seconds
    WindowRef spectatorWindow;
    WebViewRef spectatorWebView;
    WindowRef detachedBoardWindow;
    WebViewRef detachedBoardWebView;
    WindowRef tavoMediaWindow;
    WebViewRef tavoMediaWebView;
    WindowRef positionLearningWindow;
    WebViewRef positionLearningWebView;
    std::optional<nlohmann::json> positionLearningPayload; // an object when present
    bool board3dFullScreenRequested = false;
    // The interactive PDF library (app/pdf).
    PdfLibraryState pdfLibrary;
    WindowRef videoPlayerWindow;
    std::shared_ptr<VideoPlayerView> videoPlayerView;
    std::shared_ptr<VideoPlayer> videoPlayer;
    bool spectatorCloseInProgress = false;
    bool mainCloseInProgress = false;
    bool mainWindowPresented = false;
    bool mainNavigationFinished = false;
    bool mainAppReadyReceived = false;
    int initialLoadAttempts = 0;
    std::optional<std::string> mainApplicationURL;
    // The local server: its process, its port, its restarts and whether the
    // port is ours now (app/shell/local_server.h).
    const std::shared_ptr<LocalServer> localServer;
    // The fatal start-up alert has been raised: the start is over, and
    // nothing raises a second one.
    bool fatalStartupErrorRaised = false;
    // The screen-region picker (app/capture).
    CaptureState capture;
    bool enginePanelOnlyNativeMode = false;
    // The AI coach: spoken advice, dictation and move comments (app/coach).
    CoachState coach;
    bool terminationWorkspaceSaveInProgress = false;
    bool terminationWorkspaceSaveCompleted = false;
    std::vector<std::string> pendingFinderPgnURLs;
    bool finderPgnDeliveryInProgress = false;
    platform::WorkQueue finderPgnImportQueue;
    // Documents, databases and files (app/documents).
    DocumentsState documents;
    // PDF work away from the main thread, and opened book sources (app/pdf).
    PdfWorkState pdfWork;

    // ---- The object's own operations ------------------------------------
    // The session token: 64 lower-case hexadecimal characters, the same text
    // at every call within one run.
    std::string localSessionTokenHex() const;
    static std::optional<std::string> normalizedStartupWorkspaceView(const std::optional<std::string>& value);
    static std::optional<std::string> normalizedBoardVisualTheme(const std::optional<std::string>& value);
    // One of the interface language codes: the value trimmed and lower-cased
    // when it is one, else "fr" (no value included).
    static std::string normalizedInterfaceLanguage(const std::optional<std::string>& value);
    // Compiles `pattern` (ICU syntax); throws platform::RegularExpressionError.
    static platform::RegularExpression makeRegularExpression(const std::string& pattern,
                                                             platform::RegularExpressionOptions options = {});
    // Makes "TavoMac.icns" of the resource folder the application's icon when
    // it exists and loads; otherwise nothing happens.
    void applyApplicationIcon();

    // ---- The local server (its life is LocalServer's, in
    // app/shell/local_server.cpp; these are the application's parts) --------
    // Starts the server; a failure leaves its French text in the server's
    // startupError.
    void startLocalServer();
    // Waits for the server's health, then loads the first page; no healthy
    // answer within 15 s is fatal.
    void waitForLocalServerHealth();
    void loadMainApplication();
    void loadMainApplicationURL();
    // The server stopped for good; nothing starts it again.
    void stopLocalServer();
    // What the application does when a restarted server is healthy again.
    void handleLocalServerRestarted();
    // One French alert, the server stopped for good, then the application
    // asked to quit, with a failure status, without asking the page to save.
    void presentFatalStartupError(const std::string& message);

    // ---- Start-up and termination (app/shell/lifecycle.cpp) ----------------
    void applicationDidFinishLaunching() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override { return true; }
    platform::TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;
    // The launch: the voice-service key removed, the server started, the
    // transparent main window and its web view, the splash, the health wait.
    void finishLaunching();
    // The splash over the main window; nothing without resources or image.
    void showStartupSplash();
    // Terminate now, or cancel while the page saves (then terminates itself).
    platform::TerminateReply beginTerminationWorkspaceSave();
    // Asks the page to save and name its workspace; `completion` runs once:
    // after the page answered or after the time limit, whichever is first.
    void persistWebUiBeforeTermination(const WebViewRef& pageView, std::function<void()> completion);
    void shutdownOnTerminate();
    // Orders out, empties and closes the splash, and forgets it.
    void closeStartupSplash();

    // ---- Page load and reveal (app/shell/page_reveal.cpp) -----------------
    void didFinishNavigation(platform::WebView& view) override;
    void didFailNavigation(platform::WebView& view, const platform::NavigationError& error) override;
    void didFailProvisionalNavigation(platform::WebView& view, const platform::NavigationError& error) override;
    void handleNavigationFinished(platform::WebView& view);
    void handleProvisionalNavigationFailure(platform::WebView& view);
    void retryInitialPageLoad();
    void reloadMainApplicationURL();
    void scheduleStartupReadinessCheck();
    void evaluatePageReadiness(std::chrono::system_clock::time_point startDate);
    void handleReadinessEvaluation(const platform::JavaScriptResult& result,
                                   std::chrono::system_clock::time_point startDate);
    void presentWhenPageReady(const nlohmann::json& result, std::chrono::system_clock::time_point startDate);
    void scheduleReadinessCheckAfter(std::chrono::milliseconds delay, std::function<void(AppDelegate&)> action);
    void presentMainWindowIfNeeded();
    void fadeInStartupSplash(const WindowRef& splash);
    void logStartupHealthProbe();
    void logStartupHealth(const platform::JavaScriptResult& result);
    void pushBoardOrientation(const WebViewRef& view, const std::string& json);
    void applyEnginePanelOnlyWindowMode(bool enabled);

    // ---- Navigation policy and UI delegate (app/shell/web_delegates.cpp) ---
    bool decidePolicyForNavigation(platform::WebView& view, const platform::NavigationAction& action) override;
    void runOpenPanel(platform::WebView& view, const platform::FileChooserRequest& request,
                      std::function<void(std::optional<std::vector<std::string>>)> completion) override;
    void decidePermission(platform::WebView& view, const platform::PermissionRequest& request,
                          std::function<void(bool)> completion) override;
    void handleNewWindowRequest(platform::WebView& view, const platform::NewWindowRequest& request) override;
    void runJavaScriptAlert(platform::WebView& view, const std::string& message,
                            std::function<void()> completion) override;
    void runJavaScriptConfirm(platform::WebView& view, const std::string& message,
                              std::function<void(bool)> completion) override;
    void runJavaScriptPrompt(platform::WebView& view, const std::string& prompt, const std::string& defaultText,
                             std::function<void(std::optional<std::string>)> completion) override;

    // ---- Window delegate and close handling (app/shell/window_delegate.cpp)
    bool windowShouldClose(platform::Window& closing) override { return windowShouldCloseDecision(closing); }
    void windowWillClose(platform::Window& closing) override { handleWindowWillClose(closing); }
    void windowDidEnterFullScreen(platform::Window& changed) override { handleWindowDidEnterFullScreen(changed); }
    void windowDidExitFullScreen(platform::Window& changed) override { handleWindowDidExitFullScreen(changed); }
    bool windowShouldCloseDecision(platform::Window& closing);
    void handleWindowWillClose(platform::Window& closing);
    void handleWindowDidEnterFullScreen(platform::Window& changed);
    void handleWindowDidExitFullScreen(platform::Window& changed);
    // Takes the web view and the window apart and forgets both.
    void detachWindow(WindowRef& auxiliaryWindow, WebViewRef& auxiliaryWebView);
    void finishTerminationWorkspaceSave(std::function<void()> continuation);
    void terminateApplication();
    void storeStartupWorkspaceView(const platform::JavaScriptResult& result, const std::function<void()>& continuation);
    void tearDownSpectatorWindow();

    // ---- Window commands (app/shell/window_commands.cpp) -------------------
    // A window command of the page: run one turn later on the main queue.
    void handleStringMessage(const std::string& command, const WebViewRef& webView);
    void handleWindowCommand(const std::string& command, const WebViewRef& webView);

    // ---- Auxiliary windows (app/shell/aux_windows.cpp) --------------------
    // Each creates its window hidden (shown once its page has loaded), or
    // brings the existing one to the front.
    void showSpectatorWindow();
    void showDetachedBoardWindow();
    void showTavoMediaWindow();
    void showPositionLearningWindow();
    void openTavoMediaWindowOnMain();
    void beginTavoMediaRecordingOnMain();
    void tearDownDetachedBoard();
    void closePositionLearningWindowOnMain();
    // Board snapshots and commands between the main page and the detached board.
    void requestDetachedBoardSnapshot();
    void handleDetachedBoardSnapshot(const nlohmann::json& body);
    void pushDetachedBoardSnapshot(const std::string& json);
    void handleDetachedBoardCommand(const nlohmann::json& body);
    void pushDetachedBoardCommand(const std::string& json);
    // The learning payload between the main page and the learning window.
    void handleOpenPositionLearningWindow(const nlohmann::json& payload);
    void handlePositionLearningReady();
    void handlePositionLearningUpdate(const nlohmann::json& body);
    void pushPositionLearningSnapshot(const std::string& json);
    void pushPositionLearningUpdate(const std::string& json);

    // ---- PGN files opened from the desktop (app/shell/opened_files.cpp) -----
    void applicationOpenFiles(const std::vector<std::string>& paths) override { handleOpenFiles(paths); }
    // Answers the platform's request: true when it named a PGN file.
    bool handleOpenFiles(const std::vector<std::string>& paths);
    bool enqueueFinderPgnFiles(const std::vector<std::string>& paths);
    void deliverPendingFinderPgnFiles();
    // On finderPgnImportQueue: reads each file and replies to the main page.
    void importFinderPgnFiles(const std::vector<std::string>& paths);

    // ---- The video window (app/shell/video_window.cpp) ----------------------
    // Puts the address into the video window (made on first use) and starts
    // it; false, changing nothing, for an address the player does not take.
    bool showVideoPlayerWindow(const std::string& url);
    // The video window closes: its player paused, taken away and forgotten
    // with the view and the window.
    void forgetVideoPlayerWindow();

    // ---- The bridge's host (app/shell/app_delegate.cpp; the dispatcher and
    // the reply path are BridgeHost's, in app/bridge/) ------------------------
    void didReceiveScriptMessage(const platform::ScriptMessage& message) override { handleScriptMessage(message); }
    WebViewRef mainWebView() const override { return webView; }
    WindowRef hostWindow(const WebViewRef& webView) const override;
    bool isOwnServerPage(const std::string& frameURL) const override;
    std::string pageOriginForLog(const std::string& url) const override;
    std::shared_ptr<BridgeHost> sharedHost() override { return shared_from_this(); }
    // A step later on the main queue that is handed the delegate; the
    // delegate is held until it has run.
    using BridgeHost::performOnMain;
    void performOnMain(std::function<void(AppDelegate&)> work);
    // The installed update's version, else the built-in engine's.
    std::string installedEngineVersion() const;
    void replyClipboardText(const std::string& requestId); // app/shell/clipboard_read.cpp
    void handleReadClipboard(const nlohmann::json& body);

    // ---- The web view factory (app/shell/web_view_factory.cpp) ------------
    // Adds the document-start script with the approved engines.
    void addApprovedEnginesUserScript(platform::WebView& webView) const;
    // A new web view with its own configuration, the "nativeWindow" channel,
    // the drop and menu handlers and the start-up scripts; not in a window and
    // with no page loaded. Main thread.
    WebViewRef makeWebView();
    // The document-start scripts of a new web view, in order: the shell
    // script, then each start-up global whose value is present and
    // serialises. Built from the values stored now.
    std::vector<std::string> startupScripts() const;
    // The application information object of the page (eight texts).
    nlohmann::json nativeAppInfo() const;
    // The stored interface language: nothing when none is stored; "fr" for a
    // code outside the list.
    std::optional<std::string> storedInterfaceLanguage() const;
    // The JSON object held as text under `key`; nothing for anything else.
    std::optional<nlohmann::json> storedJsonObject(const std::string& key) const;

    // ---- The engines (app/engines) -------------------------------------------
    EnginesState engines;

private:
    AppDelegate(const AppServices& services, std::optional<std::string> portForTests);
};

// The port rule: "27463" for user 501, else the decimal text of
// 28000 + (uid modulo 10000).
std::string portForUserId(unsigned int userId);

// 32 bytes of `random` as 64 lower-case hexadecimal characters; nothing when
// the source fails.
std::optional<std::string> makeSessionTokenHex(platform::SecureRandom& random);

} // namespace tavomac
