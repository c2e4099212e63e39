// The AppDelegate's state of the documents, databases and files: the work
// queues of their background steps (the game-database queue,
// persistedTvbQueue, is a property of its own).
#pragma once

#include "app/platform/work_queue.h"

namespace tavomac {

struct DocumentsState {
    // Auto-test archives are written here, each request on its own and with
    // no lock (the global utility queue of the original platform).
    platform::WorkQueue autotestArchiveQueue{"com.tavomac.autotest-archives", platform::QualityOfService::Utility, 4};
    // A recent opening book is read here (the global user-initiated queue).
    platform::WorkQueue recentOpeningBookQueue{"com.tavomac.recent-opening-books",
                                               platform::QualityOfService::UserInitiated, 4};

    // Blocks until both queues are idle (tests).
    void waitUntilIdle() {
        autotestArchiveQueue.waitUntilIdle();
        recentOpeningBookQueue.waitUntilIdle();
    }
};

} // namespace tavomac
