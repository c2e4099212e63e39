/*
 * Binds each coach action name the page may send to its handler and to the page function that gets
 * its reply, through a ContextActions made from the registry and the coach context. Stopping
 * speech replies to the playback-state function, the two move-comment recordings reply to their
 * own audio function, and every other action replies to the result function.
 */
#include "app/coach/coach.h"

#include "app/coach/dictation.h"
#include "app/coach/move_comment_audio.h"

namespace tavomac {

void registerCoachActions(ActionRegistry& registry, CoachContext coach) {
    ContextActions actions(registry, coach);
    // These function names are written out here and must stay equal to OpenAIResultFunction and
    // PlaybackStateFunction in coach.h.
    actions.addKeyStatus("getOpenAIKeyStatus", handleGetOpenAIKeyStatus, "receiveNativeOpenAIResult");
    actions.addOnMain("promptOpenAIKey", handlePromptOpenAIKey, "receiveNativeOpenAIResult");
    actions.add("saveOpenAIKey", handleSaveOpenAIKey, "receiveNativeOpenAIResult");
    actions.add("clearOpenAIKey", handleClearOpenAIKey, "receiveNativeOpenAIResult");
    actions.add("askAICoach", handleAskAICoach, "receiveNativeOpenAIResult");
    actions.add("speakAICoach", handleSpeakAICoach, "receiveNativeOpenAIResult");
    actions.addOnMain("stopAICoachSpeech", handleStopAICoachSpeech, "receiveNativeAICoachPlaybackState");
    actions.add("startAICoachListening", handleStartAICoachListening, "receiveNativeOpenAIResult");
    actions.addOnMain("stopAICoachListening", handleStopAICoachListening, "receiveNativeOpenAIResult");
    actions.add("startMoveCommentAudioRecording", handleStartMoveCommentAudioRecording,
                "receiveNativeMoveAudioResult");
    actions.add("stopMoveCommentAudioRecording", handleStopMoveCommentAudioRecording,
                "receiveNativeMoveAudioResult");
}

} // namespace tavomac
