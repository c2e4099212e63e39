// "askAICoach" against the AI-service stand-in: the request it sends and the
// reading of every kind of reply.
#include "app/coach/coach_answers.h"
#include "app/coach/coach_instructions.h"
#include "app/coach/coach_test_support.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

using testing::CoachApp;
using testing::TestKey;
using Json = nlohmann::json;

// Builds an askAICoach message from the given fields, with q1 as the requestId unless the case
// sets its own; every expected reply below carries q1.
Json ask(Json fields) {
    fields["action"] = "askAICoach";
    if (!fields.contains("requestId")) fields["requestId"] = "q1";
    return fields;
}

// Rebuilds one input message in the shape the request body uses: a role and a content array
// holding one input_text part.
Json message(const std::string& role, const std::string& text) {
    return {{"role", role}, {"content", Json::array({{{"type", "input_text"}, {"text", text}}})}};
}

// The scripted reply puts a reasoning item with no text before the message, so the walk must pass
// it to reach output_text, and the answer comes back trimmed. The requested gpt-4o is not allowed,
// so the default model is sent, and the prompt is sent with its own blanks.
TEST(AskAICoach, SendsOnePostWithTheKeyTheModelAndTheInstructions) {
    CoachApp app;
    // The scripted service runs under Node.js; without it the test stops here.
    ASSERT_TRUE(app.service.started()) << "the stand-in needs Node.js (scripts/app-packages)";
    app.service.answer(Json::array({{{"json",
                                      {{"output",
                                        Json::array({{{"type", "reasoning"}, {"summary", Json::array()}},
                                                     {{"type", "message"},
                                                      {"content", Json::array({{{"type", "output_text"},
                                                                                {"text", "  Joue d4.\n"}}})}}})}}}}}));
    const auto reply = app.post(ask({{"prompt", " FEN: 8/8 \n"}, {"model", "gpt-4o"}, {"interfaceLanguage", "de"}}));
    EXPECT_EQ(reply, (Json{{"requestId", "q1"}, {"ok", true}, {"text", "Joue d4."}}));

    const auto requests = app.service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/v1/responses");
    // Header names are compared in lowercase, the form they have in the recorded requests.
    EXPECT_EQ(requests[0]["headers"]["authorization"], std::string("Bearer ") + TestKey);
    EXPECT_EQ(requests[0]["headers"]["content-type"], "application/json");
    // The coach sets only the authorization and content-type headers; this no-cache header is
    // expected on the wire for a request sent with ignoreCaches.
    EXPECT_EQ(requests[0]["headers"]["cache-control"], "no-cache");
    // Only the two languages are set: interfaceLanguage de also becomes the piece notation
    // language, and everything else stays at the coaching defaults.
    CoachInstructionChoice choice;
    choice.interfaceLanguage = "de";
    choice.pieceNotationLanguage = "de";
    const Json expected = {
        {"model", "gpt-5-mini"},
        {"max_output_tokens", 500},
        {"reasoning", {{"effort", "minimal"}}},
        {"text", {{"verbosity", "low"}}},
        {"input", Json::array({message("system", coachInstructions(choice)), message("user", " FEN: 8/8 \n")})},
    };
    // Compared as parsed JSON, so the order of keys in the sent text is not checked here.
    EXPECT_EQ(Json::parse(requests[0]["body"].get<std::string>()), expected);
    app.expectNoKeyAnywhere();
}

