// The main queue on the GLib main context. Posted items wait in a queue of
// our own and one idle source drains them: GLib would run a function handed
// to g_main_context_invoke at once when called on the main thread, and the
// queue promises that work never runs inside the call that posts it.
#include "app/platform/desktop/desktop_platform.h"

#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include <glib.h>

namespace tavomac::platform {

struct GlibMainQueue::State {
    GMainContext* context = nullptr;
    std::thread::id mainThread;
    std::mutex mutex;
    std::deque<Work> ready;
    bool drainScheduled = false;
    bool alive = true;
    std::set<GSource*> timers; // delayed items not yet run
};

namespace {

struct TimerData {
    std::shared_ptr<GlibMainQueue::State> state;
    MainQueue::Work work;
    GSource* source = nullptr;
};

// Runs the items that were waiting when the turn began; items they post run
// in a later turn, so that a steady stream of posts cannot starve the
// toolkit's own events.
gboolean drainReady(gpointer data) {
    auto state = *static_cast<std::shared_ptr<GlibMainQueue::State>*>(data);
    std::deque<MainQueue::Work> batch;
    {
        std::lock_guard lock(state->mutex);
        batch.swap(state->ready);
        state->drainScheduled = false;
    }
    for (auto& work : batch) {
        {
            std::lock_guard lock(state->mutex);
            if (!state->alive) return G_SOURCE_REMOVE;
        }
        if (work) work();
    }
    return G_SOURCE_REMOVE;
}

void freeStateHandle(gpointer data) {
    delete static_cast<std::shared_ptr<GlibMainQueue::State>*>(data);
}

// Under the state's mutex: makes sure one idle source will drain the queue.
void scheduleDrain(const std::shared_ptr<GlibMainQueue::State>& state) {
    if (state->drainScheduled) return;
    state->drainScheduled = true;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, drainReady, new std::shared_ptr<GlibMainQueue::State>(state), freeStateHandle);
    g_source_attach(source, state->context);
    g_source_unref(source);
}

gboolean runTimer(gpointer data) {
    auto* timer = static_cast<TimerData*>(data);
    bool owned = false;
    bool alive = false;
    {
        std::lock_guard lock(timer->state->mutex);
        owned = timer->state->timers.erase(timer->source) > 0;
        alive = timer->state->alive;
    }
    // The context keeps its own reference while the source runs.
    if (owned) g_source_unref(timer->source);
    if (alive && timer->work) timer->work();
    return G_SOURCE_REMOVE;
}

void freeTimer(gpointer data) {
    delete static_cast<TimerData*>(data);
}

} // namespace

GlibMainQueue::GlibMainQueue() : state_(std::make_shared<State>()) {
    state_->context = g_main_context_ref(g_main_context_default());
    state_->mainThread = std::this_thread::get_id();
}

GlibMainQueue::~GlibMainQueue() {
    std::set<GSource*> timers;
    {
        std::lock_guard lock(state_->mutex);
        state_->alive = false;
        state_->ready.clear();
        timers.swap(state_->timers);
    }
    // Pending delayed items are dropped with their captures.
    for (GSource* source : timers) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    // A scheduled drain finds the state dead and returns; let it run so that
    // its handle is freed.
    for (;;) {
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->drainScheduled || !isMainThread()) break;
        }
        g_main_context_iteration(state_->context, FALSE);
    }
    g_main_context_unref(state_->context);
}

void GlibMainQueue::async(Work work) {
    std::lock_guard lock(state_->mutex);
    if (!state_->alive) return;
    state_->ready.push_back(std::move(work));
    scheduleDrain(state_);
}

void GlibMainQueue::asyncAfter(std::chrono::milliseconds delay, Work work) {
    if (delay <= std::chrono::milliseconds::zero()) {
        async(std::move(work));
        return;
    }
    std::lock_guard lock(state_->mutex);
    if (!state_->alive) return;
    auto* timer = new TimerData{state_, std::move(work), nullptr};
    GSource* source = g_timeout_source_new(static_cast<guint>(delay.count()));
    timer->source = source;
    g_source_set_callback(source, runTimer, timer, freeTimer);
    state_->timers.insert(source); // the set keeps its own reference
    g_source_attach(source, state_->context);
}

bool GlibMainQueue::isMainThread() const {
    return std::this_thread::get_id() == state_->mainThread;
}

} // namespace tavomac::platform
