// The shapes of the operations that the bridge's actions call. No shape names
// the application: each subsystem binds its handlers to its own context when
// it registers them (see ContextActions in action_registry.h), so a handler
// `void handleX(EnginesContext&, const nlohmann::json&)` is registered as
// `actions.add("x", &handleX, "receiveX");`.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tavomac {

class Request;
namespace platform {
class WebView;
}

using ActionWebView = std::shared_ptr<platform::WebView>;

// The shapes of the operations.
using StringMessageHandler = std::function<void(const std::string& command, const ActionWebView&)>;
using BodyHandler = std::function<void(const nlohmann::json& body)>;
using BodyAndWebViewHandler = std::function<void(const nlohmann::json& body, const ActionWebView&)>;
using ActionStep = std::function<void()>;
using PanelStep = std::function<void(const std::string& requestId)>;
using RequestStep = std::function<void(const ActionWebView&, const std::string& requestId)>;
using KeyStatusHandler = std::function<void(const std::string& requestId, bool ok, const std::string& error)>;
using PreferencesObjectHandler = std::function<void(const nlohmann::json& body, const std::string& defaultsKey)>;
// The whole request: its fields, identifier, sender and way back.
using RequestHandler = std::function<void(const Request& request)>;

} // namespace tavomac
