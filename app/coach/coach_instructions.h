// The instructions (system message) of every AI coach request: the output
// language, the piece letters, and the choice among the texts of coaching,
// translation and notation correction, in French for a French interface and
// in English otherwise.
#pragma once

#include <string>

namespace tavomac {

struct CoachInstructionChoice {
    bool isTranslation = false;    // purpose "tavolivre-translation"
    bool isNotation = false;       // purpose "tavolivre-notation"
    bool structured = false;       // a JSON object of blocks is asked for
    std::string interfaceLanguage = "fr";
    std::string pieceNotationLanguage = "fr";
    bool figurine = false;         // notation style "figurine"
    std::string targetLanguageName; // overrides the language table when not blank
};

// The French name of the output language: the target language name trimmed,
// when not empty; else the name of the interface language; else "français".
std::string coachOutputLanguageName(const std::string& interfaceLanguage, const std::string& targetLanguageName);

// The piece letters of a notation language ("figurine" included); the
// French ones for a language without a row.
std::string coachPieceLetters(const std::string& pieceNotationLanguage);

// The whole instruction text, figurine rule included where it applies.
std::string coachInstructions(const CoachInstructionChoice& choice);

} // namespace tavomac
