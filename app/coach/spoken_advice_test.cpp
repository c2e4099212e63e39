// Spoken advice: the spoken text, the speech attempts against the AI-service
// stand-in, their diagnostics, and playback by the real player on its silent
// sink.
#include "app/coach/spoken_advice.h"
#include "app/coach/coach_test_support.h"
#include "app/platform/base64.h"
#include "app/tests/test_audio.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

using testing::CoachApp;
using Json = nlohmann::json;

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* VoiceInstructions =
    "Parle en français naturel, avec une voix chaleureuse de coach d'échecs. Adopte un débit calme et légèrement "
    "lent, avec de petites pauses, sans être théâtral.";
constexpr const char* ProjectText =
    "La clé OpenAI fonctionne, mais ce projet n'autorise aucun modèle vocal. Active un modèle Speech dans les "
    "limites du projet OpenAI, puis réessaie. Le conseil écrit reste disponible.";

// Each row feeds `spokenAdviceText` an advice and a FEN and expects the spoken text. Captures
// become "prend", a bare file capture such as "ed5" still gives "pion e prend d 5", and castling
// is read in upper or lower case, with zeros, en dashes or non-breaking hyphens. A bare square is
// named by the piece standing on it in the FEN, or by "case" when the square is empty or the
// placement is unusable.
TEST(SpokenAdviceText, MovesAndSquaresAreWrittenOut) {
    struct Case {
        const char* advice;
        const char* fen;
        const char* spoken;
    };
    const Case cases[] = {
        {"Joue Cxd5 puis O-O.", "", "Joue cavalier prend d 5 puis petit roque."},
        {"exd5", "", "pion e prend d 5"},
        {"ed5", "", "pion e prend d 5"},
        {"Fb5", "", "fou b 5"},
        {"Rxe2", "", "roi prend e 2"},
        {"Nf3 et Qxd8", "", "cavalier f 3 et dame prend d 8"},
        {"Pousse e2", StartFen, "Pousse pion e 2"},
        {"la case e4", StartFen, "la case e 4"},
        {"Contrôle d5", "8/8/8/3p4/8/8/8/8 w - - 0 1", "Contrôle case d 5"},
        {"o-o-o puis 0–0", "", "grand roque puis petit roque"},
        {"O‑O‑O", "", "grand roque"},
        {"Vise e4 et g8", StartFen, "Vise case e 4 et cavalier g 8"},
        {"Regarde E2", StartFen, "Regarde pion e 2"},
        // A placement of 7 ranks names no piece.
        {"Pousse e2", "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", "Pousse case e 2"},
        // Beyond the reach of 56 characters the context word no longer counts.
        {"Contrôle bien le centre pendant que tu développes les pièces puis joue e2", StartFen,
         "Contrôle bien le centre pendant que tu développes les pièces puis joue pion e 2"},
    };
    // SCOPED_TRACE labels any failure with the advice, so one bad row does not hide which case
    // broke.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.advice);
        EXPECT_EQ(spokenAdviceText(c.advice, c.fen), c.spoken);
    }
}

// A capitalised "Nova" and a non-string voice both end as "nova". With no failures the message is
// the generic "indisponible" text.
TEST(SpokenAdvice, VoicesAndTheFinalErrorText) {
    EXPECT_EQ(coachVoice("Nova"), "nova");
    EXPECT_EQ(coachVoice("shimmer"), "shimmer");
    EXPECT_EQ(coachVoice(3), "nova");
    EXPECT_EQ(openAIVoiceErrorMessage({}), "Voix OpenAI indisponible.");
    // Only one of the two failures is a missing-model-access text, so the failure text is returned
    // unchanged instead of the project text.
    EXPECT_EQ(openAIVoiceErrorMessage({"a", "Project does NOT have access to model x"}), "Project does NOT have access to model x");
    // Every failure says "does not have access to model", in any letter case, so the fixed project
    // text replaces them.
    EXPECT_EQ(openAIVoiceErrorMessage({"does not have access to model a", "Does not have access to model b"}),
              ProjectText);
}

// Builds the page message for a speech request, with the fixed request id "v1" that every reply
// below echoes.
Json speak(Json fields) {
    fields["action"] = "speakAICoach";
    fields["requestId"] = "v1";
    return fields;
}

// Returns a null JSON when no diagnostic was stored, so comparisons fail cleanly instead of
// throwing.
Json diagnostic(const CoachApp& app) {
    auto text = app.settings.string("TavoMacLastOpenAIVoiceDiagnostic");
    return text ? Json::parse(*text) : Json();
}

// An answer whose JSON body carries `error.message`, the shape the service uses for API errors.
Json errorAnswer(int status, const std::string& message) {
    return {{"status", status}, {"json", {{"error", {{"message", message}}}}}};
}

