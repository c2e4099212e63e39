// The reply path, driven through headless web views as a page would drive it.
#include "app/bridge/page_call.h"
#include "app/tests/app_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavomac {
namespace {

using testing::HeadlessApp;

TEST(PageCall, ScriptForm) {
    EXPECT_EQ(pageFunctionCallScript("receiveNativeSaveResult", "{\"ok\":true}"),
              "window.receiveNativeSaveResult && window.receiveNativeSaveResult({\"ok\":true});");
}

TEST(ReplyPath, PostedRequestIsAnsweredInTheRequestingWebViewWithTheExactScript) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto detached = app.makeWebView();
    app.delegate->webView = main;
    app.delegate->detachedBoardWebView = detached;
    app.clipboard.setPlainText("1. e4 \"e5\"\nNf3 é");

    // The page of the detached board asks for the clipboard.
    ASSERT_TRUE(detached->postMessage("nativeWindow", {{"action", "readClipboard"}, {"requestId", "r7"}}));
    EXPECT_TRUE(detached->evaluatedScripts().empty()); // answered in a later main-queue turn
    app.mainQueue.runUntilIdle();

    ASSERT_EQ(detached->evaluatedScripts().size(), 1u);
    EXPECT_EQ(detached->evaluatedScripts()[0],
              "window.receiveNativeClipboardResult && window.receiveNativeClipboardResult("
              "{\"error\":\"\",\"ok\":true,\"requestId\":\"r7\",\"text\":\"1. e4 \\\"e5\\\"\\nNf3 é\"});");
    EXPECT_TRUE(main->evaluatedScripts().empty());
    EXPECT_EQ(app.delegate->requestTargets.count("r7"), 0u);
}

TEST(ReplyPath, SecondReplyWithTheSameIdentifierGoesToTheMainWebView) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto detached = app.makeWebView();
    app.delegate->webView = main;
    app.wireUnansweredSaveText();
    detached->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "r7"}});
    EXPECT_EQ(app.delegate->requestTargets.count("r7"), 1u); // registered, unanswered

    app.delegate->sendNativeReply("receiveNativeSaveResult", {{"requestId", "r7"}, {"ok", true}});
    app.delegate->sendNativeReply("receiveNativeSaveResult", {{"requestId", "r7"}, {"ok", false}});
    app.mainQueue.runUntilIdle();
    ASSERT_EQ(detached->evaluatedScripts().size(), 1u);
    EXPECT_EQ(detached->evaluatedScripts()[0],
              "window.receiveNativeSaveResult && window.receiveNativeSaveResult({\"ok\":true,\"requestId\":\"r7\"});");
    ASSERT_EQ(main->evaluatedScripts().size(), 1u);
    EXPECT_EQ(main->evaluatedScripts()[0],
              "window.receiveNativeSaveResult && window.receiveNativeSaveResult({\"ok\":false,\"requestId\":\"r7\"});");
}

TEST(ReplyPath, EmptyOrMissingIdentifierGoesToTheMainWebView) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto aux = app.makeWebView();
    app.delegate->webView = main;
    aux->postMessage("nativeWindow", {{"action", "x"}, {"requestId", ""}});
    EXPECT_TRUE(app.delegate->requestTargets.empty()); // "" is registered nowhere
    app.delegate->sendNativeReply("receiveNativeOpenResult", {{"requestId", ""}, {"ok", true}});
    app.delegate->sendNativeReply("receiveNativeOpenAIResult", {{"speaking", true}});
    app.mainQueue.runUntilIdle();
    EXPECT_TRUE(aux->evaluatedScripts().empty());
    ASSERT_EQ(main->evaluatedScripts().size(), 2u);
    EXPECT_EQ(main->evaluatedScripts()[1],
              "window.receiveNativeOpenAIResult && window.receiveNativeOpenAIResult({\"speaking\":true});");
}

TEST(ReplyPath, ClosedRequesterFallsBackToTheMainWebView) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    app.wireUnansweredSaveText();
    {
        auto closing = platform::HeadlessWebView::create();
        closing->addScriptMessageHandler("nativeWindow", app.delegate);
        closing->loadURL(app.pageURL());
        closing->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "gone"}});
        EXPECT_EQ(app.delegate->requestTargets.count("gone"), 1u);
    } // the web view is released: the box holds it weakly
    app.delegate->sendNativeReply("receiveNativeSaveResult", {{"requestId", "gone"}, {"ok", true}});
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(main->evaluatedScripts().size(), 1u);
    EXPECT_TRUE(app.delegate->requestTargets.empty());
}

