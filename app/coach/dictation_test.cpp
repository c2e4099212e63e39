/*
 * Drives the dictation handlers through the DictationApp fixture. Each test posts start or stop
 * bodies, feeds buffers from the fake microphone, and returns results or errors from the fake
 * recognition tasks. It then advances the fake main-queue clock and reads the progress and reply
 * scripts that were sent to the page. The cases cover silence timing, refusal of a second start,
 * retries and errors, authorisation failures, training-sample audio, private recording files and
 * microphone failures.
 */
#include "app/coach/dictation.h"

#include "app/coach/dictation_test_support.h"
#include "app/platform/base64.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace tavomac {
namespace {

using nlohmann::json;
using testing::DictationApp;
using namespace std::chrono_literals;

// An empty purpose is a coach question, and "appleOnline" is the default provider in these tests.
json listen(const std::string& id, const std::string& purpose = "", const std::string& provider = "appleOnline") {
    return {{"action", "startAICoachListening"}, {"requestId", id}, {"purpose", purpose}, {"provider", provider}};
}

const json StopListening = {{"action", "stopAICoachListening"}};

TEST(Dictation, SilenceIntervalsByPurposeAndTimeout) {
    struct Case {
        const char* purpose;
        double timeout;
        double expected;
    };
    // Each purpose has a base: 1.6 s for a question, 4.5 for moveComment, 0.65 for the rules
    // coordinate purpose and 0.75 for chessMoveQuiz; a timeout above the base replaces it up to 12
    // s, and zero or negative is ignored.
    const Case cases[] = {
        {"", 0, 1.6},                          // a coach question
        {"moveComment", 0, 4.5},
        {"rulesCoordinateFind", 0.3, 0.65},    // never below the purpose's base
        {"chessMoveQuiz", 0, 0.75},
        {"", 30, 12},                          // never above 12
        {"", -5, 1.6},                         // as if missing
        {"moveComment", -5, 4.5},
        {"", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.purpose) + " " + std::to_string(c.timeout));
        EXPECT_DOUBLE_EQ(dictationSilenceInterval(c.purpose, c.timeout), c.expected);
    }
}

TEST(Dictation, HeardSpeechThenSilenceEndsWithTheTranscript) {
    DictationApp app;
    app.post(listen("d1"));
    auto task = app.speech.lastTask();
    ASSERT_TRUE(task);
    EXPECT_TRUE(app.microphone.running());
    EXPECT_EQ(app.progress(), (std::vector<json>{{{"listening", true}, {"transcript", ""}}}));
    // Three buffers of 1024 frames each reach the request, hence 3 × 1024 frames appended.
    app.microphone.feed(0.3f, 3);
    EXPECT_EQ(task->request->framesAppended(), 3u * 1024);
    task->result("e4");
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(app.progress().back(), (json{{"listening", true}, {"transcript", "e4"}}));
    // Silence of 1.6 s stops the listening; the recogniser's finalisation then
    // waits 1.2 s.
    app.mainQueue.advance(1599ms);
    EXPECT_TRUE(app.microphone.running());
    app.mainQueue.advance(1ms);
    app.mainQueue.runUntilIdle();
    EXPECT_FALSE(app.microphone.running());
    EXPECT_TRUE(task->request->audioEnded());
    EXPECT_TRUE(app.replies().empty());
    // The reply arrives only after the 1.2 s finalisation wait; the request id is then cleared
    // while the provider stays recorded.
    app.mainQueue.advance(1200ms);
    EXPECT_EQ(app.replies(), (std::vector<json>{{{"requestId", "d1"}, {"ok", true}, {"transcript", "e4"}, {"error", ""}}}));
    EXPECT_TRUE(app.delegate->coach.aiCoachSpeechRequestId.empty());
    EXPECT_EQ(app.delegate->coach.aiCoachSpeechProvider, "appleOnline");
}

