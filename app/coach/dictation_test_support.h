// Fakes of the microphone, the speech recogniser and the recorders, and a
// headless application over them, for the tests of dictation and move
// comments.
#pragma once

#include "app/coach/coach_test_support.h"
#include "app/coach/dictation.h"
#include "app/coach/move_comment_audio.h"

#include <fstream>

namespace tavomac::testing {

// A microphone whose buffers the test hands over (on the test's thread, as
// the audio thread would).
class FakeAudioInput final : public platform::AudioInput {
public:
    platform::AudioFormat format{16000, 1};
    std::string startError; // not empty: start() fails with it
    int starts = 0;

    struct Capture final : platform::AudioCapture {
        FakeAudioInput* input;
        explicit Capture(FakeAudioInput* owner) : input(owner) {}
        void stop() override { input->tap_ = nullptr; }
    };

    platform::AudioFormat inputFormat() override { return format; }
    std::shared_ptr<platform::AudioCapture> start(platform::AudioTap tap, std::string& error) override {
        ++starts;
        if (!startError.empty()) {
            error = startError;
            return nullptr;
        }
        tap_ = std::move(tap);
        return std::make_shared<Capture>(this);
    }
    bool running() const { return static_cast<bool>(tap_); }
    // `count` buffers of 1024 frames at the peak `level`.
    void feed(float level, int count = 1) {
        std::vector<float> samples(platform::AudioInput::BufferFrames * static_cast<std::size_t>(format.channels));
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i % 2 == 0 ? level : -level / 2);
        for (int i = 0; i < count && tap_; ++i)
            tap_(platform::AudioBuffer{samples.data(), platform::AudioInput::BufferFrames, format});
    }

private:
    platform::AudioTap tap_;
};

// A recogniser whose results the test delivers.
class FakeSpeechRecognition final : public SpeechRecognition {
public:
    struct Task final : SpeechRecognitionTask {
        std::shared_ptr<SpeechRecognitionRequest> request;
        SpeechResultHandler handler;
        bool cancelled = false;
        void cancel() override { cancelled = true; }
        void result(const std::string& text, bool isFinal = false) {
            handler(SpeechRecognitionResult{text, isFinal}, std::nullopt);
        }
        void error(const std::string& description) { handler(std::nullopt, description); }
    };
    struct Recognizer final : SpeechRecognizer {
        FakeSpeechRecognition* owner;
        explicit Recognizer(FakeSpeechRecognition* o) : owner(o) {}
        bool isAvailable() const override { return owner->available; }
        bool supportsOnDeviceRecognition() const override { return owner->onDevice; }
        std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechRecognitionRequest> request,
                                                               SpeechResultHandler handler) override {
            auto task = std::make_shared<Task>();
            task->request = std::move(request);
            task->handler = std::move(handler);
            owner->tasks.push_back(task);
            return task;
        }
    };

    SpeechAuthorization status = SpeechAuthorization::Authorized;
    SpeechAuthorization answer = SpeechAuthorization::Authorized; // to a request
    bool available = true;
    bool onDevice = true;
    std::vector<std::string> locales; // asked for
    std::vector<std::shared_ptr<Task>> tasks;

    SpeechAuthorization authorizationStatus() const override { return status; }
    void requestAuthorization(std::function<void(SpeechAuthorization)> done) override { done(answer); }
    std::shared_ptr<SpeechRecognizer> recognizer(const std::string& locale) override {
        locales.push_back(locale);
        return std::make_shared<Recognizer>(this);
    }
    std::shared_ptr<Task> lastTask() const { return tasks.empty() ? nullptr : tasks.back(); }
};

// Recorders that write a few bytes when they stop, or refuse to start.
class FakeAudioRecorders final : public platform::AudioRecorders {
public:
    bool failToStart = false;
    std::string contents = "fake m4a";
    std::vector<std::string> paths;

    struct Recorder final : platform::AudioRecorder {
        FakeAudioRecorders* owner;
        std::string path;
        bool recording = false;
        bool record(std::string& error) override {
            if (owner->failToStart) {
                error = "no source";
                return false;
            }
            std::ofstream(path, std::ios::binary) << "";
            recording = true;
            return true;
        }
        void stop() override {
            if (recording) std::ofstream(path, std::ios::binary) << owner->contents;
            recording = false;
        }
        bool isRecording() const override { return recording; }
    };
    std::shared_ptr<platform::AudioRecorder> makeRecorder(const std::string& path, std::string&) override {
        paths.push_back(path);
        auto recorder = std::make_shared<Recorder>();
        recorder->owner = this;
        recorder->path = path;
        return recorder;
    }
};

struct DictationFakes {
    FakeAudioInput microphone;
    FakeSpeechRecognition speech;
    FakeAudioRecorders recorders;
};

// A coach application over the fakes (or a real microphone and recorders).
struct DictationApp : private DictationFakes, CoachApp {
    explicit DictationApp(platform::AudioInput* input = nullptr, platform::AudioRecorders* realRecorders = nullptr,
                          bool withKey = true)
        : CoachApp(withKey, HeadlessAppOptions{.realProcesses = false,
                                               .realHttp = true,
                                               .port = std::nullopt,
                                               .audioInput = input ? input : &microphone,
                                               .speech = &speech,
                                               .recorders = realRecorders ? realRecorders : &recorders}) {}
    using DictationFakes::microphone;
    using DictationFakes::recorders;
    using DictationFakes::speech;

    void post(const nlohmann::json& body) {
        main->postMessage("nativeWindow", body);
        mainQueue.runUntilIdle();
    }
    std::vector<nlohmann::json> progress() const { return pageCalls(*main, SpeechProgressFunction); }
    std::vector<nlohmann::json> moveAudio() const { return pageCalls(*main, MoveAudioResultFunction); }
};

} // namespace tavomac::testing
