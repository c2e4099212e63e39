// The application object: activation, the event loop, the application icon,
// and the factories of windows and web views.
#pragma once

#include "app/platform/web_view.h"
#include "app/platform/window.h"

#include <memory>
#include <string>
#include <vector>

namespace tavomac::platform {

class MainQueue;
class SettingsStore;

enum class ActivationPolicy { Regular, Accessory, Prohibited };

struct WebViewConfiguration {
    bool developerExtras = false;
    bool transparentBackground = false;
    bool allowsFileAccessFromFileURLs = false;
};

class Application {
public:
    virtual ~Application() = default;

    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual void activateIgnoringOtherApps() = 0;
    // Runs the event loop; returns once terminate() was called and handled.
    virtual int run() = 0;
    virtual void terminate() = 0;
    // Makes the image at `path` the application's icon; false when it cannot
    // be loaded (the default icon stays).
    virtual bool setApplicationIconFromFile(const std::string& path) = 0;

    virtual std::shared_ptr<Window> createWindow(const Frame& frame) = 0;
    virtual std::shared_ptr<WebView> createWebView(const WebViewConfiguration& configuration) = 0;
};

// The headless application: run() works the main queue until it is idle or
// terminate() is called; windows and web views are the headless ones and are
// kept in creation order for tests.
class HeadlessApplication final : public Application {
public:
    HeadlessApplication(class HeadlessMainQueue& mainQueue, SettingsStore* frames = nullptr);

    void setActivationPolicy(ActivationPolicy policy) override { policy_ = policy; }
    void activateIgnoringOtherApps() override { activated_ = true; }
    int run() override;
    void terminate() override { terminated_ = true; }
    bool setApplicationIconFromFile(const std::string& path) override;
    std::shared_ptr<Window> createWindow(const Frame& frame) override;
    std::shared_ptr<WebView> createWebView(const WebViewConfiguration& configuration) override;

    ActivationPolicy activationPolicy() const { return policy_; }
    bool activated() const { return activated_; }
    bool terminated() const { return terminated_; }
    const std::string& iconPath() const { return iconPath_; }
    const std::vector<std::shared_ptr<Window>>& windows() const { return windows_; }
    const std::vector<std::shared_ptr<WebView>>& webViews() const { return webViews_; }

private:
    HeadlessMainQueue& mainQueue_;
    SettingsStore* frames_;
    ActivationPolicy policy_ = ActivationPolicy::Prohibited;
    bool activated_ = false;
    bool terminated_ = false;
    std::string iconPath_;
    std::vector<std::shared_ptr<Window>> windows_;
    std::vector<std::shared_ptr<WebView>> webViews_;
};

} // namespace tavomac::platform
