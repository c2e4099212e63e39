// The reply path, driven through headless web views as a page would drive it.
#include "app/bridge/page_call.h"
#include "app/documents/opening_books.h"
#include "app/tests/app_fixture.h"
#include "app/tests/page_replies.h"
#include "app/tests/pdf_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

namespace tavomac {
namespace {

using testing::HeadlessApp;

// The page call is guarded: `window.fn && window.fn(arg);` calls the page function only when the
// page defines it, so a page without that function evaluates the script without error.
TEST(PageCall, ScriptForm) {
    EXPECT_EQ(pageFunctionCallScript("receiveNativeSaveResult", "{\"ok\":true}"),
              "window.receiveNativeSaveResult && window.receiveNativeSaveResult({\"ok\":true});");
}

// A clipboard request from a second web view must be answered in that web view alone, with the
// exact script, and its registration must be cleared afterwards.
TEST(ReplyPath, PostedRequestIsAnsweredInTheRequestingWebViewWithTheExactScript) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto detached = app.makeWebView();
    app.delegate->webView = main;
    app.delegate->detachedBoardWebView = detached;
    // The text holds a double quote, a newline and a non-ASCII letter, so the expected script
    // checks that the quote and newline are escaped in the JSON while "é" passes through
    // unescaped.
    app.clipboard.setPlainText("1. e4 \"e5\"\nNf3 é");

    // The page of the detached board asks for the clipboard.
    ASSERT_TRUE(detached->postMessage("nativeWindow", {{"action", "readClipboard"}, {"requestId", "r7"}}));
    // Posting only queues the reply; nothing is evaluated until the main queue runs.
    EXPECT_TRUE(detached->evaluatedScripts().empty()); // answered in a later main-queue turn
    app.mainQueue.runUntilIdle();

    ASSERT_EQ(detached->evaluatedScripts().size(), 1u);
    // The keys come out in alphabetical order (error, ok, requestId, text), which is how
    // nlohmann::json orders object keys; a successful read carries an empty "error".
    EXPECT_EQ(detached->evaluatedScripts()[0],
              "window.receiveNativeClipboardResult && window.receiveNativeClipboardResult("
              "{\"error\":\"\",\"ok\":true,\"requestId\":\"r7\",\"text\":\"1. e4 \\\"e5\\\"\\nNf3 é\"});");
    EXPECT_TRUE(main->evaluatedScripts().empty());
    // Once the reply is delivered, the identifier no longer maps to a web view, so a later reply
    // with "r7" cannot reach the detached board.
    EXPECT_EQ(app.delegate->requestTargets.count("r7"), 0u);
}

// The first reply for an identifier uses up its registered target; a second reply with the same
// identifier finds no entry and falls back to the main web view.
TEST(ReplyPath, SecondReplyWithTheSameIdentifierGoesToTheMainWebView) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto detached = app.makeWebView();
    app.delegate->webView = main;
    // The saveText action is wired here without sending an answer, so the request stays registered
    // until the test replies by hand.
    app.wireUnansweredSaveText();
    detached->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "r7"}});
    EXPECT_EQ(app.delegate->requestTargets.count("r7"), 1u); // registered, unanswered

    // Both replies are sent before the queue runs; the first goes to the requester and the second,
    // with the target used up, goes to the main web view.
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

// An empty identifier is never registered, so a reply carrying "" is routed like one with no
// requestId: to the main web view, never to the sender.
TEST(ReplyPath, EmptyOrMissingIdentifierGoesToTheMainWebView) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto aux = app.makeWebView();
    app.delegate->webView = main;
    aux->postMessage("nativeWindow", {{"action", "x"}, {"requestId", ""}});
    EXPECT_TRUE(app.delegate->requestTargets.empty()); // "" is registered nowhere
    app.delegate->sendNativeReply("receiveNativeOpenResult", {{"requestId", ""}, {"ok", true}});
    // A reply without any requestId has no requester to look up, so it also goes to the main web
    // view, as the second script there.
    app.delegate->sendNativeReply("receiveNativeOpenAIResult", {{"speaking", true}});
    app.mainQueue.runUntilIdle();
    EXPECT_TRUE(aux->evaluatedScripts().empty());
    ASSERT_EQ(main->evaluatedScripts().size(), 2u);
    EXPECT_EQ(main->evaluatedScripts()[1],
              "window.receiveNativeOpenAIResult && window.receiveNativeOpenAIResult({\"speaking\":true});");
}

