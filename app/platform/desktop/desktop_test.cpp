// The desktop platform for real: GTK windows and WebKit web views on an X
// server (Xvfb in CI), pages served by the Node.js fixture server, the real
// clipboard, the bridge of the application. The pages report what they see
// over HTTP to the fixture server, and the test reads those reports.
//
// Every scenario runs the application's main loop for a bounded time: the
// loop ends when the awaited reports are in or at the scenario's limit.
#include "app/platform/desktop/desktop_platform.h"
#include "app/platform/desktop/gtk_widgets.h"

#include "app/platform/bundle_info.h"
#include "app/platform/clock.h"
#include "app/platform/curl_http_client.h"
#include "app/platform/log.h"
#include "app/platform/paths.h"
#include "app/platform/process.h"
#include "app/platform/secret_store.h"
#include "app/platform/secure_random.h"
#include "app/platform/settings_store.h"
#include "app/shell/app_delegate.h"
#include "app/shell/web_view_class.h"
#include "app/tests/desktop_shell.h"
#include "app/tests/fixture_server.h"
#include "app/tests/gtk_dialogs.h"
#include "app/tests/installed_tavomac.h"
#include "app/tests/screenshot.h"
#include "app/tests/squatter.h"
#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations" // GtkDialog is GTK 4.8's dialog

#include <gdk/x11/gdkx.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include <csignal>
#include <unistd.h>

namespace tavomac::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Quotes, a line break and letters outside ASCII reach the page unchanged.
constexpr const char* ClipboardText = "Échecs « 1. e4 »\n\"Nf3\"";
// The colour of the fixture page's block (#12c45a).
constexpr std::uint32_t BlockColour = 0x12c45a;

struct NavigationRecorder final : NavigationDelegate {
    int finished = 0;
    std::vector<std::pair<NavigationError, bool>> failures; // error, provisional
    void didFinishNavigation(WebView&) override { ++finished; }
    void didFailNavigation(WebView&, const NavigationError& error) override { failures.emplace_back(error, false); }
    void didFailProvisionalNavigation(WebView&, const NavigationError& error) override {
        failures.emplace_back(error, true);
    }
};

// The whole application over the desktop platform, its bridge pointed at
// the fixture server.
struct DesktopSession : DesktopServices {
    testing::FixtureServer server{"desktop-session"};
    std::shared_ptr<AppDelegate> delegate = AppDelegate::create(appServices(), std::to_string(server.port()));

    // The fixture server stands in for our own server: it holds the port.
    DesktopSession() : DesktopServices("local.lumen.tavosela.desktoptest") {
        delegate->localServer->adoptServerForTests(server.process());
    }
    ~DesktopSession() { delegate.reset(); }

    // What the pages reported so far.
    nlohmann::json reports() {
        auto response = testing::fetch(http, {server.origin() + "/__fixture/reports", 2s, true, {}});
        auto parsed = nlohmann::json::parse(response.body, nullptr, false);
        return parsed.is_array() ? parsed : nlohmann::json::array();
    }

    // Runs the application: `start` once it has launched, then `done` every
    // tenth of a second until it holds or `limit` passes; then terminates.
    void run(std::function<void()> start, std::function<bool()> done, std::chrono::milliseconds limit) {
        DesktopServices::run({Step{"", std::move(start), std::move(done)}}, limit);
    }
    // A 640 x 480 window in front whose web view, the delegate's own, loads
    // `url`: our fixture page unless another is given.
    void showPage(std::shared_ptr<Window>& window, std::shared_ptr<WebView>& view, std::string url = {}) {
        window = application.createWindow({0, 0, 640, 480});
        view = delegate->makeWebView();
        delegate->webView = view;
        window->setContentWebView(view);
        view->load({url.empty() ? server.origin() + "/__fixture/page" : url, true, 20s});
        window->makeKeyAndOrderFront();
    }
};

nlohmann::json reportOf(const nlohmann::json& reports, const std::string& kind) {
    for (const auto& report : reports)
        if (report.value("kind", "") == kind) return report["value"];
    return nullptr;
}

// Most of the 640 x 480 window: the page fills it with its block.
constexpr std::ptrdiff_t MinimumBlockPixels = 600 * 400;

std::ptrdiff_t blockPixels(const Screenshot& shot) {
    return std::count(shot.pixels.begin(), shot.pixels.end(), BlockColour);
}

std::size_t countFiles(const fs::path& folder) {
    std::size_t files = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) ++files;
    return files;
}

TEST(DesktopWebView, APageInARealWindowTalksToTheBridge) {
    DesktopSession session;
    ASSERT_TRUE(session.server.started());
    session.settings.set("TavoMacInterfaceLanguageV1", " DE ");
    testing::TempFolder scratch;
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> view;
    nlohmann::json reports = nlohmann::json::array();
    Screenshot shot;
    auto settled = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    session.run(
        [&] {
            session.clipboard.setPlainText(ClipboardText);
            session.showPage(window, view);
        },
        [&] {
            reports = session.reports();
            for (const char* kind : {"globals", "clipboard", "indexedDB", "frame"})
                if (reportOf(reports, kind).is_null()) return false;
            // Then a little longer, for a reply that must not come, and for
            // the block to reach the screen.
            if (!*settled) *settled = std::chrono::steady_clock::now();
            const auto waited = std::chrono::steady_clock::now() - **settled;
            if (waited < 600ms) return false;
            // A busy machine may draw late: look again until the block shows.
            shot = takeScreenshot(scratch / "screen.xwd");
            return blockPixels(shot) > MinimumBlockPixels || waited > 15s;
        },
        45s);
    SCOPED_TRACE(reports.dump());

    // The start-up globals, from the document-start scripts.
    const auto globals = reportOf(reports, "globals");
    ASSERT_TRUE(globals.is_object());
    EXPECT_EQ(globals["shell"], true);
    EXPECT_EQ(globals["enforce"], "function");
    EXPECT_EQ(globals["language"], "de");
    EXPECT_EQ(globals["engines"], nlohmann::json::array());
    EXPECT_NE(globals["rootClass"].get<std::string>().find("native-shell-root"), std::string::npos);
    const auto appInfo = globals["appInfo"];
    ASSERT_TRUE(appInfo.is_object());
    EXPECT_EQ(appInfo["platform"], "macOS");
    EXPECT_EQ(appInfo["architecture"], "arm64");
    EXPECT_EQ(appInfo["engineVersion"], "0.10.141");

    // The clipboard reply, through the bridge and back into the page.
    const auto clipboard = reportOf(reports, "clipboard");
    EXPECT_EQ(clipboard, (nlohmann::json{{"requestId", "page-1"}, {"ok", true}, {"text", ClipboardText}, {"error", ""}}));

    // The frame of another origin could post, but nothing answered it, and
    // the bridge said why it refused.
    EXPECT_EQ(reportOf(reports, "frame"), (nlohmann::json{{"posted", true}, {"error", ""}}));
    EXPECT_TRUE(reportOf(reports, "frame-reply").is_null());
    bool logged = false;
    for (const auto& line : session.log.lines())
        logged = logged || line.find("script message dropped: subframe of http://127.0.0.1:") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(session.delegate->requestTargets.count("from-frame"), 0u);

    // The record is on disk where the page is told IndexedDB lives.
    EXPECT_EQ(reportOf(reports, "indexedDB"), "stored");
    const fs::path databases = appInfo["databaseStoragePath"].get<std::string>();
    EXPECT_GT(countFiles(databases), 0u) << databases;

    // The page's block is on the screen.
    ASSERT_TRUE(shot.error.empty()) << shot.error;
    EXPECT_GT(blockPixels(shot), MinimumBlockPixels)
        << "pixels of the block's colour on a " << shot.width << "x" << shot.height << " screen";

    session.delegate->webView.reset();
    window.reset();
    view.reset();
}

