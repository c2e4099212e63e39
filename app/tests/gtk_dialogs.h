// The GTK dialogs on screen, for the desktop tests that answer a blocking
// alert from outside its loop.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace tavomac::testing {

// The GTK dialogs shown now.
inline std::vector<GtkDialog*> shownDialogs() {
    std::vector<GtkDialog*> shown;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* toplevel = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        if (GTK_IS_DIALOG(toplevel)) shown.push_back(GTK_DIALOG(toplevel));
        g_object_unref(toplevel);
    }
    return shown;
}

// Answers each dialog shown now with its first button; false when none was.
inline bool answerShownDialogs() {
    const std::vector<GtkDialog*> shown = shownDialogs();
    for (GtkDialog* dialog : shown) gtk_dialog_response(dialog, 0);
    return !shown.empty();
}

}  // namespace tavomac::testing
