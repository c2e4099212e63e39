/*
 * Drives the video actions through a page that posts requests and reads back the reply script,
 * then checks the headless video service, windows and dialogs behind them. The fixture makes two
 * small text files that the headless player accepts as videos, so only the path and address checks
 * decide what plays. Each case follows a request from parsing and trimming to the regular-file or
 * web-scheme check, the player, the one video window and the reply; the last test calls the
 * address and title helpers directly.
 */
#include "app/platform/url.h"
#include "app/shell/video_window.h"
#include "app/tests/page_replies.h"

#include <optional>
#include <sys/stat.h>

namespace tavomac {
namespace {

using Json = nlohmann::json;
using testing::RequestingPage;

// The clip's name holds a space and a non-ASCII letter, so it exercises percent-encoding in file
// addresses and decoding in window titles; the second file's upper-case extension checks that
// titles keep the name's letter case.
struct VideoWindow : RequestingPage {
    testing::TempFolder folder;
    std::filesystem::path clip = folder / "Ma Vidéo.webm";
    std::filesystem::path second = folder / "Second.OGV";

    VideoWindow() {
        // The delegate's main window is the page's window, so panels in the picking test are
        // hosted there until this is cleared.
        app.delegate->window = page->window();
        testing::writeText(clip, "not really a video");
        testing::writeText(second, "nor this one");
    }

