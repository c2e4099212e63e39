// The main queue: the one serial queue on which the application does all its
// interface work, touches the AppDelegate's state and evaluates page scripts.
// Work may be posted from any thread; it always runs later, never inside the
// call that posted it (dispatch_async semantics).
#pragma once

#include <chrono>
#include <functional>

namespace tavomac::platform {

class MainQueue {
public:
    using Work = std::function<void()>;

    virtual ~MainQueue() = default;

    // Runs `work` in a later turn of the main loop, after every item already
    // queued (FIFO across all callers).
    virtual void async(Work work) = 0;

    // Runs `work` on the main loop once `delay` has passed.
    virtual void asyncAfter(std::chrono::milliseconds delay, Work work) = 0;

    // True on the thread that runs the main loop.
    virtual bool isMainThread() const = 0;
};

} // namespace tavomac::platform
