// The AI coach's bridge operations: the user's key of the AI service, coach
// answers (advice, translation, notation correction) and spoken advice. All
// are entered on the main thread; replies go to "receiveNativeOpenAIResult",
// playback states to "receiveNativeAICoachPlaybackState".
#pragma once

#include "app/bridge/action_registry.h"
#include "app/coach/coach_context.h"

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

// ---- The key (app/coach/openai_key.cpp) ------------------------------------
// The status reply: "requestId", "ok", "configured", "masked" (always empty),
// "keychainAccessible", "error".
void handleGetOpenAIKeyStatus(CoachContext self, const std::string& requestId, bool ok, const std::string& error);
// The native prompt, unless a key is stored already.
void handlePromptOpenAIKey(CoachContext self, const std::string& requestId);
void handleSaveOpenAIKey(CoachContext self, const nlohmann::json& body);
void handleClearOpenAIKey(CoachContext self, const nlohmann::json& body);

// ---- Coach answers (app/coach/coach_answers.cpp) ---------------------------
void handleAskAICoach(CoachContext self, const nlohmann::json& body);

// ---- Spoken advice (app/coach/spoken_advice.cpp) ---------------------------
void handleSpeakAICoach(CoachContext self, const nlohmann::json& body);
void handleStopAICoachSpeech(CoachContext self);

// Registers the coach's actions.
void registerCoachActions(ActionRegistry& registry, CoachContext coach);

// The page functions of the coach.
inline constexpr const char* OpenAIResultFunction = "receiveNativeOpenAIResult";
inline constexpr const char* PlaybackStateFunction = "receiveNativeAICoachPlaybackState";

} // namespace tavomac
