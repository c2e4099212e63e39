// Background work queues: the application's named serial dispatch queues and
// its operation queue with a bounded number of concurrent operations. Threads
// are created on the first submission, so creating a queue starts nothing.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavomac::platform {

// The dispatch quality-of-service classes of macOS. On Linux the
// class is kept as a label; all queues run at the process's own priority.
enum class QualityOfService { Unspecified, Background, Utility, UserInitiated, UserInteractive };

class WorkQueue {
public:
    // maxConcurrent 1 makes a serial queue (items run one at a time, in order).
    WorkQueue(std::string label, QualityOfService qos, int maxConcurrent = 1);
    ~WorkQueue(); // lets queued items finish, then joins its threads

    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void async(std::function<void()> work);

    // Blocks until every item submitted so far has run (tests).
    void waitUntilIdle();

    const std::string& label() const { return label_; }
    QualityOfService qualityOfService() const { return qos_; }
    int maxConcurrentOperations() const { return maxConcurrent_; }
    bool hasStartedThreads() const;

private:
    void workerLoop();

    const std::string label_;
    const QualityOfService qos_;
    const int maxConcurrent_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> items_;
    std::vector<std::thread> workers_;
    int running_ = 0;
    bool stopping_ = false;
};

} // namespace tavomac::platform