TEST(Dictation, SilenceTimeoutOfTheRequest) {
    struct Case {
        json timeout;
        const char* purpose;
        std::chrono::milliseconds interval;
    };
    // The string "4" is ignored like a missing value, giving 1600 ms; 0.3 with the rules
    // coordinate purpose is raised to its 650 ms base, 30 is capped at 12000 ms, and null leaves
    // the key out.
    const Case cases[] = {{-5, "", 1600ms}, {"4", "", 1600ms}, {0.3, "rulesCoordinateX", 650ms}, {30, "", 12000ms},
                          {nullptr, "moveComment", 4500ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout.dump() + " " + c.purpose);
        DictationApp app;
        json body = listen("s", c.purpose);
        if (!c.timeout.is_null()) body["silenceTimeout"] = c.timeout;
        app.post(body);
        app.speech.lastTask()->result("d4");
        app.mainQueue.runUntilIdle();
        app.mainQueue.advance(c.interval - 1ms);
        EXPECT_TRUE(app.microphone.running());
        app.mainQueue.advance(1ms);
        app.mainQueue.runUntilIdle();
        EXPECT_FALSE(app.microphone.running());
    }
}

TEST(Dictation, ASecondStartIsRefusedAndTheFirstStillAnswered) {
    DictationApp app;
    app.post(listen("first"));
    // The second start is answered at once with a failure, while the first keeps its request id
    // and later gets its own reply.
    app.post(listen("second"));
    EXPECT_EQ(app.replies(), (std::vector<json>{{{"requestId", "second"}, {"ok", false},
                                                 {"error", "Une écoute est déjà en cours."}}}));
    EXPECT_EQ(app.delegate->coach.aiCoachSpeechRequestId, "first");
    app.speech.lastTask()->result("Cf3", true);
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(app.replies().back(), (json{{"requestId", "first"}, {"ok", true}, {"transcript", "Cf3"}, {"error", ""}}));
}

TEST(Dictation, RecogniserErrorsRetriesAndFinalResults) {
    {
        // A transcript heard before an error wins, so the reply succeeds with "e4".
        SCOPED_TRACE("\"e4\" then an error gives a success");
        DictationApp app;
        app.post(listen("a"));
        app.speech.lastTask()->result("e4");
        app.speech.lastTask()->error("réseau coupé");
        app.mainQueue.runUntilIdle();
        EXPECT_EQ(app.replies(), (std::vector<json>{{{"requestId", "a"}, {"ok", true}, {"transcript", "e4"}, {"error", ""}}}));
    }
    {
        SCOPED_TRACE("one retry on the device, then a failure");
        DictationApp app;
        // After the first error the first task is cancelled and one retry starts with on-device
        // recognition; a second error ends the dictation.
        app.post(listen("b", "", "something else")); // an unknown provider is "appleOnline"
        ASSERT_EQ(app.speech.tasks.size(), 1u);
        EXPECT_FALSE(app.speech.tasks[0]->request->requiresOnDeviceRecognition);
        app.speech.tasks[0]->error("serveur absent");
        app.mainQueue.runUntilIdle();
        ASSERT_EQ(app.speech.tasks.size(), 2u);
        EXPECT_TRUE(app.speech.tasks[0]->cancelled);
        EXPECT_TRUE(app.speech.tasks[1]->request->requiresOnDeviceRecognition);
        EXPECT_TRUE(app.replies().empty());
        // The old task's late results are stale.
        app.speech.tasks[0]->result("faux", true);
        app.mainQueue.runUntilIdle();
        EXPECT_TRUE(app.replies().empty());
        app.speech.tasks[1]->error("modèle local absent");
        app.mainQueue.runUntilIdle();
        // The recogniser's message is prefixed with "Dictée interrompue: " and the transcript is
        // empty.
        EXPECT_EQ(app.replies(), (std::vector<json>{{{"requestId", "b"}, {"ok", false}, {"transcript", ""},
                                                     {"error", "Dictée interrompue: modèle local absent"}}}));
    }
    {
        SCOPED_TRACE("an empty final result without a transcript");
        DictationApp app;
        app.post(listen("c"));
        // A final result that is only spaces counts as nothing heard and gets the coach question's
        // no-speech text.
        app.speech.lastTask()->result("  ", true);
        app.mainQueue.runUntilIdle();
        EXPECT_EQ(app.replies().back()["error"], "Je n'ai pas compris la question.");
    }
    {
        SCOPED_TRACE("macLocal without on-device recognition");
        DictationApp app;
        // macLocal requires on-device recognition; without it the request fails before the
        // microphone is started.
        app.speech.onDevice = false;
        app.post(listen("d", "", "macLocal"));
        EXPECT_EQ(app.replies().back()["error"],
                  "La reconnaissance strictement locale n'est pas disponible pour cette langue sur ce Mac. Choisis "
                  "Apple en ligne dans Préférences > Analyse.");
        EXPECT_EQ(app.microphone.starts, 0);
    }
    {
        SCOPED_TRACE("the hints of the purpose reach the request");
        DictationApp app;
        // chessMoveQuiz with "en-GB" gets the 145 English move hints and the Confirmation hint,
        // and the recogniser is asked for that exact locale.
        app.post({{"action", "startAICoachListening"}, {"requestId", "e"}, {"purpose", "chessMoveQuiz"},
                  {"locale", "en-GB"}});
        const auto request = app.speech.lastTask()->request;
        EXPECT_EQ(request->contextualStrings.size(), 145u);
        EXPECT_EQ(request->contextualStrings.front(), "king");
        EXPECT_EQ(request->taskHint, SpeechTaskHint::Confirmation);
        EXPECT_EQ(app.speech.locales, std::vector<std::string>{"en-GB"});
    }
}

