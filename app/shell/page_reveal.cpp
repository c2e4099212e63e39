// The main page from its first request to the moment the user sees it:
// retries of a failed first load, the finished navigation of every web view,
// the board orientation push, the readiness loop, the reveal with its
// crossfade, the start-up health line, and the engine-panel-only frame.
// Every delayed step re-checks the flags when it runs instead of being
// called off.
#include "app/base/settings_keys.h"
#include "app/shell/app_delegate.h"

#include "app/bridge/page_call.h"
#include "app/shell/local_server.h"
#include "app/base/platform_json.h"

#include <algorithm>

namespace tavomac {

using namespace std::chrono_literals;

namespace {

// Marks the page as shown by the application; evaluates to whether both
// classes are on.
constexpr const char* NativeShellFinishScript = R"JS((function () {
  window.__TAVO_NATIVE_SHELL__ = true;
  var root = document.documentElement;
  var body = document.body;
  if (root) root.classList.add("native-shell-root");
  if (body) body.classList.add("native-shell");
  if (typeof window.__TAVO_ENFORCE_NATIVE_SHELL__ === "function") window.__TAVO_ENFORCE_NATIVE_SHELL__();
  return !!(root && body && root.classList.contains("native-shell-root") && body.classList.contains("native-shell"));
})();)JS";

// Evaluates to null when there is no body; presentWhenPageReady reveals only on a boolean true, so
// no body counts as not ready.
constexpr const char* ReadinessScript = "document.body && !document.body.classList.contains('startup-cloaked')";

// What the start-up health line reports, as one JSON text.
constexpr const char* HealthProbeScript = R"JS((function () {
  var body = document.body;
  var board = document.getElementById("gameCanvas") || document.getElementById("board");
  var rect = board ? board.getBoundingClientRect() : null;
  return JSON.stringify({
    startupCloaked: !!(body && body.classList.contains("startup-cloaked")),
    nativeShell: !!(body && body.classList.contains("native-shell")),
    boardCanvas: !!board && board.id === "gameCanvas",
    boardSquares: board ? board.querySelectorAll(".sq").length : 0,
    boardWidth: rect ? Math.round(rect.width) : 0,
    boardHeight: rect ? Math.round(rect.height) : 0
  });
})();)JS";

// The first readiness check runs 50 ms after the main navigation finishes; later ones run every 80
// ms while less than 2 s has passed since the loop was scheduled.
constexpr std::chrono::milliseconds FirstReadinessCheck{50};
constexpr std::chrono::milliseconds ReadinessInterval{80};
constexpr std::chrono::milliseconds ReadinessBudget{2000};
// Runs after the readiness budget has ended, so a page that never answers true is still revealed.
constexpr std::chrono::milliseconds FallbackReveal{2200};
// The health line is logged 4 s after the main navigation finishes, whether or not the page was
// revealed.
constexpr std::chrono::milliseconds HealthProbeDelay{4000};
constexpr double SplashFadeInSeconds = 0.26;

// Reloads after failures of the first load: n × 0.18 s, at most 1.6 s.
constexpr int MaximumInitialReloads = 8;
// The delay of reload n is min(180 ms × n, 1600 ms): the third reload waits 540 ms.
constexpr std::chrono::milliseconds ReloadStep{180};
constexpr std::chrono::milliseconds ReloadCap{1600};

// Compares by identity: a null stored view never matches.
bool isView(const WebViewRef& stored, const platform::WebView& view) { return stored && stored.get() == &view; }

} // namespace

// ---- Navigation events ----------------------------------------------------------

void AppDelegate::didFinishNavigation(platform::WebView& view) { handleNavigationFinished(view); }

// Both kinds of failure go to one handler, which retries only for the main web view.
void AppDelegate::didFailNavigation(platform::WebView& view, const platform::NavigationError&) {
    handleProvisionalNavigationFailure(view);
}

void AppDelegate::didFailProvisionalNavigation(platform::WebView& view, const platform::NavigationError&) {
    handleProvisionalNavigationFailure(view);
}

void AppDelegate::handleProvisionalNavigationFailure(platform::WebView& view) {
    if (isView(webView, view)) retryInitialPageLoad();
}

