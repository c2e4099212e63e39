// The shapes of the operations that the bridge's actions call. Every shape
// takes the AppDelegate first, so a member function is registered directly:
// `actions.add("readClipboard", &AppDelegate::handleReadClipboard, "receiveNativeClipboardResult");`.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

class AppDelegate;
class Request;
namespace platform {
class WebView;
}

using ActionWebView = std::shared_ptr<platform::WebView>;

// The shapes of the operations.
using StringMessageHandler = std::function<void(AppDelegate&, const std::string& command, const ActionWebView&)>;
using BodyHandler = std::function<void(AppDelegate&, const nlohmann::json& body)>;
using BodyAndWebViewHandler = std::function<void(AppDelegate&, const nlohmann::json& body, const ActionWebView&)>;
using DelegateStep = std::function<void(AppDelegate&)>;
using PanelStep = std::function<void(AppDelegate&, const std::string& requestId)>;
using RequestStep = std::function<void(AppDelegate&, const ActionWebView&, const std::string& requestId)>;
using KeyStatusHandler =
    std::function<void(AppDelegate&, const std::string& requestId, bool ok, const std::string& error)>;
using PreferencesObjectHandler =
    std::function<void(AppDelegate&, const nlohmann::json& body, const std::string& defaultsKey)>;
// The whole request: its fields, identifier, sender and way back.
using RequestHandler = std::function<void(AppDelegate&, const Request& request)>;

} // namespace tavomac