// The page's top frame sent to a page of another origin that answers (the
// fixture's second listener, on another loopback port): by a script of the
// page itself and by a frame of it. Both are refused before anything of
// the other page runs, and our page stays on show; the page's own frame of
// that origin still loads.
TEST(DesktopWebView, TheTopFrameStaysOnOurPageWhateverSendsItElsewhere) {
    DesktopSession session;
    ASSERT_TRUE(session.server.started());
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> view;
    const std::string page = session.server.origin() + "/__fixture/page";
    const auto count = [&](const std::string& kind) {
        const auto reports = session.reports();
        return std::count_if(reports.begin(), reports.end(),
                             [&](const nlohmann::json& report) { return report.value("kind", "") == kind; });
    };
    // The other origin, from the page's own frame.
    const std::string foreign = "new URL(document.querySelector('iframe').src).origin + '/__fixture/frame'";
    struct Jump {
        const char* name;
        std::string script;
    };
    const Jump jumps[] = {
        {"the page's script", "location.href = " + foreign + " + '?by=page';"},
        {"a frame of the page",
         "const frame = document.createElement('iframe');"
         "frame.srcdoc = '<script>top.location = \"' + " + foreign + " + '?by=frame\";<' + '/script>';"
         "document.body.appendChild(frame);"},
    };
    std::vector<Step> steps = {{"our page and its frame loaded",
                                [&] {
                                    session.showPage(window, view, page);
                                },
                                [&] { return count("frame") == 1; }}};
    int round = 0;
    for (const auto& jump : jumps) {
        // The page says where it is 3 s after the jump: long enough for the
        // other page to load and report, were it let through. Neither jump
        // comes from the user, so neither may leave for the browser.
        steps.push_back({std::string(jump.name) + " sends the top frame away",
                         [&] {
                             // Later than a script the test runs counts as the
                             // user's doing: the page's own timer, 1.5 s on.
                             view->evaluateJavaScript("setTimeout(() => { " + jump.script +
                                                      " }, 1500);"
                                                      "setTimeout(() => report('still', location.href), 4500);");
                         },
                         [&, n = ++round] { return count("still") >= n; }});
    }
    EXPECT_EQ(session.DesktopServices::run(steps, 60s), "");
    const auto reports = session.reports();
    SCOPED_TRACE(reports.dump());
    // Only the page's own frame ran the other page; the page reported from
    // where it was, twice.
    EXPECT_EQ(count("frame"), 1);
    std::vector<nlohmann::json> still;
    for (const auto& report : reports)
        if (report.value("kind", "") == "still") still.push_back(report["value"]);
    EXPECT_EQ(still, (std::vector<nlohmann::json>{page, page}));
    EXPECT_EQ(view->url().value_or(""), page);
    std::size_t refused = 0;
    for (const auto& line : session.log.lines())
        if (line.find("navigation to http://127.0.0.1:") != std::string::npos &&
            line.find(" refused") != std::string::npos)
            ++refused;
    EXPECT_GE(refused, 2u);

    session.delegate->webView.reset();
    window.reset();
    view.reset();
}

// The page's script sends the top frame to another loopback origin (the
// fixture's second listener, whose page reports when it runs) and at once
// posts ten bodies of 1 MiB to its own server. Only the navigation is
// refused: every upload arrives whole and is answered, and the other page
// is never shown nor run. The engine's Navigation API, which tells the
// application that the top frame is leaving, stays out of the page's world.
TEST(DesktopWebView, ARefusedTopFrameNavigationLeavesThePagesOwnRequestsGoing) {
    DesktopSession session;
    ASSERT_TRUE(session.server.started());
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> view;
    const std::string page = session.server.origin() + "/__fixture/page";
    const auto count = [&](const std::string& kind) {
        const auto reports = session.reports();
        return std::count_if(reports.begin(), reports.end(),
                             [&](const nlohmann::json& report) { return report.value("kind", "") == kind; });
    };
    constexpr int Uploads = 10;
    // Later than a script the test runs counts as the user's doing: the
    // page's own timer, 1.5 s on.
    const std::string script =
        "report('navigation API', typeof window.navigation);"
        "setTimeout(() => {"
        "  location.href = new URL(document.querySelector('iframe').src).origin + '/__fixture/frame?by=page';"
        "  for (let n = 0; n < " + std::to_string(Uploads) + "; ++n)"
        "    fetch('/__fixture/upload?n=' + n, { method: 'POST', body: new Uint8Array(1 << 20) })"
        "      .then((answer) => report('upload-answered', answer.status),"
        "            (error) => report('upload-failed', String(error)));"
        "}, 1500);"
        "setTimeout(() => report('still', location.href), 6000);";
    const std::vector<Step> steps = {
        {"our page and its frame loaded", [&] { session.showPage(window, view, page); },
         [&] { return count("frame") == 1; }},
        {"the top frame sent away, the uploads sent and settled", [&] { view->evaluateJavaScript(script); },
         [&] { return count("still") == 1 && count("upload-answered") + count("upload-failed") == Uploads; }},
    };
    EXPECT_EQ(session.DesktopServices::run(steps, 60s), "");
    const auto reports = session.reports();
    std::set<std::string> arrived;
    std::vector<nlohmann::json> still;
    for (const auto& report : reports) {
        if (report.value("kind", "") == "upload" && report["value"].value("bytes", 0) == 1 << 20)
            arrived.insert(report["value"].value("n", ""));
        if (report.value("kind", "") == "still") still.push_back(report["value"]);
    }
    std::string uploads;
    for (const auto& report : reports)
        if (report.value("kind", "").rfind("upload", 0) == 0) uploads += report.dump() + "\n";
    SCOPED_TRACE(uploads);
    EXPECT_EQ(arrived.size(), static_cast<std::size_t>(Uploads));
    EXPECT_EQ(count("upload-answered"), Uploads);
    EXPECT_EQ(count("upload-failed"), 0);
    // Only the page's own frame ran the other page; ours stayed on show.
    EXPECT_EQ(count("frame"), 1);
    // The page's own world has no Navigation API (it is ours alone).
    EXPECT_EQ(reportOf(reports, "navigation API"), "undefined");
    EXPECT_EQ(still, std::vector<nlohmann::json>{page});
    EXPECT_EQ(view->url().value_or(""), page);

    session.delegate->webView.reset();
    window.reset();
    view.reset();
}

