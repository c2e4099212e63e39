// The web view: a page shown by the application and the one channel through
// which it talks to native code. The page posts messages with
// window.webkit.messageHandlers.nativeWindow.postMessage(body); the
// application answers by evaluating scripts in the page.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac::platform {

class Window;
class WebView;

// A script posted by the page through a registered message handler.
struct ScriptMessage {
    std::string name;             // the handler name ("nativeWindow")
    nlohmann::json body;          // the posted value, as JSON
    std::weak_ptr<WebView> webView; // the sender; may be gone by the time it is read
    // The frame that posted: whether it is the web view's top frame, and the
    // address of its document. A toolkit that cannot tell leaves the
    // defaults, which no receiver trusts.
    bool isMainFrame = false;
    std::string frameURL;
};

// A page load with the request's own cache policy and time limit.
struct URLLoadRequest {
    std::string url;
    bool ignoreCaches = false; // neither local nor remote caches
    std::chrono::milliseconds timeout{60000};
};

class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    virtual void didReceiveScriptMessage(const ScriptMessage& message) = 0;
};

enum class UserScriptInjectionTime { AtDocumentStart, AtDocumentEnd };

struct UserScript {
    std::string source;
    UserScriptInjectionTime injectionTime = UserScriptInjectionTime::AtDocumentStart;
    bool forMainFrameOnly = true;
};

// The outcome of an evaluation with completion.
struct JavaScriptResult {
    bool ok = true;              // false when the script threw or could not run
    nlohmann::json value;        // the result (null for undefined)
    std::string error;           // the error text when !ok
};

struct NavigationError {
    int code = 0;
    std::string description;
};

// A navigation the page or the user starts.
struct NavigationAction {
    std::string url;
    // Whether the top frame navigates. A toolkit that cannot tell says true
    // for a link the user followed and false otherwise, and asks again for
    // the top frame's answer before it is shown.
    bool isMainFrame = true;
    // Started by the user (a click, a key), not by a script on its own.
    bool isUserGesture = false;
};

class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    virtual void didFinishNavigation(WebView& webView) = 0;
    virtual void didFailNavigation(WebView& webView, const NavigationError& error) = 0;
    virtual void didFailProvisionalNavigation(WebView& webView, const NavigationError& error) = 0;
    // Whether a navigation may go on inside the web view (false keeps the
    // page and lets the delegate open the link elsewhere).
    virtual bool decidePolicyForNavigation(WebView& /*webView*/, const NavigationAction& /*action*/) { return true; }
};

// A page's file input asks for files.
struct FileChooserRequest {
    bool allowsMultipleSelection = false;
    // Whether folders may be chosen; a toolkit that cannot tell says false.
    bool allowsDirectories = false;
};

// What a page asks permission for. Capture types keep WebKit's numbers:
// camera 0, microphone 1, camera and microphone 2, and any other value
// (screen sharing is 3) for other capture devices.
struct PermissionRequest {
    enum class Kind {
        MediaCapture,     // `captureType` says which devices
        DeviceList,       // the names of the capture devices (enumerateDevices)
        Geolocation,
        Notifications,
        Clipboard,
        PointerLock,
        MediaKeys,
        StorageAccess,
        Other,
    };
    Kind kind = Kind::Other;
    int captureType = -1;
};

// A request to show a page in a new window (a link with a blank target,
// window.open).
struct NewWindowRequest {
    std::string url;           // empty when the request has none
    bool hasTargetFrame = false; // true: it navigates an existing frame instead
};

// The page's requests for dialogs, file choosers, permissions and windows of
// its own. Each completion must be called exactly once, later or at once;
// the defaults answer at once as a cautious browser would: no files, no
// permission, no window, dialogs dismissed.
class UIDelegate {
public:
    virtual ~UIDelegate() = default;
    virtual void runOpenPanel(WebView& /*webView*/, const FileChooserRequest& /*request*/,
                              std::function<void(std::optional<std::vector<std::string>>)> completion) {
        completion(std::nullopt);
    }
    virtual void decidePermission(WebView& /*webView*/, const PermissionRequest& /*request*/,
                                  std::function<void(bool granted)> completion) {
        completion(false);
    }
    // Never makes a web view: a page opens no window of its own.
    virtual void handleNewWindowRequest(WebView& /*webView*/, const NewWindowRequest& /*request*/) {}
    virtual void runJavaScriptAlert(WebView& /*webView*/, const std::string& /*message*/,
                                    std::function<void()> completion) {
        completion();
    }
    virtual void runJavaScriptConfirm(WebView& /*webView*/, const std::string& /*message*/,
                                      std::function<void(bool)> completion) {
        completion(false);
    }
    virtual void runJavaScriptPrompt(WebView& /*webView*/, const std::string& /*prompt*/,
                                     const std::string& /*defaultText*/,
                                     std::function<void(std::optional<std::string>)> completion) {
        completion(std::nullopt);
    }
};

// One item of a web view's context menu. `action` names the command (for
// example "reload", from the toolkit's action identifier or selector).
struct ContextMenuItem {
    std::string title;
    std::string action;
    bool separator = false;
    std::vector<ContextMenuItem> submenu; // non-empty for an item with a submenu
    bool hasSubmenu = false;
};

// Rewrites the menu the web view is about to show; nothing shows no menu.
using ContextMenuHandler =
    std::function<std::optional<std::vector<ContextMenuItem>>(const std::vector<ContextMenuItem>& items)>;

// Files dropped on a web view: their paths, in drop order.
using DropHandler = std::function<void(WebView& webView, const std::vector<std::string>& paths)>;

class WebView : public std::enable_shared_from_this<WebView> {
public:
    virtual ~WebView() = default;

    // Navigation.
    virtual void loadURL(const std::string& url) = 0;
    virtual void load(const URLLoadRequest& request) = 0;
    virtual std::optional<std::string> url() const = 0;
    virtual void reload() = 0;
    virtual void stopLoading() = 0;

    // Scripts. Without completion the result and any error are dropped.
    virtual void evaluateJavaScript(const std::string& script) = 0;
    virtual void evaluateJavaScript(const std::string& script,
                                    std::function<void(const JavaScriptResult&)> completion) = 0;
    // Runs `functionBody` as the body of an async function with `arguments`
    // bound as local names, in the page world; completes with its awaited result.
    virtual void callAsyncJavaScript(const std::string& functionBody, const nlohmann::json& arguments,
                                     std::function<void(const JavaScriptResult&)> completion) = 0;

    // User scripts, injected into every page that loads afterwards.
    virtual void addUserScript(const UserScript& script) = 0;
    virtual void removeAllUserScripts() = 0;

    // The one message channel. A handler name may be registered once.
    virtual void addScriptMessageHandler(const std::string& name,
                                         std::weak_ptr<ScriptMessageHandler> handler) = 0;
    virtual void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) = 0;
    virtual void setUIDelegate(std::weak_ptr<UIDelegate> delegate) = 0;
    // Swipes (and the mouse's back and forward buttons) move through the
    // page history.
    virtual void setAllowsBackForwardNavigationGestures(bool allows) = 0;
    // Called with the files of a drop before the page's own drop handling,
    // which still receives the drop.
    virtual void setDropHandler(DropHandler handler) = 0;
    virtual void setContextMenuHandler(ContextMenuHandler handler) = 0;

    // Page zoom and look.
    virtual void setPageZoom(double zoom) = 0;
    virtual void setDrawsBackground(bool draws) = 0;

    // The window that shows this web view, if any.
    virtual std::shared_ptr<Window> window() const = 0;
};

} // namespace tavomac::platform
