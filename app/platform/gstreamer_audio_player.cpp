/*
 * Plays a whole sound held in memory through a GStreamer pipeline. makeAudioPlayer pushes the
 * bytes into appsrc, waits for the pipeline to preroll, then installs a bus handler that forwards
 * the end of the stream or an error to the main queue. There, end runs the finished or
 * decode-error handler at most once, unless stop came first. The flags and handlers are shared
 * between threads under one mutex, and play refuses after stop or an end.
 */
#include "app/platform/audio_player.h"

#include "app/platform/gstreamer_support.h"
#include "app/platform/main_queue.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <mutex>

namespace tavomac::platform {

namespace {

class GStreamerAudioPlayer;

// What the bus handler needs; owned by the player, which removes the handler
// before it goes.
struct BusContext {
    MainQueue* mainQueue = nullptr;
    // Weak, so a message handled after the last owner has gone does nothing.
    std::weak_ptr<GStreamerAudioPlayer> player;
};

class GStreamerAudioPlayer final : public AudioPlayer, public std::enable_shared_from_this<GStreamerAudioPlayer> {
public:
    GStreamerAudioPlayer(MainQueue& mainQueue, GstElement* pipeline) : mainQueue_(mainQueue), pipeline_(pipeline) {}

    ~GStreamerAudioPlayer() override {
        // The streaming threads end with the NULL state, so the bus handler
        // is no longer called once it is removed.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        if (bus_ != nullptr) {
            gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
            gst_object_unref(bus_);
        }
        gst_object_unref(pipeline_);
    }

    void setHandlers(FinishedHandler finished, DecodeErrorHandler decodeError) override {
        std::lock_guard lock(mutex_);
        finished_ = std::move(finished);
        decodeError_ = std::move(decodeError);
    }

    bool play() override {
        {
            std::lock_guard lock(mutex_);
            if (stopped_ || ended_) return false;
        }
        return gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    }

    void stop() override {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        gst_element_set_state(pipeline_, GST_STATE_NULL);
    }

    // Bus messages from now on are handed to the main queue; the handler runs
    // on whichever thread posts them.
    void watchBus(GstBus* bus) {
        // The player must already be owned by a shared_ptr, as makeAudioPlayer ensures, because
        // weak_from_this is empty before that.
        bus_ = GST_BUS(gst_object_ref(bus));
        context_.mainQueue = &mainQueue_;
        context_.player = weak_from_this();
        // context_ lives inside the player, so its address stays valid until the destructor
        // removes the handler.
        gst_bus_set_sync_handler(bus_, &GStreamerAudioPlayer::onBusMessage, &context_, nullptr);
    }

private:
    static GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
        auto* context = static_cast<BusContext*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_EOS:
            context->mainQueue->async([player = context->player] {
                if (auto self = player.lock()) self->end(true, {});
            });
            break;
        case GST_MESSAGE_ERROR:
            // The error text is taken here, on the posting thread, because the message is dropped
            // when the handler returns.
            context->mainQueue->async([player = context->player, text = gstreamerErrorText(message)] {
                if (auto self = player.lock()) self->end(false, text);
            });
            break;
        default:
            break;
        }
        // Every message is dropped after handling, so nothing piles up on the bus.
        return GST_BUS_DROP;
    }

    // Main queue: the first end wins; a stopped player reports nothing.
    void end(bool endOfStream, const std::string& error) {
        FinishedHandler finished;
        DecodeErrorHandler decodeError;
        {
            std::lock_guard lock(mutex_);
            if (stopped_ || ended_) return;
            ended_ = true;
            // The handlers are copied under the lock and called after it is released, so a handler
            // may call setHandlers or stop without deadlocking.
            finished = finished_;
            decodeError = decodeError_;
        }
        gst_element_set_state(pipeline_, GST_STATE_NULL); // frees the sound device
        if (endOfStream) {
            if (finished) finished(true);
        } else if (decodeError) {
            decodeError(error);
        }
    }

    MainQueue& mainQueue_;
    GstElement* const pipeline_;
    GstBus* bus_ = nullptr;
    BusContext context_;
    std::mutex mutex_;
    FinishedHandler finished_;
    DecodeErrorHandler decodeError_;
    bool stopped_ = false;
    bool ended_ = false;
};

} // namespace

GStreamerAudioOutput::GStreamerAudioOutput(MainQueue& mainQueue, std::string sink,
                                           std::chrono::milliseconds prerollTimeout)
    : mainQueue_(mainQueue), sink_(std::move(sink)), prerollTimeout_(prerollTimeout) {}

std::shared_ptr<AudioPlayer> GStreamerAudioOutput::makeAudioPlayer(const std::string& data, std::string& error) {
    if (!ensureGStreamer(error)) return nullptr;
    if (data.empty()) {
        error = "no audio data";
        return nullptr;
    }
    // decodebin finds the format (WAV, MP3, ...) by its content.
    const std::string description = "appsrc name=source ! decodebin ! audioconvert ! audioresample ! " + sink_;
    GstElement* pipeline = parseGStreamerPipeline(description, "the audio output cannot be built", error);
    if (pipeline == nullptr) return nullptr;
    auto player = std::make_shared<GStreamerAudioPlayer>(mainQueue_, pipeline);

    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    // Tells appsrc that the stream is measured in bytes and how many bytes it has.
    g_object_set(source, "format", GST_FORMAT_BYTES, "size", static_cast<gint64>(data.size()), nullptr);
    // The whole sound goes in as one copied buffer followed by the end of the stream, so the
    // caller's string need not outlive this call.
    gst_app_src_push_buffer(GST_APP_SRC(source), gst_buffer_new_memdup(data.data(), data.size()));
    gst_app_src_end_of_stream(GST_APP_SRC(source));
    gst_object_unref(source);

    // Preroll: the pipeline pauses once the first audio has been decoded and
    // reached the sink. An error, or nothing within the bound, fails here.
    GstBus* bus = gst_element_get_bus(pipeline);
    const GstStateChangeReturn change = gst_element_set_state(pipeline, GST_STATE_PAUSED);
    bool ready = change == GST_STATE_CHANGE_SUCCESS || change == GST_STATE_CHANGE_NO_PREROLL;
    // g_get_monotonic_time counts microseconds, hence milliseconds times 1000; for example, a 500
    // ms bound puts the deadline 500,000 µs ahead.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(prerollTimeout_.count()) * 1000;
    while (!ready) {
        const gint64 left = deadline - g_get_monotonic_time();
        GstMessage* message =
            left > 0 ? gst_bus_timed_pop_filtered(bus, static_cast<GstClockTime>(left) * 1000,
                                                  static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR))
                     : nullptr;
        if (message == nullptr) {
            // A refused state change still has until the deadline to post an error, whose text is
            // preferred; only when none comes is this generic text used.
            error = change == GST_STATE_CHANGE_FAILURE ? "the audio output refused to start"
                                                       : "no audio could be decoded in time";
            break;
        }
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
            error = gstreamerErrorText(message);
        else
            ready = true;
        gst_message_unref(message);
        if (!error.empty()) break;
    }
    // The handler is installed even on failure; the destructor, which runs when the player is
    // released, removes it again.
    player->watchBus(bus);
    gst_object_unref(bus);
    if (!ready) return nullptr;
    return player;
}

} // namespace tavomac::platform
