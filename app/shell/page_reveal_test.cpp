// The main page's load, readiness and reveal, the auxiliary pages' loads,
// the engine-panel-only frame and the window delegate, on the virtual clock.
#include "app/tests/launched_app.h"

#include "app/platform/window_frames.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

using namespace std::chrono_literals;
using platform::Frame;
using platform::HeadlessWebView;
using platform::HeadlessWindow;
using testing::LaunchedApp;

// The exact text the fake page compares each script against, and the prefix that readinessChecks
// counts. The page reports itself ready once the body exists and no longer carries the
// startup-cloaked class.
constexpr const char* ReadinessScript = "document.body && !document.body.classList.contains('startup-cloaked')";

// A main page whose readiness answer the test sets; other scripts answer null.
struct RevealApp {
    // Owns the launched app. The page installed below captures this object by pointer, so a
    // RevealApp must stay where it was built: a copy's page would still read the original's
    // fields.
    LaunchedApp l;
    // Read at every readiness check rather than copied at construction, so a test can set it after
    // the page is installed. It starts false, so only the 2.2 s fallback reveals the window unless
    // a test makes the page ready.
    nlohmann::json ready = false;
    // Returned as text for any script that mentions boardSquares, which is the startup health
    // probe.
    std::string healthAnswer = R"({"startupCloaked":false})";

    RevealApp() {
        l.launch();
        l.serverAnswers();
        // Any script other than the two recognised ones answers a successful null.
        l.mainView()->setPage([this](const std::string& script) {
            if (script == ReadinessScript) return platform::JavaScriptResult{true, ready, {}};
            if (script.find("boardSquares") != std::string::npos)
                return platform::JavaScriptResult{true, healthAnswer, {}};
            return platform::JavaScriptResult{true, nullptr, {}};
        });
    }
    AppDelegate& delegate() { return l.delegate(); }
    // Counts every readiness evaluation since launch, including any made after the reveal.
    std::size_t readinessChecks() { return l.evaluationsStartingWith(ReadinessScript); }
};

// Finishing the main navigation marks the page at once with the native-shell class as its first
// script. The stored orientation is only queued, so it reaches the page after the main queue runs,
// encoded as {"value":true}.
TEST(PageReveal, FinishedNavigationMarksThePageAndPushesTheOrientation) {
    RevealApp r;
    r.l.app.settings.setBoolean("TavoselaMainBoardFlipped", true);
    r.l.mainView()->finishNavigation();
    EXPECT_TRUE(r.delegate().mainNavigationFinished);
    const auto scripts = r.l.mainView()->evaluatedScripts();
    ASSERT_FALSE(scripts.empty());
    EXPECT_NE(scripts[0].find("classList.add(\"native-shell\")"), std::string::npos);
    EXPECT_EQ(r.l.evaluationsStartingWith("window.receiveNativeBoardOrientation"), 0u); // queued first
    // Runs the queued work that carries the orientation script.
    r.l.app.mainQueue.runUntilIdle();
    EXPECT_EQ(r.l.mainView()->evaluatedScripts().back(),
              "window.receiveNativeBoardOrientation && window.receiveNativeBoardOrientation({\"value\":true});");
}

