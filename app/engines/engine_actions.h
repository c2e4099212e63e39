// The bridge actions of engine management: import, updates and forgetting an
// approved engine. The operations are AppDelegate's (app_delegate.h).
#pragma once

namespace tavomac {

class ActionRegistry;

// Registers the engine actions.
void registerEngineActions(ActionRegistry& actions);

} // namespace tavomac