// A requester released before its reply is answered cannot be reached; its reply goes to the main
// web view, and the stale entry is still removed.
TEST(ReplyPath, ClosedRequesterFallsBackToTheMainWebView) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    app.wireUnansweredSaveText();
    {
        // The web view is created directly rather than through makeWebView and is wired by hand,
        // so only this scope and the registration refer to it.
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

// With no main web view and no registered requester, each reply route (sendNativeReply,
// sendOpenResult, replyClipboardText) drops the reply; the test only asserts that running the
// queue does not throw.
TEST(ReplyPath, NoTargetAtAllIsSilentlyLost) {
    HeadlessApp app;
    app.delegate->sendNativeReply("receiveNativeSaveResult", {{"requestId", "a"}, {"ok", true}});
    app.delegate->sendOpenResult("a", nlohmann::json::object());
    app.delegate->replyClipboardText("a");
    EXPECT_NO_THROW(app.mainQueue.runUntilIdle());
}

// Replies are repaired before sending: bytes that are not valid UTF-8 become U+FFFD, and NaN or
// infinity become null. Each repaired reply adds one log line, and a reply that needs no repair
// adds none.
TEST(ReplyPath, TextThatIsNotUtf8AndNonFiniteNumbersAreMendedAndLoggedOnce) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto aux = app.makeWebView();
    app.delegate->webView = main;
    app.wireUnansweredSaveText();
    aux->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "r1"}});
    // The log length is recorded here, so the count checked below covers only lines added by these
    // four replies.
    const auto logged = app.log.lines().size();

    // The requester's reply names its action; a reply without a remembered
    // request names its page function.
    app.delegate->sendNativeReply("receiveNativeSaveResult",
                                  {{"requestId", "r1"}, {"path", std::string("/t/\xe9" "chec.pgn")}});
    // NaN cannot be written as JSON; the reply still goes out with "score" set to null.
    app.delegate->sendNativeReply("receiveNativeOpenResult", {{"ok", true}, {"score", std::nan("")}});
    // Both the key and the value carry bad bytes: 0xFF alone, and 0xE9 followed by only one
    // continuation byte. This yields one U+FFFD in the key and two in the value.
    app.delegate->sendNativeReply("receiveNativeOpenResult",
                                  {{std::string("k\xff"), std::string("\xe9\x80")}, {"n", INFINITY}});
    // A clean reply is sent unchanged and logs nothing, which is why exactly three lines are
    // expected below.
    app.delegate->sendNativeReply("receiveNativeOpenResult", {{"ok", true}});
    app.mainQueue.runUntilIdle();

    EXPECT_EQ(aux->evaluatedScripts(),
              std::vector<std::string>{pageFunctionCallScript("receiveNativeSaveResult",
                                                              "{\"path\":\"/t/\uFFFDchec.pgn\",\"requestId\":\"r1\"}")});
    EXPECT_EQ(main->evaluatedScripts(),
              (std::vector<std::string>{
                  pageFunctionCallScript("receiveNativeOpenResult", "{\"ok\":true,\"score\":null}"),
                  // One replacement character for each byte.
                  pageFunctionCallScript("receiveNativeOpenResult", "{\"k\uFFFD\":\"\uFFFD\uFFFD\",\"n\":null}"),
                  pageFunctionCallScript("receiveNativeOpenResult", "{\"ok\":true}"),
              }));
    const auto lines = app.log.lines();
    ASSERT_EQ(lines.size(), logged + 3);
    // Because this reply reached a registered requester, its log line names the requesting action
    // as well as the page function.
    EXPECT_EQ(lines[logged], "TavoMac: the reply of \"saveText\" to receiveNativeSaveResult held text that is not "
                             "UTF-8; sent with U+FFFD for each invalid byte");
    EXPECT_EQ(lines[logged + 1], "TavoMac: the reply to receiveNativeOpenResult held a number that is not finite; "
                                 "sent with null for each such number");
    // When one reply needs both repairs, they are reported together in a single combined line
    // rather than two.
    EXPECT_EQ(lines[logged + 2], "TavoMac: the reply to receiveNativeOpenResult held text that is not UTF-8 and a "
                                 "number that is not finite; sent with U+FFFD for each invalid byte and null for "
                                 "each such number");
}

