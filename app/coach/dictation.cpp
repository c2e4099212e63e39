/*
 * Runs one dictation for the coach page, from the start request to a single reply. A start request
 * fills CoachState, then either fetches the AI service key or checks speech-recognition
 * authorisation; both paths reach startAppleSpeechDictation, which either records the microphone
 * to a temporary file for the AI service or feeds an audio tap into a recogniser task. Recogniser
 * text and loud buffers restart a one-shot silence timer, whose expiry calls the stop handler;
 * that handler stops listening and schedules a finalise step that uploads the recording or answers
 * with the transcript. finishDictation is the exit for every outcome: it clears the state, bumps
 * the generation so that late callbacks are ignored, deletes the temporary file and sends the
 * reply. Callbacks hold a weak host pointer and drop their work once the host is gone.
 */
#include "app/coach/dictation.h"

#include "app/bridge/page_call.h"
#include "app/bridge/request_fields.h"
#include "app/coach/coach.h"
#include "app/coach/dictation_hints.h"
#include "app/coach/openai_key.h"
#include "app/documents/file_services.h"
#include "app/platform/base64.h"
#include "app/platform/paths.h"
#include "app/platform/secure_random.h"
#include "app/coach/coach_context.h"
#include "app/base/platform_json.h"
#include "app/base/text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace tavomac {

