// Opening-book files: the reply that carries a book to the page
// (`openingBookPayload`) and the list of recent books kept in the settings
// store under "TavoMacRecentOpeningBooksV1" (standardised paths, newest
// first, at most 24) with its three bridge actions.
#pragma once

#include "app/documents/documents_context.h"

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr std::size_t MaximumRecentOpeningBooks = 24;

// ---- The book reply -------------------------------------------------------------
// {"requestId", "ok" true, "path" (standardised), "fileName", "format", "error" "",
// then "text" for "pgn" or "dataBase64" for "bin" and "bkl"}. Throws AppError:
// code 3 "Le fichier n’existe plus à cet emplacement." when nothing is at the
// path, code 5 "Format de livre non reconnu." for another extension, the
// size refusal, or the system's text of a read error.
nlohmann::json openingBookPayload(const std::string& path, const std::string& requestId);

// Whether a path's extension, lower-cased, is "bkl", "pgn" or "bin".
bool isOpeningBookPath(const std::string& path);

// ---- The recent list ---------------------------------------------------------------
// The stored list read leniently: nothing or not an array of texts reads as
// empty; each path standardised, other extensions dropped, each path once
// (the first wins), stored order kept.
std::vector<std::string> recentOpeningBookPaths(DocumentsContext self);
// Moves (or adds) the standardised path to the front and keeps 24; a path of
// another extension changes nothing. Main queue.
void addRecentOpeningBook(DocumentsContext self, const std::string& path);
// {"path", "fileName", "format", "exists"} for each listed path.
nlohmann::json recentOpeningBookEntries(DocumentsContext self);

// ---- Bridge actions ---------------------------------------------------------------------
void handleListRecentOpeningBooks(DocumentsContext self, const nlohmann::json& body);
void handleOpenRecentOpeningBook(DocumentsContext self, const nlohmann::json& body);
void handleForgetRecentOpeningBook(DocumentsContext self, const nlohmann::json& body);
// The background step of "openRecentOpeningBook".
void replyOpenRecentOpeningBook(DocumentsContext self, const std::string& path, const std::string& requestId);

} // namespace tavomac
