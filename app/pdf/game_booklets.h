// Interactive PDF documents made from game positions: an A4 exercise
// booklet of six diagrams a page with a closing run of solution pages, each
// diagram carrying its hidden marker, written straight into the library
// ("PDF vivants"), read back once and reported to the page.
#pragma once

#include "app/pdf/pdf_context.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr const char* NoUsablePosition = "La base PGN ne contient aucune position exploitable.";
inline constexpr const char* BookletFailurePrefix = "Conversion PGN vers PDF impossible : ";
inline constexpr const char* DefaultBookletTitle = "Base PGN TavoSela";

// Page size of a booklet, in points (A4 portrait).
inline constexpr double BookletPageWidth = 595.28;
inline constexpr double BookletPageHeight = 841.89;

// One diagram to draw.
struct TavoInteractivePDFDiagram {
    std::int64_t number = 0;
    std::string fen; // as received, untrimmed
    std::string solutionUCI;
    std::string solutionText;
    std::string themes;
};

// The diagram of one request object; nothing when "fen" is not a text or is
// blank.
std::optional<TavoInteractivePDFDiagram> interactivePdfDiagramFromPayload(const nlohmann::json& object);

// The board field of a FEN ("8/8/8/8/8/8/8/8" when there is none) and the
// side, "b" only when the second field is "b".
std::pair<std::string, char> fenBoardAndSide(std::string_view fen);

// The file base of a title: "/", ":" and "\" replaced by "-", trimmed,
// "Base PGN TavoSela" when nothing remains.
std::string bookletFileBase(std::string_view title);

// The page count the renderer writes for these diagrams.
int bookletPageCount(const std::vector<TavoInteractivePDFDiagram>& diagrams);

// A renderer error: its code (20 to 22) and French text.
struct BookletError {
    int code = 0;
    std::string description;
};

// Writes the booklet to `destination`; piece images are read from
// `pieceFolder` (a missing image draws nothing). Throws BookletError.
void renderInteractivePdf(const std::string& title, const std::vector<TavoInteractivePDFDiagram>& diagrams,
                          const std::filesystem::path& destination,
                          const std::optional<std::filesystem::path>& pieceFolder);

// The piece-image folder of the resource folder (app/assets/pieces-pdf-classic).
std::optional<std::filesystem::path> pdfPieceImageFolder(PdfContext self);

void handleCreateInteractivePdfFromGames(PdfContext self, const nlohmann::json& body);

} // namespace tavomac
