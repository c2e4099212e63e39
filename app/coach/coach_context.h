// What the handlers of the AI coach receive: their own state (spoken advice,
// dictation, move comments) and the application's bridge services (the
// platform services, replies, the main web view and window, steps later on
// the main queue). Two references, copied freely; they stay valid while the
// application that holds them lives.
#pragma once

#include "app/bridge/bridge_host.h"
#include "app/coach/coach_state.h"

namespace tavomac {

struct CoachContext {
    CoachState& coach;
    BridgeHost& app;
};

} // namespace tavomac