// Our server dies and another program takes its port at once. The page's
// own timer reloads it, and then asks the bridge for the clipboard: the
// reload never reaches the other program, the page stays ours, and the
// bridge does not answer while the port is not our server's.
TEST(DesktopWebView, AReloadInAGapNeverReachesAnotherProgramOnThePortNorDoesTheBridgeAnswer) {
    DesktopSession session;
    ASSERT_TRUE(session.server.started());
    session.clipboard.setPlainText(ClipboardText);
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> view;
    const std::string page = session.server.origin() + "/__fixture/page";
    std::unique_ptr<testing::Squatter> squatter;
    nlohmann::json seen; // what the page says of itself after the gap's reload
    std::vector<Step> steps = {
        // The page's own clipboard request is answered first: its reply,
        // late on a busy machine, would otherwise reach the receiver set
        // for the gap.
        {"our page loaded and its own request answered", [&] { session.showPage(window, view, page); },
         [&] {
             const auto reports = session.reports();
             return !reportOf(reports, "globals").is_null() && !reportOf(reports, "clipboard").is_null();
         }},
        {"the server killed, the port taken, the page reloaded",
         [&] {
             auto server = session.server.process();
             server->kill();
             server->waitUntilExit();
             squatter = std::make_unique<testing::Squatter>(session.server.port());
             // Later than a script the test runs counts as the user's doing:
             // the page's own timers.
             view->evaluateJavaScript(
                 "window.receiveNativeClipboardResult = (reply) => { window.gapReply = reply; };"
                 "setTimeout(() => location.reload(), 1500);"
                 "setTimeout(() => window.webkit.messageHandlers.nativeWindow.postMessage("
                 "{action: 'readClipboard', requestId: 'in-the-gap'}), 3000);");
             session.mainQueue.asyncAfter(5s, [&] {
                 view->evaluateJavaScript(
                     "JSON.stringify({href: location.href, receiver: typeof window.receiveNativeClipboardResult,"
                     " reply: window.gapReply || null})",
                     [&](const JavaScriptResult& result) {
                         seen = result.ok && result.value.is_string()
                                    ? nlohmann::json::parse(result.value.get<std::string>(), nullptr, false)
                                    : nlohmann::json{{"error", result.error}};
                     });
             });
         },
         [&] { return !seen.is_null(); }},
    };
    EXPECT_EQ(session.DesktopServices::run(steps, 60s), "");
    ASSERT_TRUE(squatter && squatter->listening()) << "is Node.js installed?";
    SCOPED_TRACE(seen.dump());
    // What the application logged, to tell after a failure what the web view went through.
    std::string logged;
    for (const auto& line : session.log.lines()) logged += line + "\n";
    SCOPED_TRACE(logged);
    EXPECT_EQ(seen.value("href", ""), page);
    EXPECT_EQ(seen.value("receiver", ""), "function"); // still our page, not a new one
    EXPECT_TRUE(seen.contains("reply") && seen["reply"].is_null());
    for (const auto& url : squatter->requests()) {
        EXPECT_EQ(url.find("/__fixture/page"), std::string::npos) << url;
        EXPECT_EQ(url.find("tavomacSession"), std::string::npos) << url;
    }
    bool navigationRefused = false, messageDropped = false;
    for (const auto& line : session.log.lines()) {
        navigationRefused = navigationRefused ||
                            line.find("navigation to " + session.server.origin() + " refused") != std::string::npos;
        messageDropped = messageDropped ||
                         line.find("script message dropped: top frame of " + session.server.origin()) !=
                             std::string::npos;
    }
    EXPECT_TRUE(navigationRefused);
    EXPECT_TRUE(messageDropped);

    session.delegate->webView.reset();
    window.reset();
    view.reset();
}

// The messages the desktop platform writes through GLib while a test runs.
struct GlibMessages {
    std::vector<std::string> lines;
    guint handler = g_log_set_handler(nullptr, G_LOG_LEVEL_MESSAGE, record, this);
    ~GlibMessages() { g_log_remove_handler(nullptr, handler); }
    static void record(const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<GlibMessages*>(self)->lines.emplace_back(message != nullptr ? message : "");
    }
};

// A message longer than the bound is dropped in the page's process, before
// it is sent, with a short line that does not carry it, and the page's next
// message is served.
TEST(DesktopWebView, AnOversizedMessageIsDroppedAndTheNextOneServed) {
    DesktopSession session;
    ASSERT_TRUE(session.server.started());
    GlibMessages messages;
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> view;
    const auto clipboardReplies = [&] {
        std::vector<std::string> ids;
        for (const auto& report : session.reports())
            if (report.value("kind", "") == "clipboard") ids.push_back(report["value"].value("requestId", ""));
        return ids;
    };
    std::vector<Step> steps = {
        {"our page loaded",
         [&] {
             session.showPage(window, view);
         },
         [&] { return clipboardReplies().size() == 1; }},
        {"an oversized message, then an ordinary one",
         [&] {
             view->evaluateJavaScript(
                 "const post = (body) => window.webkit.messageHandlers.nativeWindow.postMessage(body);"
                 "post({ action: 'readClipboard', requestId: 'oversized', padding: 'x'.repeat(192 * 1024 * 1024) });"
                 "post({ action: 'readClipboard', requestId: 'after' });");
         },
         [&] { return clipboardReplies().size() >= 2; }},
    };
    EXPECT_EQ(session.DesktopServices::run(steps, 120s), "");
    EXPECT_EQ(clipboardReplies(), (std::vector<std::string>{"page-1", "after"}));
    std::size_t dropped = 0;
    for (const auto& line : messages.lines) {
        if (line.find("script message dropped before it was sent: its body is larger than 192 MiB") !=
            std::string::npos)
            ++dropped;
        EXPECT_LT(line.size(), 200u);
    }
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(session.delegate->requestTargets.count("oversized"), 0u);

    session.delegate->webView.reset();
    window.reset();
    view.reset();
}

TEST(DesktopWebView, ALoadPastItsTimeLimitFails) {
    DesktopSession session;
    ASSERT_TRUE(session.server.started());
    auto recorder = std::make_shared<NavigationRecorder>();
    std::shared_ptr<WebView> view;
    const auto started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration failedAfter{};
    session.run(
        [&] {
            view = session.delegate->makeWebView();
            view->setNavigationDelegate(recorder);
            // The fixture answers this address after 5 s.
            view->load({session.server.origin() + "/__fixture/slow", false, 700ms});
        },
        [&] {
            if (recorder->failures.empty()) return false;
            if (failedAfter == std::chrono::steady_clock::duration{}) failedAfter = std::chrono::steady_clock::now() - started;
            // Long enough that a late finish or a second failure would show.
            return std::chrono::steady_clock::now() - started > failedAfter + 500ms;
        },
        10s);
    ASSERT_EQ(recorder->failures.size(), 1u);
    EXPECT_EQ(recorder->failures[0].first.code, -1001);
    EXPECT_TRUE(recorder->failures[0].second); // nothing had arrived: a provisional failure
    EXPECT_EQ(recorder->finished, 0);
    EXPECT_LT(failedAfter, 4s);
    view.reset();
}

