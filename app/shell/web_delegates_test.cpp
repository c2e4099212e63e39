// The answers to the web engine: navigation policy, new windows, permissions,
// file inputs and script dialogs, raised as the engine raises them.
#include "app/platform/headless_dialogs.h"
#include "app/tests/launched_app.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

using namespace std::chrono_literals;
using platform::HeadlessWebView;
using platform::NavigationAction;
using platform::PermissionRequest;
using platform::RecordingOpener;
using testing::LaunchedApp;

std::shared_ptr<HeadlessWebView> headless(const WebViewRef& view) {
    return std::dynamic_pointer_cast<HeadlessWebView>(view);
}

struct Loaded {
    LaunchedApp l;
    Loaded() { l.launchAndLoad(); }
    AppDelegate& d() { return l.delegate(); }
    std::string origin() { return *localServerOrigin(d().localServer->port); }
    std::vector<RecordingOpener::Request> opened() { return l.app.opener.requests(); }
    // A detached board window with its page loaded.
    std::shared_ptr<HeadlessWebView> board() {
        d().showDetachedBoardWindow();
        auto view = headless(d().detachedBoardWebView);
        view->finishNavigation();
        l.app.mainQueue.runUntilIdle();
        return view;
    }
};

TEST(Permissions, OnlyOurOwnPageMayRecordAndEverythingElseIsDenied) {
    struct Case {
        std::string label;
        std::string page; // "" for our own page
        PermissionRequest request;
        bool granted;
    };
    using Kind = PermissionRequest::Kind;
    std::vector<Case> cases = {
        {"device list from our page", "", {Kind::DeviceList, -1}, true},
        {"device list from a file", "file:///tmp/page.html", {Kind::DeviceList, -1}, false},
        {"device list from localhost", "http://localhost:PORT/", {Kind::DeviceList, -1}, false},
        {"geolocation from our page", "", {Kind::Geolocation, -1}, false},
        {"notifications from our page", "", {Kind::Notifications, -1}, false},
        {"clipboard from our page", "", {Kind::Clipboard, -1}, false},
        {"pointer lock from our page", "", {Kind::PointerLock, -1}, false},
        {"media keys from our page", "", {Kind::MediaKeys, -1}, false},
        {"storage access from our page", "", {Kind::StorageAccess, -1}, false},
        {"anything else from our page", "", {Kind::Other, -1}, false},
    };
    // Every capture type (camera 0, microphone 1, both 2, screen 3) from our
    // page and from the pages that only look local: only our page records,
    // and never the screen.
    const std::pair<const char*, std::string> pages[] = {
        {"our page", ""},
        {"[::1]", "http://[::1]:PORT/"},
        {"localhost", "http://localhost:PORT/"},
        {"another port", "http://127.0.0.1:1/"},
        {"a file", "file:///tmp/page.html"},
        {"a user-info trick", "http://127.0.0.1:PORT@elsewhere.example/"},
    };
    for (const auto& [name, page] : pages)
        for (int type = 0; type <= 3; ++type)
            cases.push_back({"capture type " + std::to_string(type) + " from " + name, page,
                             {Kind::MediaCapture, type}, page.empty() && type <= 2});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Loaded p;
        auto view = p.l.mainView();
        if (!c.page.empty()) {
            std::string page = c.page;
            if (auto at = page.find("PORT"); at != std::string::npos) page.replace(at, 4, p.d().localServer->port);
            view->loadURL(page);
        }
        int answers = 0;
        bool granted = !c.granted;
        ASSERT_TRUE(view->requestPermission(c.request, [&](bool answer) {
            ++answers;
            granted = answer;
        }));
        EXPECT_EQ(answers, 1); // at once, without a question
        EXPECT_EQ(granted, c.granted);
        EXPECT_TRUE(p.l.app.dialogs.shownAlerts().empty());
    }
}

