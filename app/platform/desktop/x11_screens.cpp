// The screens on X11: RandR monitors (the primary one first), screenshots of
// the root window (shared memory when the server offers it, else
// XGetImage), and the picker's overlay: an override-redirect window over
// every monitor that grabs the pointer and the keyboard and draws, with
// cairo, a screenshot taken before it appeared, dimmed, with the selection
// clear and outlined. No compositor is needed. The service has its own
// connection to the display, read on the GLib main loop while an overlay is
// shown. Without an X11 display (a pure Wayland session) there are no screens.
#include "app/platform/desktop/x11_screens.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <cairo/cairo-xlib.h>
#include <cairo/cairo.h>
#include <glib.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace tavomac::platform {

namespace {

// How often the display's events are read while an overlay is shown.
constexpr guint EventPollMilliseconds = 5;
// Grabs are retried this many times, a few milliseconds apart, when another
// client holds them for a moment.
constexpr int GrabAttempts = 50;

// One monitor in X coordinates.
struct Monitor {
    // For a RandR monitor this is the monitor's name atom; for the whole-root fallback it is the
    // atom interned for "default". screenshot() matches its displayId against this value.
    std::uint32_t id = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// Counts the zero bits below the lowest set bit of a channel mask, so a masked pixel can be
// shifted down to bit 0. For example, 0xff00 gives 8. A zero mask ends the loop at once and gives
// 0.
int maskShift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1ul) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// An XImage of a TrueColor visual as RGBA.
RgbaImage rgbaFromXImage(XImage* image) {
    // The result holds four bytes per pixel in R, G, B, A order, and every pixel is fully opaque.
    RgbaImage out;
    out.width = image->width;
    out.height = image->height;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    const unsigned long redMask = image->red_mask, greenMask = image->green_mask, blueMask = image->blue_mask;
    const int redShift = maskShift(redMask), greenShift = maskShift(greenMask), blueShift = maskShift(blueMask);
    // With 32 bits per pixel, least significant byte first and the usual 8-bit masks, each pixel
    // sits in memory as B, G, R, unused. The fast path copies those bytes swapped, and every other
    // layout goes through XGetPixel.
    const bool fast = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && redMask == 0xff0000 &&
                      greenMask == 0xff00 && blueMask == 0xff;
    for (int y = 0; y < out.height; ++y) {
        std::uint8_t* to = out.pixel(0, y);
        if (fast) {
            // Each row starts at bytes_per_line, not at width * 4, because the server may pad its
            // rows.
            const auto* from = reinterpret_cast<const std::uint8_t*>(image->data + static_cast<std::ptrdiff_t>(y) *
                                                                                       image->bytes_per_line);
            for (int x = 0; x < out.width; ++x, from += 4, to += 4) {
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = 0xff;
            }
            continue;
        }
        for (int x = 0; x < out.width; ++x, to += 4) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Mask then shift. For example, pixel 0x123456 with red mask 0xff0000 (shift 16) gives
            // red 0x12.
            to[0] = static_cast<std::uint8_t>((pixel & redMask) >> redShift);
            to[1] = static_cast<std::uint8_t>((pixel & greenMask) >> greenShift);
            to[2] = static_cast<std::uint8_t>((pixel & blueMask) >> blueShift);
            to[3] = 0xff;
        }
    }
    return out;
}

} // namespace

// ---- The overlay ---------------------------------------------------------------

class X11Overlay final : public ScreenOverlay {
public:
    // The overlay owns `background` and destroys it in close(). The event listener is held weakly,
    // so the overlay never keeps it alive.
    X11Overlay(X11ScreenService& service, const Frame& frame, ::Window window, cairo_surface_t* background,
               std::weak_ptr<ScreenOverlayEvents> events)
        : service_(&service), frame_(frame), window_(window), background_(background), events_(std::move(events)) {}
    // Dropping the last owner ungrabs the pointer and the keyboard and destroys the window,
    // through close().
    ~X11Overlay() override { close(); }