// With a page that is ready at once, the first check at 50 ms after the navigation reveals the
// window. The window is made key and visible at alpha 0 while the splash fades out. Both fades
// finish together 1500 ms after the reveal, and the splash is then closed and released by the
// delegate.
TEST(PageReveal, ReadyAtTheFirstAnswerRevealsWithOneCrossfade) {
    RevealApp r;
    r.ready = true;
    auto main = r.l.mainWindow();
    auto splash = r.l.splashWindow();
    ASSERT_TRUE(splash);
    r.l.mainView()->finishNavigation();
    // At 49 ms the first readiness check has not yet run.
    r.l.app.mainQueue.advance(49ms);
    EXPECT_FALSE(r.delegate().mainWindowPresented);
    // Only the splash is on the screen until the reveal.
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(splash->isVisible());
    // At 50 ms the single check answers true and the reveal happens.
    r.l.app.mainQueue.advance(1ms);
    EXPECT_TRUE(r.delegate().mainWindowPresented);
    EXPECT_EQ(r.readinessChecks(), 1u);
    EXPECT_TRUE(main->isKeyWindow());
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(r.delegate().startupSplashIsDismissing);
    // The main window is on screen but fully transparent until the crossfade ends.
    EXPECT_EQ(main->alphaValue(), 0.0);

    // A second reveal changes nothing: the fades run once.
    r.delegate().presentMainWindowIfNeeded();
    // This is 1549 ms after the navigation, one millisecond before the fades end.
    r.l.app.mainQueue.advance(1499ms);
    EXPECT_EQ(main->alphaValue(), 0.0);
    EXPECT_FALSE(splash->isClosed());
    r.l.app.mainQueue.advance(1ms);
    EXPECT_EQ(main->alphaValue(), 1.0);
    EXPECT_EQ(splash->alphaValue(), 0.0);
    EXPECT_TRUE(splash->isClosed());
    EXPECT_EQ(r.delegate().startupSplashWindow, nullptr);
    EXPECT_FALSE(r.delegate().startupSplashIsDismissing);
    // The fallback at 2.2 s finds the window shown and the window stays.
    r.l.app.mainQueue.advance(1s);
    EXPECT_EQ(main->alphaValue(), 1.0);
}

// A page that never answers ready is still shown by the fallback, and the checks stop once it is.
TEST(PageReveal, ANeverReadyPageIsRevealedAt2Point2Seconds) {
    RevealApp r;
    r.l.mainView()->finishNavigation();
    // Checks run at 50 ms and then every 80 ms after each answer. The answer at 1970 ms is the
    // last one under 2 s, so it schedules a 26th check at 2050 ms, and that check's answer
    // schedules none.
    r.l.app.mainQueue.advance(2199ms);
    EXPECT_FALSE(r.delegate().mainWindowPresented);
    // Checks at 0.05 s and every 0.08 s after each answer, while less than
    // 2 s have passed since the navigation finished.
    EXPECT_EQ(r.readinessChecks(), 26u);
    r.l.app.mainQueue.advance(1ms);
    EXPECT_TRUE(r.delegate().mainWindowPresented);
    // Five more seconds bring no further readiness evaluations.
    r.l.app.mainQueue.advance(5s);
    EXPECT_EQ(r.readinessChecks(), 26u);
}

// The app-ready message arrives before the first scheduled check. The reveal then happens
// directly, and the pending check finds the window presented and evaluates nothing. Three seconds
// later the crossfade has finished.
TEST(PageReveal, AppReadyFirstLeavesTheChecksNothingToDo) {
    RevealApp r;
    r.ready = true;
    r.l.mainView()->finishNavigation();
    r.delegate().mainAppReadyReceived = true;
    r.delegate().presentMainWindowIfNeeded();
    r.l.app.mainQueue.advance(3s);
    EXPECT_EQ(r.readinessChecks(), 0u);
    EXPECT_EQ(r.l.mainWindow()->alphaValue(), 1.0);
}

TEST(PageReveal, AReadinessErrorCountsAsNotReady) {
    RevealApp r;
    // This replaces the page installed by RevealApp, so every script, the readiness check
    // included, fails.
    r.l.mainView()->setPage([](const std::string&) { return platform::JavaScriptResult{false, nullptr, "boom"}; });
    r.l.mainView()->finishNavigation();
    r.l.app.mainQueue.advance(2199ms);
    // A failed evaluation is treated like a false answer, so only the fallback at 2200 ms reveals
    // the window.
    EXPECT_FALSE(r.delegate().mainWindowPresented);
    r.l.app.mainQueue.advance(1ms);
    EXPECT_TRUE(r.delegate().mainWindowPresented);
}

