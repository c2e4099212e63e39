// Archives of automated test runs ("archiveAutotestRun": one JSON and one
// CSV file in "Auto-tests" of the support folder), opening that folder, and
// showing any file in the file manager ("revealPath").
#pragma once

#include "app/documents/documents_context.h"

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr const char* AutotestArchiveFolderName = "Auto-tests";
inline constexpr std::size_t MaximumAutotestJsonBytes = 33554432; // 32 MiB
inline constexpr std::size_t MaximumAutotestCsvBytes = 67108864;  // 64 MiB
inline constexpr std::size_t MaximumAutotestArchiveNameLength = 180;

// ASCII letters, digits, ".", "_" and "-" only: runs of other characters of
// the base become one "-", then ".-_" are trimmed from both ends; an empty
// result becomes "Auto-test-" and the run identifier cleaned the same way
// (dots replaced too, nothing trimmed); at most 180 characters.
std::string sanitizedAutotestArchiveName(const std::string& fileNameBase, const std::string& runId);

void handleArchiveAutotestRun(DocumentsContext self, const nlohmann::json& body);
void writeAutotestArchive(DocumentsContext self, const std::filesystem::path& folder, const std::string& archiveName,
                          const std::string& json, const std::string& csv, const std::string& requestId);
void handleOpenAutotestArchiveFolder(DocumentsContext self, const nlohmann::json& body);
void openAutotestArchiveFolderInFinder(DocumentsContext self, const std::filesystem::path& folder,
                                       const std::string& requestId);
void handleRevealPath(DocumentsContext self, const nlohmann::json& body);
// Shows the item selected in the file manager, else opens its folder when
// that exists, else does nothing. Main queue.
void revealOrOpenPath(DocumentsContext self, const std::string& path);

} // namespace tavomac
