// The reply services that every handler uses, built once here. The
// serialisation runs on the caller's thread; the target lookup and the
// evaluation always run on the main queue, so requestTargets is touched by
// the main thread only.
#include "app/bridge/page_call.h"
#include "app/bridge/request.h"
#include "app/shell/app_delegate.h"
#include "app/base/platform_json.h"

namespace tavomac {

WebViewRef AppDelegate::takeRequestTarget(const std::string& requestId) {
    // Removed whether or not its web view is still alive.
    auto box = requestTargets.take(requestId);
    return box ? box->value.lock() : nullptr;
}

WebViewRef AppDelegate::replyTarget(const std::optional<std::string>& requestId) {
    // The request's own sender (its entry taken), else the main web view;
    // nullptr when neither is there and the reply is lost.
    WebViewRef target = requestId ? takeRequestTarget(*requestId) : nullptr;
    if (!target) target = webView;
    return target;
}

void AppDelegate::evaluateReplyScript(const std::optional<std::string>& requestId, const std::string& fn,
                                      const std::string& json) {
    if (auto target = replyTarget(requestId)) target->evaluateJavaScript(pageFunctionCallScript(fn, json));
}

void AppDelegate::sendNativeReply(const std::string& fn, const nlohmann::json& payload) {
    // The platform writer refuses non-finite numbers and text that is not
    // UTF-8: such a reply is dropped without a trace.
    auto json = compactJson(payload);
    if (!json) return;
    auto self = shared_from_this();
    services.mainQueue.async([self, payload, fn, json = std::move(*json)] {
        self->evaluateNativeReplyOnMain(payload, fn, json);
    });
}

void AppDelegate::evaluateNativeReplyOnMain(const nlohmann::json& payload, const std::string& fn,
                                            const std::string& json) {
    evaluateReplyScript(requestIdOf(payload), fn, json);
}

void AppDelegate::sendOpenResult(const std::string& requestId, const std::string& json) {
    evaluateReplyScript(requestId, "receiveNativeOpenResult", json);
}

void AppDelegate::sendSaveResult(const std::string& requestId, bool ok, const std::string& path,
                                 const std::string& error) {
    const nlohmann::json payload = {{"requestId", requestId}, {"ok", ok}, {"path", path}, {"error", error}};
    auto json = compactJson(payload);
    if (!json) return; // text that is not UTF-8: nothing is sent
    auto self = shared_from_this();
    services.mainQueue.async([self, requestId, json = std::move(*json)] { self->evaluateSaveResultScript(requestId, json); });
}

void AppDelegate::evaluateSaveResultScript(const std::string& requestId, const std::string& json) {
    evaluateReplyScript(requestId, "receiveNativeSaveResult", json);
}

WindowRef AppDelegate::hostWindow(const WebViewRef& requester) const {
    // The kept auxiliary window, else the web view's own window, else the
    // main window (which may be absent).
    if (requester) {
        auto kept = [&](const WindowRef& keptWindow) { return keptWindow ? keptWindow : requester->window(); };
        WindowRef found;
        if (requester == spectatorWebView)
            found = kept(spectatorWindow);
        else if (requester == detachedBoardWebView)
            found = kept(detachedBoardWindow);
        else if (requester == positionLearningWebView)
            found = kept(positionLearningWindow);
        else
            found = requester->window();
        if (found) return found;
    }
    return window;
}

void AppDelegate::performOnMain(std::function<void(AppDelegate&)> work) {
    // The item holds the delegate strongly until it has run, and never runs
    // inside this call, even on the main thread.
    auto self = shared_from_this();
    services.mainQueue.async([self, work = std::move(work)] { work(*self); });
}

void AppDelegate::performPanelActionOnMain(const nlohmann::json& body,
                                           std::function<void(AppDelegate&, const std::string&)> step) {
    const std::string requestId = requestIdOf(body).value_or(std::string());
    auto self = shared_from_this();
    services.mainQueue.async([self, requestId, step = std::move(step)] { step(*self, requestId); });
}

void AppDelegate::performRequestOnMain(
    const nlohmann::json& body, const WebViewRef& webView,
    std::function<void(AppDelegate&, const WebViewRef&, const std::string&)> step) {
    const std::string requestId = requestIdOf(body).value_or(std::string());
    // The web view is held strongly until the step has run.
    auto self = shared_from_this();
    services.mainQueue.async([self, webView, requestId, step = std::move(step)] { step(*self, webView, requestId); });
}

} // namespace tavomac
