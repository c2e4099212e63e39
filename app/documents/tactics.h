// The tactics collections folder, the tactics root: a folder
// "Bases_Tactiques_TavoMac" recognised by its report "RAPPORT.csv", holding
// training positions as PGN files grouped by Elo band and theme.
//
// - Finding the root: the remembered folder, the conventional place under
//   the desktop, or a folder the user picks ("scanTacticsFolder",
//   "pickTacticsFolder").
// - The index the trainer shows: one entry per collection (category, band,
//   theme, relative path, puzzle count) from the report or from the PGN
//   files themselves, cached in the settings under a signature of the
//   folder's sizes and dates, and the totals of "INDEX.txt".
// - Reading a collection and adding a position to one ("loadTacticsPgn",
//   "appendTacticsPgn"), only inside the root.
//
// Every reply goes to "receiveNativeTacticsResult". All of it runs on the
// main queue.
#pragma once

#include "app/bridge/action_handlers.h"
#include "app/documents/documents_context.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr const char* TacticsRootFolderName = "Bases_Tactiques_TavoMac";
inline constexpr const char* TacticsReportFileName = "RAPPORT.csv";
inline constexpr const char* TacticsSummaryFileName = "INDEX.txt";
inline constexpr const char* TacticsReplyFunction = "receiveNativeTacticsResult";
// A new report row's target puzzle count.
inline constexpr std::int64_t TacticsTargetCount = 1000;

// ---- Finding the root -------------------------------------------------------------
// The root at or below `folder`: the folder itself when it holds the report
// or is named exactly "Bases_Tactiques_TavoMac", else the first folder two levels down (breadth first, listings in path
// order) named exactly "Bases_Tactiques_TavoMac" or holding the report.
std::optional<std::filesystem::path> tacticsRootInFolder(const std::filesystem::path& folder);
// The remembered folder looked up again; the remembered path is corrected
// to the root when it pointed at an ancestor.
std::optional<std::filesystem::path> resolveTacticsRoot(DocumentsContext self);
// The conventional place: "SITE" inside the desktop folder, its
// "Bases_Tactiques_TavoMac" (or that of one of its folders) when there is one.
// A starting point, not yet a root.
std::optional<std::filesystem::path> findTacticsRootOnDisk();

// ---- The index ---------------------------------------------------------------------
// Builds or reuses the entries of `root` and replies with them. Never fails.
void loadTacticsIndex(DocumentsContext self, const std::filesystem::path& root, const std::string& requestId);
// Every regular file with the extension "pgn" (any letter case) below the
// root, hidden items skipped, standardised, in path order.
std::vector<std::filesystem::path> listTacticsPgnFiles(const std::filesystem::path& root);
// SHA-256 of the root's path and of the sizes and dates of the report and of
// every listed file: 64 lower-case hexadecimal digits.
std::string tacticsFolderSignature(const std::filesystem::path& root, const std::vector<std::filesystem::path>& files);
// The entry of one report line; nothing for a header, a short line, a count
// that is not above 0 or a file that no longer exists.
std::optional<nlohmann::json> tacticsIndexEntryFromReportLine(std::string_view line, const std::filesystem::path& root);
// The entry of one PGN file: its folder as band, its name as theme, its
// PuzzleId tags counted.
nlohmann::json tacticsIndexEntryFromPgn(const std::filesystem::path& file, const std::filesystem::path& root);
// "mate", "strategy", "endgames" or "tactics", from the first folder of the
// relative path, else from the theme.
std::string tacticsCategoryKey(std::string_view theme, std::string_view relativePath);
// {"sourceCount", "qualityCount", "curatedCount"}, each only when
// "INDEX.txt" has its line.
nlohmann::json readTacticsIndexStats(const std::filesystem::path& root);

// ---- Reading and appending ---------------------------------------------------------------
// The first four fields of a FEN (placement, side, castling, en passant).
std::string fenPositionKey(std::string_view fen);
// The number of PuzzleId tags of a PGN text.
std::int64_t tacticsPuzzleCount(std::string_view pgn);
// Brings the report's rows for `path` to `count`, or adds a row for it;
// a missing or unreadable report is left alone, a write failure ignored.
void updateTacticsReport(const std::filesystem::path& root, const std::string& path, std::int64_t count,
                         const std::string& theme, const std::string& band);

// ---- Bridge actions ---------------------------------------------------------------------
void handleScanTacticsFolder(DocumentsContext self, const nlohmann::json& body);
void presentTacticsFolderPanel(DocumentsContext self, const ActionWebView& webView, const std::string& requestId);
// `chosen`: the panel's folders, nothing when it was cancelled.
void completeTacticsFolderChoice(DocumentsContext self, const std::optional<std::vector<std::string>>& chosen,
                                 const std::string& requestId);
void handleLoadTacticsPgn(DocumentsContext self, const nlohmann::json& body);
void handleAppendTacticsPgn(DocumentsContext self, const nlohmann::json& body);

} // namespace tavomac