void AppDelegate::handleNavigationFinished(platform::WebView& view) {
    // Every web view that finishes loading gets the script, auxiliary views included; its result
    // is not read.
    view.evaluateJavaScript(NativeShellFinishScript);
    if (isView(webView, view)) {
        // Set before delivery, because deliverPendingFinderPgnFiles returns early while this flag
        // is false.
        mainNavigationFinished = true;
        // A page that declared itself ready before its load had finished
        // still gets the files opened meanwhile.
        deliverPendingFinderPgnFiles();
        const nlohmann::json orientation = {{"value", services.settings.boolean(SettingsKeys::BoardOrientation)}};
        if (auto text = compactJson(orientation)) {
            std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
            // The orientation is pushed on a later main-queue turn, to the web view captured now;
            // pushBoardOrientation skips a null one.
            services.mainQueue.async([weakSelf, target = webView, json = *text] {
                if (auto self = weakSelf.lock()) self->pushBoardOrientation(target, json);
            });
        }
        scheduleStartupReadinessCheck();
        // The fallback reveals the window only if the page has neither been presented nor declared
        // itself ready when it runs.
        scheduleReadinessCheckAfter(FallbackReveal, [](AppDelegate& self) {
            if (self.mainNavigationFinished && !self.mainWindowPresented && !self.mainAppReadyReceived)
                self.presentMainWindowIfNeeded();
        });
        scheduleReadinessCheckAfter(HealthProbeDelay, [](AppDelegate& self) { self.logStartupHealthProbe(); });
        return;
    }
    // Each auxiliary window whose own view finished loading is brought forward and the application
    // is activated.
    auto bringForward = [this](const WindowRef& auxiliary) {
        auxiliary->makeKeyAndOrderFront();
        services.application.activateIgnoringOtherApps();
    };
    if (isView(spectatorWebView, view) && spectatorWindow) bringForward(spectatorWindow);
    if (isView(detachedBoardWebView, view) && detachedBoardWindow) {
        bringForward(detachedBoardWindow);
        // The step is looked up again when the main-queue block runs, and is skipped if it is gone
        // by then.
        if (actions.operation<ActionStep>("detachedBoardReady"))
            performOnMain([](AppDelegate& self) {
                if (const auto* step = self.actions.operation<ActionStep>("detachedBoardReady")) (*step)();
            });
    }
    if (isView(tavoMediaWebView, view) && tavoMediaWindow) bringForward(tavoMediaWindow);
    if (isView(positionLearningWebView, view) && positionLearningWindow) {
        bringForward(positionLearningWindow);
        // Unlike the detached board's step, this one runs at once, inside the navigation callback.
        if (const auto* ready = actions.operation<ActionStep>("positionLearningReady")) (*ready)();
    }
}

void AppDelegate::pushBoardOrientation(const WebViewRef& view, const std::string& json) {
    if (view) view->evaluateJavaScript(pageFunctionCallScript("receiveNativeBoardOrientation", json));
}

// ---- Retries of the first load ------------------------------------------------------

void AppDelegate::retryInitialPageLoad() {
    // Once the main navigation has finished, late failures never trigger a reload.
    if (mainNavigationFinished) return;
    // Calls 1 to 8 schedule reloads; the ninth raises the count to 9 and shows the fatal error,
    // and every later call does nothing.
    if (initialLoadAttempts >= MaximumInitialReloads) {
        // Past the last reload the start has failed: said once, then the
        // application ends, instead of an invisible window nobody can use.
        if (initialLoadAttempts == MaximumInitialReloads) {
            ++initialLoadAttempts;
            presentFatalStartupError(LocalServerContract::NoHealthyAnswerError);
        }
        return;
    }
    // Counted before scheduling, so the first reload waits one step: 180 ms.
    const int attempt = ++initialLoadAttempts;
    const auto delay = std::min(ReloadStep * attempt, ReloadCap);
    scheduleReadinessCheckAfter(delay, [](AppDelegate& self) { self.reloadMainApplicationURL(); });
}

