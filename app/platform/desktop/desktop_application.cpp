// The application on GtkApplication.
#include "app/platform/desktop/desktop_platform.h"

#include "app/platform/desktop/gtk_widgets.h"

#include <csignal>
#include <vector>

#include <glib-unix.h>

namespace tavomac::platform {

struct DesktopApplication::Impl {
    MainQueue& mainQueue;
    Options options;
    GtkApplication* application = nullptr;
    std::weak_ptr<ApplicationDelegate> delegate;
    bool launched = false;
    bool terminated = false;
    bool holding = false;
    std::vector<guint> signalSources;
    std::vector<std::weak_ptr<DesktopWindow>> windows;

    Impl(MainQueue& queue, Options opts) : mainQueue(queue), options(std::move(opts)) {}

    std::shared_ptr<ApplicationDelegate> lockedDelegate() const { return delegate.lock(); }

    void launch() {
        if (launched) return;
        launched = true;
        if (auto d = lockedDelegate()) d->applicationDidFinishLaunching();
    }

    static void onStartup(GApplication* application, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The application runs until a termination, with or without windows.
        g_application_hold(application);
        self->holding = true;
    }

    static void onActivate(GApplication*, gpointer data) {
        static_cast<Impl*>(data)->launch();
    }

    static void onOpen(GApplication*, GFile** files, gint count, gchar*, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->launch();
        std::vector<std::string> paths;
        for (gint i = 0; i < count; ++i) {
            char* path = g_file_get_path(files[i]);
            if (path == nullptr) continue;
            paths.emplace_back(path);
            g_free(path);
        }
        if (auto d = self->lockedDelegate(); d && !paths.empty()) d->applicationOpenFiles(paths);
    }

    // A closed terminal, an interrupt or a polite kill: a termination request
    // like any other, so that the local server is stopped on the way out.
    static gboolean onSignal(gpointer data) {
        auto* self = static_cast<Impl*>(data);
        self->mainQueue.async([self] { self->requestTermination(); });
        // A modal alert up now would hold the request until answered.
        endModalAlerts();
        return G_SOURCE_CONTINUE;
    }

    void requestTermination() {
        if (terminated) return;
        auto d = lockedDelegate();
        if (d && d->applicationShouldTerminate() == TerminateReply::Cancel) return;
        if (d) d->applicationWillTerminate();
        terminated = true;
        if (holding) {
            holding = false;
            g_application_release(G_APPLICATION(application));
        }
        g_application_quit(G_APPLICATION(application));
    }

    void windowClosed() {
        for (const auto& weak : windows) {
            auto window = weak.lock();
            if (window && window->countsAsApplicationWindow() && !window->isClosed() && window->isVisible()) return;
        }
        auto d = lockedDelegate();
        if (d && d->applicationShouldTerminateAfterLastWindowClosed())
            mainQueue.async([this] { requestTermination(); });
    }
};

DesktopApplication::DesktopApplication(MainQueue& mainQueue, Options options)
    : impl_(std::make_unique<Impl>(mainQueue, std::move(options))) {
    std::string id = impl_->options.applicationId;
    if (!g_application_id_is_valid(id.c_str())) id = "local.lumen.tavosela";
    GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
    if (!impl_->options.singleInstance) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    impl_->application = gtk_application_new(id.c_str(), flags);
    g_signal_connect(impl_->application, "startup", G_CALLBACK(Impl::onStartup), impl_.get());
    g_signal_connect(impl_->application, "activate", G_CALLBACK(Impl::onActivate), impl_.get());
    g_signal_connect(impl_->application, "open", G_CALLBACK(Impl::onOpen), impl_.get());
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        impl_->signalSources.push_back(g_unix_signal_add(signal, Impl::onSignal, impl_.get()));
}

DesktopApplication::~DesktopApplication() {
    for (guint source : impl_->signalSources) g_source_remove(source);
    g_signal_handlers_disconnect_by_data(impl_->application, impl_.get());
    g_object_unref(impl_->application);
}

void DesktopApplication::setDelegate(std::weak_ptr<ApplicationDelegate> delegate) {
    impl_->delegate = std::move(delegate);
}

void DesktopApplication::setActivationPolicy(ActivationPolicy) {
    // Every window of a Linux desktop application shows in the task bar.
}

void DesktopApplication::activateIgnoringOtherApps() {
    // The windows present themselves when they are ordered front.
}

int DesktopApplication::run() {
    // Our own command line stays ours: the toolkit sees the program name and
    // the file operands only, which it turns into files relative to the
    // current folder ("open" at this launch, or in the running instance).
    std::vector<std::string> arguments{"TavoMac"};
    // "--" keeps an operand that starts with "-" from being read as an option.
    if (!impl_->options.openArguments.empty()) arguments.emplace_back("--");
    arguments.insert(arguments.end(), impl_->options.openArguments.begin(), impl_->options.openArguments.end());
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int status =
        g_application_run(G_APPLICATION(impl_->application), static_cast<int>(arguments.size()), argv.data());
    return status != 0 ? status : exitStatus();
}

void DesktopApplication::terminate() {
    impl_->requestTermination();
}

bool DesktopApplication::setApplicationIconFromFile(const std::string& path) {
    // GTK 4 takes icons from the icon theme only: the image is checked, and
    // the theme's icon of the application identifier stays.
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename(path.c_str(), &error);
    if (texture == nullptr) {
        g_clear_error(&error);
        return false;
    }
    g_object_unref(texture);
    return true;
}

std::optional<PixelSize> DesktopApplication::imageSize(const std::string& path) {
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename(path.c_str(), &error);
    if (texture == nullptr) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const PixelSize size{gdk_texture_get_width(texture), gdk_texture_get_height(texture)};
    g_object_unref(texture);
    return size;
}

std::optional<Frame> DesktopApplication::mainScreenVisibleFrame() const {
    return firstMonitorVisibleFrame();
}

std::shared_ptr<Window> DesktopApplication::createWindow(const Frame& frame) {
    Impl* impl = impl_.get();
    auto window = DesktopWindow::create(impl->mainQueue, frame, impl->options.frames, impl->application,
                                        [impl] { impl->windowClosed(); });
    impl->windows.push_back(window);
    std::erase_if(impl->windows, [](const auto& weak) { return weak.expired(); });
    return window;
}

std::shared_ptr<WebView> DesktopApplication::createWebView(const WebViewConfiguration& configuration) {
    // Whoever holds the web view keeps it, also after its window has gone.
    return DesktopWebView::create(impl_->mainQueue, configuration);
}

bool openDesktopDisplay(std::string& error) {
    if (gtk_init_check()) return true;
    const char* display = g_getenv("DISPLAY");
    error = display != nullptr && *display != '\0' ? std::string("cannot open the display ") + display
                                                   : std::string("no display (DISPLAY is not set)");
    return false;
}

} // namespace tavomac::platform
