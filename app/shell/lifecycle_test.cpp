// Start-up and termination on the headless platform and the virtual clock.
#include "app/tests/launched_app.h"

#include "app/documents/partial_files.h"
#include "app/platform/window_frames.h"
#include "app/base/settings_keys.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace tavomac {
namespace {

using namespace std::chrono_literals;
using platform::Frame;
using platform::HeadlessWindow;
using testing::LaunchedApp;

// ---- Launch ---------------------------------------------------------------------

TEST(Launch, OrderAndWindowValuesWithAndWithoutASavedFrame) {
    struct Case {
        const char* label;
        std::optional<Frame> saved;
        Frame expected;
    };
    const Case cases[] = {
        {"no saved frame: the visible screen", std::nullopt, HeadlessWindow::ScreenFrame},
        {"saved frame", Frame{33, 44, 1000, 700}, Frame{33, 44, 1000, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LaunchedApp l;
        if (c.saved) l.app.settings.setString("NSWindow Frame TavoselaMainWindow", platform::savedFrameText(*c.saved));
        // The voice service's key, left by an earlier version, goes at every launch.
        l.app.secrets.add(SettingsKeys::ElevenLabsKeychainService, SettingsKeys::ElevenLabsKeychainAccount, {1, 2});
        l.app.settings.setString(SettingsKeys::ElevenLabsLocal, "key");
        l.launch();

        EXPECT_EQ(l.app.secrets.itemCount(), 0u);
        EXPECT_FALSE(l.app.settings.string(SettingsKeys::ElevenLabsLocal));
        // The server is started, then the main web view, the main window and
        // the splash are made, and the health address is asked.
        EXPECT_EQ(l.app.processes.specs.size(), 1u);
        EXPECT_FALSE(l.delegate().localServer->shutdownRequested);
        ASSERT_EQ(l.app.application.webViews().size(), 1u);
        ASSERT_EQ(l.app.application.windows().size(), 2u);
        EXPECT_EQ(l.app.application.windows()[0], l.delegate().window);
        EXPECT_EQ(l.app.application.windows()[1], l.delegate().startupSplashWindow);
        EXPECT_EQ(l.app.http.pendingCount(), 1u);

        auto main = l.mainWindow();
        EXPECT_EQ(main->title(), "TavoSela");
        EXPECT_EQ(main->frame(), c.expected);
        EXPECT_EQ(main->alphaValue(), 0.0);
        EXPECT_FALSE(main->isVisible()); // shown when it fades in, the splash first
        EXPECT_EQ(main->frameAutosaveName(), "TavoselaMainWindow");
        EXPECT_EQ(main->contentWebView(), l.delegate().webView);
        // The user cannot make it smaller than 760 × 520.
        main->resizeByUser(100, 100);
        EXPECT_EQ(main->frame().width, 760);
        EXPECT_EQ(main->frame().height, 520);

        // Every web view answers to the delegate and follows swipes.
        auto view = l.mainView();
        EXPECT_EQ(view->navigationDelegate().get(), static_cast<platform::NavigationDelegate*>(&l.delegate()));
        EXPECT_EQ(view->uiDelegate().get(), static_cast<platform::UIDelegate*>(&l.delegate()));
        EXPECT_TRUE(view->allowsBackForwardNavigationGestures());

        // The splash: over the main window, transparent, then faded in.
        auto splash = l.splashWindow();
        ASSERT_TRUE(splash);
        EXPECT_EQ(splash->frame(), c.expected);
        EXPECT_FALSE(splash->decorated());
        EXPECT_FALSE(splash->focusable());
        EXPECT_TRUE(splash->ignoresMouseEvents());
        EXPECT_FALSE(splash->countsAsApplicationWindow());
        EXPECT_FALSE(splash->isOpaque());
        EXPECT_EQ(splash->transientFor(), l.delegate().window);
        EXPECT_TRUE(splash->isVisible());
        ASSERT_TRUE(splash->contentImage());
        EXPECT_EQ(splash->contentImage()->path, l.splashImage().string());
        EXPECT_EQ(splash->contentImage()->cornerRadius, 18);
        EXPECT_EQ(splash->contentImage()->backgroundWhite, 0.95);
        EXPECT_EQ(splash->alphaValue(), 0.0);
        l.app.mainQueue.advance(259ms);
        EXPECT_EQ(splash->alphaValue(), 0.0);
        l.app.mainQueue.advance(1ms);
        EXPECT_EQ(splash->alphaValue(), 1.0);
    }
}

TEST(Launch, ASplashImageThatDoesNotLoadIsLoggedAndTheStartGoesOn) {
    struct Case {
        const char* label;
        std::function<void(LaunchedApp&)> prepare;
    };
    const Case cases[] = {
        {"missing", [](LaunchedApp&) {}},
        {"not an image", [](LaunchedApp& l) { testing::writeText(l.splashImage(), "text"); }},
        {"zero width", [](LaunchedApp& l) { testing::writePngHeader(l.splashImage(), 0, 10); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LaunchedApp l(LaunchedApp::Splash::Missing);
        c.prepare(l);
        l.launch();
        const auto lines = l.app.log.lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "TavoSela startup splash absent: " + l.splashImage().string()),
                  lines.end());
        EXPECT_EQ(l.delegate().startupSplashWindow, nullptr);
        EXPECT_EQ(l.app.application.windows().size(), 1u);
        EXPECT_EQ(l.app.http.pendingCount(), 1u);
        l.serverAnswers();
        EXPECT_EQ(l.mainView()->loadRequests().size(), 1u);
    }
}

TEST(Launch, AFatalErrorBeforeAnyPageQuitsWithoutASave) {
    LaunchedApp l;
    std::filesystem::remove_all(l.root); // no resources at all
    l.launch();
    const auto alerts = l.app.dialogs.shownAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].spec.style, platform::AlertStyle::Warning);
    EXPECT_EQ(alerts[0].spec.messageText, "TavoSela");
    EXPECT_EQ(alerts[0].spec.informativeText, "Ressources introuvables dans l'application.");
    EXPECT_TRUE(l.app.application.terminated());
    EXPECT_TRUE(l.mainView()->asyncFunctionBodies().empty());
    EXPECT_EQ(l.delegate().startupSplashWindow, nullptr);
    EXPECT_TRUE(l.delegate().localServer->shutdownRequested);
    EXPECT_EQ(l.app.http.pendingCount(), 0u);
}

// ---- Quit ------------------------------------------------------------------------

// A main page that keeps the save script's reply until the test gives it.
struct QuittingApp {
    LaunchedApp l;
    std::vector<std::function<void(const platform::JavaScriptResult&)>> saveReplies;

