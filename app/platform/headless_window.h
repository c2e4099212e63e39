// Headless window: the window as a state machine. Fades finish on the main
// queue after their duration (virtual time in tests); full-screen changes
// notify the delegate on the main queue, as the animation would end.
#pragma once

#include "app/platform/window.h"

#include <map>

namespace tavomac::platform {

class MainQueue;
class SettingsStore;

class HeadlessWindow final : public Window {
public:
    // Saved frames go to `frames` under "NSWindow Frame <name>" when given.
    static std::shared_ptr<HeadlessWindow> create(MainQueue& mainQueue, Frame frame = {},
                                                  SettingsStore* frames = nullptr);

    void setDelegate(std::weak_ptr<WindowDelegate> delegate) override;
    void setTitle(const std::string& title) override;
    std::string title() const override;
    void setContentWebView(std::shared_ptr<WebView> webView) override;
    std::shared_ptr<WebView> contentWebView() const override;
    Frame frame() const override;
    void setFrame(const Frame& frame) override;
    void setMinSize(double width, double height) override;
    Frame screenVisibleFrame() const override { return visibleFrame_; }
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
    void setDecorated(bool decorated) override { decorated_ = decorated; }
    void setFocusable(bool focusable) override { focusable_ = focusable; }
    void setIgnoresMouseEvents(bool ignores) override { ignoresMouse_ = ignores; }
    void setTransientFor(std::shared_ptr<Window> parent) override { transientFor_ = parent; }
    // Loads when the application's image check would (a PNG with a size).
    bool setContentImage(const ImageContent& content) override;

    // --- the test's side
    // The screen the window is on (ScreenFrame unless a test moves it).
    void setScreenVisibleFrame(const Frame& frame) { visibleFrame_ = frame; }
    bool countsAsApplicationWindow() const { return counts_; }
    // The user drags the window's edge (bounded by the minimum size).
    void resizeByUser(double width, double height);
    bool decorated() const { return decorated_; }
    bool focusable() const { return focusable_; }
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    std::shared_ptr<Window> transientFor() const { return transientFor_.lock(); }
    const std::optional<ImageContent>& contentImage() const { return image_; }
    // How often the window was put behind the others.
    int orderBackCount() const { return orderBacks_; }

    // The screen the headless windows live on (zoom fills it).
    static constexpr Frame ScreenFrame{0, 0, 1440, 900};

private:
    HeadlessWindow(MainQueue& mainQueue, Frame frame, SettingsStore* frames);
    std::shared_ptr<WindowDelegate> delegate() const;

    MainQueue& mainQueue_;
    SettingsStore* frames_;
    std::weak_ptr<WindowDelegate> delegate_;
    std::string title_;
    std::shared_ptr<WebView> webView_;
    Frame frame_;
    std::optional<Frame> unzoomedFrame_;
    double minWidth_ = 0, minHeight_ = 0;
    std::string autosaveName_;
    double alpha_ = 1.0;
    bool opaque_ = true;
    bool visible_ = false;
    bool key_ = false;
    bool miniaturized_ = false;
    bool fullScreen_ = false;
    bool closed_ = false;
    int orderBacks_ = 0;
    int fadeGeneration_ = 0; // a newer fade supersedes the running one
    Frame visibleFrame_ = ScreenFrame;
    bool counts_ = true;
    bool decorated_ = true;
    bool focusable_ = true;
    bool ignoresMouse_ = false;
    std::weak_ptr<Window> transientFor_;
    std::optional<ImageContent> image_;
};

} // namespace tavomac::platform