void AppDelegate::reloadMainApplicationURL() {
    // Delayed: by the time it runs, the page may already have loaded or the view or address may be
    // gone.
    if (mainNavigationFinished || !mainApplicationURL || !webView) return;
    // Not from a stranger on the port: the attempt counts as failed.
    if (!localServer->mayServe("the main page is not loaded")) {
        retryInitialPageLoad();
        return;
    }
    // Caches are ignored so that a retry fetches the page again instead of reusing a cached
    // failure.
    webView->load(platform::URLLoadRequest{*mainApplicationURL, /*ignoreCaches=*/true,
                                           LocalServerContract::PageLoadTimeout});
}

// ---- Readiness and reveal ----------------------------------------------------------

void AppDelegate::scheduleReadinessCheckAfter(std::chrono::milliseconds delay,
                                              std::function<void(AppDelegate&)> action) {
    // A weak reference: a delayed step neither keeps the delegate alive nor runs after it is gone.
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    services.mainQueue.asyncAfter(delay, [weakSelf, action = std::move(action)] {
        if (auto self = weakSelf.lock()) action(*self);
    });
}

void AppDelegate::scheduleStartupReadinessCheck() {
    // Wall-clock time at scheduling; the 2 s budget is measured from here, 50 ms before the first
    // check.
    const auto startDate = services.clock.wallNow();
    scheduleReadinessCheckAfter(FirstReadinessCheck,
                                [startDate](AppDelegate& self) { self.evaluatePageReadiness(startDate); });
}

void AppDelegate::evaluatePageReadiness(std::chrono::system_clock::time_point startDate) {
    // Each check tests the flags again, so the loop ends by itself once the page is shown or
    // declared ready.
    if (!mainNavigationFinished || mainWindowPresented || mainAppReadyReceived || !webView) return;
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    webView->evaluateJavaScript(ReadinessScript, [weakSelf, startDate](const platform::JavaScriptResult& result) {
        if (auto self = weakSelf.lock()) self->handleReadinessEvaluation(result, startDate);
    });
}

void AppDelegate::handleReadinessEvaluation(const platform::JavaScriptResult& result,
                                            std::chrono::system_clock::time_point startDate) {
    // An error leaves the answer absent: not ready yet.
    const nlohmann::json value = result.ok ? result.value : nlohmann::json();
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    services.mainQueue.async([weakSelf, value, startDate] {
        if (auto self = weakSelf.lock()) self->presentWhenPageReady(value, startDate);
    });
}

void AppDelegate::presentWhenPageReady(const nlohmann::json& result, std::chrono::system_clock::time_point startDate) {
    // A reveal or readiness signal that arrived while the evaluation was running ends the loop
    // here.
    if (mainWindowPresented || mainAppReadyReceived) return;
    if (result.is_boolean() && result.get<bool>()) {
        presentMainWindowIfNeeded();
        return;
    }
    // Past the budget no further check is scheduled; the 2.2 s fallback reveal covers that case.
    if (services.clock.wallNow() - startDate < ReadinessBudget)
        scheduleReadinessCheckAfter(ReadinessInterval,
                                    [startDate](AppDelegate& self) { self.evaluatePageReadiness(startDate); });
}

// The flag is set before any window work, so a second call, from the fallback or the readiness
// loop, does nothing.
void AppDelegate::presentMainWindowIfNeeded() {
    if (mainWindowPresented) return;
    mainWindowPresented = true;
    if (window) {
        // Made transparent before it is ordered front, so it appears through the crossfade instead
        // of popping in.
        window->setAlphaValue(0);
        window->makeKeyAndOrderFront();
        services.application.activateIgnoringOtherApps();
        window->animateAlphaValue(1.0, startupCrossfadeDuration, nullptr);
    }
    auto splash = startupSplashWindow;
    // The splash fades out while the main window fades in, over the same duration; the flag keeps
    // a second fade from starting.
    if (!splash || startupSplashIsDismissing) return;
    startupSplashIsDismissing = true;
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    std::weak_ptr<platform::Window> weakSplash = splash;
    splash->animateAlphaValue(0.0, startupCrossfadeDuration, [weakSelf, weakSplash] {
        auto self = weakSelf.lock();
        auto faded = weakSplash.lock();
        if (!self || !faded) return;
        faded->orderOut();
        faded->setContentWebView(nullptr);
        faded->close();
        // Only the splash that is still current is cleared; a newer splash window keeps its
        // reference and its flag.
        if (self->startupSplashWindow == faded) {
            self->startupSplashWindow.reset();
            self->startupSplashIsDismissing = false;
        }
    });
}

