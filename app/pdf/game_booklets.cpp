/*
 * Turns a request listing diagrams into a PDF booklet. handleCreateInteractivePdfFromGames checks
 * the payload, builds a BookletJob and queues writeInteractivePdfFromGames on the creation queue.
 * That task names the file, calls renderInteractivePdf, reloads the file to check it, and posts
 * the reply back through performOnMain. Rendering draws pages of up to six boards, each page
 * carrying white marker lines, and then pages of up to 34 solution lines. Piece SVG data is cached
 * per folder behind a mutex, and each render parses its own images from it.
 */
#include "app/pdf/game_booklets.h"

#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/pdf/diagram_marker.h"
#include "app/pdf/pdf_library.h"
#include "app/pdf/pdf_opening.h"
#include "app/platform/pdf_canvas.h"
#include "app/platform/secure_random.h"
#include "app/pdf/pdf_context.h"
#include "app/base/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>

namespace tavomac {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using platform::PdfColor;
using platform::PdfRect;

namespace {

// User-facing messages carried by BookletError (codes 20, 21 and 22) into failure replies.
constexpr const char* EmptyDiagramList = "La base ne contient aucune position à convertir.";
constexpr const char* CannotCreate = "Le document PDF n’a pas pu être créé.";
constexpr const char* VerificationFailed = "Le PDF a été créé, mais sa vérification a échoué.";

// ---- Colours ------------------------------------------------------------------
constexpr PdfColor pdfDiagramLightSquareColor{241 / 255.0, 219 / 255.0, 181 / 255.0};
constexpr PdfColor pdfDiagramDarkSquareColor{183 / 255.0, 137 / 255.0, 103 / 255.0};
// Board frame, header rule and every dark text of the pages.
constexpr PdfColor pdfDiagramBorderColor{0.2, 0.12, 0.07};
// The system's dark grey (one third white).
constexpr PdfColor DarkGrey{1 / 3.0, 1 / 3.0, 1 / 3.0};
constexpr PdfColor White{1, 1, 1};
constexpr PdfColor Black{0, 0, 0};

// ---- Layout, in points from the top left corner --------------------------------
constexpr int DiagramsPerPage = 6;
constexpr int SolutionsPerPage = 34;
constexpr double MarginLeft = 34;
constexpr double ContentWidth = 527.28;
// Two columns: the right one starts at 34 + 275.64 = 309.64 and ends at 309.64 + 251.64 = 561.28,
// the right edge of the content width.
constexpr double ColumnStep = 275.64;       // column x = 34 + column × 275.64
// Three rows, with slot tops at 69, 313 and 557; the boards start 23 points lower, at 92, 336 and
// 580.
constexpr double RowTop = 69, RowStep = 244; // row y = 69 + row × 244
constexpr double SlotWidth = 251.64;
constexpr double SquareSize = 23;
constexpr double BoardSize = 8 * SquareSize;
// The left column's board starts at 34 + 33.82 = 67.82, and the right column's at 309.64 + 33.82 =
// 343.46.
constexpr double BoardInset = (SlotWidth - BoardSize) / 2; // 33.82: the board centred in its column
constexpr double LabelHeight = 23;                           // the board starts below the label
// Six marker lines drawn from y = 1 take 19.8 points at the top of the page.
constexpr double MarkerLineStep = 3.3;

// Index i of both tables names the same piece: 'K' reads wK.svg, and 'k' reads bK.svg.
constexpr const char* PieceLetters = "KQRBNPkqrbnp";
constexpr const char* PieceImageNames[] = {"wK", "wQ", "wR", "wB", "wN", "wP", "bK", "bQ", "bR", "bB", "bN", "bP"};

platform::BoxTextStyle textStyle(double size, bool bold, const PdfColor& color,
                                 platform::TextAlignment alignment = platform::TextAlignment::Left) {
    platform::BoxTextStyle style;
    style.size = size;
    style.bold = bold;
    style.color = color;
    style.alignment = alignment;
    return style;
}

std::string numberText(std::int64_t value) {
    return std::to_string(value);
}

// ---- Piece images -------------------------------------------------------------
// The SVG data of each piece letter found in a folder, read once per folder
// and shared by every later booklet; each booklet parses its own images
// from it, as a parsed image is not shared between threads.
using PieceImageData = std::map<char, std::string>;

// The table for a folder is filled on the first call for that folder and never refreshed, so
// images that failed to read are not retried. Without a folder, the shared empty table is returned
// and boards draw without pieces. The returned reference stays valid because std::map entries are
// never erased here.
const PieceImageData& pdfPieceImages(const std::optional<fs::path>& folder) {
    static std::mutex mutex;
    static std::map<std::string, PieceImageData> tables;
    static const PieceImageData empty;
    if (!folder) return empty;
    std::lock_guard lock(mutex);
    auto [entry, inserted] = tables.try_emplace(folder->string());
    if (inserted) {
        for (int i = 0; i < 12; ++i) {
            try {
                std::string bytes = readWholeFileThrowing(*folder / (std::string(PieceImageNames[i]) + ".svg"));
                // Only bytes that parse as SVG are kept.
                if (platform::SvgImage::parse(bytes)) entry->second[PieceLetters[i]] = std::move(bytes);
            } catch (const AppError&) {
                // A missing or unreadable image is left out: its letter draws nothing.
            }
        }
    }
    return entry->second;
}

// ---- Drawing --------------------------------------------------------------------

// The eight ranks of a board text (from rank 8), each eight letters or 0.
using BoardSquares = std::array<std::array<char, 8>, 8>;

// Each '/'-separated piece is one rank. A digit advances the file by its value, letters past file
// 8 are dropped, and ranks past the eighth are not read. Missing squares stay 0. An empty piece
// between two slashes uses no rank, and "rnbqkbnr/8" fills rank 8 and leaves rank 7 empty.
BoardSquares boardSquares(std::string_view board) {
    BoardSquares squares{};
    int rank = 0;
    std::size_t start = 0;
    // The `<=` lets the loop reach the final empty piece after a trailing slash, which is then
    // left by the break below.
    while (rank < 8 && start <= board.size()) {
        const std::size_t end = std::min(board.find('/', start), board.size());
        const std::string_view piece = board.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) {
            if (end >= board.size()) break;
            continue;
        }
        int file = 0;
        for (char c : piece) {
            if (c >= '0' && c <= '9') {
                file += c - '0';
            } else if (file < 8) {
                squares[rank][file++] = c;
            }
        }
        ++rank;
    }
    return squares;
}

void fillPdfPageBackground(platform::PdfCanvas& canvas) {
    canvas.fillRect({0, 0, BookletPageWidth, BookletPageHeight}, White);
}

void drawBoard(platform::PdfCanvas& canvas, const TavoInteractivePDFDiagram& diagram, double left, double top,
               std::map<char, std::shared_ptr<platform::SvgImage>>& pieces) {
    // With black to move, the board is shown from black's side.
    const auto [board, side] = fenBoardAndSide(diagram.fen);
    const bool flipped = side == 'b';
    const BoardSquares squares = boardSquares(board);
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
            const PdfRect square{left + c * SquareSize, top + r * SquareSize, SquareSize, SquareSize};
            // Colours follow display coordinates, so the top-left square is light in both
            // orientations.
            canvas.fillRect(square, (r + c) % 2 == 0 ? pdfDiagramLightSquareColor : pdfDiagramDarkSquareColor);
            // When flipped, display square (r, c) shows board square (7 − r, 7 − c).
            const char letter = flipped ? squares[7 - r][7 - c] : squares[r][c];
            auto piece = pieces.find(letter);
            // A zero letter is an empty square; a letter without a parsed image draws nothing.
            if (letter && piece != pieces.end() && piece->second) canvas.drawImage(*piece->second, square);
        }
    }
    canvas.strokeRect({left, top, BoardSize, BoardSize}, pdfDiagramBorderColor, 1.15);
    const auto coordinate = textStyle(7.2, false, pdfDiagramBorderColor, platform::TextAlignment::Right);
    auto centred = coordinate;
    centred.alignment = platform::TextAlignment::Centre;
    for (int i = 0; i < 8; ++i) {
        // Rank labels go 14 points left of the board and file letters below it; flipped, they run
        // 1 to 8 downwards and h to a.
        const char rank = static_cast<char>(flipped ? '1' + i : '8' - i);
        const char file = static_cast<char>(flipped ? 'h' - i : 'a' + i);
        canvas.drawText(std::string(1, rank), {left - 14, top + i * SquareSize + 6.9, 11, 11}, coordinate);
        canvas.drawText(std::string(1, file), {left + i * SquareSize, top + BoardSize + 2, SquareSize, 11}, centred);
    }
    // A small disc at the board's bottom right shows the side to move: black for 'b', white
    // otherwise.
    canvas.fillAndStrokeOval({left + BoardSize + 7, top + BoardSize - 9, 7, 7}, flipped ? Black : White, Black, 0.7);
}

