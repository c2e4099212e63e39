// Documents leaving the interactive PDF library: a copy exported through a
// save panel, files dragged out of the page, and deletion. Only files inside
// the library folder may leave it; the samples are never touched.
#pragma once

#include "app/pdf/pdf_context.h"
#include "app/bridge/action_handlers.h"

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavomac {

namespace platform {
struct FileDragItem;
}

// The name a document gets outside the library: the last path component of
// `name`, with ".pdf" appended unless it already ends so (any case);
// "Document.pdf" for an empty name.
std::string exportedPdfName(std::string_view name);

// The script that tells the page a drag session ended.
inline constexpr const char* FinishCatalogFileDragScript =
    "window.finishNativeCatalogFileDrag && window.finishNativeCatalogFileDrag()";

// Writes a promised file (on the promise queue): copies the item's source to
// `destination`; the completion gets "" or the error's description.
void writePromisedPdf(PdfContext self, const platform::FileDragItem& item, const std::string& destination,
                      std::function<void(const std::string& error)> completion);
// The session ended: the page is told, the drag's web view forgotten.
void finishCatalogFileDrag(PdfContext self);

void handleExportInteractivePdfFile(PdfContext self, const nlohmann::json& body, const ActionWebView& webView);
void handleBeginInteractivePdfFileDrag(PdfContext self, const nlohmann::json& body, const ActionWebView& webView);
void handleDeleteStoredInteractivePdf(PdfContext self, const nlohmann::json& body);

} // namespace tavomac
