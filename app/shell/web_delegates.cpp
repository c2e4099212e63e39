// How the application answers the web engine for every web view: where the
// top frame may go, the page's file inputs, its permission requests, its
// requests for windows of its own, and its alert, confirm and prompt
// dialogs. Every completion is called exactly once.
//
// The top frame of every web view stays on our own local server (any path
// and query) or about:blank, and no frame loads a page of our origin while
// the port is not held by our own server. Anything else is cancelled: web
// and mail links the user followed open in the default browser or mail
// program, handed over as one argument through the platform opener, never
// through a shell; other schemes are refused and logged by origin.
// Permissions are answered at once: the microphone, the camera and their
// device list go to our own page only, everything else is denied.
#include "app/shell/app_delegate.h"

#include "app/shell/local_server.h"
#include "app/base/text.h"

#include <cctype>

namespace tavomac {

namespace {

constexpr const char* DialogTitle = "TavoSela";
constexpr double PromptFieldWidth = 360;
constexpr double PromptFieldHeight = 24;

// The scheme of an address, lower-cased; empty when it names none.
std::string schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        const bool allowed = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!allowed) return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

bool isBlankPage(const std::string& url) {
    return schemeOf(url) == "about" && lowercased(url.substr(6)) == "blank";
}

// Captures from our own page: camera 0, microphone 1, both 2.
bool isGrantedCaptureType(int type) { return type >= 0 && type <= 2; }

platform::AlertSpec scriptDialog(const std::string& message, std::vector<std::string> buttons) {
    platform::AlertSpec alert;
    alert.style = platform::AlertStyle::Informational;
    alert.messageText = DialogTitle;
    alert.informativeText = message;
    alert.buttons = std::move(buttons);
    return alert;
}

} // namespace

// ---- Navigation ---------------------------------------------------------------------

bool AppDelegate::decidePolicyForNavigation(platform::WebView&, const platform::NavigationAction& action) {
    // Our origin, in any frame and on every load or reload, only while our
    // own server holds the port: in a gap between two of our servers,
    // whoever took the port would get the session token and serve a page the
    // bridge trusts.
    if (isLocalServerPageURL(action.url, localServer->port))
        return localServer->mayServe("navigation to " + originForLog(action.url) + " refused");
    // Other frames inside the page follow the engine's own rules; they never
    // reach the bridge, which trusts only the top frame.
    if (!action.isMainFrame) return true;
    if (isBlankPage(action.url)) return true;
    const std::string scheme = schemeOf(action.url);
    if ((scheme == "http" || scheme == "https" || scheme == "mailto") && action.isUserGesture) {
        // A link the user followed leaves the interface for the default
        // browser or mail program; the page stays.
        std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
        services.mainQueue.async([weakSelf, url = action.url] {
            if (auto self = weakSelf.lock()) self->services.opener.openURI(url, {});
        });
        return false;
    }
    services.log.write("TavoMac: navigation to " +
                       (scheme == "mailto" ? std::string("mailto:") : originForLog(action.url)) +
                       " refused: the interface stays on the local server");
    return false;
}

// ---- File inputs ----------------------------------------------------------------------

void AppDelegate::runOpenPanel(platform::WebView&, const platform::FileChooserRequest& request,
                               std::function<void(std::optional<std::vector<std::string>>)> completion) {
    // presentWebFileOpenPanel: a free-standing panel (not a sheet).
    platform::OpenPanelSpec panel;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = request.allowsDirectories;
    panel.allowsMultipleSelection = request.allowsMultipleSelection;
    services.dialogs.beginOpenPanel(panel, nullptr,
                                    [completion = std::move(completion)](std::optional<std::vector<std::string>> paths) {
                                        if (paths && paths->empty()) paths.reset();
                                        completion(std::move(paths));
                                    });
}

// ---- Permissions ------------------------------------------------------------------------

void AppDelegate::decidePermission(platform::WebView& view, const platform::PermissionRequest& request,
                                   std::function<void(bool)> completion) {
    // The engine does not name the requesting frame: the page the web view
    // shows decides, and only our own page may record.
    using Kind = platform::PermissionRequest::Kind;
    const auto shown = view.url();
    const bool ourPage = shown && isLocalServerPageURL(*shown, localServer->port);
    bool granted = false;
    if (request.kind == Kind::MediaCapture) granted = ourPage && isGrantedCaptureType(request.captureType);
    if (request.kind == Kind::DeviceList) granted = ourPage;
    completion(granted);
}

// ---- New windows --------------------------------------------------------------------------

void AppDelegate::handleNewWindowRequest(platform::WebView&, const platform::NewWindowRequest& request) {
    // No web view is ever made: a page opens no window of its own.
    if (request.hasTargetFrame || request.url.empty()) return;
    const std::string scheme = schemeOf(request.url);
    if (scheme == "http" || scheme == "https") {
        std::weak_ptr<AppDelegate> weakSelf = weak_from_this();
        services.mainQueue.async([weakSelf, url = request.url] {
            if (auto self = weakSelf.lock()) self->services.opener.openURI(url, {});
        });
        return;
    }
    // A file the page chose, given to the default handler, could run a
    // program: refused. mailto, javascript and the rest do nothing.
    if (scheme == "file") services.log.write("TavoMac: a page asked to open a local file in a new window; refused");
}

// ---- Script dialogs -------------------------------------------------------------------------

void AppDelegate::runJavaScriptAlert(platform::WebView&, const std::string& message, std::function<void()> completion) {
    // On the main window, for the pages of every window alike.
    services.dialogs.beginAlertSheet(scriptDialog(message, {}), window,
                                     [completion = std::move(completion)](const platform::AlertResponse&) {
                                         completion();
                                     });
}

void AppDelegate::runJavaScriptConfirm(platform::WebView& view, const std::string& message,
                                       std::function<void(bool)> completion) {
    const WindowRef host = hostWindow(view.shared_from_this());
    services.dialogs.beginAlertSheet(scriptDialog(message, {"OK", "Annuler"}), host,
                                     [completion = std::move(completion)](const platform::AlertResponse& answer) {
                                         completion(answer.button == 0);
                                     });
}

void AppDelegate::runJavaScriptPrompt(platform::WebView& view, const std::string& prompt, const std::string& defaultText,
                                      std::function<void(std::optional<std::string>)> completion) {
    const WindowRef host = hostWindow(view.shared_from_this());
    if (!host) {
        completion(std::nullopt);
        return;
    }
    platform::AlertSpec alert = scriptDialog(prompt, {"OK", "Annuler"});
    platform::AlertAccessory field;
    field.kind = platform::AlertAccessory::Kind::TextField;
    field.text = defaultText;
    field.width = PromptFieldWidth;
    field.height = PromptFieldHeight;
    alert.accessories.push_back(field);
    services.dialogs.beginAlertSheet(alert, host,
                                     [completion = std::move(completion)](const platform::AlertResponse& answer) {
                                         if (answer.button != 0) {
                                             completion(std::nullopt);
                                             return;
                                         }
                                         completion(answer.accessories.empty() ? std::string()
                                                                               : answer.accessories.front().text);
                                     });
    // The parent comes to the front with the field's text selected, so that
    // typing replaces the default (the alert gives its field the keyboard).
    std::weak_ptr<platform::Window> weakHost = host;
    services.mainQueue.async([weakHost] {
        if (auto parent = weakHost.lock()) parent->makeKeyAndOrderFront();
    });
}

} // namespace tavomac
