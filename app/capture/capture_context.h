// What the handlers of screen captures receive: their own state (the
// running picker) and the application's bridge services (the screens, the
// main queue, replies). Two references, copied freely; they stay valid while
// the application that holds them lives.
#pragma once

#include "app/bridge/bridge_host.h"
#include "app/capture/capture_state.h"

namespace tavomac {

struct CaptureContext {
    CaptureState& capture;
    BridgeHost& app;
};

} // namespace tavomac
