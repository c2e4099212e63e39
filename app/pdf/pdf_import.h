// Documents entering the interactive PDF library: a PDF file picked in an open
// panel (copied into the library or used where it lies), or the bytes of a
// PDF file that the page sends in Base64 chunks.
#pragma once

#include "app/pdf/pdf_context.h"
#include "app/bridge/action_handlers.h"
#include "app/base/app_error.h"

#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

// The default bases of library file names.
inline constexpr const char* PickedPdfDefaultBase = "TavoLivre";
inline constexpr const char* ImportedPdfDefaultBase = "Document";

// Copies `file` into the library under a new library name; the copy's path,
// or an AppError with the system's text.
std::string copyPdfIntoLibrary(PdfContext self, const std::string& file);

void handlePickInteractivePdf(PdfContext self, const nlohmann::json& body, const ActionWebView& webView);
void handleBeginInteractivePdfImport(PdfContext self, const nlohmann::json& body);
void handleAppendInteractivePdfImport(PdfContext self, const nlohmann::json& body);
void handleFinishInteractivePdfImport(PdfContext self, const nlohmann::json& body);

} // namespace tavomac
