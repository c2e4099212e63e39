// The one script-message handler of every web view. It tells window commands
// (a text body) from native requests (an object with an "action"), remembers
// which web view sent a request so that the answer reaches it, refuses the
// engine actions on the store channel and calls the operation of the action
// table.
//
// Only the top frame of a page served by our own local server may use the
// channel: a frame or page from anywhere else (an embedded site, a link that
// left the interface) could otherwise save files, read the clipboard or run
// engines. Other messages are dropped and logged without their body.
#include "app/bridge/action_table.h"
#include "app/bridge/page_call.h"
#include "app/shell/app_delegate.h"
#include "app/shell/local_server.h"
#include "app/shell/text.h"

namespace tavomac {

void AppDelegate::didReceiveScriptMessage(const platform::ScriptMessage& message) {
    handleScriptMessage(message);
}

std::string AppDelegate::distributionChannel() const {
    auto value = services.bundle.infoProperty("TavoMacDistributionChannel");
    if (!value || !value->is_string()) return "direct";
    return lowercased(trimWhitespaceAndNewlines(value->get<std::string>()));
}

void AppDelegate::pruneRequestTargets() {
    std::erase_if(requestTargets, [](const auto& entry) { return entry.second.value.expired(); });
}

void AppDelegate::handleScriptMessage(const platform::ScriptMessage& message) {
    // 1. Only the one channel.
    if (message.name != NativeWindowHandlerName) return;
    if (!message.isMainFrame || !isLocalServerPageURL(message.frameURL, port)) {
        services.log.write(std::string("TavoMac: script message dropped: ") +
                           (message.isMainFrame ? "top frame" : "subframe") + " of " +
                           originForLog(message.frameURL) + " is not the local server's page");
        return;
    }
    // 2. The sender, else the main web view.
    WebViewRef sender = message.webView.lock();
    if (!sender) sender = webView;
    // 3. Window commands.
    if (message.body.is_string()) {
        if (const auto& handler = actionHandlers.handleStringMessage)
            handler(*this, message.body.get<std::string>(), sender);
        return;
    }
    // 4. Only objects with a text "action".
    if (!message.body.is_object() || message.body.empty()) return;
    auto action = message.body.find("action");
    if (action == message.body.end() || !action->is_string()) return;
    // 5. Remember who asked, before any gate or handler. Entries of web views
    // that have gone are dropped here, so that requests never answered do not
    // pile up for the life of the process.
    pruneRequestTargets();
    auto requestId = message.body.find("requestId");
    if (requestId != message.body.end() && requestId->is_string() && !requestId->get<std::string>().empty())
        requestTargets[requestId->get<std::string>()] = WeakWebViewBox{sender};
    const std::string name = action->get<std::string>();
    // 6. The store channel ships only the built-in, signed engine.
    if (distributionChannel() == StoreDistributionChannel) {
        for (const auto& restriction : storeRestrictedActions()) {
            if (name != restriction.action) continue;
            sendNativeReply(restriction.replyFunction,
                            {{"requestId", requestId != message.body.end() && requestId->is_string()
                                               ? requestId->get<std::string>()
                                               : std::string()},
                             {"ok", false},
                             {"appStoreRestricted", true},
                             {"error", restriction.error}});
            return;
        }
    }
    // 7. Every row is an independent test; 8. no row, no answer.
    for (const auto& row : actionTable())
        if (row.matches(name)) row.run(*this, message.body, sender);
}

} // namespace tavomac
