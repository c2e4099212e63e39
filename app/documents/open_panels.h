// The open panels of the page: a PGN text or game database ("openPgn"), a
// tournament archive ("openTvtTournament") and an opening book
// ("pickOpeningBook"). Each panel starts in the remembered PGN folder, reads
// the chosen file in its completion on the main queue and answers
// "receiveNativeOpenResult"; the folder is remembered only after a
// successful read.
#pragma once

#include "app/bridge/action_handlers.h"
#include "app/documents/documents_context.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr std::uint64_t TournamentFileLimit = 262144000; // 250 MB

// ---- Bridge actions ------------------------------------------------------------
void handleOpenPgn(DocumentsContext self, const nlohmann::json& body, const ActionWebView& webView);
void handleOpenTvtTournament(DocumentsContext self, const nlohmann::json& body, const ActionWebView& webView);
void handlePickOpeningBook(DocumentsContext self, const nlohmann::json& body, const ActionWebView& webView);

// ---- Panels and their completions (main queue) ----------------------------------
void presentPgnImportPanel(DocumentsContext self, const std::string& title, const ActionWebView& webView,
                           const std::string& requestId);
void presentTournamentOpenPanel(DocumentsContext self, const std::string& title, const ActionWebView& webView,
                                const std::string& requestId);
void presentOpeningBookOpenPanel(DocumentsContext self, const std::string& title, const ActionWebView& webView,
                                 const std::string& requestId);
// `chosen`: the panel's paths, nothing when it was cancelled.
void completePgnImport(DocumentsContext self, const std::optional<std::vector<std::string>>& chosen,
                       const std::string& requestId);
void completeTournamentOpen(DocumentsContext self, const std::optional<std::vector<std::string>>& chosen,
                            const std::string& requestId);
void completeOpeningBookOpen(DocumentsContext self, const std::optional<std::vector<std::string>>& chosen,
                             const std::string& requestId);

} // namespace tavomac