// The startup health line is logged exactly 4 s after the navigation. A text answer is logged as
// it is, a null answer as missing, and a failed evaluation as its error message.
TEST(PageReveal, TheHealthLineFourSecondsAfterTheNavigation) {
    struct Case {
        const char* label;
        platform::JavaScriptResult answer;
        std::string line;
    };
    const Case cases[] = {
        {"text", {true, R"({"startupCloaked":false})", {}}, R"(TavoSela startup health: {"startupCloaked":false})"},
        {"nothing", {true, nullptr, {}}, "TavoSela startup health: missing"},
        {"error", {false, nullptr, "ReferenceError"}, "TavoSela startup health: JavaScript evaluation failed: ReferenceError"},
    };
    for (const auto& c : cases) {
        // Each case builds its own app, so the log holds only that case's lines.
        SCOPED_TRACE(c.label);
        RevealApp r;
        // Captures the case by reference, which holds because r is destroyed at the end of each
        // iteration, before c changes.
        r.l.mainView()->setPage([&](const std::string& script) {
            if (script.find("boardSquares") != std::string::npos) return c.answer;
            return platform::JavaScriptResult{true, nullptr, {}};
        });
        r.l.mainView()->finishNavigation();
        r.l.app.mainQueue.advance(3999ms);
        auto lines = r.l.app.log.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                      // rfind from position 0 returns 0 only when the line starts with the prefix,
                      // so this is a starts-with test.
                      return line.rfind("TavoSela startup health", 0) == 0;
                  }),
                  0);
        r.l.app.mainQueue.advance(1ms);
        lines = r.l.app.log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end());
    }
}

// ---- Retries of the first load --------------------------------------------------------

TEST(PageReveal, ReloadsGoOnlyToOurOwnServerAndStillEndInTheAlert) {
    // Once the last started server process has ended and a foreign listener holds the port, a
    // failed first load is never reloaded. The alert with the no-healthy-answer text still appears
    // within 30 s.
    RevealApp r;
    auto view = r.l.mainView();
    ASSERT_EQ(view->loadRequests().size(), 1u);
    // Our server ends and a stranger takes its port.
    r.l.app.processes.processes.back()->end(9);
    // The port is neither ours nor free, which is the case the reload logic must not send a
    // request into.
    r.l.app.listeners->listener = platform::LoopbackListener::Foreign;
    r.l.app.listeners->portFree = false;
    view->failNavigation({-1004, "refused"}, /*provisional=*/true);
    r.l.app.mainQueue.advance(30s);
    EXPECT_EQ(view->loadRequests().size(), 1u); // no reload reached the stranger
    ASSERT_EQ(r.l.app.dialogs.shownAlerts().size(), 1u);
    EXPECT_EQ(r.l.app.dialogs.shownAlerts()[0].spec.informativeText, LocalServerContract::NoHealthyAnswerError);
}

// Each reload waits 180 ms times the attempt number, from 180 ms up to 1440 ms for the eighth. The
// ninth failure shows the alert and terminates the application. Any failure after that adds
// neither a reload nor a second alert.
TEST(PageReveal, NineFailedLoadsGiveEightReloadsThenTheAlert) {
    RevealApp r;
    auto view = r.l.mainView();
    ASSERT_EQ(view->loadRequests().size(), 1u);
    std::vector<std::chrono::milliseconds> delays;
    view->failNavigation({-1004, "refused"}, /*provisional=*/true);
    for (int attempt = 1; attempt <= 8; ++attempt) {
        const auto failedAt = r.l.app.mainQueue.now();
        const auto before = view->loadRequests().size();
        // Polls in 10 ms steps until a new load request appears. The measured delays are therefore
        // exact because every expected delay is a multiple of 10 ms, and the 5 s cap ends the wait
        // if no reload comes.
        while (view->loadRequests().size() == before && r.l.app.mainQueue.now() - failedAt < 5s)
            r.l.app.mainQueue.advance(10ms);
        delays.push_back(r.l.app.mainQueue.now() - failedAt);
        // Every reload targets the main application URL, bypasses caches and uses a 30 s timeout.
        EXPECT_EQ(view->loadRequests().back().url, *r.delegate().mainApplicationURL);
        EXPECT_TRUE(view->loadRequests().back().ignoreCaches);
        EXPECT_EQ(view->loadRequests().back().timeout, 30s);
        // Alternately a failure before and after the commit.
        view->failNavigation({-1004, "refused"}, /*provisional=*/attempt % 2 == 0);
    }
    const std::vector<std::chrono::milliseconds> expected = {180ms, 360ms, 540ms, 720ms,
                                                             900ms, 1080ms, 1260ms, 1440ms};
    EXPECT_EQ(delays, expected);
    // The count covers the first load plus the eight reloads.
    EXPECT_EQ(r.delegate().initialLoadAttempts, 9);
    const auto alerts = r.l.app.dialogs.shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].spec.informativeText, LocalServerContract::NoHealthyAnswerError);
    EXPECT_TRUE(r.l.app.application.terminated());
    view->failNavigation({-1004, "refused"}, true);
    r.l.app.mainQueue.advance(5s);
    // One initial load plus eight reloads, unchanged by the failure after termination.
    EXPECT_EQ(view->loadRequests().size(), 9u);
    EXPECT_EQ(r.l.app.dialogs.shownAlerts().size(), 1u);
}

