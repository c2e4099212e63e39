#include "app/platform/work_queue.h"

#include <algorithm>

namespace tavomac::platform {

WorkQueue::WorkQueue(std::string label, QualityOfService qos, int maxConcurrent)
    : label_(std::move(label)), qos_(qos), maxConcurrent_(std::max(1, maxConcurrent)) {}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        // An item that drops the last reference to the queue's owner runs on a
        // worker: that worker cannot join itself.
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();
        else
            worker.join();
    }
}

void WorkQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
        // One more thread while all are busy and the limit allows it.
        if (static_cast<int>(workers_.size()) < maxConcurrent_ &&
            running_ + static_cast<int>(items_.size()) > static_cast<int>(workers_.size()))
            workers_.emplace_back([this] { workerLoop(); });
    }
    wake_.notify_one();
}

void WorkQueue::workerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
        if (items_.empty()) return; // stopping and drained
        auto work = std::move(items_.front());
        items_.pop_front();
        ++running_;
        lock.unlock();
        if (work) work();
        lock.lock();
        --running_;
        if (items_.empty() && running_ == 0) idle_.notify_all();
    }
}

void WorkQueue::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return items_.empty() && running_ == 0; });
}

bool WorkQueue::hasStartedThreads() const {
    std::lock_guard lock(mutex_);
    return !workers_.empty();
}

} // namespace tavomac::platform