    // The exact script each reply becomes, guarded so that a page without the receiver function
    // ignores it.
    static std::string openReply(const std::string& json) {
        return "window.receiveNativeOpenVideoResult && window.receiveNativeOpenVideoResult(" + json + ");";
    }
    static std::string linkReply(const std::string& json) {
        return "window.receiveNativeVideoLinkResult && window.receiveNativeVideoLinkResult(" + json + ");";
    }
    // Every "openVideoLink" request carries requestId "v"; without a text requestId the handler
    // sends nothing back.
    std::string openLink(Json fields) {
        fields["action"] = "openVideoLink";
        fields["requestId"] = "v";
        return ask(fields);
    }
    // Dumping the JSON sorts its keys (error, ok, requestId), which is why success() can be
    // written as a literal in that order.
    static std::string failure(const char* error) {
        return openReply(Json({{"requestId", "v"}, {"ok", false}, {"error", error}}).dump());
    }
    static std::string success() { return openReply(R"({"error":"","ok":true,"requestId":"v"})"); }
    // The newest player the headless video service made, or null before any play.
    std::shared_ptr<platform::HeadlessVideoPlayer> lastPlayer() {
        return app.video.players.empty() ? nullptr : app.video.players.back();
    }
};

TEST_F(VideoWindow, LinksAndPaths) {
    const std::string clipURL = platform::fileURLForPath(clip.string());
    // fileURLForPath percent-encodes the name: the space becomes %20 and "é" its two UTF-8 bytes,
    // %C3%A9.
    EXPECT_EQ(clipURL, platform::fileURLForPath(folder.path().string()) + "/Ma%20Vid%C3%A9o.webm");
    const std::string blanksAround = std::string(" ").append(clip.string()).append("\n");
    std::string capitalScheme = clipURL;
    // Only the scheme is upper-cased; the path's case is left as written.
    capitalScheme.replace(0, 4, "FILE");
    const struct {
        const char* label;
        Json fields;
        std::string reply;
        // The address the new player got; a row that fails must make no player at all, since every
        // rejection comes before makePlayer.
        std::string playedURL; // empty: nothing played
    } rows[] = {
        {"a blank url before a good path", {{"url", "  \n"}, {"path", clip.string()}}, failure("Lien vidéo vide."), ""},
        {"nothing", Json::object(), failure("Lien vidéo vide."), ""},
        {"a path alone", {{"path", clip.string()}}, success(), clipURL},
        {"a url that is a number, then the path", {{"url", 5}, {"path", blanksAround}}, success(), clipURL},
        {"a file link in capitals, parsed unchanged", {{"url", capitalScheme}}, success(), clipURL},
        {"a web link", {{"url", "https://example.com/films/Partie%201.mp4"}}, success(),
         "https://example.com/films/Partie%201.mp4"},
        {"a missing file", {{"path", (folder / "absent.webm").string()}},
         failure("Impossible d'ouvrir cette vidéo avec le lecteur du Mac."), ""},
        {"a folder", {{"url", platform::fileURLForPath(folder.path().string())}},
         failure("Impossible d'ouvrir cette vidéo avec le lecteur du Mac."), ""},
        {"a FIFO", {{"path", (folder / "fifo").string()}},
         failure("Impossible d'ouvrir cette vidéo avec le lecteur du Mac."), ""},
        {"a device", {{"path", "/dev/zero"}}, failure("Impossible d'ouvrir cette vidéo avec le lecteur du Mac."), ""},
        {"fd://0", {{"url", "fd://0"}}, failure("Impossible d'ouvrir cette vidéo avec le lecteur du Mac."), ""},
        {"data:", {{"url", "data:video/webm;base64,GkXfow=="}},
         failure("Impossible d'ouvrir cette vidéo avec le lecteur du Mac."), ""},
        {"a file link with a host", {{"url", "file://server/share/a.webm"}},
         failure("Impossible d'ouvrir cette vidéo avec le lecteur du Mac."), ""},
        {"no scheme", {{"url", "clip.webm"}}, failure("Impossible d'ouvrir cette vidéo avec le lecteur du Mac."), ""},
        {"a blank inside", {{"url", "http://exa mple.com/a.webm"}}, failure("Lien vidéo invalide."), ""},
        {"a broken escape", {{"url", "https://example.com/a%zz.webm"}}, failure("Lien vidéo invalide."), ""},
    };
    // The FIFO must exist for its row to reach the regular-file check; stat never opens it, so the
    // check cannot block.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Counting players per row shows whether a request got as far as makePlayer.
        const auto before = app.video.players.size();
        EXPECT_EQ(openLink(row.fields), row.reply);
        if (row.playedURL.empty()) {
            EXPECT_EQ(app.video.players.size(), before);
        } else {
            ASSERT_EQ(app.video.players.size(), before + 1);
            EXPECT_EQ(lastPlayer()->url(), row.playedURL);
            EXPECT_TRUE(lastPlayer()->isPlaying());
        }
    }
    // Nothing was ever handed to another program.
    EXPECT_TRUE(app.opener.requests().empty());
    // Without a requestId nothing happens at all.
    EXPECT_TRUE(post({{"action", "openVideoLink"}, {"path", clip.string()}}).empty());
    // A requestId that is a number is not a text, so it counts as missing.
    EXPECT_TRUE(post({{"action", "openVideoLink"}, {"requestId", 3}, {"path", clip.string()}}).empty());
}

TEST_F(VideoWindow, OneWindowPlaysOneVideoAtATime) {
    EXPECT_EQ(openLink({{"path", clip.string()}}), success());
    ASSERT_TRUE(app.delegate->videoPlayerWindow);
    auto window = app.delegate->videoPlayerWindow;
    auto first = lastPlayer();
    // The headless screen leaves room for the default frame, which this assertion expects at (180,
    // 140), 960 x 580.
    EXPECT_EQ(window->frame(), (platform::Frame{180, 140, 960, 580}));
    EXPECT_EQ(window->title(), "Ma Vidéo.webm");
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(app.application.activated());
    ASSERT_EQ(app.video.views.size(), 1u);
    EXPECT_EQ(app.video.views[0]->window(), window);
    EXPECT_EQ(app.video.views[0]->width(), 960);
    // The view is made at the window's frame size.
    EXPECT_EQ(app.video.views[0]->height(), 580);
    EXPECT_EQ(app.video.views[0]->player(), first);

    // "openVideoPath" never answers; the second video takes the same window.
    EXPECT_TRUE(post({{"action", "openVideoPath"}, {"path", second.string()}, {"requestId", "p"}}).empty());
    // The window exists, so no second window or view is made; the earlier player is paused before
    // the new one is attached.
    EXPECT_EQ(app.delegate->videoPlayerWindow, window);
    EXPECT_EQ(app.video.views.size(), 1u);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_TRUE(lastPlayer()->isPlaying());
    EXPECT_EQ(app.video.views[0]->player(), lastPlayer());
    EXPECT_EQ(window->title(), "Second.OGV");
    // A web link without a path component keeps the default title.
    EXPECT_EQ(openLink({{"url", "http://127.0.0.1:9/"}}), success());
    EXPECT_EQ(window->title(), "Vidéo TavoSela");
    // A blank path is trimmed to empty and dropped before anything is queued, so the player count
    // stays at 3.
    EXPECT_TRUE(post({{"action", "openVideoPath"}, {"path", "  "}}).empty());
    EXPECT_EQ(app.video.players.size(), 3u);

    // Closing pauses, detaches and forgets; the next video makes a new window.
    auto shown = lastPlayer();
    // Resizing before closing shows that the next window is sized again from the screen, not from
    // the closed window.
    window->setFrame({0, 0, 700, 400});
    window->performClose();
    EXPECT_FALSE(shown->isPlaying());
    EXPECT_EQ(app.video.views[0]->player(), nullptr);
    EXPECT_FALSE(app.delegate->videoPlayerWindow);
    EXPECT_FALSE(app.delegate->videoPlayerView);
    EXPECT_FALSE(app.delegate->videoPlayer);
    EXPECT_EQ(openLink({{"path", clip.string()}}), success());
    ASSERT_TRUE(app.delegate->videoPlayerWindow);
    EXPECT_NE(app.delegate->videoPlayerWindow, window);
    // A new window is made with the frame computed afresh, and a second view, so the views count
    // reaches 2.
    EXPECT_EQ(app.delegate->videoPlayerWindow->frame(), (platform::Frame{180, 140, 960, 580}));
    EXPECT_EQ(app.video.views.size(), 2u);
}

TEST_F(VideoWindow, WindowFrameFollowsTheVisibleScreen) {
    struct Case {
        std::optional<platform::Frame> screen;
        platform::Frame expected;
    };
    const Case cases[] = {
        // Room enough (a panel at the top takes 30 points): the default frame.
        {platform::Frame{0, 30, 1440, 870}, {180, 140, 960, 580}},
        // A narrow, short screen: the window shrinks to it.
        {platform::Frame{0, 0, 800, 500}, {0, 0, 800, 500}},
        // The window fits but not at (180, 140): moved back inside.
        {platform::Frame{100, 50, 1000, 640}, {140, 110, 960, 580}},
        // Smaller than the smallest size: the smallest size at the corner.
        {platform::Frame{0, 0, 400, 300}, {0, 0, 520, 320}},
        // No screen: the default frame.
        {std::nullopt, {180, 140, 960, 580}},
    };
    // Worked traces: on {100, 50, 1000, 640}, x = max(min(180, 100 + 1000 - 960), 100) = 140 and y
    // = max(min(140, 50 + 640 - 580), 50) = 110; on {0, 0, 400, 300}, width = max(min(960, 400),
    // 520) = 520, height = 320, and x = max(min(180, -120), 0) = 0.
    for (const auto& c : cases) {
        app.application.setMainScreenVisibleFrame(c.screen);
        EXPECT_EQ(openLink({{"path", clip.string()}}), success());
        ASSERT_TRUE(app.delegate->videoPlayerWindow);
        EXPECT_EQ(app.delegate->videoPlayerWindow->frame(), c.expected);
        EXPECT_EQ(app.video.views.back()->width(), c.expected.width);
        EXPECT_EQ(app.video.views.back()->height(), c.expected.height);
        // The frame is computed only when a window is made, so each case closes the window before
        // the next screen is set.
        app.delegate->videoPlayerWindow->performClose();
        EXPECT_FALSE(app.delegate->videoPlayerWindow);
    }
}

TEST_F(VideoWindow, PickingAVideoFile) {
    // The panel should open in this stored folder.
    app.settings.setString("TavoselaLastVideoDirectory", "/srv/films");
    // One answer is queued, for the first panel only.
    app.dialogs.answerOpenPanel(std::vector<std::string>{clip.string()});
    EXPECT_EQ(ask({{"action", "pickVideoLink"}, {"requestId", "k"}}),
              linkReply(Json({{"requestId", "k"},
                              {"ok", true},
                              {"path", clip.string()},
                              {"url", platform::fileURLForPath(clip.string())},
                              {"fileName", "Ma Vidéo.webm"},
                              {"error", ""}})
                            .dump()));
    const auto panels = app.dialogs.shownOpenPanels();
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0].title, "Choisir une vidéo");
    EXPECT_EQ(panels[0].directory, "/srv/films");
    EXPECT_TRUE(panels[0].canChooseFiles);
    EXPECT_FALSE(panels[0].canChooseDirectories);
    EXPECT_FALSE(panels[0].allowsMultipleSelection);
    EXPECT_EQ(panels[0].allowedContentTypes, (std::vector<platform::FileTypeFilter>{
                                                 {"video/*", {}},
                                                 {"video/mp4", {}},
                                                 {"video/quicktime", {}},
                                                 {"video/webm", {"webm"}},
                                                 {"video/ogg", {"ogv"}},
                                             }));
    // The delegate's main window hosts the first panel.
    EXPECT_EQ(app.dialogs.panelHosts()[0], page->window());
    // A successful pick stores the chosen file's parent folder in place of the earlier one.
    EXPECT_EQ(app.settings.string("TavoselaLastVideoDirectory"), folder.path().string());

    // Cancelled, with the page's title; the next panel starts in the new folder.
    EXPECT_EQ(ask({{"action", "pickVideoLink"}, {"requestId", "k"}, {"title", "Vidéo du cours"}}),
              linkReply(R"({"error":"Choix vidéo annulé.","fileName":"","ok":false,"path":"","requestId":"k","url":""})"));
    // A page-given title replaces the default.
    EXPECT_EQ(app.dialogs.shownOpenPanels()[1].title, "Vidéo du cours");
    // The folder stored by the previous pick is where this panel starts.
    EXPECT_EQ(app.dialogs.shownOpenPanels()[1].directory, folder.path().string());
    // Without the main window the page's own window hosts it; without any
    // window the panel stands free.
    app.delegate->window = nullptr;
    post({{"action", "pickVideoLink"}, {"requestId", "k"}});
    EXPECT_EQ(app.dialogs.panelHosts().back(), page->window());
    page->setWindow({});
    post({{"action", "pickVideoLink"}, {"requestId", "k"}});
    EXPECT_EQ(app.dialogs.panelHosts().back(), nullptr);
    // Without a requestId: no panel, no answer.
    EXPECT_TRUE(post({{"action", "pickVideoLink"}}).empty());
    // Four requests carried a requestId and each showed a panel; the fifth had none, so no panel
    // was shown.
    EXPECT_EQ(app.dialogs.shownOpenPanels().size(), 4u);
}

