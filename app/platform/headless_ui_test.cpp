// The headless window, dialogs, web view and application.
#include "app/platform/application.h"
#include "app/platform/headless_dialogs.h"
#include "app/platform/headless_main_queue.h"
#include "app/platform/headless_web_view.h"
#include "app/platform/headless_window.h"
#include "app/platform/settings_store.h"

#include <gtest/gtest.h>

namespace tavomac::platform {
namespace {

using namespace std::chrono_literals;

// Window delegate that logs each callback's name in call order and answers close requests from
// allowClose.
struct RecordingDelegate : WindowDelegate {
    bool allowClose = true;
    std::vector<std::string> events;
    bool windowShouldClose(Window&) override {
        events.push_back("shouldClose");
        return allowClose;
    }
    void windowWillClose(Window&) override { events.push_back("willClose"); }
    void windowDidEnterFullScreen(Window&) override { events.push_back("enterFullScreen"); }
    void windowDidExitFullScreen(Window&) override { events.push_back("exitFullScreen"); }
};

TEST(HeadlessWindow, FadesFinishAfterTheirDurationOnTheMainQueue) {
    HeadlessMainQueue queue;
    auto window = HeadlessWindow::create(queue, {0, 0, 800, 600});
    // Starting from alpha 0, a fade to 1.0 over 1.5 s leaves alpha unchanged until the virtual
    // clock reaches 1500 ms. At that point alpha is set and the completion is called together.
    window->setAlphaValue(0);
    bool done = false;
    window->animateAlphaValue(1.0, 1.5, [&] { done = true; });
    queue.advance(1499ms);
    EXPECT_FALSE(done);
    EXPECT_EQ(window->alphaValue(), 0.0);
    queue.advance(1ms);
    EXPECT_TRUE(done);
    EXPECT_EQ(window->alphaValue(), 1.0);
}

TEST(HeadlessWindow, NewerFadeWinsButEveryFadeCompletes) {
    HeadlessMainQueue queue;
    auto window = HeadlessWindow::create(queue);
    int completions = 0;
    // Two overlapping fades of 1 s and 2 s: after 3 s both completions have run, but alpha holds
    // the later call's target, 0.5.
    window->animateAlphaValue(0.0, 1.0, [&] { ++completions; });
    window->animateAlphaValue(0.5, 2.0, [&] { ++completions; });
    queue.advance(3s);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(window->alphaValue(), 0.5);
}

TEST(HeadlessWindow, FullScreenNotifiesTheDelegateLater) {
    HeadlessMainQueue queue;
    auto window = HeadlessWindow::create(queue);
    auto delegate = std::make_shared<RecordingDelegate>();
    window->setDelegate(delegate);
    window->toggleFullScreen();
    // The full-screen state changes at once, while the delegate hears of it only after the queue
    // drains.
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_TRUE(delegate->events.empty());
    queue.runUntilIdle();
    window->toggleFullScreen();
    queue.runUntilIdle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"enterFullScreen", "exitFullScreen"}));
}

TEST(HeadlessWindow, CloseRequestsAskTheDelegate) {
    HeadlessMainQueue queue;
    auto window = HeadlessWindow::create(queue);
    auto delegate = std::make_shared<RecordingDelegate>();
    window->setDelegate(delegate);
    window->makeKeyAndOrderFront();
    // A refused close leaves the window open and skips willClose, and the delegate is asked again
    // on the next attempt.
    delegate->allowClose = false;
    window->performClose();
    EXPECT_FALSE(window->isClosed());
    delegate->allowClose = true;
    window->performClose();
    EXPECT_TRUE(window->isClosed());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"shouldClose", "shouldClose", "willClose"}));
    window->makeKeyAndOrderFront(); // a closed window stays closed
    EXPECT_FALSE(window->isVisible());
}

TEST(HeadlessWindow, MinimiseZoomAndOrdering) {
    HeadlessMainQueue queue;
    auto window = HeadlessWindow::create(queue, {10, 20, 300, 200});
    EXPECT_FALSE(window->isVisible());
    window->makeKeyAndOrderFront();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
    window->miniaturize();
    EXPECT_TRUE(window->isMiniaturized());
    EXPECT_FALSE(window->isVisible());
    window->deminiaturize();
    // Zoom toggles between the fixed ScreenFrame and the frame the window had before zooming.
    window->zoom();
    EXPECT_TRUE(window->isZoomed());
    EXPECT_EQ(window->frame(), HeadlessWindow::ScreenFrame);
    window->zoom();
    EXPECT_EQ(window->frame(), (Frame{10, 20, 300, 200}));
    window->orderOut();
    EXPECT_FALSE(window->isVisible());
}

