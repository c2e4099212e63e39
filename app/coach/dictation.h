// Dictation: the page's "startAICoachListening" opens the microphone and
// listens with the speech recogniser ("appleOnline", "macLocal") or records
// a WAV file that the AI service transcribes ("openai"). Progress goes to
// "receiveNativeAICoachSpeechProgress"; exactly one final reply goes to
// "receiveNativeOpenAIResult". One dictation at a time; all its state lives
// in CoachState and is touched on the main queue only.
#pragma once

#include "app/coach/coach_context.h"
#include "app/coach/dictation_audio.h"
#include "app/platform/http_client.h"
#include "app/platform/main_queue.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {


inline constexpr const char* SpeechProgressFunction = "receiveNativeAICoachSpeechProgress";

// ---- Request reading ---------------------------------------------------------------
// The seconds of silence that end listening for `purpose` and the page's
// "silenceTimeout" (0 or less: none given).
double dictationSilenceInterval(const std::string& purpose, double silenceTimeout);
// "macLocal", "appleOnline" or "openai"; anything else is "appleOnline".
std::string dictationProvider(const nlohmann::json& body);
// The purposes whose reply carries the recorded audio.
bool isTrainingSamplePurpose(const std::string& purpose);
// The no-speech text of a purpose.
std::string noSpeechHeardText(const std::string& purpose);
// A new temporary recording: `prefix`, a new upper-case UUID and ".wav" in
// the private temporary folder (platform::privateTemporaryFolder), created
// empty with mode 0600 for the recorder to fill; the empty path when there is
// no private folder.
std::filesystem::path temporaryRecordingPath(platform::SecureRandom& random, const std::string& prefix,
                                             const std::string& extension = ".wav");
// The bytes of a temporary recording; nothing without a path or when it
// cannot be read.
std::optional<std::string> readTemporaryRecording(const std::optional<std::string>& path);
// Deletes the file when a location is given; errors are ignored.
void removeTemporaryAudioFile(const std::optional<std::string>& path);

// ---- The handlers and their steps (main queue) ------------------------------------------
void handleStartAICoachListening(CoachContext self, const nlohmann::json& body);
void handleStopAICoachListening(CoachContext self);
// The microphone needs no permission here: the capture starts on the main queue.
void ensureMicrophoneAccess(CoachContext self, const std::string& locale);
void startAppleSpeechDictation(CoachContext self, const std::string& locale);
void startServiceDictationRecording(CoachContext self);
void handleSpeechRecognitionResult(CoachContext self, const std::optional<SpeechRecognitionResult>& result,
                                   const std::optional<std::string>& error, int generation,
                                   const std::shared_ptr<SpeechRecognizer>& recognizer, const std::string& locale);
void restartSpeechSilenceTimer(CoachContext self);
void noteServiceSpeechDetected(CoachContext self);
void finalizeAppleDictation(CoachContext self);
void stopSpeechCapture(CoachContext self);
void postDictationStatus(CoachContext self, const std::string& transcript);
void pushSpeechProgress(CoachContext self, const std::string& json);
void finishDictationOnMain(CoachContext self, bool success, const std::string& error);
void finishDictation(CoachContext self, bool success, const std::string& error);

// ---- Transcription by the AI service (app/coach/transcription.cpp) -------------------------
// Recordings of this size or less hold no speech and are not sent.
inline constexpr std::size_t MinimumTranscribedBytes = 1024;
void uploadDictationForTranscription(CoachContext self);
void appendMultipartField(const std::string& name, const std::string& value, std::string& body,
                          const std::string& boundary);
// The whole multipart body of one upload.
std::string transcriptionBody(const std::string& boundary, const std::string& localeIdentifier,
                              const std::string& wav);
// The answer of the upload, decoded where it arrives; the dictation ends on
// the main queue.
void handleTranscriptionResponse(std::weak_ptr<BridgeHost> host, CoachContext self, platform::MainQueue& mainQueue,
                                 const platform::HttpResponse& response, const std::string& key);

// A one-shot main-queue step that can be called off.
std::shared_ptr<DelayedWork> scheduleDictationTimer(CoachContext self, std::chrono::milliseconds delay,
                                                    void (*step)(CoachContext));
void invalidateTimer(std::shared_ptr<DelayedWork>& timer);

} // namespace tavomac
