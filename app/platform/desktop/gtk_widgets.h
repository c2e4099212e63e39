// The desktop window and web view, for the other files of the desktop
// platform (this header includes the toolkit).
#pragma once

#include "app/platform/application.h"
#include "app/platform/main_queue.h"
#include "app/platform/web_view.h"
#include "app/platform/window.h"

#include <functional>
#include <memory>
#include <vector>

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace tavomac::platform {

class SettingsStore;

class DesktopWindow final : public Window {
public:
    // `closed` is told when the window closes or hides, for the application's
    // last-window rule.
    static std::shared_ptr<DesktopWindow> create(MainQueue& mainQueue, const Frame& frame, SettingsStore* frames,
                                                 GtkApplication* application, std::function<void()> closed);
    ~DesktopWindow() override;

    void setDelegate(std::weak_ptr<WindowDelegate> delegate) override;
    void setTitle(const std::string& title) override;
    std::string title() const override;
    void setContentWebView(std::shared_ptr<WebView> webView) override;
    std::shared_ptr<WebView> contentWebView() const override;
    Frame frame() const override;
    void setFrame(const Frame& frame) override;
    void setMinSize(double width, double height) override;
    Frame screenVisibleFrame() const override;
    void center() override;
    bool setFrameAutosaveName(const std::string& name) override;
    std::string frameAutosaveName() const override;
    void saveFrameUsingName(const std::string& name) override;
    bool setFrameUsingName(const std::string& name) override;
    double alphaValue() const override;
    void setAlphaValue(double alpha) override;
    void animateAlphaValue(double alpha, double durationSeconds, std::function<void()> completion) override;
    void setOpaque(bool opaque) override;
    bool isOpaque() const override;
    void makeKeyAndOrderFront() override;
    void orderFront() override;
    void orderOut() override;
    void orderBack() override;
    bool isVisible() const override;
    bool isKeyWindow() const override;
    void miniaturize() override;
    void deminiaturize() override;
    bool isMiniaturized() const override;
    void zoom() override;
    bool isZoomed() const override;
    void toggleFullScreen() override;
    bool isFullScreen() const override;
    void performClose() override;
    void close() override;
    bool isClosed() const override;
    void setCountsAsApplicationWindow(bool counts) override { counts_ = counts; }
    void setDecorated(bool decorated) override;
    void setFocusable(bool focusable) override;
    void setIgnoresMouseEvents(bool ignores) override;
    void setTransientFor(std::shared_ptr<Window> parent) override;
    bool setContentImage(const ImageContent& content) override;

    bool countsAsApplicationWindow() const { return counts_; }
    GtkWindow* gtkWindow() const { return window_; }
    // The first monitor's work area (or a 1440 × 900 screen without one).
    static Frame workArea();

private:
    // The window manager's frame around the content, in pixels.
    struct Extents {
        int left = 0, right = 0, top = 0, bottom = 0;
        bool operator==(const Extents&) const = default;
    };

    DesktopWindow(MainQueue& mainQueue, SettingsStore* frames, std::function<void()> closed);
    Extents frameExtents() const;
    std::shared_ptr<WindowDelegate> delegate() const;
    // Moves the X11 window to the frame's position (the display may not allow it).
    void applyPosition();
    // Clicks pass through to the windows below (an empty input region).
    void applyInputRegion();
    // To the top of the stack (X11), when shown.
    void raise();
    void raiseTransients();
    void setOpacityNow(double alpha);
    static gboolean onCloseRequest(GtkWindow* window, gpointer self);
    static void onMap(GtkWidget* widget, gpointer self);

    MainQueue& mainQueue_;
    SettingsStore* frames_;
    std::function<void()> closedNotice_;
    GtkWindow* window_ = nullptr;
    std::weak_ptr<WindowDelegate> delegate_;
    std::shared_ptr<WebView> webView_;
    Frame frame_;
    std::optional<Frame> unzoomedFrame_;
    std::string autosaveName_;
    double alpha_ = 1.0;
    bool opaque_ = true;
    bool miniaturized_ = false;
    bool fullScreen_ = false;
    bool closed_ = false;
    bool counts_ = true;
    bool ignoresMouse_ = false;
    double minWidth_ = 0, minHeight_ = 0;
    std::weak_ptr<DesktopWindow> transientParent_;
    std::vector<std::weak_ptr<DesktopWindow>> transients_;
    int fadeGeneration_ = 0;
    Extents appliedExtents_; // the frame the content was last fitted into
};

// Every web view of the application shares one persistent network session.
WebKitNetworkSession* sharedNetworkSession();

// The work area of the first monitor, in frame coordinates (origin at the
// lower left); nothing without a monitor.
std::optional<Frame> firstMonitorVisibleFrame();

class DesktopWebView final : public WebView {
public:
    static std::shared_ptr<DesktopWebView> create(MainQueue& mainQueue, const WebViewConfiguration& configuration);
    ~DesktopWebView() override;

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
    void addScriptMessageHandler(const std::string& name, std::weak_ptr<ScriptMessageHandler> handler) override;
    void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) override;
    void setUIDelegate(std::weak_ptr<UIDelegate> delegate) override;
    void setAllowsBackForwardNavigationGestures(bool allows) override;
    void setDropHandler(DropHandler handler) override;
    void setContextMenuHandler(ContextMenuHandler handler) override;
    void setPageZoom(double zoom) override;
    void setDrawsBackground(bool draws) override;
    std::shared_ptr<Window> window() const override;

    GtkWidget* widget() const { return GTK_WIDGET(view_); }
    void setWindow(std::weak_ptr<Window> window) { window_ = std::move(window); }

    struct Signals;

private:
    DesktopWebView(MainQueue& mainQueue, const WebViewConfiguration& configuration);
    void beginLoad(WebKitURIRequest* request, std::chrono::milliseconds timeout);
    void reportFailure(const NavigationError& error, bool provisional);
    void deliverDrop(const std::vector<std::string>& paths);

    MainQueue& mainQueue_;
    WebKitWebView* view_ = nullptr;
    WebKitUserContentManager* content_ = nullptr;
    std::weak_ptr<Window> window_;
    std::weak_ptr<NavigationDelegate> navigationDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    std::weak_ptr<ScriptMessageHandler> messageHandler_;
    std::string messageHandlerName_;
    DropHandler dropHandler_;
    ContextMenuHandler contextMenuHandler_;
    bool committed_ = false;
    bool failed_ = false;
    int loadGeneration_ = 0;
    bool timedOutLoad_ = false;
    bool refusedLoad_ = false; // the navigation delegate refused the current load
    std::string lastAllowedPage_; // the top frame's last committed address the delegate allowed
    // Addresses (without fragment) that the top frame's document announced
    // it is leaving for, oldest first, until their navigation is decided.
    std::vector<std::string> announcedTopFrameNavigations_;
};

} // namespace tavomac::platform
