// The microphone and the recorder over GStreamer.
#include "app/platform/audio_input.h"

#include "app/platform/gstreamer_support.h"

#include <gst/app/gstappsink.h>
#include <gst/pbutils/pbutils.h>

#include <mutex>
#include <vector>

namespace tavomac::platform {

namespace {

// How long a pipeline may take to start, in nanoseconds.
constexpr GstClockTime StartTimeout = 5 * GST_SECOND;
// Error text both pipeline builders use when the parser gives no message of its own.
constexpr const char* InvalidPipeline = "invalid audio pipeline";

// The first error on the bus of `pipeline`, or a generic text.
std::string pipelineError(GstElement* pipeline, const char* fallback) {
    // The bus pop does not wait, so only an error already posted is found; otherwise the caller's
    // fallback text is returned.
    std::string text = fallback;
    if (GstBus* bus = gst_element_get_bus(pipeline)) {
        if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            text = gstreamerErrorText(message);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
    }
    return text;
}

// Plays `pipeline`; false with the reason when it does not start.
bool startPipeline(GstElement* pipeline, std::string& error) {
    // The first call may return before the change is done; the second waits up to StartTimeout for
    // it, so a failure while starting is reported here rather than later on the streaming thread.
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ||
        gst_element_get_state(pipeline, nullptr, nullptr, StartTimeout) == GST_STATE_CHANGE_FAILURE) {
        error = pipelineError(pipeline, "the audio source does not start");
        return false;
    }
    return true;
}

// ---- The microphone ------------------------------------------------------------

class GStreamerAudioCapture final : public AudioCapture {
public:
    // onSample gets this object as its user data, so the capture must outlive the running
    // pipeline; the destructor calls stop before anything is freed.
    GStreamerAudioCapture(GstElement* pipeline, AudioTap tap) : pipeline_(pipeline), tap_(std::move(tap)) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &GStreamerAudioCapture::onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
        // gst_bin_get_by_name returns a new reference, released once the callbacks are set.
        gst_object_unref(sink);
    }
    ~GStreamerAudioCapture() override {
        stop();
        gst_object_unref(pipeline_);
    }

    void stop() override {
        // The NULL state joins the streaming thread: no buffer comes later.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
    }

private:
    static GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
        auto* self = static_cast<GStreamerAudioCapture*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        // Returning OK keeps the stream running even when no sample could be pulled.
        if (sample == nullptr) return GST_FLOW_OK;
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const auto* samples = reinterpret_cast<const float*>(map.data);
            // The caps fix mono, interleaved, 32-bit little-endian floats, so the byte size
            // divided by sizeof(float) is the number of frames appended.
            self->pending_.insert(self->pending_.end(), samples, samples + map.size / sizeof(float));
            gst_buffer_unmap(buffer, &map);
            self->deliverWholeBuffers();
        }
        gst_sample_unref(sample);
        return GST_FLOW_OK;
    }

    // Hands over the waiting samples in buffers of exactly 1024 frames.
    void deliverWholeBuffers() {
        const AudioFormat format{GStreamerAudioInput::SampleRate, 1};
        std::size_t at = 0;
        // Example: with two and a half buffers' worth waiting, two full buffers go out and the
        // remaining half stays in pending_ for the next sample; a partial buffer is never
        // delivered.
        while (pending_.size() - at >= AudioInput::BufferFrames) {
            // The buffer points into pending_, which is erased after the loop, so the tap must use
            // the samples before it returns.
            tap_(AudioBuffer{pending_.data() + at, AudioInput::BufferFrames, format});
            at += AudioInput::BufferFrames;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    }

    GstElement* pipeline_;
    AudioTap tap_;
    std::vector<float> pending_; // streaming thread only
};

// ---- The recorder --------------------------------------------------------------

class GStreamerAudioRecorder final : public AudioRecorder {
public:
    GStreamerAudioRecorder(GstElement* pipeline, std::chrono::milliseconds finishTimeout)
        : pipeline_(pipeline), finishTimeout_(finishTimeout) {}
    ~GStreamerAudioRecorder() override {
        stop();
        gst_object_unref(pipeline_);
    }

    bool record(std::string& error) override {
        // A recorder is used once: while recording, or after stop, record refuses.
        if (recording_ || stopped_) return false;
        recording_ = startPipeline(pipeline_, error);
        // A failed start is taken back to NULL, so no half-started pipeline keeps the source or
        // the file.
        if (!recording_) gst_element_set_state(pipeline_, GST_STATE_NULL);
        return recording_;
    }

    void stop() override {
        // stopped_ makes a second stop, such as the destructor's, do nothing.
        if (stopped_) return;
        stopped_ = true;
        if (recording_) {
            // The muxer writes the file's index at the end of the stream.
            gst_element_send_event(pipeline_, gst_event_new_eos());
            if (GstBus* bus = gst_element_get_bus(pipeline_)) {
                // finishTimeout_ is in milliseconds and the bus waits in nanoseconds; for example,
                // 2000 ms becomes 2,000,000,000 ns.
                const GstClockTime wait = static_cast<GstClockTime>(finishTimeout_.count()) * GST_MSECOND;
                // The wait ends at whichever comes first: the end of the stream reaching the bus,
                // an error, or the end of the bound. The message itself is not inspected.
                if (GstMessage* message = gst_bus_timed_pop_filtered(
                        bus, wait, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)))
                    gst_message_unref(message);
                gst_object_unref(bus);
            }
        }
        recording_ = false;
        // NULL closes the file sink and releases the source whether or not the end of the stream
        // arrived in time.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
    }

    bool isRecording() const override { return recording_; }

