// The video player on GTK 4: a GtkMediaFile for the address (a local file,
// or an http or https address that GStreamer's HTTP source reads) shown by
// a GtkVideo that fills its window.
#include "app/platform/desktop/desktop_video.h"

#include "app/platform/desktop/gtk_widgets.h"
#include "app/platform/log.h"
#include "app/platform/url.h"

namespace tavomac::platform {

namespace {

// Owns one GtkMediaStream made from the address. A view shows the stream only while it holds this
// player, which keeps the stream alive.
class DesktopVideoPlayer final : public VideoPlayer {
public:
    // A local-file address is opened by its path and any other address as a URI. The name used in
    // log lines is the file's base name, or the whole address when GIO gives none. The GFile is
    // released once the stream has been made from it.
    DesktopVideoPlayer(std::string url, Log& log) : url_(std::move(url)), log_(log) {
        GFile* file = nullptr;
        if (auto path = pathOfFileURL(url_))
            file = g_file_new_for_path(path->c_str());
        else
            file = g_file_new_for_uri(url_.c_str());
        char* name = g_file_get_basename(file);
        name_ = name != nullptr ? name : url_;
        g_free(name);
        stream_ = gtk_media_file_new_for_file(file);
        g_object_unref(file);
        // The handler receives `this` raw. Its id is kept so the destructor can disconnect it.
        errorHandler_ = g_signal_connect(stream_, "notify::error", G_CALLBACK(onError), this);
    }
    // Disconnecting first means onError can never run on a destroyed player. Playback is paused
    // before this reference is dropped, because a GtkVideo may still hold the stream.
    ~DesktopVideoPlayer() override {
        g_signal_handler_disconnect(stream_, errorHandler_);
        gtk_media_stream_pause(stream_);
        g_object_unref(stream_);
    }

    const std::string& url() const override { return url_; }
    void play() override { gtk_media_stream_play(stream_); }
    void pause() override { gtk_media_stream_pause(stream_); }
    bool isPlaying() const override { return gtk_media_stream_get_playing(stream_); }

    GtkMediaStream* stream() const { return stream_; }
    // Each call reads a fresh snapshot from the stream. `error` stays empty when the stream
    // reports none.
    DesktopVideoState state() const {
        DesktopVideoState state;
        state.prepared = gtk_media_stream_is_prepared(stream_);
        state.playing = gtk_media_stream_get_playing(stream_);
        state.timestampMicros = gtk_media_stream_get_timestamp(stream_);
        state.hasVideo = gtk_media_stream_has_video(stream_);
        if (const GError* error = gtk_media_stream_get_error(stream_)) state.error = error->message;
        return state;
    }

private:
    // Runs on every change of the error property. A change back to no error writes nothing.
    static void onError(GObject*, GParamSpec*, gpointer data) {
        auto* self = static_cast<DesktopVideoPlayer*>(data);
        if (const GError* error = gtk_media_stream_get_error(self->stream_))
            self->log_.write("TavoMac: the video " + self->name_ + " cannot be played: " + error->message);
    }

    std::string url_;
    std::string name_;
    Log& log_;
    GtkMediaStream* stream_ = nullptr;
    gulong errorHandler_ = 0;
};

class DesktopVideoPlayerView final : public VideoPlayerView {
public:
    // The window already has the view's size; the view fills it and
    // follows its size.
    explicit DesktopVideoPlayerView(GtkWindow* window) : video_(GTK_VIDEO(g_object_ref_sink(gtk_video_new()))) {
        // Expanding both ways lets the video fill the window and follow its size. The sunk
        // reference keeps the widget until the destructor.
        gtk_widget_set_hexpand(GTK_WIDGET(video_), TRUE);
        gtk_widget_set_vexpand(GTK_WIDGET(video_), TRUE);
        gtk_window_set_child(window, GTK_WIDGET(video_));
    }
    ~DesktopVideoPlayerView() override {
        // The stream is detached before the widget reference goes.
        gtk_video_set_media_stream(video_, nullptr);
        g_object_unref(video_);
    }

    // Only a DesktopVideoPlayer's stream is shown. Any other player, or null, leaves the video
    // empty but is still kept. The stream is switched before the old player is released, so the
    // video never shows a freed stream.
    void setPlayer(std::shared_ptr<VideoPlayer> player) override {
        auto* desktop = dynamic_cast<DesktopVideoPlayer*>(player.get());
        gtk_video_set_media_stream(video_, desktop != nullptr ? desktop->stream() : nullptr);
        player_ = std::move(player);
    }
    std::shared_ptr<VideoPlayer> player() const override { return player_; }

private:
    GtkVideo* video_;
    std::shared_ptr<VideoPlayer> player_;
};

} // namespace

// Each call makes a new player with its own stream. Its errors go to the shared log.
std::shared_ptr<VideoPlayer> DesktopVideoPlayback::makePlayer(const std::string& url) {
    return std::make_shared<DesktopVideoPlayer>(url, log_);
}

std::shared_ptr<VideoPlayerView> DesktopVideoPlayback::makePlayerView(const std::shared_ptr<Window>& window,
                                                                      double /*width*/, double /*height*/) {
    // The width and height are unused. The result is null unless the window is a DesktopWindow
    // that already has a GTK window.
    auto desktop = std::dynamic_pointer_cast<DesktopWindow>(window);
    if (!desktop || desktop->gtkWindow() == nullptr) return nullptr;
    return std::make_shared<DesktopVideoPlayerView>(desktop->gtkWindow());
}

std::optional<DesktopVideoState> desktopVideoState(const VideoPlayer& player) {
    // Players from another platform give nullopt.
    auto* desktop = dynamic_cast<const DesktopVideoPlayer*>(&player);
    if (desktop == nullptr) return std::nullopt;
    return desktop->state();
}

} // namespace tavomac::platform
