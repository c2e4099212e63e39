// The shell's own services in the installed TavoMac under a window manager:
// the lesson-text and tab-colour dialogs answered from the keyboard, the
// clipboard read for the main page and the board page (and given up on when
// its owner does not answer), the diagram and clock requests of the native
// core, the interface preferences that the page saves and finds again after
// a new start, and a video picked by a path typed into the open panel.
#include "app/platform/desktop/desktop_platform.h"
#include "app/platform/url.h"
#include "app/tests/installed_tavomac.h"
#include "app/tests/x11_tools.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

namespace tavomac::platform {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing::InstalledTavoMac;

// Every page function the shell's services call reports its argument, and
// the page reports the stored preferences it was started with.
std::string servicesPage() {
    return std::string(R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>TavoSela fixture</title>
<style>html, body { margin: 0; height: 100%; background: #12c45a; }</style>
</head><body><div class="tab active" data-view="playView"></div><script>)HTML") +
           testing::InstalledPageHarness + R"JS(
for (const fn of ['receiveNativeClipboardResult', 'receiveNativeLessonTextFormatResult',
                  'receiveNativeWorkspaceTabColorResult', 'receiveNativeDiagramCoreResult',
                  'receiveNativeLichessClockResult', 'receiveNativeDetachedBoardConnection',
                  'receiveNativeVideoLinkResult'])
  window[fn] = (argument) => report(fn, argument);
window.persistUiBeforeNativeTermination = async () => { await report('persist'); };
report('globals', {
  language: window.__TAVO_NATIVE_INTERFACE_LANGUAGE__ ?? null,
  theme: window.__TAVO_NATIVE_BOARD_VISUAL_THEME__ ?? null,
  panelLayout: window.__TAVO_NATIVE_PANEL_LAYOUT__ ?? null,
  tabs: window.__TAVO_NATIVE_WORKSPACE_TAB_PREFERENCES__ ?? null,
  engines: window.__TAVO_NATIVE_ENGINE_PREFERENCES__ ?? null,
});
report('loaded', location.href);
if (role === 'main') post('appReady');
</script></body></html>
)JS";
}

// Waits for `done` while this process answers for the clipboard it owns
// (its main context runs between the checks).
bool waitServing(InstalledTavoMac& app, const std::function<bool()>& done, std::chrono::milliseconds limit = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline || !app.app || !app.app->isRunning()) return done();
        const auto until = std::chrono::steady_clock::now() + 100ms;
        while (std::chrono::steady_clock::now() < until) {
            while (g_main_context_iteration(nullptr, FALSE)) {}
            std::this_thread::sleep_for(10ms);
        }
    }
    return true;
}

// The `count`th value reported with `kind` by the page of `role`, once there.
Json nthReport(InstalledTavoMac& app, const std::string& kind, const std::string& role, std::size_t count) {
    std::vector<Json> values;
    waitServing(app, [&] { return (values = app.reported(kind, role)).size() >= count; });
    return values.size() >= count ? values[count - 1] : Json();
}

// The dialog transient for `parentId`, once it is shown.
std::string waitForDialog(InstalledTavoMac& app, const std::string& parentId) {
    std::string id;
    app.waitFor([&] { return !(id = testing::dialogOf(parentId)).empty(); }, 30s);
    return id;
}

// Gives the keyboard to the dialog and types `keys` into it.
void answerDialog(const std::string& dialogId, const std::vector<std::string>& keys, const std::string& text = "") {
    ASSERT_TRUE(testing::focusWindow(dialogId));
    std::this_thread::sleep_for(300ms);
    for (const auto& key : keys) {
        if (key == "<text>") {
            ASSERT_TRUE(testing::typeText(text));
        } else {
            ASSERT_TRUE(testing::typeKeys({key}));
        }
    }
}

// An image alone on the clipboard, offered by this process.
void offerImageOnly() {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GdkTexture* texture = gdk_texture_new_for_pixbuf(pixbuf);
#pragma GCC diagnostic pop
    gdk_clipboard_set_texture(gdk_display_get_clipboard(gdk_display_get_default()), texture);
    g_object_unref(texture);
    g_object_unref(pixbuf);
}

