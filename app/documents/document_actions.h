// The bridge actions of the documents, databases and files, each bound to
// the documents' context; registered when the application is created.
#pragma once

#include "app/bridge/action_registry.h"
#include "app/documents/documents_context.h"

namespace tavomac {

void registerDocumentActions(ActionRegistry& registry, DocumentsContext documents);

} // namespace tavomac
