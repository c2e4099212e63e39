// The state of the AI coach: spoken advice being played, the
// dictation in progress (recogniser, recording, transcript and timers) and
// the move comment being recorded. Main queue only.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tavomac {

namespace platform {
class AudioPlayer;    // app/platform/audio_player.h
class AudioRecorder;  // app/platform/audio_input.h
}

class AudioEngine;               // app/coach/dictation_audio.h
class SpeechRecognitionRequest;  // app/coach/dictation_audio.h
class SpeechRecognitionTask;     // app/coach/dictation_audio.h
class AudioFile;                 // app/coach/dictation_audio.h
struct DelayedWork;              // app/bridge/app_services.h

struct CoachState {
    explicit CoachState(std::shared_ptr<AudioEngine> audioEngine) : aiCoachAudioEngine(std::move(audioEngine)) {}

    std::shared_ptr<platform::AudioPlayer> aiCoachVoicePlayer;
    // Made with the delegate over the services' microphone, kept for its life.
    const std::shared_ptr<AudioEngine> aiCoachAudioEngine;
    std::shared_ptr<SpeechRecognitionRequest> aiCoachRecognitionRequest;
    std::shared_ptr<SpeechRecognitionTask> aiCoachRecognitionTask;
    std::string aiCoachSpeechRequestId;
    std::string aiCoachSpeechTranscript;
    bool aiCoachSpeechTapInstalled = false;
    double aiCoachSpeechSilenceInterval = 1.6; // seconds
    std::string aiCoachSpeechPurpose;
    std::string aiCoachSpeechProvider = "appleOnline";
    std::string aiCoachSpeechLocaleIdentifier = "fr-FR";
    bool aiCoachSpeechPreferOnline = false;
    bool aiCoachSpeechRetriedOnDevice = false;
    int aiCoachSpeechRecognitionGeneration = 0;
    std::shared_ptr<DelayedWork> aiCoachSpeechSilenceTimer;
    std::shared_ptr<DelayedWork> aiCoachSpeechFinalizeTimer;
    std::shared_ptr<AudioFile> aiCoachSpeechAudioFile;
    std::optional<std::string> aiCoachSpeechAudioURL;
    bool aiCoachSpeechDetected = false;
    bool aiCoachSpeechTranscribing = false;
    std::shared_ptr<platform::AudioRecorder> moveCommentAudioRecorder;
    std::optional<std::string> moveCommentAudioURL;
    std::string moveCommentAudioRequestId;
    std::optional<std::chrono::system_clock::time_point> moveCommentAudioStartedAt;
};

} // namespace tavomac
