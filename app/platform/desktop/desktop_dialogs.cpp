// Dialogs on GTK 4.8: alerts are message dialogs with the accessory controls
// in their message area; the blocking alert runs a nested main loop until it
// is answered. Panels are the desktop's native file choosers.
#include "app/platform/desktop/desktop_platform.h"

#include "app/platform/desktop/gtk_widgets.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

// GtkMessageDialog and GtkFileChooserNative are the dialogs of GTK 4.8.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace tavomac::platform {

namespace {

constexpr const char* DialogTitle = "TavoSela";

// Only a DesktopWindow has a GTK window to stand over. Any other kind of Window, or a null
// pointer, gives nullptr, and the dialog then opens with no transient parent.
GtkWindow* hostWindow(const std::shared_ptr<Window>& host) {
    auto desktop = std::dynamic_pointer_cast<DesktopWindow>(host);
    return desktop ? desktop->gtkWindow() : nullptr;
}

// Informational breaks out of the switch and reaches the final return. So does any value outside
// the three listed cases, and both get the info icon.
GtkMessageType messageType(AlertStyle style) {
    switch (style) {
    case AlertStyle::Warning: return GTK_MESSAGE_WARNING;
    case AlertStyle::Critical: return GTK_MESSAGE_ERROR;
    case AlertStyle::Informational: break;
    }
    return GTK_MESSAGE_INFO;
}

// One alert on screen: the dialog, its controls in accessory order, and what
// to do with the answer.
struct ShownAlert {
    // A copy of the request. showAlert overwrites its buttons with the list actually shown, so
    // onAlertResponse can check the response id against real buttons.
    AlertSpec spec;
    GtkWidget* dialog = nullptr;
    // One widget per accessory, in accessory order: controls[i] belongs to spec.accessories[i],
    // and onAlertResponse reads them back in pairs.
    std::vector<GtkWidget*> controls;
    // Called after the dialog is destroyed, with the final answer. It may be empty.
    std::function<void(const AlertResponse&)> answered;
};

// Builds one fresh widget per accessory kind and seeds it with the accessory's starting value.
// Size requests are applied at the end, the same way for every kind.
GtkWidget* makeControl(const AlertAccessory& accessory) {
    GtkWidget* control = nullptr;
    switch (accessory.kind) {
    case AlertAccessory::Kind::TextField:
        control = gtk_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(control), accessory.text.c_str());
        gtk_entry_set_placeholder_text(GTK_ENTRY(control), accessory.placeholder.c_str());
        // Return in the field answers with the default button.
        gtk_entry_set_activates_default(GTK_ENTRY(control), TRUE);
        break;
    case AlertAccessory::Kind::SecureTextField:
        // The password entry gets its placeholder and Return-answers-default behaviour as object
        // properties. This matches what the plain text field sets through its setters.
        control = gtk_password_entry_new();
        gtk_editable_set_text(GTK_EDITABLE(control), accessory.text.c_str());
        g_object_set(control, "placeholder-text", accessory.placeholder.c_str(), "activates-default", TRUE, nullptr);
        break;
    case AlertAccessory::Kind::PopUpButton: {
        // gtk_drop_down_new_from_strings needs a NULL-terminated array. The pointers borrow
        // accessory.items, which outlives the call.
        std::vector<const char*> items;
        for (const auto& item : accessory.items) items.push_back(item.c_str());
        items.push_back(nullptr);
        control = gtk_drop_down_new_from_strings(items.data());
        // A negative or out-of-range selectedItem leaves the drop-down's own selection. For
        // example, 5 with three items is ignored.
        if (accessory.selectedItem >= 0 && static_cast<std::size_t>(accessory.selectedItem) < accessory.items.size())
            gtk_drop_down_set_selected(GTK_DROP_DOWN(control), static_cast<guint>(accessory.selectedItem));
        break;
    }
    case AlertAccessory::Kind::ColorWell: {
        // GdkRGBA holds floats, so each component of the accessory colour is narrowed.
        const GdkRGBA color{static_cast<float>(accessory.color.red), static_cast<float>(accessory.color.green),
                            static_cast<float>(accessory.color.blue), static_cast<float>(accessory.color.alpha)};
        control = gtk_color_button_new_with_rgba(&color);
        break;
    }
    case AlertAccessory::Kind::CheckBox:
        control = gtk_check_button_new_with_label(accessory.text.c_str());
        gtk_check_button_set_active(GTK_CHECK_BUTTON(control), accessory.checked);
        break;
    }
    // A dimension that is not positive stays -1, meaning natural size. For example, width 210.4
    // and height 0 request 210 × -1; with neither set, nothing is requested.
    if (accessory.width > 0 || accessory.height > 0)
        gtk_widget_set_size_request(control, accessory.width > 0 ? static_cast<int>(std::lround(accessory.width)) : -1,
                                    accessory.height > 0 ? static_cast<int>(std::lround(accessory.height)) : -1);
    return control;
}