TEST(Dictation, WithoutASpeechRecogniserEndsBeforeTheMicrophoneOpens) {
    struct Case {
        SpeechAuthorization status;
        SpeechAuthorization answer;
        const char* error;
    };
    // Each authorisation status maps to its own message, the microphone is never started, and the
    // request id is left empty.
    const Case cases[] = {
        {SpeechAuthorization::Unavailable, SpeechAuthorization::Unavailable,
         "La reconnaissance vocale n'est pas disponible sur ce Mac."},
        {SpeechAuthorization::Denied, SpeechAuthorization::Denied,
         "Autorise la reconnaissance vocale dans Réglages Système > Confidentialité et sécurité."},
        {SpeechAuthorization::Restricted, SpeechAuthorization::Restricted,
         "La reconnaissance vocale est limitée sur ce Mac."},
        {SpeechAuthorization::NotDetermined, SpeechAuthorization::NotDetermined,
         "La reconnaissance vocale n'est pas encore autorisée."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        DictationApp app;
        app.speech.status = c.status;
        app.speech.answer = c.answer;
        app.post(listen("x", "", "macLocal"));
        EXPECT_EQ(app.replies(), (std::vector<json>{{{"requestId", "x"}, {"ok", false}, {"transcript", ""},
                                                     {"error", c.error}}}));
        EXPECT_EQ(app.microphone.starts, 0);
        EXPECT_TRUE(app.delegate->coach.aiCoachSpeechRequestId.empty());
    }
}

// A training sample records to a file named with "tavosela-coordinate-", which already exists when
// listening starts and is gone after the reply.
TEST(Dictation, TheTrainingSampleCarriesItsWavAndNoFileStays) {
    DictationApp app;
    app.post(listen("t", "chessMoveTrainingSample"));
    ASSERT_TRUE(app.delegate->coach.aiCoachSpeechAudioURL);
    const std::filesystem::path recording = *app.delegate->coach.aiCoachSpeechAudioURL;
    EXPECT_EQ(recording.filename().string().rfind("tavosela-coordinate-", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(recording));
    app.microphone.feed(0.5f, 4);
    app.speech.lastTask()->result("e4", true);
    app.mainQueue.runUntilIdle();
    const auto replies = app.replies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["audioMime"], "audio/wav");
    const auto wav = platform::base64Decode(replies[0]["audioBase64"].get<std::string>());
    ASSERT_TRUE(wav);
    // 44 bytes of header, then 4 buffers of 1024 16-bit samples.
    EXPECT_EQ(wav->size(), 44u + 4 * 1024 * 2);
    EXPECT_EQ(std::string(wav->begin(), wav->begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav->begin() + 8, wav->begin() + 12), "WAVE");
    EXPECT_FALSE(std::filesystem::exists(recording));

    // A coach question never carries audio.
    app.post(listen("q"));
    EXPECT_FALSE(app.delegate->coach.aiCoachSpeechAudioURL);
    app.speech.lastTask()->result("e5", true);
    app.mainQueue.runUntilIdle();
    EXPECT_FALSE(app.replies().back().contains("audioBase64"));
}

TEST(Dictation, RecordingsAreMadePrivateInTheRuntimeFolder) {
    DictationApp app;
    // The private folder is the "TavoMac" folder under XDG_RUNTIME_DIR.
    const std::filesystem::path runtime = std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "TavoMac";
    auto modeOf = [](const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    };
    // Made here, then one written over by the WAV writer.
    const struct { const char* prefix; const char* extension; } cases[] = {
        {"tavomac-dictation-", ".wav"}, {"tavomac-comment-", ".m4a"}, {"tavosela-coordinate-", ".wav"}};
    // Each prefix and extension gives an empty 0600 file directly in that folder; each is removed
    // afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const auto path = temporaryRecordingPath(app.delegate->services.secureRandom, c.prefix, c.extension);
        EXPECT_EQ(path.parent_path(), runtime);
        EXPECT_EQ(modeOf(path), 0600u);
        EXPECT_EQ(std::filesystem::file_size(path), 0u);
        std::filesystem::remove(path);
    }
    // The folder itself is readable only by its owner.
    EXPECT_EQ(modeOf(runtime), 0700u);
    app.post(listen("t", "chessMoveTrainingSample"));
    ASSERT_TRUE(app.delegate->coach.aiCoachSpeechAudioURL);
    app.microphone.feed(0.5f, 1);
    // The WAV writer truncates the file that was made beforehand, and open's mode applies only on
    // creation, so the file keeps 0600.
    EXPECT_EQ(modeOf(*app.delegate->coach.aiCoachSpeechAudioURL), 0600u);
}

