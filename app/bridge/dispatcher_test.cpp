// The dispatcher's own decisions: who may use the channel, the store
// channel's refusals, and the request targets it keeps.
#include "app/bridge/page_call.h"
#include "app/platform/script_message_limits.h"
#include "app/tests/app_fixture.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

using testing::HeadlessApp;

// Each case starts a fresh app and posts a readClipboard request carrying a secret field from one
// frame and address. A heard request gets exactly one evaluated script, its reply, and no log
// line. A dropped one gets no script and one log line that starts with the drop prefix and holds
// neither the body nor the address's query.
TEST(DispatcherOrigin, OnlyTheTopFrameOfOurOwnPageIsHeard) {
    struct Case {
        const char* label;
        bool mainFrame;
        std::string frameURL; // "" for the page's own address
        bool heard;
    };
    const Case cases[] = {
        {"our page, top frame", true, "", true},
        {"our page, another path", true, "/aux?window=detached", true},
        {"a frame inside our page", false, "", false},
        {"another site in the top frame", true, "https://evil.example/?secret=1", false},
        {"another port on the loopback", true, "http://127.0.0.1:1/", false},
        {"a local file", true, "file:///tmp/x.html", false},
        {"no address", true, "about:blank", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HeadlessApp app;
        auto main = app.makeWebView();
        app.delegate->webView = main;
        const std::string origin = *localServerOrigin(app.delegate->localServer->port);
        // "" means the page's own address, a leading '/' is joined to the local server's origin
        // (so "/aux?window=detached" stays on our server), and any other text is used as it
        // stands.
        const std::string url = c.frameURL.empty()          ? app.pageURL()
                                : c.frameURL.front() == '/' ? origin + c.frameURL
                                                            : c.frameURL;
        const nlohmann::json body = {{"action", "readClipboard"}, {"requestId", "r1"}, {"secretField", "s3cr3t"}};
        main->postMessageFromFrame("nativeWindow", body, c.mainFrame, url);
        app.mainQueue.runUntilIdle();
        EXPECT_EQ(main->evaluatedScripts().size(), c.heard ? 1u : 0u);
        // Empty in both outcomes: a heard request's entry is taken by its reply, and a dropped
        // message never reaches rememberRequestTarget, because the origin gate runs first.
        EXPECT_EQ(app.delegate->requestTargets.empty(), true);
        const auto lines = app.log.lines();
        if (c.heard) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].find("s3cr3t"), std::string::npos) << "never the body";
            EXPECT_EQ(lines[0].find("secret=1"), std::string::npos) << "never the query";
            EXPECT_EQ(lines[0].rfind("TavoMac: script message dropped: ", 0), 0u);
        }
    }
}

// After the view loads another site, its messages carry that site as the frame address. The
// expected line shows pageOriginForLog giving scheme and host without the trailing slash.
TEST(DispatcherOrigin, APageThatNavigatedAwayIsNoLongerHeard) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    main->loadURL("https://elsewhere.example/");
    main->postMessage("nativeWindow", {{"action", "readClipboard"}, {"requestId", "r"}});
    app.mainQueue.runUntilIdle();
    EXPECT_TRUE(main->evaluatedScripts().empty());
    ASSERT_EQ(app.log.lines().size(), 1u);
    EXPECT_EQ(app.log.lines()[0],
              "TavoMac: script message dropped: top frame of https://elsewhere.example is not the local server's page");
}