// Both the notation purpose and structured true are needed for the blocks format, 12000 tokens and
// medium effort; the reply's top-level output_text is taken as the answer.
TEST(AskAICoach, StructuredNotationAsksForTheBlocksSchema) {
    CoachApp app;
    ASSERT_TRUE(app.service.started());
    app.service.answer(Json::array({{{"json", {{"output_text", "{\"blocks\":[]}"}}}}}));
    const auto reply = app.post(ask({{"purpose", "tavolivre-notation"},
                                     {"structured", true},
                                     {"prompt", "{\"blocks\":[]}"},
                                     {"model", "gpt-5.1-mini"},
                                     {"notationStyle", "figurine"}}));
    EXPECT_EQ(reply["text"], "{\"blocks\":[]}");
    const auto body = Json::parse(app.service.requests()[0]["body"].get<std::string>());
    const Json stringType = {{"type", "string"}};
    const Json schema = {
        {"type", "object"},
        {"properties",
         {{"blocks",
           {{"type", "array"},
            {"items",
             {{"type", "object"},
              {"properties", {{"id", stringType}, {"text", stringType}}},
              {"required", {"id", "text"}},
              {"additionalProperties", false}}}}}}},
        {"required", {"blocks"}},
        {"additionalProperties", false},
    };
    // gpt-5.1-mini is on the allowed list, so it is sent as asked.
    EXPECT_EQ(body["model"], "gpt-5.1-mini");
    EXPECT_EQ(body["max_output_tokens"], 12000);
    EXPECT_EQ(body["reasoning"], (Json{{"effort", "medium"}}));
    EXPECT_EQ(body["text"], (Json{{"verbosity", "low"},
                                  {"format",
                                   {{"type", "json_schema"},
                                    {"name", "tavolivre_blocks"},
                                    {"strict", true},
                                    {"schema", schema}}}}));
    // The first input message holds the system instructions; only their closing sentence, expected
    // for notation, is checked.
    const std::string instructions = body["input"][0]["content"][0]["text"];
    EXPECT_TRUE(instructions.ends_with("never return a bracketed notation warning for a move that can be replayed "
                                       "from the supplied FEN."));
}

// Each case sends the same 20000-character prompt and checks how much of it reaches the service.
TEST(AskAICoach, PromptsAreCutToTheLimitOfTheirMode) {
    struct Case {
        const char* label;
        Json fields;
        std::size_t sentCharacters;
    };
    std::string prompt;
    for (int i = 0; i < 20000; ++i) prompt += "é"; // two bytes each: the cut counts characters
    const Case cases[] = {
        {"coaching", {{"prompt", prompt}}, 16000},
        {"translation", {{"purpose", "tavolivre-translation"}, {"prompt", prompt}}, 16000},
        {"notation", {{"purpose", "tavolivre-notation"}, {"prompt", prompt}}, 20000},
        // Coaching never asks for the structured answer.
        {"structured coaching", {{"prompt", prompt}, {"structured", true}}, 16000},
    };
    // One app serves all cases, so each case reads the latest recorded request.
    CoachApp app;
    ASSERT_TRUE(app.service.started());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A reply is scripted before every post, so each request gets its own answer.
        app.service.answer(Json::array({{{"json", {{"text", "ok"}}}}}));
        app.post(ask(c.fields));
        const auto body = Json::parse(app.service.requests().back()["body"].get<std::string>());
        // Bytes are twice the characters. Coaching and translation cut to 16000 characters, which
        // is 32000 bytes. The notation limit of 30000 leaves all 20000 characters, which is 40000
        // bytes.
        EXPECT_EQ(body["input"][1]["content"][0]["text"].get<std::string>().size(), 2 * c.sentCharacters);
        // Structured true on a coaching prompt is ignored: the budget stays 500 and no format is
        // asked for.
        if (std::string(c.label) == "structured coaching") {
            EXPECT_EQ(body["max_output_tokens"], 500);
            EXPECT_FALSE(body["text"].contains("format"));
        }
    }
}

// One scripted answer of the stand-in.
Json jsonAnswer(int status, Json body) { return {{"status", status}, {"json", std::move(body)}}; }
// A scripted reply whose body is raw text rather than JSON.
Json textAnswer(int status, const std::string& text) { return {{"status", status}, {"text", text}}; }
// An expected failure reply; the requestId is added by the loop below.
Json failure(const std::string& error) { return {{"ok", false}, {"error", error}}; }