// Starts from a copy of the accessory, so kind, label, items and the other fields come back
// unchanged. Only the value the control can change is replaced.
AlertAccessory readControl(const AlertAccessory& accessory, GtkWidget* control) {
    AlertAccessory out = accessory;
    switch (accessory.kind) {
    case AlertAccessory::Kind::TextField:
    case AlertAccessory::Kind::SecureTextField: out.text = gtk_editable_get_text(GTK_EDITABLE(control)); break;
    case AlertAccessory::Kind::PopUpButton: {
        const guint selected = gtk_drop_down_get_selected(GTK_DROP_DOWN(control));
        // GTK_INVALID_LIST_POSITION (nothing selected) becomes -1, the same "none" convention
        // selectedItem uses on input.
        out.selectedItem = selected == GTK_INVALID_LIST_POSITION ? -1 : static_cast<int>(selected);
        break;
    }
    case AlertAccessory::Kind::ColorWell: {
        GdkRGBA color;
        gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(control), &color);
        out.color = Color{color.red, color.green, color.blue, color.alpha};
        break;
    }
    case AlertAccessory::Kind::CheckBox: out.checked = gtk_check_button_get_active(GTK_CHECK_BUTTON(control)); break;
    }
    return out;
}

// Takes ownership of the ShownAlert that showAlert allocated with new. The unique_ptr frees it
// when this handler returns.
void onAlertResponse(GtkDialog*, int response, gpointer data) {
    std::unique_ptr<ShownAlert> shown(static_cast<ShownAlert*>(data));
    AlertResponse answer;
    // Button ids are button indices. Any negative GTK response, such as GTK_RESPONSE_DELETE_EVENT
    // from closing the window or from endModalAlerts, becomes -1, meaning no button.
    answer.button = response >= 0 && static_cast<std::size_t>(response) < shown->spec.buttons.size() ? response : -1;
    // The controls are read before the dialog is destroyed, because they are destroyed with it.
    for (std::size_t i = 0; i < shown->controls.size(); ++i)
        answer.accessories.push_back(readControl(shown->spec.accessories[i], shown->controls[i]));
    gtk_window_destroy(GTK_WINDOW(shown->dialog));
    // Runs last, after the dialog is gone. For runModalAlert this quits its nested loop.
    if (shown->answered) shown->answered(answer);
}

// Whether the alert lays its accessories out itself (rows, labels, a
// container of a given size); otherwise they are stacked in the message area.
bool hasAccessoryLayout(const AlertSpec& alert) {
    // Any accessory container size, centring, a row label or a shared row switches to the row
    // layout. A lone check box with no label stays plainly stacked.
    if (alert.accessoryWidth > 0 || alert.accessoryHeight > 0 || alert.centresAccessories) return true;
    for (const auto& accessory : alert.accessories)
        if (!accessory.label.empty() || accessory.sharesPreviousRow) return true;
    return false;
}

// A label before its control: right-aligned text in the small font.
GtkWidget* makeRowLabel(const AlertAccessory& accessory) {
    // The right alignment plus a fixed labelWidth makes labels in different rows end at the same
    // x, so their controls line up.
    GtkWidget* label = gtk_label_new(accessory.label.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 1.0f);
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_scale_new(PANGO_SCALE_SMALL));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
    if (accessory.labelWidth > 0) gtk_widget_set_size_request(label, static_cast<int>(std::lround(accessory.labelWidth)), -1);
    return label;
}