// The request as the client receives it, and the record written before it
// goes.
TEST(SpeakAICoach, RecordsEachRequestBeforeSendingIt) {
    // HeadlessApp exposes the HTTP client's recorded requests, so the request can be checked
    // without any service answering it.
    testing::HeadlessApp app;
    const std::string key = testing::TestKey;
    app.secrets.add("com.tavosela.kestrum.openai", "api-key", {key.begin(), key.end()});
    app.delegate->handleScriptMessage(
        {"nativeWindow", speak({{"text", "Contrôle d5"}, {"voice", "echo"}}), {}, true, app.pageURL()});
    app.mainQueue.runUntilIdle();
    ASSERT_EQ(app.http.requests().size(), 1u);
    const auto request = app.http.requests()[0];
    EXPECT_EQ(request.url, "https://api.openai.com/v1/audio/speech");
    EXPECT_EQ(request.method, "POST");
    // The speech call uses a 60-second timeout and bypasses caches.
    EXPECT_EQ(request.timeout, std::chrono::seconds(60));
    EXPECT_TRUE(request.ignoreCaches);
    // The input is the rewritten advice, not the raw "Contrôle d5".
    EXPECT_EQ(Json::parse(request.body)["input"], "Contrôle case d 5");
    const auto text = app.settings.string("TavoMacLastOpenAIVoiceDiagnostic");
    ASSERT_TRUE(text.has_value());
    // Sorted keys, compact; "characters" counts characters, not bytes.
    EXPECT_EQ(*text, "{\"characters\":17,\"date\":\"1970-01-01T00:00:00Z\",\"format\":\"wav\",\"model\":"
                     "\"gpt-4o-mini-tts\",\"stage\":\"request\",\"voice\":\"echo\"}");
}

TEST(SpeakAICoach, TriesTheThreeModelsInTurnAndReportsTheLastFailure) {
    CoachApp app;
    ASSERT_TRUE(app.service.started()) << "the stand-in needs Node.js (scripts/app-packages)";
    // The three answers are a 404 with a plain body, a 403 API error, and a closed connection,
    // which gives a transport failure with status 0.
    app.service.answer(Json::array({
        {{"status", 404}, {"text", "nothing"}},
        errorAnswer(403, "Project does not have access to model tts-1-hd"),
        {{"close", true}},
    }));
    // Surrounding spaces and the newline are trimmed before rewriting, giving "Joue cavalier f 3",
    // and "Nova" becomes "nova".
    const auto reply = app.post(speak({{"text", "  Joue Cf3 \n"}, {"voice", "Nova"}}));
    EXPECT_EQ(reply["ok"], false);
    const std::string error = reply["error"];
    EXPECT_TRUE(error.starts_with("Voix OpenAI indisponible: ")) << error;

    const auto requests = app.service.requests();
    ASSERT_EQ(requests.size(), 3u);
    const char* models[] = {"gpt-4o-mini-tts", "tts-1-hd", "tts-1"};
    const char* formats[] = {"wav", "mp3", "mp3"};
    // The attempts run in a fixed order: gpt-4o-mini-tts as wav, then tts-1-hd and tts-1 as mp3.
    // All three use speed 0.88 and the same bearer key.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(models[i]);
        EXPECT_EQ(requests[i]["path"], "/v1/audio/speech");
        EXPECT_EQ(requests[i]["headers"]["authorization"], std::string("Bearer ") + testing::TestKey);
        Json expected = {{"model", models[i]},
                         {"voice", "nova"},
                         {"input", "Joue cavalier f 3"},
                         {"response_format", formats[i]},
                         {"speed", 0.88}};
        // Only the first model receives the spoken-style instructions.
        if (i == 0) expected["instructions"] = VoiceInstructions;
        EXPECT_EQ(Json::parse(requests[i]["body"].get<std::string>()), expected);
    }
    const auto record = diagnostic(app);
    // The record describes only the last attempt. Its error is exactly the text the page got, and
    // it holds no content type or byte count because no answer arrived.
    EXPECT_EQ(record, (Json{{"stage", "network_error"},
                            {"model", "tts-1"},
                            {"format", "mp3"},
                            {"status", 0},
                            {"error", error},
                            {"date", "1970-01-01T00:00:00Z"}}));
    // A failed request pushes no playback state at all.
    EXPECT_TRUE(app.playbackStates().empty());
    app.expectNoKeyAnywhere();
}