// distributionChannel trims and lower-cases, so " APP-STORE \n" matches the store channel. A
// missing value or one that is not a text becomes "direct", and " \n" trims to an empty text; none
// of these refuse.
TEST(DispatcherStoreChannel, EngineActionsAreRefusedOnlyOnTheStoreChannel) {
    struct Case {
        const char* label;
        std::optional<nlohmann::json> channel;
        bool refused;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"direct", "direct", false},
        {"another value", "beta", false},
        {"not a text", 3, false},
        {"blank", " \n", false},
        {"store channel, capitals and blanks", " APP-STORE \n", true},
        {"store channel", "app-store", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HeadlessApp app;
        auto main = app.makeWebView();
        auto aux = app.makeWebView();
        app.delegate->webView = main;
        if (c.channel) app.bundle.properties["TavoMacDistributionChannel"] = *c.channel;
        int panels = 0, updates = 0;
        // Both handlers are replaced by counters that send nothing. When not refused, each action
        // reaches its handler and no script is evaluated anywhere.
        app.delegate->actions.replace("pickEngine", BodyAndWebViewHandler([&](const nlohmann::json&,
                                                                              const ActionWebView&) { ++panels; }));
        app.delegate->actions.replace("installEngineUpdate",
                                      BodyHandler([&](const nlohmann::json&) { ++updates; }));
        aux->postMessage("nativeWindow", {{"action", "pickEngine"}, {"requestId", "r1"}});
        aux->postMessage("nativeWindow", {{"action", "installEngineUpdate"}});
        app.mainQueue.runUntilIdle();
        EXPECT_EQ(panels, c.refused ? 0 : 1);
        EXPECT_EQ(updates, c.refused ? 0 : 1);
        if (!c.refused) {
            EXPECT_TRUE(aux->evaluatedScripts().empty());
            EXPECT_TRUE(main->evaluatedScripts().empty());
            continue;
        }
        // The refused pickEngine had "r1", so its sender was remembered and the refusal reaches
        // aux. Keys come out in alphabetical order because nlohmann::json's default object sorts
        // them.
        ASSERT_EQ(aux->evaluatedScripts().size(), 1u);
        EXPECT_EQ(aux->evaluatedScripts()[0],
                  "window.receiveNativeOpenResult && window.receiveNativeOpenResult({\"appStoreRestricted\":true,"
                  "\"error\":\"La version Mac App Store utilise uniquement le moteur Tavo intégré et signé.\","
                  "\"ok\":false,\"requestId\":\"r1\"});");
        // Without a requestId the refusal carries "" and goes to the main web view.
        ASSERT_EQ(main->evaluatedScripts().size(), 1u);
        // installEngineUpdate had no identifier and so was never remembered. replyTarget falls
        // back to the main web view even though aux sent it.
        EXPECT_EQ(main->evaluatedScripts()[0],
                  "window.receiveNativeUpdateResult && window.receiveNativeUpdateResult({\"appStoreRestricted\":true,"
                  "\"error\":\"Les mises à jour de Tavo Engine sont livrées avec les mises à jour du Mac App "
                  "Store.\",\"ok\":false,\"requestId\":\"\"});");
        // The only entry, "r1", was taken when its refusal was evaluated.
        EXPECT_TRUE(app.delegate->requestTargets.empty());
    }
}

// A number identifier and an empty one are both answered with "requestId":"". Neither is
// remembered, and both answers reach main, which also sent them.
TEST(DispatcherStoreChannel, RefusalEchoesATextIdentifierOnly) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    app.bundle.properties["TavoMacDistributionChannel"] = "app-store";
    main->postMessage("nativeWindow", {{"action", "pickEngine"}, {"requestId", 12}});
    main->postMessage("nativeWindow", {{"action", "pickEngine"}, {"requestId", ""}});
    app.mainQueue.runUntilIdle();
    ASSERT_EQ(main->evaluatedScripts().size(), 2u);
    for (const auto& script : main->evaluatedScripts())
        EXPECT_NE(script.find("\"requestId\":\"\""), std::string::npos) << script;
}

// "neverAnswered" has no row, so its identifier is never stored. readClipboard answers its
// requester, so "kept" is stored at once, before the queue runs. That is why both counts are
// checked before runUntilIdle.
TEST(DispatcherTargets, AnsweredRequestsLeaveNoEntry) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    main->postMessage("nativeWindow", {{"action", "neverAnswered"}, {"requestId", "old"}});
    main->postMessage("nativeWindow", {{"action", "readClipboard"}, {"requestId", "kept"}});
    EXPECT_EQ(app.delegate->requestTargets.count("old"), 0u);
    EXPECT_EQ(app.delegate->requestTargets.count("kept"), 1u);
    // The reply takes its entry.
    app.mainQueue.runUntilIdle();
    EXPECT_TRUE(app.delegate->requestTargets.empty());
    EXPECT_EQ(main->evaluatedScripts().size(), 1u);
}

