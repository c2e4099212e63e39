// "readClipboard": the plain text of the clipboard, read on the main thread
// and sent to the requester.
#include "app/bridge/request.h"
#include "app/shell/app_delegate.h"

namespace tavomac {

void AppDelegate::handleReadClipboard(const nlohmann::json& body) {
    // A request without a text "requestId" has nobody to answer: dropped.
    auto id = requestIdOf(body);
    if (!id) return;
    const std::string requestId = *id;
    performOnMain([requestId](AppDelegate& self) { self.replyClipboardText(requestId); });
}

void AppDelegate::replyClipboardText(const std::string& requestId) {
    // The read completes later on the main thread; the delegate is held until
    // then, and the target is looked up when the text is there.
    auto self = shared_from_this();
    services.clipboard.readPlainText([self, requestId](std::optional<std::string> text) {
        const nlohmann::json reply = {
            {"requestId", requestId},
            {"ok", true},
            {"text", text.value_or("")},
            {"error", ""},
        };
        self->evaluateReply(requestId, "receiveNativeClipboardResult", reply);
    });
}

} // namespace tavomac