namespace {

using Json = nlohmann::json;

// Peak level (float samples) from which a buffer counts as speech.
constexpr float SpeechPeakThreshold = 0.012f;
// Upper bound, in seconds, for dictationSilenceInterval: a requested silenceTimeout of 30 becomes
// 12.
constexpr double LongestSilenceInterval = 12;
// Used for purposes other than coordinates and chess moves, and restored by finishDictation; it
// matches CoachState's initial value.
constexpr double DefaultSilenceInterval = 1.6;
// Applies to the move comment only when the request gives no positive silenceTimeout.
constexpr double MoveCommentSilenceInterval = 4.5;
// Wait between stopping and finalising: the service delay comes before the upload, and the others
// are chosen by purpose in handleStopAICoachListening to give the recogniser's last results time
// to arrive.
constexpr std::chrono::milliseconds ServiceFinalizeDelay{250};
constexpr std::chrono::milliseconds CoordinateFinalizeDelay{180};
constexpr std::chrono::milliseconds MoveFinalizeDelay{250};
constexpr std::chrono::milliseconds OtherFinalizeDelay{1200};

constexpr const char* MoveCommentPurpose = "moveComment";

// rfind from position 0 can only match at the start, so this is a prefix test.
bool beginsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

// Rounds to the nearest millisecond: 1.6 gives 1600 ms and 0.65 gives 650 ms.
std::chrono::milliseconds secondsToMilliseconds(double seconds) {
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// The text for a speech-recognition status that stops a dictation.
std::string speechAuthorizationFailure(SpeechAuthorization status) {
    // Every status not named here, including Unavailable when there is no speech service, gets the
    // generic message.
    switch (status) {
    case SpeechAuthorization::Denied:
        return "Autorise la reconnaissance vocale dans Réglages Système > Confidentialité et sécurité.";
    case SpeechAuthorization::Restricted:
        return "La reconnaissance vocale est limitée sur ce Mac.";
    case SpeechAuthorization::NotDetermined:
        return "La reconnaissance vocale n'est pas encore autorisée.";
    default:
        return "La reconnaissance vocale n'est pas disponible sur ce Mac.";
    }
}

// The answer arrives later; if the dictation has already been answered (empty id), it is dropped.
void handleSpeechAuthorizationAnswer(CoachContext self, SpeechAuthorization status, const std::string& locale) {
    if (self.coach.aiCoachSpeechRequestId.empty()) return;
    if (status == SpeechAuthorization::Authorized)
        ensureMicrophoneAccess(self, locale);
    else
        finishDictationOnMain(self, false, speechAuthorizationFailure(status));
}

// A zero sample rate or channel count means the input gives no signal, and both start paths refuse
// it.
bool inputFormatUsable(const platform::AudioFormat& format) { return format.sampleRate > 0 && format.channels > 0; }

// Works with or without a file; the field is emptied either way, but the path in
// aiCoachSpeechAudioURL stays.
void closeRecording(CoachContext self) {
    if (self.coach.aiCoachSpeechAudioFile) self.coach.aiCoachSpeechAudioFile->close();
    self.coach.aiCoachSpeechAudioFile.reset();
}

// Stops the engine, removes the tap and ends the request's audio.
void stopListening(CoachContext self) {
    // Each step checks first, so repeated calls do nothing extra; the tap flag keeps a tap from
    // being removed twice.
    if (self.coach.aiCoachAudioEngine->isRunning()) self.coach.aiCoachAudioEngine->stop();
    if (self.coach.aiCoachSpeechTapInstalled) {
        self.coach.aiCoachAudioEngine->removeTap();
        self.coach.aiCoachSpeechTapInstalled = false;
    }
    if (self.coach.aiCoachRecognitionRequest) self.coach.aiCoachRecognitionRequest->endAudio();
}

} // namespace

// ---- Request reading ---------------------------------------------------------------

double dictationSilenceInterval(const std::string& purpose, double silenceTimeout) {
    // Purpose sets the floor and silenceTimeout the wish. "chessMoveX" with timeout 0 gives 0.75;
    // with 0.3 it is raised to 0.75; "moveComment" with 0 gives 4.5; any purpose with 20 gives 12.
    const double base = beginsWith(purpose, "rulesCoordinate") ? 0.65
                        : beginsWith(purpose, "chessMove")    ? 0.75
                                                              : DefaultSilenceInterval;
    double wanted = base;
    if (silenceTimeout > 0)
        wanted = silenceTimeout;
    else if (purpose == MoveCommentPurpose)
        wanted = MoveCommentSilenceInterval;
    // The purpose base is the floor and LongestSilenceInterval the ceiling.
    return std::max(base, std::min(wanted, LongestSilenceInterval));
}

// A missing or unknown provider falls back to appleOnline.
std::string dictationProvider(const Json& body) {
    const std::string provider = stringMemberOr(body, "provider");
    return provider == "macLocal" || provider == "openai" ? provider : "appleOnline";
}

// Only these purposes keep a recording from the recogniser path and return it in the reply.
bool isTrainingSamplePurpose(const std::string& purpose) {
    return purpose == "rulesCoordinateAdditionalSample" || purpose == "chessMoveTrainingSample";
}

std::string noSpeechHeardText(const std::string& purpose) {
    return purpose == MoveCommentPurpose
               ? "Aucun commentaire n'a été entendu. Vérifie l'autorisation du microphone, puis reclique sur Dicter."
               : "Je n'ai pas entendu de question.";
}

// Tries up to four random names.
std::filesystem::path temporaryRecordingPath(platform::SecureRandom& random, const std::string& prefix,
                                             const std::string& extension) {
    // A private folder only, never a shared one (no path without one: the
    // recorder then fails to start); the file itself is made here, readable
    // by the user alone, and the recorders write into it.
    const auto folder = platform::privateTemporaryFolder();
    // An empty path when no private folder exists.
    if (!folder) return {};
    std::filesystem::path path;
    for (int attempt = 0; attempt < 4; ++attempt) {
        path = *folder / (prefix + platform::newUuidText(random) + extension);
        // O_EXCL fails on an existing name and O_NOFOLLOW on a symbolic link; mode 0600 leaves the
        // file to its owner alone.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        // Only a name clash leads to another try; any other error ends the loop with that path.
        if (errno != EEXIST) break;
    }
    return path;
}

// Read failures become nullopt, so the reply simply carries no audio.
std::optional<std::string> readTemporaryRecording(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    try {
        return readWholeFileThrowing(*path);
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// The error_code overload means a missing file or a failed removal is ignored instead of throwing.
void removeTemporaryAudioFile(const std::optional<std::string>& path) {
    if (!path) return;
    std::error_code ec;
    std::filesystem::remove(*path, ec);
}

// ---- Timers --------------------------------------------------------------------------

std::shared_ptr<DelayedWork> scheduleDictationTimer(CoachContext self, std::chrono::milliseconds delay,
                                                    void (*step)(CoachContext)) {
    // Shared by the queued block and the caller; a queued block cannot be withdrawn, so the caller
    // cancels by setting the flag through invalidateTimer.
    auto timer = std::make_shared<DelayedWork>();
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    self.app.services.mainQueue.asyncAfter(delay, [weak, self, timer, step] {
        if (timer->cancelled) return;
        // Marked spent before it runs, so invalidating it later does nothing.
        timer->cancelled = true; // one shot
        // If the host has gone, the step is skipped.
        if (auto host = weak.lock()) step(self);
    });
    return timer;
}

// Flag first, then the field lets go, so a stored timer never fires once replaced; a null timer is
// fine.
void invalidateTimer(std::shared_ptr<DelayedWork>& timer) {
    if (timer) timer->cancelled = true;
    timer.reset();
}

// ---- Starting ---------------------------------------------------------------------------

void handleStartAICoachListening(CoachContext self, const Json& body) {
    // The request's fields; without an identifier there is no one to answer.
    const std::string requestId = stringMemberOr(body, "requestId");
    // No reply is possible without an id, so the request is ignored.
    if (requestId.empty()) return;
    const std::string locale = stringMemberOr(body, "locale", "fr-FR");
    const std::string purpose = stringMemberOr(body, "purpose");
    const std::string provider = dictationProvider(body);
    // A missing silenceTimeout reads as 0, which means the purpose default.
    const double silenceTimeout = realMember(body, "silenceTimeout").value_or(0);
    // One dictation at a time: a second is refused while one runs.
    if (!self.coach.aiCoachSpeechRequestId.empty()) {
        // The refusal carries the new id; the running dictation goes on untouched.
        self.app.sendNativeReply(OpenAIResultFunction,
                                 {{"requestId", requestId}, {"ok", false}, {"error", "Une écoute est déjà en cours."}});
        return;
    }
    // The state of the new dictation.
    self.coach.aiCoachSpeechRequestId = requestId;
    self.coach.aiCoachSpeechTranscript.clear();
    self.coach.aiCoachSpeechSilenceInterval = dictationSilenceInterval(purpose, silenceTimeout);
    self.coach.aiCoachSpeechPurpose = purpose;
    self.coach.aiCoachSpeechProvider = provider;
    self.coach.aiCoachSpeechLocaleIdentifier = locale;
    // Only appleOnline allows the single on-device retry after a recognition error.
    self.coach.aiCoachSpeechPreferOnline = provider == "appleOnline";
    self.coach.aiCoachSpeechRetriedOnDevice = false;
    self.coach.aiCoachSpeechDetected = false;
    self.coach.aiCoachSpeechTranscribing = false;
    // The AI service needs a key before the microphone.
    if (provider == "openai") {
        // The key arrives later; the id check drops the answer if this dictation has ended or
        // another has started.
        withOpenAIKey(self, [requestId, locale](CoachContext later, const OpenAIKeyResult& access) {
            if (later.coach.aiCoachSpeechRequestId != requestId) return;
            if (!access.key) {
                finishDictationOnMain(later, false, openAIKeyAccessMessage(access.status, "la dictée IA"));
                return;
            }
            ensureMicrophoneAccess(later, locale);
        });
        return;
    }
    // The recogniser needs its authorisation before the microphone.
    SpeechRecognition* speech = self.app.services.speech;
    // No speech service counts as Unavailable, which ends the dictation with the generic message.
    const SpeechAuthorization status = speech != nullptr ? speech->authorizationStatus() : SpeechAuthorization::Unavailable;
    if (status == SpeechAuthorization::Authorized) {
        ensureMicrophoneAccess(self, locale);
        return;
    }
    // speech is not null here, since a null service yields Unavailable.
    if (status == SpeechAuthorization::NotDetermined) {
        std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
        platform::MainQueue& mainQueue = self.app.services.mainQueue;
        // The answer is moved to the main queue before it touches state, and is dropped if the
        // host has gone.
        speech->requestAuthorization([weak, self, &mainQueue, locale](SpeechAuthorization answer) {
            mainQueue.async([weak, self, answer, locale] {
                if (auto host = weak.lock()) handleSpeechAuthorizationAnswer(self, answer, locale);
            });
        });
        return;
    }
    // Denied, Restricted and every other status answer at once with ok false.
    finishDictationOnMain(self, false, speechAuthorizationFailure(status));
}

void ensureMicrophoneAccess(CoachContext self, const std::string& locale) {
    // Defers the capture start to performOnMain; the key callback, the authorisation answer and
    // the direct path all arrive here.
    self.app.performOnMain([locale, self] { startAppleSpeechDictation(self, locale); });
}

void startAppleSpeechDictation(CoachContext self, const std::string& locale) {
    // Only while the dictation still runs; the AI service records instead of
    // recognising.
    if (self.coach.aiCoachSpeechRequestId.empty()) return;
    // The AI service path records a file instead of running a recogniser.
    if (self.coach.aiCoachSpeechProvider == "openai") {
        startServiceDictationRecording(self);
        return;
    }
    // A recogniser for the locale.
    std::shared_ptr<SpeechRecognizer> recognizer =
        self.app.services.speech != nullptr ? self.app.services.speech->recognizer(locale) : nullptr;
    if (!recognizer || !recognizer->isAvailable()) {
        finishDictation(self, false, "La dictée n'est pas disponible dans cette langue pour le moment.");
        return;
    }
    // A new generation, so that results of the old capture, which goes, are
    // stale.
    ++self.coach.aiCoachSpeechRecognitionGeneration;
    stopSpeechCapture(self);
    // The request and its hints.
    const std::string& purpose = self.coach.aiCoachSpeechPurpose;
    auto request = std::make_shared<SpeechRecognitionRequest>();
    request->shouldReportPartialResults = true;
    // Coordinates and moves are short answers, hence Confirmation; everything else is Dictation.
    request->taskHint = beginsWith(purpose, "rulesCoordinate") || beginsWith(purpose, "chessMove")
                            ? SpeechTaskHint::Confirmation
                            : SpeechTaskHint::Dictation;
    if (purpose == MoveCommentPurpose) {
        request->contextualStrings = moveCommentContextualStrings();
        request->addsPunctuation = true;
    } else if (beginsWith(purpose, "rulesCoordinate")) {
        request->contextualStrings = coordinateContextualStrings(locale);
    } else if (beginsWith(purpose, "chessMove")) {
        request->contextualStrings = chessMoveContextualStrings(locale);
    }
    // Recognition on this machine: required for the local provider, else
    // only on the retry after an online failure.
    if (self.coach.aiCoachSpeechProvider == "macLocal") {
        if (!recognizer->supportsOnDeviceRecognition()) {
            finishDictation(self, false,
                            "La reconnaissance strictement locale n'est pas disponible pour cette langue sur ce Mac. "
                            "Choisis Apple en ligne dans Préférences > Analyse.");
            return;
        }
        request->requiresOnDeviceRecognition = true;
    } else {
        request->requiresOnDeviceRecognition =
            recognizer->supportsOnDeviceRecognition() && self.coach.aiCoachSpeechRetriedOnDevice;
    }
    // The request is kept; the microphone's format must be usable.
    self.coach.aiCoachRecognitionRequest = request;
    const platform::AudioFormat format = self.coach.aiCoachAudioEngine->inputFormat();
    if (!inputFormatUsable(format)) {
        finishDictation(self, false, "Le microphone ne fournit aucun signal audio.");
        return;
    }
    // The training purposes keep a recording.
    if (isTrainingSamplePurpose(purpose)) {
        // A restart replaces the recording of the first attempt, whose file
        // would otherwise stay behind.
        removeTemporaryAudioFile(self.coach.aiCoachSpeechAudioURL);
        self.coach.aiCoachSpeechAudioURL.reset();
        // If the file cannot be made, dictation goes on without a recording and the reply has no
        // audio.
        const auto path = temporaryRecordingPath(self.app.services.secureRandom, "tavosela-coordinate-");
        std::string error;
        if (auto file = AudioFile::create(path, format, error)) {
            self.coach.aiCoachSpeechAudioFile = file;
            self.coach.aiCoachSpeechAudioURL = path.string();
        }
    }
    // The tap feeds the request and the recording.
    std::shared_ptr<AudioFile> file = self.coach.aiCoachSpeechAudioFile;
    self.coach.aiCoachAudioEngine->installTap([request, file](const platform::AudioBuffer& buffer) {
        request->append(buffer);
        if (file) file->write(buffer);
    });
    self.coach.aiCoachSpeechTapInstalled = true;
    // The recognition task.
    const int generation = self.coach.aiCoachSpeechRecognitionGeneration;
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    self.coach.aiCoachRecognitionTask = recognizer->recognitionTask(
        request, [weak, self, generation, recognizer, locale](const std::optional<SpeechRecognitionResult>& result,
                                                              const std::optional<std::string>& error) {
            if (auto host = weak.lock())
                handleSpeechRecognitionResult(self, result, error, generation, recognizer, locale);
        });
    // The microphone starts last, once everything it feeds is in place.
    std::string error;
    // On failure, finishDictation stops the engine, removes the tap and cancels the task through
    // stopSpeechCapture.
    if (self.coach.aiCoachAudioEngine->start(error)) {
        // An empty transcript tells the page that listening has begun.
        postDictationStatus(self, "");
        return;
    }
    finishDictation(self, false, "Impossible de démarrer le microphone: " + error);
}

void startServiceDictationRecording(CoachContext self) {
    // A clean start and a usable format.
    stopSpeechCapture(self);
    const platform::AudioFormat format = self.coach.aiCoachAudioEngine->inputFormat();
    if (!inputFormatUsable(format)) {
        finishDictation(self, false, "Le microphone ne fournit aucun signal audio.");
        return;
    }
    // The recording (in place of an earlier one, whose file goes).
    removeTemporaryAudioFile(self.coach.aiCoachSpeechAudioURL);
    self.coach.aiCoachSpeechAudioURL.reset();
    const auto path = temporaryRecordingPath(self.app.services.secureRandom, "tavomac-dictation-");
    std::string error;
    auto file = AudioFile::create(path, format, error);
    bool started = false;
    if (file) {
        self.coach.aiCoachSpeechAudioFile = file;
        self.coach.aiCoachSpeechAudioURL = path.string();
        // The tap writes the file and looks for speech (appendDictationBuffer).
        std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
        platform::MainQueue& mainQueue = self.app.services.mainQueue;
        // Per buffer the tap only writes and measures; state changes go to the main queue, and
        // nothing happens once the host has gone.
        self.coach.aiCoachAudioEngine->installTap([weak, self, file, &mainQueue](const platform::AudioBuffer& buffer) {
            if (weak.expired()) return;
            file->write(buffer);
            // A buffer peaking at 0.02 counts as speech, one at 0.005 does not; each loud buffer
            // posts one main-queue block.
            if (peakLevel(buffer) >= SpeechPeakThreshold)
                mainQueue.async([weak, self] {
                    if (auto host = weak.lock()) noteServiceSpeechDetected(self);
                });
        });
        self.coach.aiCoachSpeechTapInstalled = true;
        started = self.coach.aiCoachAudioEngine->start(error);
    }
    // Listening, or the failure, whose recording goes.
    if (started) {
        postDictationStatus(self, "");
        return;
    }
    // The failed attempt's file is deleted and both fields reset, so finishDictation has nothing
    // to read or remove.
    if (file) file->close();
    removeTemporaryAudioFile(path.string());
    self.coach.aiCoachSpeechAudioFile.reset();
    self.coach.aiCoachSpeechAudioURL.reset();
    finishDictation(self, false, "Impossible de démarrer la dictée IA: " + error);
}

void noteServiceSpeechDetected(CoachContext self) {
    // Late notes after the dictation ended, or for another provider, are ignored.
    if (self.coach.aiCoachSpeechProvider != "openai" || self.coach.aiCoachSpeechRequestId.empty()) return;
    self.coach.aiCoachSpeechDetected = true;
    // Each loud buffer pushes the silence timer back. Before the first one, no silence timer runs,
    // so nothing here stops the dictation automatically.
    self.app.performOnMain([self] { restartSpeechSilenceTimer(self); });
}

// ---- Results, silence and stopping ---------------------------------------------------------

void handleSpeechRecognitionResult(CoachContext self, const std::optional<SpeechRecognitionResult>& result,
                                   const std::optional<std::string>& error, int generation,
                                   const std::shared_ptr<SpeechRecognizer>& recognizer, const std::string& locale) {
    // Results of an older start are stale.
    if (generation != self.coach.aiCoachSpeechRecognitionGeneration) return;
    // A result: a text restarts the silence timer; a final one ends the
    // dictation.
    if (result) {
        // Each result replaces the transcript rather than adding to it.
        const std::string text = trimWhitespaceAndNewlines(result->formattedText);
        if (!text.empty()) {
            self.coach.aiCoachSpeechTranscript = text;
            postDictationStatus(self, text);
            self.app.performOnMain([self] { restartSpeechSilenceTimer(self); });
            // A final result with text ends the dictation as a success.
            if (result->isFinal) finishDictationOnMain(self, true, "");
        } else if (result->isFinal) {
            // A final result without text succeeds only if an earlier partial result left a
            // transcript.
            if (!self.coach.aiCoachSpeechTranscript.empty())
                finishDictationOnMain(self, true, "");
            else
                finishDictationOnMain(self, false, "Je n'ai pas compris la question.");
        }
    }
    // An error while a dictation runs: a transcript so far is kept, else an
    // online attempt is retried once on this machine.
    if (error && !self.coach.aiCoachSpeechRequestId.empty()) {
        // Text heard before an error is kept and answered as a success.
        if (!self.coach.aiCoachSpeechTranscript.empty()) {
            finishDictationOnMain(self, true, "");
            return;
        }
        // One retry only: appleOnline, not yet retried, on-device supported. The restart bumps the
        // generation and, with the flag now set, asks for on-device recognition.
        if (self.coach.aiCoachSpeechPreferOnline && !self.coach.aiCoachSpeechRetriedOnDevice && recognizer &&
            recognizer->supportsOnDeviceRecognition()) {
            self.coach.aiCoachSpeechRetriedOnDevice = true;
            self.app.performOnMain([self, locale] {
                if (!self.coach.aiCoachSpeechRequestId.empty()) startAppleSpeechDictation(self, locale);
            });
            return;
        }
        // With no transcript and no retry left, the error ends the dictation.
        finishDictationOnMain(self, false, "Dictée interrompue: " + *error);
    }
}

void restartSpeechSilenceTimer(CoachContext self) {
    // The old timer is cancelled so only the newest one can fire.
    invalidateTimer(self.coach.aiCoachSpeechSilenceTimer);
    self.coach.aiCoachSpeechSilenceTimer =
        scheduleDictationTimer(self, secondsToMilliseconds(self.coach.aiCoachSpeechSilenceInterval), [](CoachContext later) {
            later.app.performOnMain([later] { handleStopAICoachListening(later); });
        });
}

void handleStopAICoachListening(CoachContext self) {
    // Nothing to stop when nothing runs or the upload is under way.
    if (self.coach.aiCoachSpeechRequestId.empty() || self.coach.aiCoachSpeechTranscribing) return;
    // Listening ends.
    invalidateTimer(self.coach.aiCoachSpeechSilenceTimer);
    stopListening(self);
    invalidateTimer(self.coach.aiCoachSpeechFinalizeTimer);
    // The AI service: the recording is closed and sent shortly.
    if (self.coach.aiCoachSpeechProvider == "openai") {
        // The recording is closed before the finalise timer hands it to
        // uploadDictationForTranscription.
        closeRecording(self);
        self.coach.aiCoachSpeechFinalizeTimer =
            scheduleDictationTimer(self, ServiceFinalizeDelay, uploadDictationForTranscription);
        return;
    }
    // The recogniser: its last results have a moment to arrive.
    const std::string& purpose = self.coach.aiCoachSpeechPurpose;
    // rulesCoordinate waits 180 ms, chessMove 250 ms, everything else 1200 ms.
    const auto delay = beginsWith(purpose, "rulesCoordinate") ? CoordinateFinalizeDelay
                       : beginsWith(purpose, "chessMove")    ? MoveFinalizeDelay
                                                             : OtherFinalizeDelay;
    // A final result arriving first finishes the dictation, and finishDictation's cleanup cancels
    // this timer.
    self.coach.aiCoachSpeechFinalizeTimer = scheduleDictationTimer(self, delay, finalizeAppleDictation);
}

void finalizeAppleDictation(CoachContext self) {
    // The transcript decides the outcome; with none, the purpose picks the message.
    if (!self.coach.aiCoachSpeechTranscript.empty())
        finishDictation(self, true, "");
    else
        finishDictation(self, false, noSpeechHeardText(self.coach.aiCoachSpeechPurpose));
}

// Both timers are cancelled, so none fires into a later dictation.
void stopSpeechCapture(CoachContext self) {
    invalidateTimer(self.coach.aiCoachSpeechSilenceTimer);
    invalidateTimer(self.coach.aiCoachSpeechFinalizeTimer);
    stopListening(self);
    // The task is cancelled before the request and task are released; the recording's path stays
    // for the caller to delete.
    if (self.coach.aiCoachRecognitionTask) self.coach.aiCoachRecognitionTask->cancel();
    self.coach.aiCoachRecognitionRequest.reset();
    self.coach.aiCoachRecognitionTask.reset();
    closeRecording(self);
}

// ---- Progress and the end -------------------------------------------------------------------

void postDictationStatus(CoachContext self, const std::string& transcript) {
    // If serialising fails, no progress is sent.
    const auto json = compactJson(Json{{"listening", true}, {"transcript", transcript}});
    if (!json) return;
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    // Always deferred to a later main-queue turn, and dropped if the host has gone.
    self.app.services.mainQueue.async([weak, self, text = *json] {
        if (auto host = weak.lock()) pushSpeechProgress(self, text);
    });
}

void pushSpeechProgress(CoachContext self, const std::string& json) {
    // Without a page, the progress is lost.
    if (const WebViewRef page = self.app.mainWebView()) page->evaluateJavaScript(pageFunctionCallScript(SpeechProgressFunction, json));
}

void finishDictationOnMain(CoachContext self, bool success, const std::string& error) {
    // Recogniser callbacks and deferred answers come through here, so finishing always happens on
    // the main queue.
    self.app.performOnMain([success, error, self] { finishDictation(self, success, error); });
}

void finishDictation(CoachContext self, bool success, const std::string& error) {
    // Every dictation is answered once.
    if (self.coach.aiCoachSpeechRequestId.empty()) return;
    // What the reply needs, taken before the state is cleared.
    const std::string requestId = self.coach.aiCoachSpeechRequestId;
    const std::string transcript = trimWhitespaceAndNewlines(self.coach.aiCoachSpeechTranscript);
    // Copied before the field is reset below, for reading and deleting.
    const std::optional<std::string> recording = self.coach.aiCoachSpeechAudioURL;
    // The training purposes hand over their recording, read before its
    // file goes.
    std::optional<std::string> audio;
    if (isTrainingSamplePurpose(self.coach.aiCoachSpeechPurpose)) {
        // Capture stops and the file is closed before it is read.
        stopListening(self);
        closeRecording(self);
        audio = readTemporaryRecording(recording);
    }
    // Back to idle.
    self.coach.aiCoachSpeechRequestId.clear();
    self.coach.aiCoachSpeechTranscript.clear();
    self.coach.aiCoachSpeechSilenceInterval = DefaultSilenceInterval;
    self.coach.aiCoachSpeechPurpose.clear();
    self.coach.aiCoachSpeechProvider = "appleOnline";
    self.coach.aiCoachSpeechLocaleIdentifier = "fr-FR";
    self.coach.aiCoachSpeechPreferOnline = false;
    self.coach.aiCoachSpeechRetriedOnDevice = false;
    self.coach.aiCoachSpeechDetected = false;
    self.coach.aiCoachSpeechTranscribing = false;
    self.coach.aiCoachSpeechAudioURL.reset();
    // The bump makes callbacks from the task being cancelled stale.
    ++self.coach.aiCoachSpeechRecognitionGeneration;
    stopSpeechCapture(self);
    // Deleted only after its contents have been read.
    removeTemporaryAudioFile(recording);
    // The reply.
    Json reply = {{"requestId", requestId},
                  {"ok", success || !transcript.empty()},
                  {"transcript", transcript},
                  {"error", transcript.empty() ? error : std::string()}};
    // An empty or failed read adds no audio fields.
    if (audio && !audio->empty()) {
        reply["audioBase64"] = platform::base64Encode(*audio);
        reply["audioMime"] = "audio/wav";
    }
    // ok is true whenever text was heard, so an interrupted dictation that caught "e4" replies ok
    // with no error.
    self.app.sendNativeReply(OpenAIResultFunction, reply);
}

} // namespace tavomac