void AppDelegate::fadeInStartupSplash(const WindowRef& splash) {
    // A splash that has been replaced or is already fading out is not faded in.
    if (!splash || startupSplashWindow != splash || startupSplashIsDismissing) return;
    splash->animateAlphaValue(1.0, SplashFadeInSeconds, nullptr);
}

// ---- The start-up health line --------------------------------------------------------

void AppDelegate::logStartupHealthProbe() {
    // With no main web view, no health line is logged at all.
    if (!webView) return;
    std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
    webView->evaluateJavaScript(HealthProbeScript, [weakSelf](const platform::JavaScriptResult& result) {
        if (auto self = weakSelf.lock()) self->logStartupHealth(result);
    });
}

void AppDelegate::logStartupHealth(const platform::JavaScriptResult& result) {
    if (!result.ok) {
        services.log.write("TavoSela startup health: JavaScript evaluation failed: " + result.error);
        return;
    }
    // Null or a missing value logs "missing"; a string is logged as it is, and any other JSON
    // value in its dumped form.
    std::string description = "missing";
    if (result.value.is_string())
        description = result.value.get<std::string>();
    else if (!result.value.is_null())
        description = result.value.dump();
    services.log.write("TavoSela startup health: " + description);
}

// ---- The engine-panel-only frame ---------------------------------------------------

void AppDelegate::applyEnginePanelOnlyWindowMode(bool enabled) {
    if (!window) return;
    if (enabled) {
        // Entering the mode twice would save the analysis frame under the main window's name, so a
        // second call returns here.
        if (enginePanelOnlyNativeMode) return;
        // The main frame is saved under its own name before the autosave name is switched.
        window->saveFrameUsingName(SettingsKeys::MainWindowAutosave);
        enginePanelOnlyNativeMode = true;
        window->setFrameAutosaveName(SettingsKeys::AnalysisWindowAutosave);
        // A saved analysis frame wins; the computed frame is used only the first time.
        if (window->setFrameUsingName(SettingsKeys::AnalysisWindowAutosave)) return;
        // A narrow column 24 points from the right edge of the visible screen.
        const platform::Frame v = window->screenVisibleFrame();
        const double maxX = v.x + v.width, maxY = v.y + v.height, midY = v.y + v.height / 2;
        // For a visible frame at (0, 0) sized 1440 × 900: w = min(1360, 560, max(403.2, 460)) =
        // 460 and h = min(840, max(702, 620)) = 702.
        const double w = std::min({v.width - 80, 560.0, std::max(0.28 * v.width, 460.0)});
        const double h = std::min(v.height - 60, std::max(0.78 * v.height, 620.0));
        // Continuing the example: x = max(1440 − 460 − 24, 20) = 956 and y = max(min(900 − 702 −
        // 20, 450 − 351), 20) = 99.
        const double x = std::max(maxX - w - 24, v.x + 20);
        const double y = std::max(std::min(maxY - h - 20, midY - h / 2), v.y + 20);
        window->setFrame(platform::Frame{x, y, w, h});
        return;
    }
    // The analysis frame is saved only when leaving the mode; a disable call outside the mode
    // still restores the main frame.
    if (enginePanelOnlyNativeMode) {
        window->saveFrameUsingName(SettingsKeys::AnalysisWindowAutosave);
        enginePanelOnlyNativeMode = false;
    }
    window->setFrameAutosaveName(SettingsKeys::MainWindowAutosave);
    // The main frame is restored from its saved name, or the window is centred when none was
    // saved.
    if (!window->setFrameUsingName(SettingsKeys::MainWindowAutosave)) window->center();
}

} // namespace tavomac
