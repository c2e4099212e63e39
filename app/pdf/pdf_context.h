// What the handlers of the PDF library receive: their own state (the open
// document, imports, the drag-out source and their queues; the work away from
// the main thread and the opened book sources) and the application's bridge
// services (the platform services, replies, the window that hosts a panel,
// steps later on the main queue). Three references, copied freely; they stay
// valid while the application that holds them lives.
#pragma once

#include "app/bridge/bridge_host.h"
#include "app/pdf/pdf_library_state.h"
#include "app/pdf/pdf_work_state.h"

namespace tavomac {

struct PdfContext {
    PdfLibraryState& pdfLibrary;
    PdfWorkState& pdfWork;
    BridgeHost& app;
};

} // namespace tavomac