TEST(SpeakAICoach, NoAccessToAnySpeechModelGivesTheProjectText) {
    CoachApp app;
    ASSERT_TRUE(app.service.started());
    const std::string key = testing::TestKey;
    // The first message echoes the key itself. The check at the end proves the scrubbing keeps it
    // out of the reply, the settings and the record.
    app.service.answer(Json::array({
        errorAnswer(403, "Project `p` does not have access to model `gpt-4o-mini-tts` (key " + key + ")"),
        errorAnswer(403, "Does Not Have Access To Model tts-1-hd"),
        errorAnswer(403, "does not have access to model tts-1"),
    }));
    const auto reply = app.post(speak({{"text", "Joue d4"}}));
    EXPECT_EQ(reply, (Json{{"requestId", "v1"}, {"ok", false}, {"error", ProjectText}}));
    const auto record = diagnostic(app);
    EXPECT_EQ(record["stage"], "api_error");
    EXPECT_EQ(record["status"], 403);
    EXPECT_EQ(record["content_type"], "application/json");
    // 59 is the byte length of the last answer's body, `{"error":{"message":"does not have access
    // to model tts-1"}}`.
    EXPECT_EQ(record["bytes"], 59);
    EXPECT_EQ(record["error"], ProjectText);
    app.expectNoKeyAnywhere();
}

TEST(SpeakAICoach, AKeyEchoedInAnyFormReachesNeitherThePageNorTheDiagnostic) {
    CoachApp app;
    ASSERT_TRUE(app.service.started());
    std::string upper = testing::TestKey;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string spaced;
    for (char c : std::string(testing::TestKey)) (spaced += c) += ' ';
    // The key is echoed upper-cased, spaced out letter by letter, and partly starred. The page
    // gets the last message with the key part masked.
    app.service.answer(Json::array({
        errorAnswer(401, "Incorrect API key provided: " + upper + "."),
        errorAnswer(401, "Incorrect API key provided: " + spaced + "."),
        errorAnswer(401, "Incorrect API key provided: " + upper.substr(0, 8) + "****" + upper.substr(upper.size() - 4)),
    }));
    const auto reply = app.post(speak({{"text", "Joue d4"}}));
    EXPECT_EQ(reply, (Json{{"requestId", "v1"}, {"ok", false}, {"error", "Incorrect API key provided: **********"}}));
    const auto record = diagnostic(app);
    EXPECT_EQ(record["stage"], "api_error");
    // The diagnostic drops the service's wording on a 401 and keeps only the generic HTTP text.
    EXPECT_EQ(record["error"], "Erreur de la voix OpenAI (HTTP 401).");
    app.expectNoKeyAnywhere();
}

TEST(SpeakAICoach, AnEmptySuccessIsAFailure) {
    CoachApp app;
    ASSERT_TRUE(app.service.started());
    // An empty body fails even with status 200 or 204. All three models are therefore tried, and
    // the message names the last status.
    app.service.answer(Json::array({{{"text", ""}}, {{"status", 204}, {"text", ""}}, {{"status", 200}, {"text", ""}}}));
    EXPECT_EQ(app.post(speak({{"text", "Joue d4"}}))["error"], "Erreur de la voix OpenAI (HTTP 200).");
    EXPECT_EQ(app.service.requests().size(), 3u);
}

