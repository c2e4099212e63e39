/*
 * Implements the headless web view as a recorder behind one mutex. Each WebView call from the
 * application appends to or overwrites state under the lock, and the test-side accessors return
 * copies of that state. An evaluation goes to the deferred page when one is set and a completion
 * path is used; otherwise it goes to the synchronous page; with neither, it answers ok with null.
 * Callbacks (pages, handlers, delegates, drop and context-menu handlers) are copied out under the
 * lock and called only after it is released. A callback can therefore call back into this view
 * without deadlocking on the non-recursive std::mutex.
 */
#include "app/platform/headless_web_view.h"

#include "app/platform/window.h"

namespace tavomac::platform {

std::shared_ptr<HeadlessWebView> HeadlessWebView::create() {
    // Built with new because the constructor is private, which rules out make_shared. Shared
    // ownership is needed because postMessageFromFrame hands handlers weak_from_this().
    return std::shared_ptr<HeadlessWebView>(new HeadlessWebView());
}

// Records the address only in loadedURLs_, not in loadRequests_, which only load(request) fills.
// Both paths overwrite the current address.
void HeadlessWebView::loadURL(const std::string& url) {
    std::lock_guard lock(mutex_);
    url_ = url;
    loadedURLs_.push_back(url);
}

// loadedURLs() therefore lists addresses from both load paths in call order, while loadRequests()
// holds only the full requests.
void HeadlessWebView::load(const URLLoadRequest& request) {
    std::lock_guard lock(mutex_);
    url_ = request.url;
    loadedURLs_.push_back(request.url);
    loadRequests_.push_back(request);
}

std::optional<std::string> HeadlessWebView::url() const {
    std::lock_guard lock(mutex_);
    return url_;
}

// Only counts; the current address and the load lists stay as they are.
void HeadlessWebView::reload() {
    std::lock_guard lock(mutex_);
    ++reloads_;
}

// Records the script and copies the page under the lock, then runs the page outside it, so the
// page may itself evaluate scripts or post messages on this view.
JavaScriptResult HeadlessWebView::answer(const std::string& script) {
    Page page;
    {
        std::lock_guard lock(mutex_);
        evaluated_.push_back(script);
        page = page_;
    }
    if (!page) return JavaScriptResult{true, nullptr, {}};
    return page(script);
}

// Evaluations without a completion skip defer(), so the synchronous page answers and records them
// even while a deferred page is set.
void HeadlessWebView::evaluateJavaScript(const std::string& script) {
    (void)answer(script);
}

// The completion is taken by reference so that, with no deferred page, the caller still holds it
// for the synchronous fallback; it is moved only when it is handed over.
bool HeadlessWebView::defer(const std::string& script, std::function<void(const JavaScriptResult&)>& completion) {
    DeferredPage page;
    {
        std::lock_guard lock(mutex_);
        // Returning before recording matters: on the fallback path answer() records the script, so
        // each evaluation lands in evaluated_ exactly once.
        if (!deferredPage_) return false;
        evaluated_.push_back(script);
        page = deferredPage_;
    }
    // The deferred page now owns the completion and may call it later or never.
    page(script, std::move(completion));
    return true;
}

void HeadlessWebView::evaluateJavaScript(const std::string& script,
                                         std::function<void(const JavaScriptResult&)> completion) {
    if (defer(script, completion)) return;
    auto result = answer(script);
    // A null completion is allowed; the result is then discarded.
    if (completion) completion(result);
}

void HeadlessWebView::callAsyncJavaScript(const std::string& functionBody, const nlohmann::json& arguments,
                                          std::function<void(const JavaScriptResult&)> completion) {
    {
        std::lock_guard lock(mutex_);
        // Recorded before routing, so asyncFunctionBodies() lists the raw body whichever page
        // answers, while evaluated_ gets the wrapped script.
        asyncBodies_.push_back(functionBody);
    }
    // The fake page sees the call as one script: the body with its arguments.
    const std::string script = "(async function(args) {" + functionBody + "})(" + arguments.dump() + ")";
    if (defer(script, completion)) return;
    auto result = answer(script);
    if (completion) completion(result);
}

void HeadlessWebView::addUserScript(const UserScript& script) {
    std::lock_guard lock(mutex_);
    userScripts_.push_back(script);
}

void HeadlessWebView::removeAllUserScripts() {
    std::lock_guard lock(mutex_);
    userScripts_.clear();
}

void HeadlessWebView::addScriptMessageHandler(const std::string& name,
                                              std::weak_ptr<ScriptMessageHandler> handler) {
    std::lock_guard lock(mutex_);
    // A second handler under the same name replaces the first. An expired handler stays in the
    // map: messageHandlerNames() still lists it, and posting to it returns false.
    handlers_[name] = std::move(handler);
}

void HeadlessWebView::setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) {
    std::lock_guard lock(mutex_);
    navigationDelegate_ = std::move(delegate);
}

