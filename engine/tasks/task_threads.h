#pragma once

// The threads the search tasks run on. They are started once and kept
// between moves: a "go" hands its task to an idle thread instead of creating
// one, so that no move waits for a new thread or for its stack to be mapped,
// which in a process holding large tables can take tens of milliseconds.

#include <cstddef>
#include <functional>

namespace tavofish::front {

// One task given to a kept search thread. Joining waits until the task has
// returned and its callable (with everything it captured) is destroyed, as
// joining a thread of its own would; the thread then waits for another task.
class TaskThread {
public:
    struct Worker;

    TaskThread() = default;
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;
    TaskThread(TaskThread&& other) noexcept : worker_(other.worker_) { other.worker_ = nullptr; }
    TaskThread& operator=(TaskThread&& other) noexcept;
    // A task still running is joined.
    ~TaskThread() { join(); }

    // A task was given and not yet joined.
    bool running() const { return worker_ != nullptr; }
    // Waits for the task to end; nothing when none runs.
    void join();

private:
    friend bool start_search_thread(TaskThread& thread, std::function<void()> job);
    Worker* worker_ = nullptr;
};

// Runs `job` on an idle kept thread with a 16 MiB stack, starting a new one
// when none is idle; false (and the job dropped unrun) when no thread can be
// started. A task `thread` still runs is joined first.
bool start_search_thread(TaskThread& thread, std::function<void()> job);

// Starts threads until at least `count` wait idle, so that the next tasks
// start none on their move's time. Returns how many wait idle.
std::size_t keep_search_threads_ready(std::size_t count);

// How many kept threads wait idle.
std::size_t idle_search_thread_count();

// How the tasks start their threads; tests put one in that fails.
using ThreadLauncher = std::function<bool(TaskThread&, std::function<void()>)>;

}  // namespace tavofish::front
