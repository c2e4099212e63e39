// Spoken move comments: "startMoveCommentAudioRecording" records the
// microphone into a temporary AAC file; "stopMoveCommentAudioRecording"
// hands the whole recording to the page as Base64 (or discards it when the
// page cancels) and deletes the file. One comment at a time; every answer
// goes to "receiveNativeMoveAudioResult" with its phase. The microphone needs
// no permission on this system, so there is no "permission" phase.
#pragma once

#include "app/coach/coach_context.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr const char* MoveAudioResultFunction = "receiveNativeMoveAudioResult";
inline constexpr const char* MoveAudioErrorDomain = "TavoMacMoveAudio";
// The shortest duration reported, in seconds.
inline constexpr double MinimumCommentDuration = 0.1;

void handleStartMoveCommentAudioRecording(CoachContext self, const nlohmann::json& body);
void handleStopMoveCommentAudioRecording(CoachContext self, const nlohmann::json& body);
void continueMoveCommentRecordingOnMain(CoachContext self, const std::string& requestId);
void startMoveCommentRecorder(CoachContext self, const std::string& requestId);

} // namespace tavomac