// A failure reported by a web view that is not the main one is not retried. Neither is a failure
// of the main view after its navigation has finished: the attempt counter stays at 0 and no new
// load request is made.
TEST(PageReveal, FailuresAfterAFinishedLoadOrInOtherWebViewsAreNotRetried) {
    RevealApp r;
    auto other = HeadlessWebView::create();
    other->setNavigationDelegate(r.l.app.delegate);
    other->failNavigation({-1004, "refused"}, true);
    r.l.app.mainQueue.advance(2s);
    EXPECT_EQ(r.delegate().initialLoadAttempts, 0);

    r.l.mainView()->finishNavigation();
    r.l.mainView()->failNavigation({-1004, "refused"}, false);
    r.l.app.mainQueue.advance(5s);
    EXPECT_EQ(r.delegate().initialLoadAttempts, 0);
    EXPECT_EQ(r.l.mainView()->loadRequests().size(), 1u);
}

// ---- Auxiliary pages ---------------------------------------------------------------------

TEST(PageReveal, AuxiliaryPagesBringTheirWindowForward) {
    // Finishing the navigation of each auxiliary page makes its own window key and runs that
    // page's ready action. The detached board's action goes through the main queue, while the
    // position-learning action runs immediately.
    LaunchedApp l;
    l.launch();
    auto& d = l.delegate();
    int snapshots = 0, learningReady = 0;
    // Each named action is swapped for a counter, so the test sees when and how often the delegate
    // runs it.
    d.actions.replace("detachedBoardReady", ActionStep([&]() { ++snapshots; }));
    d.actions.replace("positionLearningReady", ActionStep([&]() { ++learningReady; }));
    // Writes the new page and window into the delegate's own members through the references. The
    // delegate therefore knows the page as that auxiliary view when its navigation finishes.
    auto open = [&](WindowRef& window, WebViewRef& view) {
        auto page = HeadlessWebView::create();
        page->setNavigationDelegate(l.app.delegate);
        view = page;
        window = HeadlessWindow::create(l.app.mainQueue);
        return page;
    };
    auto board = open(d.detachedBoardWindow, d.detachedBoardWebView);
    auto learning = open(d.positionLearningWindow, d.positionLearningWebView);
    auto spectator = open(d.spectatorWindow, d.spectatorWebView);

    board->finishNavigation();
    EXPECT_TRUE(d.detachedBoardWindow->isKeyWindow());
    // The detached board's action has been queued but not yet run.
    EXPECT_EQ(snapshots, 0); // asked through the main queue
    l.app.mainQueue.runUntilIdle();
    EXPECT_EQ(snapshots, 1);
    learning->finishNavigation();
    EXPECT_TRUE(d.positionLearningWindow->isKeyWindow());
    EXPECT_EQ(learningReady, 1);
    spectator->finishNavigation();
    EXPECT_TRUE(d.spectatorWindow->isKeyWindow());
    // None of them is the main page.
    EXPECT_FALSE(d.mainNavigationFinished);
    // Auxiliary pages are marked with native-shell-root in their first script rather than with the
    // main page's class.
    EXPECT_NE(board->evaluatedScripts().at(0).find("native-shell-root"), std::string::npos);
}

// ---- The engine-panel-only frame --------------------------------------------------------

