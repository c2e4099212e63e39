// The window on GtkWindow. Frames use the interface's coordinates (origin at
// the lower left of the screen); positions reach the display through X11
// where it allows them (GTK 4 itself does not place windows). A window kept
// after closing is hidden, not destroyed, so that it can be shown again.
#include "app/platform/desktop/gtk_widgets.h"

#include "app/platform/settings_store.h"
#include "app/platform/window_frames.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>
#endif

namespace tavomac::platform {

namespace {

// Frames of a fade: about sixty a second.
constexpr std::chrono::milliseconds FadeStep{16};

GdkMonitor* firstMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return nullptr;
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0) return nullptr;
    auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    g_object_unref(monitor); // the list keeps it
    return monitor;
}

// The whole screen, in X coordinates (origin at the top left).
GdkRectangle screenGeometry() {
    GdkRectangle area{0, 0, 1440, 900};
    if (GdkMonitor* monitor = firstMonitor()) gdk_monitor_get_geometry(monitor, &area);
    return area;
}

} // namespace

DesktopWindow::Extents DesktopWindow::frameExtents() const {
    Extents extents;
#ifdef GDK_WINDOWING_X11
    // What the window manager draws around the window (_NET_FRAME_EXTENTS:
    // left, right, top, bottom); nothing until it has said, or without one.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return extents;
    Display* display = GDK_SURFACE_XDISPLAY(surface);
    const Atom property = gdk_x11_get_xatom_by_name_for_display(gdk_surface_get_display(surface), "_NET_FRAME_EXTENTS");
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, GDK_SURFACE_XID(surface), property, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr) {
        const auto* values = reinterpret_cast<const long*>(data); // format 32 comes as long
        extents = {static_cast<int>(values[0]), static_cast<int>(values[1]), static_cast<int>(values[2]),
                   static_cast<int>(values[3])};
    }
    if (data != nullptr) XFree(data);
#endif
    return extents;
}

std::shared_ptr<DesktopWindow> DesktopWindow::create(MainQueue& mainQueue, const Frame& frame, SettingsStore* frames,
                                                     GtkApplication* application, std::function<void()> closed) {
    auto window = std::shared_ptr<DesktopWindow>(new DesktopWindow(mainQueue, frames, std::move(closed)));
    if (application != nullptr) gtk_window_set_application(window->window_, application);
    window->setFrame(frame);
    return window;
}

DesktopWindow::DesktopWindow(MainQueue& mainQueue, SettingsStore* frames, std::function<void()> closed)
    : mainQueue_(mainQueue), frames_(frames), closedNotice_(std::move(closed)) {
    window_ = GTK_WINDOW(gtk_window_new());
    g_object_ref(window_);
    // The close button asks first (performClose); a closed window is hidden.
    gtk_window_set_hide_on_close(window_, TRUE);
    g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);
    g_signal_connect(window_, "map", G_CALLBACK(onMap), this);
}

DesktopWindow::~DesktopWindow() {
    g_signal_handlers_disconnect_by_data(window_, this);
    // The web view is the application's; it leaves the window before it goes.
    gtk_window_set_child(window_, nullptr);
    gtk_window_destroy(window_);
    g_object_unref(window_);
}

gboolean DesktopWindow::onCloseRequest(GtkWindow*, gpointer self) {
    static_cast<DesktopWindow*>(self)->performClose();
    return TRUE; // performClose closed it or kept it open
}

