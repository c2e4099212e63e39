// What the handlers of the documents, databases and files receive: their own
// state (the archives' queues, the report jobs in flight) and the
// application's bridge services (the settings, the panels, replies, the
// window that hosts a panel, steps later on the main queue). Two references,
// copied freely; they stay valid while the application that holds them lives.
#pragma once

#include "app/bridge/bridge_host.h"
#include "app/documents/documents_state.h"

namespace tavomac {

struct DocumentsContext {
    DocumentsState& documents;
    BridgeHost& app;
};

} // namespace tavomac