TEST(NewWindows, WebLinksOpenInTheDefaultBrowserAndNothingElseOpens) {
    struct Case {
        const char* label;
        platform::NewWindowRequest request;
        bool opened;
        bool logged;
    };
    const std::string link = "https://example.org/a%20b;c=$(touch%20x)?q=1 2";
    const Case cases[] = {
        {"https with a blank target", {link, false}, true, false},
        {"http", {"http://example.org/", false}, true, false},
        {"capital scheme", {"HTTPS://example.org/", false}, true, false},
        {"a file the page chose", {"file:///usr/bin/xterm", false}, false, true},
        {"mailto", {"mailto:someone@example.org", false}, false, false},
        {"javascript", {"javascript:alert(1)", false}, false, false},
        {"no address", {"", false}, false, false},
        {"a frame of the page is the target", {"https://example.org/", true}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Loaded p;
        const auto before = p.l.mainView()->url();
        ASSERT_TRUE(p.l.mainView()->requestNewWindow(c.request));
        // Handed over one turn later, never inside the engine's call.
        EXPECT_TRUE(p.opened().empty());
        p.l.app.mainQueue.runUntilIdle();
        const std::vector<RecordingOpener::Request> expected =
            c.opened ? std::vector<RecordingOpener::Request>{{RecordingOpener::Kind::OpenURI, c.request.url}}
                     : std::vector<RecordingOpener::Request>{};
        EXPECT_EQ(p.opened(), expected);
        EXPECT_EQ(p.l.app.log.lines().size() > 0 && p.l.app.log.lines().back().find("local file") != std::string::npos,
                  c.logged);
        // No window and no new page.
        EXPECT_EQ(p.l.app.application.webViews().size(), 1u);
        EXPECT_EQ(p.l.mainView()->url(), before);
    }
}

TEST(Navigation, TheTopFrameStaysOnOurServerAndLinksTheUserFollowsOpenElsewhere) {
    struct Case {
        const char* label;
        std::string url; // PORT is our port
        bool mainFrame;
        bool gesture;
        bool allowed;
        bool opened;
    };
    const Case cases[] = {
        {"our page", "http://127.0.0.1:PORT/", true, false, true, false},
        {"our page with a path and query", "http://127.0.0.1:PORT/lessons/?window=board&x=1", true, false, true, false},
        {"about:blank", "about:blank", true, false, true, false},
        {"user information before another host", "http://127.0.0.1:PORT@elsewhere.example/", true, false, false, false},
        {"another port", "http://127.0.0.1:1/", true, false, false, false},
        {"localhost", "http://localhost:PORT/", true, false, false, false},
        {"https followed by the user", "https://example.org/page", true, true, false, true},
        {"https jumped to by a script", "https://example.org/page", true, false, false, false},
        {"http followed by the user", "http://example.org/", true, true, false, true},
        {"mailto followed by the user", "mailto:someone@example.org", true, true, false, true},
        {"a file", "file:///etc/passwd", true, true, false, false},
        {"javascript", "javascript:alert(1)", true, true, false, false},
        {"another scheme", "ftp://example.org/", true, true, false, false},
        {"a frame inside the page", "https://example.org/embed", false, false, true, false},
        {"a frame with a file", "file:///etc/passwd", false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Loaded p;
        std::string url = c.url;
        if (auto at = url.find("PORT"); at != std::string::npos) url.replace(at, 4, p.d().localServer->port);
        const auto before = p.l.mainView()->url();
        const std::size_t logged = p.l.app.log.lines().size();
        EXPECT_EQ(p.l.mainView()->requestNavigation(NavigationAction{url, c.mainFrame, c.gesture}), c.allowed);
        p.l.app.mainQueue.runUntilIdle();
        const std::vector<RecordingOpener::Request> expected =
            c.opened ? std::vector<RecordingOpener::Request>{{RecordingOpener::Kind::OpenURI, url}}
                     : std::vector<RecordingOpener::Request>{};
        EXPECT_EQ(p.opened(), expected);
        // Refusals that open nothing are logged by origin, without the path.
        const bool refusedQuietly = !c.allowed && !c.opened;
        EXPECT_EQ(p.l.app.log.lines().size() > logged, refusedQuietly);
        if (refusedQuietly) {
            EXPECT_EQ(p.l.app.log.lines().back().find("passwd"), std::string::npos);
        }
        if (!c.allowed) {
            EXPECT_EQ(p.l.mainView()->url(), before);
        }
    }
}

TEST(ScriptDialogs, AlertsGoOnTheMainWindowAndConfirmAnswersWithTheButton) {
    Loaded p;
    auto board = p.board();
    int alerted = 0;
    ASSERT_TRUE(board->requestAlert("Partie terminée", [&] { ++alerted; }));
    EXPECT_EQ(alerted, 0);
    p.l.app.mainQueue.runUntilIdle();
    EXPECT_EQ(alerted, 1);
    auto shown = p.l.app.dialogs.shownAlerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].host, p.d().window); // the board's alert is on the main window
    EXPECT_TRUE(shown[0].sheet);
    EXPECT_EQ(shown[0].spec.messageText, "TavoSela");
    EXPECT_EQ(shown[0].spec.informativeText, "Partie terminée");
    EXPECT_EQ(shown[0].spec.style, platform::AlertStyle::Informational);
    EXPECT_TRUE(shown[0].spec.buttons.empty());

    struct Case {
        const char* label;
        int button;
        bool confirmed;
    };
    for (const Case c : {Case{"OK", 0, true}, Case{"Annuler", 1, false}, Case{"closed otherwise", -1, false}}) {
        SCOPED_TRACE(c.label);
        p.l.app.dialogs.answerAlert({c.button, {}});
        std::vector<bool> answers;
        ASSERT_TRUE(board->requestConfirm("Abandonner ?", [&](bool confirmed) { answers.push_back(confirmed); }));
        p.l.app.mainQueue.runUntilIdle();
        EXPECT_EQ(answers, std::vector<bool>{c.confirmed});
        const auto last = p.l.app.dialogs.shownAlerts().back();
        EXPECT_EQ(last.host, p.d().detachedBoardWindow); // confirm: the sender's own window
        EXPECT_EQ(last.spec.buttons, (std::vector<std::string>{"OK", "Annuler"}));
        EXPECT_EQ(last.spec.informativeText, "Abandonner ?");
    }
}

