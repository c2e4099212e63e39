// The native scoring core's two bridge actions: the request body checked and
// converted, the core called, the answer sent to the requester. Entered on
// the main thread.
#pragma once

#include <nlohmann/json.hpp>

namespace tavomac {

class AppDelegate;
class ActionRegistry;

void handleScoreDiagramWithNativeCore(AppDelegate& self, const nlohmann::json& body);
void handleNormalizeLichessClockWithNativeCore(AppDelegate& self, const nlohmann::json& body);

// Registers the two actions.
void registerNativeCoreActions(ActionRegistry& registry, AppDelegate& self);

} // namespace tavomac