void DesktopWindow::onMap(GtkWidget*, gpointer data) {
    auto* self = static_cast<DesktopWindow*>(data);
    self->applyPosition();
    // The window manager frames the window once it has it: the content is
    // fitted again when its frame is known.
    std::weak_ptr<DesktopWindow> weak = std::static_pointer_cast<DesktopWindow>(self->shared_from_this());
    using std::chrono::milliseconds;
    for (const auto after : {milliseconds(100), milliseconds(500), milliseconds(2000)})
        self->mainQueue_.asyncAfter(after, [weak] {
            auto again = weak.lock();
            if (!again || !gtk_widget_get_mapped(GTK_WIDGET(again->window_))) return;
            if (again->frameExtents() != again->appliedExtents_) again->applyPosition();
        });
    self->applyInputRegion();
    // A window shown after its transient windows must not cover them; a
    // transient window shown after its parent goes on top of it.
    self->raiseTransients();
    if (!self->transientParent_.expired()) self->raise();
}

void DesktopWindow::raise() {
#ifdef GDK_WINDOWING_X11
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface) || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
    XRaiseWindow(GDK_SURFACE_XDISPLAY(surface), GDK_SURFACE_XID(surface));
#endif
}

void DesktopWindow::raiseTransients() {
    // Without a window manager nothing keeps a transient window above its
    // parent; with one, raising it again changes nothing.
    std::erase_if(transients_, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : transients_)
        if (auto transient = weak.lock()) transient->raise();
}

void DesktopWindow::setDecorated(bool decorated) {
    gtk_window_set_decorated(window_, decorated);
}

void DesktopWindow::setFocusable(bool focusable) {
    // Nothing inside takes the keyboard, and presenting does not make it active.
    gtk_widget_set_focusable(GTK_WIDGET(window_), focusable);
    gtk_widget_set_can_focus(GTK_WIDGET(window_), focusable);
}

void DesktopWindow::setIgnoresMouseEvents(bool ignores) {
    ignoresMouse_ = ignores;
    gtk_widget_set_can_target(GTK_WIDGET(window_), !ignores);
    applyInputRegion();
}

void DesktopWindow::applyInputRegion() {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface == nullptr) return;
    if (!ignoresMouse_) {
        gdk_surface_set_input_region(surface, nullptr);
        return;
    }
    cairo_region_t* empty = cairo_region_create();
    gdk_surface_set_input_region(surface, empty);
    cairo_region_destroy(empty);
}

void DesktopWindow::setTransientFor(std::shared_ptr<Window> parent) {
    auto desktop = std::dynamic_pointer_cast<DesktopWindow>(parent);
    gtk_window_set_transient_for(window_, desktop ? desktop->window_ : nullptr);
    transientParent_ = desktop;
    if (desktop) desktop->transients_.push_back(std::static_pointer_cast<DesktopWindow>(shared_from_this()));
}

bool DesktopWindow::setContentImage(const ImageContent& content) {
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename(content.path.c_str(), &error);
    if (texture == nullptr) {
        g_clear_error(&error);
        return false;
    }
    setContentWebView(nullptr);
    // The picture fills its frame on both axes; the frame's rounded corners
    // clip it, and the window around them is transparent.
    GtkWidget* picture = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture));
    g_object_unref(texture);
    gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
    gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_FILL);
    gtk_widget_set_hexpand(picture, TRUE);
    gtk_widget_set_vexpand(picture, TRUE);
    GtkWidget* frame = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_overflow(frame, GTK_OVERFLOW_HIDDEN);
    gtk_box_append(GTK_BOX(frame), picture);
    const int grey = static_cast<int>(std::lround(std::clamp(content.backgroundWhite, 0.0, 1.0) * 255));
    const std::string css = "box { background-color: rgb(" + std::to_string(grey) + "," + std::to_string(grey) + "," +
                            std::to_string(grey) + "); border-radius: " +
                            std::to_string(static_cast<int>(std::lround(content.cornerRadius))) + "px; }\n"
                            "window { background: transparent; }\n";
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
    for (GtkWidget* widget : {frame, GTK_WIDGET(window_)})
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    gtk_window_set_child(window_, frame);
    return true;
}

std::shared_ptr<WindowDelegate> DesktopWindow::delegate() const {
    return delegate_.lock();
}

