// Headless web view: records what the application does to the page (loaded
// addresses, evaluated scripts, user scripts) and lets a test act as the page:
// post script messages, finish navigations, drop files and answer evaluations
// through a pluggable fake page.
#pragma once

#include "app/platform/web_view.h"

#include <map>
#include <mutex>

namespace tavomac::platform {

class HeadlessWebView final : public WebView {
public:
    // The fake page: answers every evaluated script (with or without
    // completion). Without a page, evaluations answer ok with null.
    using Page = std::function<JavaScriptResult(const std::string& script)>;

    // A page that answers evaluations with completion when it chooses (or
    // never): it receives the script and the reply to call.
    using DeferredPage =
        std::function<void(const std::string& script, std::function<void(const JavaScriptResult&)> reply)>;

    static std::shared_ptr<HeadlessWebView> create();

    // --- WebView
    void loadURL(const std::string& url) override;
    void load(const URLLoadRequest& request) override;
    std::optional<std::string> url() const override;
    void reload() override;
    void stopLoading() override;
    void evaluateJavaScript(const std::string& script) override;
    void evaluateJavaScript(const std::string& script,
                            std::function<void(const JavaScriptResult&)> completion) override;
    void callAsyncJavaScript(const std::string& functionBody, const nlohmann::json& arguments,
                             std::function<void(const JavaScriptResult&)> completion) override;
    void addUserScript(const UserScript& script) override;
    void removeAllUserScripts() override;
    void addScriptMessageHandler(const std::string& name,
                                 std::weak_ptr<ScriptMessageHandler> handler) override;
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) override;
    void setUIDelegate(std::weak_ptr<UIDelegate> delegate) override;
    void setAllowsBackForwardNavigationGestures(bool allows) override;
    void setDropHandler(DropHandler handler) override;
    void setContextMenuHandler(ContextMenuHandler handler) override;
    void setPageZoom(double zoom) override;
    void setDrawsBackground(bool draws) override;
    std::shared_ptr<Window> window() const override;

    // --- the test's side
    void setPage(Page page);
    // Takes over the evaluations with completion from the page above.
    void setDeferredPage(DeferredPage page);
    void setWindow(std::weak_ptr<Window> window);

    // The page posts `body` to the handler `name`, as
    // window.webkit.messageHandlers[name].postMessage(body) would, from its
    // top frame showing the current address. Delivered at once on the calling
    // (main) thread; false when no handler has that name.
    bool postMessage(const std::string& name, const nlohmann::json& body);
    // The same from a frame of the test's choosing.
    bool postMessageFromFrame(const std::string& name, const nlohmann::json& body, bool isMainFrame,
                              const std::string& frameURL);

    // Ends the current navigation as the engine would, calling the delegate.
    void finishNavigation();
    void failNavigation(const NavigationError& error, bool provisional);
    void dropFiles(const std::vector<std::string>& paths);
    // The page's requests to the UI delegate, as the engine would raise them;
    // each completion records the answer. False without a delegate.
    bool requestOpenPanel(const FileChooserRequest& request,
                          std::function<void(std::optional<std::vector<std::string>>)> completion);
    bool requestPermission(const PermissionRequest& request, std::function<void(bool)> completion);
    bool requestNewWindow(const NewWindowRequest& request);
    bool requestAlert(const std::string& message, std::function<void()> completion);
    bool requestConfirm(const std::string& message, std::function<void(bool)> completion);
    bool requestPrompt(const std::string& prompt, const std::string& defaultText,
                       std::function<void(std::optional<std::string>)> completion);
    // A navigation the page starts: whether the navigation delegate lets it
    // go on (true without a delegate). The address becomes the page's when
    // it does and the top frame navigates.
    bool requestNavigation(const NavigationAction& action);
    // The menu the web view would show for `items` (unchanged without a handler).
    std::optional<std::vector<ContextMenuItem>> openContextMenu(const std::vector<ContextMenuItem>& items);

    // What the application did, in order.
    std::vector<std::string> evaluatedScripts() const;
    std::vector<std::string> loadedURLs() const;
    // The loads made with load(request), in order.
    std::vector<URLLoadRequest> loadRequests() const;
    std::vector<UserScript> userScripts() const;
    std::vector<std::string> asyncFunctionBodies() const;
    std::vector<std::string> messageHandlerNames() const;
    double pageZoom() const;
    bool drawsBackground() const;
    int reloadCount() const;
    int stopLoadingCount() const;
    std::shared_ptr<NavigationDelegate> navigationDelegate() const;
    std::shared_ptr<UIDelegate> uiDelegate() const;
    bool allowsBackForwardNavigationGestures() const;
    void clearEvaluatedScripts();

private:
    HeadlessWebView() = default;
    JavaScriptResult answer(const std::string& script);
    // Hands a script with completion to the deferred page; false without one.
    bool defer(const std::string& script, std::function<void(const JavaScriptResult&)>& completion);

    mutable std::mutex mutex_;
    std::optional<std::string> url_;
    std::vector<std::string> loadedURLs_;
    std::vector<URLLoadRequest> loadRequests_;
    std::vector<std::string> evaluated_;
    std::vector<std::string> asyncBodies_;
    std::vector<UserScript> userScripts_;
    std::map<std::string, std::weak_ptr<ScriptMessageHandler>> handlers_;
    std::weak_ptr<NavigationDelegate> navigationDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    bool backForwardGestures_ = false;
    int stops_ = 0;
    DeferredPage deferredPage_;
    DropHandler dropHandler_;
    ContextMenuHandler contextMenuHandler_;
    Page page_;
    std::weak_ptr<Window> window_;
    double zoom_ = 1.0;
    bool drawsBackground_ = true;
    int reloads_ = 0;
};

} // namespace tavomac::platform