TEST(HeadlessWindow, FramesAreSavedUnderTheirAutosaveName) {
    HeadlessMainQueue queue;
    InMemorySettingsStore frames;
    {
        auto window = HeadlessWindow::create(queue, {0, 0, 100, 100}, &frames);
        window->setFrameAutosaveName("TavoselaMainWindow");
        window->setFrame({5, 6, 1200, 800});
    }
    EXPECT_EQ(frames.string("NSWindow Frame TavoselaMainWindow"), "5 6 1200 800");
    auto reopened = HeadlessWindow::create(queue, {0, 0, 100, 100}, &frames);
    EXPECT_TRUE(reopened->setFrameUsingName("TavoselaMainWindow"));
    EXPECT_EQ(reopened->frame(), (Frame{5, 6, 1200, 800}));
    // A name with nothing saved under it returns false.
    EXPECT_FALSE(reopened->setFrameUsingName("TavoMacDetachedBoardWindow"));
}

TEST(HeadlessDialogs, ScriptedAnswersAndRecords) {
    HeadlessMainQueue queue;
    HeadlessDialogs dialogs(queue);
    auto host = HeadlessWindow::create(queue);
    AlertSpec spec;
    spec.messageText = "Connecter le Coach IA";
    spec.buttons = {"Mémoriser", "Annuler", "Coller"};
    AlertAccessory field;
    field.kind = AlertAccessory::Kind::SecureTextField;
    field.placeholder = "sk-...";
    spec.accessories = {field};

    AlertResponse typed;
    typed.button = 0;
    AlertAccessory filled = field;
    filled.text = "sk-abc";
    typed.accessories = {filled};
    // There is one scripted answer. The first modal alert takes it, with its typed text, and the
    // second finds the queue empty.
    dialogs.answerAlert(typed);
    auto modal = dialogs.runModalAlert(spec);
    EXPECT_EQ(modal.button, 0);
    EXPECT_EQ(modal.accessories.at(0).text, "sk-abc");
    // No answer left: closed otherwise, the controls as given.
    auto closed = dialogs.runModalAlert(spec);
    EXPECT_EQ(closed.button, -1);
    EXPECT_EQ(closed.accessories.at(0).placeholder, "sk-...");

    std::optional<std::vector<std::string>> opened{std::vector<std::string>{"x"}};
    dialogs.answerOpenPanel(std::vector<std::string>{"/tmp/a.pgn"});
    // The open panel gets the scripted path, while the save panel, with no answer queued,
    // completes with nullopt. Both completions wait for runUntilIdle.
    dialogs.beginOpenPanel({}, host, [&](auto paths) { opened = paths; });
    std::optional<std::string> saved{"unchanged"};
    dialogs.beginSavePanel({}, nullptr, [&](auto path) { saved = path; });
    EXPECT_EQ(opened, (std::vector<std::string>{"x"})); // completes later
    queue.runUntilIdle();
    EXPECT_EQ(opened, (std::vector<std::string>{"/tmp/a.pgn"}));
    EXPECT_EQ(saved, std::nullopt); // cancelled
    // panelHosts records the open panel's host first and the save panel's nullptr second.
    EXPECT_EQ(dialogs.panelHosts().at(0), host);
    // The two modal alerts are recorded here; the panels are kept in their own lists.
    EXPECT_EQ(dialogs.shownAlerts().size(), 2u);
    EXPECT_EQ(dialogs.shownOpenPanels().size(), 1u);
    dialogs.beep();
    EXPECT_EQ(dialogs.beepCount(), 1);
}

TEST(HeadlessWebView, RecordsAndAnswersAsThePage) {
    auto view = HeadlessWebView::create();
    view->loadURL("http://127.0.0.1:28502/?platform=macos");
    EXPECT_EQ(view->url(), "http://127.0.0.1:28502/?platform=macos");
    view->addUserScript({"window.__TAVO_NATIVE_APP_INFO__ = {};", UserScriptInjectionTime::AtDocumentStart, true});
    // setPage supplies the fake page's script evaluator: one known expression yields true, and
    // anything else yields an error result.
    view->setPage([](const std::string& script) {
        if (script == "window.__tavoReady === true") return JavaScriptResult{true, true, {}};
        return JavaScriptResult{false, nullptr, "ReferenceError"};
    });
    std::optional<JavaScriptResult> answer;
    view->evaluateJavaScript("window.__tavoReady === true", [&](const JavaScriptResult& r) { answer = r; });
    // The completion ran inside evaluateJavaScript, since answer is already set with no queue
    // involved.
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->value, true);
    // A script evaluated without a completion is still recorded.
    view->evaluateJavaScript("missing()");
    EXPECT_EQ(view->evaluatedScripts(),
              (std::vector<std::string>{"window.__tavoReady === true", "missing()"}));
    EXPECT_EQ(view->userScripts().size(), 1u);
    // No handler under that name: the page's post goes nowhere.
    EXPECT_FALSE(view->postMessage("nativeWindow", "appReady"));
}

