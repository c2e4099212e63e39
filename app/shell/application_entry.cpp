// The process entry. The scoring mode runs before any application
// object exists; any other command line starts the application.
#include "app/shell/application_entry.h"

#include "app/platform/application.h"
#include "app/platform/audio_input.h"
#include "app/platform/bundle_info.h"
#include "app/platform/clipboard.h"
#include "app/platform/clock.h"
#include "app/platform/curl_http_client.h"
#if TAVOMAC_DESKTOP
#include "app/platform/desktop/desktop_platform.h"
#include "app/platform/desktop/desktop_video.h"
#include "app/platform/desktop/x11_screens.h"
#endif
#include "app/platform/headless_dialogs.h"
#include "app/platform/headless_main_queue.h"
#include "app/platform/libsecret_secret_store.h"
#include "app/platform/log.h"
#include "app/platform/paths.h"
#include "app/platform/process.h"
#include "app/platform/secure_random.h"
#include "app/platform/settings_store.h"
#include "app/shell/app_delegate.h"
#include "app/shell/command_line.h"
#include "app/shell/local_server.h"

#include <cstdlib>
#include <iostream>
#include <memory>

namespace tavomac {

namespace {

// The services every start shares, whichever platform shows the windows.
struct CommonServices {
    platform::StandardErrorLog log;
    std::unique_ptr<platform::SettingsStore> settings;
    platform::LibsecretSecretStore secrets;
    platform::PosixProcessLauncher processes;
    platform::SystemClock clock;
    platform::SystemSecureRandom secureRandom;
    platform::CurlHttpClient http;
    platform::SystemBundleInfo bundle;

    CommonServices() {
        if (auto file = platform::userDefaultsFile())
            settings = std::make_unique<platform::JsonFileSettingsStore>(*file, &log);
        else
            settings = std::make_unique<platform::InMemorySettingsStore>();
    }
};

// Tests that run the installed program beside their own fixture server name
// its port here; anything but a port number is ignored.
constexpr const char* TestPortVariable = "TAVOMAC_TEST_PORT";

std::optional<std::string> portForTests() {
    const char* value = std::getenv(TestPortVariable);
    if (value == nullptr || !localServerPortNumber(value)) return std::nullopt;
    return std::string(value);
}

int runApplication(platform::Application& application, const std::shared_ptr<AppDelegate>& created) {
    // The application and its delegate live for the whole run.
    static std::shared_ptr<AppDelegate> delegate;
    delegate = created;
    application.setDelegate(delegate);
    application.setActivationPolicy(platform::ActivationPolicy::Regular);
    application.activateIgnoringOtherApps();
    const int status = application.run();
    delegate.reset(); // before the services it refers to go out of scope
    return status;
}

#if TAVOMAC_DESKTOP
// Any command line but the scoring mode: the normal start on the desktop
// (GTK 4 and WebKitGTK). Without a display there is nothing to show: said on
// standard error, and a failure.
int startApplication(const std::vector<std::string>& fileArguments) {
    std::string error;
    if (!platform::openDesktopDisplay(error)) {
        std::cerr << "TavoMac: " << error << "; the application needs a graphical session\n";
        return 1;
    }
    CommonServices common;
    platform::GlibMainQueue mainQueue;
    platform::GStreamerAudioOutput audio(mainQueue);
    platform::DesktopDialogs dialogs(mainQueue);
    platform::DesktopClipboard clipboard;
    platform::DesktopOpener opener;
    platform::DesktopFileDragService fileDrags(mainQueue);
    platform::DesktopHtmlPdfRenderer pdfRenderer(mainQueue);
    platform::DesktopPdfPrinter printer(mainQueue);
    platform::DesktopVideoPlayback video(common.log);
    platform::X11ScreenService screens;
    platform::GStreamerAudioInput microphone;
    platform::GStreamerAudioRecorders recorders;
    platform::DesktopApplication application(
        mainQueue,
        {platform::bundleIdentifier(common.bundle), common.settings.get(), /*singleInstance=*/true, fileArguments});
    return runApplication(application,
                          AppDelegate::create(AppServices{mainQueue, *common.settings, common.secrets, dialogs,
                                                          common.processes, common.clock, common.secureRandom,
                                                          clipboard, application, common.http, common.bundle,
                                                          common.log, opener, &audio, &fileDrags, &pdfRenderer, &printer,
                                                          &video, &screens, &microphone, /*speech=*/nullptr, &recorders},
                                                          portForTests()));
}
#else
// Any command line but the scoring mode: the headless build runs on the
// headless platform, whose event loop returns once it has nothing left to do.
int startApplication(const std::vector<std::string>&) {
    CommonServices common;
    platform::HeadlessMainQueue mainQueue;
    platform::GStreamerAudioOutput audio(mainQueue);
    platform::HeadlessDialogs dialogs(mainQueue);
    platform::HeadlessClipboard clipboard;
    // No desktop to show files on: requests are only recorded.
    platform::RecordingOpener opener;
    platform::HeadlessVideoPlayback video;
    // No screens without a display; the microphone is the system's.
    platform::GStreamerAudioInput microphone;
    platform::GStreamerAudioRecorders recorders;
    platform::HeadlessApplication application(mainQueue, common.settings.get());
    return runApplication(application,
                          AppDelegate::create(AppServices{mainQueue, *common.settings, common.secrets, dialogs,
                                                          common.processes, common.clock, common.secureRandom,
                                                          clipboard, application, common.http, common.bundle,
                                                          common.log, opener, &audio, /*fileDrags=*/nullptr,
                                                          /*htmlPdfRenderer=*/nullptr, /*pdfPrinter=*/nullptr, &video,
                                                          /*screens=*/nullptr, &microphone, /*speech=*/nullptr, &recorders},
                                                          portForTests()));
}
#endif

} // namespace

int applicationMain(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    if (auto status = runDiagramCoreScoreMode(arguments, std::cout, std::cerr)) return *status;
    return startApplication(fileArguments(arguments)) == 0 ? 0 : 1;
}

} // namespace tavomac
