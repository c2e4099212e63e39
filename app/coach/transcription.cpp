// Transcription of a dictation by the AI service: the WAV recording goes up
// as a multipart form written byte for byte; the answer's "text" ends the
// dictation.
#include "app/coach/ai_service.h"
#include "app/coach/dictation.h"
#include "app/coach/openai_key.h"
#include "app/platform/secure_random.h"
#include "app/coach/coach_context.h"
#include "app/base/text.h"


namespace tavomac {

namespace {

using Json = nlohmann::json;

constexpr const char* TranscriptionModel = "gpt-4o-mini-transcribe";
constexpr const char* TranscriptionPrompt =
    "Dictée française sur une partie d'échecs. Vocabulaire: roi, dame, tour, fou, cavalier, pion, roque, échec, mat, "
    "colonne, diagonale, case faible, avant-poste, tactique, stratégie. Les cases se prononcent de a1 à h8.";
constexpr std::chrono::seconds TranscriptionTimeout{90};
constexpr const char* CRLF = "\r\n";

// The outcome of an answer: the transcript, or the failure text.
struct TranscriptionOutcome {
    std::optional<std::string> transcript;
    std::string error;
};

TranscriptionOutcome decodeTranscription(const platform::HttpResponse& response, const std::string& key) {
    // No answer: the transport's error.
    if (response.status == 0)
        return {std::nullopt, "Dictée IA indisponible: " + scrubbedServiceMessage(response.error, key)};
    // The answer must be a JSON object: a success with a text gives the
    // transcript, else the service's message, else the status.
    const Json answer = Json::parse(response.body, nullptr, /*allow_exceptions=*/false);
    if (!answer.is_object()) return {std::nullopt, "Réponse illisible du service de dictée IA."};
    std::string text;
    if (auto it = answer.find("text"); it != answer.end() && it->is_string())
        text = trimWhitespaceAndNewlines(it->get<std::string>());
    if (response.status >= 200 && response.status <= 299 && !text.empty()) return {text, ""};
    if (auto error = answer.find("error"); error != answer.end() && error->is_object())
        if (auto message = error->find("message"); message != error->end() && message->is_string())
            return {std::nullopt, scrubbedServiceMessage(message->get<std::string>(), key)};
    return {std::nullopt, "Erreur du service de dictée IA (HTTP " + std::to_string(response.status) + ")."};
}

} // namespace

void appendMultipartField(const std::string& name, const std::string& value, std::string& body,
                          const std::string& boundary) {
    body += "--" + boundary + CRLF;
    body += "Content-Disposition: form-data; name=\"" + name + "\"" + CRLF;
    body += CRLF;
    body += value + CRLF;
}

std::string transcriptionBody(const std::string& boundary, const std::string& localeIdentifier,
                              const std::string& wav) {
    std::string body;
    appendMultipartField("model", TranscriptionModel, body, boundary);
    appendMultipartField("language", lowercased(stringPrefix(localeIdentifier, 2)), body, boundary);
    appendMultipartField("prompt", TranscriptionPrompt, body, boundary);
    body += "--" + boundary + CRLF;
    body += std::string("Content-Disposition: form-data; name=\"file\"; filename=\"dictation.wav\"") + CRLF;
    body += std::string("Content-Type: audio/wav") + CRLF;
    body += CRLF;
    body += wav;
    body += CRLF;
    body += "--" + boundary + "--" + CRLF;
    return body;
}

void uploadDictationForTranscription(CoachContext self) {
    // One upload at a time; it is marked at once so that nothing starts a
    // second one while the key is read.
    if (self.coach.aiCoachSpeechTranscribing || self.coach.aiCoachSpeechRequestId.empty()) return;
    self.coach.aiCoachSpeechTranscribing = true;
    const std::string requestId = self.coach.aiCoachSpeechRequestId;
    // The key.
    withOpenAIKey(self, [requestId](CoachContext later, const OpenAIKeyResult& access) {
        if (later.coach.aiCoachSpeechRequestId != requestId) return;
        if (!access.key) {
            finishDictationOnMain(later, false, openAIKeyAccessMessage(access.status, "la dictée IA"));
            return;
        }
        // The recording, unless it holds nothing.
        const auto wav = readTemporaryRecording(later.coach.aiCoachSpeechAudioURL);
        if (!wav || wav->size() <= MinimumTranscribedBytes) {
            finishDictationOnMain(later, false, noSpeechHeardText(later.coach.aiCoachSpeechPurpose));
            return;
        }
        // The body and the request, once the address is allowed.
        if (!aiServiceURL(aiServiceAddress(later.app.services.bundle), AITranscriptionPath)) {
            finishDictationOnMain(later, false, "Adresse du service de dictée IA invalide.");
            return;
        }
        const std::string boundary = "TavoMacBoundary" + platform::newUuidText(later.app.services.secureRandom);
        AIServiceRequest request;
        request.path = AITranscriptionPath;
        request.contentType = "multipart/form-data; boundary=" + boundary;
        request.body = transcriptionBody(boundary, later.coach.aiCoachSpeechLocaleIdentifier, *wav);
        request.timeout = TranscriptionTimeout;
        std::weak_ptr<BridgeHost> weak = later.app.sharedHost();
        platform::MainQueue& mainQueue = later.app.services.mainQueue;
        const std::string key = *access.key;
        sendAIServiceRequest(later.app.services.http, later.app.services.bundle, key, request,
                             [weak, later, &mainQueue, key](const platform::HttpResponse& response) {
                                 handleTranscriptionResponse(weak, later, mainQueue, response, key);
                             });
    });
}

void handleTranscriptionResponse(std::weak_ptr<BridgeHost> host, CoachContext self, platform::MainQueue& mainQueue,
                                 const platform::HttpResponse& response, const std::string& key) {
    // Decoded here, on the client's thread; the dictation's state changes on
    // the main queue.
    const TranscriptionOutcome outcome = decodeTranscription(response, key);
    mainQueue.async([host, self, outcome] {
        auto alive = host.lock();
        if (!alive || self.coach.aiCoachSpeechRequestId.empty()) return;
        if (outcome.transcript) {
            self.coach.aiCoachSpeechTranscript = *outcome.transcript;
            postDictationStatus(self, *outcome.transcript);
            finishDictation(self, true, "");
            return;
        }
        finishDictation(self, false, outcome.error);
    });
}

} // namespace tavomac
