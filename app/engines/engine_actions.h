// The bridge actions of engine management: import, updates and forgetting an
// approved engine. The handlers are declared in engine_import.h,
// engine_updates.h and approved_engines.h.
#pragma once

#include "app/engines/engines_context.h"

namespace tavomac {

class ActionRegistry;

// Registers the engine actions.
void registerEngineActions(ActionRegistry& registry, EnginesContext engines);

} // namespace tavomac
