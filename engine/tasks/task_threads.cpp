#include "engine/tasks/task_threads.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <utility>
#include <vector>

namespace tavofish::front {

struct TaskThread::Worker {
    std::mutex mutex;
    std::condition_variable given;     // a job was given
    std::condition_variable finished;  // the job returned and is destroyed
    std::function<void()> job;
    bool busy = false;  // a job was given and not yet joined
    bool done = false;  // that job has finished
};

namespace {

using Worker = TaskThread::Worker;

void* worker_main(void* arg) {
    Worker& worker = *static_cast<Worker*>(arg);
    std::unique_lock<std::mutex> lock(worker.mutex);
    for (;;) {
        worker.given.wait(lock, [&worker] { return worker.busy && !worker.done; });
        std::function<void()> job = std::move(worker.job);
        lock.unlock();
        job();
        // What the job captured goes before its joiner wakes.
        job = nullptr;
        lock.lock();
        worker.done = true;
        worker.finished.notify_one();
    }
    return nullptr;
}

// Every kept thread and the idle ones among them. The threads never end; the
// pool lives as long as the process.
class WorkerPool {
public:
    // An idle worker, marked busy by the caller; a new one when none is
    // idle; null when no thread can be started.
    Worker* take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (idle_.empty() && !start_one()) return nullptr;
        Worker* worker = idle_.back();
        idle_.pop_back();
        return worker;
    }

    void give_back(Worker* worker) {
        std::lock_guard<std::mutex> lock(mutex_);
        idle_.push_back(worker);
    }

    std::size_t keep_ready(std::size_t count) {
        std::lock_guard<std::mutex> lock(mutex_);
        while (idle_.size() < count && start_one()) {
        }
        return idle_.size();
    }

    std::size_t idle() {
        std::lock_guard<std::mutex> lock(mutex_);
        return idle_.size();
    }

private:
    // Starts one worker and adds it to the idle ones; false when the thread
    // cannot be created. Called with the lock held.
    bool start_one() {
        auto worker = std::make_unique<Worker>();
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        // Every ply of the search keeps a position copy and its move buffers
        // in its frame; the default 8 MiB stack is not enough at full depth.
        pthread_attr_setstacksize(&attr, 16 * 1024 * 1024);
        pthread_t thread{};
        const int rc = pthread_create(&thread, &attr, worker_main, worker.get());
        pthread_attr_destroy(&attr);
        if (rc != 0) return false;
        pthread_detach(thread);
        idle_.push_back(worker.get());
        workers_.push_back(std::move(worker));
        return true;
    }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_;  // the most recently used last
};

// Never destroyed: its threads wait for work until the process ends.
WorkerPool& worker_pool() {
    static WorkerPool* pool = new WorkerPool;
    return *pool;
}

}  // namespace

TaskThread& TaskThread::operator=(TaskThread&& other) noexcept {
    if (this != &other) {
        join();
        worker_ = std::exchange(other.worker_, nullptr);
    }
    return *this;
}

void TaskThread::join() {
    if (!worker_) return;
    Worker* worker = std::exchange(worker_, nullptr);
    {
        std::unique_lock<std::mutex> lock(worker->mutex);
        worker->finished.wait(lock, [worker] { return worker->done; });
        worker->busy = false;
        worker->done = false;
    }
    worker_pool().give_back(worker);
}

bool start_search_thread(TaskThread& thread, std::function<void()> job) {
    thread.join();
    Worker* worker = worker_pool().take();
    if (!worker) return false;
    {
        std::lock_guard<std::mutex> lock(worker->mutex);
        worker->job = std::move(job);
        worker->busy = true;
        worker->done = false;
    }
    worker->given.notify_one();
    thread.worker_ = worker;
    return true;
}

std::size_t keep_search_threads_ready(std::size_t count) { return worker_pool().keep_ready(count); }

std::size_t idle_search_thread_count() { return worker_pool().idle(); }

}  // namespace tavofish::front
