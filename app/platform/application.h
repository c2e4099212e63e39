// The application object: activation, the event loop, the application icon,
// and the factories of windows and web views.
#pragma once

#include "app/platform/web_view.h"
#include "app/platform/window.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavomac::platform {

class MainQueue;
class SettingsStore;

enum class ActivationPolicy { Regular, Accessory, Prohibited };

// The answer to a termination request.
enum class TerminateReply { Now, Cancel };

// The application's lifecycle callbacks (NSApplicationDelegate), all on the
// main thread. Defaults: nothing happens, termination goes ahead.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    // Files handed to the application by the file manager ("Open with").
    virtual void applicationOpenFiles(const std::vector<std::string>& /*paths*/) {}
    virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::Now; }
    virtual void applicationWillTerminate() {}
};

// The size of an image in pixels.
struct PixelSize {
    int width = 0, height = 0;
};

struct WebViewConfiguration {
    bool developerExtras = false; // the inspector; off: the page cannot be inspected
    bool transparentBackground = false;
    bool allowsFileAccessFromFileURLs = false;
    // Scripts may open windows without a user gesture.
    bool javaScriptCanOpenWindowsAutomatically = false;
    // Audio and video need a user action before they play.
    bool mediaPlaybackRequiresUserGesture = true;
    // getUserMedia and the device list (microphone, camera), each request
    // still subject to the UI delegate's permission.
    bool mediaStreamEnabled = false;
};

class Application {
public:
    virtual ~Application() = default;

    // The application does not own its delegate.
    virtual void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) = 0;
    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual void activateIgnoringOtherApps() = 0;
    // Runs the event loop (after applicationDidFinishLaunching); returns once
    // a termination went ahead.
    virtual int run() = 0;
    // A termination request: asks applicationShouldTerminate; on Now calls
    // applicationWillTerminate and ends the event loop.
    virtual void terminate() = 0;
    // The status run() returns once the event loop has ended: 0 unless a
    // failure was set here (a start that failed).
    void setExitStatus(int status) { exitStatus_ = status; }
    int exitStatus() const { return exitStatus_; }
    // Makes the image at `path` the application's icon; false when it cannot
    // be loaded (the default icon stays).
    virtual bool setApplicationIconFromFile(const std::string& path) = 0;
    // The size of the image at `path`; nothing when it cannot be loaded.
    virtual std::optional<PixelSize> imageSize(const std::string& path) = 0;

    // The visible part of the main screen (without panels and docks), in
    // window frame coordinates; nothing when there is no screen.
    virtual std::optional<Frame> mainScreenVisibleFrame() const = 0;

    virtual std::shared_ptr<Window> createWindow(const Frame& frame) = 0;
    virtual std::shared_ptr<WebView> createWebView(const WebViewConfiguration& configuration) = 0;

private:
    int exitStatus_ = 0;
};

// The size a PNG file's header announces; nothing for a file that is not a
// PNG. The headless platform's stand-in for loading an image.
std::optional<PixelSize> pngImageSize(const std::string& path);

// The headless application: run() announces the launch, then works the main
// queue until it is idle or a termination went ahead; windows and web views
// are the headless ones and are kept in creation order for tests.
class HeadlessApplication final : public Application {
public:
    HeadlessApplication(class HeadlessMainQueue& mainQueue, SettingsStore* frames = nullptr);

    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) override { delegate_ = std::move(delegate); }
    void setActivationPolicy(ActivationPolicy policy) override { policy_ = policy; }
    void activateIgnoringOtherApps() override { activated_ = true; }
    int run() override;
    void terminate() override;
    // The file manager opens files with the application.
    void openFiles(const std::vector<std::string>& paths);
    bool setApplicationIconFromFile(const std::string& path) override;
    // Headless: a PNG file's size from its header; anything else does not load.
    std::optional<PixelSize> imageSize(const std::string& path) override;
    std::optional<Frame> mainScreenVisibleFrame() const override { return mainScreen_; }
    std::shared_ptr<Window> createWindow(const Frame& frame) override;
    std::shared_ptr<WebView> createWebView(const WebViewConfiguration& configuration) override;

    // The main screen (the headless windows' screen unless a test changes it).
    void setMainScreenVisibleFrame(std::optional<Frame> frame) { mainScreen_ = frame; }
    ActivationPolicy activationPolicy() const { return policy_; }
    bool activated() const { return activated_; }
    bool terminated() const { return terminated_; }
    const std::string& iconPath() const { return iconPath_; }
    const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }
    const std::vector<std::shared_ptr<WebView>>& webViews() const { return webViews_; }
    // The configuration of each web view, in creation order.
    const std::vector<WebViewConfiguration>& webViewConfigurations() const { return configurations_; }

private:
    HeadlessMainQueue& mainQueue_;
    SettingsStore* frames_;
    std::weak_ptr<ApplicationDelegate> delegate_;
    bool launched_ = false;
    ActivationPolicy policy_ = ActivationPolicy::Prohibited;
    bool activated_ = false;
    bool terminated_ = false;
    std::string iconPath_;
    std::vector<std::shared_ptr<Window>> windows_;
    std::vector<std::shared_ptr<WebView>> webViews_;
    std::vector<WebViewConfiguration> configurations_;
    std::optional<Frame> mainScreen_;
};

} // namespace tavomac::platform