// The accessories in rows stacked on the leading edge: each control starts
// a row (after its label) unless it shares the row of the one before it.
// The rows fill a container of the alert's accessory size, or sit in its
// middle.
GtkWidget* layOutAccessories(const AlertSpec& alert, std::vector<GtkWidget*>& controls) {
    // The vertical gap between rows is rowSpacing, rounded to whole pixels.
    GtkWidget* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, static_cast<int>(std::lround(alert.rowSpacing)));
    GtkWidget* row = nullptr;
    for (const auto& accessory : alert.accessories) {
        GtkWidget* control = makeControl(accessory);
        // Only a plain text field honours textAlignedRight; a secure field keeps its default
        // alignment.
        if (accessory.kind == AlertAccessory::Kind::TextField && accessory.textAlignedRight)
            gtk_editable_set_alignment(GTK_EDITABLE(control), 1.0f);
        gtk_widget_set_valign(control, GTK_ALIGN_CENTER);
        gtk_widget_set_halign(control, GTK_ALIGN_START);
        // row is null at the start, so the first accessory always opens a row, even if it says it
        // shares the previous one.
        if (row == nullptr || !accessory.sharesPreviousRow) {
            // The row's gap is chosen by the accessory that opens it: labelSpacing if it has a
            // label, otherwise rowItemSpacing. Controls that join the row later use that same gap,
            // e.g. three shared check boxes with rowItemSpacing 12 sit 12 apart.
            const double spacing = accessory.label.empty() ? alert.rowItemSpacing : accessory.labelSpacing;
            row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, static_cast<int>(std::lround(spacing)));
            gtk_widget_set_halign(row, alert.centresAccessories ? GTK_ALIGN_CENTER : GTK_ALIGN_START);
            gtk_box_append(GTK_BOX(stack), row);
            // Only the accessory that opens a row shows its label. A label on an accessory that
            // shares the previous row is not displayed.
            if (!accessory.label.empty()) gtk_box_append(GTK_BOX(row), makeRowLabel(accessory));
        }
        gtk_box_append(GTK_BOX(row), control);
        // Appended in accessory order, keeping the controls[i] to accessories[i] pairing that
        // onAlertResponse relies on.
        controls.push_back(control);
    }
    // When centring, the stack sits in the middle of the container both ways. vexpand lets it take
    // the spare height of a container taller than the rows.
    if (alert.centresAccessories) {
        gtk_widget_set_halign(stack, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(stack, GTK_ALIGN_CENTER);
        gtk_widget_set_vexpand(stack, TRUE);
    }
    // The container carries the accessory size request, with -1 for an unset dimension, and is
    // itself centred in the message area.
    GtkWidget* container = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(container, alert.accessoryWidth > 0 ? static_cast<int>(std::lround(alert.accessoryWidth)) : -1,
                                alert.accessoryHeight > 0 ? static_cast<int>(std::lround(alert.accessoryHeight)) : -1);
    gtk_widget_set_halign(container, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(container), stack);
    return container;
}

// An alert without a window of its own to stand over goes to the middle of
// the screen's work area once shown: left alone, the display (or its window
// manager) puts it in a corner.
void centreOnScreen(GtkWidget* dialog, gpointer) {
#ifdef GDK_WINDOWING_X11
    // Only an X11 surface can be moved here; on any other backend, or before a surface exists, the
    // dialog stays where it was put.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(dialog));
    if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
    GListModel* monitors = gdk_display_get_monitors(gdk_surface_get_display(surface));
    // The first monitor in the display's list is used. The item comes back with a reference, which
    // is released once its area is read.
    if (g_list_model_get_n_items(monitors) == 0) return;
    auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    GdkRectangle area{0, 0, 0, 0}; // X coordinates: origin at the top left
    // On X11 the work area excludes panels and docks; any other monitor falls back to its full
    // geometry.
    if (GDK_IS_X11_MONITOR(monitor))
        gdk_x11_monitor_get_workarea(monitor, &area);
    else
        gdk_monitor_get_geometry(monitor, &area);
    g_object_unref(monitor);
    // Its size: laid out already, or as it asks to be.
    int width = gtk_widget_get_width(dialog), height = gtk_widget_get_height(dialog);
    // Before its first allocation the dialog can report 0 or 1, so its natural size is used
    // instead.
    if (width <= 1 || height <= 1) {
        GtkRequisition natural{0, 0};
        gtk_widget_get_preferred_size(dialog, nullptr, &natural);
        width = natural.width;
        height = natural.height;
    }
    // Example: a work area at x 0, 1920 wide, and a dialog 400 wide give x = 0 + (1920 − 400) / 2
    // = 760.
    const int x = area.x + (area.width - width) / 2;
    const int y = area.y + (area.height - height) / 2;
    // std::max keeps a dialog larger than the work area from going to negative offsets: its
    // top-left corner stays on the area.
    XMoveWindow(GDK_SURFACE_XDISPLAY(surface), GDK_SURFACE_XID(surface), std::max(area.x, x), std::max(area.y, y));
#else
    (void)dialog;
#endif
}