    Frame frame() const override { return frame_; }
    // Each change repaints the whole window at once.
    void setSelection(const std::optional<Frame>& selection) override {
        selection_ = selection;
        draw();
    }
    void setIgnoresMouseEvents(bool ignores) override {
        // Nothing happens once the overlay is closed or when the state is unchanged.
        if (closed_ || ignores == ignoresMouse_) return;
        ignoresMouse_ = ignores;
        Display* display = service_->display();
        // Ignoring the mouse releases the pointer grab and empties the input shape, while the
        // keyboard grab stays. Setting the mask to None restores the default input shape, which is
        // the whole window.
        if (ignores) {
            XUngrabPointer(display, CurrentTime);
            // An empty input shape lets clicks through to the windows below.
            XShapeCombineRectangles(display, window_, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
        } else {
            XShapeCombineMask(display, window_, ShapeInput, 0, 0, None, ShapeSet);
        }
        XFlush(display);
    }
    void close() override {
        // close() can be called more than once. Setting closed_ first makes draw(), handle() and
        // setIgnoresMouseEvents() return early from then on.
        if (closed_) return;
        closed_ = true;
        Display* display = service_->display();
        XUngrabPointer(display, CurrentTime);
        XUngrabKeyboard(display, CurrentTime);
        XUnmapWindow(display, window_);
        XDestroyWindow(display, window_);
        XFlush(display);
        cairo_surface_destroy(background_);
        background_ = nullptr;
        // This comes last, with window_ still holding the id used as the map key. Once the map is
        // empty, pollEvents removes its own timer.
        service_->forgetOverlay(window_);
    }
    bool isClosed() const override { return closed_; }

    // An X event of the overlay's window (main thread).
    void handle(const XEvent& event) {
        if (closed_) return;
        // The listener is locked once per event. Mouse and key events are dropped if it is gone,
        // while Expose still repaints.
        auto events = events_.lock();
        const int height = static_cast<int>(frame_.height);
        // Turns X window coordinates (y grows downwards from the top) into view coordinates (y
        // grows upwards). For example, with height 800, X y = 0 becomes 800 and X y = 800 becomes
        // 0.
        auto at = [height](int x, int y) { return Point{static_cast<double>(x), static_cast<double>(height - y)}; };
        switch (event.type) {
        case Expose:
            // A count of 0 marks the last Expose of a series, so the window is repainted once per
            // series rather than once per rectangle.
            if (event.xexpose.count == 0) draw();
            break;
        case ButtonPress:
            // Only button 1 is reported, and only while the overlay takes mouse events.
            if (event.xbutton.button == Button1 && events && !ignoresMouse_)
                events->overlayMouseDown(at(event.xbutton.x, event.xbutton.y));
            break;
        case MotionNotify:
            // Motion counts as a drag only while button 1 is held in the event's state.
            if ((event.xmotion.state & Button1Mask) != 0 && events && !ignoresMouse_)
                events->overlayMouseDragged(at(event.xmotion.x, event.xmotion.y));
            break;
        case ButtonRelease:
            if (event.xbutton.button == Button1 && events && !ignoresMouse_)
                events->overlayMouseUp(at(event.xbutton.x, event.xbutton.y));
            break;
        case KeyPress: {
            XKeyEvent key = event.xkey;
            // Index 0 is the unshifted keysym. Escape is reported as EscapeKeyCode, and any other
            // key as its X keycode negated, so keycode 38 becomes -38.
            const KeySym symbol = XLookupKeysym(&key, 0);
            if (events) events->overlayKeyDown(symbol == XK_Escape ? EscapeKeyCode : -static_cast<int>(key.keycode));
            break;
        }
        default:
            break;
        }
    }

    // Dimmed screenshot, the selection clear, outlined and tinted yellow.
    void draw() {
        if (closed_) return;
        Display* display = service_->display();
        const int width = static_cast<int>(frame_.width), height = static_cast<int>(frame_.height);
        // A cairo surface on the window is created for each paint and destroyed at its end, using
        // the default visual of the default screen.
        cairo_surface_t* target =
            cairo_xlib_surface_create(display, window_, DefaultVisual(display, DefaultScreen(display)), width, height);
        cairo_t* cr = cairo_create(target);
        // The screenshot is painted first, then 18% black over all of it to dim it.
        cairo_set_source_surface(cr, background_, 0, 0);
        cairo_paint(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.18);
        cairo_paint(cr);
        if (selection_) {
            // View coordinates grow upwards; the window's grow downwards.
            const double x = selection_->x, y = height - selection_->y - selection_->height;
            cairo_rectangle(cr, x, y, selection_->width, selection_->height);
            // The selection is filled with the undimmed screenshot. The path is kept so the
            // outline and the tint follow the same rectangle.
            cairo_set_source_surface(cr, background_, 0, 0);
            cairo_fill_preserve(cr);
            // The interface's yellow.
            cairo_set_source_rgba(cr, 1.0, 0.8, 0.0, 0.92);
            cairo_set_line_width(cr, 2);
            cairo_stroke_preserve(cr);
            cairo_set_source_rgba(cr, 1.0, 0.8, 0.0, 0.14);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        // Cairo's pending drawing is flushed before its surface is destroyed, and XFlush then
        // sends it to the server.
        cairo_surface_flush(target);
        cairo_surface_destroy(target);
        XFlush(display);
    }

    // Takes the pointer and the keyboard.
    void grab() {
        Display* display = service_->display();
        // Each attempt asks for both grabs, with events reported to the overlay's window. After 50
        // attempts, about 250 ms of 5 ms sleeps, it returns without reporting failure.
        for (int attempt = 0; attempt < GrabAttempts; ++attempt) {
            const int pointer =
                XGrabPointer(display, window_, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
            const int keyboard = XGrabKeyboard(display, window_, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (pointer == GrabSuccess && keyboard == GrabSuccess) return;
            g_usleep(5000);
        }
    }

private:
    // A raw pointer to the service whose display this overlay uses. The service's destructor
    // closes every live overlay before closing that display.
    X11ScreenService* service_;
    Frame frame_;
    ::Window window_;
    cairo_surface_t* background_;
    std::weak_ptr<ScreenOverlayEvents> events_;
    // This is in view coordinates, the same ones setSelection receives.
    std::optional<Frame> selection_;
    bool ignoresMouse_ = false;
    bool closed_ = false;
};

// ---- The service ---------------------------------------------------------------

struct X11ScreenService::State {
    // The display is opened on first use; `tried` stops a failed open from being retried. `shm`
    // records whether MIT-SHM is usable. Overlays are keyed by X window and held weakly, so their
    // callers own them. pollSource is the GLib timer id, or 0 when there is none.
    Display* display = nullptr;
    bool tried = false;
    bool shm = false;
    std::map<::Window, std::weak_ptr<X11Overlay>> overlays;
    guint pollSource = 0;
};

X11ScreenService::X11ScreenService() : state_(std::make_unique<State>()) {}

// Overlays are closed first because they need the display. The timer is removed next because it
// holds `this`, and the display is closed last.
X11ScreenService::~X11ScreenService() {
    for (auto& [window, weak] : state_->overlays)
        if (auto overlay = weak.lock()) overlay->close();
    if (state_->pollSource != 0) g_source_remove(state_->pollSource);
    if (state_->display != nullptr) XCloseDisplay(state_->display);
}

// XOpenDisplay(nullptr) uses the DISPLAY environment variable. If it fails, the display stays null
// for the service's lifetime and every query returns nothing.
Display* X11ScreenService::display() {
    if (!state_->tried) {
        state_->tried = true;
        state_->display = XOpenDisplay(nullptr);
        if (state_->display != nullptr) {
            int major = 0, minor = 0;
            Bool pixmaps = False;
            // Shared memory is used only when both the extension query and the version query
            // succeed.
            state_->shm = XShmQueryExtension(state_->display) && XShmQueryVersion(state_->display, &major, &minor, &pixmaps);
        }
    }
    return state_->display;
}

namespace {

// RandR's active monitors are read, and entries with no width or height are skipped. The result is
// never empty, so callers can take front() without a check.
std::vector<Monitor> monitorsOf(Display* display) {
    std::vector<Monitor> monitors;
    const ::Window root = DefaultRootWindow(display);
    int count = 0;
    int eventBase = 0, errorBase = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        if (XRRMonitorInfo* list = XRRGetMonitors(display, root, True, &count)) {
            for (int i = 0; i < count; ++i) {
                Monitor monitor{static_cast<std::uint32_t>(list[i].name), list[i].x, list[i].y, list[i].width,
                                list[i].height};
                if (monitor.width <= 0 || monitor.height <= 0) continue;
                // The primary monitor first, the others in the server's order.
                if (list[i].primary)
                    monitors.insert(monitors.begin(), monitor);
                else
                    monitors.push_back(monitor);
            }
            XRRFreeMonitors(list);
        }
    }
    if (monitors.empty()) {
        // No RandR: the whole root window is one screen.
        const ::Screen* screen = DefaultScreenOfDisplay(display);
        // The fallback monitor covers the whole default screen from (0, 0), with the atom for
        // "default" as its id.
        monitors.push_back(Monitor{static_cast<std::uint32_t>(XInternAtom(display, "default", False)), 0, 0,
                                   WidthOfScreen(screen), HeightOfScreen(screen)});
    }
    return monitors;
}

// The numbers are copied as they are, so the frame still has X's top-left origin.
Frame xFrame(const Monitor& monitor) {
    return Frame{static_cast<double>(monitor.x), static_cast<double>(monitor.y), static_cast<double>(monitor.width),
                 static_cast<double>(monitor.height)};
}

// The primary monitor in X coordinates: the origin of global coordinates is
// its bottom left.
Frame primaryMonitorFrame(Display* display) { return xFrame(monitorsOf(display).front()); }

} // namespace

// Monitors are read afresh on each call. Each one is converted against the primary monitor's
// frame, with a scale of 1.0.
std::vector<Screen> X11ScreenService::screens() {
    Display* connection = display();
    if (connection == nullptr) return {};
    const auto monitors = monitorsOf(connection);
    const Frame primary = xFrame(monitors.front());
    std::vector<Screen> out;
    for (const auto& monitor : monitors)
        out.push_back(Screen{frameFromTopLeftOrigin(monitor.x, monitor.y, monitor.width, monitor.height, primary),
                             monitor.id, 1.0});
    return out;
}

// Returns nothing when there is no display or XQueryPointer returns false. Otherwise the root
// coordinates are converted like a frame.
std::optional<Point> X11ScreenService::mouseLocation() {
    Display* connection = display();
    if (connection == nullptr) return std::nullopt;
    ::Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(connection, DefaultRootWindow(connection), &rootReturn, &child, &rootX, &rootY, &windowX,
                       &windowY, &mask))
        return std::nullopt;
    const Frame primary = primaryMonitorFrame(connection);
    // A point is a rectangle of no size.
    const Frame at = frameFromTopLeftOrigin(rootX, rootY, 0, 0, primary);
    return Point{at.x, at.y};
}

// Takes a rectangle in root-window coordinates. Shared memory is tried first, and if any step of
// it fails the code falls back to XGetImage.
std::optional<RgbaImage> X11ScreenService::rootImage(int x, int y, int width, int height) {
    Display* connection = display();
    if (connection == nullptr || width <= 0 || height <= 0) return std::nullopt;
    const ::Window root = DefaultRootWindow(connection);
    const int screen = DefaultScreen(connection);
    if (state_->shm) {
        XShmSegmentInfo segment{};
        XImage* image = XShmCreateImage(connection, DefaultVisual(connection, screen),
                                        static_cast<unsigned>(DefaultDepth(connection, screen)), ZPixmap, nullptr,
                                        &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
        if (image != nullptr) {
            // The segment is sized for the padded rows: bytes_per_line * height.
            segment.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * image->height,
                                   IPC_CREAT | 0600);
            std::optional<RgbaImage> out;
            if (segment.shmid >= 0) {
                // The image's data is pointed at the segment, so XShmGetImage writes the pixels
                // there. shmat reports failure as (char*)-1, which is checked below.
                segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
                segment.readOnly = False;
                // Marked for removal at once: it goes with the last detach.
                shmctl(segment.shmid, IPC_RMID, nullptr);
                if (segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(connection, &segment)) {
                    if (XShmGetImage(connection, root, image, x, y, AllPlanes)) out = rgbaFromXImage(image);
                    XShmDetach(connection, &segment);
                    // The sync makes the server finish the detach before the segment is detached
                    // here.
                    XSync(connection, False);
                }
                if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
            }
            // XDestroyImage frees the image's data, so the data is cleared first to keep it off
            // the shared segment.
            image->data = nullptr;
            XDestroyImage(image);
            // If there is no image, the code goes on to XGetImage.
            if (out) return out;
        }
    }
    XImage* image = XGetImage(connection, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    RgbaImage out = rgbaFromXImage(image);
    XDestroyImage(image);
    return out;
}

// The two int arguments are not used. The id is matched against the monitor ids from monitorsOf,
// and a failure comes back as a message with no image.
ScreenshotResult X11ScreenService::screenshot(std::uint32_t displayId, int, int) {
    Display* connection = display();
    if (connection == nullptr) return {std::nullopt, "Aucun écran X11."};
    for (const auto& monitor : monitorsOf(connection)) {
        if (monitor.id != displayId) continue;
        // Scale 1: the display's pixels are its points.
        return {rootImage(monitor.x, monitor.y, monitor.width, monitor.height), ""};
    }
    return {std::nullopt, "Écran introuvable pour la capture."};
}

// The order matters: the screenshot is taken before the window exists so the overlay doesn't
// capture itself. Then comes the window, mapping and a sync, registration, the first paint, the
// grabs, and finally the shared poll timer.
std::shared_ptr<ScreenOverlay> X11ScreenService::showOverlay(const Frame& frame,
                                                            std::weak_ptr<ScreenOverlayEvents> events) {
    Display* connection = display();
    if (connection == nullptr) return nullptr;
    const Frame primary = primaryMonitorFrame(connection);
    // The frame is converted from view coordinates to X's top-left coordinates, relative to the
    // primary monitor.
    const Frame area = topLeftOriginFromFrame(frame, primary);
    const int x = static_cast<int>(area.x), y = static_cast<int>(area.y);
    const int width = static_cast<int>(area.width), height = static_cast<int>(area.height);
    // What the screens show now, before the overlay covers them.
    auto shot = rootImage(x, y, width, height);
    if (!shot) return nullptr;
    cairo_surface_t* background = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    // The surface is flushed before its memory is written directly and marked dirty afterwards, so
    // cairo sees the new pixels.
    cairo_surface_flush(background);
    unsigned char* data = cairo_image_surface_get_data(background);
    const int stride = cairo_image_surface_get_stride(background);
    for (int row = 0; row < height; ++row) {
        auto* to = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(row) * stride);
        const std::uint8_t* from = shot->pixel(0, row);
        for (int column = 0; column < width; ++column, from += 4)
            to[column] = std::uint32_t{from[0]} << 16 | std::uint32_t{from[1]} << 8 | from[2];
    }
    cairo_surface_mark_dirty(background);

    XSetWindowAttributes attributes{};
    // Override-redirect keeps the window manager from framing or moving the window. A background
    // of None stops the server from clearing it before the first draw.
    attributes.override_redirect = True;
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    const ::Window window = XCreateWindow(connection, DefaultRootWindow(connection), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
    XStoreName(connection, window, "TavoMacScreenRegionPicker");
    XMapRaised(connection, window);
    // The sync makes the window mapped and viewable before the grabs are asked for.
    XSync(connection, False);
    auto overlay = std::make_shared<X11Overlay>(*this, frame, window, background, std::move(events));
    // The map only holds a weak reference; the returned shared_ptr is the owner.
    state_->overlays[window] = overlay;
    overlay->draw();
    overlay->grab();
    // One timer serves every overlay. It is started only when none is running.
    if (state_->pollSource == 0)
        state_->pollSource = g_timeout_add(EventPollMilliseconds, &X11ScreenService::pollEvents, this);
    return overlay;
}

void X11ScreenService::forgetOverlay(unsigned long window) { state_->overlays.erase(window); }

// Drains every pending event and passes it to the overlay owning its window. Events for unknown or
// expired windows are dropped. The timer keeps running while any overlay is registered; otherwise
// it clears pollSource and removes itself.
int X11ScreenService::pollEvents(void* data) {
    auto* self = static_cast<X11ScreenService*>(data);
    Display* connection = self->state_->display;
    while (connection != nullptr && XPending(connection) > 0) {
        XEvent event;
        XNextEvent(connection, &event);
        auto it = self->state_->overlays.find(event.xany.window);
        if (it == self->state_->overlays.end()) continue;
        if (auto overlay = it->second.lock()) overlay->handle(event);
    }
    if (!self->state_->overlays.empty()) return G_SOURCE_CONTINUE;
    self->state_->pollSource = 0;
    return G_SOURCE_REMOVE;
}

} // namespace tavomac::platform
