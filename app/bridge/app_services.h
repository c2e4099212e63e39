// The platform services that the application and its handlers use, and the
// shared references to web views and windows that they pass around.
#pragma once

#include "app/platform/application.h"
#include "app/platform/audio_input.h"
#include "app/platform/audio_player.h"
#include "app/platform/bundle_info.h"
#include "app/platform/clipboard.h"
#include "app/platform/clock.h"
#include "app/platform/dialogs.h"
#include "app/platform/html_printing.h"
#include "app/platform/http_client.h"
#include "app/platform/log.h"
#include "app/platform/main_queue.h"
#include "app/platform/opener.h"
#include "app/platform/process.h"
#include "app/platform/screens.h"
#include "app/platform/secret_store.h"
#include "app/platform/secure_random.h"
#include "app/platform/settings_store.h"
#include "app/platform/video_player.h"
#include "app/platform/web_view.h"
#include "app/platform/window.h"

#include <memory>

namespace tavomac {

namespace platform {
class FileDragService; // app/platform/file_drag.h
}

class SpeechRecognition; // app/coach

// A delayed main-queue step that can be called off (dispatch work item or
// timer). The step checks `cancelled` when it runs.
struct DelayedWork {
    bool cancelled = false;
};

// The platform services the application and its handlers use.
struct AppServices {
    platform::MainQueue& mainQueue;
    platform::SettingsStore& settings;
    platform::SecretStore& secrets;
    platform::Dialogs& dialogs;
    platform::ProcessLauncher& processes;
    platform::Clock& clock;
    platform::SecureRandom& secureRandom;
    platform::Clipboard& clipboard;
    platform::Application& application;
    platform::HttpClient& http;
    platform::BundleInfo& bundle;
    platform::Log& log;
    platform::Opener& opener;
    // Audio playback (the coach's spoken advice); none: nothing can be played.
    platform::AudioOutput* audio = nullptr;
    // Dragging files out of a web view; none: no drag starts.
    platform::FileDragService* fileDrags = nullptr;
    // HTML reports made into PDF off screen, and PDF printing; none: reports
    // can neither be saved as PDF nor printed.
    platform::HtmlPdfRenderer* htmlPdfRenderer = nullptr;
    platform::PdfPrinter* pdfPrinter = nullptr;
    // The video window's players; none: no video can be played.
    platform::VideoPlayback* video = nullptr;
    // The screens, their screenshots and the picker's overlay; none: no screen.
    platform::ScreenService* screens = nullptr;
    // The microphone of dictation; none: no signal.
    platform::AudioInput* audioInput = nullptr;
    // The speech recogniser; none: speech recognition is unavailable.
    SpeechRecognition* speech = nullptr;
    // The recorders of move comments; none: the microphone does not start.
    platform::AudioRecorders* recorders = nullptr;
};

using WebViewRef = std::shared_ptr<platform::WebView>;
using WindowRef = std::shared_ptr<platform::Window>;

} // namespace tavomac
