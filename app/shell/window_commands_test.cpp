// Window commands and the auxiliary windows, driven as the pages drive them:
// the test posts what a page would post and reads the windows' states and
// the scripts evaluated in each page.
#include "app/shell/windows.h"

#include "app/platform/window_frames.h"
#include "app/tests/launched_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tavomac {
namespace {

using namespace std::chrono_literals;
using platform::Frame;
using platform::HeadlessWebView;
using platform::HeadlessWindow;
using testing::LaunchedApp;

// Casts the abstract window handle to the headless test window so a test can read its state. The
// result is null when the handle is empty or holds some other kind of window.
std::shared_ptr<HeadlessWindow> headless(const WindowRef& window) {
    return std::dynamic_pointer_cast<HeadlessWindow>(window);
}
// Does the same for web views. Callers such as countScripts use the result without checking it, so
// they must pass a headless view.
std::shared_ptr<HeadlessWebView> headless(const WebViewRef& view) {
    return std::dynamic_pointer_cast<HeadlessWebView>(view);
}

// Counts exact, whole-string matches among the scripts the view has evaluated. A longer script
// that only contains `script` is not counted. For example, if AppTrue was evaluated twice and
// AppFalse never, the counts are 2 and 0.
std::size_t countScripts(const WebViewRef& view, const std::string& script) {
    std::size_t count = 0;
    for (const auto& evaluated : headless(view)->evaluatedScripts())
        if (evaluated == script) ++count;
    return count;
}

// The launched application with its page loaded and revealed.
struct Pages {
    LaunchedApp l;
    // Every test, and every case in a table, builds a fresh Pages. No window, flag or script log
    // carries over from one case to the next.
    Pages() {
        l.launchAndLoad();
        l.app.mainQueue.advance(5s);
        // Clears the scripts evaluated during launch, so later counts see only what a test's own
        // commands caused.
        l.mainView()->clearEvaluatedScripts();
    }
    AppDelegate& d() { return l.delegate(); }
    // runUntilIdle drains every queued turn, including turns queued by the turns it runs. After it
    // returns, a command's full chain of effects is visible.
    void run() { l.app.mainQueue.runUntilIdle(); }
    // A page posts a window command, and every turn it starts runs.
    void command(const std::shared_ptr<HeadlessWebView>& from, const std::string& text) {
        // An ASSERT inside a void helper returns only from the helper. A failed post marks the
        // test failed, but the caller still goes on to its checks.
        ASSERT_TRUE(from->postMessage("nativeWindow", text));
        run();
    }
    // This is the JSON form of command. The body is an object such as {"action": ..., "payload":
    // ...} rather than a bare command string.
    void post(const std::shared_ptr<HeadlessWebView>& from, const nlohmann::json& body) {
        ASSERT_TRUE(from->postMessage("nativeWindow", body));
        run();
    }
    // The main page posts, and nothing runs yet.
    void postOnly(const nlohmann::json& body) { ASSERT_TRUE(l.mainView()->postMessage("nativeWindow", body)); }
    // Opens an auxiliary window with a command from the main page and
    // finishes its page's load.
    std::shared_ptr<HeadlessWebView> open(const std::string& openCommand, WebViewRef AppDelegate::*view) {
        // `view` is a pointer to member naming which of the delegate's web-view fields the command
        // should fill. That field is read only after the command's turns have run.
        command(l.mainView(), openCommand);
        auto shown = headless(d().*view);
        // Null when the command made no headless web view in that field, which is why callers
        // ASSERT on the result.
        if (!shown) return nullptr;
        // Completes the page load, then runs the work the load schedules, such as showing the
        // window and sending the detached board's snapshot request.
        shown->finishNavigation();
        run();
        return shown;
    }
};

// These are the exact scripts the tests look for. Each one calls the page function only if it
// exists. Comparisons are whole-string, so any change in spacing or wording here must match what
// the delegate evaluates.
const std::string AppTrue = "window.receiveNativeAppFullscreenChange && window.receiveNativeAppFullscreenChange(true);";
const std::string AppFalse =
    "window.receiveNativeAppFullscreenChange && window.receiveNativeAppFullscreenChange(false);";
const std::string Board3dTrue =
    "window.receiveNativeBoard3dFullscreenChange && window.receiveNativeBoard3dFullscreenChange(true);";
const std::string Board3dFalse =
    "window.receiveNativeBoard3dFullscreenChange && window.receiveNativeBoard3dFullscreenChange(false);";
const std::string SnapshotRequest = "window.sendDetachedBoardSnapshot && window.sendDetachedBoardSnapshot();";
const std::string ConnectionTrue =
    "window.receiveNativeDetachedBoardConnection && window.receiveNativeDetachedBoardConnection(true);";
const std::string ConnectionFalse =
    "window.receiveNativeDetachedBoardConnection && window.receiveNativeDetachedBoardConnection(false);";

// ---- Window commands ------------------------------------------------------------------

TEST(WindowCommands, EachCommandActsOnTheSendersWindow) {
    // MainPage and SpectatorPage are hosted in windows. LooseWebView was never put in a window.
    // NoWindowAtAll is a loose view after the delegate's window fields are reset.
    enum class Sender { MainPage, SpectatorPage, LooseWebView, NoWindowAtAll };
    struct Case {
        const char* label;
        Sender sender;
        const char* command;
        // Which window changed: "main", "spectator" or "" (none).
        const char* changed;
    };
    // Command names are matched exactly, so the cases for capitals, an unlisted name and the empty
    // string all expect no window to change.
    const Case cases[] = {
        {"minimise from the main page", Sender::MainPage, "minimize", "main"},
        {"minimise from the spectator page", Sender::SpectatorPage, "minimize", "spectator"},
        {"minimise from a web view in no window", Sender::LooseWebView, "minimize", "main"},
        {"minimise with no window at all", Sender::NoWindowAtAll, "minimize", ""},
        {"zoom from the main page", Sender::MainPage, "zoom", "main"},
        {"zoom from the spectator page", Sender::SpectatorPage, "zoom", "spectator"},
        {"zoom with no window at all", Sender::NoWindowAtAll, "zoom", ""},
        {"close from the spectator page", Sender::SpectatorPage, "close", "spectator"},
        {"close from a web view in no window", Sender::LooseWebView, "close", "main"},
        {"close with no window at all", Sender::NoWindowAtAll, "close", ""},
        {"full screen from the spectator page", Sender::SpectatorPage, "enterFullScreen", "spectator"},
        {"full screen from a web view in no window", Sender::LooseWebView, "enterFullScreen", "main"},
        {"3D full screen with no window at all", Sender::NoWindowAtAll, "enterBoard3dFullScreen", ""},
        {"capitals", Sender::MainPage, "Minimize", ""},
        {"all capitals", Sender::MainPage, "ZOOM", ""},
        {"unlisted", Sender::MainPage, "maximize", ""},
        {"empty", Sender::MainPage, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A spectator window is opened in every case, so that there are two windows to tell apart.
        Pages p;
        auto spectator = p.open("openSpectatorWindow", &AppDelegate::spectatorWebView);
        ASSERT_TRUE(spectator);
        auto main = p.l.mainWindow();
        auto spectatorWindow = headless(p.d().spectatorWindow);
        std::shared_ptr<HeadlessWebView> sender = p.l.mainView();
        if (c.sender == Sender::SpectatorPage) sender = spectator;
        // The loose view is registered with the delegate as its "nativeWindow" handler and loads
        // the app's page. Its posts then take the same path as a real page's. The table expects
        // its window commands to act on the main window.
        if (c.sender == Sender::LooseWebView || c.sender == Sender::NoWindowAtAll) {
            sender = HeadlessWebView::create();
            sender->addScriptMessageHandler("nativeWindow", p.l.app.delegate);
            sender->loadURL(p.l.app.pageURL());
        }
        // Resetting the fields drops only the delegate's references. The local `main` and
        // `spectatorWindow` pointers keep both windows alive, so the test can still check that
        // neither was touched.
        if (c.sender == Sender::NoWindowAtAll) {
            p.d().window.reset();
            p.d().spectatorWindow.reset();
        }
        // Frames are taken before the command because a zoom or any other move or resize is
        // detected by comparing against them.
        const Frame mainFrame = main->frame(), spectatorFrame = spectatorWindow->frame();
        p.command(sender, c.command);
        // A window counts as changed if it shows any of the five effects: minimised, zoomed, moved
        // or resized, closed, or full screen. The expected name says which single window should
        // report a change; "" means neither window may change.
        auto changed = [&](const std::shared_ptr<HeadlessWindow>& w, const Frame& before) {
            return w->isMiniaturized() || w->isZoomed() || w->frame() != before || w->isClosed() || w->isFullScreen();
        };
        const std::string expected = c.changed;
        EXPECT_EQ(changed(main, mainFrame), expected == "main");
        EXPECT_EQ(changed(spectatorWindow, spectatorFrame), expected == "spectator");
    }
}

// All eighteen commands from each kind of sender. The first seven act on the
// sender's window (none with no window at all); the others act on the
// application whatever web view sent them.
TEST(WindowCommands, EveryCommandFromEveryKindOfSender) {
    enum class Sender { MainPage, SpectatorPage, LooseWebView, NoWindowAtAll };
    // What a case sees: the windows as they were before the command, and the
    // window the command should act on (none with no window at all).
    struct Scene {
        // `host` is the window the command should act on. It starts as the main window, becomes
        // the spectator for the spectator page, and is null with no window at all. `windows` is
        // false only in that last case.
        Pages& p;
        std::shared_ptr<HeadlessWebView> from;
        std::shared_ptr<HeadlessWindow> main, spectator, board, host;
        bool windows;
    };
    // True when a window shows none of the four states a command can set. Frames are not compared
    // here.
    auto untouched = [](const std::shared_ptr<HeadlessWindow>& w) {
        return !w->isMiniaturized() && !w->isZoomed() && !w->isFullScreen() && !w->isClosed();
    };
    // Only the host changed, as `changed` says.
    auto onlyHost = [untouched](Scene& s, bool (HeadlessWindow::*changed)() const) {
        // The host must show the state read through the member-function pointer, and every other
        // window must be untouched. With a null host no window matches, so all three must be
        // untouched.
        for (const auto& w : {s.main, s.spectator, s.board}) {
            if (w == s.host)
                EXPECT_TRUE(((*w).*changed)());
            else
                EXPECT_TRUE(untouched(w));
        }
    };
    // For commands that should leave the state of every window alone.
    auto nothingChanged = [untouched](Scene& s) {
        for (const auto& w : {s.main, s.spectator, s.board}) EXPECT_TRUE(untouched(w));
    };
    // `before` prepares the state a command needs, for example turning engine-panel-only mode on
    // so that exiting it has an effect. An empty function is skipped.
    struct Row {
        const char* command;
        std::function<void(Scene&)> before;
        std::function<void(Scene&)> check;
    };
    const Row rows[] = {
        {"minimize", {}, [&](Scene& s) { onlyHost(s, &HeadlessWindow::isMiniaturized); }},
        {"zoom", {}, [&](Scene& s) { onlyHost(s, &HeadlessWindow::isZoomed); }},
        {"enterFullScreen", {}, [&](Scene& s) { onlyHost(s, &HeadlessWindow::isFullScreen); }},
        {"exitFullScreen", {},
         [&](Scene& s) {
             // No window is in full screen, so leaving it toggles nothing. The sender is told
             // false once when a host exists, and not at all when none does.
             nothingChanged(s);
             EXPECT_EQ(countScripts(s.from, AppFalse), s.host ? 1u : 0u);
         }},
        {"enterBoard3dFullScreen", {},
         [&](Scene& s) {
             onlyHost(s, &HeadlessWindow::isFullScreen);
             // The 3D request flag is expected to be set only when a host window took the full
             // screen.
             EXPECT_EQ(s.p.d().board3dFullScreenRequested, s.host != nullptr);
         }},
        {"exitBoard3dFullScreen", {},
         [&](Scene& s) {
             nothingChanged(s);
             EXPECT_EQ(countScripts(s.from, Board3dFalse), s.host ? 1u : 0u);
         }},
        {"close", {}, [&](Scene& s) { onlyHost(s, &HeadlessWindow::isClosed); }},
        {"enterEnginePanelOnly", {},
         [&](Scene& s) { EXPECT_EQ(s.p.d().enginePanelOnlyNativeMode, s.windows); }},
        {"exitEnginePanelOnly", [](Scene& s) { s.p.d().applyEnginePanelOnlyWindowMode(true); },
         [&](Scene& s) { EXPECT_EQ(s.p.d().enginePanelOnlyNativeMode, !s.windows); }},
        {"closeSpectatorWindow", {},
         [&](Scene& s) {
             // The delegate's spectator field is always cleared. The old window is hidden only
             // when it was still reachable; after the reset it stays visible.
             EXPECT_EQ(s.p.d().spectatorWindow, nullptr);
             EXPECT_EQ(s.spectator->isVisible(), !s.windows);
         }},
        {"appReady", [](Scene& s) { s.p.d().mainAppReadyReceived = false; },
         [&](Scene& s) { EXPECT_TRUE(s.p.d().mainAppReadyReceived); }},
        {"quit", {},
         [&](Scene& s) {
             // Termination is checked only after ten seconds of queue time, because the quit
             // sequence runs over later turns.
             s.p.l.app.mainQueue.advance(10s);
             EXPECT_TRUE(s.p.l.app.application.terminated());
         }},
        {"openSpectatorWindow", {},
         [&](Scene& s) {
             // Brought forward when it exists, made afresh when it does not.
             ASSERT_TRUE(s.p.d().spectatorWindow);
             // With windows present, the existing spectator comes forward. After the reset the
             // field is null, so a new window is made and differs from s.spectator.
             EXPECT_EQ(s.p.d().spectatorWindow == s.spectator, s.windows);
         }},
        {"openDetachedBoard", {},
         [&](Scene& s) {
             ASSERT_TRUE(s.p.d().detachedBoardWindow);
             // The same rule for the detached board: reused when its field still holds it, and
             // replaced after the reset.
             EXPECT_EQ(s.p.d().detachedBoardWindow == s.board, s.windows);
         }},
        {"openTavoMediaWindow", {}, [&](Scene& s) { EXPECT_TRUE(s.p.d().tavoMediaWindow); }},
        {"beginTavoMediaRecording", {},
         [&](Scene& s) {
             // Exactly one evaluation beginning with the recording function's guard is expected,
             // whichever sender asked.
             EXPECT_EQ(s.p.l.evaluationsStartingWith("window.beginTavoMediaRecordingFromLibrary && "), 1u);
         }},
        {"closeDetachedBoard", {},
         [&](Scene& s) {
             EXPECT_EQ(s.p.d().detachedBoardWindow, nullptr);
             EXPECT_EQ(s.board->isClosed(), s.windows);
             // The main page hears that the board is disconnected exactly once, even when the
             // board window was already gone.
             EXPECT_EQ(countScripts(s.p.l.mainView(), ConnectionFalse), 1u);
         }},
        {"zoomDetachedBoard", {},
         [&](Scene& s) {
             // The board is zoomed whatever page sent the command, and the sender's own window
             // stays untouched.
             EXPECT_EQ(s.board->isZoomed(), s.windows);
             EXPECT_TRUE(untouched(s.main));
             EXPECT_TRUE(untouched(s.spectator));
         }},
    };
    const std::pair<const char*, Sender> senders[] = {
        {"the main page", Sender::MainPage},
        {"the spectator page", Sender::SpectatorPage},
        {"a web view in no window", Sender::LooseWebView},
        {"no window at all", Sender::NoWindowAtAll},
    };
    // Eighteen rows times four senders gives seventy-two cases, each with its own launch,
    // spectator and detached board.
    for (const auto& row : rows)
        for (const auto& [label, sender] : senders) {
            SCOPED_TRACE(std::string(row.command) + " from " + label);
            Pages p;
            auto spectatorView = p.open("openSpectatorWindow", &AppDelegate::spectatorWebView);
            ASSERT_TRUE(spectatorView);
            ASSERT_TRUE(p.open("openDetachedBoard", &AppDelegate::detachedBoardWebView));
            // The scene starts as if the main page sent the command. Sender-specific changes to
            // `from` and `host` follow.
            Scene s{p, p.l.mainView(), p.l.mainWindow(), headless(p.d().spectatorWindow),
                    headless(p.d().detachedBoardWindow), p.l.mainWindow(), sender != Sender::NoWindowAtAll};
            if (sender == Sender::SpectatorPage) {
                s.from = spectatorView;
                s.host = s.spectator;
            }
            if (sender == Sender::LooseWebView || sender == Sender::NoWindowAtAll) {
                s.from = HeadlessWebView::create();
                s.from->addScriptMessageHandler("nativeWindow", p.l.app.delegate);
                s.from->loadURL(p.l.app.pageURL());
            }
            // `before` runs while the windows still exist, so its setup applies to real windows
            // before any reset.
            if (row.before) row.before(s);
            // The resets come after the scene copied the window pointers, so the checks can still
            // read the old windows' states.
            if (sender == Sender::NoWindowAtAll) {
                p.d().window.reset();
                p.d().spectatorWindow.reset();
                p.d().detachedBoardWindow.reset();
                s.host = nullptr;
            }
            // Opening the board already evaluated connection and snapshot scripts in the main
            // page. Clearing both logs makes the counts reflect only this command.
            p.l.mainView()->clearEvaluatedScripts();
            s.from->clearEvaluatedScripts();
            p.command(s.from, row.command);
            row.check(s);
        }
}

TEST(WindowCommands, FullScreenAnswersAtOnceWhenNothingChangesAndThe3dFlagPicksThePageFunction) {
    Pages p;
    auto main = p.l.mainWindow();
    auto view = p.l.mainView();
    // Outside full screen, leaving it answers false at once and toggles nothing.
    p.command(view, "exitFullScreen");
    // Leaving full screen while not in it answers false in the same handling, with no toggle.
    EXPECT_EQ(countScripts(view, AppFalse), 1u);
    p.command(view, "exitBoard3dFullScreen");
    EXPECT_EQ(countScripts(view, Board3dFalse), 1u);
    EXPECT_FALSE(main->isFullScreen());

    // The 3D board's full screen: the window delegate reports the 3D change.
    view->clearEvaluatedScripts();
    // Entering 3D full screen puts the main window into full screen. Only the 3D function is told;
    // the application's function is not.
    p.command(view, "enterBoard3dFullScreen");
    EXPECT_TRUE(main->isFullScreen());
    EXPECT_TRUE(p.d().board3dFullScreenRequested);
    EXPECT_EQ(countScripts(view, Board3dTrue), 1u);
    EXPECT_EQ(countScripts(view, AppTrue), 0u);
    // Asked again while in full screen: told at once, no toggle.
    p.command(view, "enterBoard3dFullScreen");
    EXPECT_TRUE(main->isFullScreen());
    EXPECT_EQ(countScripts(view, Board3dTrue), 2u);
    // Leaving keeps the flag until the window has left full screen.
    ASSERT_TRUE(view->postMessage("nativeWindow", "exitBoard3dFullScreen"));
    // Draining the queue directly has the same effect as p.command. Every turn of the exit runs
    // before the flag is checked.
    p.l.app.mainQueue.runUntilIdle();
    EXPECT_FALSE(main->isFullScreen());
    EXPECT_FALSE(p.d().board3dFullScreenRequested);
    EXPECT_EQ(countScripts(view, Board3dFalse), 1u);

    // The application's full screen clears the 3D flag.
    view->clearEvaluatedScripts();
    // The flag is forced on to show that an ordinary full-screen request clears it.
    p.d().board3dFullScreenRequested = true;
    p.command(view, "enterFullScreen");
    EXPECT_TRUE(main->isFullScreen());
    EXPECT_FALSE(p.d().board3dFullScreenRequested);
    EXPECT_EQ(countScripts(view, AppTrue), 1u);
    p.command(view, "enterFullScreen"); // already there: true at once
    EXPECT_EQ(countScripts(view, AppTrue), 2u);
    // Leaving the application's full screen reports false once through the application's function.
    p.command(view, "exitFullScreen");
    EXPECT_FALSE(main->isFullScreen());
    EXPECT_EQ(countScripts(view, AppFalse), 1u);
}

TEST(WindowCommands, RunOneTurnLaterAndNeverAnswer) {
    Pages p;
    auto view = p.l.mainView();
    // The post alone does not minimise. The command is handled on a later turn of the main queue.
    ASSERT_TRUE(view->postMessage("nativeWindow", "minimize"));
    EXPECT_FALSE(p.l.mainWindow()->isMiniaturized());
    p.run();
    EXPECT_TRUE(p.l.mainWindow()->isMiniaturized());
    // A window command evaluates no reply script in the sender's page.
    EXPECT_TRUE(view->evaluatedScripts().empty());
}

TEST(WindowCommands, EnginePanelOnlyAppReadyZoomDetachedBoardAndQuit) {
    Pages p;
    auto view = p.l.mainView();
    p.command(view, "enterEnginePanelOnly");
    EXPECT_TRUE(p.d().enginePanelOnlyNativeMode);
    p.command(view, "exitEnginePanelOnly");
    EXPECT_FALSE(p.d().enginePanelOnlyNativeMode);

    // With no detached board, its zoom does nothing.
    p.command(view, "zoomDetachedBoard");
    // With no detached board, its zoom leaves the main window unzoomed as well.
    EXPECT_FALSE(p.l.mainWindow()->isZoomed());
    auto board = p.open("openDetachedBoard", &AppDelegate::detachedBoardWebView);
    ASSERT_TRUE(board);
    p.command(view, "zoomDetachedBoard");
    EXPECT_TRUE(headless(p.d().detachedBoardWindow)->isZoomed());
    // Once the board exists, only the board is zoomed.
    EXPECT_FALSE(p.l.mainWindow()->isZoomed());

    // appReady may come more than once.
    p.command(view, "appReady");
    p.command(view, "appReady");
    EXPECT_TRUE(p.d().mainAppReadyReceived);
    // After two appReady messages, the test expects both the ready flag and the main window's
    // presented flag to be set.
    EXPECT_TRUE(p.d().mainWindowPresented);

    // quit: the page saves, then the application ends.
    view->setPage([](const std::string&) { return platform::JavaScriptResult{true, "playView", {}}; });
    p.command(view, "quit");
    // Five seconds of queue time is given for the save and the steps after it.
    p.l.app.mainQueue.advance(5s);
    EXPECT_TRUE(p.l.app.application.terminated());
}

TEST(HostWindow, FallsBackToTheMainWindowForEveryWebViewWithoutAWindow) {
    Pages p;
    auto loose = HeadlessWebView::create();
    // A web view never put in a window gets the delegate's main window.
    EXPECT_EQ(p.d().hostWindow(loose), p.d().window);
    auto spectator = p.open("openSpectatorWindow", &AppDelegate::spectatorWebView);
    // Detaching the spectator's view and dropping the delegate's reference leaves that view
    // without a window, so it too falls back to the main window.
    p.d().spectatorWindow->setContentWebView(nullptr);
    p.d().spectatorWindow.reset();
    EXPECT_EQ(p.d().hostWindow(spectator), p.d().window);
    p.d().window.reset();
    // With the main window also gone there is nothing to fall back on, and the result is null.
    EXPECT_EQ(p.d().hostWindow(spectator), nullptr);
}

// ---- Auxiliary windows --------------------------------------------------------------------

TEST(AuxiliaryWindows, DefaultSizesForTwoScreensAndNone) {
    struct Case {
        const char* label;
        std::optional<Frame> visible;
        Frame spectator, board, media, learning;
    };
    // On the two screens every expected frame is centred. For the spectator on 1440 × 900: x =
    // (1440 − 1120) / 2 = 160 and y = (900 − 760) / 2 = 70. For the board on 2560 × 1440: x =
    // (2560 − 754.4) / 2 = 902.8.
    const Case cases[] = {
        {"1440 × 900", Frame{0, 0, 1440, 900}, {160, 70, 1120, 760}, {371.5, 25, 697, 850}, {20, 20, 1400, 860},
         {280, 125, 880, 650}},
        {"2560 × 1440", Frame{0, 0, 2560, 1440}, {720, 340, 1120, 760}, {902.8, 260, 754.4, 920}, {540, 240, 1480, 960},
         {840, 395, 880, 650}},
        {"no screen", std::nullopt, {160, 70, 1120, 760}, {332.5, 25, 615, 750}, {20, 20, 1400, 860}, {280, 125, 880, 650}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto expectFrame = [](const Frame& got, const Frame& want) {
            // A tolerance of 1e-9 absorbs rounding in fractional results such as 902.8, which
            // comes from halving a fractional width.
            EXPECT_NEAR(got.x, want.x, 1e-9);
            EXPECT_NEAR(got.y, want.y, 1e-9);
            EXPECT_NEAR(got.width, want.width, 1e-9);
            EXPECT_NEAR(got.height, want.height, 1e-9);
        };
        expectFrame(auxiliaryWindowDefaultFrame(AuxiliaryWindowKind::Spectator, c.visible), c.spectator);
        expectFrame(auxiliaryWindowDefaultFrame(AuxiliaryWindowKind::DetachedBoard, c.visible), c.board);
        expectFrame(auxiliaryWindowDefaultFrame(AuxiliaryWindowKind::TavoMedia, c.visible), c.media);
        expectFrame(auxiliaryWindowDefaultFrame(AuxiliaryWindowKind::PositionLearning, c.visible), c.learning);
    }
}

TEST(AuxiliaryWindows, PagesLoadOnlyFromOurOwnServer) {
    // Both situations end the most recently recorded server process. The second also hands the
    // loopback port to a foreign listener that is not free.
    const struct {
        const char* label;
        std::function<void(Pages&)> make;
    } situations[] = {
        // In the gap before the restart, whoever binds the port first would answer.
        {"our server has ended", [](Pages& p) { p.l.app.processes.processes.back()->end(1); }},
        {"our server has ended and a stranger holds the port",
         [](Pages& p) {
             p.l.app.processes.processes.back()->end(1);
             // Marks the port as held by something other than the app's server.
             p.l.app.listeners->listener = platform::LoopbackListener::Foreign;
             p.l.app.listeners->portFree = false;
         }},
    };
    const struct {
        const char* label;
        std::function<void(Pages&)> open;
        WebViewRef AppDelegate::*view;
    } windows[] = {
        {"media (page action)", [](Pages& p) { p.postOnly({{"action", "openTavoMediaWindow"}}); },
         &AppDelegate::tavoMediaWebView},
        {"media", [](Pages& p) { p.postOnly("openTavoMediaWindow"); }, &AppDelegate::tavoMediaWebView},
        {"spectator", [](Pages& p) { p.postOnly("openSpectatorWindow"); }, &AppDelegate::spectatorWebView},
        {"detached board", [](Pages& p) { p.postOnly("openDetachedBoard"); }, &AppDelegate::detachedBoardWebView},
        {"position learning",
         [](Pages& p) { p.postOnly({{"action", "openPositionLearningWindow"}, {"payload", {{"set", 1}}}}); },
         &AppDelegate::positionLearningWebView},
    };
    for (const auto& situation : situations) {
        for (const auto& w : windows) {
            SCOPED_TRACE(std::string(situation.label) + ", " + w.label);
            Pages p;
            // The bridge takes the page's request while the port is ours;
            // the port changes hands before the request's turn.
            w.open(p);
            // The change comes after the post but before its turn runs, so the window's handler
            // finds the port no longer the server's.
            situation.make(p);
            p.run();
            auto view = headless(p.d().*w.view);
            // The window and its web view are still created.
            ASSERT_TRUE(view);
            // The web view receives no load request at all.
            EXPECT_TRUE(view->loadRequests().empty());
            const auto lines = p.l.app.log.lines();
            // The refusal must leave a log line saying the port is not held by the server.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
                return line.find("is not held by our server") != std::string::npos;
            }));
        }
    }
}

