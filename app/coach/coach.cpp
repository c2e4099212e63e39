#include "app/coach/coach.h"

namespace tavomac {

void wireCoachActions(ActionHandlers& handlers) {
    handlers.handleGetOpenAIKeyStatus = handleGetOpenAIKeyStatus;
    handlers.handlePromptOpenAIKey = handlePromptOpenAIKey;
    handlers.handleSaveOpenAIKey = handleSaveOpenAIKey;
    handlers.handleClearOpenAIKey = handleClearOpenAIKey;
    handlers.handleAskAICoach = handleAskAICoach;
    handlers.handleSpeakAICoach = handleSpeakAICoach;
    handlers.handleStopAICoachSpeech = handleStopAICoachSpeech;
}

} // namespace tavomac
