// The clipboard of the display (GDK): the regular clipboard, never the
// primary selection. Another program's clipboard is read asynchronously; the
// completion runs in the main loop. An owner that has not answered within ten
// seconds counts as an empty clipboard, so a reader never waits for ever; a
// busy owner on a loaded machine may well take a few seconds.
#include "app/platform/desktop/desktop_platform.h"

#include <gdk/gdk.h>

#include <memory>

namespace tavomac::platform {

namespace {

constexpr guint ClipboardReadTimeoutMs = 10000;

GdkClipboard* displayClipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr ? gdk_display_get_clipboard(display) : nullptr;
}

// One read: answered once, by the clipboard or by the time limit, whichever
// comes first.
struct TextRead {
    Clipboard::TextCompletion completion;
    GCancellable* cancellable = g_cancellable_new();
    guint timeout = 0;

    ~TextRead() { g_object_unref(cancellable); }
    void finish(std::optional<std::string> value) {
        if (!completion) return;
        auto answer = std::move(completion);
        completion = nullptr;
        answer(std::move(value));
    }
};
using SharedRead = std::shared_ptr<TextRead>;

void onTextRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<SharedRead> read(static_cast<SharedRead*>(data));
    GError* error = nullptr;
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
    std::optional<std::string> value;
    if (text != nullptr) {
        value = std::string(text);
        g_free(text);
    }
    g_clear_error(&error); // no text (empty, an image only, a failed read): nothing
    if ((*read)->timeout != 0) {
        g_source_remove((*read)->timeout);
        (*read)->timeout = 0;
    }
    (*read)->finish(std::move(value));
}

gboolean onReadTimeout(gpointer data) {
    auto& read = *static_cast<SharedRead*>(data);
    read->timeout = 0;
    g_cancellable_cancel(read->cancellable);
    read->finish(std::nullopt);
    return G_SOURCE_REMOVE;
}

} // namespace

void DesktopClipboard::readPlainText(TextCompletion completion) {
    GdkClipboard* clipboard = displayClipboard();
    if (clipboard == nullptr) {
        if (completion) completion(std::nullopt);
        return;
    }
    auto read = std::make_shared<TextRead>();
    read->completion = std::move(completion);
    read->timeout = g_timeout_add_full(G_PRIORITY_DEFAULT, ClipboardReadTimeoutMs, onReadTimeout, new SharedRead(read),
                                       [](gpointer data) { delete static_cast<SharedRead*>(data); });
    gdk_clipboard_read_text_async(clipboard, read->cancellable, onTextRead, new SharedRead(read));
}

void DesktopClipboard::setPlainText(const std::string& text) {
    if (GdkClipboard* clipboard = displayClipboard()) gdk_clipboard_set_text(clipboard, text.c_str());
}

} // namespace tavomac::platform
