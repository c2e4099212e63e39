// Book sources (TavoLivre workspaces): the working folder in which the page
// edits the text of a chess book and its translations. A workspace is made
// from a PDF document (paragraphs from the page text, recognised where a
// page has none, and diagrams from hidden markers), read back for the page,
// and saved with one translation at a time.
//
//   <title>-<UUID>.tavolivre/
//     informations.json   metadata (title, source, page count, language, date)
//     contenu.html        the source HTML, one element a line
//     traductions/fr.html one translation file per language code (a to z)
//     diagrammes.json     the diagrams found, in order
//     source.pdf          a copy of the PDF
#pragma once

#include "app/pdf/pdf_context.h"
#include "app/pdf/diagram_marker.h"
#include "app/bridge/action_handlers.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr const char* BookSourcesFolderName = "Sources TavoLivre";
inline constexpr const char* BookSourceErrorDomain = "TavoLivre";
inline constexpr const char* BookSourceFilesMissing = "Ce dossier ne contient pas informations.json et contenu.html.";
inline constexpr const char* BookSourcePdfUnreadable = "Ce PDF ne peut pas être lu.";

// ---- Places ---------------------------------------------------------------------
// "Sources TavoLivre" in the application's support folder (only computed).
std::optional<std::filesystem::path> bookSourcesDirectoryURL();
// Whether the page may write or read the workspace at `path`: one inside the
// book-source folder (links resolved), or one opened through the panel.
bool isReachableBookSource(PdfContext self, const std::string& path);

// ---- Text ----------------------------------------------------------------------------
// Page text (extracted or recognised) as paragraphs: coordinates, diagram
// captions and hidden markers dropped, wrapped lines joined.
std::vector<std::string> cleanRecognizedPageText(const std::string& text);
// "&", "<", ">" and the double quote as entities.
std::string escapedBookSourceText(std::string_view text);
// A language code lower-cased with everything outside a to z removed; "fr"
// when nothing remains.
std::string cleanedLanguageCode(std::string_view code);

// ---- Diagrams --------------------------------------------------------------------------
struct BookSourceDiagram {
    std::int64_t number = 0;
    std::string fen;
    std::string side;
    int sourcePage = 0;
};
// The entries of the markers in `searched`, found on page `page`.
std::vector<BookSourceDiagram> diagramEntriesFromMarkers(const std::string& searched, int page);
// The entries whose number is not yet in `seen`, in order; their numbers join `seen`.
std::vector<BookSourceDiagram> diagramEntriesWithNewNumbers(const std::vector<BookSourceDiagram>& entries,
                                                            std::set<std::int64_t>& seen);

// ---- Workspaces ---------------------------------------------------------------------------
// What a creation needs that is decided before it starts.
struct BookSourceCreation {
    std::string uuid;      // upper-case, 36 characters
    std::string createdAt; // ISO 8601 in UTC
    // Reads the text of a rendered page image (PNG); the platform's
    // recogniser when empty.
    std::function<std::string(const std::string& png)> recognize;
};
// Creates a workspace from the PDF at `pdf` and answers its reader reply.
// Throws AppError.
nlohmann::json createBookSourceFromPdf(const std::filesystem::path& pdf, const std::string& requestId,
                                       const BookSourceCreation& creation);
// The reader reply of the workspace at `folder`. Throws AppError.
nlohmann::json readBookSourceFolder(const std::filesystem::path& folder, const std::string& requestId);

// ---- Bridge actions ---------------------------------------------------------------------------
void handlePickTavoBookSource(PdfContext self, const nlohmann::json& body, const ActionWebView& webView);
void handleSaveTavoBookSource(PdfContext self, const nlohmann::json& body);
void handleLoadTavoBookSourceLanguage(PdfContext self, const nlohmann::json& body);

} // namespace tavomac
