/*
 * Binds each bridge action of the interactive PDF library to its handler, with one PdfContext
 * copied into every binding, and names the page function that receives each handler's replies. The
 * registrations are grouped by where the document is in its life: entering the library, being read
 * and rendered, leaving it, and the booklet, page-image and book-source features.
 */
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

// The context holds only references, so taking it by value shares the same library and work state
// with every handler registered here.
void registerPdfActions(ActionRegistry& registry, PdfContext pdf) {
    // Every action below goes through this one ContextActions, so each handler is called with the
    // same PdfContext.
    ContextActions actions(registry, pdf);
    // The library and what enters it.
    actions.add("listStoredInteractivePdfs", &handleListStoredInteractivePdfs, "receiveNativeInteractivePdfResult");
    // Most actions answer through receiveNativeInteractivePdfResult, so the page tells replies
    // apart by the requestId each handler echoes back.
    actions.add("pickInteractivePdf", &handlePickInteractivePdf, "receiveNativeInteractivePdfResult");
    // The chunked import is three calls in order: begin creates the empty library file for an
    // importId, append adds bytes to it, and finish opens it.
    actions.add("beginInteractivePdfImport", &handleBeginInteractivePdfImport, "receiveNativeInteractivePdfResult");
    actions.add("appendInteractivePdfImport", &handleAppendInteractivePdfImport, "receiveNativeInteractivePdfResult");
    // Finish forgets the importId, so appending after it gets no reply.
    actions.add("finishInteractivePdfImport", &handleFinishInteractivePdfImport, "receiveNativeInteractivePdfResult");
    // The current document, its text and its pages.
    actions.add("openStoredInteractivePdf", &handleOpenStoredInteractivePdf, "receiveNativeInteractivePdfResult");
    actions.add("extractInteractivePdfDocumentData", &handleExtractInteractivePdfDocumentData, "receiveNativeInteractivePdfResult");
    actions.add("renderInteractivePdfPage", &handleRenderInteractivePdfPage, "receiveNativeInteractivePdfResult");
    actions.add("renderInteractivePdfRegion", &handleRenderInteractivePdfRegion, "receiveNativeInteractivePdfResult");
    // What leaves the library.
    actions.add("exportInteractivePdfFile", &handleExportInteractivePdfFile, "receiveNativeSaveResult");
    // Registered with no reply function: the drag handler sends the page nothing, and only the
    // script sent when the session ends reaches it.
    actions.addNeedingSender("beginInteractivePdfFileDrag", &handleBeginInteractivePdfFileDrag);
    actions.add("deleteStoredInteractivePdf", &handleDeleteStoredInteractivePdf, "receiveNativeInteractivePdfResult");
    // Booklets made from games.
    actions.add("createInteractivePdfFromGames", &handleCreateInteractivePdfFromGames, "receiveNativeInteractivePdfResult");
    // Page images of books.
    actions.add("analyzeChessBookPageImage", &handleAnalyzeChessBookPageImage, "receiveNativeInteractivePdfResult");
    // Book-source workspaces.
    actions.add("pickTavoBookSource", &handlePickTavoBookSource, "receiveNativeInteractivePdfResult");
    // Saving and loading a language act on the book-source workspaces that the pick action opens.
    actions.add("saveTavoBookSource", &handleSaveTavoBookSource, "receiveNativeInteractivePdfResult");
    actions.add("loadTavoBookSourceLanguage", &handleLoadTavoBookSourceLanguage, "receiveNativeInteractivePdfResult");
}

} // namespace tavomac
