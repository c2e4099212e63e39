// The bridge actions of the documents, databases and files: registers them
// when the AppDelegate is created.
#pragma once

#include "app/bridge/action_registry.h"
#include "app/documents/documents_context.h"

namespace tavomac {

class AppDelegate;

// Handlers that take the documents' context are bound to `documents`; the
// others still take the delegate.
void registerDocumentActions(ActionRegistry& registry, DocumentsContext documents, AppDelegate& self);

} // namespace tavomac
