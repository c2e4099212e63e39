// The application's delegate over the desktop platform, for the desktop
// tests of the shell's windows and dialogs: a scenario runs in the real main
// loop as steps, each ending when its condition holds.
#pragma once

#include "app/platform/desktop/desktop_platform.h"
#include "app/platform/desktop/desktop_video.h"

#include "app/platform/bundle_info.h"
#include "app/platform/clock.h"
#include "app/platform/curl_http_client.h"
#include "app/platform/log.h"
#include "app/platform/process.h"
#include "app/platform/secret_store.h"
#include "app/platform/secure_random.h"
#include "app/platform/settings_store.h"
#include "app/shell/app_delegate.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavomac::platform {

struct Launch final : ApplicationDelegate {
    std::function<void()> launched;
    void applicationDidFinishLaunching() override {
        if (launched) launched();
    }
};

// One step of a scenario: its action, then the condition that ends it.
struct Step {
    std::string name;
    std::function<void()> action;
    std::function<bool()> done;
};

// The desktop platform's services for an application delegate in a desktop
// test, and the real main loop run as a scenario of steps.
struct DesktopServices {
    explicit DesktopServices(const char* applicationId)
        : application{mainQueue, {applicationId, &settings, false}} {
        application.setDelegate(launch);
    }

    GlibMainQueue mainQueue;
    InMemorySettingsStore settings;
    InMemorySecretStore secrets;
    DesktopDialogs dialogs{mainQueue};
    PosixProcessLauncher processes;
    SystemClock clock;
    SystemSecureRandom secureRandom;
    DesktopClipboard clipboard;
    DesktopApplication application;
    CurlHttpClient http;
    HeadlessBundleInfo bundle;
    RecordingLog log;
    DesktopOpener opener;
    std::shared_ptr<Launch> launch = std::make_shared<Launch>();

    // The services above, with `video` as the video window's players.
    AppServices appServices(VideoPlayback* video = nullptr) {
        AppServices services{mainQueue, settings, secrets, dialogs, processes, clock, secureRandom,
                             clipboard, application, http, bundle, log, opener};
        services.video = video;
        return services;
    }

    // Runs the steps in order, each ending when its condition holds (looked
    // at every tenth of a second); then terminates the application. The name
    // of the step that did not end within `limit`, or empty.
    std::string run(std::vector<Step> steps, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::size_t current = 0;
        std::string failed;
        auto poll = std::make_shared<std::function<void()>>();
        *poll = [&, weak = std::weak_ptr<std::function<void()>>(poll)] {
            while (current < steps.size() && steps[current].done()) {
                if (++current < steps.size()) steps[current].action();
            }
            if (current >= steps.size() || std::chrono::steady_clock::now() > deadline) {
                if (current < steps.size()) failed = steps[current].name;
                application.terminate();
                return;
            }
            if (auto next = weak.lock()) mainQueue.asyncAfter(std::chrono::milliseconds(100), *next);
        };
        launch->launched = [&, poll] {
            if (!steps.empty()) steps[0].action();
            mainQueue.asyncAfter(std::chrono::milliseconds(100), *poll);
        };
        application.run();
        return failed;
    }
};

struct DesktopShell : DesktopServices {
    DesktopVideoPlayback video{log};
    std::shared_ptr<AppDelegate> delegate = AppDelegate::create(appServices(&video));

    DesktopShell() : DesktopServices("local.lumen.tavosela.shelltest") {}
    ~DesktopShell() { delegate.reset(); }

    DesktopVideoState videoState() const {
        return delegate->videoPlayer ? desktopVideoState(*delegate->videoPlayer).value_or(DesktopVideoState{})
                                     : DesktopVideoState{};
    }
};

} // namespace tavomac::platform
