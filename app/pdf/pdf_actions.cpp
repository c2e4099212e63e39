#include "app/pdf/pdf_actions.h"

#include "app/pdf/book_sources.h"
#include "app/pdf/game_booklets.h"
#include "app/pdf/page_analysis.h"
#include "app/pdf/page_rendering.h"
#include "app/pdf/pdf_import.h"
#include "app/pdf/pdf_leaving.h"
#include "app/pdf/pdf_library.h"
#include "app/pdf/pdf_opening.h"

namespace tavomac {

void wirePdfActions(ActionHandlers& handlers) {
    // The library and what enters it.
    handlers.handleListStoredInteractivePdfs = &handleListStoredInteractivePdfs;
    handlers.handlePickInteractivePdf = &handlePickInteractivePdf;
    handlers.handleBeginInteractivePdfImport = &handleBeginInteractivePdfImport;
    handlers.handleAppendInteractivePdfImport = &handleAppendInteractivePdfImport;
    handlers.handleFinishInteractivePdfImport = &handleFinishInteractivePdfImport;
    // The current document, its text and its pages.
    handlers.handleOpenStoredInteractivePdf = &handleOpenStoredInteractivePdf;
    handlers.handleExtractInteractivePdfDocumentData = &handleExtractInteractivePdfDocumentData;
    handlers.handleRenderInteractivePdfPage = &handleRenderInteractivePdfPage;
    handlers.handleRenderInteractivePdfRegion = &handleRenderInteractivePdfRegion;
    // What leaves the library.
    handlers.handleExportInteractivePdfFile = &handleExportInteractivePdfFile;
    handlers.handleBeginInteractivePdfFileDrag = &handleBeginInteractivePdfFileDrag;
    handlers.handleDeleteStoredInteractivePdf = &handleDeleteStoredInteractivePdf;
    // Booklets made from games.
    handlers.handleCreateInteractivePdfFromGames = &handleCreateInteractivePdfFromGames;
    // Page images of books.
    handlers.handleAnalyzeChessBookPageImage = &handleAnalyzeChessBookPageImage;
    // Book-source workspaces.
    handlers.handlePickTavoBookSource = &handlePickTavoBookSource;
    handlers.handleSaveTavoBookSource = &handleSaveTavoBookSource;
    handlers.handleLoadTavoBookSourceLanguage = &handleLoadTavoBookSourceLanguage;
}

} // namespace tavomac