TEST(AskAICoach, RepliesAreReadIntoAnswersOrFrenchErrors) {
    struct Case {
        const char* label;
        Json answer;
        Json reply; // without "requestId"
    };
    const std::string key = TestKey;
    const Json reasoningOnly = Json::array({{{"type", "reasoning"}, {"summary", Json::array()}}});
    // A partial text under content, found by the walk even though the reply says incomplete.
    const Json partial = Json::array({{{"content", Json::array({{{"text", "Joue Cf3"}}})}}});
    const Json cut = {{"reason", "max_output_tokens"}};
    // The key as an invalid-key message quotes it: its first 7 characters, five stars and its last
    // 4, then the whole key again. Scrubbing gives three stars for the first run, keeps the five,
    // gives three for the last run and three for the whole key: 11 stars, then ***.
    const std::string quoted =
        "Incorrect API key provided: " + key.substr(0, 7) + "*****" + key.substr(key.size() - 4) + ". Not " + key + ".";
    const Case cases[] = {
        {"interrupted without text",
         jsonAnswer(200, {{"status", "incomplete"}, {"incomplete_details", cut}, {"output", reasoningOnly}}),
         failure("La réponse du Coach IA a été interrompue avant le texte final (max_output_tokens). Réessaie une "
                 "fois.")},
        {"interrupted with a partial text",
         jsonAnswer(200, {{"status", "incomplete"}, {"incomplete_details", cut}, {"output", partial}}),
         {{"ok", true}, {"text", "Joue Cf3"}}},
        {"interrupted for no reason given", jsonAnswer(200, {{"status", "incomplete"}}),
         failure("La réponse du Coach IA a été interrompue avant le texte final (budget de réponse atteint). "
                 "Réessaie une fois.")},
        {"success without text", jsonAnswer(200, {{"output", Json::array()}}),
         failure("OpenAI a répondu correctement, mais sans texte final exploitable. Réessaie une fois.")},
        {"blank message of a 401", jsonAnswer(401, {{"error", {{"message", " \n"}}}}),
         failure("Erreur OpenAI (HTTP 401).")},
        {"the service's message, the key scrubbed", jsonAnswer(401, {{"error", {{"message", quoted}}}}),
         failure("Incorrect API key provided: ***********. Not ***.")},
        {"an array from a 500", jsonAnswer(500, Json::array({1, 2})), failure("Réponse illisible du Coach IA.")},
        {"text that is not JSON", textAnswer(200, "<html>"), failure("Réponse illisible du Coach IA.")},
        {"an empty body", textAnswer(502, ""), failure("Réponse illisible du Coach IA.")},
    };
    CoachApp app;
    ASSERT_TRUE(app.service.started());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The reply list holds one answer, used by the one request of this case.
        app.service.answer(Json::array({c.answer}));
        Json expected = c.reply;
        expected["requestId"] = "q1";
        EXPECT_EQ(app.post(ask({{"prompt", "Position"}})), expected);
    }
    // Runs once after all the cases, several of which had the service quote the key.
    app.expectNoKeyAnywhere();
}

// Nothing answers on the free loopback port, so the request fails before any HTTP status. The
// reply carries the unavailable prefix followed by a non-empty transport error.
TEST(AskAICoach, AClosedPortIsATransportError) {
    CoachApp app;
    app.bundle.properties[AIServiceAddressProperty] = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
    const auto reply = app.post(ask({{"prompt", "Position"}}));
    EXPECT_EQ(reply["ok"], false);
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with("Coach IA indisponible: ")) << reply;
    EXPECT_GT(reply["error"].get<std::string>().size(), std::string("Coach IA indisponible: ").size());
}

