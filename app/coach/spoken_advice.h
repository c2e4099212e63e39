// Spoken advice: the coach's advice rewritten so that moves and squares are
// read as French words, turned into audio by the AI service's speech
// endpoint (three models tried in turn) and played; the page learns when
// playback starts and stops. Each step leaves one diagnostic record in the
// settings, without the key.
#pragma once

#include "app/coach/coach_context.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

// The advice with castling, captures, piece moves and squares written out
// ("Cxd5" gives "cavalier prend d 5"); `fen` names the pieces standing on
// bare squares.
std::string spokenAdviceText(const std::string& advice, const std::string& fen);

// The text shown when every attempt failed, from their failure texts.
std::string openAIVoiceErrorMessage(const std::vector<std::string>& failures);

// The requested voice when it is one of the service's, else "nova".
std::string coachVoice(const nlohmann::json& requested);

// Stores `record` with its "date" as the last voice diagnostic (sorted keys,
// compact); a record that cannot be written as JSON is dropped.
void recordVoiceDiagnostic(CoachContext self, nlohmann::json record);

} // namespace tavomac