TEST(EnginePanelOnly, WidthsForScreenWidths) {
    // Panel widths for four screen widths on a 900-high visible frame. The frame is placed 24 from
    // the right edge but never less than 20 from the left. For a screen width of 500: 500 − 420 −
    // 24 = 56.
    struct Case {
        double screenWidth;
        double width;
    };
    const Case cases[] = {{1440, 460}, {1920, 537.6}, {2560, 560}, {500, 420}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screenWidth);
        LaunchedApp l;
        l.launch();
        const Frame screen{0, 0, c.screenWidth, 900};
        l.mainWindow()->setScreenVisibleFrame(screen);
        l.delegate().applyEnginePanelOnlyWindowMode(true);
        const Frame f = l.mainWindow()->frame();
        EXPECT_DOUBLE_EQ(f.width, c.width);
        EXPECT_DOUBLE_EQ(f.height, 702);
        EXPECT_DOUBLE_EQ(f.x, std::max(c.screenWidth - c.width - 24, 20.0));
        // The panel takes the smaller of two heights here: 178 from the top margin and 99 from
        // centring.
        EXPECT_DOUBLE_EQ(f.y, 99); // min(900 - 702 - 20, 450 - 351)
        // The panel mode keeps its frame under its own autosave name.
        EXPECT_EQ(l.mainWindow()->frameAutosaveName(), "TavoselaAnalysisWindow");
    }
}

// A second entry while already in the panel mode keeps the frame the user gave it. Leaving
// restores the frame from before the first entry together with the main autosave name. Entering
// again brings back the panel's last frame rather than computing a new one.
TEST(EnginePanelOnly, EnteringTwiceChangesTheFrameOnceAndLeavingRestores) {
    LaunchedApp l;
    l.launch();
    auto main = l.mainWindow();
    // This is the frame that leaving the panel mode must give back.
    main->setFrame(Frame{10, 20, 1000, 700});
    l.delegate().applyEnginePanelOnlyWindowMode(true);
    const Frame panel = main->frame();
    EXPECT_NE(panel, (Frame{10, 20, 1000, 700}));
    main->setFrame(Frame{500, 50, 470, 650}); // the user moves it
    l.delegate().applyEnginePanelOnlyWindowMode(true);
    EXPECT_EQ(main->frame(), (Frame{500, 50, 470, 650}));

    l.delegate().applyEnginePanelOnlyWindowMode(false);
    EXPECT_EQ(main->frame(), (Frame{10, 20, 1000, 700}));
    EXPECT_EQ(main->frameAutosaveName(), "TavoselaMainWindow");
    // Back in the panel mode: its last frame.
    l.delegate().applyEnginePanelOnlyWindowMode(true);
    EXPECT_EQ(main->frame(), (Frame{500, 50, 470, 650}));
}

// With no stored main frame and no autosave name, leaving the panel mode keeps the 800×600 size
// and centres the window. The mode flag ends up false even though the mode was never entered.
TEST(EnginePanelOnly, LeavingWithoutAStoredFrameCentres) {
    LaunchedApp l;
    l.launch();
    auto main = l.mainWindow();
    l.app.settings.remove("NSWindow Frame TavoselaMainWindow");
    main->setFrameAutosaveName("");
    main->setFrame(Frame{0, 0, 800, 600});
    l.delegate().applyEnginePanelOnlyWindowMode(false);
    EXPECT_EQ(main->frame(), (Frame{320, 150, 800, 600}));
    EXPECT_FALSE(l.delegate().enginePanelOnlyNativeMode);
}

// ---- Window delegate ----------------------------------------------------------------------

TEST(WindowDelegate, Leaving3DFullScreenSendsThe3DCallOnce) {
    // A full-screen entry while a 3D full screen was requested reports the 3D change, and leaving
    // reports its end exactly once. The next entry counts as ordinary app full screen, so exactly
    // three scripts reach the page.
    LaunchedApp l;
    l.launch();
    auto main = l.mainWindow();
    l.delegate().board3dFullScreenRequested = true;
    main->toggleFullScreen();
    l.app.mainQueue.runUntilIdle();
    main->toggleFullScreen();
    l.app.mainQueue.runUntilIdle();
    main->toggleFullScreen();
    l.app.mainQueue.runUntilIdle();
    const std::vector<std::string> expected = {
        "window.receiveNativeBoard3dFullscreenChange && window.receiveNativeBoard3dFullscreenChange(true);",
        "window.receiveNativeBoard3dFullscreenChange && window.receiveNativeBoard3dFullscreenChange(false);",
        "window.receiveNativeAppFullscreenChange && window.receiveNativeAppFullscreenChange(true);",
    };
    EXPECT_EQ(l.mainView()->evaluatedScripts(), expected);
    // Other windows are not the main page's business.
    auto other = HeadlessWindow::create(l.app.mainQueue);
    other->setDelegate(l.app.delegate);
    other->toggleFullScreen();
    l.app.mainQueue.runUntilIdle();
    EXPECT_EQ(l.mainView()->evaluatedScripts().size(), 3u);
}

