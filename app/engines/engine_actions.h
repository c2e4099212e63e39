// The bridge actions of engine management: import, updates and forgetting an
// approved engine. The operations are AppDelegate's (app_delegate.h).
#pragma once

namespace tavomac {

class ActionRegistry;
class AppDelegate;

// Registers the engine actions.
void registerEngineActions(ActionRegistry& registry, AppDelegate& self);

} // namespace tavomac
