// Part 6.105 (first steps): the one script-message handler of every web view.
// It tells window commands from native requests, registers the sender of a
// request under its "requestId" and calls the handler that the action table
// names. The table holds the actions whose handlers exist so far; the rows of
// the later Parts join it in the order of Part 6.105.
#include "app/bridge/page_call.h"
#include "app/shell/app_delegate.h"

namespace tavomac {

namespace {

struct ActionRow {
    const char* action;
    void (*call)(AppDelegate& self, const nlohmann::json& body, const WebViewRef& sender);
};

// In compare order (the numbers are the rows of Part 6.105's table).
const ActionRow ActionTable[] = {
    // 59
    {"readClipboard", [](AppDelegate& self, const nlohmann::json& body, const WebViewRef&) {
         self.handleReadClipboard(body);
     }},
    // 72
    {"forgetApprovedEngine", [](AppDelegate& self, const nlohmann::json& body, const WebViewRef&) {
         self.handleForgetApprovedEngine(body);
     }},
};

} // namespace

void AppDelegate::didReceiveScriptMessage(const platform::ScriptMessage& message) {
    handleScriptMessage(message);
}

void AppDelegate::handleScriptMessage(const platform::ScriptMessage& message) {
    // 1. Only the one channel.
    if (message.name != NativeWindowHandlerName) return;
    // 2. The sender, else the main web view.
    WebViewRef sender = message.webView.lock();
    if (!sender) sender = webView;
    // 3. Window commands (Part 6.108) come with the window-command issue.
    if (message.body.is_string()) return;
    // 4. Only objects with a text "action".
    if (!message.body.is_object() || message.body.empty()) return;
    auto action = message.body.find("action");
    if (action == message.body.end() || !action->is_string()) return;
    // 5. Remember who asked, before any gate or handler.
    auto requestId = message.body.find("requestId");
    if (requestId != message.body.end() && requestId->is_string() && !requestId->get<std::string>().empty())
        requestTargets[requestId->get<std::string>()] = WeakWebViewBox{sender};
    // 7. Every row is an independent test; 8. no row, no answer.
    const std::string name = action->get<std::string>();
    for (const auto& row : ActionTable)
        if (name == row.action) row.call(*this, message.body, sender);
}

} // namespace tavomac