TEST(ReplyPath, NoTargetAtAllIsSilentlyLost) {
    HeadlessApp app;
    app.delegate->sendNativeReply("receiveNativeSaveResult", {{"requestId", "a"}, {"ok", true}});
    app.delegate->sendOpenResult("a", "{}");
    app.delegate->replyClipboardText("a");
    EXPECT_NO_THROW(app.mainQueue.runUntilIdle());
}

TEST(ReplyPath, UnserialisablePayloadsAreDropped) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    app.delegate->sendNativeReply("receiveNativeSaveResult", {{"ok", true}, {"score", std::nan("")}});
    app.delegate->sendNativeReply("receiveNativeSaveResult", {{"ok", true}, {"text", std::string("\xff\xfe")}});
    EXPECT_EQ(app.mainQueue.pendingCount(), 0u); // nothing even queued
    app.mainQueue.runUntilIdle();
    EXPECT_TRUE(main->evaluatedScripts().empty());
}

TEST(ReplyPath, RepliesFromOneThreadKeepTheirOrder) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i)
            app.delegate->sendNativeReply("receiveNativeOpenResult", {{"n", i}});
    });
    worker.join();
    app.mainQueue.runUntilIdle();
    auto scripts = main->evaluatedScripts();
    ASSERT_EQ(scripts.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(scripts[static_cast<std::size_t>(i)], pageFunctionCallScript("receiveNativeOpenResult",
                                                                               "{\"n\":" + std::to_string(i) + "}"));
}

TEST(ReplyPath, SendOpenResultUsesTheGivenJsonText) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto aux = app.makeWebView();
    app.delegate->webView = main;
    app.delegate->actions.replace("pickEngine",
                                  BodyAndWebViewHandler([](const nlohmann::json&, const WebViewRef&) {}));
    aux->postMessage("nativeWindow", {{"action", "pickEngine"}, {"requestId", "p1"}});
    app.delegate->sendOpenResult("p1", "{\"requestId\":\"p1\",\"ok\":true}");
    ASSERT_EQ(aux->evaluatedScripts().size(), 1u);
    EXPECT_EQ(aux->evaluatedScripts()[0],
              "window.receiveNativeOpenResult && window.receiveNativeOpenResult({\"requestId\":\"p1\",\"ok\":true});");
}

TEST(ReplyPath, SaveResultCarriesItsFourKeysToTheRequesterLater) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto other = app.makeWebView();
    app.delegate->webView = main;
    app.wireUnansweredSaveText();
    other->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "s1"}});
    app.delegate->sendSaveResult("s1", true, "/x/é.pgn", "");
    app.delegate->sendSaveResult("", false, "", "Export annulé.");
    app.delegate->sendSaveResult("s2", false, "", "\xff"); // not UTF-8: dropped
    EXPECT_TRUE(other->evaluatedScripts().empty());
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(other->evaluatedScripts(),
              std::vector<std::string>{"window.receiveNativeSaveResult && window.receiveNativeSaveResult("
                                       "{\"error\":\"\",\"ok\":true,\"path\":\"/x/é.pgn\",\"requestId\":\"s1\"});"});
    EXPECT_EQ(main->evaluatedScripts(),
              std::vector<std::string>{"window.receiveNativeSaveResult && window.receiveNativeSaveResult("
                                       "{\"error\":\"Export annulé.\",\"ok\":false,\"path\":\"\",\"requestId\":\"\"});"});
}

TEST(PerformOnMain, RunsLaterAndInOrderAfterEarlierReplies) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    std::vector<std::string> order;
    main->setPage([&](const std::string& script) {
        order.push_back(script.substr(7, 5)); // "receiveNative..." -> "recei"
        return platform::JavaScriptResult{};
    });
    app.delegate->sendNativeReply("receiveNativeOpenResult", {{"first", true}});
    bool ran = false;
    app.delegate->performOnMain([&](AppDelegate& self) {
        ran = true;
        order.push_back("work");
        self.sendNativeReply("receiveNativeOpenResult", {{"third", true}});
    });
    EXPECT_FALSE(ran); // never synchronously, even on the main thread
    app.delegate->performOnMain([&](AppDelegate&) { order.push_back("work2"); });
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"recei", "work", "work2", "recei"}));
}

TEST(PerformPanelActionOnMain, PassesTheTextIdentifierOrEmpty) {
    HeadlessApp app;
    std::vector<std::string> ids;
    auto step = [&](const std::string& id) { ids.push_back(id); };
    app.delegate->performPanelActionOnMain({{"requestId", "k1"}}, step);
    app.delegate->performPanelActionOnMain({{"requestId", 5}}, step);
    app.delegate->performPanelActionOnMain(nlohmann::json::object(), step);
    EXPECT_TRUE(ids.empty());
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(ids, (std::vector<std::string>{"k1", "", ""}));
}

