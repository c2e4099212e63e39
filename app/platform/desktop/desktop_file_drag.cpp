// Files dragged out of a web view on GTK 4. GTK has no file promises: when a
// session starts, each file is written (by the application's promise writer)
// under its name into a private temporary folder, and the drag offers the
// list of those files. The drag begins only while the primary button is
// down, from the pointer's position over the web view.
#include "app/platform/desktop/desktop_platform.h"
#include "app/platform/desktop/gtk_widgets.h"
#include "app/platform/paths.h"

#include <filesystem>
#include <future>
#include <set>

#include <cstdlib>

namespace tavomac::platform {

namespace fs = std::filesystem;

namespace {

// How long the copies stay after a session ended: the destination may still
// be reading them.
constexpr std::chrono::seconds CopiesKeptAfterDrag{60};

struct PointerState {
    GdkSurface* surface = nullptr;
    GdkDevice* device = nullptr;
    double x = 0, y = 0; // in the surface
    GdkModifierType mask{};
};

std::optional<PointerState> pointerOver(GtkWidget* widget) {
    GtkNative* native = gtk_widget_get_native(widget);
    if (!native) return std::nullopt;
    PointerState state;
    state.surface = gtk_native_get_surface(native);
    if (!state.surface) return std::nullopt;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    state.device = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!state.device) return std::nullopt;
    gdk_surface_get_device_position(state.surface, state.device, &state.x, &state.y, &state.mask);
    return state;
}

// One session: the drag, its copies, and the end told once.
struct Session {
    GdkDrag* drag = nullptr;
    fs::path folder;
    std::function<void()> ended;
    bool finished = false;
    MainQueue* mainQueue = nullptr;
    std::shared_ptr<std::set<fs::path>> folders;
};

void finishSession(Session* session) {
    if (session->finished) return;
    session->finished = true;
    auto ended = std::move(session->ended);
    const fs::path folder = session->folder;
    session->mainQueue->async([ended] {
        if (ended) ended();
    });
    std::weak_ptr<std::set<fs::path>> folders = session->folders;
    session->mainQueue->asyncAfter(std::chrono::duration_cast<std::chrono::milliseconds>(CopiesKeptAfterDrag),
                                   [folder, folders] {
                                       std::error_code ec;
                                       fs::remove_all(folder, ec);
                                       if (auto pending = folders.lock()) pending->erase(folder);
                                   });
}

void onDropFinished(GdkDrag*, gpointer data) {
    finishSession(static_cast<Session*>(data));
}

void onCancel(GdkDrag*, GdkDragCancelReason, gpointer data) {
    finishSession(static_cast<Session*>(data));
}

void destroySession(gpointer data) {
    auto* session = static_cast<Session*>(data);
    finishSession(session);
    delete session;
}

} // namespace

DesktopFileDragService::DesktopFileDragService(MainQueue& mainQueue)
    : mainQueue_(mainQueue), folders_(std::make_shared<std::set<fs::path>>()) {}

DesktopFileDragService::~DesktopFileDragService() {
    for (const auto& folder : *folders_) {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
}

std::optional<DragPoint> DesktopFileDragService::primaryButtonLocation(WebView& webView) {
    auto* desktop = dynamic_cast<DesktopWebView*>(&webView);
    if (!desktop) return std::nullopt;
    GtkWidget* widget = desktop->widget();
    auto pointer = pointerOver(widget);
    if (!pointer || !(pointer->mask & GDK_BUTTON1_MASK)) return std::nullopt;
    GtkNative* native = gtk_widget_get_native(widget);
    double offsetX = 0, offsetY = 0;
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    const graphene_point_t inNative{static_cast<float>(pointer->x - offsetX), static_cast<float>(pointer->y - offsetY)};
    graphene_point_t inView{};
    if (!gtk_widget_compute_point(GTK_WIDGET(native), widget, &inNative, &inView)) return std::nullopt;
    return DragPoint{inView.x, inView.y};
}

bool DesktopFileDragService::beginFileDrag(WebView& webView, std::vector<FileDragItem> items,
                                           PromisedFileWriter writer, std::function<void()> ended) {
    auto* desktop = dynamic_cast<DesktopWebView*>(&webView);
    if (!desktop || items.empty() || !writer) return false;
    auto pointer = pointerOver(desktop->widget());
    if (!pointer || !(pointer->mask & GDK_BUTTON1_MASK)) return false;

    // The private folder of this session's copies (mode 0700).
    std::string pattern = (temporaryFolder() / "tavomac-drag-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return false;
    const fs::path folder = pattern;
    GSList* files = nullptr;
    for (const auto& item : items) {
        const fs::path copy = folder / fs::path(item.fileName).filename();
        if (copy.filename().empty() || fs::exists(copy)) continue; // one file per name
        auto written = std::make_shared<std::promise<std::string>>();
        auto answer = written->get_future();
        writer(item, copy.string(), [written](const std::string& error) { written->set_value(error); });
        if (!answer.get().empty()) continue;
        files = g_slist_append(files, g_file_new_for_path(copy.c_str()));
    }
    if (!files) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        return false;
    }
    GdkFileList* list = gdk_file_list_new_from_list(files);
    g_slist_free_full(files, g_object_unref);
    GdkContentProvider* content = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
    g_boxed_free(GDK_TYPE_FILE_LIST, list);
    GdkDrag* drag = gdk_drag_begin(pointer->surface, pointer->device, content, GDK_ACTION_COPY, 0, 0);
    g_object_unref(content);
    if (!drag) {
        std::error_code ec;
        fs::remove_all(folder, ec);
        return false;
    }
    gtk_drag_icon_set_child(GTK_DRAG_ICON(gtk_drag_icon_get_for_drag(drag)),
                            gtk_image_new_from_icon_name("application-pdf"));
    folders_->insert(folder);
    auto* session = new Session{drag, folder, std::move(ended), false, &mainQueue_, folders_};
    g_signal_connect(drag, "dnd-finished", G_CALLBACK(onDropFinished), session);
    g_signal_connect(drag, "cancel", G_CALLBACK(onCancel), session);
    // The session lives as long as the drag; the drag as long as GDK needs it.
    g_object_set_data_full(G_OBJECT(drag), "tavomac-drag-session", session, destroySession);
    g_object_unref(drag);
    return true;
}

} // namespace tavomac::platform
