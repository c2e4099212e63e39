// A whole headless application for tests: every platform service in its
// headless form, an isolated home, and an AppDelegate over them. The clock
// moves with the main queue's virtual time.
#pragma once

#include "app/platform/application.h"
#include "app/platform/audio_player.h"
#include "app/platform/bundle_info.h"
#include "app/platform/clipboard.h"
#include "app/platform/clock.h"
#include "app/platform/curl_http_client.h"
#include "app/platform/file_drag.h"
#include "app/platform/headless_dialogs.h"
#include "app/platform/headless_main_queue.h"
#include "app/platform/headless_web_view.h"
#include "app/platform/headless_window.h"
#include "app/platform/html_printing.h"
#include "app/platform/http_client.h"
#include "app/platform/log.h"
#include "app/platform/opener.h"
#include "app/platform/process.h"
#include "app/platform/screens.h"
#include "app/platform/secret_store.h"
#include "app/platform/secure_random.h"
#include "app/platform/settings_store.h"
#include "app/platform/video_player.h"
#include "app/documents/documents_context.h"
#include "app/shell/app_delegate.h"
#include "app/shell/local_server.h"
#include "app/tests/fake_process.h"
#include "app/tests/test_support.h"

#include <optional>
#include <string>

namespace tavomac::testing {

struct HeadlessAppOptions {
    // Real child processes and a real HTTP client instead of the fakes.
    bool realProcesses = false;
    bool realHttp = false;
    std::optional<std::string> port = std::nullopt;
    // A running stand-in for the local server that holds the port, so that
    // pages of our origin may use the bridge without a server being started.
    // Tests that start the server themselves leave it out.
    bool standInServer = true;
    // Another settings store instead of the in-memory one (benchmarks of the
    // file store); it must outlive the application.
    platform::SettingsStore* settings = nullptr;
    // The microphone, the speech recogniser and the recorders (none: absent).
    platform::AudioInput* audioInput = nullptr;
    SpeechRecognition* speech = nullptr;
    platform::AudioRecorders* recorders = nullptr;
    // Real screens in place of the headless ones.
    platform::ScreenService* screens = nullptr;
};

struct HeadlessApp {
    explicit HeadlessApp(HeadlessAppOptions options = {})
        : delegate(AppDelegate::create(
              AppServices{mainQueue,
                          options.settings ? *options.settings : static_cast<platform::SettingsStore&>(settings),
                          secrets, dialogs,
                          options.realProcesses ? static_cast<platform::ProcessLauncher&>(realProcesses)
                                                : static_cast<platform::ProcessLauncher&>(processes),
                          clock, secureRandom, clipboard, application,
                          options.realHttp ? static_cast<platform::HttpClient&>(realHttp)
                                           : static_cast<platform::HttpClient&>(http),
                          bundle, log, opener, &audio, &fileDrags, &pdfRenderer, &printer, &video,
                          options.screens ? options.screens : &screens, options.audioInput, options.speech,
                          options.recorders},
              options.port)) {
        mainQueue.attachClock(&clock);
        // The stand-in is no real listener: it comes with the fake listeners.
        if (!options.realProcesses || options.standInServer)
            delegate->localServer->loopbackListeners = listeners;
        if (options.standInServer) {
            standInServer = std::make_shared<FakeProcess>(platform::ProcessHandlers{});
            delegate->localServer->adoptServerForTests(standInServer);
        }
    }

    IsolatedHome home;
    platform::HeadlessClock clock;
    platform::HeadlessMainQueue mainQueue;
    platform::InMemorySettingsStore settings;
    platform::InMemorySecretStore secrets;
    platform::HeadlessDialogs dialogs{mainQueue};
    FakeProcessLauncher processes;
    std::shared_ptr<FakeLoopbackListeners> listeners = std::make_shared<FakeLoopbackListeners>();
    // The stand-in server, when the options ask for one.
    std::shared_ptr<FakeProcess> standInServer;
    platform::PosixProcessLauncher realProcesses;
    platform::SystemSecureRandom secureRandom;
    platform::HeadlessClipboard clipboard;
    platform::HeadlessApplication application{mainQueue, &settings};
    platform::ScriptedHttpClient http;
    platform::CurlHttpClient realHttp;
    platform::HeadlessBundleInfo bundle;
    // The real player on a silent sink that still plays in real time.
    platform::GStreamerAudioOutput audio{mainQueue, platform::GStreamerAudioOutput::SilentSink};
    platform::RecordingLog log;
    platform::RecordingOpener opener;
    platform::HeadlessFileDragService fileDrags;
    platform::FakeHtmlPdfRenderer pdfRenderer{mainQueue};
    platform::ScriptedPdfPrinter printer{mainQueue};
    platform::HeadlessVideoPlayback video;
    platform::HeadlessScreenService screens;
    std::shared_ptr<AppDelegate> delegate;

    // The address of the page our own server serves (the only one whose top
    // frame may use the bridge).
    std::string pageURL() const { return *localServerOrigin(delegate->localServer->port) + "/?platform=macos"; }

    // A web view in its own window, showing our page, registered with the
    // delegate's handler.
    std::shared_ptr<platform::HeadlessWebView> makeWebView() {
        auto view = platform::HeadlessWebView::create();
        auto window = platform::HeadlessWindow::create(mainQueue);
        window->setContentWebView(view);
        view->setWindow(window);
        windows.push_back(window);
        view->addScriptMessageHandler("nativeWindow", delegate);
        view->loadURL(pageURL());
        return view;
    }
    std::vector<std::shared_ptr<platform::Window>> windows;

    // What the documents' handlers receive, for tests that call one directly.
    DocumentsContext documentsContext() { return {delegate->documents, *delegate}; }

    // Wires "saveText" to an operation that keeps its request waiting, for
    // tests of requests whose answer is still to come.
    void wireUnansweredSaveText() {
        delegate->actions.replace("saveText",
                                  BodyAndWebViewHandler([](const nlohmann::json&, const WebViewRef&) {}));
    }

    ~HeadlessApp() {
        mainQueue.runUntilIdle();
        delegate.reset();
        mainQueue.attachClock(nullptr);
    }
};

} // namespace tavomac::testing
