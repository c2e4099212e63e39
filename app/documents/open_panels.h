// The open panels of the page: a PGN text or game database ("openPgn"), a
// tournament archive ("openTvtTournament") and an opening book
// ("pickOpeningBook"). Each panel starts in the remembered PGN folder, reads
// the chosen file in its completion on the main queue and answers
// "receiveNativeOpenResult"; the folder is remembered only after a
// successful read.
#pragma once

#include "app/bridge/action_handlers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

class AppDelegate;

inline constexpr std::uint64_t TournamentFileLimit = 262144000; // 250 MB

// ---- Bridge actions ------------------------------------------------------------
void handleOpenPgn(AppDelegate& self, const nlohmann::json& body, const ActionWebView& webView);
void handleOpenTvtTournament(AppDelegate& self, const nlohmann::json& body, const ActionWebView& webView);
void handlePickOpeningBook(AppDelegate& self, const nlohmann::json& body, const ActionWebView& webView);

// ---- Panels and their completions (main queue) ----------------------------------
void presentPgnImportPanel(AppDelegate& self, const std::string& title, const ActionWebView& webView,
                           const std::string& requestId);
void presentTournamentOpenPanel(AppDelegate& self, const std::string& title, const ActionWebView& webView,
                                const std::string& requestId);
void presentOpeningBookOpenPanel(AppDelegate& self, const std::string& title, const ActionWebView& webView,
                                 const std::string& requestId);
// `chosen`: the panel's paths, nothing when it was cancelled.
void completePgnImport(AppDelegate& self, const std::optional<std::vector<std::string>>& chosen,
                       const std::string& requestId);
void completeTournamentOpen(AppDelegate& self, const std::optional<std::vector<std::string>>& chosen,
                            const std::string& requestId);
void completeOpeningBookOpen(AppDelegate& self, const std::optional<std::vector<std::string>>& chosen,
                             const std::string& requestId);

} // namespace tavomac