TEST(HeadlessWebView, NavigationAndDropsReachTheirDelegates) {
    struct Nav : NavigationDelegate {
        std::vector<std::string> events;
        void didFinishNavigation(WebView&) override { events.push_back("finish"); }
        void didFailNavigation(WebView&, const NavigationError& e) override { events.push_back("fail " + e.description); }
        void didFailProvisionalNavigation(WebView&, const NavigationError& e) override {
            events.push_back("provisional " + e.description);
        }
    };
    auto view = HeadlessWebView::create();
    auto nav = std::make_shared<Nav>();
    view->setNavigationDelegate(nav);
    view->finishNavigation();
    // The boolean chooses which delegate call is made: true reaches didFailProvisionalNavigation,
    // false reaches didFailNavigation.
    view->failNavigation({-1004, "refused"}, true);
    view->failNavigation({-999, "cancelled"}, false);
    EXPECT_EQ(nav->events, (std::vector<std::string>{"finish", "provisional refused", "fail cancelled"}));
    std::vector<std::string> dropped;
    view->setDropHandler([&](WebView&, const std::vector<std::string>& paths) { dropped = paths; });
    view->dropFiles({"/tmp/a.tvb", "/tmp/b.pgn"});
    EXPECT_EQ(dropped.size(), 2u);
}

// Builds a context-menu entry. The separator in these tests has an empty title and action.
ContextMenuItem menuItem(const std::string& title, const std::string& action, bool separator = false) {
    ContextMenuItem item;
    item.title = title;
    item.action = action;
    item.separator = separator;
    return item;
}

TEST(HeadlessWebView, ContextMenuGoesThroughItsHandler) {
    auto view = HeadlessWebView::create();
    std::vector<ContextMenuItem> items = {menuItem("Recharger", "reload"), menuItem("", "", true),
                                          menuItem("Inspecter l'élément", "inspect")};
    // With no handler installed, the menu comes back unchanged with all three items.
    EXPECT_EQ(view->openContextMenu(items)->size(), 3u);
    view->setContextMenuHandler([](const std::vector<ContextMenuItem>& in) -> std::optional<std::vector<ContextMenuItem>> {
        std::vector<ContextMenuItem> out;
        for (const auto& item : in)
            if (item.action == "inspect") out.push_back(item);
        if (out.empty()) return std::nullopt;
        return out;
    });
    auto pruned = view->openContextMenu(items);
    ASSERT_TRUE(pruned);
    ASSERT_EQ(pruned->size(), 1u);
    EXPECT_EQ(pruned->at(0).title, "Inspecter l'élément");
    // A handler that returns nullopt suppresses the menu, as here, where the single item has no
    // inspect action.
    EXPECT_EQ(view->openContextMenu({menuItem("Reload", "reload")}), std::nullopt);
}

TEST(HeadlessApplication, LifecycleReachesTheDelegate) {
    struct Recorder : ApplicationDelegate {
        std::vector<std::string> events;
        TerminateReply reply = TerminateReply::Cancel;
        void applicationDidFinishLaunching() override { events.push_back("launched"); }
        void applicationOpenFiles(const std::vector<std::string>& paths) override { events.push_back("open " + paths.at(0)); }
        TerminateReply applicationShouldTerminate() override {
            events.push_back("should");
            return reply;
        }
        void applicationWillTerminate() override { events.push_back("will"); }
    };
    HeadlessMainQueue queue;
    HeadlessApplication application(queue);
    auto delegate = std::make_shared<Recorder>();
    application.setDelegate(delegate);
    // With nothing posted, run delivers the launch callback and returns.
    application.run();
    application.openFiles({"/tmp/a.pgn"});
    // A Cancel reply keeps the application running. Only the Now reply leads to willTerminate and
    // terminated().
    application.terminate(); // cancelled
    EXPECT_FALSE(application.terminated());
    delegate->reply = TerminateReply::Now;
    application.terminate();
    EXPECT_TRUE(application.terminated());
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"launched", "open /tmp/a.pgn", "should", "should", "will"}));
}

TEST(HeadlessApplication, RunsUntilIdleOrTerminated) {
    HeadlessMainQueue queue;
    HeadlessApplication application(queue);
    application.setActivationPolicy(ActivationPolicy::Regular);
    application.activateIgnoringOtherApps();
    int ran = 0;
    queue.async([&] {
        ++ran;
        queue.async([&] { ++ran; });
    });
    // run drains the queue, including the item that another item posts, and returns 0 once it is
    // idle.
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(application.activationPolicy(), ActivationPolicy::Regular);
    EXPECT_TRUE(application.activated());
    auto window = application.createWindow({0, 0, 10, 10});
    // The transparent-background option produces a web view that does not draw its background.
    auto view = application.createWebView({.transparentBackground = true});
    // Only the created window is listed; the web view is not counted among windows.
    EXPECT_EQ(application.windows().size(), 1u);
    EXPECT_FALSE(std::static_pointer_cast<HeadlessWebView>(view)->drawsBackground());
    // A missing icon file makes setApplicationIconFromFile return false.
    EXPECT_FALSE(application.setApplicationIconFromFile("/nonexistent/TavoMac.icns"));
}

} // namespace
} // namespace tavomac::platform