TEST(HostWindow, AuxiliaryWebViewsUseTheirKeptWindows) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto spectator = app.makeWebView();
    auto other = app.makeWebView();
    auto loose = platform::HeadlessWebView::create(); // in no window
    EXPECT_EQ(app.delegate->hostWindow(nullptr), nullptr); // no main window yet
    app.delegate->window = main->window();
    app.delegate->webView = main;
    auto keptSpectatorWindow = platform::HeadlessWindow::create(app.mainQueue);
    app.delegate->spectatorWebView = spectator;
    app.delegate->spectatorWindow = keptSpectatorWindow;
    EXPECT_EQ(app.delegate->hostWindow(nullptr), main->window());
    EXPECT_EQ(app.delegate->hostWindow(spectator), keptSpectatorWindow);
    app.delegate->spectatorWindow = nullptr;
    EXPECT_EQ(app.delegate->hostWindow(spectator), spectator->window());
    EXPECT_EQ(app.delegate->hostWindow(other), other->window());
    EXPECT_EQ(app.delegate->hostWindow(loose), main->window());
}

TEST(Dispatcher, IgnoresOtherNamesBodiesAndActions) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    app.clipboard.setPlainText("x");
    main->addScriptMessageHandler("otherChannel", app.delegate);
    main->postMessage("otherChannel", {{"action", "readClipboard"}, {"requestId", "a"}});
    main->postMessage("nativeWindow", {{"action", 3}, {"requestId", "b"}});
    main->postMessage("nativeWindow", nlohmann::json::object());
    main->postMessage("nativeWindow", nlohmann::json::array({1}));
    main->postMessage("nativeWindow", 12);
    main->postMessage("nativeWindow", {{"action", "readClipboard"}}); // no requestId: dropped
    app.mainQueue.runUntilIdle();
    EXPECT_TRUE(main->evaluatedScripts().empty());
    EXPECT_TRUE(app.delegate->requestTargets.empty());
}

TEST(Dispatcher, UnansweredRequestKeepsItsTargetUntilReplaced) {
    HeadlessApp app;
    app.wireUnansweredSaveText();
    auto a = app.makeWebView();
    auto b = app.makeWebView();
    a->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "x"}});
    app.mainQueue.runUntilIdle();
    ASSERT_EQ(app.delegate->requestTargets.count("x"), 1u);
    EXPECT_EQ(app.delegate->requestTargets.at("x").value.lock(), a);
    b->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "x"}});
    EXPECT_EQ(app.delegate->requestTargets.at("x").value.lock(), b);
    // An action without a row, or with an operation not wired, or one that
    // never answers its requester, keeps nothing.
    app.delegate->actions.replace("saveJpg", BodyAndWebViewHandler());
    for (const char* action : {"unknown", "saveJpg", "saveBoardOrientation"})
        a->postMessage("nativeWindow", {{"action", action}, {"requestId", std::string("y-") + action}});
    app.delegate->actions.replace("saveBoardOrientation", BodyHandler([](const nlohmann::json&) {}));
    a->postMessage("nativeWindow", {{"action", "saveBoardOrientation"}, {"requestId", "z"}});
    EXPECT_EQ(app.delegate->requestTargets.size(), 1u);
}

TEST(InstalledEngineVersion, BuiltInUnlessAValidUpdateNamesOne) {
    HeadlessApp app;
    EXPECT_EQ(app.delegate->installedEngineVersion(), "0.10.141");
    nlohmann::json version = " 0.11.2\n";
    app.delegate->engines.installedEngineUpdateManifestVersion = [&] { return std::optional<nlohmann::json>(version); };
    EXPECT_EQ(app.delegate->installedEngineVersion(), " 0.11.2\n"); // as stored, untrimmed
    version = " \n";
    EXPECT_EQ(app.delegate->installedEngineVersion(), "0.10.141");
    version = 12;
    EXPECT_EQ(app.delegate->installedEngineVersion(), "0.10.141");
}

TEST(Clipboard, EmptyClipboardAnswersEmptyText) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    main->postMessage("nativeWindow", {{"action", "readClipboard"}, {"requestId", "c"}});
    app.mainQueue.runUntilIdle();
    ASSERT_EQ(main->evaluatedScripts().size(), 1u);
    EXPECT_EQ(main->evaluatedScripts()[0],
              "window.receiveNativeClipboardResult && window.receiveNativeClipboardResult("
              "{\"error\":\"\",\"ok\":true,\"requestId\":\"c\",\"text\":\"\"});");
}

} // namespace
} // namespace tavomac
