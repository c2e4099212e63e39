// The lesson-text and tab-colour dialogs on GTK: the controls, their start
// values and their rows as the alert lays them out, and the replies after
// the dialog is answered. With no window at all the dialogs run modally.
#include "app/shell/shell_services.h"
#include "app/platform/desktop/gtk_widgets.h"
#include "app/platform/headless_web_view.h"
#include "app/tests/desktop_shell.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // GtkDialog is GTK 4.8's dialog

namespace tavomac::platform {
namespace {

using Json = nlohmann::json;

// The visible dialog, or nullptr.
GtkWidget* shownDialog() {
    // Returns the first visible GtkDialog among the toplevels. Each list item is a new reference,
    // released every pass; the widget returned stays owned by GTK.
    GtkWidget* found = nullptr;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels) && found == nullptr; ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(window)) found = window;
        g_object_unref(window);
    }
    return found;
}

// Every widget below `root` of the given type, in tree order.
std::vector<GtkWidget*> widgetsOf(GtkWidget* root, GType type) {
    std::vector<GtkWidget*> found;
    // Depth first: a widget before its descendants, siblings in order. That is why boxes[0] below
    // is the first check box shown.
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) found.push_back(child);
        auto below = widgetsOf(child, type);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

GtkWidget* labelWithText(GtkWidget* root, const std::string& text) {
    for (GtkWidget* label : widgetsOf(root, GTK_TYPE_LABEL))
        if (text == gtk_label_get_text(GTK_LABEL(label))) return label;
    return nullptr;
}

struct FormatDialogsOnTheDesktop : ::testing::Test {
    DesktopShell shell;
    std::shared_ptr<HeadlessWebView> page = HeadlessWebView::create();
    std::vector<std::string> replies;

    // The headless page stands in as the shell's web view, and the scripts evaluated on it are the
    // replies under test.
    FormatDialogsOnTheDesktop() { shell.delegate->webView = page; }

    // The page's replies so far.
    bool replied(std::size_t count) {
        // Refreshes `replies` from the page and reports whether at least `count` have arrived.
        replies = page->evaluatedScripts();
        return replies.size() >= count;
    }
};

