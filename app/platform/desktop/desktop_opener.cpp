// The file manager and the default applications of the desktop. Revealing
// asks the file manager over D-Bus (org.freedesktop.FileManager1.ShowItems,
// which file managers of every desktop implement); without one, the item's
// folder is opened with GIO's default handler. Every call hands the path as
// a URI in an argument list: no shell is involved.
#include "app/platform/desktop/desktop_platform.h"

#include <gio/gio.h>

#include <filesystem>
#include <memory>

namespace tavomac::platform {

namespace {

constexpr const char* FileManagerName = "org.freedesktop.FileManager1";
constexpr const char* FileManagerPath = "/org/freedesktop/FileManager1";
constexpr int FileManagerTimeoutMs = 5000;

std::string fileUri(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    char* uri = g_file_get_uri(file);
    std::string text = uri != nullptr ? uri : "";
    g_free(uri);
    g_object_unref(file);
    return text;
}

bool launchDefaultFor(const std::string& path) {
    const std::string uri = fileUri(path);
    if (uri.empty()) return false;
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    g_clear_error(&error);
    return launched != FALSE;
}

// The folder that holds the item: the file manager's fallback view of it.
std::string containingFolder(const std::string& path) {
    std::filesystem::path item(path);
    auto parent = item.lexically_normal().parent_path();
    return parent.empty() ? path : parent.string();
}

struct RevealCall {
    std::string path;
};

void onShowItemsAnswered(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return;
    }
    // No file manager answers on the session bus: show the folder instead.
    g_clear_error(&error);
    (void)launchDefaultFor(containingFolder(call->path));
}

} // namespace

void DesktopOpener::revealInFileManager(const std::string& path) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        (void)launchDefaultFor(containingFolder(path));
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", fileUri(path).c_str());
    g_dbus_connection_call(bus, FileManagerName, FileManagerPath, FileManagerName, "ShowItems",
                           g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           FileManagerTimeoutMs, nullptr, onShowItemsAnswered, new RevealCall{path});
    g_object_unref(bus);
}

bool DesktopOpener::openWithDefaultApplication(const std::string& path) {
    return launchDefaultFor(path);
}

namespace {

struct URILaunch {
    std::function<void(bool)> completion;
};

void onURILaunched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<URILaunch> launch(static_cast<URILaunch*>(data));
    GError* error = nullptr;
    const gboolean launched = g_app_info_launch_default_for_uri_finish(result, &error);
    if (error != nullptr) g_message("TavoMac: no default application took the address: %s", error->message);
    g_clear_error(&error);
    if (launch->completion) launch->completion(launched != FALSE);
}

} // namespace

void DesktopOpener::openURI(const std::string& uri, std::function<void(bool launched)> completion) {
    // GIO finds the handler of the scheme (the desktop's web browser, mail
    // program or file handler) and passes it the address as one argument.
    g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, onURILaunched,
                                            new URILaunch{std::move(completion)});
}

} // namespace tavomac::platform