// Replies sent from a worker thread are queued onto the main queue in the order they were sent.
TEST(ReplyPath, RepliesFromOneThreadKeepTheirOrder) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    std::thread worker([&] {
        for (int i = 0; i < 20; ++i)
            app.delegate->sendNativeReply("receiveNativeOpenResult", {{"n", i}});
    });
    // Joining the worker before running the queue means all twenty replies are queued, so the
    // check is on order alone, not on timing.
    worker.join();
    app.mainQueue.runUntilIdle();
    auto scripts = main->evaluatedScripts();
    ASSERT_EQ(scripts.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(scripts[static_cast<std::size_t>(i)], pageFunctionCallScript("receiveNativeOpenResult",
                                                                               "{\"n\":" + std::to_string(i) + "}"));
}

// sendOpenResult delivers to the web view registered under the given identifier, and delivery
// waits for the main queue.
TEST(ReplyPath, SendOpenResultGoesToTheGivenRequesterLater) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto aux = app.makeWebView();
    app.delegate->webView = main;
    // A handler that does nothing leaves "p1" registered, so the later sendOpenResult still finds
    // aux as its target.
    app.delegate->actions.replace("pickEngine",
                                  BodyAndWebViewHandler([](const nlohmann::json&, const WebViewRef&) {}));
    aux->postMessage("nativeWindow", {{"action", "pickEngine"}, {"requestId", "p1"}});
    app.delegate->sendOpenResult("p1", {{"requestId", "p1"}, {"ok", true}});
    EXPECT_TRUE(aux->evaluatedScripts().empty());
    app.mainQueue.runUntilIdle();
    ASSERT_EQ(aux->evaluatedScripts().size(), 1u);
    EXPECT_EQ(aux->evaluatedScripts()[0],
              "window.receiveNativeOpenResult && window.receiveNativeOpenResult({\"ok\":true,\"requestId\":\"p1\"});");
    EXPECT_TRUE(main->evaluatedScripts().empty());
}

// sendSaveResult builds the body from four keys: error, ok, path and requestId. An empty or
// unregistered identifier falls back to the main web view, and text that is not UTF-8 is repaired
// rather than dropped.
TEST(ReplyPath, SaveResultCarriesItsFourKeysToTheRequesterLater) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto other = app.makeWebView();
    app.delegate->webView = main;
    app.wireUnansweredSaveText();
    other->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "s1"}});
    app.delegate->sendSaveResult("s1", true, "/x/é.pgn", "");
    // An empty identifier was never registered, so this reply goes to main.
    app.delegate->sendSaveResult("", false, "", "Export annulé.");
    app.delegate->sendSaveResult("s2", false, "", "\xff"); // not UTF-8: mended, still sent
    EXPECT_TRUE(other->evaluatedScripts().empty());
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(other->evaluatedScripts(),
              std::vector<std::string>{"window.receiveNativeSaveResult && window.receiveNativeSaveResult("
                                       "{\"error\":\"\",\"ok\":true,\"path\":\"/x/é.pgn\",\"requestId\":\"s1\"});"});
    EXPECT_EQ(main->evaluatedScripts(),
              (std::vector<std::string>{"window.receiveNativeSaveResult && window.receiveNativeSaveResult("
                                        "{\"error\":\"Export annulé.\",\"ok\":false,\"path\":\"\",\"requestId\":\"\"});",
                                        "window.receiveNativeSaveResult && window.receiveNativeSaveResult("
                                        "{\"error\":\"\uFFFD\",\"ok\":false,\"path\":\"\",\"requestId\":\"s2\"});"}));
}