// A real drag from a GTK drag source in the same window, moved by the X
// server's test extension, dropped on the web view: the page's own drop
// handling still gets the drop, and the application registers the archive.
TEST(DesktopWebView, ADropReachesThePageAndRegistersTheArchive) {
    DesktopSession session;
    ASSERT_TRUE(session.server.started());
    testing::TempFolder files;
    testing::writeText(files / "a.TVB", "archive");
    testing::writeText(files / "b.pgn", "[Event \"?\"]\n");
    GtkWindow* window = nullptr;
    GtkWidget* source = nullptr;
    std::shared_ptr<WebView> view;
    nlohmann::json reports = nlohmann::json::array();
    // The registry's answer, shared with the evaluation that asks for it: one
    // question at a time, and an answer that comes after the test has ended
    // still lands in live memory.
    auto registry = std::make_shared<std::optional<nlohmann::json>>();
    auto asking = std::make_shared<bool>(false);
    int step = 0;
    int fromX = 0, fromY = 0, toX = 0, toY = 0;
    constexpr int MotionSteps = 12;
    Display* display = nullptr;
    session.run(
        [&] {
            view = session.delegate->makeWebView();
            session.delegate->webView = view;
            window = GTK_WINDOW(gtk_window_new());
            gtk_window_set_default_size(window, 800, 400);
            GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
            source = gtk_label_new("drag");
            gtk_widget_set_size_request(source, 200, 400);
            GtkWidget* page = std::static_pointer_cast<DesktopWebView>(view)->widget();
            gtk_widget_set_hexpand(page, TRUE);
            gtk_box_append(GTK_BOX(box), source);
            gtk_box_append(GTK_BOX(box), page);
            gtk_window_set_child(window, box);
            GSList* list = nullptr;
            list = g_slist_append(list, g_file_new_for_path((files / "a.TVB").c_str()));
            list = g_slist_append(list, g_file_new_for_path((files / "b.pgn").c_str()));
            GdkContentProvider* content = gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list);
            g_slist_free_full(list, g_object_unref);
            GtkDragSource* drag = gtk_drag_source_new();
            gtk_drag_source_set_content(drag, content);
            gtk_drag_source_set_actions(drag, GDK_ACTION_COPY);
            g_object_unref(content);
            gtk_widget_add_controller(source, GTK_EVENT_CONTROLLER(drag));
            view->load({session.server.origin() + "/__fixture/page", true, 20s});
            gtk_window_present(window);
        },
        [&] {
            reports = session.reports();
            if (step == 0) {
                if (reportOf(reports, "globals").is_null()) return false;
                // Where the label and the page are on the screen.
                GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
                display = GDK_SURFACE_XDISPLAY(surface);
                int rootX = 0, rootY = 0;
                ::Window child = 0;
                XTranslateCoordinates(display, GDK_SURFACE_XID(surface), DefaultRootWindow(display), 0, 0, &rootX,
                                      &rootY, &child);
                double offsetX = 0, offsetY = 0;
                gtk_native_get_surface_transform(GTK_NATIVE(window), &offsetX, &offsetY);
                graphene_point_t label{}, page{};
                const graphene_point_t centre{100, 200};
                if (!gtk_widget_compute_point(source, GTK_WIDGET(window), &centre, &label)) return false;
                const graphene_point_t pageCentre{200, 200};
                if (!gtk_widget_compute_point(std::static_pointer_cast<DesktopWebView>(view)->widget(),
                                              GTK_WIDGET(window), &pageCentre, &page))
                    return false;
                fromX = rootX + static_cast<int>(offsetX + label.x);
                fromY = rootY + static_cast<int>(offsetY + label.y);
                toX = rootX + static_cast<int>(offsetX + page.x);
                toY = rootY + static_cast<int>(offsetY + page.y);
                XTestFakeMotionEvent(display, -1, fromX, fromY, 0);
                XTestFakeButtonEvent(display, 1, True, 0);
                XFlush(display);
                ++step;
                return false;
            }
            if (step <= MotionSteps) {
                XTestFakeMotionEvent(display, -1, fromX + (toX - fromX) * step / MotionSteps,
                                     fromY + (toY - fromY) * step / MotionSteps, 0);
                XFlush(display);
                ++step;
                return false;
            }
            if (step == MotionSteps + 1) {
                XTestFakeButtonEvent(display, 1, False, 0);
                XFlush(display);
                ++step;
                return false;
            }
            if (reportOf(reports, "drop").is_null()) return false;
            if (!registry->has_value()) {
                if (!*asking) {
                    *asking = true;
                    view->evaluateJavaScript("window.__TAVO_NATIVE_DROPPED_FILE_PATHS__ ?? null",
                                             [registry, asking](const JavaScriptResult& result) {
                                                 *asking = false;
                                                 if (result.ok && !result.value.is_null()) *registry = result.value;
                                             });
                }
                return false;
            }
            return true;
        },
        30s);
    SCOPED_TRACE(reports.dump());
    const auto drop = reportOf(reports, "drop");
    // The page's own drop handling ran and saw the files' drag (WebKit
    // keeps their addresses from the page).
    ASSERT_TRUE(drop.is_object()) << "the page saw no drop";
    EXPECT_NE(std::find(drop["types"].begin(), drop["types"].end(), "text/uri-list"), drop["types"].end());
    ASSERT_TRUE(registry->has_value()) << "nothing was registered";
    EXPECT_EQ(**registry, (nlohmann::json{{"a.TVB", (files / "a.TVB").string()}}));
    session.delegate->webView.reset();
    if (window != nullptr) gtk_window_destroy(window);
    view.reset();
}

// A file drag out of a web view: refused while the primary button is up;
// with the button held (pressed over the page through the X server's test
// extension) the drag starts with copies of the files under their names in
// a private folder, and its end is told once after the button is released.
TEST(DesktopFileDrag, StartsOnlyWithTheButtonDownAndEndsOnce) {
    DesktopSession session;
    ASSERT_TRUE(session.server.started());
    std::optional<DesktopFileDragService> service(std::in_place, session.mainQueue);
    DesktopFileDragService& drags = *service;
    testing::TempFolder files;
    testing::writeText(files / "Partie-1.pdf", "%PDF-1.4 partie");
    GtkWindow* window = nullptr;
    std::shared_ptr<WebView> view;
    nlohmann::json reports = nlohmann::json::array();
    int step = 0, ended = 0;
    bool refusedWhileUp = false, started = false;
    std::optional<DragPoint> location;
    std::vector<std::string> written;
    Display* display = nullptr;
    int pageX = 0, pageY = 0;
    auto item = [&] {
        return std::vector<FileDragItem>{{(files / "Partie-1.pdf").string(), "Partie.pdf", {}}};
    };
    PromisedFileWriter writer = [&written](const FileDragItem& source, const std::string& destination,
                                           std::function<void(const std::string&)> completion) {
        std::error_code ec;
        fs::copy_file(source.sourcePath, destination, ec);
        written.push_back(destination);
        completion(ec ? ec.message() : std::string());
    };
    session.run(
        [&] {
            view = session.delegate->makeWebView();
            session.delegate->webView = view;
            window = GTK_WINDOW(gtk_window_new());
            gtk_window_set_default_size(window, 640, 480);
            gtk_window_set_child(window, std::static_pointer_cast<DesktopWebView>(view)->widget());
            view->load({session.server.origin() + "/__fixture/page", true, 20s});
            gtk_window_present(window);
        },
        [&] {
            reports = session.reports();
            if (step == 0) {
                if (reportOf(reports, "globals").is_null()) return false;
                GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
                display = GDK_SURFACE_XDISPLAY(surface);
                int rootX = 0, rootY = 0;
                ::Window child = 0;
                XTranslateCoordinates(display, GDK_SURFACE_XID(surface), DefaultRootWindow(display), 0, 0, &rootX,
                                      &rootY, &child);
                double offsetX = 0, offsetY = 0;
                gtk_native_get_surface_transform(GTK_NATIVE(window), &offsetX, &offsetY);
                pageX = rootX + static_cast<int>(offsetX) + 200;
                pageY = rootY + static_cast<int>(offsetY) + 150;
                XTestFakeMotionEvent(display, -1, pageX, pageY, 0);
                XSync(display, False);
                refusedWhileUp = !drags.primaryButtonLocation(*view) &&
                                 !drags.beginFileDrag(*view, item(), writer, [&ended] { ++ended; });
                XTestFakeButtonEvent(display, 1, True, 0);
                XSync(display, False);
                ++step;
                return false;
            }
            if (step == 1) {
                location = drags.primaryButtonLocation(*view);
                if (!location) return false;
                started = drags.beginFileDrag(*view, item(), writer, [&ended] { ++ended; });
                ++step;
                return false;
            }
            if (step < 6) {
                XTestFakeMotionEvent(display, -1, pageX + 30 * step, pageY + 10 * step, 0);
                XSync(display, False);
                ++step;
                return false;
            }
            if (step == 6) {
                XTestFakeButtonEvent(display, 1, False, 0);
                XSync(display, False);
                ++step;
                return false;
            }
            return ended > 0;
        },
        30s);
    EXPECT_TRUE(refusedWhileUp);
    ASSERT_TRUE(location.has_value()) << "the button never read as down";
    EXPECT_NEAR(location->x, 200, 2);
    EXPECT_NEAR(location->y, 150, 2);
    EXPECT_TRUE(started);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(fs::path(written[0]).filename(), "Partie.pdf");
    EXPECT_TRUE(fs::path(written[0]).parent_path().filename().string().starts_with("tavomac-drag-"));
    EXPECT_EQ(testing::readText(written[0]), "%PDF-1.4 partie");
    EXPECT_EQ(ended, 1);
    session.delegate->webView.reset();
    if (window != nullptr) gtk_window_destroy(window);
    view.reset();
    // The copies stay a while for the destination; a quit before that
    // removes their folder all the same.
    const fs::path copies = fs::path(written.empty() ? "/nonexistent" : written[0]).parent_path();
    EXPECT_TRUE(fs::exists(copies));
    service.reset();
    EXPECT_FALSE(fs::exists(copies));
    std::error_code ec;
    fs::remove_all(copies, ec);
}