// The request as the client receives it, without a server.
TEST(AskAICoach, TimeoutsModesAndRefusals) {
    // These cases read the request that HeadlessApp's HTTP client records, without a scripted
    // service.
    struct Case {
        const char* label;
        Json fields;
        std::chrono::seconds timeout;
    };
    const Case cases[] = {
        {"coaching", {}, std::chrono::seconds(45)},
        {"translation", {{"purpose", "tavolivre-translation"}}, std::chrono::seconds(45)},
        {"structured translation", {{"purpose", "tavolivre-translation"}, {"structured", true}}, std::chrono::seconds(120)},
        {"notation", {{"purpose", "tavolivre-notation"}}, std::chrono::seconds(180)},
        {"structured notation", {{"purpose", "tavolivre-notation"}, {"structured", true}}, std::chrono::seconds(180)},
        {"structured as a text is not structured", {{"purpose", "tavolivre-translation"}, {"structured", "yes"}},
         std::chrono::seconds(45)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testing::HeadlessApp app;
        const std::string key = TestKey;
        // The key is put in the app's secrets for each case, so the lookup finds one and the
        // request goes out.
        app.secrets.add("com.tavosela.kestrum.openai", "api-key", {key.begin(), key.end()});
        Json fields = c.fields;
        fields["prompt"] = "Passage";
        app.delegate->handleScriptMessage({"nativeWindow", ask(fields), {}, true, app.pageURL()});
        // Running the main queue until idle lets the key lookup and the send finish before the
        // requests are read.
        app.mainQueue.runUntilIdle();
        ASSERT_EQ(app.http.requests().size(), 1u);
        const auto request = app.http.requests()[0];
        // 45 s for coaching and plain translation, 120 s for structured translation and 180 s for
        // notation either way; structured given as the text yes stays plain.
        EXPECT_EQ(request.timeout, c.timeout);
        // No address property is set, so the default address is used.
        EXPECT_EQ(request.url, "https://api.openai.com/v1/responses"); // the default address
        EXPECT_EQ(request.method, "POST");
        EXPECT_TRUE(request.ignoreCaches);
    }
}

// The key lookup comes before the prompt check: with no key, even a blank prompt gets the key
// message, and no case here sends anything.
TEST(AskAICoach, TheKeyIsTestedFirstThenThePrompt) {
    struct Case {
        const char* label;
        bool withKey;
        Json fields;
        const char* error;
    };
    const Case cases[] = {
        {"no key, blank prompt", false, {{"prompt", "  \n"}},
         "Ajoute d'abord ta clé OpenAI dans Fichier > Préférences > Analyse."},
        {"blank coaching prompt", true, {{"prompt", " \n "}}, "Aucune position à expliquer."},
        {"no prompt for a translation", true, {{"purpose", "tavolivre-translation"}}, "Aucun passage à traiter."},
        {"blank notation prompt", true, {{"purpose", "tavolivre-notation"}, {"prompt", "\n"}},
         "Aucun passage à traiter."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The flag chooses whether the app starts with a stored key.
        CoachApp app(c.withKey);
        EXPECT_EQ(app.post(ask(c.fields)), (Json{{"requestId", "q1"}, {"ok", false}, {"error", c.error}}));
        EXPECT_TRUE(app.service.requests().empty());
    }
}

// An http address to a host other than this machine is refused inside the send. Nothing is
// recorded, and the one reply joins the unavailable prefix to the refused-address text, since the
// refused response has no HTTP status.
TEST(AskAICoach, AnAddressThatMayNotReceiveTheKeyFailsWithoutSending) {
    testing::HeadlessApp app;
    const std::string key = TestKey;
    app.secrets.add("com.tavosela.kestrum.openai", "api-key", {key.begin(), key.end()});
    auto main = app.makeWebView();
    // Making it the delegate's main web view lets the reply be read back as a page call.
    app.delegate->webView = main;
    app.bundle.properties[AIServiceAddressProperty] = "http://api.example.com";
    main->postMessage("nativeWindow", ask({{"prompt", "Position"}}));
    app.mainQueue.runUntilIdle();
    EXPECT_TRUE(app.http.requests().empty());
    // Exactly one reply reaches the page function for the one message.
    const auto replies = testing::pageCalls(*main, OpenAIResultFunction);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["error"], "Coach IA indisponible: Adresse du service IA non autorisée.");
}

// The cases follow the walk's rules: names are tried in a fixed order, blank or non-string texts
// are skipped, arrays are read in order, and a bare string at the top gives nothing.
TEST(CollectResponseText, WalksDepthFirstInKeyOrder) {
    struct Case {
        const char* label;
        Json value;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"text before output_text", {{"text", " a "}, {"output_text", "b"}}, "a"},
        {"a blank text falls through", {{"text", " "}, {"output_text", "b"}}, "b"},
        {"a text that is an object falls through to output",
         {{"text", {{"format", "x"}}}, {"output", Json::array({{{"text", "c"}}})}}, "c"},
        {"output before content", {{"content", Json::array({{{"text", "d"}}})}, {"output", {{"text", "e"}}}}, "e"},
        {"arrays in order, first hit wins", Json::array({Json::array(), {{"text", "f"}}, {{"text", "g"}}}), "f"},
        {"nothing", {{"output", Json::array({{{"type", "reasoning"}}})}}, std::nullopt},
        {"a bare text is no answer", "h", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(collectResponseText(c.value), c.text);
    }
    // Nesting far past any real reply ends the walk instead of the stack.
    Json deep = {{"text", "deep"}};
    // Wraps an object that has a text in 10000 arrays; the walk stops after 256 levels and returns
    // nothing, even though the text is there.
    for (int i = 0; i < 10000; ++i) {
        Json wrapper = Json::array();
        wrapper.push_back(std::move(deep));
        deep = std::move(wrapper);
    }
    EXPECT_EQ(collectResponseText(deep), std::nullopt);
}

} // namespace
} // namespace tavomac
