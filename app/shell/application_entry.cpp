// The process entry. The scoring mode runs before any application
// object exists; any other command line starts the application.
#include "app/shell/application_entry.h"

#include "app/platform/application.h"
#include "app/platform/bundle_info.h"
#include "app/platform/clipboard.h"
#include "app/platform/clock.h"
#include "app/platform/curl_http_client.h"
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

#include <iostream>
#include <memory>

namespace tavomac {

namespace {

// Step 6: the normal start. The desktop platform (GTK 4 and WebKitGTK) comes
// with a later issue; until then the application runs on the headless
// platform, whose event loop returns once it has nothing left to do.
int startApplication() {
    platform::HeadlessMainQueue mainQueue;
    std::unique_ptr<platform::SettingsStore> settings;
    if (auto file = platform::userDefaultsFile())
        settings = std::make_unique<platform::JsonFileSettingsStore>(*file);
    else
        settings = std::make_unique<platform::InMemorySettingsStore>();
    platform::LibsecretSecretStore secrets;
    platform::HeadlessDialogs dialogs(mainQueue);
    platform::PosixProcessLauncher processes;
    platform::SystemClock clock;
    platform::SystemSecureRandom secureRandom;
    platform::HeadlessClipboard clipboard;
    platform::HeadlessApplication application(mainQueue, settings.get());
    platform::CurlHttpClient http;
    platform::SystemBundleInfo bundle;
    platform::StandardErrorLog log;

    // The application and its delegate live for the whole process.
    static std::shared_ptr<AppDelegate> delegate;
    delegate = AppDelegate::create(AppServices{mainQueue, *settings, secrets, dialogs, processes, clock,
                                               secureRandom, clipboard, application, http, bundle, log});
    application.setDelegate(delegate);
    application.setActivationPolicy(platform::ActivationPolicy::Regular);
    application.activateIgnoringOtherApps();
    const int status = application.run();
    delegate.reset(); // before the services it refers to go out of scope
    return status == 0 ? 0 : status;
}

} // namespace

int applicationMain(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    if (auto status = runDiagramCoreScoreMode(arguments, std::cout, std::cerr)) return *status;
    startApplication();
    return 0;
}

} // namespace tavomac
