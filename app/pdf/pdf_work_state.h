// The state of the PDF work that runs away from the main
// thread (booklets made from games, page-image analysis, book-source
// conversions) and the book-source workspaces opened through the panel.
#pragma once

#include "app/platform/work_queue.h"

namespace tavomac::platform {
class PageImageAnalyzer;
}

#include <set>
#include <string>

namespace tavomac {

struct PdfWorkState {
    // Booklets from games: rendered and verified here, each request on its
    // own (the global user-initiated queue of the original platform).
    platform::WorkQueue interactivePdfCreationQueue{"com.tavomac.interactive-pdf-creation",
                                                    platform::QualityOfService::UserInitiated, 2};
    // Page images analysed here (text recognition and rectangle detection).
    platform::WorkQueue pageAnalysisQueue{"com.tavomac.page-analysis", platform::QualityOfService::UserInitiated, 2};
    // PDF documents converted into book-source workspaces, one at a time.
    platform::WorkQueue bookSourceQueue{"com.tavomac.book-sources", platform::QualityOfService::UserInitiated};
    // Workspaces (standardised, links resolved) that the user opened through
    // the panel during this run; saves and loads may reach them wherever
    // they lie. Main queue only.
    std::set<std::string> openedBookSourceFolders;
    // The analyzer of page images; none: the system's (tests script one).
    platform::PageImageAnalyzer* pageImageAnalyzer = nullptr;

    // Blocks until every queue is idle (tests).
    void waitUntilIdle() {
        interactivePdfCreationQueue.waitUntilIdle();
        pageAnalysisQueue.waitUntilIdle();
        bookSourceQueue.waitUntilIdle();
    }
};

} // namespace tavomac
