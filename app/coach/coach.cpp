#include "app/coach/coach.h"

#include "app/coach/dictation.h"
#include "app/coach/move_comment_audio.h"

namespace tavomac {

void wireCoachActions(ActionHandlers& handlers) {
    handlers.handleGetOpenAIKeyStatus = handleGetOpenAIKeyStatus;
    handlers.handlePromptOpenAIKey = handlePromptOpenAIKey;
    handlers.handleSaveOpenAIKey = handleSaveOpenAIKey;
    handlers.handleClearOpenAIKey = handleClearOpenAIKey;
    handlers.handleAskAICoach = handleAskAICoach;
    handlers.handleSpeakAICoach = handleSpeakAICoach;
    handlers.handleStopAICoachSpeech = handleStopAICoachSpeech;
    handlers.handleStartAICoachListening = handleStartAICoachListening;
    handlers.handleStopAICoachListening = handleStopAICoachListening;
    handlers.handleStartMoveCommentAudioRecording = handleStartMoveCommentAudioRecording;
    handlers.handleStopMoveCommentAudioRecording = handleStopMoveCommentAudioRecording;
}

} // namespace tavomac