// The modal alerts whose loops run now, innermost last.
std::vector<GtkWidget*>& runningModalAlerts() {
    // One list for the whole process; runModalAlert pushes and erases, and endModalAlerts takes it
    // all at once.
    static std::vector<GtkWidget*> running;
    return running;
}

// Builds and presents the alert, then returns at once. The answer arrives through `answered` from
// onAlertResponse, which owns and frees the ShownAlert allocated here.
GtkWidget* showAlert(const AlertSpec& alert, GtkWindow* host, std::function<void(const AlertResponse&)> answered) {
    auto* shown = new ShownAlert{alert, nullptr, {}, std::move(answered)};
    // The message goes through "%s", so a percent sign in it is shown as text and never read as a
    // format directive.
    GtkWidget* dialog = gtk_message_dialog_new(host, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               messageType(alert.style), GTK_BUTTONS_NONE, "%s",
                                               alert.messageText.c_str());
    shown->dialog = dialog;
    // Every dialog of the application carries the product name as its title.
    gtk_window_set_title(GTK_WINDOW(dialog), DialogTitle);
    if (!alert.informativeText.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.informativeText.c_str());
    // With no buttons requested a single "OK" is shown. Storing it in spec makes response 0 count
    // as a real button.
    const std::vector<std::string> buttons = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    shown->spec.buttons = buttons;
    // Each button's response id is its index, so response i means buttons[i].
    for (std::size_t i = 0; i < buttons.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), static_cast<int>(i));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0); // the first button is the default
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    if (hasAccessoryLayout(alert)) {
        gtk_box_append(GTK_BOX(area), layOutAccessories(alert, shown->controls));
    } else {
        for (const auto& accessory : alert.accessories) {
            GtkWidget* control = makeControl(accessory);
            gtk_box_append(GTK_BOX(area), control);
            shown->controls.push_back(control);
        }
    }
    // The first text field takes the keyboard, as the alert's initial first
    // responder, its text selected so that typing replaces it. Without one the
    // default button has it: Return answers with that button, where a focused
    // pop-up or colour well would open itself instead.
    GtkWidget* first = nullptr;
    // Keeps the first control that is a GtkEditable; this covers both plain and password entries.
    for (GtkWidget* control : shown->controls)
        if (first == nullptr && GTK_IS_EDITABLE(control)) first = control;
    // No editable control: focus goes to the button for response 0, the default.
    if (first == nullptr) first = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 0);
    if (first != nullptr) {
        gtk_widget_grab_focus(first);
        if (GTK_IS_EDITABLE(first)) gtk_editable_select_region(GTK_EDITABLE(first), 0, -1);
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Only a parentless alert is centred by hand, once it is mapped; with a host the dialog is
    // placed over that window.
    if (host == nullptr) g_signal_connect(dialog, "map", G_CALLBACK(centreOnScreen), nullptr);
    // From here the response handler owns `shown`.
    g_signal_connect(dialog, "response", G_CALLBACK(onAlertResponse), shown);
    gtk_window_present(GTK_WINDOW(dialog));
    return dialog;
}