// Draws the header, the diagrams from index `first` up to six slots, the hidden markers, and ends
// the page.
void drawDiagramPage(platform::PdfCanvas& canvas, const std::string& title, int pageIndex,
                     const std::vector<TavoInteractivePDFDiagram>& diagrams, std::size_t first,
                     std::map<char, std::shared_ptr<platform::SvgImage>>& pieces) {
    fillPdfPageBackground(canvas);
    canvas.drawText(title, {MarginLeft, 23, ContentWidth, 25}, textStyle(15, true, pdfDiagramBorderColor));
    canvas.drawText("Page " + std::to_string(pageIndex + 1), {490.28, 25, 70, 18},
                    textStyle(8.5, false, pdfDiagramBorderColor, platform::TextAlignment::Right));
    canvas.strokeLine(MarginLeft, 51, MarginLeft + ContentWidth, 51, pdfDiagramBorderColor, 0.75);

    std::vector<std::string> markers;
    const std::size_t last = std::min(first + DiagramsPerPage, diagrams.size());
    for (std::size_t i = first; i < last; ++i) {
        const auto& diagram = diagrams[i];
        // Slots fill rows two at a time: slot 3 is column 1, row 1, at (309.64, 313).
        const int slot = static_cast<int>(i - first);
        const double x = MarginLeft + (slot % 2) * ColumnStep;
        const double y = RowTop + (slot / 2) * RowStep;
        canvas.drawText(numberText(diagram.number) + ".", {x, y, SlotWidth, 18},
                        textStyle(10.5, true, pdfDiagramBorderColor, platform::TextAlignment::Centre));
        const double boardLeft = x + BoardInset;
        const double boardTop = y + LabelHeight;
        drawBoard(canvas, diagram, boardLeft, boardTop, pieces);
        if (!diagram.themes.empty())
            canvas.drawText("Thèmes : " + diagram.themes, {x, boardTop + BoardSize + 15, SlotWidth, 18},
                            textStyle(6.5, false, DarkGrey));
        // The marker uses exactly the rectangle drawBoard fills, so its percentages cover the
        // squares only, without labels or the disc.
        DiagramMarker marker = diagramMarkerForBoard(diagram.number, diagram.fen, boardLeft, boardTop, BoardSize,
                                                     BoardSize, BookletPageWidth, BookletPageHeight);
        marker.solutionUCI = diagram.solutionUCI;
        marker.solutionText = diagram.solutionText;
        markers.push_back(diagramMarkerLine(marker));
    }
    canvas.drawText("Document interactif créé par TavoSela", {MarginLeft, 816.89, ContentWidth, 12},
                    textStyle(7, false, DarkGrey, platform::TextAlignment::Centre));
    // Hidden page text, drawn last so that nothing covers it.
    for (std::size_t i = 0; i < markers.size(); ++i)
        canvas.drawText(markers[i], {1, 1 + static_cast<double>(i) * MarkerLineStep, 593.28, MarkerLineStep},
                        textStyle(2.2, false, White));
    // Each page must be ended before the next page is drawn or the canvas is finished.
    canvas.endPage();
}

