// The native scoring core's two bridge actions: the request body checked and
// converted, the core called, the answer sent to the requester. Entered on
// the main thread. The core keeps no state: its handlers receive only the
// application's bridge services, through which they reply.
#pragma once

#include <nlohmann/json.hpp>

namespace tavomac {

class ActionRegistry;
class BridgeHost;

void handleScoreDiagramWithNativeCore(BridgeHost& app, const nlohmann::json& body);
void handleNormalizeLichessClockWithNativeCore(BridgeHost& app, const nlohmann::json& body);

// Registers the two actions.
void registerNativeCoreActions(ActionRegistry& registry, BridgeHost& app);

} // namespace tavomac
