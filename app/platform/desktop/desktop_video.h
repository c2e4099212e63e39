// The video window's player on the desktop: GtkVideo over GtkMediaFile,
// which plays through GTK's GStreamer media backend. This header names no
// toolkit type.
#pragma once

#include "app/platform/video_player.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tavomac::platform {

class Log;

class DesktopVideoPlayback final : public VideoPlayback {
public:
    // A stream error is written to `log` with the file's name.
    explicit DesktopVideoPlayback(Log& log) : log_(log) {}
    std::shared_ptr<VideoPlayer> makePlayer(const std::string& url) override;
    std::shared_ptr<VideoPlayerView> makePlayerView(const std::shared_ptr<Window>& window, double width,
                                                    double height) override;

private:
    Log& log_;
};

// What a desktop player can tell beyond the interface (tests).
struct DesktopVideoState {
    bool prepared = false;            // the stream knows its format
    bool playing = false;
    std::int64_t timestampMicros = 0; // the position
    bool hasVideo = false;
    std::string error;                // empty when there is none
};
// The state of a player made by DesktopVideoPlayback; nothing for another.
std::optional<DesktopVideoState> desktopVideoState(const VideoPlayer& player);

} // namespace tavomac::platform