// Work passed to performOnMain is queued behind replies already sent. A reply sent from inside
// that work is queued after any work queued before it ran.
TEST(PerformOnMain, RunsLaterAndInOrderAfterEarlierReplies) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    std::vector<std::string> order;
    main->setPage([&](const std::string& script) {
        // Every script begins with "window." (seven characters), so characters 7 to 11 give
        // "recei" and mark it as a reply.
        order.push_back(script.substr(7, 5)); // "receiveNative..." -> "recei"
        return platform::JavaScriptResult{};
    });
    app.delegate->sendNativeReply("receiveNativeOpenResult", {{"first", true}});
    bool ran = false;
    app.delegate->performOnMain([&](AppDelegate& self) {
        ran = true;
        order.push_back("work");
        // This reply is queued while the first work item runs, so it lands after "work2", which
        // was queued earlier.
        self.sendNativeReply("receiveNativeOpenResult", {{"third", true}});
    });
    EXPECT_FALSE(ran); // never synchronously, even on the main thread
    app.delegate->performOnMain([&](AppDelegate&) { order.push_back("work2"); });
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"recei", "work", "work2", "recei"}));
}

// The step receives the body's requestId only when it is a text; a number such as 5, or a missing
// key, gives the empty text. The steps run only when the main queue runs.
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

// hostWindow picks the window for a web view. Null means the main window. The spectator uses its
// kept window while one is set, and otherwise its own. Any other web view uses its own window, and
// one in no window falls back to the main window.
TEST(HostWindow, AuxiliaryWebViewsUseTheirKeptWindows) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto spectator = app.makeWebView();
    auto other = app.makeWebView();
    auto loose = platform::HeadlessWebView::create(); // in no window
    // Before a main window is set, the fallback is itself null.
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
    // loose has no window of its own, so the fallback applies.
    EXPECT_EQ(app.delegate->hostWindow(loose), main->window());
}

// The dispatcher answers only "nativeWindow" messages whose body is an object with a text action
// and a text requestId. All others are dropped without a reply or a registration.
TEST(Dispatcher, IgnoresOtherNamesBodiesAndActions) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    app.clipboard.setPlainText("x");
    // The delegate is registered under a second channel name too, to show that being registered is
    // not enough; the channel name must match.
    main->addScriptMessageHandler("otherChannel", app.delegate);
    main->postMessage("otherChannel", {{"action", "readClipboard"}, {"requestId", "a"}});
    // The action is a number here, so it counts as absent.
    main->postMessage("nativeWindow", {{"action", 3}, {"requestId", "b"}});
    main->postMessage("nativeWindow", nlohmann::json::object());
    main->postMessage("nativeWindow", nlohmann::json::array({1}));
    main->postMessage("nativeWindow", 12);
    main->postMessage("nativeWindow", {{"action", "readClipboard"}}); // no requestId: dropped
    app.mainQueue.runUntilIdle();
    EXPECT_TRUE(main->evaluatedScripts().empty());
    EXPECT_TRUE(app.delegate->requestTargets.empty());
}

// A registration persists until a later request with the same identifier replaces it. Requests
// whose action has no handler, an empty handler, or a handler that does not receive the web view
// register nothing.
TEST(Dispatcher, UnansweredRequestKeepsItsTargetUntilReplaced) {
    HeadlessApp app;
    app.wireUnansweredSaveText();
    auto a = app.makeWebView();
    auto b = app.makeWebView();
    a->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "x"}});
    app.mainQueue.runUntilIdle();
    ASSERT_EQ(app.delegate->requestTargets.count("x"), 1u);
    // The registration holds the web view weakly; lock() recovers it only while the web view is
    // alive.
    EXPECT_EQ(app.delegate->requestTargets.at("x").value.lock(), a);
    b->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "x"}});
    // The second request with "x" overwrites the first one's target rather than adding an entry.
    EXPECT_EQ(app.delegate->requestTargets.at("x").value.lock(), b);
    // An action without a row, or with an operation not wired, or one that
    // never answers its requester, keeps nothing.
    app.delegate->actions.replace("saveJpg", BodyAndWebViewHandler());
    for (const char* action : {"unknown", "saveJpg", "saveBoardOrientation"})
        a->postMessage("nativeWindow", {{"action", action}, {"requestId", std::string("y-") + action}});
    app.delegate->actions.replace("saveBoardOrientation", BodyHandler([](const nlohmann::json&) {}));
    a->postMessage("nativeWindow", {{"action", "saveBoardOrientation"}, {"requestId", "z"}});
    // Only "x" remains: none of the "y-" requests nor "z" was kept.
    EXPECT_EQ(app.delegate->requestTargets.size(), 1u);
}