TEST_F(FormatDialogsOnTheDesktop, TheLessonDialogShowsTheRequestAndAnswers) {
    auto& self = *shell.delegate;
    GtkWidget* dialog = nullptr;
    // Each step is an action, then a condition that shell.run waits for.
    std::vector<Step> steps = {
        {"the dialog opens",
         [&] {
             // No window is passed, so the dialog runs modally with no parent.
             handleFormatLessonText(self, {{"requestId", "f"}, {"align", "right"}, {"size", 20}, {"color", "#abc"},
                                           {"bold", true}, {"rootContext", true}},
                                    nullptr);
         },
         [&] { return (dialog = shownDialog()) != nullptr; }},
        {"its controls hold the request; 200 typed and OK",
         [&] {
             for (const char* text : {"Format du texte du noeud principal", "Carte mentale", "Alignement", "Taille",
                                      "Couleur"})
                 EXPECT_NE(labelWithText(dialog, text), nullptr) << text;
             GtkWidget* label = labelWithText(dialog, "Alignement");
             ASSERT_NE(label, nullptr);
             int width = 0, height = 0;
             gtk_widget_get_size_request(label, &width, &height);
             // The row label has a fixed width of 90 and is right-aligned, as makeRowLabel sets.
             EXPECT_EQ(width, 90);
             EXPECT_EQ(gtk_label_get_xalign(GTK_LABEL(label)), 1.0f);
             auto popUps = widgetsOf(dialog, GTK_TYPE_DROP_DOWN);
             ASSERT_EQ(popUps.size(), 1u);
             // The "right" alignment in the request is expected at position 2 of the pop-up.
             EXPECT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(popUps[0])), 2u);
             auto fields = widgetsOf(dialog, GTK_TYPE_ENTRY);
             ASSERT_EQ(fields.size(), 1u);
             EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(fields[0])), "20");
             // The size field is right-aligned, from its textAlignedRight accessory.
             EXPECT_EQ(gtk_editable_get_alignment(GTK_EDITABLE(fields[0])), 1.0f);
             auto wells = widgetsOf(dialog, GTK_TYPE_COLOR_BUTTON);
             ASSERT_EQ(wells.size(), 1u);
             GdkRGBA color;
             gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(wells[0]), &color);
             // The short colour "#abc" is expected to come back as #AABBCC.
             EXPECT_EQ(colorHexString(Color{color.red, color.green, color.blue, 1}), "#AABBCC");
             auto boxes = widgetsOf(dialog, GTK_TYPE_CHECK_BUTTON);
             ASSERT_EQ(boxes.size(), 3u);
             EXPECT_TRUE(gtk_check_button_get_active(GTK_CHECK_BUTTON(boxes[0])));
             // One row, 12 apart.
             GtkWidget* row = gtk_widget_get_parent(boxes[0]);
             EXPECT_EQ(gtk_widget_get_parent(boxes[2]), row);
             EXPECT_EQ(gtk_box_get_spacing(GTK_BOX(row)), 12);
             // 200 is typed and the third box checked before answering with button 0. The expected
             // reply shows the size as 72 and underline as true.
             gtk_editable_set_text(GTK_EDITABLE(fields[0]), "200");
             gtk_check_button_set_active(GTK_CHECK_BUTTON(boxes[2]), TRUE);
             gtk_dialog_response(GTK_DIALOG(dialog), 0);
         },
         [&] { return replied(1); }},
        {"cancelled", [&] { handleFormatLessonText(self, {{"requestId", "g"}, {"size", "16"}}, nullptr); },
         [&] {
             // DELETE_EVENT maps to button -1, which the handler treats as cancelled.
             if (GtkWidget* shown = shownDialog()) gtk_dialog_response(GTK_DIALOG(shown), GTK_RESPONSE_DELETE_EVENT);
             return replied(2);
         }},
        {"the tab colour's start colour",
         [&] { handlePickWorkspaceTabColor(self, {{"requestId", "t"}, {"viewId", "playView"}}, nullptr); },
         [&] {
             if (GtkWidget* shown = shownDialog()) {
                 auto wells = widgetsOf(shown, GTK_TYPE_COLOR_BUTTON);
                 EXPECT_EQ(wells.size(), 1u);
                 if (!wells.empty()) {
                     int width = 0, height = 0;
                     gtk_widget_get_size_request(wells[0], &width, &height);
                     // The tab colour well asks for 210 × 34.
                     EXPECT_EQ(width, 210);
                     EXPECT_EQ(height, 34);
                 }
                 // Answered with the start colour unchanged, which the third reply expects as
                 // #D9C48C.
                 gtk_dialog_response(GTK_DIALOG(shown), 0);
             }
             return replied(3);
         }},
    };
    // shell.run is expected to return an empty string when every step's condition is met within 60
    // seconds.
    EXPECT_EQ(shell.run(steps, std::chrono::seconds(60)), "");
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0],
              "window.receiveNativeLessonTextFormatResult && window.receiveNativeLessonTextFormatResult("
              R"({"align":"right","bold":true,"color":"#AABBCC","error":"","italic":false,"ok":true,"requestId":"f","size":72,"underline":true})" ");");
    // The cancelled reply keeps the string size "16" as the number 16, with the default "center"
    // alignment and the French cancel message.
    EXPECT_EQ(replies[1],
              "window.receiveNativeLessonTextFormatResult && window.receiveNativeLessonTextFormatResult("
              R"({"align":"center","bold":false,"color":"","error":"Formatage annulé.","italic":false,"ok":false,"requestId":"g","size":16,"underline":false})" ");");
    EXPECT_EQ(replies[2],
              "window.receiveNativeWorkspaceTabColorResult && window.receiveNativeWorkspaceTabColorResult("
              R"({"color":"#D9C48C","ok":true,"requestId":"t","viewId":"playView"})" ");");
}

} // namespace
} // namespace tavomac::platform