void drawSolutionPage(platform::PdfCanvas& canvas, const std::vector<std::string>& lines, std::size_t first,
                      int pageIndex, int pageCount) {
    fillPdfPageBackground(canvas);
    canvas.drawText("Solutions", {38, 30, 519.28, 28}, textStyle(17, true, pdfDiagramBorderColor));
    const std::size_t last = std::min(first + SolutionsPerPage, lines.size());
    // Lines are 21.5 points apart, so the 34th sits at 72 + 33 × 21.5 = 781.5, above the footer at
    // 813.89.
    for (std::size_t j = 0; first + j < last; ++j)
        canvas.drawText(lines[first + j], {42, 72 + static_cast<double>(j) * 21.5, 511.28, 18},
                        textStyle(9, false, pdfDiagramBorderColor));
    // The footer counts solution pages only.
    canvas.drawText("Solutions · " + std::to_string(pageIndex + 1) + "/" + std::to_string(pageCount),
                    {38, 813.89, 519.28, 12}, textStyle(7.5, false, DarkGrey, platform::TextAlignment::Centre));
    canvas.endPage();
}

// The solution lines, in diagram order, of the diagrams that have one.
std::vector<std::string> solutionLines(const std::vector<TavoInteractivePDFDiagram>& diagrams) {
    std::vector<std::string> lines;
    for (const auto& diagram : diagrams) {
        // A diagram with neither solution gets no line; the text is preferred over the UCI moves.
        if (diagram.solutionText.empty() && diagram.solutionUCI.empty()) continue;
        lines.push_back("Diag. " + numberText(diagram.number) + " : " +
                        (diagram.solutionText.empty() ? diagram.solutionUCI : diagram.solutionText));
    }
    return lines;
}

