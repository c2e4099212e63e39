// Saving what the page produced: a position image ("saveJpg"), any file
// handed over as a data URL ("saveBinary") and a text ("saveText"). Each
// asks for the destination with a save panel, writes the file atomically,
// remembers the folder where a settings key exists for it and answers
// through the save reply (BridgeHost::sendSaveResult).
#pragma once

#include "app/bridge/action_handlers.h"
#include "app/documents/documents_context.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

// ---- Bridge actions ------------------------------------------------------------
void handleSaveJpg(DocumentsContext self, const nlohmann::json& body, const ActionWebView& webView);
void handleSaveBinary(DocumentsContext self, const nlohmann::json& body, const ActionWebView& webView);
void handleSaveText(DocumentsContext self, const nlohmann::json& body, const ActionWebView& webView);

// ---- The naming rules of "saveBinary" -------------------------------------------------
// The extension without its leading and trailing dots.
std::string cleanExportExtension(const std::string& extension);
// The name-field text before the extension: the file name's last component
// with every trailing copy of the dotted extension removed (any letter
// case), then trimmed of spaces and dots; "Export-TavoSela" when nothing is
// left. With no extension the last component is kept as it is.
std::string exportBaseName(const std::string& fileName, const std::string& dottedExtension);
// The name written for the name chosen in the panel: a doubled extension
// (".bkl.bkl") loses its copies, a missing one is added.
std::string exportTargetName(const std::string& chosenName, const std::string& dottedExtension);

} // namespace tavomac
