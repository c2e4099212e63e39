// What dictation listens with: the audio engine over the platform's
// microphone (one tap, started and stopped from the main thread), the WAV
// file that the tap writes, and the speech recogniser's interface. The
// system recogniser of the original platform has no counterpart here: the
// recogniser is an interface that tests fill with a fake, and without one
// speech recognition is unavailable.
#pragma once

#include "app/platform/audio_input.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tavomac {

// ---- The audio engine --------------------------------------------------------------

class AudioEngine {
public:
    explicit AudioEngine(platform::AudioInput* input) : input_(input) {}
    // The microphone's format; a sample rate of 0 without a microphone.
    platform::AudioFormat inputFormat() const;
    // The tap on bus 0 (one at a time; installing replaces).
    void installTap(platform::AudioTap tap) { tap_ = std::move(tap); }
    void removeTap() { tap_ = nullptr; }
    // Starts the microphone with the tap; false with the reason in `error`.
    bool start(std::string& error);
    void stop();
    bool isRunning() const { return capture_ != nullptr; }

private:
    platform::AudioInput* input_;
    platform::AudioTap tap_;
    std::shared_ptr<platform::AudioCapture> capture_;
};

// ---- The recording -------------------------------------------------------------------

// A WAV file of 16-bit PCM written buffer by buffer; the header is completed
// at close(). Safe to write from the audio thread while the main thread closes.
class AudioFile {
public:
    // A new file at `path` for buffers of `format`; nothing, with the reason
    // in `error`, when it cannot be created.
    static std::shared_ptr<AudioFile> create(const std::filesystem::path& path, const platform::AudioFormat& format,
                                             std::string& error);
    ~AudioFile();
    // Appends the buffer (nothing after close; errors are ignored).
    void write(const platform::AudioBuffer& buffer);
    void close();

private:
    AudioFile(std::FILE* file, const platform::AudioFormat& format) : file_(file), format_(format) {}
    std::mutex mutex_;
    std::FILE* file_;
    platform::AudioFormat format_;
    std::uint32_t dataBytes_ = 0;
};

// The largest absolute sample of a buffer.
float peakLevel(const platform::AudioBuffer& buffer);

// ---- Speech recognition ---------------------------------------------------------------

enum class SpeechAuthorization { Authorized, NotDetermined, Denied, Restricted, Unavailable };
enum class SpeechTaskHint { Dictation, Confirmation };

// A request fed with audio buffers.
class SpeechRecognitionRequest {
public:
    bool shouldReportPartialResults = true;
    SpeechTaskHint taskHint = SpeechTaskHint::Dictation;
    std::vector<std::string> contextualStrings;
    bool addsPunctuation = false;
    bool requiresOnDeviceRecognition = false;

    // From the audio thread.
    void append(const platform::AudioBuffer& buffer);
    void endAudio();
    std::size_t framesAppended() const;
    bool audioEnded() const;

private:
    mutable std::mutex mutex_;
    std::size_t frames_ = 0;
    bool ended_ = false;
};

struct SpeechRecognitionResult {
    std::string formattedText; // the best transcription
    bool isFinal = false;
};

class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;
    virtual void cancel() = 0;
};

// Results and errors of a task, on the main queue.
using SpeechResultHandler =
    std::function<void(const std::optional<SpeechRecognitionResult>&, const std::optional<std::string>& error)>;

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    virtual std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                                   SpeechResultHandler handler) = 0;
};

class SpeechRecognition {
public:
    virtual ~SpeechRecognition() = default;
    virtual SpeechAuthorization authorizationStatus() const = 0;
    // The answer may come on any thread.
    virtual void requestAuthorization(std::function<void(SpeechAuthorization)> answer) = 0;
    // A recogniser for the locale; nothing when the language has none.
    virtual std::shared_ptr<SpeechRecognizer> recognizer(const std::string& localeIdentifier) = 0;
};

} // namespace tavomac