// Scripts evaluated in a loaded page; then WebKit's own context menu, opened
// with a real right click: the web view class takes its reload item out (a
// stock item: an action, no title).
TEST(DesktopWebView, ScriptsAndTheContextMenuWithoutItsReloadItem) {
    DesktopSession session;
    ASSERT_TRUE(session.server.started());
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> view;
    std::vector<std::string> offered, shown;
    bool clicked = false;
    int settledPolls = 0;
    std::vector<JavaScriptResult> results;
    auto actionsOf = [](WebKitContextMenu* menu) {
        std::vector<std::string> actions;
        GEnumClass* names = G_ENUM_CLASS(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
        for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
            auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
            if (webkit_context_menu_item_is_separator(item)) continue;
            GEnumValue* value = g_enum_get_value(names, webkit_context_menu_item_get_stock_action(item));
            actions.push_back(value != nullptr ? value->value_nick : "?");
        }
        g_type_class_unref(names);
        return actions;
    };
    struct Shown {
        std::function<void(WebKitContextMenu*)> seen;
    } after;
    after.seen = [&](WebKitContextMenu* menu) { shown = actionsOf(menu); };
    session.run(
        [&] {
            window = session.application.createWindow({0, 0, 640, 480});
            view = session.delegate->makeWebView();
            window->setContentWebView(view);
            auto* widget = std::static_pointer_cast<DesktopWebView>(view)->widget();
            // What the toolkit offers, as the web view class receives it.
            view->setContextMenuHandler([&offered](const std::vector<ContextMenuItem>& items) {
                for (const auto& item : items)
                    if (!item.separator) offered.push_back(item.action);
                return contextMenuForItems(items);
            });
            // What WebKit is about to show, once the class has pruned it.
            g_signal_connect_after(widget, "context-menu",
                                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*,
                                                  gpointer data) -> gboolean {
                                       static_cast<Shown*>(data)->seen(menu);
                                       return TRUE; // nothing needs to show in the test
                                   }),
                                   &after);
            view->load({session.server.origin() + "/", true, 20s});
            window->makeKeyAndOrderFront();
        },
        [&] {
            // Done once the menu was shown and the three scripts answered.
            if (!shown.empty() && results.size() >= 3) return true;
            if (clicked || !view->url()) return false;
            auto* webView = WEBKIT_WEB_VIEW(std::static_pointer_cast<DesktopWebView>(view)->widget());
            if (webkit_web_view_is_loading(webView) || !gtk_widget_get_mapped(GTK_WIDGET(webView))) return false;
            if (settledPolls++ == 0) {
                // Scripts in the loaded page: a value, an error, an awaited
                // function with its arguments, each as JSON.
                view->evaluateJavaScript("({sum: 1 + 1, list: [true, null, 'é']})",
                                         [&](const JavaScriptResult& r) { results.push_back(r); });
                view->evaluateJavaScript("throw new Error('boom')",
                                         [&](const JavaScriptResult& r) { results.push_back(r); });
                view->callAsyncJavaScript("return await new Promise((done) => setTimeout(() => done(move + ' ' + n * 2), 10));",
                                          {{"move", "e4"}, {"n", 21}},
                                          [&](const JavaScriptResult& r) { results.push_back(r); });
            }
            // Once loaded, WebKit offers reload instead of stop.
            if (settledPolls < 5) return false;
            auto* native = gtk_widget_get_native(GTK_WIDGET(webView));
            GdkSurface* surface = gtk_native_get_surface(native);
            Display* display = GDK_SURFACE_XDISPLAY(surface);
            int rootX = 0, rootY = 0;
            ::Window child = 0;
            XTranslateCoordinates(display, GDK_SURFACE_XID(surface), DefaultRootWindow(display), 0, 0, &rootX, &rootY,
                                  &child);
            double offsetX = 0, offsetY = 0;
            gtk_native_get_surface_transform(native, &offsetX, &offsetY);
            XTestFakeMotionEvent(display, -1, rootX + static_cast<int>(offsetX) + 200,
                                 rootY + static_cast<int>(offsetY) + 200, 0);
            XTestFakeButtonEvent(display, 3, True, 0);
            XTestFakeButtonEvent(display, 3, False, 0);
            XFlush(display);
            clicked = true;
            return false;
        },
        20s);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].value, (nlohmann::json{{"sum", 2}, {"list", {true, nullptr, "é"}}}));
    EXPECT_FALSE(results[1].ok);
    EXPECT_NE(results[1].error.find("boom"), std::string::npos) << results[1].error;
    EXPECT_TRUE(results[2].ok) << results[2].error;
    EXPECT_EQ(results[2].value, "e4 42");
    // The page's menu offers the reload item; what is shown has none.
    EXPECT_NE(std::find(offered.begin(), offered.end(), "reload"), offered.end()) << ::testing::PrintToString(offered);
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "reload"), shown.end()) << ::testing::PrintToString(shown);
    window.reset();
    view.reset();
}

TEST(GlibMainQueue, LaterFirstInFirstOutAcrossThreadsAndAfterDelays) {
    GlibMainQueue queue;
    std::vector<std::string> ran;
    bool insidePost = true;
    queue.async([&] { ran.push_back(insidePost ? "inside" : "main 1"); });
    insidePost = false; // work never runs inside the posting call
    EXPECT_TRUE(ran.empty());
    // Delays long enough that the immediate work, a thread start included,
    // has run before them even on a loaded machine.
    queue.asyncAfter(900ms, [&] { ran.push_back("after 900 ms"); });
    queue.asyncAfter(400ms, [&] { ran.push_back("after 400 ms"); });
    std::thread other([&] {
        EXPECT_FALSE(queue.isMainThread());
        for (int i = 0; i < 3; ++i) queue.async([&, i] { ran.push_back("thread " + std::to_string(i)); });
    });
    other.join();
    queue.async([&] {
        ran.push_back("main 2");
        queue.async([&] { ran.push_back("posted by main 2"); });
    });
    EXPECT_TRUE(queue.isMainThread());
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ran.size() < 8 && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(ran, (std::vector<std::string>{"main 1", "thread 0", "thread 1", "thread 2", "main 2", "posted by main 2",
                                             "after 400 ms", "after 900 ms"}));
    // Delayed work still waiting when the queue goes is dropped, not run.
    queue.asyncAfter(10s, [&] { ran.push_back("never"); });
}

struct RecordingWindowDelegate final : WindowDelegate {
    bool allowClose = false;
    std::vector<std::string> events;
    bool windowShouldClose(Window&) override {
        events.push_back("should close");
        return allowClose;
    }
    void windowWillClose(Window&) override { events.push_back("will close"); }
    void windowDidEnterFullScreen(Window&) override { events.push_back("entered full screen"); }
    void windowDidExitFullScreen(Window&) override { events.push_back("exited full screen"); }
};

