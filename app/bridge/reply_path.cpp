// The reply services that every handler uses, built once here. The
// serialisation runs on the caller's thread; the target lookup and the
// evaluation always run on the main queue, so requestTargets is touched by
// the main thread only.
#include "app/bridge/bridge_host.h"

#include "app/bridge/page_call.h"
#include "app/bridge/request.h"

namespace tavomac {

WebViewRef BridgeHost::takeRequestTarget(const std::string& requestId) {
    // Removed whether or not its web view is still alive.
    auto box = requestTargets.take(requestId);
    return box ? box->value.lock() : nullptr;
}

WebViewRef BridgeHost::replyTarget(const std::optional<std::string>& requestId) {
    // The request's own sender (its entry taken), else the main web view;
    // nullptr when neither is there and the reply is lost.
    WebViewRef target = requestId ? takeRequestTarget(*requestId) : nullptr;
    if (!target) target = mainWebView();
    return target;
}

void BridgeHost::evaluateReplyScript(const std::optional<std::string>& requestId, const std::string& fn,
                                      const PageJson& json) {
    if (json.repaired()) {
        // One line per mended reply, naming the action while its sender is
        // still remembered, else the page function alone.
        const WeakWebViewBox* asked = requestId ? requestTargets.find(*requestId) : nullptr;
        std::string line = "TavoMac: the reply ";
        if (asked != nullptr && !asked->action.empty()) line += "of \"" + asked->action + "\" ";
        line += "to " + fn + " held ";
        if (json.replacedText) line += "text that is not UTF-8";
        if (json.replacedText && json.replacedNumber) line += " and ";
        if (json.replacedNumber) line += "a number that is not finite";
        line += "; sent with ";
        if (json.replacedText) line += "U+FFFD for each invalid byte";
        if (json.replacedText && json.replacedNumber) line += " and ";
        if (json.replacedNumber) line += "null for each such number";
        services.log.write(line);
    }
    if (auto target = replyTarget(requestId)) target->evaluateJavaScript(pageFunctionCallScript(fn, json.text));
}

void BridgeHost::evaluateReply(const std::optional<std::string>& requestId, const std::string& fn,
                               const nlohmann::json& payload) {
    evaluateReplyScript(requestId, fn, pageJson(payload));
}

void BridgeHost::sendReplyLater(const std::optional<std::string>& requestId, const std::string& fn,
                                const nlohmann::json& payload) {
    // Always written: a reply the page waits for is never dropped for what
    // it holds.
    auto self = sharedHost();
    services.mainQueue.async([self, requestId, fn, json = pageJson(payload)] {
        self->evaluateReplyScript(requestId, fn, json);
    });
}

void BridgeHost::sendNativeReply(const std::string& fn, const nlohmann::json& payload) {
    sendReplyLater(requestIdOf(payload), fn, payload);
}

void BridgeHost::sendOpenResult(const std::string& requestId, const nlohmann::json& payload) {
    sendReplyLater(requestId, "receiveNativeOpenResult", payload);
}

void BridgeHost::sendSaveResult(const std::string& requestId, bool ok, const std::string& path,
                                 const std::string& error) {
    sendReplyLater(requestId, "receiveNativeSaveResult",
                   {{"requestId", requestId}, {"ok", ok}, {"path", path}, {"error", error}});
}

void BridgeHost::performOnMain(std::function<void()> work) {
    // The item holds the host strongly until it has run, and never runs
    // inside this call, even on the main thread.
    auto self = sharedHost();
    services.mainQueue.async([self, work = std::move(work)] { work(); });
}

void BridgeHost::performPanelActionOnMain(const nlohmann::json& body,
                                           std::function<void(const std::string&)> step) {
    const std::string requestId = requestIdOf(body).value_or(std::string());
    auto self = sharedHost();
    services.mainQueue.async([self, requestId, step = std::move(step)] { step(requestId); });
}

void BridgeHost::performRequestOnMain(
    const nlohmann::json& body, const WebViewRef& webView,
    std::function<void(const WebViewRef&, const std::string&)> step) {
    const std::string requestId = requestIdOf(body).value_or(std::string());
    // The web view is held strongly until the step has run.
    auto self = sharedHost();
    services.mainQueue.async([self, webView, requestId, step = std::move(step)] { step(webView, requestId); });
}

} // namespace tavomac
