// The X11 screens for real, on a private X server 2560 x 1024 with two
// monitors declared through RandR: the primary one 1280 x 800 at the top left
// and a second one 1280 x 1024 to its right. The root window shows a pattern
// whose pixels tell their own place.
#include "app/platform/desktop/x11_screens.h"

#include "app/capture/capture.h"
#include "app/platform/base64.h"
#include "app/tests/app_fixture.h"
#include "app/tests/page_calls.h"
#include "app/tests/png_pixels.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <glib.h>

#include <chrono>
#include <thread>

namespace tavomac::platform {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::uint8_t PatternBlue = 77;

// The test's own connection: the monitors it declares last as long as it.
class DeclaredMonitors {
public:
    DeclaredMonitors() : display_(XOpenDisplay(nullptr)) {
        if (display_ == nullptr) return;
        const ::Window root = DefaultRootWindow(display_);
        XRRScreenResources* resources = XRRGetScreenResources(display_, root);
        left_ = XInternAtom(display_, "TAVO-LEFT", False);
        right_ = XInternAtom(display_, "TAVO-RIGHT", False);
        // The left monitor takes the server's one output, so the automatic
        // monitor of that output gives way.
        XRRMonitorInfo* left = XRRAllocateMonitor(display_, resources != nullptr && resources->noutput > 0 ? 1 : 0);
        left->name = left_;
        left->primary = True;
        left->x = 0;
        left->y = 0;
        left->width = 1280;
        left->height = 800;
        left->mwidth = 338;
        left->mheight = 211;
        if (left->noutput > 0) left->outputs[0] = resources->outputs[0];
        XRRSetMonitor(display_, root, left);
        XRRMonitorInfo* right = XRRAllocateMonitor(display_, 0);
        right->name = right_;
        right->x = 1280;
        right->y = 0;
        right->width = 1280;
        right->height = 1024;
        right->mwidth = 338;
        right->mheight = 270;
        XRRSetMonitor(display_, root, right);
        XFree(left);
        XFree(right);
        if (resources != nullptr) XRRFreeScreenResources(resources);
        paintPattern();
        XSync(display_, False);
    }
    ~DeclaredMonitors() {
        if (display_ == nullptr) return;
        XRRDeleteMonitor(display_, DefaultRootWindow(display_), right_);
        XRRDeleteMonitor(display_, DefaultRootWindow(display_), left_);
        XCloseDisplay(display_);
    }
    Display* display() const { return display_; }
    std::uint32_t leftId() const { return static_cast<std::uint32_t>(left_); }
    std::uint32_t rightId() const { return static_cast<std::uint32_t>(right_); }

    // The pointer to (x, y) in X coordinates, with the button down or up.
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XSync(display_, False); // done before any other client's next request
    }
    void button(bool down) {
        XTestFakeButtonEvent(display_, 1, down ? True : False, CurrentTime);
        XSync(display_, False); // done before any other client's next request
    }
    void key(KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        XSync(display_, False); // done before any other client's next request
    }

private:
    // The root window's background: red = x mod 256, green = y mod 256.
    void paintPattern() {
        const int screen = DefaultScreen(display_);
        const ::Window root = RootWindow(display_, screen);
        const int width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
        const RgbaImage pattern = coordinatePatternImage(width, height, PatternBlue);
        XImage* image = XCreateImage(display_, DefaultVisual(display_, screen),
                                     static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap, 0, nullptr,
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = pattern.pixel(x, y);
                XPutPixel(image, x, y, (unsigned long)p[0] << 16 | (unsigned long)p[1] << 8 | p[2]);
            }
        const Pixmap pixmap = XCreatePixmap(display_, root, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height),
                                            static_cast<unsigned>(DefaultDepth(display_, screen)));
        GC gc = XCreateGC(display_, pixmap, 0, nullptr);
        XPutImage(display_, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        XFreeGC(display_, gc);
        XDestroyImage(image);
        XSetWindowBackgroundPixmap(display_, root, pixmap);
        XClearWindow(display_, root);
        XFreePixmap(display_, pixmap);
    }

    Display* display_;
    Atom left_ = 0, right_ = 0;
};

// A headless application over the real screens, whose queue also turns the
// GLib main loop (where the overlay reads its events).
struct ScreensApp : testing::HeadlessApp {
    std::shared_ptr<HeadlessWebView> main = makeWebView();
    explicit ScreensApp(X11ScreenService& real) : HeadlessApp(options(real)) { delegate->webView = main; }
    static testing::HeadlessAppOptions options(X11ScreenService& real) {
        testing::HeadlessAppOptions o;
        o.screens = &real;
        return o;
    }
    void pump() {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        mainQueue.runUntilIdle();
    }
    // Turns both loops until `done` holds (real time, 10 s at most).
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            pump();
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    std::vector<json> replies(const char* fn) const { return testing::pageCalls(*main, fn); }
};

testing::RgbPixels decoded(const json& reply) {
    auto bytes = dataURLBytes(reply["dataUrl"].get<std::string>());
    if (!bytes) return {};
    return testing::decodePng(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))
        .value_or(testing::RgbPixels{});
}

void expectPatternAt(const testing::RgbPixels& image, int x, int y, int rootX, int rootY) {
    ASSERT_LT(x, image.width);
    ASSERT_LT(y, image.height);
    const auto p = image.at(x, y);
    EXPECT_EQ(p[0], rootX & 0xff) << x << "," << y;
    EXPECT_EQ(p[1], rootY & 0xff) << x << "," << y;
    EXPECT_EQ(p[2], PatternBlue);
}

