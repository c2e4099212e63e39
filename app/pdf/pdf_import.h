// Documents entering the interactive PDF library: a PDF file picked in an open
// panel (copied into the library or used where it lies), or the bytes of a
// PDF file that the page sends in Base64 chunks.
#pragma once

#include "app/bridge/action_handlers.h"
#include "app/base/app_error.h"

#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

class AppDelegate;

// The default bases of library file names.
inline constexpr const char* PickedPdfDefaultBase = "TavoLivre";
inline constexpr const char* ImportedPdfDefaultBase = "Document";

// Copies `file` into the library under a new library name; the copy's path,
// or an AppError with the system's text.
std::string copyPdfIntoLibrary(AppDelegate& self, const std::string& file);

void handlePickInteractivePdf(AppDelegate& self, const nlohmann::json& body, const ActionWebView& webView);
void handleBeginInteractivePdfImport(AppDelegate& self, const nlohmann::json& body);
void handleAppendInteractivePdfImport(AppDelegate& self, const nlohmann::json& body);
void handleFinishInteractivePdfImport(AppDelegate& self, const nlohmann::json& body);

} // namespace tavomac