void DesktopWindow::setDelegate(std::weak_ptr<WindowDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void DesktopWindow::setTitle(const std::string& title) {
    gtk_window_set_title(window_, title.c_str());
}

std::string DesktopWindow::title() const {
    const char* title = gtk_window_get_title(window_);
    return title != nullptr ? title : "";
}

void DesktopWindow::setContentWebView(std::shared_ptr<WebView> webView) {
    if (auto previous = std::dynamic_pointer_cast<DesktopWebView>(webView_)) previous->setWindow({});
    webView_ = std::move(webView);
    auto desktop = std::dynamic_pointer_cast<DesktopWebView>(webView_);
    if (!desktop) {
        gtk_window_set_child(window_, nullptr);
        return;
    }
    // A web view shown elsewhere before moves here.
    if (GtkWidget* parent = gtk_widget_get_parent(desktop->widget()); parent != nullptr && GTK_IS_WINDOW(parent))
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    gtk_window_set_child(window_, desktop->widget());
    desktop->setWindow(weak_from_this());
}

std::shared_ptr<WebView> DesktopWindow::contentWebView() const {
    return webView_;
}

Frame DesktopWindow::frame() const {
    Frame current = frame_;
    // The size the window really has, once it has been laid out (a window
    // just shown has none yet), with the window manager's frame around it.
    const int width = gtk_widget_get_width(GTK_WIDGET(window_));
    const int height = gtk_widget_get_height(GTK_WIDGET(window_));
    if (gtk_widget_get_mapped(GTK_WIDGET(window_)) && width > 0 && height > 0) {
        const Extents extents = frameExtents();
        current.width = width + extents.left + extents.right;
        current.height = height + extents.top + extents.bottom;
    }
    return current;
}

void DesktopWindow::setFrame(const Frame& frame) {
    // As AppKit's: the minimum size bounds the user's resizing, not the
    // frames the application sets, so the size request (GTK's hard minimum)
    // gives way to a smaller frame.
    frame_ = frame;
    gtk_widget_set_size_request(GTK_WIDGET(window_),
                                static_cast<int>(std::lround(std::min(minWidth_, std::max(1.0, frame_.width)))),
                                static_cast<int>(std::lround(std::min(minHeight_, std::max(1.0, frame_.height)))));
    // The content's size: what the window manager's frame (once known) leaves.
    const Extents extents = frameExtents();
    const int width = static_cast<int>(std::lround(frame_.width)) - extents.left - extents.right;
    const int height = static_cast<int>(std::lround(frame_.height)) - extents.top - extents.bottom;
    gtk_window_set_default_size(window_, std::max(1, width), std::max(1, height));
    applyPosition();
    if (!autosaveName_.empty()) saveFrameUsingName(autosaveName_);
}

void DesktopWindow::applyPosition() {
#ifdef GDK_WINDOWING_X11
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
    const GdkRectangle screen = screenGeometry();
    // The frame is the whole window, title bar and borders included: the
    // window manager puts its frame's top left corner where asked (the
    // default gravity), and the content gets what the frame leaves.
    const Extents extents = frameExtents();
    appliedExtents_ = extents;
    const int x = static_cast<int>(std::lround(frame_.x));
    const int y = static_cast<int>(std::lround(screen.height - frame_.y - frame_.height)); // top-left origin
    const int width = std::max(1, static_cast<int>(std::lround(frame_.width)) - extents.left - extents.right);
    const int height = std::max(1, static_cast<int>(std::lround(frame_.height)) - extents.top - extents.bottom);
    XMoveResizeWindow(GDK_SURFACE_XDISPLAY(surface), GDK_SURFACE_XID(surface), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
#endif
}

void DesktopWindow::setMinSize(double width, double height) {
    minWidth_ = width;
    minHeight_ = height;
    gtk_widget_set_size_request(GTK_WIDGET(window_),
                                static_cast<int>(std::lround(std::min(minWidth_, std::max(1.0, frame_.width)))),
                                static_cast<int>(std::lround(std::min(minHeight_, std::max(1.0, frame_.height)))));
}

std::optional<Frame> firstMonitorVisibleFrame() {
    if (firstMonitor() == nullptr) return std::nullopt;
    return DesktopWindow::workArea();
}

Frame DesktopWindow::workArea() {
    GdkRectangle area = screenGeometry();
    const GdkRectangle screen = area;
#ifdef GDK_WINDOWING_X11
    if (GdkMonitor* monitor = firstMonitor(); monitor != nullptr && GDK_IS_X11_MONITOR(monitor))
        gdk_x11_monitor_get_workarea(monitor, &area);
#endif
    return Frame{static_cast<double>(area.x), static_cast<double>(screen.height - area.y - area.height),
                 static_cast<double>(area.width), static_cast<double>(area.height)};
}

Frame DesktopWindow::screenVisibleFrame() const {
    return workArea();
}

void DesktopWindow::center() {
    const Frame visible = screenVisibleFrame();
    Frame centred = frame_;
    centred.x = visible.x + std::floor((visible.width - frame_.width) / 2);
    centred.y = visible.y + std::floor((visible.height - frame_.height) / 2);
    setFrame(centred);
}

bool DesktopWindow::setFrameAutosaveName(const std::string& name) {
    autosaveName_ = name;
    if (!name.empty()) setFrameUsingName(name);
    return true;
}

std::string DesktopWindow::frameAutosaveName() const {
    return autosaveName_;
}

void DesktopWindow::saveFrameUsingName(const std::string& name) {
    if (frames_ != nullptr && !name.empty()) frames_->setString(savedFrameKey(name), savedFrameText(frame()));
}

bool DesktopWindow::setFrameUsingName(const std::string& name) {
    if (frames_ == nullptr) return false;
    auto text = frames_->string(savedFrameKey(name));
    if (!text) return false;
    auto frame = parseSavedFrame(*text);
    if (!frame) return false;
    const std::string autosave = std::exchange(autosaveName_, std::string()); // no save while restoring
    setFrame(*frame);
    autosaveName_ = autosave;
    return true;
}

double DesktopWindow::alphaValue() const {
    return alpha_;
}

void DesktopWindow::setOpacityNow(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    gtk_widget_set_opacity(GTK_WIDGET(window_), alpha_);
}

void DesktopWindow::setAlphaValue(double alpha) {
    ++fadeGeneration_;
    setOpacityNow(alpha);
}

void DesktopWindow::animateAlphaValue(double alpha, double durationSeconds, std::function<void()> completion) {
    const int generation = ++fadeGeneration_;
    const double from = alpha_;
    const double target = std::clamp(alpha, 0.0, 1.0);
    const auto duration = std::chrono::milliseconds(std::llround(std::max(0.0, durationSeconds) * 1000));
    std::weak_ptr<DesktopWindow> weak = std::static_pointer_cast<DesktopWindow>(shared_from_this());
    // The steps in between; each stops once a newer fade or value took over.
    const auto start = std::chrono::steady_clock::now();
    auto step = std::make_shared<std::function<void()>>();
    *step = [weak, generation, from, target, duration, start, stepRef = std::weak_ptr<std::function<void()>>(step)] {
        auto self = weak.lock();
        if (!self || self->fadeGeneration_ != generation) return;
        const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (elapsed >= static_cast<double>(duration.count())) return;
        self->setOpacityNow(from + (target - from) * elapsed / static_cast<double>(duration.count()));
        if (auto next = stepRef.lock()) self->mainQueue_.asyncAfter(FadeStep, *next);
    };
    if (duration.count() > 0) mainQueue_.asyncAfter(FadeStep, *step);
    // The end: the final value (unless superseded), and the completion in
    // every case, even when the window has gone.
    mainQueue_.asyncAfter(duration, [weak, generation, target, step, completion = std::move(completion)] {
        if (auto self = weak.lock(); self && self->fadeGeneration_ == generation) self->setOpacityNow(target);
        if (completion) completion();
    });
}

void DesktopWindow::setOpaque(bool opaque) {
    opaque_ = opaque;
}

bool DesktopWindow::isOpaque() const {
    return opaque_;
}

void DesktopWindow::makeKeyAndOrderFront() {
    if (closed_) return;
    miniaturized_ = false;
    gtk_window_present(window_);
    raiseTransients();
}

void DesktopWindow::orderFront() {
    if (closed_) return;
    gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
    raiseTransients();
}

void DesktopWindow::orderOut() {
    gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
}

void DesktopWindow::orderBack() {
#ifdef GDK_WINDOWING_X11
    // X11 lowers a window below its siblings; GTK 4 has no call of its own.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface) || !gtk_widget_get_mapped(GTK_WIDGET(window_))) return;
    XLowerWindow(GDK_SURFACE_XDISPLAY(surface), GDK_SURFACE_XID(surface));
#endif
}

bool DesktopWindow::isVisible() const {
    return gtk_widget_get_visible(GTK_WIDGET(window_)) && !miniaturized_;
}

bool DesktopWindow::isKeyWindow() const {
    return gtk_window_is_active(window_);
}

void DesktopWindow::miniaturize() {
    if (closed_) return;
    miniaturized_ = true;
    gtk_window_minimize(window_);
}

void DesktopWindow::deminiaturize() {
    miniaturized_ = false;
    gtk_window_unminimize(window_);
}

bool DesktopWindow::isMiniaturized() const {
    return miniaturized_;
}

void DesktopWindow::zoom() {
    // Zoom fills the visible screen, and toggles back to the frame before.
    if (unzoomedFrame_) {
        gtk_window_unmaximize(window_);
        const Frame previous = *unzoomedFrame_;
        unzoomedFrame_.reset();
        setFrame(previous);
    } else {
        unzoomedFrame_ = frame();
        gtk_window_maximize(window_);
        setFrame(screenVisibleFrame());
    }
}

bool DesktopWindow::isZoomed() const {
    return unzoomedFrame_.has_value();
}

void DesktopWindow::toggleFullScreen() {
    if (closed_) return;
    fullScreen_ = !fullScreen_;
    if (fullScreen_)
        gtk_window_fullscreen(window_);
    else
        gtk_window_unfullscreen(window_);
    // Told once the change is under way, whether or not a window manager
    // confirms it (none does under a bare X server).
    const bool entered = fullScreen_;
    std::weak_ptr<DesktopWindow> weak = std::static_pointer_cast<DesktopWindow>(shared_from_this());
    mainQueue_.async([weak, entered] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) {
            if (entered)
                d->windowDidEnterFullScreen(*self);
            else
                d->windowDidExitFullScreen(*self);
        }
    });
}

bool DesktopWindow::isFullScreen() const {
    return fullScreen_;
}

void DesktopWindow::performClose() {
    if (closed_) return;
    // The delegate may drop the last reference to this window on the way.
    const auto keep = weak_from_this().lock();
    if (auto d = delegate(); d && !d->windowShouldClose(*this)) return;
    close();
}

void DesktopWindow::close() {
    if (closed_) return;
    // The will-close handling often forgets the window (its owner holds the
    // only strong reference): this one keeps it alive until the close is done.
    const auto keep = weak_from_this().lock();
    if (auto d = delegate()) d->windowWillClose(*this);
    if (!autosaveName_.empty()) saveFrameUsingName(autosaveName_);
    closed_ = true;
    gtk_widget_set_visible(GTK_WIDGET(window_), FALSE);
    // A window that does not count (the splash) ends nothing by closing,
    // even while the main window is not shown yet.
    if (closedNotice_ && counts_) closedNotice_();
}

bool DesktopWindow::isClosed() const {
    return closed_;
}

} // namespace tavomac::platform
