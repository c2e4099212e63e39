/*
 * Registers the three engine bridge actions for one EnginesContext; pickEngine and
 * installEngineUpdate name the page function that receives their reply, and forgetApprovedEngine
 * names none.
 */
#include "app/engines/engine_actions.h"

#include "app/bridge/action_registry.h"
#include "app/engines/approved_engines.h"
#include "app/engines/engine_import.h"
#include "app/engines/engine_updates.h"

namespace tavomac {

void registerEngineActions(ActionRegistry& registry, EnginesContext engines) {
    ContextActions actions(registry, engines);
    actions.add("pickEngine", &handlePickEngine, "receiveNativeOpenResult");
    actions.add("installEngineUpdate", &handleInstallEngineUpdate, "receiveNativeUpdateResult");
    actions.add("forgetApprovedEngine", &handleForgetApprovedEngine);
}

} // namespace tavomac
