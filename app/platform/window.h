// A top-level window: frame, opacity and fades, ordering, minimise, zoom,
// full screen with notifications, close requests and saved frames.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavomac::platform {

class WebView;
class Window;

// Screen coordinates in points; origin at the lower left as AppKit has it.
struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Frame&) const = default;
};

// What a splash window shows: an image that fills the content area, scaled
// on both axes, over a background of one grey level at full opacity with
// rounded corners that clip the image.
struct ImageContent {
    std::string path;
    double cornerRadius = 0;
    double backgroundWhite = 1.0; // 0 black .. 1 white
};

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // Asked when the user (or performClose) wants to close; false keeps it open.
    virtual bool windowShouldClose(Window& /*window*/) { return true; }
    virtual void windowWillClose(Window& /*window*/) {}
    virtual void windowDidEnterFullScreen(Window& /*window*/) {}
    virtual void windowDidExitFullScreen(Window& /*window*/) {}
};

class Window : public std::enable_shared_from_this<Window> {
public:
    virtual ~Window() = default;

    virtual void setDelegate(std::weak_ptr<WindowDelegate> delegate) = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;
    virtual void setContentWebView(std::shared_ptr<WebView> webView) = 0;
    virtual std::shared_ptr<WebView> contentWebView() const = 0;

    // Frame and saved frames (kept under an autosave name between runs).
    virtual Frame frame() const = 0;
    virtual void setFrame(const Frame& frame) = 0;
    virtual void setMinSize(double width, double height) = 0;
    // The visible part of the screen that shows the window (without panels
    // and docks), in the same coordinates as frames.
    virtual Frame screenVisibleFrame() const = 0;
    virtual void center() = 0;
    virtual bool setFrameAutosaveName(const std::string& name) = 0;
    virtual std::string frameAutosaveName() const = 0;
    virtual void saveFrameUsingName(const std::string& name) = 0;
    // Restores a frame saved under `name`; false when there is none.
    virtual bool setFrameUsingName(const std::string& name) = 0;

    // Opacity, with animated fades that call `completion` once when done.
    virtual double alphaValue() const = 0;
    virtual void setAlphaValue(double alpha) = 0;
    virtual void animateAlphaValue(double alpha, double durationSeconds,
                                   std::function<void()> completion) = 0;
    virtual void setOpaque(bool opaque) = 0;
    virtual bool isOpaque() const = 0;

    // Ordering and state.
    virtual void makeKeyAndOrderFront() = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // Puts the window behind the application's other windows, still visible.
    virtual void orderBack() = 0;
    virtual bool isVisible() const = 0;
    virtual bool isKeyWindow() const = 0;
    virtual void miniaturize() = 0;
    virtual void deminiaturize() = 0;
    virtual bool isMiniaturized() const = 0;
    virtual void zoom() = 0;
    virtual bool isZoomed() const = 0;
    virtual void toggleFullScreen() = 0;
    virtual bool isFullScreen() const = 0;

    // Closing: performClose asks the delegate first; close does not.
    virtual void performClose() = 0;
    virtual void close() = 0;
    virtual bool isClosed() const = 0;
    // Whether closing this window can be the last window closing (a splash
    // screen is not): when no counted window stays visible the application
    // asks its delegate whether to terminate.
    virtual void setCountsAsApplicationWindow(bool /*counts*/) {}

    // Look and behaviour of a window that only shows something (a splash):
    // no title bar or borders, never key, clicks pass through, kept above
    // `parent` (the toolkit has no window levels), an image as content.
    virtual void setDecorated(bool decorated) = 0;
    virtual void setFocusable(bool focusable) = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual void setTransientFor(std::shared_ptr<Window> parent) = 0;
    // False when the image cannot be loaded (the content is then empty).
    virtual bool setContentImage(const ImageContent& content) = 0;
};

} // namespace tavomac::platform
