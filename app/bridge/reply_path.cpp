// The reply services that every handler uses, built once here. The
// serialisation runs on the caller's thread; the target lookup and the
// evaluation always run on the main queue, so requestTargets is touched by
// the main thread only.
#include "app/bridge/bridge_host.h"

#include "app/bridge/page_call.h"
#include "app/bridge/request.h"
#include "app/base/platform_json.h"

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
                                      const std::string& json) {
    if (auto target = replyTarget(requestId)) target->evaluateJavaScript(pageFunctionCallScript(fn, json));
}

void BridgeHost::sendNativeReply(const std::string& fn, const nlohmann::json& payload) {
    // The platform writer refuses non-finite numbers and text that is not
    // UTF-8: such a reply is dropped without a trace.
    auto json = compactJson(payload);
    if (!json) return;
    auto self = sharedHost();
    services.mainQueue.async([self, payload, fn, json = std::move(*json)] {
        self->evaluateNativeReplyOnMain(payload, fn, json);
    });
}

void BridgeHost::evaluateNativeReplyOnMain(const nlohmann::json& payload, const std::string& fn,
                                            const std::string& json) {
    evaluateReplyScript(requestIdOf(payload), fn, json);
}

void BridgeHost::sendOpenResult(const std::string& requestId, const std::string& json) {
    evaluateReplyScript(requestId, "receiveNativeOpenResult", json);
}

void BridgeHost::sendSaveResult(const std::string& requestId, bool ok, const std::string& path,
                                 const std::string& error) {
    const nlohmann::json payload = {{"requestId", requestId}, {"ok", ok}, {"path", path}, {"error", error}};
    auto json = compactJson(payload);
    if (!json) return; // text that is not UTF-8: nothing is sent
    auto self = sharedHost();
    services.mainQueue.async([self, requestId, json = std::move(*json)] { self->evaluateSaveResultScript(requestId, json); });
}

void BridgeHost::evaluateSaveResultScript(const std::string& requestId, const std::string& json) {
    evaluateReplyScript(requestId, "receiveNativeSaveResult", json);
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