void HeadlessWebView::setUIDelegate(std::weak_ptr<UIDelegate> delegate) {
    std::lock_guard lock(mutex_);
    uiDelegate_ = std::move(delegate);
}

void HeadlessWebView::setAllowsBackForwardNavigationGestures(bool allows) {
    std::lock_guard lock(mutex_);
    backForwardGestures_ = allows;
}

std::shared_ptr<NavigationDelegate> HeadlessWebView::navigationDelegate() const {
    std::lock_guard lock(mutex_);
    // Returns null once the delegate's owner has released it.
    return navigationDelegate_.lock();
}

std::shared_ptr<UIDelegate> HeadlessWebView::uiDelegate() const {
    std::lock_guard lock(mutex_);
    return uiDelegate_.lock();
}

bool HeadlessWebView::allowsBackForwardNavigationGestures() const {
    std::lock_guard lock(mutex_);
    return backForwardGestures_;
}

void HeadlessWebView::stopLoading() {
    std::lock_guard lock(mutex_);
    ++stops_;
}

int HeadlessWebView::stopLoadingCount() const {
    std::lock_guard lock(mutex_);
    return stops_;
}

void HeadlessWebView::setDeferredPage(DeferredPage page) {
    std::lock_guard lock(mutex_);
    // Once set, completion-style evaluations and async calls bypass page_; setting an empty
    // function restores the synchronous fallback.
    deferredPage_ = std::move(page);
}

void HeadlessWebView::setDropHandler(DropHandler handler) {
    std::lock_guard lock(mutex_);
    dropHandler_ = std::move(handler);
}

void HeadlessWebView::setContextMenuHandler(ContextMenuHandler handler) {
    std::lock_guard lock(mutex_);
    contextMenuHandler_ = std::move(handler);
}

std::optional<std::vector<ContextMenuItem>> HeadlessWebView::openContextMenu(const std::vector<ContextMenuItem>& items) {
    ContextMenuHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = contextMenuHandler_;
    }
    // Without a handler, the menu is the given items unchanged; otherwise the handler's result is
    // returned as is.
    if (!handler) return items;
    return handler(items);
}

void HeadlessWebView::setPageZoom(double zoom) {
    std::lock_guard lock(mutex_);
    zoom_ = zoom;
}

void HeadlessWebView::setDrawsBackground(bool draws) {
    std::lock_guard lock(mutex_);
    drawsBackground_ = draws;
}

std::shared_ptr<Window> HeadlessWebView::window() const {
    std::lock_guard lock(mutex_);
    return window_.lock();
}

void HeadlessWebView::setPage(Page page) {
    std::lock_guard lock(mutex_);
    page_ = std::move(page);
}

// Called by HeadlessWindow::setContentWebView; held weakly, so the view never keeps its window
// alive.
void HeadlessWebView::setWindow(std::weak_ptr<Window> window) {
    std::lock_guard lock(mutex_);
    window_ = std::move(window);
}

bool HeadlessWebView::postMessage(const std::string& name, const nlohmann::json& body) {
    // Uses the current address, or an empty string before any load. url() takes and releases the
    // lock before postMessageFromFrame takes it again, so the locks never nest.
    return postMessageFromFrame(name, body, /*isMainFrame=*/true, url().value_or(""));
}

bool HeadlessWebView::postMessageFromFrame(const std::string& name, const nlohmann::json& body,
                                           bool isMainFrame, const std::string& frameURL) {
    std::shared_ptr<ScriptMessageHandler> handler;
    {
        std::lock_guard lock(mutex_);
        auto it = handlers_.find(name);
        // Returns false both when no handler has this name and, below, when the registered handler
        // has expired.
        if (it == handlers_.end()) return false;
        handler = it->second.lock();
    }
    if (!handler) return false;
    // The handler runs outside the lock, so it may post further messages or evaluate scripts
    // synchronously.
    handler->didReceiveScriptMessage(ScriptMessage{name, body, weak_from_this(), isMainFrame, frameURL});
    return true;
}

bool HeadlessWebView::requestOpenPanel(const FileChooserRequest& request,
                                       std::function<void(std::optional<std::vector<std::string>>)> completion) {
    // uiDelegate() locks briefly and returns a strong reference, so the delegate runs unlocked and
    // receives the completion to call when it decides.
    auto delegate = uiDelegate();
    if (!delegate) return false;
    delegate->runOpenPanel(*this, request, std::move(completion));
    return true;
}