// The version from an update manifest is used only when it is a text holding something other than
// whitespace. A whitespace-only text or a number falls back to the built-in version.
TEST(InstalledEngineVersion, BuiltInUnlessAValidUpdateNamesOne) {
    HeadlessApp app;
    EXPECT_EQ(app.delegate->installedEngineVersion(), "0.10.141");
    nlohmann::json version = " 0.11.2\n";
    app.delegate->engines.installedEngineUpdateManifestVersion = [&] { return std::optional<nlohmann::json>(version); };
    // The version is returned exactly as stored; surrounding spaces and the newline are not
    // trimmed.
    EXPECT_EQ(app.delegate->installedEngineVersion(), " 0.11.2\n"); // as stored, untrimmed
    version = " \n";
    EXPECT_EQ(app.delegate->installedEngineVersion(), "0.10.141");
    version = 12;
    EXPECT_EQ(app.delegate->installedEngineVersion(), "0.10.141");
}

// An empty clipboard is not an error: the reply has ok true and an empty text.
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

// ---- Names that are not UTF-8 ------------------------------------------------------
// A file system holds names of any bytes; the page reads UTF-8 only. Every
// reply that carries such a name still reaches the page, the name mended.

namespace fs = std::filesystem;
using nlohmann::json;

// "échec" with its "é" in Latin-1: one byte that begins no UTF-8 sequence.
const std::string OddStem = std::string("\xe9") + "chec";
// The same as the page receives it.
const std::string MendedStem = "\uFFFD" "chec";

// A fixture that sets up files whose names contain a byte invalid in UTF-8, posts requests as a
// page would, and reads back the page's reply.
struct OddNames : testing::RequestingPage {
    fs::path files = app.home.root() / "files";
    fs::path tacticsRoot = files / "Bases_Tactiques_TavoMac";

    // Two puzzle files in one subfolder, one with a valid name and one with the odd stem, so a
    // scan yields one name that needs repair and one that does not.
    void makeTacticsRoot() {
        testing::writeText(tacticsRoot / "mat" / "ok.pgn", "[PuzzleId \"a\"]\n\n1. e4 *\n");
        testing::writeText(tacticsRoot / "mat" / (OddStem + ".pgn"), "[PuzzleId \"b\"]\n\n1. d4 *\n");
    }
    // The posted body's one reply, parsed; null when there is none or more.
    json answer(const json& body) {
        // post returns the scripts that reached the page for this body.
        const auto scripts = post(body);
        EXPECT_EQ(scripts.size(), 1u) << body.dump();
        // Returning null when the count is not one lets callers test is_object() and skip their
        // checks; the EXPECT above has already reported the failure.
        return scripts.size() == 1 ? argumentOf(scripts[0]) : json();
    }
};

