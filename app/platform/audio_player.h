// Audio playback from memory (the system audio player of the original
// platform): a player is made from the bytes of a whole audio file (WAV, MP3),
// then started and stopped. Its end of playback and its decode errors are
// reported on the main queue.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tavomac::platform {

class MainQueue;

class AudioPlayer {
public:
    // Called on the main queue, at most once per player and never after
    // stop(): the end of playback (true: every sample was played) or a
    // decode error met while playing, with its description.
    using FinishedHandler = std::function<void(bool successfully)>;
    using DecodeErrorHandler = std::function<void(const std::string& description)>;

    virtual ~AudioPlayer() = default;
    virtual void setHandlers(FinishedHandler finished, DecodeErrorHandler decodeError) = 0;
    // Starts playback; false when the audio output refuses to start.
    virtual bool play() = 0;
    // Stops playback for good; no handler is called afterwards.
    virtual void stop() = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // A player ready to start with `data`, or nothing with the reason in
    // `error` (data that cannot be decoded fails here, not later).
    virtual std::shared_ptr<AudioPlayer> makeAudioPlayer(const std::string& data, std::string& error) = 0;
};

// The real player over GStreamer: the data goes through an application
// source into decodebin, then to `sink`, a GStreamer element description:
// "autoaudiosink" for the user's sound device, "fakesink sync=true" for a
// silent sink that still plays in real time (tests, machines without
// sound). A player is prerolled when it is made: it waits up to
// `prerollTimeout` for the first decoded audio, so that bytes that are not
// audio fail at creation.
class GStreamerAudioOutput final : public AudioOutput {
public:
    static constexpr const char* DefaultSink = "autoaudiosink";
    static constexpr const char* SilentSink = "fakesink sync=true";

    explicit GStreamerAudioOutput(MainQueue& mainQueue, std::string sink = DefaultSink,
                                  std::chrono::milliseconds prerollTimeout = std::chrono::seconds(5));
    std::shared_ptr<AudioPlayer> makeAudioPlayer(const std::string& data, std::string& error) override;

private:
    MainQueue& mainQueue_;
    const std::string sink_;
    const std::chrono::milliseconds prerollTimeout_;
};

} // namespace tavomac::platform