struct TerminationDelegate final : ApplicationDelegate {
    std::function<void()> launched;
    bool terminateAfterLastWindow = true;
    int asked = 0;
    bool willTerminate = false;
    void applicationDidFinishLaunching() override { launched(); }
    bool applicationShouldTerminateAfterLastWindowClosed() override { return terminateAfterLastWindow; }
    TerminateReply applicationShouldTerminate() override {
        ++asked;
        return TerminateReply::Now;
    }
    void applicationWillTerminate() override { willTerminate = true; }
};

TEST(DesktopWindow, ClosingFadesFramesAndTheLastWindow) {
    GlibMainQueue queue;
    InMemorySettingsStore frames;
    DesktopApplication application(queue, {"local.lumen.tavosela.windowtest", &frames, false});
    auto lifecycle = std::make_shared<TerminationDelegate>();
    auto delegate = std::make_shared<RecordingWindowDelegate>();
    std::shared_ptr<Window> main, splash;
    int fades = 0;
    lifecycle->launched = [&] {
        splash = application.createWindow({0, 0, 300, 200});
        splash->setCountsAsApplicationWindow(false);
        splash->makeKeyAndOrderFront();
        main = application.createWindow({100, 100, 500, 400});
        main->setDelegate(delegate);
        main->setFrameAutosaveName("TavoselaMainWindow");
        main->makeKeyAndOrderFront();
        EXPECT_TRUE(main->isVisible());
        // A fade superseded by another still completes; the newer one sets the value.
        main->animateAlphaValue(0.0, 0.2, [&] { ++fades; });
        main->animateAlphaValue(1.0, 0.1, [&] { ++fades; });
        main->toggleFullScreen();
        main->toggleFullScreen();
        queue.asyncAfter(400ms, [&] {
            EXPECT_EQ(fades, 2);
            EXPECT_DOUBLE_EQ(main->alphaValue(), 1.0);
            main->setFrame({50, 60, 520, 410});
            main->performClose(); // refused by the delegate
            EXPECT_FALSE(main->isClosed());
            delegate->allowClose = true;
            main->performClose();
            EXPECT_TRUE(main->isClosed());
            EXPECT_FALSE(main->isVisible());
            // The splash is still up, but it does not keep the application.
        });
    };
    application.setDelegate(lifecycle);
    // A bound on the whole scenario, should the last-window rule not fire.
    queue.asyncAfter(10s, [&] { application.terminate(); });
    application.run();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"entered full screen", "exited full screen", "should close",
                                                          "should close", "will close"}));
    EXPECT_EQ(lifecycle->asked, 1);
    EXPECT_TRUE(lifecycle->willTerminate);
    const auto saved = frames.string("NSWindow Frame TavoselaMainWindow");
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->starts_with("50 60 ")) << *saved;
    EXPECT_GT(main->screenVisibleFrame().width, 0);
    main.reset();
    splash.reset();
}

TEST(DesktopApplication, SigtermIsATerminationRequest) {
    GlibMainQueue queue;
    DesktopApplication application(queue, {"local.lumen.tavosela.signaltest", nullptr, false});
    auto lifecycle = std::make_shared<TerminationDelegate>();
    lifecycle->launched = [&] { ::kill(::getpid(), SIGTERM); };
    application.setDelegate(lifecycle);
    queue.asyncAfter(10s, [&] { application.terminate(); });
    const auto started = std::chrono::steady_clock::now();
    application.run();
    EXPECT_TRUE(lifecycle->willTerminate);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

// A closed terminal, an interrupt or a polite kill while a blocking alert
// waits for its answer: the alert goes, unanswered, and the application
// terminates. An alert still up after 20 s is answered by the test, so that
// a failure does not hang.
TEST(DesktopApplication, ATerminationSignalEndsABlockingAlert) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        GlibMainQueue queue;
        DesktopDialogs dialogs(queue);
        DesktopApplication application(queue, {"local.lumen.tavosela.alertsignaltest", nullptr, false});
        auto lifecycle = std::make_shared<TerminationDelegate>();
        std::optional<AlertResponse> answer;
        bool answeredByTheTest = false;
        lifecycle->launched = [&] {
            queue.asyncAfter(500ms, [signal] { ::kill(::getpid(), signal); });
            queue.asyncAfter(20s, [&] { answeredByTheTest = testing::answerShownDialogs(); });
            AlertSpec alert;
            alert.messageText = "TavoSela";
            alert.informativeText = "Le serveur interne ne répond pas.";
            answer = dialogs.runModalAlert(alert);
        };
        application.setDelegate(lifecycle);
        queue.asyncAfter(30s, [&] { application.terminate(); });
        application.run();
        EXPECT_FALSE(answeredByTheTest);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->button, -1);
        EXPECT_TRUE(lifecycle->willTerminate);
    }
}

TEST(DesktopDialogs, TheBlockingAlertRunsANestedLoopAndReadsItsControls) {
    GlibMainQueue queue;
    DesktopDialogs dialogs(queue);
    AlertSpec alert;
    alert.messageText = "Couleur de l'onglet";
    alert.buttons = {"OK", "Annuler"};
    AlertAccessory field;
    field.text = "Partie";
    AlertAccessory box;
    box.kind = AlertAccessory::Kind::CheckBox;
    box.text = "Toujours";
    alert.accessories = {field, box};
    // Answers the dialog from the main loop that the alert itself runs.
    queue.asyncAfter(200ms, [] {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
            if (GTK_IS_DIALOG(window) && gtk_widget_get_visible(window)) {
                GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window));
                for (GtkWidget* child = gtk_widget_get_first_child(area); child; child = gtk_widget_get_next_sibling(child)) {
                    if (GTK_IS_ENTRY(child)) gtk_editable_set_text(GTK_EDITABLE(child), "Finale");
                    if (GTK_IS_CHECK_BUTTON(child)) gtk_check_button_set_active(GTK_CHECK_BUTTON(child), TRUE);
                }
                gtk_dialog_response(GTK_DIALOG(window), 1);
            }
            g_object_unref(window);
        }
    });
    const AlertResponse answer = dialogs.runModalAlert(alert);
    EXPECT_EQ(answer.button, 1);
    ASSERT_EQ(answer.accessories.size(), 2u);
    EXPECT_EQ(answer.accessories[0].text, "Finale");
    EXPECT_TRUE(answer.accessories[1].checked);
}

std::string pathOfUri(const std::string& uri) {
    GFile* file = g_file_new_for_uri(uri.c_str());
    char* path = g_file_get_path(file);
    std::string text = path != nullptr ? path : "";
    g_free(path);
    g_object_unref(file);
    return text;
}

// A file manager of our own on the test's private session bus: it records
// the items that ShowItems is asked to show.
struct FakeFileManager {
    GDBusConnection* connection = nullptr;
    guint registration = 0;
    std::vector<std::string> shown;

