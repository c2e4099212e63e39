// What the handlers of the engines receive: their own state and the
// application's bridge services (replies, the window that hosts a panel,
// steps later on the main queue). Two references, copied freely; they stay
// valid while the application that holds them lives.
#pragma once

#include "app/bridge/bridge_host.h"
#include "app/engines/engines_state.h"

namespace tavomac {

struct EnginesContext {
    EnginesState& engines;
    BridgeHost& app;
};

} // namespace tavomac