constexpr const char* StartBoard =
    "[['r','n','b','q','k','b','n','r'],['p','p','p','p','p','p','p','p'],['','','','','','','',''],"
    "['','','','','','','',''],['','','','','','','',''],['','','','','','','',''],"
    "['P','P','P','P','P','P','P','P'],['R','N','B','Q','K','B','N','R']]";

TEST(ManagedShellServices, DialogsClipboardNativeCoreAndPreferencesAcrossAStart) {
    InstalledTavoMac app;
    ASSERT_EQ(app.install(servicesPage()), "");
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForReport("loaded")) << app.programOutput();
    EXPECT_EQ(app.reported("globals").front(),
              (Json{{"language", nullptr}, {"theme", nullptr}, {"panelLayout", nullptr}, {"tabs", nullptr},
                    {"engines", nullptr}}));

    // The board window, whose page asks for the lesson dialog.
    app.command("main", "post('openDetachedBoard');");
    std::string board;
    ASSERT_TRUE(app.waitFor([&] { return !(board = testing::windowTitled("Échiquier TavoSela")).empty(); }, 60s))
        << app.programOutput();
    ASSERT_TRUE(app.waitForReport("loaded", "board"));

    // Return: OK with the request's values.
    app.command("board", "post({ action: 'formatLessonText', requestId: 'l1', align: 'left', size: 18, "
                         "color: '#abc', bold: true });");
    std::string dialog = waitForDialog(app, board);
    ASSERT_FALSE(dialog.empty()) << app.programOutput();
    EXPECT_NE(testing::windowState(dialog).find("_NET_WM_STATE_MODAL"), std::string::npos)
        << testing::windowState(dialog);
    answerDialog(dialog, {"Return"});
    EXPECT_EQ(nthReport(app, "receiveNativeLessonTextFormatResult", "board", 1),
              Json::parse(R"({"align":"left","bold":true,"color":"#AABBCC","error":"","italic":false,"ok":true,)"
                          R"("requestId":"l1","size":18,"underline":false})"));
    // Escape: cancelled.
    app.command("board", "post({ action: 'formatLessonText', requestId: 'l2', size: 18 });");
    ASSERT_TRUE(app.waitFor([&] { return !(dialog = testing::dialogOf(board)).empty(); }, 30s));
    answerDialog(dialog, {"Escape"});
    EXPECT_EQ(nthReport(app, "receiveNativeLessonTextFormatResult", "board", 2),
              Json::parse(R"({"align":"center","bold":false,"color":"","error":"Formatage annulé.","italic":false,)"
                          R"("ok":false,"requestId":"l2","size":18,"underline":false})"));
    // "200" typed in the size field, which has the keyboard: held at 72.
    app.command("board", "post({ action: 'formatLessonText', requestId: 'l3', size: 18, color: '#abc' });");
    ASSERT_TRUE(app.waitFor([&] { return !(dialog = testing::dialogOf(board)).empty(); }, 30s));
    answerDialog(dialog, {"ctrl+a", "<text>", "Return"}, "200");
    EXPECT_EQ(nthReport(app, "receiveNativeLessonTextFormatResult", "board", 3),
              Json::parse(R"({"align":"center","bold":false,"color":"#AABBCC","error":"","italic":false,"ok":true,)"
                          R"("requestId":"l3","size":72,"underline":false})"));
    // Nothing reached the main page.
    EXPECT_TRUE(app.reported("receiveNativeLessonTextFormatResult").empty());

    // The tab colour's panel returns its start colour.
    // The main window comes on screen as the page is revealed, after "loaded".
    std::string main;
    ASSERT_TRUE(app.waitFor([&] { return !(main = testing::windowTitled("TavoSela")).empty(); }, 60s))
        << testing::describeWindows() << app.programOutput();
    ASSERT_FALSE(main.empty());
    app.command("main", "post({ action: 'pickWorkspaceTabColor', requestId: 't1', viewId: 'playView' });");
    dialog = waitForDialog(app, main);
    ASSERT_FALSE(dialog.empty()) << app.programOutput();
    answerDialog(dialog, {"Return"});
    EXPECT_EQ(nthReport(app, "receiveNativeWorkspaceTabColorResult", "main", 1),
              Json::parse(R"({"color":"#D9C48C","ok":true,"requestId":"t1","viewId":"playView"})"));

    // The clipboard: an image alone reads as an empty text; a text arrives
    // exactly, also at the board page that asked for it.
    offerImageOnly();
    app.command("main", "post({ action: 'readClipboard', requestId: 'c1' });");
    EXPECT_EQ(nthReport(app, "receiveNativeClipboardResult", "main", 1),
              (Json{{"requestId", "c1"}, {"ok", true}, {"text", ""}, {"error", ""}}));
    const std::string text = "Il a dit « \"1. e4!\" »\net puis é€😀";
    DesktopClipboard clipboard;
    clipboard.setPlainText(text);
    app.command("main", "post({ action: 'readClipboard', requestId: 'c2' });");
    EXPECT_EQ(nthReport(app, "receiveNativeClipboardResult", "main", 2),
              (Json{{"requestId", "c2"}, {"ok", true}, {"text", text}, {"error", ""}}));
    app.command("board", "post({ action: 'readClipboard', requestId: 'c3' });");
    EXPECT_EQ(nthReport(app, "receiveNativeClipboardResult", "board", 1),
              (Json{{"requestId", "c3"}, {"ok", true}, {"text", text}, {"error", ""}}));
    EXPECT_EQ(app.reported("receiveNativeClipboardResult").size(), 2u);
    // An owner that does not answer (this process, its main context left
    // alone while it waits): the read counts as an empty clipboard once the
    // program's limit has passed, and the page is answered all the same.
    app.command("main", "post({ action: 'readClipboard', requestId: 'c4' });");
    ASSERT_TRUE(app.waitForReport("receiveNativeClipboardResult", "main", 3, 60s)) << app.programOutput();
    EXPECT_EQ(app.reported("receiveNativeClipboardResult")[2],
              (Json{{"requestId", "c4"}, {"ok", true}, {"text", ""}, {"error", ""}}));
    waitServing(app, [] { return false; }, 1s); // the late requests answered

    // The native core: the start position and a running clock.
    app.command("main", std::string("post({ action: 'scoreDiagramWithNativeCore', requestId: 'd1', board: ") +
                            StartBoard + " });");
    EXPECT_EQ(nthReport(app, "receiveNativeDiagramCoreResult", "main", 1),
              Json::parse(R"({"core":"tavomac-cpp","coreVersion":2,"ok":true,"requestId":"d1","score":484.80000000000007})"));
    app.command("main", "post({ action: 'normalizeLichessClockWithNativeCore', requestId: 'k1', whiteSeconds: 30, "
                        "blackSeconds: 45.5, elapsedMilliseconds: 2500, running: true, activeColor: 'w' });");
    EXPECT_EQ(nthReport(app, "receiveNativeLichessClockResult", "main", 1),
              Json::parse(R"({"blackMilliseconds":45500,"core":"tavomac-cpp","coreVersion":2,"ok":true,)"
                          R"("requestId":"k1","whiteMilliseconds":27500})"));

    // The preferences, the panel layout in two steps; then quit.
    app.command("main", "post({ action: 'saveBoardVisualTheme', value: ' Hatch ' });"
                        "post({ action: 'saveInterfaceLanguage', value: ' EN ' });"
                        "post({ action: 'savePanelLayout', layout: { left: 300, right: 280 } });"
                        "post({ action: 'savePanelLayout', layout: { left: 320, dock: { open: true } } });"
                        "post({ action: 'saveWorkspaceTabPreferences', preferences: { colors: { playView: '#D9C48C' } } });"
                        "post({ action: 'saveEnginePreferences', preferences: { threads: 2, name: 'é' } });"
                        "await report('saved');");
    ASSERT_TRUE(app.waitForReport("saved"));
    app.command("main", "post('quit');");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (app.app->isRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(app.app->isRunning()) << app.programOutput();
    EXPECT_EQ(app.stop(), 0) << app.programOutput();

    const Json layout = Json::parse(R"({"left":320,"right":280,"dock":{"open":true}})");
    const Json tabs = Json::parse(R"({"colors":{"playView":"#D9C48C"}})");
    const Json engines = Json::parse(R"({"threads":2,"name":"é"})");
    const auto settings =
        Json::parse(testing::readText(app.home / "config" / "TavoMac" / "user-defaults.json"), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    EXPECT_EQ(settings.value("TavoMacBoardVisualThemeV1", ""), "hatch");
    EXPECT_EQ(settings.value("TavoMacInterfaceLanguageV1", ""), "en");
    // The objects are stored as compact JSON texts.
    EXPECT_EQ(settings.value("TavoMacPanelLayoutV1", ""), layout.dump());
    EXPECT_EQ(settings.value("TavoMacWorkspaceTabPreferencesV1", ""), tabs.dump());
    EXPECT_EQ(settings.value("TavoMacEnginePreferencesV1", ""), engines.dump());

    // A new start: the page begins with what was saved.
    // (The first program's server, with its reports, has gone with it.)
    const auto gone = std::chrono::steady_clock::now() + 10s;
    while (!app.reports().empty() && std::chrono::steady_clock::now() < gone) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(app.reports().empty());
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitFor([&] { return !app.reported("globals").empty(); }, 60s)) << app.programOutput();
    EXPECT_EQ(app.reported("globals").back(),
              (Json{{"language", "en"}, {"theme", "hatch"}, {"panelLayout", layout}, {"tabs", tabs},
                    {"engines", engines}}));
    EXPECT_EQ(app.stop(), 0) << app.programOutput();
}

// "pickVideoLink": the open panel, a sheet on the main window, takes a typed
// path; the page gets the path, its address and its name, and the folder is
// kept for the next panel.
TEST(ManagedShellServices, AVideoPickedByATypedPath) {
    InstalledTavoMac app;
    ASSERT_EQ(app.install(servicesPage()), "");
    const std::filesystem::path films = app.folder / "films";
    std::filesystem::create_directories(films);
    const std::filesystem::path clip = films / "Ma partie.webm";
    testing::writeText(clip, std::string("\x1a\x45\xdf\xa3", 4) + "webm"); // the WebM signature
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForReport("loaded")) << app.programOutput();
    // The main window comes on screen as the page is revealed, after "loaded".
    std::string main;
    ASSERT_TRUE(app.waitFor([&] { return !(main = testing::windowTitled("TavoSela")).empty(); }, 60s))
        << testing::describeWindows() << app.programOutput();
    ASSERT_FALSE(main.empty());

    app.command("main", "post({ action: 'pickVideoLink', requestId: 'v1' });");
    const std::string panel = waitForDialog(app, main);
    ASSERT_FALSE(panel.empty()) << testing::describeWindows() << app.programOutput();
    answerDialog(panel, {"<text>", "Return"}, clip.string());
    EXPECT_EQ(nthReport(app, "receiveNativeVideoLinkResult", "main", 1),
              (Json{{"requestId", "v1"},
                    {"ok", true},
                    {"path", clip.string()},
                    {"url", fileURLForPath(clip.string())},
                    {"fileName", "Ma partie.webm"},
                    {"error", ""}}));

    app.command("main", "post('quit');");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (app.app->isRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(app.stop(), 0) << app.programOutput();
    const auto settings =
        Json::parse(testing::readText(app.home / "config" / "TavoMac" / "user-defaults.json"), nullptr, false);
    ASSERT_TRUE(settings.is_object());
    EXPECT_EQ(settings.value("TavoselaLastVideoDirectory", ""), films.string());
}

} // namespace
} // namespace tavomac::platform