int pagesFor(std::size_t count, std::size_t perPage) {
    // Ceiling division: 7 diagrams give 2 pages, and 0 gives 0; perPage must not be zero.
    return static_cast<int>((count + perPage - 1) / perPage);
}

// ---- The request --------------------------------------------------------------------

struct BookletJob {
    std::string requestId;
    std::string title;
    std::vector<TavoInteractivePDFDiagram> diagrams;
    std::string uuid;
    std::optional<fs::path> pieceFolder;
};

// The error text is always prefixed with BookletFailurePrefix.
void replyPdfCreationError(PdfContext self, const std::string& requestId, const std::string& description) {
    self.app.sendNativeReply(InteractivePdfReplyFunction,
                             {{"requestId", requestId}, {"ok", false}, {"error", BookletFailurePrefix + description}});
}

// On the creation queue: names, renders and verifies the file, then hands
// the reply to the main queue.
void writeInteractivePdfFromGames(PdfContext self, const BookletJob& job) {
    // Every reply is sent from the main queue. The lambda copies the context, request id and
    // message, so nothing refers to `job` after this task returns.
    auto fail = [&](std::string description) {
        self.app.performOnMain([main = self, requestId = job.requestId, description = std::move(description)] {
            replyPdfCreationError(main, requestId, description);
        });
    };
    auto library = interactivePdfLibraryFolder();
    if (!library) return fail(settingsFolderError().description);
    if (auto error = createFolders(*library); !error.empty()) return fail(error);
    const std::string base = bookletFileBase(job.title);
    // The uuid keeps one file per request on disk, while the reply's fileName is the bare title
    // base.
    const fs::path destination = *library / (base + "-" + job.uuid + ".pdf");
    int pageCount = 0;
    try {
        renderInteractivePdf(job.title, job.diagrams, destination, job.pieceFolder);
        auto written = platform::PdfDocument::load(destination.string());
        // Reloading the written file is the check: a document that fails to load or has no pages
        // gives code 22. Only BookletError is caught here.
        if (!written || written->pageCount() == 0) throw BookletError{22, VerificationFailed};
        pageCount = written->pageCount();
    } catch (const BookletError& error) {
        return fail(error.description);
    }
    // diagramCount counts the diagrams that passed interactivePdfDiagramFromPayload, not the
    // request's items.
    Json reply{{"requestId", job.requestId},
               {"ok", true},
               {"fileName", base + ".pdf"},
               {"path", destination.string()},
               {"pageCount", pageCount},
               {"diagramCount", job.diagrams.size()}};
    self.app.performOnMain([main = self, reply = std::move(reply)] {
        main.app.sendNativeReply(InteractivePdfReplyFunction, reply);
    });
}

} // namespace

// Returns nothing when "fen" is absent or blank. The FEN is kept untrimmed, and "number" is read
// only when it is an integer, otherwise it stays 0.
std::optional<TavoInteractivePDFDiagram> interactivePdfDiagramFromPayload(const Json& object) {
    const auto fen = stringMember(object, "fen");
    if (!fen || trimWhitespaceAndNewlines(*fen).empty()) return std::nullopt;
    TavoInteractivePDFDiagram diagram;
    auto number = object.find("number");
    if (number != object.end() && number->is_number_integer()) diagram.number = integerMember(object, "number").value_or(0);
    diagram.fen = *fen;
    diagram.solutionUCI = stringMemberOr(object, "solutionUci");
    diagram.solutionText = stringMemberOr(object, "solutionText");
    diagram.themes = stringMemberOr(object, "themes");
    return diagram;
}

// Takes the first two fields separated by any ASCII white space, unlike readDiagramMarkers, which
// splits at spaces only. With no field, the board is empty. The side is 'b' only when the second
// field is exactly "b": "  rnbqkbnr/8 b KQkq" gives that board and 'b'.
std::pair<std::string, char> fenBoardAndSide(std::string_view fen) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (i < fen.size() && fields.size() < 2) {
        while (i < fen.size() && isSpace(fen[i])) ++i;
        const std::size_t start = i;
        while (i < fen.size() && !isSpace(fen[i])) ++i;
        if (i > start) fields.push_back(fen.substr(start, i - start));
    }
    std::string board = fields.empty() ? "8/8/8/8/8/8/8/8" : std::string(fields[0]);
    const char side = fields.size() > 1 && fields[1] == "b" ? 'b' : 'w';
    return {std::move(board), side};
}

