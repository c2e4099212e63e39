// The one script-message handler of every web view. It tells window commands
// (a text body) from native requests (an object with an "action"), remembers
// which web view sent a request so that the answer reaches it, refuses the
// engine actions on the store channel and calls the operation registered for
// the action.
//
// Only the top frame of a page served by our own local server may use the
// channel: a frame or page from anywhere else (an embedded site, a link that
// left the interface) could otherwise save files, read the clipboard or run
// engines. Other messages are dropped and logged without their body.
#include "app/bridge/bridge_host.h"

#include "app/bridge/page_call.h"
#include "app/bridge/request.h"
#include "app/platform/script_message_limits.h"
#include "app/base/text.h"

namespace tavomac {

std::string BridgeHost::distributionChannel() const {
    auto value = services.bundle.infoProperty("TavoMacDistributionChannel");
    if (!value || !value->is_string()) return "direct";
    return lowercased(trimWhitespaceAndNewlines(value->get<std::string>()));
}

void BridgeHost::rememberRequestTarget(const std::string& requestId, const WebViewRef& sender,
                                       const std::string& action) {
    auto dropped = requestTargets.remember(requestId, WeakWebViewBox{sender, action});
    if (!dropped) return;
    // Logged once, then once per further tableful, without the identifiers
    // (they come from the page).
    if (requestTargetsDropped++ % RequestTargets::Capacity == 0)
        services.log.write("TavoMac: " + std::to_string(RequestTargets::Capacity) +
                           " requests are waiting for an answer; the oldest one's sender is forgotten (" +
                           std::to_string(requestTargetsDropped) + " so far)");
}

void BridgeHost::handleScriptMessage(const platform::ScriptMessage& message) {
    // Only our channel, and only from the top frame of our own server's page.
    if (message.name != NativeWindowHandlerName) return;
    if (!message.isMainFrame || !isOwnServerPage(message.frameURL)) {
        services.log.write(std::string("TavoMac: script message dropped: ") +
                           (message.isMainFrame ? "top frame" : "subframe") + " of " +
                           pageOriginForLog(message.frameURL) + " is not the local server's page");
        return;
    }
    // A body past the bounds is dropped whole, and logged without it.
    if (auto refusal = platform::scriptMessageBodyRefusal(message.body)) {
        services.log.write("TavoMac: script message dropped: its body is " + *refusal);
        return;
    }
    // The answer goes to the sender, else to the main web view.
    WebViewRef sender = message.webView.lock();
    if (!sender) sender = mainWebView();
    // A text body is a window command.
    if (message.body.is_string()) {
        if (const auto& handler = actions.windowCommands)
            handler(message.body.get<std::string>(), sender);
        return;
    }
    // A native request is an object with a text "action"; anything else is
    // dropped.
    if (!message.body.is_object() || message.body.empty()) return;
    auto action = message.body.find("action");
    if (action == message.body.end() || !action->is_string()) return;
    const std::string name = action->get<std::string>();
    const ActionEntry* row = actions.find(name);
    const auto requestId = requestIdOf(message.body);
    const bool hasRequestId = requestId && !requestId->empty();
    // Who asked is remembered before the store gate or the handler runs, so
    // that either one's answer finds its sender, but only for a request that
    // will be answered: a refused store action, or a row that exists, is
    // wired and answers the requester. Every other identifier would stay
    // forever.
    // The store channel ships only the built-in, signed engine, so its engine
    // actions are refused here, before the action's own handler.
    if (distributionChannel() == StoreDistributionChannel) {
        for (const auto& restriction : storeRestrictedActions()) {
            if (name != restriction.action) continue;
            if (hasRequestId) rememberRequestTarget(*requestId, sender, name);
            sendNativeReply(restriction.replyFunction,
                            {{"requestId", requestId.value_or(std::string())},
                             {"ok", false},
                             {"appStoreRestricted", true},
                             {"error", restriction.error}});
            return;
        }
    }
    // The action's operation runs; an unknown or unwired action gets no answer.
    if (row == nullptr || !row->isWired()) return;
    if (hasRequestId && row->replyFunction != nullptr) rememberRequestTarget(*requestId, sender, name);
    actions.run(*row, *this, message.body, sender);
}

} // namespace tavomac