TEST(VideoAddresses, TextsAndTitles) {
    EXPECT_TRUE(isAddressText("https://example.com/a%20b.webm?x=1#t"));
    EXPECT_FALSE(isAddressText("a b"));
    // "%" needs two hexadecimal digits after it; "a%2" has one.
    EXPECT_FALSE(isAddressText("a%2"));
    // The bytes of "é" are outside ASCII, so it is not address text.
    EXPECT_FALSE(isAddressText("é"));
    EXPECT_EQ(videoWindowTitle("file:///tmp/Ma%20Vid%C3%A9o.webm"), "Ma Vidéo.webm");
    // The title is taken from the parsed path, so the query "?x=1" is left out and "%20" decoded.
    EXPECT_EQ(videoWindowTitle("https://example.com/films/Partie%201.mp4?x=1"), "Partie 1.mp4");
    EXPECT_EQ(videoWindowTitle("https://example.com"), "Vidéo TavoSela");
    // The scheme is matched without regard to case and the path percent-decoded.
    EXPECT_EQ(platform::pathOfFileURL("FILE:///tmp/A%20B"), "/tmp/A B");
    // An empty host or "localhost" names this machine; any other host is refused.
    EXPECT_EQ(platform::pathOfFileURL("file://localhost/tmp/x"), "/tmp/x");
    EXPECT_EQ(platform::pathOfFileURL("file://server/x"), std::nullopt);
    // An encoded NUL in the path is refused.
    EXPECT_EQ(platform::pathOfFileURL("file:///tmp/a%00b"), std::nullopt);
    EXPECT_EQ(platform::pathOfFileURL("https://example.com/x"), std::nullopt);
}

} // namespace
} // namespace tavomac