// Scanning the tactics folder answers every time, repairs the odd name, and stores the index in
// the settings cache.
TEST_F(OddNames, TacticsScansAnswerEveryTimeAndWriteTheirCache) {
    makeTacticsRoot();
    app.settings.setString("TavoMacLastTacticsDirectory", tacticsRoot.string());
    // The same scan is run twice, the second time under a new identifier.
    for (const char* id : {"s1", "s2"}) {
        SCOPED_TRACE(id);
        const json reply = answer({{"action", "scanTacticsFolder"}, {"requestId", id}});
        ASSERT_TRUE(reply.is_object());
        EXPECT_EQ(reply.value("requestId", ""), id);
        EXPECT_EQ(reply.value("ok", false), true);
        ASSERT_TRUE(reply.contains("entries"));
        std::vector<std::string> paths;
        for (const auto& entry : reply["entries"]) paths.push_back(entry.value("path", ""));
        // The paths are sorted first, so the check does not depend on the order the scan returns.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{"mat/ok.pgn", "mat/" + MendedStem + ".pgn"}));
    }
    // The cache was written, as the page received it.
    const auto cache = app.settings.data("TavoMacTacticsIndexCacheV1");
    ASSERT_TRUE(cache.has_value());
    // The cache holds the repaired name, not the raw byte.
    EXPECT_NE(std::string(cache->begin(), cache->end()).find(MendedStem), std::string::npos);
    EXPECT_EQ(app.settings.string("TavoMacTacticsIndexRootV1"), tacticsRoot.string());
    // The first reply was mended, with one log line naming the action; the
    // second came from the cache, already in the page's form.
    const auto lines = app.log.lines();
    // The log line appears once across both scans.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "TavoMac: the reply of \"scanTacticsFolder\" to receiveNativeTacticsResult held text that "
                         "is not UTF-8; sent with U+FFFD for each invalid byte"),
              1);
}

