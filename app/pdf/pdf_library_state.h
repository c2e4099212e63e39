// The state of the interactive PDF library: the document that
// is open with what is known of it, the imports in flight, the drag-out
// source and the queues of page preparation and export. Main queue only,
// except the queues themselves.
#pragma once

#include "app/base/settings_keys.h"
#include "app/platform/work_queue.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

namespace platform {
class PdfDocument; // app/platform/pdf_document.h
class WebView;     // app/platform/web_view.h
}

struct PdfLibraryState {
    std::optional<std::string> interactivePdfURL;
    std::shared_ptr<platform::PdfDocument> interactivePdfDocument;
    std::optional<bool> interactivePdfHasEmbeddedData; // nothing: not yet known
    std::string interactivePdfBundledRole;
    std::map<int, nlohmann::json> interactivePdfTextPageCache; // page index -> object
    platform::WorkQueue interactivePdfPreparationQueue{SettingsKeys::InteractivePdfPreparationQueue,
                                                       platform::QualityOfService::UserInitiated};
    std::map<std::string, std::string> interactivePdfImportURLs; // import identifier -> URL
    std::weak_ptr<platform::WebView> interactivePdfDragWebView;
    platform::WorkQueue interactivePdfPromiseQueue{SettingsKeys::InteractivePdfPromiseQueue,
                                                   platform::QualityOfService::Unspecified,
                                                   2}; // at most 2 operations at a time
};

} // namespace tavomac