// "*.<extension>" in any letter case, as the file manager of the original
// platform matches extensions.
std::string extensionPattern(const std::string& extension) {
    // Example: "pdf" gives "*.[pP][dD][fF]". Characters that are not ASCII letters are copied as
    // they are, so "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
    std::string pattern = "*.";
    for (char c : extension) {
        if (g_ascii_isalpha(c)) {
            pattern += '[';
            pattern += g_ascii_tolower(c);
            pattern += g_ascii_toupper(c);
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// One filter that offers the files of every allowed extension and kind.
void addFileFilter(GtkFileChooser* chooser, const std::vector<std::string>& extensions,
                   const std::vector<FileTypeFilter>& contentTypes = {}) {
    // With no extensions and no content types no filter is added, and the chooser lists every
    // file.
    if (extensions.empty() && contentTypes.empty()) return;
    GtkFileFilter* filter = gtk_file_filter_new();
    // All patterns and MIME types go into one filter, so a file matching any of them is offered.
    for (const auto& extension : extensions) gtk_file_filter_add_pattern(filter, extensionPattern(extension).c_str());
    for (const auto& type : contentTypes) {
        if (!type.mimeType.empty()) gtk_file_filter_add_mime_type(filter, type.mimeType.c_str());
        for (const auto& extension : type.extensions)
            gtk_file_filter_add_pattern(filter, extensionPattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
}

void setFolder(GtkFileChooser* chooser, const std::optional<std::string>& directory) {
    // Without a directory the chooser keeps its own starting folder. A failure to set the folder
    // is not reported.
    if (!directory) return;
    GFile* folder = g_file_new_for_path(directory->c_str());
    gtk_file_chooser_set_current_folder(chooser, folder, nullptr);
    g_object_unref(folder);
}

// A heap box that lets a std::function travel through a gpointer signal argument; onPanelResponse
// frees it.
struct PanelAnswer {
    std::function<void(GtkFileChooser*, bool accepted)> answered;
};

void onPanelResponse(GtkNativeDialog* dialog, int response, gpointer data) {
    std::unique_ptr<PanelAnswer> answer(static_cast<PanelAnswer*>(data));
    // Only GTK_RESPONSE_ACCEPT counts as a choice; cancelling or closing gives false. The callback
    // reads the chosen files before the dialog is released below.
    answer->answered(GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
    g_object_unref(dialog);
}

std::optional<std::string> pathOf(GFile* file) {
    // Gives nullopt for a null file, and for a file that has no local path, such as a remote
    // location.
    if (file == nullptr) return std::nullopt;
    char* path = g_file_get_path(file);
    if (path == nullptr) return std::nullopt;
    std::string out(path);
    g_free(path);
    return out;
}

} // namespace

// Keeps a reference to the main queue, so the queue must outlive every dialog whose answer is
// posted to it.
DesktopDialogs::DesktopDialogs(MainQueue& mainQueue) : mainQueue_(mainQueue) {}

AlertResponse DesktopDialogs::runModalAlert(const AlertSpec& alert, std::shared_ptr<Window> parent) {
    AlertResponse result;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // A window that is not on the screen (yet) is no place to stand over.
    GtkWindow* host = hostWindow(parent);
    // An unmapped parent is dropped, so the alert opens parentless and is centred on the screen.
    if (host != nullptr && !gtk_widget_get_mapped(GTK_WIDGET(host))) host = nullptr;
    // Capturing `result` by reference holds because this frame waits in g_main_loop_run until the
    // callback has run.
    GtkWidget* dialog = showAlert(alert, host, [&result, loop](const AlertResponse& answer) {
        result = answer;
        g_main_loop_quit(loop);
    });
    // Until it is answered, or dismissed by a termination request.
    runningModalAlerts().push_back(dialog);
    g_main_loop_run(loop);
    // Runs whether a button ended the loop or endModalAlerts did; in the latter case the list is
    // already empty and the erase changes nothing.
    std::erase(runningModalAlerts(), dialog);
    g_main_loop_unref(loop);
    return result;
}

// Empties the list before responding, then answers each dialog with DELETE_EVENT. Each response
// quits its own loop, and those loops unwind as control returns.
void endModalAlerts() {
    // Each is answered as dismissed (no button), which ends its loop.
    for (GtkWidget* dialog : std::exchange(runningModalAlerts(), {}))
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
}

void DesktopDialogs::beginAlertSheet(const AlertSpec& alert, std::shared_ptr<Window> host,
                                     std::function<void(const AlertResponse&)> completion) {
    MainQueue* queue = &mainQueue_;
    // Returns at once. `host` is captured so the window stays alive until the answer, and the
    // completion is posted to the main queue instead of running inside the GTK signal handler.
    showAlert(alert, hostWindow(host), [queue, host, completion = std::move(completion)](const AlertResponse& answer) {
        queue->async([completion, answer] {
            if (completion) completion(answer);
        });
    });
}

void DesktopDialogs::beginOpenPanel(const OpenPanelSpec& panel, std::shared_ptr<Window> host,
                                    std::function<void(std::optional<std::vector<std::string>>)> completion) {
    // Folder mode only when directories are allowed and files are not. Every other combination,
    // including both allowed, opens files.
    const GtkFileChooserAction action =
        panel.canChooseDirectories && !panel.canChooseFiles ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(panel.title.c_str(), hostWindow(host), action,
                                                               panel.prompt.empty() ? nullptr : panel.prompt.c_str(), nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, panel.allowsMultipleSelection);
    gtk_file_chooser_set_create_folders(chooser, panel.canCreateDirectories);
    addFileFilter(chooser, panel.allowedExtensions, panel.allowedContentTypes);
    setFolder(chooser, panel.directory);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    MainQueue* queue = &mainQueue_;
    // On accept, every chosen file with a local path is collected, so the list can be empty after
    // an accept. Cancelling gives nullopt.
    auto* answer = new PanelAnswer{[queue, completion = std::move(completion)](GtkFileChooser* chosen, bool accepted) {
        std::optional<std::vector<std::string>> paths;
        if (accepted) {
            paths.emplace();
            GListModel* files = gtk_file_chooser_get_files(chosen);
            for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
                auto* file = G_FILE(g_list_model_get_item(files, i));
                if (auto path = pathOf(file)) paths->push_back(*path);
                g_object_unref(file);
            }
            g_object_unref(files);
        }
        // Posted to the main queue, so the completion runs after onPanelResponse has returned and
        // released the dialog.
        queue->async([completion, paths] {
            if (completion) completion(paths);
        });
    }};
    g_signal_connect(dialog, "response", G_CALLBACK(onPanelResponse), answer);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void DesktopDialogs::beginSavePanel(const SavePanelSpec& panel, std::shared_ptr<Window> host,
                                    std::function<void(std::optional<std::string>)> completion) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(panel.title.c_str(), hostWindow(host),
                                                               GTK_FILE_CHOOSER_ACTION_SAVE,
                                                               panel.prompt.empty() ? nullptr : panel.prompt.c_str(), nullptr);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_create_folders(chooser, panel.canCreateDirectories);
    // The save panel filters by extensions only; content types are not passed.
    addFileFilter(chooser, panel.allowedExtensions);
    setFolder(chooser, panel.directory);
    // A suggested file name is set only when one is given.
    if (!panel.nameFieldStringValue.empty()) gtk_file_chooser_set_current_name(chooser, panel.nameFieldStringValue.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    MainQueue* queue = &mainQueue_;
    auto* answer = new PanelAnswer{[queue, completion = std::move(completion)](GtkFileChooser* chosen, bool accepted) {
        std::optional<std::string> path;
        // Even when accepted, the path stays nullopt if no file is chosen or the file has no local
        // path.
        if (accepted) {
            GFile* file = gtk_file_chooser_get_file(chosen);
            path = pathOf(file);
            if (file != nullptr) g_object_unref(file);
        }
        queue->async([completion, path] {
            if (completion) completion(path);
        });
    }};
    g_signal_connect(dialog, "response", G_CALLBACK(onPanelResponse), answer);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

Color DesktopDialogs::labelColor() const {
    // The temporary label is sunk, so this code holds the only reference and the unref below frees
    // it.
    GtkWidget* label = GTK_WIDGET(g_object_ref_sink(gtk_label_new("")));
    GdkRGBA color{0, 0, 0, 1};
    gtk_style_context_get_color(gtk_widget_get_style_context(label), &color);
    g_object_unref(label);
    return Color{color.red, color.green, color.blue, color.alpha};
}

void DesktopDialogs::beep() {
    // Does nothing when there is no default display.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

} // namespace tavomac::platform