// The first two requests come from `first` and the rest from `later`, 100000 in all. Only the
// newest stay: r98976 to r99999 are 1024 entries, the table's Capacity, so 98976 older ones were
// dropped.
TEST(DispatcherTargets, UnansweredRequestsStayBoundedOldestOut) {
    HeadlessApp app;
    app.wireUnansweredSaveText();
    auto first = app.makeWebView();
    auto later = app.makeWebView();
    app.delegate->webView = first;
    first->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "r0"}});
    first->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "r1"}});
    for (int n = 2; n < 100000; ++n)
        later->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", std::string("r").append(std::to_string(n))}});
    EXPECT_EQ(app.delegate->requestTargets.size(), RequestTargets::Capacity);
    EXPECT_EQ(app.delegate->requestTargets.count("r0"), 0u);
    EXPECT_EQ(app.delegate->requestTargets.count("r98975"), 0u);
    EXPECT_EQ(app.delegate->requestTargets.count("r98976"), 1u);
    EXPECT_EQ(app.delegate->requestTargets.count("r99999"), 1u);
    // A replaced entry counts as the newest: r98976 survives the next one.
    later->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "r98976"}});
    later->postMessage("nativeWindow", {{"action", "saveText"}, {"requestId", "r100000"}});
    EXPECT_EQ(app.delegate->requestTargets.count("r98976"), 1u);
    EXPECT_EQ(app.delegate->requestTargets.count("r98977"), 0u);
    // The answer to a dropped request goes to the main web view.
    app.delegate->sendNativeReply("receiveNativeSaveResult", {{"requestId", "r1"}, {"ok", true}});
    app.delegate->sendNativeReply("receiveNativeSaveResult", {{"requestId", "r99999"}, {"ok", true}});
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(first->evaluatedScripts().size(), 1u);
    EXPECT_EQ(later->evaluatedScripts().size(), 1u);
    // Logged, without identifiers, not once per request.
    std::size_t lines = 0;
    for (const auto& line : app.log.lines())
        if (line.find("waiting for an answer") != std::string::npos) {
            ++lines;
            EXPECT_EQ(line.find("r1"), std::string::npos);
        }
    EXPECT_GE(lines, 1u);
    EXPECT_LE(lines, 100u);
}

// The clipboard holds a secret text, so a body that got through would have it in an evaluated
// reply. Both bodies must be refused before any handler runs.
TEST(DispatcherLimits, OversizedOrDeepBodiesAreDroppedAndLoggedWithoutTheirBody) {
    HeadlessApp app;
    auto main = app.makeWebView();
    app.delegate->webView = main;
    app.clipboard.setPlainText("secret clipboard");
    nlohmann::json deep = {{"action", "readClipboard"}, {"requestId", "deep"}};
    nlohmann::json* inner = &deep;
    // The top object is one level and each pass adds one, so `deep` has 257 levels, one past the
    // bound.
    for (int level = 0; level < 256; ++level) {
        (*inner)["n"] = nlohmann::json::object();
        inner = &(*inner)["n"];
    }
    // The padding alone is MaximumScriptMessageBytes, so with the other fields the body is past
    // the size bound.
    const nlohmann::json large = {{"action", "readClipboard"}, {"requestId", "large"},
                                  {"padding", std::string(platform::MaximumScriptMessageBytes, 'x')}};
    for (const nlohmann::json* body : std::vector<const nlohmann::json*>{&deep, &large}) {
        main->postMessage("nativeWindow", *body);
        app.mainQueue.runUntilIdle();
    }
    EXPECT_TRUE(main->evaluatedScripts().empty());
    EXPECT_TRUE(app.delegate->requestTargets.empty());
    const auto lines = app.log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("nested deeper than 256 levels"), std::string::npos);
    EXPECT_NE(lines[1].find("larger than 192 MiB"), std::string::npos);
    // Lines this short show the 192 MiB padding and the deep body are not copied into the log.
    for (const auto& line : lines) EXPECT_LT(line.size(), 200u);
    // 256 levels in all is still accepted.
    nlohmann::json fits = {{"action", "readClipboard"}, {"requestId", "fits"}};
    inner = &fits;
    // 255 passes plus the top object make exactly 256 levels, the deepest body accepted.
    for (int level = 0; level < 255; ++level) {
        (*inner)["n"] = nlohmann::json::object();
        inner = &(*inner)["n"];
    }
    main->postMessage("nativeWindow", fits);
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(main->evaluatedScripts().size(), 1u);
}

// The test holds the view only through a weak pointer once the block ends. Only the queued step's
// capture keeps it alive until the queue runs it.
TEST(DispatcherTargets, RequestOnMainHoldsTheSenderUntilItsStepRuns) {
    HeadlessApp app;
    std::weak_ptr<platform::WebView> watched;
    std::string seenId;
    bool hadView = false;
    {
        auto view = platform::HeadlessWebView::create();
        watched = view;
        app.delegate->performRequestOnMain({{"requestId", "t1"}}, view,
                                           [&](const WebViewRef& webView, const std::string& id) {
                                               hadView = webView != nullptr;
                                               seenId = id;
                                           });
    }
    // Still alive here: the queued item holds the web view strongly, and the step has not run
    // because performRequestOnMain never runs it inside the call.
    EXPECT_FALSE(watched.expired());
    app.mainQueue.runUntilIdle();
    EXPECT_TRUE(hadView);
    EXPECT_EQ(seenId, "t1");
    // Once the item has run and been destroyed, nothing holds the view. The host releases senders
    // instead of keeping them.
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace tavomac