bool HeadlessWebView::requestPermission(const PermissionRequest& request, std::function<void(bool)> completion) {
    auto delegate = uiDelegate();
    if (!delegate) return false;
    delegate->decidePermission(*this, request, std::move(completion));
    return true;
}

bool HeadlessWebView::requestNewWindow(const NewWindowRequest& request) {
    auto delegate = uiDelegate();
    if (!delegate) return false;
    delegate->handleNewWindowRequest(*this, request);
    return true;
}

bool HeadlessWebView::requestAlert(const std::string& message, std::function<void()> completion) {
    auto delegate = uiDelegate();
    if (!delegate) return false;
    delegate->runJavaScriptAlert(*this, message, std::move(completion));
    return true;
}

bool HeadlessWebView::requestConfirm(const std::string& message, std::function<void(bool)> completion) {
    auto delegate = uiDelegate();
    if (!delegate) return false;
    delegate->runJavaScriptConfirm(*this, message, std::move(completion));
    return true;
}

bool HeadlessWebView::requestPrompt(const std::string& prompt, const std::string& defaultText,
                                    std::function<void(std::optional<std::string>)> completion) {
    auto delegate = uiDelegate();
    if (!delegate) return false;
    delegate->runJavaScriptPrompt(*this, prompt, defaultText, std::move(completion));
    return true;
}

bool HeadlessWebView::requestNavigation(const NavigationAction& action) {
    std::shared_ptr<NavigationDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = navigationDelegate_.lock();
    }
    // Allowed when no delegate is set or it has expired; otherwise the delegate decides. An
    // allowed subframe action leaves the address unchanged, and this path never appends to
    // loadedURLs_.
    const bool allowed = !delegate || delegate->decidePolicyForNavigation(*this, action);
    if (allowed && action.isMainFrame) {
        // The lock is taken again because the delegate ran without it.
        std::lock_guard lock(mutex_);
        url_ = action.url;
    }
    return allowed;
}

void HeadlessWebView::finishNavigation() {
    std::shared_ptr<NavigationDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = navigationDelegate_.lock();
    }
    // Without a live delegate, finishing a navigation has no effect.
    if (delegate) delegate->didFinishNavigation(*this);
}

void HeadlessWebView::failNavigation(const NavigationError& error, bool provisional) {
    std::shared_ptr<NavigationDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        delegate = navigationDelegate_.lock();
    }
    if (!delegate) return;
    // provisional selects which failure callback the delegate receives.
    if (provisional)
        delegate->didFailProvisionalNavigation(*this, error);
    else
        delegate->didFailNavigation(*this, error);
}

void HeadlessWebView::dropFiles(const std::vector<std::string>& paths) {
    DropHandler handler;
    {
        std::lock_guard lock(mutex_);
        handler = dropHandler_;
    }
    // With no drop handler set, the dropped paths are ignored.
    if (handler) handler(*this, paths);
}

std::vector<std::string> HeadlessWebView::evaluatedScripts() const {
    std::lock_guard lock(mutex_);
    // Accessors return copies, so a test can inspect them while the view keeps changing.
    return evaluated_;
}

std::vector<std::string> HeadlessWebView::loadedURLs() const {
    std::lock_guard lock(mutex_);
    return loadedURLs_;
}

std::vector<URLLoadRequest> HeadlessWebView::loadRequests() const {
    std::lock_guard lock(mutex_);
    return loadRequests_;
}

std::vector<UserScript> HeadlessWebView::userScripts() const {
    std::lock_guard lock(mutex_);
    return userScripts_;
}

std::vector<std::string> HeadlessWebView::asyncFunctionBodies() const {
    std::lock_guard lock(mutex_);
    return asyncBodies_;
}

std::vector<std::string> HeadlessWebView::messageHandlerNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    // Names come out sorted because handlers_ is a std::map, and expired handlers are included.
    for (const auto& [name, handler] : handlers_) out.push_back(name);
    return out;
}

double HeadlessWebView::pageZoom() const {
    std::lock_guard lock(mutex_);
    return zoom_;
}

bool HeadlessWebView::drawsBackground() const {
    std::lock_guard lock(mutex_);
    return drawsBackground_;
}

int HeadlessWebView::reloadCount() const {
    std::lock_guard lock(mutex_);
    return reloads_;
}

void HeadlessWebView::clearEvaluatedScripts() {
    std::lock_guard lock(mutex_);
    // Clears only evaluated_; asyncBodies_ and the load lists keep their entries.
    evaluated_.clear();
}

} // namespace tavomac::platform
