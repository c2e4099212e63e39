// The command-line part of the application entry. The scoring
// mode runs before any application object exists and ends the process.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tavomac {

inline constexpr const char* DiagramCoreScoreFlag = "--diagram-core-score";
inline constexpr const char* MissingDiagramText = "Position de 64 cases manquante.\n";
inline constexpr const char* InvalidDiagramText = "Position de diagramme invalide.\n";
inline constexpr int DiagramArgumentFailureStatus = 6;
// The score could not be written (a full disk, a closed pipe): a failure,
// never a silent success.
inline constexpr const char* OutputFailureText = "Impossible d'écrire le score du diagramme.\n";
inline constexpr int OutputFailureStatus = 1;

// The scoring reply of the command line: the four members, pretty-printed
// with sorted keys, without the final line feed. Nothing when it cannot be
// serialised.
std::optional<std::string> diagramCoreScoreJson(double score, int coreVersion);

// Runs the scoring mode when `arguments` (the program path first) hold the
// flag: writes the JSON line to `out` or an error text to `err` and returns
// the exit status. Nothing when the flag is absent (the normal start).
std::optional<int> runDiagramCoreScoreMode(const std::vector<std::string>& arguments,
                                           std::ostream& out, std::ostream& err);

// The operands of a normal start that name files to open (PGN files from
// the file manager or a terminal): every argument after the program path
// that is not an option ("-..."), in order; after "--" every argument.
std::vector<std::string> fileArguments(const std::vector<std::string>& arguments);

} // namespace tavomac
