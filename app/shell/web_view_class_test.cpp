// The web view class: dropped archives registered for the page, and the
// context menu without its reload commands.
#include "app/shell/web_view_class.h"

#include "app/tests/app_fixture.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

using platform::ContextMenuItem;
using testing::HeadlessApp;

// Builds a plain command; the aggregate's fields go, in order, as title, action, separator flag,
// submenu items and submenu flag, so separator() and submenu() below differ from it only in the
// flags and the items.
ContextMenuItem item(const std::string& title, const std::string& action = "") {
    return ContextMenuItem{title, action, false, {}, false};
}
ContextMenuItem separator() {
    return ContextMenuItem{"", "", true, {}, false};
}
ContextMenuItem submenu(const std::string& title, std::vector<ContextMenuItem> items) {
    return ContextMenuItem{title, "", false, std::move(items), true};
}

// Titles (separators as "-", submenus as "title[...]") for readable failures.
std::string describe(const std::vector<ContextMenuItem>& menu) {
    // Entries are joined by "|"; a command with no title shows its action in parentheses, so
    // item("", "reload") reads "(reload)", and submenu("Page", {item("A"), separator()}) reads
    // "Page[A|-]" through the recursive call.
    std::string out;
    for (const auto& entry : menu) {
        if (!out.empty()) out += "|";
        if (entry.separator) {
            out += "-";
            continue;
        }
        if (entry.title.empty())
            out.append("(").append(entry.action).append(")");
        else
            out += entry.title;
        if (entry.hasSubmenu) out.append("[").append(describe(entry.submenu)).append("]");
    }
    return out;
}

// The registry object's members come out in name order, as the JSON writer orders them, not in
// drop order: "/x/b.tvb" is dropped first yet "a.Tvb" is written first. "/d/tvb" has no extension
// and "a.tvb.pgn" ends in "pgn", so neither is an archive.
TEST(DroppedFilePaths, OnlyArchivesAreRegisteredTheLaterOfOneNameWins) {
    struct Case {
        const char* label;
        std::vector<std::string> paths;
        const char* json; // nullptr: nothing is evaluated
    };
    const std::vector<Case> cases = {
        {"an archive in capitals with a game file", {"/d/a.TVB", "/d/b.pgn"}, R"({"a.TVB":"/d/a.TVB"})"},
        {"two archives of one name: the later one", {"/one/Club 2024.tvb", "/two/Club 2024.tvb"},
         R"({"Club 2024.tvb":"/two/Club 2024.tvb"})"},
        {"several archives", {"/x/b.tvb", "/x/a.Tvb"}, R"({"a.Tvb":"/x/a.Tvb","b.tvb":"/x/b.tvb"})"},
        {"no archive", {"/d/b.pgn", "/d/tvb", "/d/a.tvb.pgn"}, nullptr},
        {"nothing dropped", {}, nullptr},
        {"a name the writer refuses", {"/d/\xff.tvb"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HeadlessApp app;
        auto view = platform::HeadlessWebView::create();
        injectDroppedFilePaths(c.paths, app.delegate, view);
        // A missing expectation means no script at all, not an assignment of an empty object.
        if (!c.json) {
            EXPECT_TRUE(view->evaluatedScripts().empty());
            continue;
        }
        // Object.assign onto the existing registry, or onto a new object when there is none, keeps
        // archives registered by earlier drops.
        std::string expected = "window.__TAVO_NATIVE_DROPPED_FILE_PATHS__ = Object.assign(\n"
                               "  window.__TAVO_NATIVE_DROPPED_FILE_PATHS__ || {},\n  ";
        expected.append(c.json).append("\n);");
        EXPECT_EQ(view->evaluatedScripts(), std::vector<std::string>{expected});
    }
}

TEST(DroppedFilePaths, NothingOnceTheDelegateOrTheWebViewIsGone) {
    HeadlessApp app;
    auto view = platform::HeadlessWebView::create();
    injectDroppedFilePaths({"/d/a.tvb"}, std::weak_ptr<AppDelegate>(), view);
    EXPECT_TRUE(view->evaluatedScripts().empty());
    std::weak_ptr<platform::WebView> gone;
    {
        // The only owner dies at the closing brace, so `gone` is already expired when the drop is
        // handled.
        auto temporary = platform::HeadlessWebView::create();
        gone = temporary;
    }
    injectDroppedFilePaths({"/d/a.tvb"}, app.delegate, gone); // must not crash
}

// The title must equal a reload word or start with it followed by a space: "Rechargement" and
// "Reloader" fail that test, but an action containing "reload" in any letter case still makes an
// item a reload command.
TEST(ReloadMenuItem, TitlesAndActions) {
    struct Case {
        const char* title;
        const char* action;
        bool reload;
    };
    const std::vector<Case> cases = {
        {"Recharger", "", true},
        {"RECHARGER", "", true},
        {"  Recharger \n", "", true},
        {"Rechargér", "", true},
        {"Recharger la page", "", true},
        {"Reload Page", "", true},
        {"reload", "", true},
        {"Rechargement", "", false},
        {"Rechargement", "reloadFromOrigin:", true},
        {"Reloader", "", false},
        {"", "reload", true},           // the toolkit's stock item: an action, no title
        {"", "Reload-Without-Cache", true},
        {"", "copy", false},
        {"Inspecter l'élément", "inspect-element", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.action);
        EXPECT_EQ(isReloadMenuItem(item(c.title, c.action)), c.reload);
    }
}

// A submenu left with nothing but separators disappears together with its own item, and its
// removal can leave two separators next to each other, which then merge into one. A submenu whose
// title is a reload word is removed with everything it holds.
TEST(ContextMenu, PruningCases) {
    struct Case {
        const char* label;
        std::vector<ContextMenuItem> menu;
        const char* expected; // nullptr: no menu is shown
    };
    const std::vector<Case> cases = {
        {"reload, separator, inspect", {item("Recharger"), separator(), item("Inspecter l'élément")},
         "Inspecter l'élément"},
        {"only reload and separators", {separator(), item("Reload Page"), separator(), separator()}, nullptr},
        {"empty menu", {}, nullptr},
        {"three separators between two commands", {item("Copier"), separator(), separator(), separator(), item("Coller")},
         "Copier|-|Coller"},
        {"separators left at both ends", {separator(), item("Copier"), separator(), item("Recharger"), separator()},
         "Copier"},
        {"a submenu left empty removes its item",
         {item("Copier"), separator(), submenu("Page", {item("Recharger la page"), separator()}), item("Coller")},
         "Copier|-|Coller"},
        {"a submenu keeps what is not a reload",
         {submenu("Page", {separator(), item("Reload"), item("Enregistrer"), separator(), separator(), item("Imprimer")})},
         "Page[Enregistrer|-|Imprimer]"},
        {"a submenu titled as a reload goes with its content",
         {item("Copier"), submenu("Recharger", {item("Sans cache")})}, "Copier"},
        {"a reload between separators leaves one", {item("Copier"), separator(), item("", "reload"), separator(), item("Coller")},
         "Copier|-|Coller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto menu = contextMenuForItems(c.menu);
        if (!c.expected) {
            // The message after << is only built when the expectation fails, that is when a menu
            // exists, so *menu is never read empty.
            EXPECT_FALSE(menu.has_value()) << describe(*menu);
            continue;
        }
        // ASSERT ends the case here, so describe never reads an empty optional.
        ASSERT_TRUE(menu.has_value());
        EXPECT_EQ(describe(*menu), c.expected);
    }
}

} // namespace
} // namespace tavomac