TEST(AuxiliaryWindows, OpenHiddenWithTheirTitlesAndPagesThenShowOnceLoaded) {
    struct Case {
        const char* label;
        const char* command;
        WebViewRef AppDelegate::*view;
        WindowRef AppDelegate::*window;
        const char* title;
        double minWidth, minHeight;
        const char* path;
        bool ignoreCaches;
        std::chrono::milliseconds timeout;
        // The frames are the centred defaults from the table test's 1440 × 900 row.
        Frame frame; // on the 1440 × 900 screen of the headless windows
    };
    const Case cases[] = {
        {"spectator", "openSpectatorWindow", &AppDelegate::spectatorWebView, &AppDelegate::spectatorWindow,
         "Spectateur TavoSela", 720, 480, "/?window=spectator", false, 60s, {160, 70, 1120, 760}},
        {"detached board", "openDetachedBoard", &AppDelegate::detachedBoardWebView, &AppDelegate::detachedBoardWindow,
         "Échiquier TavoSela", 360, 440, "/?window=board", false, 60s, {371.5, 25, 697, 850}},
        {"media", "openTavoMediaWindow", &AppDelegate::tavoMediaWebView, &AppDelegate::tavoMediaWindow,
         "TavoMedia · TavoSela", 900, 620, "/?window=tavomedia", true, 30s, {20, 20, 1400, 860}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Pages p;
        p.command(p.l.mainView(), c.command);
        auto window = headless(p.d().*c.window);
        auto view = headless(p.d().*c.view);
        ASSERT_TRUE(window);
        ASSERT_TRUE(view);
        EXPECT_EQ(window->title(), c.title);
        EXPECT_EQ(window->contentWebView(), view);
        EXPECT_EQ(view->window(), window);
        EXPECT_EQ(window->frame(), c.frame);
        // A user resize to 10 × 10 is below every minimum, so the window's frame ends at exactly
        // its minimum width and height.
        window->resizeByUser(10, 10);
        EXPECT_EQ(window->frame().width, c.minWidth);
        EXPECT_EQ(window->frame().height, c.minHeight);
        ASSERT_EQ(view->loadRequests().size(), 1u);
        // The URL is the local server's origin followed by the window's query path. Of these three
        // windows, only the media window ignores caches and uses a 30-second timeout.
        EXPECT_EQ(view->loadRequests()[0].url, *localServerOrigin(p.d().localServer->port) + c.path);
        EXPECT_EQ(view->loadRequests()[0].ignoreCaches, c.ignoreCaches);
        EXPECT_EQ(view->loadRequests()[0].timeout, c.timeout);
        // The delegate itself is installed as the page's UI delegate.
        EXPECT_EQ(view->uiDelegate().get(), static_cast<platform::UIDelegate*>(&p.d()));
        // Hidden until its page has loaded.
        EXPECT_FALSE(window->isVisible());
        view->finishNavigation();
        p.run();
        EXPECT_TRUE(window->isVisible());
        // Once its load finishes, the window is shown and becomes key.
        EXPECT_TRUE(window->isKeyWindow());
        // Its page uses the bridge: its commands act on its own window.
        p.command(view, "minimize");
        EXPECT_TRUE(window->isMiniaturized());
        EXPECT_FALSE(p.l.mainWindow()->isMiniaturized());
    }
}

TEST(AuxiliaryWindows, ASavedFrameWinsAndASecondRequestOnlyBringsTheWindowForward) {
    Pages p;
    auto view = p.l.mainView();
    auto board = p.open("openDetachedBoard", &AppDelegate::detachedBoardWebView);
    ASSERT_TRUE(board);
    EXPECT_EQ(countScripts(view, ConnectionTrue), 1u);
    EXPECT_EQ(countScripts(view, SnapshotRequest), 1u); // after its load
    auto window = headless(p.d().detachedBoardWindow);
    // The main window is made key and the board hidden, so the second request has to bring the
    // board back.
    p.l.mainWindow()->makeKeyAndOrderFront();
    window->orderOut();

    // A second request: the same window comes forward and the main page is
    // asked for a snapshot, without a second connection.
    p.command(view, "openDetachedBoard");
    EXPECT_EQ(p.d().detachedBoardWindow, window);
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(countScripts(view, ConnectionTrue), 1u);
    EXPECT_EQ(countScripts(view, SnapshotRequest), 2u);
    // Only the main view and the board's view exist; the second request made no new web view.
    EXPECT_EQ(p.l.app.application.webViews().size(), 2u);

    // Moved, closed by command (main page told false), reopened at the moved frame.
    const Frame moved{40, 60, 500, 640};
    // A frame set directly, as if the user had moved the window. The reopened board must come back
    // at this frame.
    window->setFrame(moved);
    p.command(view, "closeDetachedBoard");
    EXPECT_TRUE(window->isClosed());
    EXPECT_FALSE(p.d().detachedBoardWindow);
    EXPECT_EQ(countScripts(view, ConnectionFalse), 1u);
    // Closing the board by command returns key status to the main window.
    EXPECT_TRUE(p.l.mainWindow()->isKeyWindow());
    // Closed again while absent: the main page still hears false.
    p.command(view, "closeDetachedBoard");
    EXPECT_EQ(countScripts(view, ConnectionFalse), 2u);
    p.command(view, "openDetachedBoard");
    ASSERT_TRUE(p.d().detachedBoardWindow);
    // The reopened board takes the frame it had when closed, not its default frame.
    EXPECT_EQ(p.d().detachedBoardWindow->frame(), moved);
    EXPECT_EQ(countScripts(view, ConnectionTrue), 2u);
}

TEST(AuxiliaryWindows, OpenedWithoutAScreenTheyTakeTheFallbackSizes) {
    Pages p;
    // The main window gets an empty visible frame and the application reports no main screen.
    // Together these give the "no screen" sizes from the table test.
    headless(p.d().window)->setScreenVisibleFrame({});
    p.l.app.application.setMainScreenVisibleFrame(std::nullopt);
    p.command(p.l.mainView(), "openDetachedBoard");
    ASSERT_TRUE(p.d().detachedBoardWindow);
    EXPECT_EQ(p.d().detachedBoardWindow->frame(), (Frame{332.5, 25, 615, 750}));
    p.command(p.l.mainView(), "openTavoMediaWindow");
    ASSERT_TRUE(p.d().tavoMediaWindow);
    // The media window's size matches the table's no-screen row; its position is not checked here.
    EXPECT_EQ(p.d().tavoMediaWindow->frame().width, 1400);
    EXPECT_EQ(p.d().tavoMediaWindow->frame().height, 860);
}

TEST(AuxiliaryWindows, SnapshotsReachTheBoardOnlyAsArraysOrObjects) {
    Pages p;
    auto board = p.open("openDetachedBoard", &AppDelegate::detachedBoardWebView);
    ASSERT_TRUE(board);
    board->clearEvaluatedScripts();
    // Snapshots that are missing, or that are a number, string, null or boolean, are all dropped.
    // Only objects and arrays reach the board.
    const nlohmann::json dropped[] = {
        {{"action", "detachedBoardSnapshot"}},
        {{"action", "detachedBoardSnapshot"}, {"snapshot", 42}},
        {{"action", "detachedBoardSnapshot"}, {"snapshot", "fen"}},
        {{"action", "detachedBoardSnapshot"}, {"snapshot", nullptr}},
        {{"action", "detachedBoardSnapshot"}, {"snapshot", true}},
    };
    // Each post runs all its turns, so anything forwarded would already be in the board's log.
    for (const auto& body : dropped) p.post(p.l.mainView(), body);
    EXPECT_TRUE(board->evaluatedScripts().empty());
    p.post(p.l.mainView(), {{"action", "detachedBoardSnapshot"}, {"snapshot", {{"fen", "8/8/8/8/8/8/8/K6k w - - 0 1"}}}});
    p.post(p.l.mainView(), {{"action", "detachedBoardSnapshot"}, {"snapshot", {1, "é"}}});
    // Objects and arrays reach the board as compact JSON inside the call. The "é" stays as that
    // character rather than an escape.
    EXPECT_EQ(board->evaluatedScripts(),
              (std::vector<std::string>{
                  "window.receiveNativeDetachedBoardSnapshot && "
                  "window.receiveNativeDetachedBoardSnapshot({\"fen\":\"8/8/8/8/8/8/8/K6k w - - 0 1\"});",
                  "window.receiveNativeDetachedBoardSnapshot && window.receiveNativeDetachedBoardSnapshot([1,\"é\"]);"}));
    // Without a board, a snapshot goes nowhere.
    p.command(p.l.mainView(), "closeDetachedBoard");
    // Nothing is checked; with the board closed, handling the snapshot must simply complete.
    p.post(p.l.mainView(), {{"action", "detachedBoardSnapshot"}, {"snapshot", {{"a", 1}}}});
}

TEST(AuxiliaryWindows, EveryBoardCommandIsFollowedByASnapshotRequest) {
    // The snapshot request must follow the command whether the main page's script succeeds or
    // fails with an error.
    for (const bool pageAnswers : {true, false}) {
        SCOPED_TRACE(pageAnswers ? "the main page's handler exists" : "the main page fails");
        Pages p;
        auto board = p.open("openDetachedBoard", &AppDelegate::detachedBoardWebView);
        ASSERT_TRUE(board);
        auto main = p.l.mainView();
        // Stubs every main-page script. On failure the result carries a "TypeError" message and no
        // value.
        main->setPage([pageAnswers](const std::string&) {
            return platform::JavaScriptResult{pageAnswers, nullptr, pageAnswers ? "" : "TypeError"};
        });
        main->clearEvaluatedScripts();
        // The command object is forwarded as compact JSON, and then a snapshot request follows.
        // The order of the two scripts is checked.
        p.post(board, {{"action", "detachedBoardCommand"}, {"command", {{"type", "move"}, {"uci", "e2e4"}}}});
        EXPECT_EQ(main->evaluatedScripts(),
                  (std::vector<std::string>{"window.receiveNativeDetachedBoardCommand && "
                                            "window.receiveNativeDetachedBoardCommand({\"type\":\"move\",\"uci\":\"e2e4\"});",
                                            SnapshotRequest}));
        // A command that is no array or object is dropped.
        main->clearEvaluatedScripts();
        p.post(board, {{"action", "detachedBoardCommand"}, {"command", "e2e4"}});
        // A string command is dropped, and no snapshot request follows it either.
        EXPECT_TRUE(main->evaluatedScripts().empty());
        // The board's own requests for a snapshot.
        p.post(board, {{"action", "detachedBoardReady"}});
        p.post(board, {{"action", "detachedBoardRequestSnapshot"}});
        // Each of the board's two messages produces one snapshot request, for two in all.
        EXPECT_EQ(countScripts(main, SnapshotRequest), 2u);
    }
}

TEST(AuxiliaryWindows, TheLearningWindowShowsTheLatestPayloadAndItsUpdatesReachTheMainPage) {
    Pages p;
    auto main = p.l.mainView();
    // Missing or not an object: ignored.
    p.post(main, {{"action", "openPositionLearningWindow"}});
    p.post(main, {{"action", "openPositionLearningWindow"}, {"payload", {1, 2}}});
    // Neither malformed opening creates a window.
    EXPECT_FALSE(p.d().positionLearningWindow);
    // Two openings before the page has loaded: the second payload is shown.
    p.post(main, {{"action", "openPositionLearningWindow"}, {"payload", {{"set", 1}}}});
    p.post(main, {{"action", "openPositionLearningWindow"}, {"payload", {{"set", 2}}}});
    // The window and view come from the first valid opening; the second only replaces the payload.
    auto window = headless(p.d().positionLearningWindow);
    auto learning = headless(p.d().positionLearningWebView);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Atelier d’apprentissage des diagrammes · TavoSela");
    // The learning window's default frame on the 1440 × 900 test screen.
    EXPECT_EQ(window->frame(), (Frame{280, 125, 880, 650}));
    EXPECT_EQ(learning->loadRequests().at(0).url,
              *localServerOrigin(p.d().localServer->port) + "/?window=positionlearning");
    const std::string second =
        "window.receiveNativePositionLearningSnapshot && window.receiveNativePositionLearningSnapshot({\"set\":2});";
    learning->finishNavigation();
    p.run();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(countScripts(learning, second), 2u); // brought forward by the second request, then loaded
    // The page says it is ready: the payload again.
    p.post(learning, {{"action", "positionLearningReady"}});
    EXPECT_EQ(countScripts(learning, second), 3u);

    // An update from the learning page reaches the main page and is kept.
    p.post(learning, {{"action", "positionLearningUpdate"}, {"payload", {{"set", 3}, {"solved", true}}}});
    EXPECT_EQ(countScripts(main, "window.receiveNativePositionLearningUpdate && "
                                 "window.receiveNativePositionLearningUpdate({\"set\":3,\"solved\":true});"),
              1u);
    // An update whose payload is not an object is dropped. The kept payload stays the last object
    // received.
    p.post(learning, {{"action", "positionLearningUpdate"}, {"payload", "x"}});
    EXPECT_EQ(p.d().positionLearningPayload, (nlohmann::json{{"set", 3}, {"solved", true}}));

    // Closed by the page, then reopened without a payload: the update is shown.
    p.post(main, {{"action", "closePositionLearningWindow"}});
    // Closing by action closes the window and clears the delegate's field.
    EXPECT_TRUE(window->isClosed());
    EXPECT_FALSE(p.d().positionLearningWindow);
    // The new opening's payload replaces the kept update. The fresh page receives {"set":4} once,
    // after its load.
    p.post(main, {{"action", "openPositionLearningWindow"}, {"payload", {{"set", 4}}}});
    // A new web view is made for the reopened window.
    auto reopened = headless(p.d().positionLearningWebView);
    ASSERT_TRUE(reopened);
    reopened->finishNavigation();
    p.run();
    EXPECT_EQ(countScripts(reopened, "window.receiveNativePositionLearningSnapshot && "
                                     "window.receiveNativePositionLearningSnapshot({\"set\":4});"),
              1u);
}

TEST(AuxiliaryWindows, ARecordingPutsTheMediaWindowBehindBeforeTheMainPageBegins) {
    Pages p;
    auto main = p.l.mainView();
    auto media = p.open("openTavoMediaWindow", &AppDelegate::tavoMediaWebView);
    ASSERT_TRUE(media);
    auto mediaWindow = headless(p.d().tavoMediaWindow);
    // Once loaded, the media window is key.
    EXPECT_TRUE(mediaWindow->isKeyWindow());
    // Set inside the stub at the moment the begin script arrives. It is true only if, by then, the
    // media window had been ordered back once, the main window was key and the application was
    // active.
    bool orderedFirst = false;
    const std::string begin =
        "window.beginTavoMediaRecordingFromLibrary && window.beginTavoMediaRecordingFromLibrary();";
    main->setPage([&](const std::string& script) {
        if (script == begin)
            orderedFirst = mediaWindow->orderBackCount() == 1 && p.l.mainWindow()->isKeyWindow() &&
                           p.l.app.application.activated();
        return platform::JavaScriptResult{};
    });
    // The media page asks for the recording with an action message.
    p.post(media, {{"action", "beginTavoMediaRecording"}});
    EXPECT_EQ(countScripts(main, begin), 1u);
    EXPECT_TRUE(orderedFirst);
    // The window command does the same; without a media window only the page is told.
    p.command(main, "closeSpectatorWindow");
    // With the media window closed, the command form should only tell the page.
    mediaWindow->close();
    p.command(main, "beginTavoMediaRecording");
    EXPECT_EQ(countScripts(main, begin), 2u);
    // The count stays at one, so the second request did not order the closed media window back.
    EXPECT_EQ(mediaWindow->orderBackCount(), 1);
}

} // namespace
} // namespace tavomac
