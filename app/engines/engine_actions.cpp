#include "app/engines/engine_actions.h"

#include "app/bridge/action_registry.h"
#include "app/shell/app_delegate.h"

namespace tavomac {

void registerEngineActions(ActionRegistry& registry, AppDelegate& self) {
    ContextActions actions(registry, std::ref(self));
    actions.add("pickEngine", &AppDelegate::handlePickEngine, "receiveNativeOpenResult");
    actions.add("installEngineUpdate", &AppDelegate::handleInstallEngineUpdate, "receiveNativeUpdateResult");
    actions.add("forgetApprovedEngine", &AppDelegate::handleForgetApprovedEngine);
}

} // namespace tavomac