// Each case lays out files and scripts dialogs, then posts one request. It checks that a reply
// arrives with the right identifier and, where expected, carries the repaired name.
TEST_F(OddNames, EveryReplyThatCarriesANameIsSent) {
    struct Case {
        const char* label;
        // Lays out the files, scripts the dialogs and gives the request.
        std::function<json(OddNames&)> arrange;
        // Whether the reply carries the mended name (some leave such files out).
        bool carriesName;
    };
    // Builds a step that answers the next open panel with this one path, as if the user had picked
    // it.
    auto pick = [](const fs::path& item) {
        return [item](OddNames& t) { t.app.dialogs.answerOpenPanel(std::vector<std::string>{item.string()}); };
    };
    // A folder whose own name holds the odd byte, used by the cases that pick or create a folder.
    const fs::path oddFolder = files / OddStem;
    const Case cases[] = {
        {"openPgn",
         [&](OddNames& t) {
             testing::writeText(t.files / (OddStem + ".pgn"), "1. e4 *");
             pick(t.files / (OddStem + ".pgn"))(t);
             return json{{"action", "openPgn"}, {"requestId", "r"}};
         },
         true},
        {"openPgn of a database",
         [&](OddNames& t) {
             testing::writeText(t.files / (OddStem + ".tvb"), "TVB");
             pick(t.files / (OddStem + ".tvb"))(t);
             return json{{"action", "openPgn"}, {"requestId", "r"}};
         },
         true},
        {"openTvtTournament",
         [&](OddNames& t) {
             testing::writeText(t.files / (OddStem + ".tvt"), "TVT");
             pick(t.files / (OddStem + ".tvt"))(t);
             return json{{"action", "openTvtTournament"}, {"requestId", "r"}};
         },
         true},
        {"pickOpeningBook",
         [&](OddNames& t) {
             testing::writeText(t.files / (OddStem + ".bkl"), "BKL");
             pick(t.files / (OddStem + ".bkl"))(t);
             return json{{"action", "pickOpeningBook"}, {"requestId", "r"}};
         },
         true},
        {"listRecentOpeningBooks",
         [&](OddNames& t) {
             // The recent-books list is filled directly instead of through a dialog.
             addRecentOpeningBook(t.app.documentsContext(), (t.files / (OddStem + ".bkl")).string());
             return json{{"action", "listRecentOpeningBooks"}, {"requestId", "r"}};
         },
         true},
        {"saveText",
         [&](OddNames& t) {
             t.app.dialogs.answerSavePanel((t.files / (OddStem + ".txt")).string());
             return json{{"action", "saveText"}, {"requestId", "r"}, {"fileName", "a.txt"}, {"text", "t"}};
         },
         true},
        {"savePlayerPhotoFolder",
         [&](OddNames& t) {
             fs::create_directories(oddFolder);
             pick(oddFolder)(t);
             return json{{"action", "savePlayerPhotoFolder"},
                         {"requestId", "r"},
                         {"files", json::array({{{"fileName", "a.png"}, {"dataUrl", "data:image/png;base64,QUJD"}}})}};
         },
         true},
        {"pickTavoBookSource",
         [&](OddNames& t) {
             testing::writeText(oddFolder / "livre" / "informations.json", "{}");
             testing::writeText(oddFolder / "livre" / "contenu.html", "<p>x</p>");
             pick(oddFolder / "livre" / "contenu.html")(t);
             return json{{"action", "pickTavoBookSource"}, {"requestId", "r"}};
         },
         true},
        {"pickInteractivePdf",
         [&](OddNames& t) {
             // The two numeric arguments are passed through to the PDF fixture as given.
             testing::writeTextPdf(t.files / (OddStem + ".pdf"), 1, 2);
             pick(t.files / (OddStem + ".pdf"))(t);
             return json{{"action", "pickInteractivePdf"}, {"requestId", "r"}};
         },
         true},
        {"pickTacticsFolder",
         [&](OddNames& t) {
             t.makeTacticsRoot();
             pick(t.tacticsRoot)(t);
             return json{{"action", "pickTacticsFolder"}, {"requestId", "r"}};
         },
         true},
        {"scanTacticsFolder",
         [&](OddNames& t) {
             t.makeTacticsRoot();
             t.app.settings.setString("TavoMacLastTacticsDirectory", t.tacticsRoot.string());
             return json{{"action", "scanTacticsFolder"}, {"requestId", "r"}};
         },
         true},
        {"listStoredInteractivePdfs",
         [&](OddNames& t) {
             // The PDF is placed under the data home, so the listing finds a file with the odd
             // name.
             testing::writeTextPdf(t.app.home.dataHome() / "TavoMac" / "PDF vivants" / (OddStem + ".pdf"), 1, 2);
             return json{{"action", "listStoredInteractivePdfs"}, {"requestId", "r"}};
         },
         false},
        // The database archives live in the user's data folder, whose own
        // name may hold such a byte.
        {"rememberTvbDatabase",
         [&](OddNames& t) {
             ::setenv("XDG_DATA_HOME", (t.app.home.root() / OddStem).c_str(), 1);
             // Only the data home has the odd name here; the source database file itself has a
             // valid name.
             testing::writeText(t.files / "base.tvb", "TVB");
             return json{{"action", "rememberTvbDatabase"},
                         {"requestId", "r"},
                         {"databaseId", "db"},
                         {"sourcePath", (t.files / "base.tvb").string()}};
         },
         false},
        {"listRememberedTvbDatabases",
         [&](OddNames& t) {
             ::setenv("XDG_DATA_HOME", (t.app.home.root() / OddStem).c_str(), 1);
             return json{{"action", "listRememberedTvbDatabases"}, {"requestId", "r"}};
         },
         false},
        {"loadRememberedTvbDatabase",
         [&](OddNames& t) {
             ::setenv("XDG_DATA_HOME", (t.app.home.root() / OddStem).c_str(), 1);
             return json{{"action", "loadRememberedTvbDatabase"}, {"requestId", "r"}, {"databaseId", "db"}};
         },
         false},
    };
    // The fixture's data home is captured before any case changes XDG_DATA_HOME, so each iteration
    // and the final cleanup can restore it.
    const std::string dataHome = app.home.dataHome().string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        const json body = c.arrange(*this);
        const json reply = answer(body);
        // With no single reply, the failure was already recorded inside answer(), so the remaining
        // checks are skipped.
        if (!reply.is_object()) continue; // no reply: answer() said so
        EXPECT_EQ(reply.value("requestId", ""), "r");
        if (c.carriesName) {
            // For cases that carry the name, the whole serialized reply is searched, so the
            // repaired name may appear in any key.
            EXPECT_NE(reply.dump().find(MendedStem), std::string::npos) << reply.dump();
        }
    }
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
}

} // namespace
} // namespace tavomac