TEST(X11Screens, MonitorsInGlobalCoordinatesAndCaptures) {
    DeclaredMonitors monitors;
    ASSERT_NE(monitors.display(), nullptr);
    X11ScreenService service;
    const auto screens = service.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].frame, (Frame{0, 0, 1280, 800}));
    EXPECT_EQ(screens[0].displayId, monitors.leftId());
    // 1024 high with its top at the primary's top: 224 below its bottom.
    EXPECT_EQ(screens[1].frame, (Frame{1280, -224, 1280, 1024}));
    EXPECT_EQ(screens[1].displayId, monitors.rightId());

    ScreensApp app(service);
    // A whole screen: the second one, by its number.
    app.main->postMessage("nativeWindow", json{{"action", "captureBoardScanScreen"}, {"requestId", "scan"},
                                               {"displayId", monitors.rightId()}});
    ASSERT_TRUE(app.pumpUntil([&] { return !app.replies(ScreenCaptureResultFunction).empty(); }));
    const json scan = app.replies(ScreenCaptureResultFunction)[0];
    EXPECT_EQ(scan["ok"], true) << scan["error"];
    EXPECT_EQ(scan["screenX"], 1280.0);
    EXPECT_EQ(scan["screenY"], -224.0);
    EXPECT_EQ(scan["screenWidth"], 1280.0);
    EXPECT_EQ(scan["screenHeight"], 1024.0);
    EXPECT_EQ(scan["pixelWidth"], 1280);
    EXPECT_EQ(scan["pixelHeight"], 1024);
    EXPECT_EQ(scan["displayId"], monitors.rightId());
    const testing::RgbPixels screen = decoded(scan);
    ASSERT_EQ(screen.width, 1280);
    ASSERT_EQ(screen.height, 1024);
    expectPatternAt(screen, 0, 0, 1280, 0);
    expectPatternAt(screen, 1279, 1023, 2559, 1023);
    expectPatternAt(screen, 300, 700, 1580, 700);

    // A board rectangle in global points: 300 x 200 at (100, 100) is, in X,
    // at (100, 800 - 300).
    app.main->postMessage("nativeWindow", json{{"action", "captureBoardRegion"}, {"requestId", "board"},
                                               {"x", 100}, {"y", 100}, {"width", 300}, {"height", 200}});
    ASSERT_TRUE(app.pumpUntil([&] { return !app.replies(CaptureResultFunction).empty(); }));
    const json board = app.replies(CaptureResultFunction)[0];
    EXPECT_EQ(board["ok"], true) << board["error"];
    EXPECT_EQ(board["width"], 300);
    EXPECT_EQ(board["height"], 200);
    const testing::RgbPixels crop = decoded(board);
    ASSERT_EQ(crop.width, 300);
    for (int y = 0; y < crop.height; y += 37)
        for (int x = 0; x < crop.width; x += 41) expectPatternAt(crop, x, y, 100 + x, 500 + y);

    // The pointer, in global points.
    monitors.moveTo(1500, 100);
    const auto mouse = service.mouseLocation();
    ASSERT_TRUE(mouse);
    EXPECT_EQ(*mouse, (Point{1500, 700}));
}

TEST(X11Screens, ADragOnTheOverlayPicksAGlobalRectangle) {
    DeclaredMonitors monitors;
    ASSERT_NE(monitors.display(), nullptr);
    X11ScreenService service;
    ScreensApp app(service);
    monitors.moveTo(1200, 300);
    app.main->postMessage("nativeWindow", json{{"action", "pickBoardRegion"}, {"requestId", "pick"}});
    app.pump();
    ASSERT_TRUE(app.delegate->capture.screenPicker);
    ASSERT_TRUE(app.delegate->capture.screenPicker->overlayWindow);
    EXPECT_EQ(app.delegate->capture.screenPicker->overlayWindow->frame(), (Frame{0, -224, 2560, 1024}));
    // A drag of 300 x 300 across the border of the two monitors.
    monitors.button(true);
    for (int step = 1; step <= 10; ++step) {
        monitors.moveTo(1200 + 30 * step, 300 + 30 * step);
        app.pump();
    }
    monitors.button(false);
    ASSERT_TRUE(app.pumpUntil([&] { return !app.replies(BoardRegionResultFunction).empty(); }));
    EXPECT_EQ(app.replies(BoardRegionResultFunction)[0],
              (json{{"requestId", "pick"}, {"ok", true}, {"error", ""}, {"x", 1200.0}, {"y", 200.0},
                    {"width", 300.0}, {"height", 300.0}, {"displayId", monitors.rightId()}}));
    EXPECT_FALSE(app.delegate->capture.screenPicker);

    // Escape cancels the next pick; the overlay has gone and the pattern shows.
    app.main->postMessage("nativeWindow", json{{"action", "pickAndCaptureBoardRegion"}, {"requestId", "esc"}});
    app.pump();
    ASSERT_TRUE(app.delegate->capture.screenPicker);
    monitors.key(XK_Escape);
    ASSERT_TRUE(app.pumpUntil([&] { return !app.replies(CaptureResultFunction).empty(); }));
    EXPECT_EQ(app.replies(CaptureResultFunction)[0],
              (json{{"requestId", "esc"}, {"ok", false}, {"dataUrl", ""}, {"width", 0}, {"height", 0},
                    {"error", "Sélection annulée."}}));
    const auto after = service.rootImage(1210, 310, 1, 1);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->pixel(0, 0)[0], 1210 & 0xff);
}

} // namespace
} // namespace tavomac::platform
