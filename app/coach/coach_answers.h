// Coach answers: one request to the AI service's text-responses endpoint per
// "askAICoach", in one of three modes (coaching advice, book-source
// translation, notation correction), and the reading of its reply.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

// The settings of one request, from its purpose and structured flag.
struct CoachMode {
    bool isTranslation = false;
    bool isNotation = false;
    bool structured = false; // only for the two book-source purposes

    std::size_t promptLimit() const { return isNotation ? 30000 : 16000; } // characters
    int maxOutputTokens() const { return structured ? 12000 : 500; }
    const char* reasoningEffort() const { return isNotation ? "medium" : "minimal"; }
    std::chrono::seconds timeout() const {
        return std::chrono::seconds(isNotation ? 180 : structured ? 120 : 45);
    }
    const char* emptyPromptText() const {
        return isTranslation || isNotation ? "Aucun passage à traiter." : "Aucune position à expliquer.";
    }
};

CoachMode coachModeOf(const nlohmann::json& body);

// The allowed model, or the default one for anything else.
std::string coachModel(const nlohmann::json& requested);

// The request body: model, output budget, reasoning effort, text format
// (with the blocks schema when structured) and the two input messages.
nlohmann::ordered_json coachRequestBody(const CoachMode& mode, const std::string& model,
                                        const std::string& instructions, const std::string& prompt);

// The first usable answer text of a reply (depth first: "text",
// "output_text", "output", "content"), trimmed; nothing when none.
std::optional<std::string> collectResponseText(const nlohmann::json& value);

// The French failure text of a reply object with HTTP status `status`.
std::string parseResponsesReply(const nlohmann::json& object, int status);

} // namespace tavomac
