// The microphone (the audio engine's input node of the original platform)
// and the recorder of compressed audio files. Buffers reach their tap on the
// audio thread; recorders are driven from the main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavomac::platform {

struct AudioFormat {
    double sampleRate = 0;
    int channels = 0;
};

// One buffer of 32-bit float samples, channels interleaved.
struct AudioBuffer {
    const float* samples = nullptr;
    std::size_t frames = 0;
    AudioFormat format;
};

using AudioTap = std::function<void(const AudioBuffer& buffer)>;

// A running microphone; stop() ends it (the tap is not called afterwards).
class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    virtual void stop() = 0;
};

class AudioInput {
public:
    // Frames per buffer handed to a tap.
    static constexpr std::size_t BufferFrames = 1024;
    virtual ~AudioInput() = default;
    // The format of the buffers; a sample rate of 0 when there is no input.
    virtual AudioFormat inputFormat() = 0;
    // Starts the microphone with `tap`; nothing, with the reason in `error`,
    // when it does not start.
    virtual std::shared_ptr<AudioCapture> start(AudioTap tap, std::string& error) = 0;
};

// The microphone over GStreamer: `source` (an element description,
// "autoaudiosrc" for the user's microphone, "audiotestsrc ..." in tests) is
// converted to float mono at 16 kHz, what speech recognition needs, and cut
// into buffers of 1024 frames.
class GStreamerAudioInput final : public AudioInput {
public:
    static constexpr const char* DefaultSource = "autoaudiosrc";
    static constexpr double SampleRate = 16000;
    explicit GStreamerAudioInput(std::string source = DefaultSource);
    AudioFormat inputFormat() override;
    std::shared_ptr<AudioCapture> start(AudioTap tap, std::string& error) override;

private:
    const std::string source_;
};

// A recording into a file, started once and stopped once.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    // Starts recording; false with the reason in `error` when it does not.
    virtual bool record(std::string& error) = 0;
    // Ends the recording and returns once the file is complete (or after a
    // bounded wait). Stopping twice does nothing more.
    virtual void stop() = 0;
    virtual bool isRecording() const = 0;
};

class AudioRecorders {
public:
    virtual ~AudioRecorders() = default;
    // A recorder of AAC in MPEG-4 (44,100 Hz, mono, 96 kbit/s) into `path`;
    // nothing with the reason in `error`.
    virtual std::shared_ptr<AudioRecorder> makeRecorder(const std::string& path, std::string& error) = 0;
};

// The recorder over GStreamer: `source` as for GStreamerAudioInput, the AAC
// encoder of gstreamer1.0-libav, the MPEG-4 muxer; stop() sends the end of
// the stream and waits up to `finishTimeout` for the file to be complete.
class GStreamerAudioRecorders final : public AudioRecorders {
public:
    explicit GStreamerAudioRecorders(std::string source = GStreamerAudioInput::DefaultSource,
                                     std::chrono::milliseconds finishTimeout = std::chrono::seconds(5));
    std::shared_ptr<AudioRecorder> makeRecorder(const std::string& path, std::string& error) override;

private:
    const std::string source_;
    const std::chrono::milliseconds finishTimeout_;
};

// What GStreamer's discoverer reports of an audio file (tests, diagnostics).
struct AudioFileDescription {
    std::string codec;       // the stream's caps name ("audio/mpeg" with "mpegversion" 4 for AAC)
    int mpegVersion = 0;
    std::string container;   // the container's caps name
    int sampleRate = 0;
    int channels = 0;
    double seconds = 0;
};
// Nothing, with the reason in `error`, when the file cannot be read as audio.
std::optional<AudioFileDescription> describeAudioFile(const std::string& path, std::string& error);

} // namespace tavomac::platform
