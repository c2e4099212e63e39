// The bridge actions of the interactive PDF library: registers them when the
// application is created. The handlers are declared
// in the header of their feature:
//   pdf_library.h   "listStoredInteractivePdfs"
//   pdf_import.h    "pickInteractivePdf", "beginInteractivePdfImport",
//                   "appendInteractivePdfImport", "finishInteractivePdfImport"
//   pdf_opening.h   "openStoredInteractivePdf", "extractInteractivePdfDocumentData"
//   page_rendering.h "renderInteractivePdfPage", "renderInteractivePdfRegion"
//   pdf_leaving.h   "exportInteractivePdfFile", "beginInteractivePdfFileDrag",
//                   "deleteStoredInteractivePdf"
//   game_booklets.h "createInteractivePdfFromGames"
//   page_analysis.h "analyzeChessBookPageImage"
//   book_sources.h  "pickTavoBookSource", "saveTavoBookSource",
//                   "loadTavoBookSourceLanguage"
#pragma once

#include "app/pdf/pdf_context.h"
#include "app/bridge/action_registry.h"

namespace tavomac {

void registerPdfActions(ActionRegistry& registry, PdfContext pdf);

} // namespace tavomac