    QuittingApp() {
        l.launchAndLoad();
        // Only the save waits; the readiness checks get their answer at once.
        l.mainView()->setDeferredPage([this](const std::string& script, auto reply) {
            if (script.find("persistUiBeforeNativeTermination") != std::string::npos)
                saveReplies.push_back(reply);
            else
                reply(platform::JavaScriptResult{true, nullptr, {}});
        });
    }
    void answer(const platform::JavaScriptResult& result) {
        ASSERT_EQ(saveReplies.size(), 1u);
        saveReplies[0](result);
        l.app.mainQueue.runUntilIdle();
    }
};

TEST(Quit, TwoRequestsStartOneSaveThatEndsWithTheAnswer) {
    QuittingApp q;
    auto& app = q.l.app;
    app.application.terminate();
    app.application.terminate(); // refused while the page saves
    EXPECT_FALSE(app.application.terminated());
    ASSERT_EQ(q.l.mainView()->asyncFunctionBodies().size(), 1u);
    EXPECT_TRUE(q.l.delegate().terminationWorkspaceSaveInProgress);
    const std::string body = q.l.mainView()->asyncFunctionBodies()[0];
    EXPECT_NE(body.find("await window.persistUiBeforeNativeTermination(\"Fermeture de TavoSela...\")"),
              std::string::npos);
    EXPECT_NE(body.find("window.persistUiBeforeClose(\"Fermeture de TavoSela...\")"), std::string::npos);
    EXPECT_NE(body.find(".tab.active[data-view]"), std::string::npos);

    app.mainQueue.advance(1s);
    EXPECT_FALSE(app.application.terminated());
    q.answer({true, "basesView", {}});
    EXPECT_TRUE(app.application.terminated());
    EXPECT_EQ(app.settings.string("TavoselaStartupWorkspaceView"), "basesView");
    // The clean-up: the server is stopped for good.
    EXPECT_TRUE(q.l.delegate().localServer->shutdownRequested);
    EXPECT_FALSE(app.processes.processes[0]->isRunning());
    EXPECT_EQ(q.l.mainView()->asyncFunctionBodies().size(), 1u);
}

TEST(Quit, APageThatDoesNotAnswerHoldsTheQuitFourSeconds) {
    QuittingApp q;
    auto& app = q.l.app;
    app.application.terminate();
    app.mainQueue.advance(3999ms);
    EXPECT_FALSE(app.application.terminated());
    app.application.terminate();
    app.mainQueue.advance(1ms);
    EXPECT_TRUE(app.application.terminated());
    EXPECT_EQ(q.l.mainView()->asyncFunctionBodies().size(), 1u);
    // A late answer is still stored.
    q.answer({true, " lessonView\n", {}});
    EXPECT_EQ(app.settings.string("TavoselaStartupWorkspaceView"), "lessonView");
}

TEST(Quit, OnlyTheSevenViewsAreStored) {
    struct Case {
        const char* label;
        platform::JavaScriptResult answer;
        std::string stored;
    };
    const Case cases[] = {
        {"basesView", {true, "basesView", {}}, "basesView"},
        {"blanks around lessonView", {true, " lessonView ", {}}, "lessonView"},
        {"empty", {true, "", {}}, "playView"},
        {"settingsView", {true, "settingsView", {}}, "playView"},
        {"other case", {true, "BASESVIEW", {}}, "playView"},
        {"a number", {true, 3, {}}, "playView"},
        {"nothing", {true, nullptr, {}}, "playView"},
        {"script error", {false, nullptr, "TypeError"}, "playView"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QuittingApp q;
        q.l.app.settings.setString("TavoselaStartupWorkspaceView", "playView");
        q.l.app.application.terminate();
        q.answer(c.answer);
        EXPECT_TRUE(q.l.app.application.terminated()); // termination goes on in every case
        EXPECT_EQ(q.l.app.settings.string("TavoselaStartupWorkspaceView"), c.stored);
    }
}

TEST(Quit, WithoutAWebViewTheSaveCompletesAtOnce) {
    LaunchedApp l;
    bool completed = false;
    l.delegate().persistWebUiBeforeTermination(nullptr, [&] { completed = true; });
    EXPECT_TRUE(completed);
}

TEST(Quit, TheCleanUpClosesTheSplashAndRemovesTheRecording) {
    LaunchedApp l;
    l.launch();
    auto splash = l.splashWindow();
    ASSERT_TRUE(splash);
    const auto recording = l.app.home.root() / "comment.m4a";
    testing::writeText(recording, "audio");
    l.delegate().coach.moveCommentAudioURL = recording.string();
    l.delegate().terminationWorkspaceSaveCompleted = true;
    l.app.application.terminate();
    EXPECT_TRUE(l.app.application.terminated());
    EXPECT_TRUE(splash->isClosed());
    EXPECT_EQ(l.delegate().startupSplashWindow, nullptr);
    EXPECT_FALSE(std::filesystem::exists(recording));
    EXPECT_FALSE(l.delegate().coach.moveCommentAudioURL);
    EXPECT_TRUE(l.delegate().localServer->shutdownRequested);
}

TEST(Quit, PartialDatabaseCopiesOfAnEarlierRunGoAtStartAndOursAtQuit) {
    LaunchedApp l;
    const auto archives = l.app.home.dataHome() / "TavoMac" / "TavoDatabaseArchives";
    const auto left = archives / ".huge.tvb.0F8E2B1C-3D4A-4B5C-8D9E-A0B1C2D3E4F5.tmp";
    const auto kept = archives / "huge.tvb";
    testing::writeText(left, "partial");
    testing::writeText(kept, "TVB1");
    const auto old = std::filesystem::file_time_type::clock::now() - StalePartialFileAge - 5s;
    std::filesystem::last_write_time(left, old);
    l.launch();
    l.delegate().documents.persistedTvbQueue.waitUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(kept));

    // A copy in flight at quit: its partial file goes.
    const auto ours = archives / ".next.tvb.1F8E2B1C-3D4A-4B5C-8D9E-A0B1C2D3E4F5.tmp";
    const int fd = l.delegate().documents.tvbPartialCopies.create(ours);
    ASSERT_GE(fd, 0);
    l.delegate().terminationWorkspaceSaveCompleted = true;
    l.app.application.terminate();
    EXPECT_TRUE(l.app.application.terminated());
    EXPECT_FALSE(std::filesystem::exists(ours));
    EXPECT_TRUE(l.delegate().documents.tvbPartialCopies.cancelled());
    ::close(fd);
}

// ---- Closing the main window -------------------------------------------------------

TEST(MainWindowClose, ClosesAfterTheSaveOrTheTimeLimit) {
    struct Case {
        const char* label;
        std::optional<std::chrono::milliseconds> answerAfter;
        std::chrono::milliseconds closedAt;
    };
    const Case cases[] = {
        {"page answers after 1 s", 1000ms, 1120ms},
        {"page never answers", std::nullopt, 4120ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QuittingApp q;
        auto main = q.l.mainWindow();
        main->performClose();
        EXPECT_FALSE(main->isClosed());
        EXPECT_TRUE(q.l.delegate().mainCloseInProgress);
        if (c.answerAfter) {
            q.l.app.mainQueue.advance(*c.answerAfter);
            q.answer({true, "mediaView", {}});
        }
        const auto now = q.l.app.mainQueue.now();
        q.l.app.mainQueue.advance(c.closedAt - now - 1ms);
        EXPECT_FALSE(main->isClosed());
        q.l.app.mainQueue.advance(1ms);
        EXPECT_TRUE(main->isClosed());
        EXPECT_FALSE(q.l.delegate().mainCloseInProgress);
        // The save counts for the quit: no second save, and no more server restarts.
        EXPECT_TRUE(q.l.delegate().terminationWorkspaceSaveCompleted);
        q.l.app.application.terminate();
        EXPECT_TRUE(q.l.app.application.terminated());
        EXPECT_EQ(q.l.mainView()->asyncFunctionBodies().size(), 1u);
    }
}

TEST(MainWindowClose, ASecondClickClosesAtOnce) {
    QuittingApp q;
    auto main = q.l.mainWindow();
    main->performClose();
    EXPECT_FALSE(main->isClosed());
    main->performClose();
    EXPECT_TRUE(main->isClosed());
    EXPECT_EQ(q.l.mainView()->asyncFunctionBodies().size(), 1u);
}

TEST(MainWindowClose, ClosingTheMainWindowKeepsTheServerFromRestarting) {
    QuittingApp q;
    q.l.mainWindow()->performClose();
    q.l.app.mainQueue.advance(4200ms);
    ASSERT_TRUE(q.l.mainWindow()->isClosed());
    q.l.app.processes.processes[0]->end(1);
    q.l.app.mainQueue.runUntilIdle();
    q.l.app.mainQueue.advance(10s);
    EXPECT_EQ(q.l.app.processes.specs.size(), 1u);
}

} // namespace
} // namespace tavomac
