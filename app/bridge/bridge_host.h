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
// only; sendNativeReply, sendOpenResult and sendSaveResult may be called from
// any queue.
//
// No reply is ever dropped for its content: text that is not UTF-8 reaches
// the page with U+FFFD for each invalid byte and a non-finite number as null
// (pageJson), and the log names the action whose reply was mended.
#pragma once

#include "app/bridge/action_registry.h"
#include "app/bridge/app_services.h"
#include "app/bridge/native_replies.h"
#include "app/bridge/request_targets.h"
#include "app/base/page_json.h"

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
    // Serialises `payload` now (pageJson, a mend logged) and evaluates the
    // call of `fn` with it in the reply target of `requestId` now. Main thread.
    void evaluateReply(const std::optional<std::string>& requestId, const std::string& fn,
                       const nlohmann::json& payload);
    // Serialised on the caller's queue, evaluated later on the main queue in
    // the reply target of the payload's "requestId".
    void sendNativeReply(const std::string& fn, const nlohmann::json& payload) override;
    // `payload` to "receiveNativeOpenResult" in the reply target of
    // `requestId`, as sendNativeReply sends it.
    void sendOpenResult(const std::string& requestId, const nlohmann::json& payload);
    // The save reply {"requestId", "ok", "path", "error"} to
    // "receiveNativeSaveResult", as sendNativeReply sends it.
    void sendSaveResult(const std::string& requestId, bool ok, const std::string& path, const std::string& error);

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
    void rememberRequestTarget(const std::string& requestId, const WebViewRef& sender, const std::string& action);
    // Serialises on the caller's queue; in a later main-queue turn, logs a
    // mend and evaluates the call.
    void sendReplyLater(const std::optional<std::string>& requestId, const std::string& fn,
                        const nlohmann::json& payload);
    // Evaluates the call of `fn` with the serialised `json` in the reply
    // target of `requestId`, after the log line of a mended reply. Main thread.
    void evaluateReplyScript(const std::optional<std::string>& requestId, const std::string& fn,
                             const PageJson& json);
};

} // namespace tavomac