    static void onCall(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto& self = *static_cast<FakeFileManager*>(data);
        if (std::string(method) == "ShowItems") {
            GVariantIter* uris = nullptr;
            const char* startup = nullptr;
            g_variant_get(parameters, "(as&s)", &uris, &startup);
            const char* uri = nullptr;
            while (g_variant_iter_next(uris, "&s", &uri)) self.shown.emplace_back(uri);
            g_variant_iter_free(uris);
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }

    bool start() {
        char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (address == nullptr) return false;
        connection = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        g_free(address);
        if (connection == nullptr) return false;
        static const char* Xml =
            "<node><interface name='org.freedesktop.FileManager1'>"
            "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
            "</interface></node>";
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(Xml, nullptr);
        static const GDBusInterfaceVTable VTable = {onCall, nullptr, nullptr, {}};
        registration = g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1",
                                                         node->interfaces[0], &VTable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* owned = g_dbus_connection_call_sync(
            connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.FileManager1", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
            G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
        if (owned == nullptr) return false;
        guint32 reply = 0;
        g_variant_get(owned, "(u)", &reply);
        g_variant_unref(owned);
        return registration != 0 && reply == 1; // primary owner
    }

    ~FakeFileManager() {
        if (connection == nullptr) return;
        if (registration != 0) g_dbus_connection_unregister_object(connection, registration);
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }
};

TEST(DesktopOpener, RevealAsksTheFileManagerOverDBusWithTheItemsUri) {
    FakeFileManager fileManager;
    ASSERT_TRUE(fileManager.start()) << "the desktop tests run in a private D-Bus session";
    testing::TempFolder folder;
    // Blanks and letters outside ASCII travel escaped in the URI, never through a shell.
    const auto item = folder / "moteur d'échecs; $(true)";
    testing::writeText(item, "x");
    DesktopOpener opener;
    opener.revealInFileManager(item.string());
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (fileManager.shown.empty() && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE), std::this_thread::sleep_for(1ms);
    ASSERT_EQ(fileManager.shown.size(), 1u);
    EXPECT_EQ(pathOfUri(fileManager.shown[0]), item.string());
    EXPECT_EQ(fileManager.shown[0].rfind("file:///", 0), 0u);
}

// A folder viewer of our own as the default application for folders in the
// test's home: it writes the address it was given to a file.
struct FakeFolderViewer {
    fs::path record;

    FakeFolderViewer() {
        const fs::path data = userDataFolder().value();
        const fs::path config = userConfigFolder().value();
        record = data / "folder-viewer-record";
        const fs::path script = data / "folder-viewer.sh";
        testing::writeText(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + record.string() + ".tmp' && mv '" +
                                       record.string() + ".tmp' '" + record.string() + "'\n");
        fs::permissions(script, fs::perms::owner_all);
        testing::writeText(data / "applications" / "tavomac-test-folder-viewer.desktop",
                           "[Desktop Entry]\nType=Application\nName=Folder viewer\nExec=" + script.string() +
                               " %u\nMimeType=inode/directory;\nNoDisplay=true\n");
        testing::writeText(config / "mimeapps.list",
                           "[Default Applications]\ninode/directory=tavomac-test-folder-viewer.desktop\n");
    }

    // The folder the viewer was launched with (GIO hands a local file's
    // path), waiting up to 5 s for it.
    std::string launchedWith() {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
            std::this_thread::sleep_for(10ms);
        }
        if (!fs::exists(record)) return {};
        auto text = testing::readText(record);
        fs::remove(record);
        return text;
    }
};

TEST(DesktopOpener, FoldersOpenWithTheDefaultApplicationAndRevealFallsBackToTheFolder) {
    FakeFolderViewer viewer;
    testing::TempFolder folder;
    const auto inner = folder / "Auto-tests é";
    fs::create_directories(inner);
    DesktopOpener opener;
    EXPECT_TRUE(opener.openWithDefaultApplication(inner.string()));
    EXPECT_EQ(viewer.launchedWith(), inner.string());
    // No file manager on the bus: the item's folder is opened instead.
    testing::writeText(inner / "engine", "x");
    opener.revealInFileManager((inner / "engine").string());
    EXPECT_EQ(viewer.launchedWith(), inner.string());
}

// ---- The installed program, end to end -------------------------------------------

// The page of the installed program's test: cloaked at first, it reports its
// globals, the board orientation and a clipboard reply, then shows itself.
// At quit its save function switches the active tab to "basesView" once the
// server has its report, so the stored view proves that the application
// waited for it.
constexpr const char* InstalledPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>TavoSela fixture</title>
<style>html, body { margin: 0; height: 100%; } #block { position: fixed; inset: 0; background: #12c45a; }</style>
</head><body class="startup-cloaked"><div class="tab active" data-view="playView"></div><div id="block"></div>
<script>
const report = (kind, value) => fetch('/__fixture/report', { method: 'POST', body: JSON.stringify({ kind, value }) });
window.receiveNativeBoardOrientation = (value) => report('orientation', value);
window.receiveNativeClipboardResult = (reply) => report('clipboard', reply);
window.persistUiBeforeNativeTermination = async (message) => {
  await report('persist', message);
  document.querySelector('.tab.active').setAttribute('data-view', 'basesView');
};
report('globals', {
  shell: window.__TAVO_NATIVE_SHELL__ === true,
  appInfo: window.__TAVO_NATIVE_APP_INFO__ ?? null,
  engines: window.__TAVO_NATIVE_APPROVED_ENGINES__ ?? null,
});
window.webkit.messageHandlers.nativeWindow.postMessage({ action: 'readClipboard', requestId: 'installed-1' });
setTimeout(() => {
  document.body.classList.remove('startup-cloaked');
  report('uncloaked', { nativeShell: document.body.classList.contains('native-shell') });
}, 1200);
</script></body></html>
)HTML";

// The splash image's colour, which must be gone once the page is revealed.
constexpr std::uint32_t SplashColour = 0xd02090;

void writeSplashImage(const fs::path& file) {
    fs::create_directories(file.parent_path());
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 40);
    gdk_pixbuf_fill(pixbuf, (SplashColour << 8) | 0xff);
    GError* error = nullptr;
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr)) << (error ? error->message : "");
    g_object_unref(pixbuf);
}

std::ptrdiff_t pixelsOf(const Screenshot& shot, std::uint32_t colour) {
    return std::count(shot.pixels.begin(), shot.pixels.end(), colour);
}

