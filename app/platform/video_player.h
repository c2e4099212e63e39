// Video playback in a window: a player for one address and the view that
// shows it as a window's content. Main thread only.
#pragma once

#include "app/platform/window.h"

#include <memory>
#include <string>
#include <vector>

namespace tavomac::platform {

// A player of one video: a file:// URL of a local file, or an http or https
// address. It starts paused.
class VideoPlayer {
public:
    virtual ~VideoPlayer() = default;
    virtual const std::string& url() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual bool isPlaying() const = 0;
};

// The view that shows one player (or none) and fills its window's content
// area, resizing with it.
class VideoPlayerView {
public:
    virtual ~VideoPlayerView() = default;
    // Shows `player`; nullptr takes the shown player away.
    virtual void setPlayer(std::shared_ptr<VideoPlayer> player) = 0;
    virtual std::shared_ptr<VideoPlayer> player() const = 0;
};

// Makes players and player views.
class VideoPlayback {
public:
    virtual ~VideoPlayback() = default;
    virtual std::shared_ptr<VideoPlayer> makePlayer(const std::string& url) = 0;
    // A view of the given size that becomes the content of `window`.
    virtual std::shared_ptr<VideoPlayerView> makePlayerView(const std::shared_ptr<Window>& window, double width,
                                                            double height) = 0;
};

// The headless form: players record the address and play or pause; every
// player and view made is kept in creation order for tests.
class HeadlessVideoPlayer final : public VideoPlayer {
public:
    explicit HeadlessVideoPlayer(std::string url) : url_(std::move(url)) {}
    const std::string& url() const override { return url_; }
    void play() override { playing_ = true; }
    void pause() override { playing_ = false; }
    bool isPlaying() const override { return playing_; }

private:
    std::string url_;
    bool playing_ = false;
};

class HeadlessVideoPlayerView final : public VideoPlayerView {
public:
    HeadlessVideoPlayerView(std::weak_ptr<Window> window, double width, double height)
        : window_(std::move(window)), width_(width), height_(height) {}
    void setPlayer(std::shared_ptr<VideoPlayer> player) override { player_ = std::move(player); }
    std::shared_ptr<VideoPlayer> player() const override { return player_; }
    std::shared_ptr<Window> window() const { return window_.lock(); }
    double width() const { return width_; }
    double height() const { return height_; }

private:
    std::weak_ptr<Window> window_;
    double width_, height_;
    std::shared_ptr<VideoPlayer> player_;
};

class HeadlessVideoPlayback final : public VideoPlayback {
public:
    std::shared_ptr<VideoPlayer> makePlayer(const std::string& url) override {
        auto player = std::make_shared<HeadlessVideoPlayer>(url);
        players.push_back(player);
        return player;
    }
    std::shared_ptr<VideoPlayerView> makePlayerView(const std::shared_ptr<Window>& window, double width,
                                                    double height) override {
        auto view = std::make_shared<HeadlessVideoPlayerView>(window, width, height);
        views.push_back(view);
        return view;
    }

    std::vector<std::shared_ptr<HeadlessVideoPlayer>> players;
    std::vector<std::shared_ptr<HeadlessVideoPlayerView>> views;
};

} // namespace tavomac::platform