TEST(ScriptDialogs, APromptAnswersItsFieldOnOKAndNothingOtherwise) {
    struct Case {
        const char* label;
        std::string defaultText;
        std::optional<platform::AlertResponse> answer; // nothing: the field keeps its text
        std::optional<std::string> expected;
    };
    using Accessory = platform::AlertAccessory;
    auto field = [](const std::string& text) {
        Accessory typed;
        typed.text = text;
        return typed;
    };
    const Case cases[] = {
        {"OK keeps the default", "Partie 1", platform::AlertResponse{0, {}}, "Partie 1"},
        {"OK with typed text", "Partie 1", platform::AlertResponse{0, {field("Finale")}},
         "Finale"},
        {"OK with an emptied field", "Partie 1", platform::AlertResponse{0, {field("")}},
         ""},
        {"no default, OK", "", platform::AlertResponse{0, {}}, ""},
        {"Annuler", "Partie 1", platform::AlertResponse{1, {}}, std::nullopt},
        {"closed otherwise", "", platform::AlertResponse{-1, {}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Loaded p;
        auto view = p.l.mainView();
        if (c.answer) p.l.app.dialogs.answerAlert(*c.answer);
        std::vector<std::optional<std::string>> answers;
        ASSERT_TRUE(view->requestPrompt("Nom ?", c.defaultText, [&](std::optional<std::string> text) {
            answers.push_back(std::move(text));
        }));
        p.l.app.mainQueue.runUntilIdle();
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0], c.expected);
        const auto shown = p.l.app.dialogs.shownAlerts();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].host, p.d().window);
        EXPECT_EQ(shown[0].spec.informativeText, "Nom ?");
        EXPECT_EQ(shown[0].spec.buttons, (std::vector<std::string>{"OK", "Annuler"}));
        ASSERT_EQ(shown[0].spec.accessories.size(), 1u);
        EXPECT_EQ(shown[0].spec.accessories[0].kind, Accessory::Kind::TextField);
        EXPECT_EQ(shown[0].spec.accessories[0].text, c.defaultText);
        EXPECT_EQ(shown[0].spec.accessories[0].width, 360);
        EXPECT_EQ(shown[0].spec.accessories[0].height, 24);
        EXPECT_TRUE(p.l.mainWindow()->isKeyWindow());
    }
}

TEST(ScriptDialogs, APromptWithNoWindowToShowItOnAnswersNothingAtOnce) {
    Loaded p;
    p.d().window.reset();
    auto loose = HeadlessWebView::create();
    loose->setUIDelegate(p.l.app.delegate);
    std::vector<std::optional<std::string>> answers;
    ASSERT_TRUE(loose->requestPrompt("Nom ?", "x", [&](std::optional<std::string> text) { answers.push_back(text); }));
    EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_TRUE(p.l.app.dialogs.shownAlerts().empty());
}

TEST(FileInputs, AFreeStandingPanelOfFilesAnswersThePathsOrACancel) {
    Loaded p;
    auto view = p.l.mainView();
    p.l.app.dialogs.answerOpenPanel(std::vector<std::string>{"/tmp/a.pgn", "/tmp/b.pgn"});
    p.l.app.dialogs.answerOpenPanel(std::nullopt);
    p.l.app.dialogs.answerOpenPanel(std::vector<std::string>{});
    std::vector<std::optional<std::vector<std::string>>> answers;
    auto record = [&](std::optional<std::vector<std::string>> paths) { answers.push_back(std::move(paths)); };
    ASSERT_TRUE(view->requestOpenPanel({true, false}, record));
    ASSERT_TRUE(view->requestOpenPanel({false, true}, record));
    ASSERT_TRUE(view->requestOpenPanel({false, false}, record));
    p.l.app.mainQueue.runUntilIdle();
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[0], (std::vector<std::string>{"/tmp/a.pgn", "/tmp/b.pgn"}));
    EXPECT_EQ(answers[1], std::nullopt);
    EXPECT_EQ(answers[2], std::nullopt); // an empty choice is a cancel
    const auto panels = p.l.app.dialogs.shownOpenPanels();
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_TRUE(panels[0].canChooseFiles);
    EXPECT_TRUE(panels[0].allowsMultipleSelection);
    EXPECT_FALSE(panels[0].canChooseDirectories);
    EXPECT_TRUE(panels[1].canChooseDirectories);
    EXPECT_FALSE(panels[1].allowsMultipleSelection);
    for (const auto& host : p.l.app.dialogs.panelHosts()) EXPECT_EQ(host, nullptr); // not a sheet
}

} // namespace
} // namespace tavomac
