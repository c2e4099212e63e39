// The bridge actions of the documents, databases and files: registers them
// when the AppDelegate is created.
#pragma once

#include "app/bridge/action_registry.h"

namespace tavomac {

class AppDelegate;

void registerDocumentActions(ActionRegistry& registry, AppDelegate& self);

} // namespace tavomac
