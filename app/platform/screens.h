// The screens of the desktop, their screenshots and the overlay window of the
// region picker (the screen list and screen-capture framework of the original
// platform). Frames are in points, in the interface's global coordinates:
// origin at the lower left of the primary screen, y growing upwards.
#pragma once

#include "app/platform/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavomac::platform {

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Screen {
    Frame frame;
    // The display number; nothing when the system gives none.
    std::optional<std::uint32_t> displayId;
    // Pixels per point.
    double scale = 1;
};

// An image of 8-bit RGBA pixels, rows from the top, no padding.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width * height * 4 bytes

    std::uint8_t* pixel(int x, int y) { return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint8_t* pixel(int x, int y) const {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

// The part (left, top, width, height) of `image`, in pixels; the rectangle
// must lie inside the image.
RgbaImage croppedImage(const RgbaImage& image, int left, int top, int width, int height);

// The events of the overlay window, in view coordinates (points from the
// lower left corner of the overlay), on the main thread. Key codes are the
// original platform's virtual key codes (53: Escape).
class ScreenOverlayEvents {
public:
    virtual ~ScreenOverlayEvents() = default;
    virtual void overlayMouseDown(Point location) = 0;
    virtual void overlayMouseDragged(Point location) = 0;
    virtual void overlayMouseUp(Point location) = 0;
    virtual void overlayKeyDown(int keyCode) = 0;
};

inline constexpr int EscapeKeyCode = 53;

// One borderless overlay above every window and every screen that dims them
// and shows the selection; it takes the pointer and the keyboard while it
// is shown.
class ScreenOverlay {
public:
    virtual ~ScreenOverlay() = default;
    // Its frame in global coordinates.
    virtual Frame frame() const = 0;
    // Redraws with the selection (view coordinates), or without one.
    virtual void setSelection(const std::optional<Frame>& selection) = 0;
    // Lets the pointer through to the windows below (and gives it back).
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    // Transparent, ordered out and closed; no event is delivered afterwards.
    // Closing twice does nothing more.
    virtual void close() = 0;
    virtual bool isClosed() const = 0;
};

// The answer of one screenshot: the image, or no image, or an error.
struct ScreenshotResult {
    std::optional<RgbaImage> image;
    std::string error; // the platform's description; empty without error
};

class ScreenService {
public:
    virtual ~ScreenService() = default;
    // The screens, the primary one first; empty when there is no display.
    virtual std::vector<Screen> screens() = 0;
    // The pointer's location, in global coordinates; nothing when unknown.
    virtual std::optional<Point> mouseLocation() = 0;
    // The whole display `displayId` at `pixelWidth` x `pixelHeight`, without
    // the pointer. Main thread.
    virtual ScreenshotResult screenshot(std::uint32_t displayId, int pixelWidth, int pixelHeight) = 0;
    // Shows the overlay over `frame` (global coordinates), in front, with
    // the pointer and the keyboard; its events go to `events` until it is
    // closed. Nothing when it cannot be shown. Main thread.
    virtual std::shared_ptr<ScreenOverlay> showOverlay(const Frame& frame, std::weak_ptr<ScreenOverlayEvents> events) = 0;
};

// The headless form: screens, pointer and images given by the test; the
// overlay records what it was told and the test plays the user's events.
class HeadlessScreenService final : public ScreenService {
public:
    class Overlay final : public ScreenOverlay {
    public:
        Overlay(const Frame& frame, std::weak_ptr<ScreenOverlayEvents> events) : frame_(frame), events_(events) {}
        Frame frame() const override { return frame_; }
        void setSelection(const std::optional<Frame>& selection) override { selection_ = selection; }
        void setIgnoresMouseEvents(bool ignores) override { ignoresMouse_ = ignores; }
        void close() override { closed_ = true; }
        bool isClosed() const override { return closed_; }

        std::optional<Frame> selection() const { return selection_; }
        bool ignoresMouseEvents() const { return ignoresMouse_; }
        // The user's events; nothing reaches a closed overlay, and mouse
        // events do not reach one that lets the pointer through.
        void mouseDown(Point at);
        void mouseDragged(Point at);
        void mouseUp(Point at);
        void keyDown(int keyCode);

    private:
        Frame frame_;
        std::weak_ptr<ScreenOverlayEvents> events_;
        std::optional<Frame> selection_;
        bool ignoresMouse_ = false;
        bool closed_ = false;
    };

    std::vector<Screen> screenList;
    std::optional<Point> mouse;
    // By display number: the screenshot the display gives (scaled to the
    // requested size by the test's own choice: returned as it is).
    std::function<ScreenshotResult(std::uint32_t displayId, int pixelWidth, int pixelHeight)> screenshotHandler;
    // Every screenshot asked: display, width, height.
    struct ScreenshotCall {
        std::uint32_t displayId;
        int pixelWidth, pixelHeight;
    };
    std::vector<ScreenshotCall> screenshotCalls;
    std::vector<std::shared_ptr<Overlay>> overlays;

    std::vector<Screen> screens() override { return screenList; }
    std::optional<Point> mouseLocation() override { return mouse; }
    ScreenshotResult screenshot(std::uint32_t displayId, int pixelWidth, int pixelHeight) override;
    std::shared_ptr<ScreenOverlay> showOverlay(const Frame& frame, std::weak_ptr<ScreenOverlayEvents> events) override;
    std::shared_ptr<Overlay> lastOverlay() const { return overlays.empty() ? nullptr : overlays.back(); }
};

// A screenshot of `width` x `height` where each pixel tells its place: red =
// x mod 256, green = y mod 256, blue = `blue`, opaque (tests check crops).
RgbaImage coordinatePatternImage(int width, int height, std::uint8_t blue = 0);

// PNG encoding (libpng): the file's bytes, or nothing when encoding fails.
std::optional<std::string> encodePng(const RgbaImage& image);

} // namespace tavomac::platform

namespace tavomac::platform {

// A rectangle given with X's origin (top left of the root window, y growing
// downwards) in global coordinates, about the primary screen's X rectangle.
Frame frameFromTopLeftOrigin(double x, double y, double width, double height, const Frame& primaryTopLeft);
// The way back: the X rectangle (top-left origin) of a global frame.
Frame topLeftOriginFromFrame(const Frame& frame, const Frame& primaryTopLeft);

} // namespace tavomac::platform