TEST(SpeakAICoach, NoKeyOrNoTextStopsBeforeAnyRequest) {
    struct Case {
        const char* label;
        bool withKey;
        std::optional<std::int32_t> forced;
        const char* text;
        const char* error;
        Json record;
    };
    // Each case stops before any request, with a configuration record. A forced keychain status is
    // copied into the record as `keychainStatus`, and a whitespace-only text counts as empty.
    const Case cases[] = {
        {"no key", false, std::nullopt, "Joue d4", "Ajoute d'abord ta clé OpenAI dans Fichier > Préférences > Analyse.",
         {{"stage", "configuration"}, {"error", "missing_api_key"}, {"keychainStatus", -25300}}},
        {"refused", true, -25308, "Joue d4",
         "La clé OpenAI est mémorisée, mais macOS refuse son accès. Autorise TavoSela dans la fenêtre du Trousseau, "
         "sans retaper la clé.",
         {{"stage", "configuration"}, {"error", "keychain_access_failed"}, {"keychainStatus", -25308}}},
        {"blank text", true, std::nullopt, " \n ", "Aucun conseil à lire.",
         {{"stage", "configuration"}, {"error", "empty_input"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh app per case keeps one case's stored record from leaking into the next.
        CoachApp app(c.withKey);
        app.secrets.setForcedStatus(c.forced);
        EXPECT_EQ(app.post(speak({{"text", c.text}})), (Json{{"requestId", "v1"}, {"ok", false}, {"error", c.error}}));
        Json record = c.record;
        record["date"] = "1970-01-01T00:00:00Z";
        EXPECT_EQ(diagnostic(app), record);
        EXPECT_TRUE(app.service.requests().empty());
    }
}

TEST(SpeakAICoach, PlaysWavAndMp3AnswersThenPushesTheEnd) {
    struct Case {
        const char* label;
        Json answers;
        const char* model;
        const char* format;
    };
    const Case cases[] = {
        {"wav at the first attempt",
         Json::array({{{"headers", {{"Content-Type", "audio/wav"}}},
                       {"base64", platform::base64Encode(testing::makeWav(0.3))}}}),
         "gpt-4o-mini-tts", "wav"},
        {"mp3 at the second attempt",
         Json::array({{{"status", 500}, {"text", ""}},
                      {{"headers", {{"Content-Type", "audio/mpeg"}}},
                       {"base64", platform::base64Encode(testing::makeMp3(12))}}}),
         "tts-1-hd", "mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CoachApp app;
        ASSERT_TRUE(app.service.started());
        app.service.answer(c.answers);
        const auto reply = app.post(speak({{"text", "Joue e4"}, {"voice", "onyx"}}));
        // The reply names the model and format that succeeded and is sent before playback ends.
        EXPECT_EQ(reply, (Json{{"requestId", "v1"}, {"ok", true}, {"model", c.model}, {"format", c.format}}));
        const auto record = diagnostic(app);
        EXPECT_EQ(record["stage"], "playing");
        EXPECT_EQ(record["voice"], "onyx");
        EXPECT_EQ(record["status"], 200);
        EXPECT_TRUE(app.delegate->coach.aiCoachVoicePlayer != nullptr);
        // Playback pushes "speaking" true, then false at the end, after which the player is
        // released. The wait is capped at ten seconds so a stuck player fails the test instead of
        // hanging it.
        EXPECT_TRUE(app.mainQueue.runUntil([&] { return app.playbackStates().size() == 2; }, std::chrono::seconds(10)));
        EXPECT_EQ(app.playbackStates(), (std::vector<Json>{{{"speaking", true}}, {{"speaking", false}}}));
        EXPECT_EQ(app.delegate->coach.aiCoachVoicePlayer, nullptr);
        app.expectNoKeyAnywhere();
    }
}

TEST(SpeakAICoach, AudioThatCannotBePlayedGivesThePlaybackText) {
    CoachApp app;
    ASSERT_TRUE(app.service.started());
    // A wav content type over 16 bytes of text cannot be decoded, so playback fails after a
    // successful request.
    app.service.answer(Json::array({{{"headers", {{"Content-Type", "audio/wav"}}}, {"text", "this is no sound"}}}));
    const auto reply = app.post(speak({{"text", "Joue e4"}}));
    EXPECT_EQ(reply["ok"], false);
    const std::string error = reply["error"];
    EXPECT_TRUE(error.starts_with("Lecture de la voix OpenAI impossible: ")) << error;
    // A playback failure still pushes the end, once, so the page never stays in the speaking
    // state.
    EXPECT_EQ(app.playbackStates(), (std::vector<Json>{{{"speaking", false}}}));
    const auto record = diagnostic(app);
    EXPECT_EQ(record["stage"], "playback_error");
    EXPECT_EQ(record["error"], error);
    EXPECT_EQ(record["bytes"], 16);
    EXPECT_EQ(record["content_type"], "audio/wav");
}

TEST(StopAICoachSpeech, StopsTheReadingAndAlwaysPushesTheEnd) {
    CoachApp app;
    ASSERT_TRUE(app.service.started());
    // Nothing playing: the end is pushed all the same.
    app.main->postMessage("nativeWindow", {{"action", "stopAICoachSpeech"}});
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(app.playbackStates(), (std::vector<Json>{{{"speaking", false}}}));

    // Two seconds of audio is long enough that the stop below arrives while it is still playing.
    app.service.answer(Json::array({{{"base64", platform::base64Encode(testing::makeWav(2.0))}}}));
    EXPECT_EQ(app.post(speak({{"text", "Joue e4"}}))["ok"], true);
    app.main->postMessage("nativeWindow", {{"action", "stopAICoachSpeech"}});
    app.mainQueue.runUntilIdle();
    // Stopping releases the player at once.
    EXPECT_EQ(app.delegate->coach.aiCoachVoicePlayer, nullptr);
    // The predicate never holds, so this simply runs the queue for 300 ms. Any late end notice
    // from the stopped player would show up here.
    app.mainQueue.runUntil([] { return false; }, std::chrono::milliseconds(300));
    // There are still only two states, so a stop during playback pushes exactly one end.
    EXPECT_EQ(app.playbackStates(), (std::vector<Json>{{{"speaking", true}}, {{"speaking", false}}}));
}

} // namespace
} // namespace tavomac
