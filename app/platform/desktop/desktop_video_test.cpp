// The video window for real: clips made by GStreamer's own test source
// (WebM with VP8 and Ogg with Theora, without sound), played by GtkVideo
// over GtkMediaFile in the application's video window on the X server, from
// a file and from the Node.js fixture server on the loopback interface; and
// the auxiliary windows, the video window among them, closed as a user
// closes them.
#include "app/base/settings_keys.h"
#include "app/platform/desktop/desktop_platform.h"
#include "app/platform/desktop/desktop_video.h"
#include "app/platform/desktop/gtk_widgets.h"

#include "app/platform/bundle_info.h"
#include "app/platform/clock.h"
#include "app/platform/curl_http_client.h"
#include "app/platform/log.h"
#include "app/platform/process.h"
#include "app/platform/secret_store.h"
#include "app/platform/secure_random.h"
#include "app/platform/settings_store.h"
#include "app/platform/url.h"
#include "app/platform/window_frames.h"
#include "app/shell/app_delegate.h"
#include "app/tests/desktop_shell.h"
#include "app/tests/fixture_server.h"
#include "app/tests/screenshot.h"
#include "app/tests/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tavomac::platform {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Ten seconds of the colour-bar test pattern, 320 x 240 at 30 frames a
// second, in the given container and video format.
bool makeClip(const fs::path& file, const std::vector<std::string>& encoder) {
    std::vector<std::string> pipeline = {"-q", "videotestsrc", "num-buffers=300", "pattern=smpte", "!",
                                         "video/x-raw,width=320,height=240,framerate=30/1", "!"};
    pipeline.insert(pipeline.end(), encoder.begin(), encoder.end());
    pipeline.insert(pipeline.end(), {"!", "filesink", "location=" + file.string()});
    auto run = testing::runProgram("/usr/bin/gst-launch-1.0", pipeline);
    return run.status == 0 && fs::file_size(file) > 1000;
}

// The fixture server, serving the clips of `folder`.
struct ClipServer final : testing::FixtureServer {
    explicit ClipServer(const fs::path& folder)
        : FixtureServer("local_server/lichess-local-server.mjs",
                        {{"TAVOMAC_LOCAL_SESSION_TOKEN", "clips"}, {"TAVOMAC_FIXTURE_FILES", folder.string()}},
                        "/__tavomac_health?tavomacSession=clips") {}
};

// The pixels of the screen near one colour of the pattern's bars (the
// codec moves colours a little).
struct Bars {
    std::ptrdiff_t yellow = 0, cyan = 0, magenta = 0;
};

Bars barsOnScreen(const fs::path& dump) {
    Bars bars;
    const Screenshot shot = takeScreenshot(dump);
    for (std::uint32_t pixel : shot.pixels) {
        const int r = static_cast<int>(pixel >> 16), g = static_cast<int>((pixel >> 8) & 0xFF),
                  b = static_cast<int>(pixel & 0xFF);
        const bool high[] = {r > 140, g > 140, b > 140};
        const bool low[] = {r < 90, g < 90, b < 90};
        if (high[0] && high[1] && low[2]) ++bars.yellow;
        if (low[0] && high[1] && high[2]) ++bars.cyan;
        if (high[0] && low[1] && high[2]) ++bars.magenta;
    }
    return bars;
}

TEST(DesktopVideo, TheVideoWindowPlaysFilesAndLinks) {
    testing::TempFolder folder;
    const fs::path webm = folder / "clip.webm";
    const fs::path ogv = folder / "clip.ogv";
    ASSERT_TRUE(makeClip(webm, {"vp8enc", "deadline=1", "!", "webmmux"}));
    ASSERT_TRUE(makeClip(ogv, {"theoraenc", "!", "oggmux"}));
    ClipServer server(folder.path());
    ASSERT_TRUE(server.started());

    DesktopShell session;
    auto& delegate = *session.delegate;
    WindowRef firstWindow;
    std::shared_ptr<VideoPlayer> firstPlayer;
    std::int64_t seen = 0;
    Bars bars;
    // Playing, and the position moving on.
    auto advancing = [&] {
        const auto state = session.videoState();
        if (!state.error.empty()) ADD_FAILURE() << state.error;
        if (!state.playing || state.timestampMicros <= seen + 300000) return false;
        return seen > 0 || (seen = state.timestampMicros, false);
    };
    auto playing = [&](const std::string& url) {
        return [&, url] {
            seen = 0;
            EXPECT_TRUE(delegate.showVideoPlayerWindow(url)) << url;
        };
    };
    std::vector<Step> steps = {
        {"a WebM file plays", playing(fileURLForPath(webm.string())), advancing},
        {"the test pattern is on the screen",
         [&] {
             firstWindow = delegate.videoPlayerWindow;
             firstPlayer = delegate.videoPlayer;
             EXPECT_EQ(firstWindow->title(), "clip.webm");
         },
         [&] {
             // The bars of the scaled pattern: each about a seventh of the
             // 960 x 580 window's width and two thirds of its height.
             bars = barsOnScreen(folder / "screen.xwd");
             return bars.yellow > 20000 && bars.cyan > 20000 && bars.magenta > 20000;
         }},
        {"an Ogg file takes its place", playing(fileURLForPath(ogv.string())), advancing},
        {"a new window after a close",
         [&] {
             EXPECT_EQ(delegate.videoPlayerWindow, firstWindow);
             EXPECT_EQ(delegate.videoPlayerWindow->title(), "clip.ogv");
             EXPECT_FALSE(firstPlayer->isPlaying());
             delegate.videoPlayerWindow->performClose();
             EXPECT_FALSE(delegate.videoPlayerWindow);
             EXPECT_FALSE(delegate.videoPlayer);
             seen = 0;
             EXPECT_TRUE(delegate.showVideoPlayerWindow(fileURLForPath(webm.string())));
             EXPECT_NE(delegate.videoPlayerWindow, firstWindow);
         },
         advancing},
        {"the clip from the loopback server plays", playing(server.origin() + "/__fixture/files/clip.webm"),
         advancing},
    };
    const std::string failed = session.run(steps, 90s);
    EXPECT_EQ(failed, "");
    if (!failed.empty()) {
        const auto state = session.videoState();
        ADD_FAILURE() << "prepared " << state.prepared << ", playing " << state.playing << ", at "
                      << state.timestampMicros << " us, error \"" << state.error << "\"; bars on screen: yellow "
                      << bars.yellow << ", cyan " << bars.cyan << ", magenta " << bars.magenta;
    }
    EXPECT_TRUE(session.log.lines().empty());
}

