// A request as its handler reads it: typed fields, the identifier and the
// choice of the web view that receives the reply.
#include "app/bridge/request.h"

#include "app/tests/app_fixture.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

using testing::HeadlessApp;

// Each typed reader gives nothing when the member has another JSON type, and the Or forms then
// give their fallback: a number is never read as a boolean or a text, nor a text as a number.
TEST(Request, FieldsOfTheWrongTypeCountAsAbsent) {
    const nlohmann::json body = {{"text", 5},          {"number", "5"}, {"flag", 1},
                                 {"name", "Tal"},      {"count", 7.9},  {"on", false},
                                 {"big", 1e30},        {"list", {1, 2}}};
    const Request request(body, nullptr);
    EXPECT_EQ(request.string("text"), std::nullopt);
    EXPECT_EQ(request.stringOr("text", "fallback"), "fallback");
    EXPECT_EQ(request.string("name"), "Tal");
    EXPECT_EQ(request.integer("number"), std::nullopt);
    // A real number is read as an integer by dropping its fraction, so 7.9 gives 7.
    EXPECT_EQ(request.integer("count"), 7);
    EXPECT_EQ(request.boolean("flag"), std::nullopt);
    EXPECT_EQ(request.booleanOr("flag", true), true);
    EXPECT_EQ(request.boolean("on"), false);
    EXPECT_EQ(request.string("missing"), std::nullopt);
    EXPECT_EQ(request.member("missing"), nullptr);
    ASSERT_NE(request.member("list"), nullptr);
    EXPECT_TRUE(request.member("list")->is_array());
}

TEST(Request, IntegersAreHeldWithinTheirBounds) {
    const nlohmann::json body = {{"low", -40}, {"high", 1e30}, {"inside", 12.7}, {"text", "12"}};
    const Request request(body, nullptr);
    struct Case {
        const char* key;
        std::int64_t expected;
    };
    // integerIn(key, 30, 8, 72) clamps to 8..72 and falls back to 30 when the member is absent or
    // not a number: -40 gives 8, 1e30 gives 72, 12.7 gives 12, and the text "12" gives 30.
    for (const Case& c : {Case{"low", 8}, Case{"high", 72}, Case{"inside", 12}, Case{"text", 30}, Case{"missing", 30}}) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(request.integerIn(c.key, 30, 8, 72), c.expected);
    }
}

TEST(Request, IdentifierIsATextOrNothing) {
    struct Case {
        const char* label;
        nlohmann::json body;
        std::optional<std::string> id;
    };
    // An empty text is still an identifier, while a body that is not an object has none; idOrEmpty
    // turns none into an empty text.
    const Case cases[] = {
        {"text", {{"requestId", "r1"}}, "r1"},
        {"empty text", {{"requestId", ""}}, ""},
        {"number", {{"requestId", 7}}, std::nullopt},
        {"missing", {{"action", "x"}}, std::nullopt},
        {"body not an object", "readClipboard", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Request request(c.body, nullptr);
        EXPECT_EQ(request.id(), c.id);
        EXPECT_EQ(request.idOrEmpty(), c.id.value_or(""));
    }
}

TEST(Request, ReplyGoesToTheSenderElseTheMainWebViewElseNowhere) {
    HeadlessApp app;
    auto main = app.makeWebView();
    auto sender = app.makeWebView();
    app.delegate->webView = main;
    // The sender is remembered under r1, so r1's reply goes back to it while r2, which nobody
    // remembered, falls back to the main web view.
    app.delegate->requestTargets.remember("r1", WeakWebViewBox{sender});

    const nlohmann::json remembered = {{"requestId", "r1"}};
    Request(remembered, sender, app.delegate.get()).reply("receiveNativeSaveResult", {{"requestId", "r1"}, {"ok", true}});
    const nlohmann::json unknown = {{"requestId", "r2"}};
    Request(unknown, sender, app.delegate.get()).reply("receiveNativeSaveResult", {{"requestId", "r2"}, {"ok", false}});
    // Replies are evaluated on the main queue, so nothing reaches either web view before this run.
    app.mainQueue.runUntilIdle();
    ASSERT_EQ(sender->evaluatedScripts().size(), 1u);
    // The payload's keys come out sorted, ok before requestId, as nlohmann::json objects keep
    // them.
    EXPECT_EQ(sender->evaluatedScripts()[0],
              "window.receiveNativeSaveResult && window.receiveNativeSaveResult({\"ok\":true,\"requestId\":\"r1\"});");
    ASSERT_EQ(main->evaluatedScripts().size(), 1u);
    EXPECT_EQ(main->evaluatedScripts()[0],
              "window.receiveNativeSaveResult && window.receiveNativeSaveResult({\"ok\":false,\"requestId\":\"r2\"});");
    // Replying took the r1 entry out of the table.
    EXPECT_TRUE(app.delegate->requestTargets.empty());

    // Without a main web view, a reply nobody is waiting for is dropped.
    app.delegate->webView = nullptr;
    EXPECT_EQ(app.delegate->replyTarget(std::string("r3")), nullptr);
    EXPECT_EQ(app.delegate->replyTarget(std::nullopt), nullptr);
    app.delegate->requestTargets.remember("r4", WeakWebViewBox{sender});
    // replyTarget takes the entry it answers from, so r4 is gone afterwards.
    EXPECT_EQ(app.delegate->replyTarget(std::string("r4")), sender);
    EXPECT_EQ(app.delegate->requestTargets.count("r4"), 0u);

    // A request without a way back sends nothing.
    Request(unknown, sender).reply("receiveNativeSaveResult", {{"requestId", "r2"}});
    // The request just built had no delegate, so its reply sent nothing: with the main web view
    // restored and the queue run, main still holds its one earlier script.
    app.delegate->webView = main;
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(main->evaluatedScripts().size(), 1u);
}

} // namespace
} // namespace tavomac
