/*
 * Tests the dictation upload from a recording on disk to the reply sent to the page. The
 * `Uploading` fixture writes a recording and fills the coach's speech fields, which
 * `uploadDictationForTranscription` reads. Its `run` starts the upload and advances the main queue
 * until a reply appears. The local service answers from the queued answers it was given, records
 * each request it receives and returns them from `requests()` with the body in base64. The cases
 * check the multipart body byte for byte, the size threshold, the language and error mapping, a
 * repeated call, a missing key, and a live tone recorded from start to finish.
 */
#include "app/coach/dictation.h"

#include "app/coach/dictation_test_support.h"
#include "app/platform/base64.h"
#include "app/tests/test_audio.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavomac {
namespace {

using nlohmann::json;
using testing::DictationApp;
using namespace std::chrono_literals;

// A body that fails to decode becomes an empty string, so the comparison fails instead of
// throwing.
std::string bodyBytes(const json& request) {
    auto bytes = platform::base64Decode(request["bodyBase64"].get<std::string>());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A dictation with the service, stopped with its recording in place: the
// state the finalisation timer finds.
struct Uploading {
    DictationApp& app;
    std::filesystem::path recording;
    Uploading(DictationApp& owner, const std::string& bytes, const std::string& locale = "fr-FR",
              const std::string& purpose = "")
        : app(owner), recording(temporaryRecordingPath(owner.delegate->services.secureRandom, "tavomac-dictation-")) {
        testing::writeText(recording, bytes);
        auto& d = *app.delegate;
        // Every reply echoes this request id as "requestId", which is why each expected reply
        // below carries "u".
        d.coach.aiCoachSpeechRequestId = "u";
        d.coach.aiCoachSpeechProvider = "openai";
        d.coach.aiCoachSpeechLocaleIdentifier = locale;
        d.coach.aiCoachSpeechPurpose = purpose;
        d.coach.aiCoachSpeechAudioURL = recording.string();
    }
    json run() {
        uploadDictationForTranscription(app.coachContext());
        // Waits up to 20 s for the first reply, then drains the queue so any progress messages and
        // file cleanup queued after it have run before anything is checked.
        EXPECT_TRUE(app.mainQueue.runUntil([&] { return !app.replies().empty(); }, 20s));
        app.mainQueue.runUntilIdle();
        // Checked on every run, including the cases where nothing is sent: the recording is
        // deleted whatever the outcome.
        EXPECT_FALSE(std::filesystem::exists(recording));
        // With no reply it returns null JSON, so the caller's comparison fails instead of reading
        // past the end.
        return app.replies().empty() ? json() : app.replies().back();
    }
};

TEST(Transcription, TheBodyByteForByte) {
    DictationApp app;
    // The blanks around the answer's text are trimmed: "  Cavalier f3  " becomes "Cavalier f3" in
    // both the reply and the last progress message.
    app.service.answer(json::array({{{"status", 200}, {"json", {{"text", "  Cavalier f3  "}}}}}));
    const std::string wav = testing::makeWav(0.2);
    Uploading upload(app, wav, "en-US");
    const json reply = upload.run();
    EXPECT_EQ(reply, (json{{"requestId", "u"}, {"ok", true}, {"transcript", "Cavalier f3"}, {"error", ""}}));
    EXPECT_EQ(app.progress().back(), (json{{"listening", true}, {"transcript", "Cavalier f3"}}));
    const json requests = app.service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const json& sent = requests[0];
    EXPECT_EQ(sent["method"], "POST");
    EXPECT_EQ(sent["path"], "/v1/audio/transcriptions");
    EXPECT_EQ(sent["headers"]["authorization"], std::string("Bearer ") + testing::TestKey);
    const std::string type = sent["headers"]["content-type"];
    const std::string head = "multipart/form-data; boundary=TavoMacBoundary";
    // A `rfind` from position 0 is a prefix test: the content type must begin with the fixed
    // boundary name.
    ASSERT_EQ(type.rfind(head, 0), 0u);
    const std::string boundary = type.substr(type.find('=') + 1);
    // The boundary is the fixed name followed by 36 more characters, 51 in all, so it is read back
    // from the header instead of being hard-coded.
    EXPECT_EQ(boundary.size(), std::string("TavoMacBoundary").size() + 36);
    // The parts come in a fixed order: model, language ("en" taken from "en-US"), the French chess
    // prompt (sent even for an English locale), then the audio as dictation.wav. Each part is
    // separated by CRLF, and the closing boundary ends with "--".
    const std::string expected =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\ngpt-4o-mini-transcribe\r\n" +
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nen\r\n" + "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\nDictée française sur une partie d'échecs. "
        "Vocabulaire: roi, dame, tour, fou, cavalier, pion, roque, échec, mat, colonne, diagonale, case faible, "
        "avant-poste, tactique, stratégie. Les cases se prononcent de a1 à h8.\r\n" +
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"dictation.wav\"\r\nContent-Type: "
        "audio/wav\r\n\r\n" +
        wav + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(bodyBytes(sent), expected);
    // Given the same boundary, the body builder on its own reproduces the bytes that were sent.
    EXPECT_EQ(transcriptionBody(boundary, "en-US", wav), expected);
    app.expectNoKeyAnywhere();
}

TEST(Transcription, SizesLanguagesAndAnswers) {
    struct Case {
        const char* label;
        std::size_t bytes;
        const char* locale;
        const char* purpose;
        json answer;       // null: nothing is sent
        json reply;        // "ok", "transcript", "error"
        const char* language;
    };
    // Traces: at 1024 bytes nothing is sent, and the error text depends on the purpose, while 1025
    // bytes is the first size that is sent. "FR" gives "fr". A blank text with status 200 fails
    // and names the status. A service message is passed through even when it is empty. Non-JSON
    // text and a JSON array both count as unreadable.
    const Case cases[] = {
        {"1024 bytes are not sent", 1024, "fr-FR", "", nullptr,
         {{"ok", false}, {"transcript", ""}, {"error", "Je n'ai pas entendu de question."}}, nullptr},
        {"1024 bytes of a move comment", 1024, "fr-FR", "moveComment", nullptr,
         {{"ok", false}, {"transcript", ""},
          {"error", "Aucun commentaire n'a été entendu. Vérifie l'autorisation du microphone, puis reclique sur Dicter."}},
         nullptr},
        {"1025 bytes are sent", 1025, "FR", "", {{"status", 200}, {"json", {{"text", "e4"}}}},
         {{"ok", true}, {"transcript", "e4"}, {"error", ""}}, "fr"},
        {"a blank text with status 200", 2000, "fr-FR", "", {{"status", 200}, {"json", {{"text", "   "}}}},
         {{"ok", false}, {"transcript", ""}, {"error", "Erreur du service de dictée IA (HTTP 200)."}}, "fr"},
        {"a 400 message", 2000, "de-DE", "",
         {{"status", 400}, {"json", {{"error", {{"message", "Audio file might be corrupted"}}}}}},
         {{"ok", false}, {"transcript", ""}, {"error", "Audio file might be corrupted"}}, "de"},
        {"an empty message stays empty", 2000, "fr-FR", "",
         {{"status", 500}, {"json", {{"error", {{"message", ""}}}}}},
         {{"ok", false}, {"transcript", ""}, {"error", ""}}, "fr"},
        {"an unreadable answer", 2000, "fr-FR", "", {{"status", 200}, {"text", "<html>oops</html>"}},
         {{"ok", false}, {"transcript", ""}, {"error", "Réponse illisible du service de dictée IA."}}, "fr"},
        {"an array is unreadable too", 2000, "fr-FR", "", {{"status", 200}, {"json", json::array({1})}},
         {{"ok", false}, {"transcript", ""}, {"error", "Réponse illisible du service de dictée IA."}}, "fr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DictationApp app;
        // No answer is queued when no request is expected.
        if (!c.answer.is_null()) app.service.answer(json::array({c.answer}));
        // Only the size of the recording matters here, so it is filled with 'x'.
        Uploading upload(app, std::string(c.bytes, 'x'), c.locale, c.purpose);
        json expected = c.reply;
        expected["requestId"] = "u";
        EXPECT_EQ(upload.run(), expected);
        const json requests = app.service.requests();
        if (c.answer.is_null()) {
            EXPECT_TRUE(requests.empty());
            continue;
        }
        ASSERT_EQ(requests.size(), 1u);
        const std::string body = bodyBytes(requests[0]);
        // The language part is found by substring, since the boundary changes on each request.
        EXPECT_NE(body.find(std::string("name=\"language\"\r\n\r\n") + c.language + "\r\n"), std::string::npos);
    }
}

TEST(Transcription, ASecondCallWhileUploadingSendsNothing) {
    DictationApp app;
    app.service.answer(json::array({{{"status", 200}, {"json", {{"text", "Fb5"}}}}}));
    Uploading upload(app, std::string(4000, 'w'));
    // Two direct calls and a stop action while the first upload is still running must add no
    // request and no reply.
    uploadDictationForTranscription(app.coachContext());
    uploadDictationForTranscription(app.coachContext());
    app.post({{"action", "stopAICoachListening"}}); // the upload runs: nothing new
    ASSERT_TRUE(app.mainQueue.runUntil([&] { return !app.replies().empty(); }, 20s));
    // Moving the clock a further second lets any delayed work run before the counts are checked.
    app.mainQueue.advance(1000ms);
    EXPECT_EQ(app.replies().size(), 1u);
    EXPECT_EQ(app.service.requests().size(), 1u);
}

TEST(Transcription, WithoutAKey) {
    // Without a key, starting to listen fails at once with a message pointing to the preferences,
    // and the microphone is never started.
    DictationApp app(nullptr, nullptr, /*withKey=*/false);
    app.post({{"action", "startAICoachListening"}, {"requestId", "k"}, {"provider", "openai"}});
    ASSERT_TRUE(app.mainQueue.runUntil([&] { return !app.replies().empty(); }, 15s));
    EXPECT_EQ(app.replies().back()["ok"], false);
    EXPECT_EQ(app.replies().back()["error"], "Ajoute d'abord ta clé OpenAI dans Fichier > Préférences > Analyse.");
    EXPECT_EQ(app.microphone.starts, 0);
}

// The whole road: a real microphone stand-in (a GStreamer test tone),
// the WAV file, the upload to the local stand-in of the service, the
// transcript in the reply.
TEST(Transcription, EndToEndFromAudioTestSource) {
    // A live 440 Hz sine from GStreamer's audiotestsrc serves as the microphone input.
    platform::GStreamerAudioInput tone("audiotestsrc is-live=true wave=sine freq=440 volume=0.4");
    DictationApp app(&tone);
    app.service.answer(json::array({{{"status", 200}, {"json", {{"text", "le cavalier va en f3"}}}}}));
    app.post({{"action", "startAICoachListening"}, {"requestId", "live"}, {"provider", "openai"},
              {"purpose", "moveComment"}});
    ASSERT_TRUE(app.mainQueue.runUntil([&] { return app.delegate->coach.aiCoachSpeechAudioURL.has_value(); }, 15s));
    const std::filesystem::path recording = *app.delegate->coach.aiCoachSpeechAudioURL;
    EXPECT_EQ(recording.filename().string().rfind("tavomac-dictation-", 0), 0u);
    // The tone is loud: speech is heard.
    ASSERT_TRUE(app.mainQueue.runUntil([&] { return app.delegate->coach.aiCoachSpeechDetected; }, 15s));
    // A little more than a second of tone (16,000 frames a second).
    ASSERT_TRUE(app.mainQueue.runUntil(
        [&] {
            std::error_code ec;
            // `file_size` with an error code returns its largest value on failure, so `!ec` keeps
            // a missing file from passing the size test. At 32,000 bytes a second, 40,000 bytes is
            // about 1.25 s of audio.
            return std::filesystem::file_size(recording, ec) > 40000 && !ec;
        },
        15s));
    app.post({{"action", "stopAICoachListening"}});
    // The queue clock moves 250 ms after the stop, before the test waits for the reply.
    app.mainQueue.advance(250ms);
    ASSERT_TRUE(app.mainQueue.runUntil([&] { return !app.replies().empty(); }, 20s));
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(app.replies(), (std::vector<json>{{{"requestId", "live"}, {"ok", true},
                                                 {"transcript", "le cavalier va en f3"}, {"error", ""}}}));
    EXPECT_FALSE(std::filesystem::exists(recording));
    const json requests = app.service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string body = bodyBytes(requests[0]);
    const auto file = body.find("Content-Type: audio/wav\r\n\r\n");
    ASSERT_NE(file, std::string::npos);
    // 27 is the length of "Content-Type: audio/wav\r\n\r\n", and 44 bytes is the WAV header that
    // follows it.
    const std::string wav = body.substr(file + 27, 44);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    // 16-bit mono at 16 kHz.
    EXPECT_EQ(static_cast<unsigned char>(wav[22]), 1);
    // Byte 22 is the channel count, and bytes 24 and 25 are the low two bytes of the little-endian
    // sample rate, which is enough to hold 16,000.
    EXPECT_EQ(static_cast<unsigned char>(wav[24]) | static_cast<unsigned char>(wav[25]) << 8, 16000);
}

} // namespace
} // namespace tavomac
