// The bridge actions of the documents, databases and files: fills their
// slots of the action table when the AppDelegate is created.
#pragma once

#include "app/bridge/action_handlers.h"

namespace tavomac {

void wireDocumentActions(ActionHandlers& handlers);

} // namespace tavomac
