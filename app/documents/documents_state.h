// The state of the documents, databases and files: the
// game-database archives' queue and size limit, the HTML report jobs in
// flight, and the work queues of their background steps.
#pragma once

#include "app/base/settings_keys.h"
#include "app/documents/partial_files.h"
#include "app/platform/work_queue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tavomac {

class NativeHTMLPrintJob;   // app/documents/html_reports.h
class NativeHTMLPDFSaveJob; // app/documents/html_reports.h

struct DocumentsState {
    const std::int64_t maximumChunkedTvbArchiveFileSize = 4294967296LL; // 4 GiB
    // The copies being written on persistedTvbQueue under a temporary name,
    // removed at quit (declared first: it outlives the queue's work).
    PartialFiles tvbPartialCopies;
    // The game-database archives' work, one request at a time.
    platform::WorkQueue persistedTvbQueue{SettingsKeys::PersistedTvbQueue, platform::QualityOfService::Utility};
    // HTML reports printed or saved as PDF, one job per request identifier.
    std::map<std::string, std::shared_ptr<NativeHTMLPrintJob>> printJobs;
    std::map<std::string, std::shared_ptr<NativeHTMLPDFSaveJob>> pdfSaveJobs;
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