// "Tactique 1/2" becomes "Tactique 1-2"; a title that is blank after trimming uses
// DefaultBookletTitle.
std::string bookletFileBase(std::string_view title) {
    std::string base(title);
    for (char& c : base)
        if (c == '/' || c == ':' || c == '\\') c = '-';
    base = trimWhitespaceAndNewlines(base);
    return base.empty() ? DefaultBookletTitle : base;
}

// Uses the same pagination as renderInteractivePdf: 7 diagrams with 3 solutions give 2 + 1 = 3
// pages.
int bookletPageCount(const std::vector<TavoInteractivePDFDiagram>& diagrams) {
    return pagesFor(diagrams.size(), DiagramsPerPage) + pagesFor(solutionLines(diagrams).size(), SolutionsPerPage);
}

void renderInteractivePdf(const std::string& title, const std::vector<TavoInteractivePDFDiagram>& diagrams,
                          const fs::path& destination, const std::optional<fs::path>& pieceFolder) {
    if (diagrams.empty()) throw BookletError{20, EmptyDiagramList};
    platform::PdfCanvas canvas(destination.string(), BookletPageWidth, BookletPageHeight);
    if (!canvas.ok()) throw BookletError{21, CannotCreate};
    std::map<char, std::shared_ptr<platform::SvgImage>> pieces;
    // Parsing is done per render; a null result is skipped by drawBoard.
    for (const auto& [letter, bytes] : pdfPieceImages(pieceFolder)) pieces[letter] = platform::SvgImage::parse(bytes);

    // All diagram pages come first, page p starting at diagram p × 6, and the solution pages
    // follow.
    const int diagramPages = pagesFor(diagrams.size(), DiagramsPerPage);
    for (int p = 0; p < diagramPages; ++p)
        drawDiagramPage(canvas, title, p, diagrams, static_cast<std::size_t>(p) * DiagramsPerPage, pieces);
    const auto lines = solutionLines(diagrams);
    const int solutionPages = pagesFor(lines.size(), SolutionsPerPage);
    for (int q = 0; q < solutionPages; ++q)
        drawSolutionPage(canvas, lines, static_cast<std::size_t>(q) * SolutionsPerPage, q, solutionPages);
    // A file that cannot be written leaves no readable document: the
    // verification reports it.
    canvas.finish();
}

std::optional<fs::path> pdfPieceImageFolder(PdfContext self) {
    auto resources = self.app.services.bundle.resourceFolder();
    if (!resources) return std::nullopt;
    // Without a resource folder, no folder is returned and boards draw without pieces.
    return *resources / "app" / "assets" / "pieces-pdf-classic";
}

// A missing request id, a "diagrams" value that is not an array, or any item that is not an object
// ends the call with no reply. When every item is rejected, the reply is NoUsablePosition. A blank
// title becomes DefaultBookletTitle.
void handleCreateInteractivePdfFromGames(PdfContext self, const Json& body) {
    const auto requestId = stringMember(body, "requestId");
    if (!requestId) return;
    auto array = body.find("diagrams");
    if (array == body.end() || !array->is_array()) return;
    if (!std::all_of(array->begin(), array->end(), [](const Json& item) { return item.is_object(); })) return;
    BookletJob job;
    job.requestId = *requestId;
    for (const auto& object : *array)
        if (auto diagram = interactivePdfDiagramFromPayload(object)) job.diagrams.push_back(std::move(*diagram));
    if (job.diagrams.empty()) {
        self.app.sendNativeReply(InteractivePdfReplyFunction,
                                 {{"requestId", *requestId}, {"ok", false}, {"error", NoUsablePosition}});
        return;
    }
    const std::string title = trimWhitespaceAndNewlines(stringMemberOr(body, "title"));
    job.title = title.empty() ? DefaultBookletTitle : title;
    job.uuid = platform::newUuidText(self.app.services.secureRandom);
    job.pieceFolder = pdfPieceImageFolder(self);
    // Holding the shared host keeps it alive until the queued task has run.
    auto keep = self.app.sharedHost();
    self.pdfWork.interactivePdfCreationQueue.async(
        [keep, self, job = std::move(job)] { writeInteractivePdfFromGames(self, job); });
}

} // namespace tavomac
