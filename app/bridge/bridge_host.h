// What every handler needs of the application besides its own subsystem's
// state: the platform services, the action registry, the reply path (which
// remembers each request's sender and sends the answer back to it), the
// window that hosts a web view, and steps run later on the main queue.
//
// The application's delegate implements the few operations that need the
// shell (the main web view, the kept windows, its own server's pages); the
// reply path and the dispatcher are written once here on top of them.
//
// Concurrency: the request targets are read and written on the main queue
// only; sendNativeReply and sendSaveResult may be called from any queue.
#pragma once

#include "app/bridge/action_registry.h"
#include "app/bridge/app_services.h"
#include "app/bridge/native_replies.h"
#include "app/bridge/request_targets.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

class BridgeHost : public NativeReplies {
public:
    explicit BridgeHost(const AppServices& services) : services(services) {}
    virtual ~BridgeHost() = default;
    BridgeHost(const BridgeHost&) = delete;
    BridgeHost& operator=(const BridgeHost&) = delete;

    const AppServices services;
    // Every action of the bridge with its operation; an action not there, or
    // with an empty operation, is unknown. Each subsystem registers its own.
    ActionRegistry actions;
    RequestTargets requestTargets;
    std::size_t requestTargetsDropped = 0; // oldest entries dropped to keep the bound

    // ---- Given by the application ------------------------------------------
    // The main web view; nullptr before it exists or after it is gone.
    virtual WebViewRef mainWebView() const = 0;
    // The window that hosts panels and sheets for `webView`: its kept
    // auxiliary window, else its own window, else the main window.
    virtual WindowRef hostWindow(const WebViewRef& webView) const = 0;
    // Whether `frameURL` is a page of the application's own local server.
    virtual bool isOwnServerPage(const std::string& frameURL) const = 0;
    // Scheme and host of `url` only, fit for a log line.
    virtual std::string pageOriginForLog(const std::string& url) const = 0;
    // The host itself, held strongly by a step that waits on the main queue.
    virtual std::shared_ptr<BridgeHost> sharedHost() = 0;

    // ---- The dispatcher (app/bridge/dispatcher.cpp) ------------------------
    // Window commands and native requests of the "nativeWindow" channel.
    void handleScriptMessage(const platform::ScriptMessage& message);
    // "TavoMacDistributionChannel", trimmed and lower-cased; "direct" when it
    // is missing or not a text.
    std::string distributionChannel() const;

    // ---- The reply path (app/bridge/reply_path.cpp) ------------------------
    WebViewRef takeRequestTarget(const std::string& requestId);
    // For a handler that ends without answering its request.
    void forgetRequestTarget(const std::string& requestId) { requestTargets.forget(requestId); }
    // Where a reply goes: the sender remembered for `requestId` (its entry
    // taken), else the main web view; nullptr when the reply is lost.
    WebViewRef replyTarget(const std::optional<std::string>& requestId);
    // Evaluates the call of `fn` with the serialised `json` in the reply
    // target of `requestId`. Main thread.
    void evaluateReplyScript(const std::optional<std::string>& requestId, const std::string& fn,
                             const std::string& json);
    void sendNativeReply(const std::string& fn, const nlohmann::json& payload) override;
    void evaluateNativeReplyOnMain(const nlohmann::json& payload, const std::string& fn, const std::string& json);
    void sendOpenResult(const std::string& requestId, const std::string& json);
    // The save reply {"requestId", "ok", "path", "error"} to
    // "receiveNativeSaveResult": serialised on the caller's queue, evaluated
    // later on the main queue in the requester (else the main web view).
    void sendSaveResult(const std::string& requestId, bool ok, const std::string& path, const std::string& error);
    void evaluateSaveResultScript(const std::string& requestId, const std::string& json);

    // ---- Later on the main queue -------------------------------------------
    // The item holds the host strongly until it has run, and never runs
    // inside this call, even on the main thread.
    void performOnMain(std::function<void()> work);
    // With the request identifier of `body` ("" without one).
    void performPanelActionOnMain(const nlohmann::json& body, std::function<void(const std::string& requestId)> step);
    // The same, also handing over the sender web view, held until the step
    // has run.
    void performRequestOnMain(const nlohmann::json& body, const WebViewRef& webView,
                              std::function<void(const WebViewRef&, const std::string& requestId)> step);

private:
    // Registers the sender of a request; a full table drops its oldest entry
    // (logged).
    void rememberRequestTarget(const std::string& requestId, const WebViewRef& sender);
};

} // namespace tavomac