// Closing the spectator window does not close it directly: the delegate asks the page to quit
// spectator mode. When that evaluation fails, the delegate tears the spectator down itself. It
// clears its references, hides the window, detaches and stops the page, and makes the main window
// key.
TEST(WindowDelegate, SpectatorCloseAsksThePageAndTearsDownOnAnError) {
    for (bool pageFails : {false, true}) {
        SCOPED_TRACE(pageFails ? "error" : "value");
        LaunchedApp l;
        l.launch();
        auto& d = l.delegate();
        auto page = HeadlessWebView::create();
        // On success the page answers a null value, and the window stays visible with the delegate
        // still holding it.
        page->setPage([&](const std::string&) { return platform::JavaScriptResult{!pageFails, nullptr, "gone"}; });
        auto spectator = HeadlessWindow::create(l.app.mainQueue);
        spectator->setDelegate(l.app.delegate);
        spectator->setContentWebView(page);
        spectator->orderFront();
        d.spectatorWindow = spectator;
        d.spectatorWebView = page;
        spectator->performClose();
        l.app.mainQueue.runUntilIdle();
        EXPECT_EQ(page->evaluatedScripts(),
                  std::vector<std::string>{"window.quitSpectatorMode && window.quitSpectatorMode('Mode Spectateur "
                                           "quitté proprement.', true);"});
        EXPECT_FALSE(spectator->isClosed()); // never closed through the close path
        if (pageFails) {
            EXPECT_EQ(d.spectatorWindow, nullptr);
            EXPECT_EQ(d.spectatorWebView, nullptr);
            EXPECT_FALSE(spectator->isVisible());
            EXPECT_EQ(spectator->contentWebView(), nullptr);
            EXPECT_EQ(page->stopLoadingCount(), 1);
            EXPECT_TRUE(l.mainWindow()->isKeyWindow());
        } else {
            EXPECT_EQ(d.spectatorWindow, spectator);
            EXPECT_TRUE(spectator->isVisible());
        }
    }
}

// Closing the detached board lets the window close and saves its frame under its own key. The
// delegate drops the window and page, detaches the page's navigation delegate and stops its load.
// It then tells the main page the board is disconnected and restores and focuses a miniaturised
// main window.
TEST(WindowDelegate, ClosingTheDetachedBoardTellsTheMainPageAndBringsItBack) {
    LaunchedApp l;
    l.launch();
    auto& d = l.delegate();
    auto page = HeadlessWebView::create();
    page->setNavigationDelegate(l.app.delegate);
    // Passing the settings store is what lets the window save its frame when it closes.
    auto board = HeadlessWindow::create(l.app.mainQueue, Frame{5, 6, 700, 500}, &l.app.settings);
    board->setDelegate(l.app.delegate);
    board->setContentWebView(page);
    d.detachedBoardWindow = board;
    d.detachedBoardWebView = page;
    l.mainWindow()->miniaturize();
    board->performClose();
    EXPECT_TRUE(board->isClosed());
    EXPECT_EQ(l.app.settings.string("NSWindow Frame TavoMacDetachedBoardWindow"), "5 6 700 500");
    EXPECT_EQ(d.detachedBoardWindow, nullptr);
    EXPECT_EQ(d.detachedBoardWebView, nullptr);
    EXPECT_EQ(page->navigationDelegate(), nullptr);
    EXPECT_EQ(page->stopLoadingCount(), 1);
    EXPECT_EQ(l.mainView()->evaluatedScripts().back(),
              "window.receiveNativeDetachedBoardConnection && window.receiveNativeDetachedBoardConnection(false);");
    EXPECT_FALSE(l.mainWindow()->isMiniaturized());
    EXPECT_TRUE(l.mainWindow()->isKeyWindow());
}

} // namespace
} // namespace tavomac