// A process that is gone, or has ended and waits to be reaped.
bool processGone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(TavoMacInstalled, StartsItsServerRevealsThePageAndSavesItAtSigterm) {
    testing::TempFolder folder;
    const fs::path prefix = folder / "prefix";
    auto install = testing::runProgram(TAVOMAC_CMAKE_COMMAND,
                                       {"--install", TAVOMAC_BUILD_DIR, "--prefix", prefix.string(), "--component",
                                        "TavoMac"});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ASSERT_TRUE(fs::exists(prefix / "bin" / "TavoMac"));
    const auto info = nlohmann::json::parse(testing::readText(prefix / "Resources" / "Info.json"), nullptr, false);
    ASSERT_TRUE(info.is_object());
    EXPECT_EQ(info.value("CFBundleIdentifier", ""), "local.lumen.tavosela");

    // The resource folder packaging would add: the fixture server, the page
    // and a splash image.
    const fs::path resources = prefix / "Resources" / "app";
    fs::create_directories(resources);
    fs::copy_file(testing::fixturesFolder() / "local_server" / "lichess-local-server.mjs",
                  resources / "lichess-local-server.mjs");
    testing::writeText(resources / "orrin-chess-course-zentro.html", InstalledPage);
    writeSplashImage(resources / "assets" / "tavosela-startup-splash.png");

    // The program's own home and settings, and the port of this test.
    const fs::path home = folder / "home";
    const fs::path settingsFile = home / "config" / "TavoMac" / "user-defaults.json";
    testing::writeText(settingsFile, R"({"TavoselaMainBoardFlipped": true})");
    const int port = testing::freeLoopbackPort();
    auto environment = currentEnvironment();
    environment["HOME"] = home.string();
    environment["XDG_CONFIG_HOME"] = (home / "config").string();
    environment["XDG_DATA_HOME"] = (home / "data").string();
    environment["XDG_CACHE_HOME"] = (home / "cache").string();
    environment["TAVOMAC_TEST_PORT"] = std::to_string(port);

    auto output = std::make_shared<std::string>();
    auto outputLock = std::make_shared<std::mutex>();
    ProcessHandlers handlers;
    handlers.onStandardOutput = [output, outputLock](std::string_view chunk) {
        std::lock_guard lock(*outputLock);
        output->append(chunk);
    };
    ProcessSpec spec;
    spec.executable = (prefix / "bin" / "TavoMac").string();
    spec.environment = environment;
    spec.standardInput = StreamMode::Null;
    spec.standardOutput = StreamMode::Pipe;
    spec.mergeStandardErrorIntoOutput = true;
    spec.endWithParent = true;
    DesktopClipboard clipboard;
    clipboard.setPlainText(ClipboardText);
    PosixProcessLauncher launcher;
    std::string error;
    auto app = launcher.launch(spec, handlers, &error);
    ASSERT_TRUE(app) << error;
    auto programOutput = [&] {
        std::lock_guard lock(*outputLock);
        return *output;
    };

    CurlHttpClient http;
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    auto reports = [&] {
        auto response = testing::fetch(http, {origin + "/__fixture/reports", 2s, true, {}});
        auto parsed = nlohmann::json::parse(response.body, nullptr, false);
        return parsed.is_array() ? parsed : nlohmann::json::array();
    };
    // This process owns the clipboard: it answers TavoMac's read while it waits.
    auto serveFor = [](std::chrono::milliseconds period) {
        const auto end = std::chrono::steady_clock::now() + period;
        while (std::chrono::steady_clock::now() < end) {
            while (g_main_context_iteration(nullptr, FALSE)) {}
            std::this_thread::sleep_for(10ms);
        }
    };
    auto waitFor = [&](const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline || !app->isRunning()) return false;
            serveFor(100ms);
        }
        return true;
    };

    // The server is started and the page loads behind the splash.
    nlohmann::json seen = nlohmann::json::array();
    ASSERT_TRUE(waitFor(
        [&] {
            seen = reports();
            return !reportOf(seen, "globals").is_null();
        },
        60s))
        << programOutput();
    testing::TempFolder shots;
    Screenshot early;
    const bool splashSeen = waitFor(
        [&] {
            early = takeScreenshot(shots / "early.xwd");
            return pixelsOf(early, SplashColour) > 100 * 100;
        },
        1s);
    EXPECT_TRUE(splashSeen) << early.error << programOutput();

    ASSERT_TRUE(waitFor(
        [&] {
            seen = reports();
            for (const char* kind : {"orientation", "clipboard", "uncloaked"})
                if (reportOf(seen, kind).is_null()) return false;
            return true;
        },
        20s))
        << seen.dump() << "\n" << programOutput();
    const auto globals = reportOf(seen, "globals");
    EXPECT_EQ(globals["shell"], true);
    EXPECT_EQ(globals["appInfo"]["resourcePath"], (prefix / "Resources").string());
    EXPECT_EQ(globals["appInfo"]["version"], info["CFBundleShortVersionString"]);
    EXPECT_EQ(globals["engines"], nlohmann::json::array());
    EXPECT_EQ(reportOf(seen, "orientation"), (nlohmann::json{{"value", true}}));
    EXPECT_EQ(reportOf(seen, "clipboard")["requestId"], "installed-1");
    EXPECT_EQ(reportOf(seen, "clipboard")["ok"], true);
    EXPECT_EQ(reportOf(seen, "clipboard")["text"], ClipboardText);
    EXPECT_EQ(reportOf(seen, "uncloaked")["nativeShell"], true);

    // Revealed: after the crossfade the page's block fills the screen and
    // the splash has gone. A loaded machine paints late: look again until
    // the page shows or a generous limit passes.
    Screenshot shot;
    const auto revealLimit = std::chrono::steady_clock::now() + 30s;
    do {
        serveFor(500ms);
        shot = takeScreenshot(shots / "revealed.xwd");
        ASSERT_TRUE(shot.error.empty()) << shot.error;
    } while ((pixelsOf(shot, BlockColour) <= shot.width * shot.height / 2 || pixelsOf(shot, SplashColour) != 0) &&
             std::chrono::steady_clock::now() < revealLimit);
    EXPECT_GT(pixelsOf(shot, BlockColour), shot.width * shot.height / 2);
    EXPECT_EQ(pixelsOf(shot, SplashColour), 0);

    // The server's process, to see it go.
    const auto serverInfo = nlohmann::json::parse(testing::fetch(http, {origin + "/__fixture/info", 2s, true, {}}).body,
                                                  nullptr, false);
    ASSERT_TRUE(serverInfo.is_object());
    const int serverPid = serverInfo.value("pid", 0);
    ASSERT_GT(serverPid, 0);

    // SIGTERM: the page saves, the view is stored, the server ends, and so
    // does the program, successfully.
    // The page's save, the server's end and the web processes' teardown take
    // a while on a loaded machine: a generous limit only catches a hang.
    ::kill(app->processIdentifier(), SIGTERM);
    const auto quitDeadline = std::chrono::steady_clock::now() + 60s;
    while (app->isRunning() && std::chrono::steady_clock::now() < quitDeadline) std::this_thread::sleep_for(50ms);
    if (app->isRunning()) {
        ADD_FAILURE() << "TavoMac did not end after SIGTERM\n" << programOutput();
        app->kill();
    }
    app->waitUntilExit();
    EXPECT_EQ(app->terminationReason(), TerminationReason::Exit) << programOutput();
    EXPECT_EQ(app->terminationStatus(), 0) << programOutput();
    const auto settings = nlohmann::json::parse(testing::readText(settingsFile), nullptr, false);
    ASSERT_TRUE(settings.is_object()) << testing::readText(settingsFile);
    EXPECT_EQ(settings.value("TavoselaStartupWorkspaceView", ""), "basesView") << settings.dump();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!processGone(serverPid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(processGone(serverPid));
}

// Another program holds the port when TavoMac starts: the start ends in
// the alert, and the program ends with a failure status whoever answers the
// alert (here a polite kill, which ends a blocking alert unanswered).
TEST(TavoMacInstalled, APortTakenByAnotherProgramEndsTheStartWithAFailureStatus) {
    testing::InstalledTavoMac installed;
    ASSERT_EQ(installed.install("<!doctype html>\n"), "");
    testing::Squatter squatter(installed.port);
    ASSERT_TRUE(squatter.listening()) << "is Node.js installed?";
    ASSERT_TRUE(installed.launch());
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (installed.programOutput().find("is already in use") == std::string::npos &&
           installed.app->isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_NE(installed.programOutput().find("local server port " + std::to_string(installed.port) +
                                             " is already in use"),
              std::string::npos)
        << installed.programOutput();
    std::this_thread::sleep_for(2s); // the alert is up
    const int status = installed.stop();
    EXPECT_EQ(installed.app->terminationReason(), TerminationReason::Exit) << installed.programOutput();
    EXPECT_EQ(status, 1) << installed.programOutput();
    for (const auto& url : squatter.requests()) EXPECT_EQ(url.find("tavomacSession"), std::string::npos) << url;
}

} // namespace
} // namespace tavomac::platform

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Before the first web view: the network session keeps its data in the
    // data folder of this home, for the whole process.
    static tavomac::testing::IsolatedHome home;
    std::string error;
    if (!tavomac::platform::openDesktopDisplay(error)) {
        std::cerr << "desktop tests: " << error << "\n";
        return 1;
    }
    return RUN_ALL_TESTS();
}
