// Opening a document of the interactive PDF library as the application's
// current document, and the text of a whole document at once.
#pragma once

#include "app/pdf/pdf_context.h"

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

// The failure of an open or a document-data request.
inline constexpr const char* InteractivePdfUnreadable = "Ce PDF ne peut pas être lu ou n’existe plus.";
inline constexpr const char* InteractivePdfReplyFunction = "receiveNativeInteractivePdfResult";

// What an open makes current and how the reply names it.
struct StoredPdfOpen {
    std::string path;        // standardised
    std::string requestId;
    std::string displayName;
    bool managed = false;
    std::string role;
};

// The normal open: loads the document (a failure keeps the current one),
// makes it current and replies.
void replyOpenedStoredPdf(PdfContext self, const StoredPdfOpen& open);
// The deferred open of the starter book: checks only that the file exists;
// the first render loads it.
void replyOpenedStoredPdfDeferred(PdfContext self, const StoredPdfOpen& open,
                                  std::int64_t expectedPageCount);
// Schedules the normal open on the main queue, holding the application weakly.
void scheduleOpenedStoredPdf(PdfContext self, StoredPdfOpen open);

void handleOpenStoredInteractivePdf(PdfContext self, const nlohmann::json& body);
void handleExtractInteractivePdfDocumentData(PdfContext self, const nlohmann::json& body);

// Makes nothing current: no file, no document, no role.
void clearCurrentInteractivePdf(PdfContext self);

} // namespace tavomac
