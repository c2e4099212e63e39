// The clipboard of the display (GDK). Another program's clipboard is read
// asynchronously; the completion runs in the main loop.
#include "app/platform/desktop/desktop_platform.h"

#include <gdk/gdk.h>

namespace tavomac::platform {

namespace {

GdkClipboard* displayClipboard() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr ? gdk_display_get_clipboard(display) : nullptr;
}

struct TextRead {
    Clipboard::TextCompletion completion;
};

void onTextRead(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<TextRead> read(static_cast<TextRead*>(data));
    GError* error = nullptr;
    char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, &error);
    std::optional<std::string> value;
    if (text != nullptr) {
        value = std::string(text);
        g_free(text);
    }
    g_clear_error(&error); // no text (empty, or an image only): nothing
    if (read->completion) read->completion(value);
}

} // namespace

void DesktopClipboard::readPlainText(TextCompletion completion) {
    GdkClipboard* clipboard = displayClipboard();
    if (clipboard == nullptr) {
        if (completion) completion(std::nullopt);
        return;
    }
    gdk_clipboard_read_text_async(clipboard, nullptr, onTextRead, new TextRead{std::move(completion)});
}

void DesktopClipboard::setPlainText(const std::string& text) {
    if (GdkClipboard* clipboard = displayClipboard()) gdk_clipboard_set_text(clipboard, text.c_str());
}

} // namespace tavomac::platform