private:
    GstElement* pipeline_;
    const std::chrono::milliseconds finishTimeout_;
    bool recording_ = false;
    bool stopped_ = false;
};

} // namespace

GStreamerAudioInput::GStreamerAudioInput(std::string source) : source_(std::move(source)) {}

AudioFormat GStreamerAudioInput::inputFormat() {
    std::string error;
    // Without GStreamer, the default format is returned and the error text is dropped.
    if (!ensureGStreamer(error)) return {};
    return AudioFormat{SampleRate, 1};
}

std::shared_ptr<AudioCapture> GStreamerAudioInput::start(AudioTap tap, std::string& error) {
    if (!ensureGStreamer(error)) return nullptr;
    // The source description is used as given, then converted and resampled to mono float samples
    // that appsink hands over without waiting for the clock.
    GstElement* pipeline = parseGStreamerPipeline(source_ +
                                             " ! audioconvert ! audioresample ! "
                                             "audio/x-raw,format=F32LE,layout=interleaved,channels=1,rate=16000 ! "
                                             "appsink name=sink sync=false",
                                         InvalidPipeline, error);
    if (pipeline == nullptr) return nullptr;
    // The capture is made before starting, so its sample callback is in place before the first
    // buffer can arrive.
    auto capture = std::make_shared<GStreamerAudioCapture>(pipeline, std::move(tap));
    if (!startPipeline(pipeline, error)) return nullptr; // the capture's end stops and frees it
    return capture;
}

GStreamerAudioRecorders::GStreamerAudioRecorders(std::string source, std::chrono::milliseconds finishTimeout)
    : source_(std::move(source)), finishTimeout_(finishTimeout) {}

std::shared_ptr<AudioRecorder> GStreamerAudioRecorders::makeRecorder(const std::string& path, std::string& error) {
    if (!ensureGStreamer(error)) return nullptr;
    // The recording is resampled to mono, encoded as AAC and muxed into MP4; the file sink is
    // named so its location can be set below.
    GstElement* pipeline = parseGStreamerPipeline(source_ +
                                             " ! audioconvert ! audioresample ! audio/x-raw,rate=44100,channels=1 ! "
                                             "avenc_aac bitrate=96000 ! mp4mux ! filesink name=file",
                                         InvalidPipeline, error);
    if (pipeline == nullptr) return nullptr;
    // The path goes in as a property, never through the description's syntax.
    GstElement* file = gst_bin_get_by_name(GST_BIN(pipeline), "file");
    g_object_set(file, "location", path.c_str(), nullptr);
    gst_object_unref(file);
    // The pipeline is left unstarted; recording begins only with record.
    return std::make_shared<GStreamerAudioRecorder>(pipeline, finishTimeout_);
}

std::optional<AudioFileDescription> describeAudioFile(const std::string& path, std::string& error) {
    if (!ensureGStreamer(error)) return std::nullopt;
    GError* failure = nullptr;
    // Discovery is synchronous, and the discoverer gives up on a URI after ten seconds.
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &failure);
    if (discoverer == nullptr) {
        error = failure != nullptr ? failure->message : "no discoverer";
        g_clear_error(&failure);
        return std::nullopt;
    }
    // A path that cannot be turned into a file URI leaves info null and ends in the generic read
    // error.
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    GstDiscovererInfo* info = uri != nullptr ? gst_discoverer_discover_uri(discoverer, uri, &failure) : nullptr;
    g_free(uri);
    std::optional<AudioFileDescription> description;
    if (info != nullptr && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        AudioFileDescription found;
        // The duration is in nanoseconds; for example, 1,500,000,000 ns becomes 1.5 seconds.
        found.seconds = static_cast<double>(gst_discoverer_info_get_duration(info)) / GST_SECOND;
        if (GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info)) {
            // The container name is taken only when the top-level stream is a container, so a bare
            // audio stream leaves it unset.
            if (GST_IS_DISCOVERER_CONTAINER_INFO(top))
                if (GstCaps* caps = gst_discoverer_stream_info_get_caps(top)) {
                    found.container = gst_structure_get_name(gst_caps_get_structure(caps, 0));
                    gst_caps_unref(caps);
                }
            gst_discoverer_stream_info_unref(top);
        }
        GList* streams = gst_discoverer_info_get_audio_streams(info);
        if (streams != nullptr) {
            // Only the first audio stream is described; any others are ignored.
            auto* audio = GST_DISCOVERER_AUDIO_INFO(streams->data);
            found.sampleRate = static_cast<int>(gst_discoverer_audio_info_get_sample_rate(audio));
            found.channels = static_cast<int>(gst_discoverer_audio_info_get_channels(audio));
            if (GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(audio))) {
                const GstStructure* structure = gst_caps_get_structure(caps, 0);
                found.codec = gst_structure_get_name(structure);
                // mpegversion is written only when the caps carry it; otherwise the field keeps
                // its default.
                gst_structure_get_int(structure, "mpegversion", &found.mpegVersion);
                gst_caps_unref(caps);
            }
            description = found;
        } else {
            // A readable file with no audio still fails: no description is returned.
            error = "no audio stream";
        }
        gst_discoverer_stream_info_list_free(streams);
    } else {
        error = failure != nullptr ? failure->message : "the file cannot be read";
    }
    g_clear_error(&failure);
    if (info != nullptr) gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
    return description;
}

} // namespace tavomac::platform
