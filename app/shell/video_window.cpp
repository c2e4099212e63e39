// The video window: one application-owned window whose content is the
// player view. Local files and web links play there; the first successful
// play makes the window, later videos reuse it (the old player paused and
// replaced), and closing it forgets window, view and player.
//
// The player takes existing regular files and http or https addresses only.
// A page-chosen address is never handed to another program: the default
// application of a file could run a desktop entry or a program.
#include "app/shell/video_window.h"

#include "app/base/settings_keys.h"
#include "app/bridge/request_fields.h"
#include "app/documents/file_services.h"
#include "app/platform/url.h"
#include "app/shell/app_delegate.h"
#include "app/base/text.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <sys/stat.h>

namespace tavomac {

namespace {

constexpr const char* VideoLinkResultFunction = "receiveNativeVideoLinkResult";
constexpr const char* OpenVideoResultFunction = "receiveNativeOpenVideoResult";

constexpr const char* DefaultPanelTitle = "Choisir une vidéo";
constexpr const char* PickCancelled = "Choix vidéo annulé.";
constexpr const char* EmptyLink = "Lien vidéo vide.";
constexpr const char* InvalidLink = "Lien vidéo invalide.";
// The page relies on this text as it is.
constexpr const char* CannotPlay = "Impossible d'ouvrir cette vidéo avec le lecteur du Mac.";
constexpr const char* DefaultWindowTitle = "Vidéo TavoSela";

// The window's content rectangle and its smallest size, in points.
constexpr platform::Frame VideoWindowFrame{180, 140, 960, 580};
constexpr double VideoWindowMinWidth = 520;
constexpr double VideoWindowMinHeight = 320;

// The video window's frame: 960 x 580 at (180, 140) where the visible part
// of the main screen holds it; otherwise as large as that part allows (never
// under the smallest size) and moved back inside it. Without a screen, the
// default frame.
platform::Frame videoWindowFrame(const std::optional<platform::Frame>& visible) {
    if (!visible || visible->width <= 0 || visible->height <= 0) return VideoWindowFrame;
    const platform::Frame& v = *visible;
    platform::Frame frame = VideoWindowFrame;
    frame.width = std::max(std::min(frame.width, v.width), VideoWindowMinWidth);
    frame.height = std::max(std::min(frame.height, v.height), VideoWindowMinHeight);
    frame.x = std::max(std::min(frame.x, v.x + v.width - frame.width), v.x);
    frame.y = std::max(std::min(frame.y, v.y + v.height - frame.height), v.y);
    return frame;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isAsciiHexDigit(text[i + 1]) && isAsciiHexDigit(text[i + 2])) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A regular file, after links: folders, FIFOs, sockets and devices are not
// videos (opening a FIFO or a device could block the main thread).
bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The absolute form of a path the page gave (relative to the working folder
// when it is not absolute).
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

void openVideoPathOnMain(AppDelegate& self, const std::string& url) {
    // Nothing is reported: the page asked for no answer.
    self.showVideoPlayerWindow(url);
}

void openVideoLinkOnMain(AppDelegate& self, const std::string& url, const std::string& requestId) {
    if (self.showVideoPlayerWindow(url))
        replyOpenVideoResult(self, requestId, true, "");
    else
        replyOpenVideoResult(self, requestId, false, CannotPlay);
}

} // namespace

bool isAddressText(const std::string& text) {
    if (text.empty()) return false;
    static constexpr std::string_view Allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
        if (Allowed.find(c) != std::string_view::npos) continue;
        if (c == '%' && i + 2 < text.size() && isAsciiHexDigit(text[i + 1]) && isAsciiHexDigit(text[i + 2])) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

std::string videoWindowTitle(const std::string& url) {
    std::string path;
    if (auto filePath = platform::pathOfFileURL(url)) {
        path = *filePath;
    } else if (auto parts = platform::parseURL(url)) {
        path = percentDecoded(parts->path);
    }
    const std::string name = lastPathComponent(path);
    return name.empty() || name == "/" ? DefaultWindowTitle : name;
}

// ---- The video window -----------------------------------------------------------

bool AppDelegate::showVideoPlayerWindow(const std::string& url) {
    if (services.video == nullptr) return false;
    std::string playable;
    if (auto path = platform::pathOfFileURL(url)) {
        if (!isRegularFile(*path)) return false;
        playable = platform::fileURLForPath(*path);
    } else {
        auto parts = platform::parseURL(url);
        if (!parts || (parts->scheme != "http" && parts->scheme != "https") || parts->host.empty()) return false;
        playable = url;
    }
    auto player = services.video->makePlayer(playable);
    if (!player) return false;
    if (!videoPlayerWindow || !videoPlayerView) {
        const platform::Frame frame = videoWindowFrame(services.application.mainScreenVisibleFrame());
        auto created = services.application.createWindow(frame);
        created->setMinSize(VideoWindowMinWidth, VideoWindowMinHeight);
        created->setDelegate(std::weak_ptr<platform::WindowDelegate>(shared_from_this()));
        auto view = services.video->makePlayerView(created, frame.width, frame.height);
        if (!view) {
            created->setDelegate({});
            created->close();
            return false;
        }
        videoPlayerWindow = created;
        videoPlayerView = view;
    }
    if (videoPlayer) videoPlayer->pause();
    videoPlayer = player;
    videoPlayerView->setPlayer(player);
    videoPlayerWindow->setTitle(videoWindowTitle(url));
    videoPlayerWindow->makeKeyAndOrderFront();
    services.application.activateIgnoringOtherApps();
    player->play();
    return true;
}

void AppDelegate::forgetVideoPlayerWindow() {
    if (videoPlayer) videoPlayer->pause();
    videoPlayer.reset();
    if (videoPlayerView) videoPlayerView->setPlayer(nullptr);
    videoPlayerView.reset();
    videoPlayerWindow.reset();
}

// ---- The actions ------------------------------------------------------------------

void handlePickVideoLink(AppDelegate& self, const nlohmann::json& body, const ActionWebView& webView) {
    auto requestId = stringMember(body, "requestId");
    if (!requestId) return; // nobody to answer
    const std::string title = stringMemberOr(body, "title", DefaultPanelTitle);
    self.performOnMain([title, webView, requestId = *requestId](AppDelegate& later) {
        presentVideoOpenPanel(later, title, webView, requestId);
    });
}

void presentVideoOpenPanel(AppDelegate& self, const std::string& title, const ActionWebView& webView,
                           const std::string& requestId) {
    platform::OpenPanelSpec panel;
    panel.title = title;
    panel.canChooseFiles = true;
    panel.canChooseDirectories = false;
    panel.allowsMultipleSelection = false;
    panel.allowedContentTypes = {
        {"video/*", {}},
        {"video/mp4", {}},
        {"video/quicktime", {}},
        {"video/webm", {"webm"}},
        {"video/ogg", {"ogv"}},
    };
    panel.directory = self.services.settings.string(SettingsKeys::LastVideoDirectory);
    // Without any window the panel stands free.
    auto keep = self.shared_from_this();
    self.services.dialogs.beginOpenPanel(panel, self.hostWindow(webView),
                                         [keep, requestId](std::optional<std::vector<std::string>> paths) {
                                             std::optional<std::string> chosen;
                                             if (paths && !paths->empty()) chosen = paths->front();
                                             completeVideoLinkPick(*keep, chosen, requestId);
                                         });
}

void completeVideoLinkPick(AppDelegate& self, const std::optional<std::string>& path, const std::string& requestId) {
    if (!path || path->empty()) {
        self.sendNativeReply(VideoLinkResultFunction, {{"requestId", requestId},
                                                       {"ok", false},
                                                       {"path", ""},
                                                       {"url", ""},
                                                       {"fileName", ""},
                                                       {"error", PickCancelled}});
        return;
    }
    self.services.settings.setString(SettingsKeys::LastVideoDirectory, parentFolderPath(*path));
    self.sendNativeReply(VideoLinkResultFunction, {{"requestId", requestId},
                                                   {"ok", true},
                                                   {"path", *path},
                                                   {"url", platform::fileURLForPath(*path)},
                                                   {"fileName", lastPathComponent(*path)},
                                                   {"error", ""}});
}

void handleOpenVideoPath(AppDelegate& self, const nlohmann::json& body) {
    const std::string path = trimWhitespaceAndNewlines(stringMemberOr(body, "path"));
    if (path.empty()) return;
    const std::string url = platform::fileURLForPath(absolutePath(path));
    self.performOnMain([url](AppDelegate& later) { openVideoPathOnMain(later, url); });
}

void handleOpenVideoLink(AppDelegate& self, const nlohmann::json& body) {
    auto requestId = stringMember(body, "requestId");
    if (!requestId) return;
    // "url" when it is a text, even an empty one; else "path".
    auto text = stringMember(body, "url");
    if (!text) text = stringMember(body, "path");
    const std::string link = trimWhitespaceAndNewlines(text.value_or(""));
    if (link.empty()) return replyOpenVideoResult(self, *requestId, false, EmptyLink);
    std::string url;
    if (link.front() == '/') {
        url = platform::fileURLForPath(link);
    } else {
        // Parsed as written: the scheme's letter case does not matter, the
        // path's does.
        if (!isAddressText(link)) return replyOpenVideoResult(self, *requestId, false, InvalidLink);
        url = link;
    }
    self.performOnMain([url, requestId = *requestId](AppDelegate& later) { openVideoLinkOnMain(later, url, requestId); });
}

void replyOpenVideoResult(AppDelegate& self, const std::string& requestId, bool ok, const std::string& error) {
    self.sendNativeReply(OpenVideoResultFunction, {{"requestId", requestId}, {"ok", ok}, {"error", error}});
}

void registerVideoWindowActions(ActionRegistry& registry, AppDelegate& self) {
    ContextActions actions(registry, std::ref(self));
    actions.add("pickVideoLink", handlePickVideoLink, "receiveNativeVideoLinkResult");
    actions.add("openVideoPath", handleOpenVideoPath);
    actions.add("openVideoLink", handleOpenVideoLink, "receiveNativeOpenVideoResult");
}

} // namespace tavomac