TEST(Dictation, StopWhenIdleSendsNothingAndNothingHeardFails) {
    DictationApp app;
    const auto before = app.main->evaluatedScripts().size();
    // A stop with no dictation running sends no script, even after 2 s.
    app.post(StopListening);
    app.mainQueue.advance(2000ms);
    EXPECT_EQ(app.main->evaluatedScripts().size(), before);

    app.post(listen("m", "moveComment"));
    // Stopping a moveComment dictation before any speech fails after the 1.2 s wait with the
    // comment-specific no-speech text.
    app.post(StopListening);
    app.mainQueue.advance(1200ms);
    EXPECT_EQ(app.replies(), (std::vector<json>{{{"requestId", "m"}, {"ok", false}, {"transcript", ""},
                                                 {"error", "Aucun commentaire n'a été entendu. Vérifie l'autorisation "
                                                           "du microphone, puis reclique sur Dicter."}}}));
}

TEST(Dictation, AMicrophoneThatDoesNotStart) {
    DictationApp app;
    app.microphone.startError = "périphérique occupé";
    app.post(listen("o", "", "openai"));
    // The openai provider reports a microphone failure with its own prefix, so the test waits up
    // to 15 s of fake time for that reply.
    ASSERT_TRUE(app.mainQueue.runUntil([&] { return !app.replies().empty(); }, 15s));
    EXPECT_EQ(app.replies().back()["error"], "Impossible de démarrer la dictée IA: périphérique occupé");
    app.post(listen("p"));
    EXPECT_EQ(app.replies().back()["error"], "Impossible de démarrer le microphone: périphérique occupé");
    // A format of sample rate 0 and no channels is reported as a microphone giving no signal.
    app.microphone.format = {0, 0};
    app.post(listen("q"));
    EXPECT_EQ(app.replies().back()["error"], "Le microphone ne fournit aucun signal audio.");
}

} // namespace
} // namespace tavomac