// Each auxiliary window closed as the user closes it (its close button asks
// GTK to close it) and the learning window closed by its page. The shell
// holds the only reference to each, and forgets it while the window closes:
// the window must finish closing (its frame saved under its own name) and
// the application go on.
TEST(ShellWindows, EachAuxiliaryWindowClosesByItsCloseButtonAndTheLearningOneByItsPage) {
    testing::TempFolder folder;
    const fs::path webm = folder / "clip.webm";
    ASSERT_TRUE(makeClip(webm, {"vp8enc", "deadline=1", "!", "webmmux"}));

    DesktopShell session;
    auto& delegate = *session.delegate;
    struct Case {
        const char* name;
        std::function<void()> show;
        WindowRef AppDelegate::*window;
        std::string autosaveName; // empty: the window saves no frame
    };
    const std::vector<Case> cases = {
        {"detached board", [&] { delegate.showDetachedBoardWindow(); }, &AppDelegate::detachedBoardWindow,
         SettingsKeys::DetachedBoardWindowAutosave},
        {"media", [&] { delegate.showTavoMediaWindow(); }, &AppDelegate::tavoMediaWindow,
         SettingsKeys::TavoMediaWindowAutosave},
        {"position learning", [&] { delegate.showPositionLearningWindow(); }, &AppDelegate::positionLearningWindow,
         SettingsKeys::PositionLearningWindowAutosave},
        {"video", [&] { EXPECT_TRUE(delegate.showVideoPlayerWindow(fileURLForPath(webm.string()))); },
         &AppDelegate::videoPlayerWindow, ""},
    };
    const auto shown = [&](WindowRef AppDelegate::*window) {
        return [&, window] {
            auto gtk = std::dynamic_pointer_cast<DesktopWindow>(delegate.*window);
            return gtk && gtk_widget_get_mapped(GTK_WIDGET(gtk->gtkWindow()));
        };
    };
    std::vector<Step> steps;
    for (const auto& c : cases) {
        steps.push_back({std::string(c.name) + " shown",
                         [&] {
                             c.show();
                             // Shown at once, whether or not its page loads.
                             if (auto window = delegate.*c.window) window->makeKeyAndOrderFront();
                         },
                         shown(c.window)});
        steps.push_back({std::string(c.name) + " closed by its close button",
                         [&] {
                             auto gtk = std::dynamic_pointer_cast<DesktopWindow>(delegate.*c.window);
                             gtk_window_close(gtk->gtkWindow());
                         },
                         [&] { return !(delegate.*c.window); }});
    }
    steps.push_back({"position learning shown again", [&] {
                         delegate.showPositionLearningWindow();
                         if (delegate.positionLearningWindow) delegate.positionLearningWindow->makeKeyAndOrderFront();
                     },
                     shown(&AppDelegate::positionLearningWindow)});
    steps.push_back({"position learning closed by its page", [&] { delegate.closePositionLearningWindowOnMain(); },
                     [&] { return !delegate.positionLearningWindow && !delegate.positionLearningWebView; }});
    EXPECT_EQ(session.run(steps, 90s), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(delegate.*c.window);
        if (!c.autosaveName.empty()) {
            EXPECT_TRUE(session.settings.string(savedFrameKey(c.autosaveName)));
        }
    }
}

} // namespace
} // namespace tavomac::platform
