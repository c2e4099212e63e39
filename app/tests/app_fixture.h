// A whole headless application for tests: every platform service in its
// headless form, an isolated home, and an AppDelegate over them.
#pragma once

#include "app/platform/application.h"
#include "app/platform/clipboard.h"
#include "app/platform/clock.h"
#include "app/platform/headless_dialogs.h"
#include "app/platform/headless_main_queue.h"
#include "app/platform/headless_web_view.h"
#include "app/platform/headless_window.h"
#include "app/platform/process.h"
#include "app/platform/secret_store.h"
#include "app/platform/secure_random.h"
#include "app/platform/settings_store.h"
#include "app/shell/app_delegate.h"
#include "app/tests/test_support.h"

namespace tavomac::testing {

struct HeadlessApp {
    IsolatedHome home;
    platform::HeadlessMainQueue mainQueue;
    platform::InMemorySettingsStore settings;
    platform::InMemorySecretStore secrets;
    platform::HeadlessDialogs dialogs{mainQueue};
    platform::PosixProcessLauncher processes;
    platform::HeadlessClock clock;
    platform::SystemSecureRandom secureRandom;
    platform::HeadlessClipboard clipboard;
    platform::HeadlessApplication application{mainQueue, &settings};
    std::shared_ptr<AppDelegate> delegate = AppDelegate::create(
        AppServices{mainQueue, settings, secrets, dialogs, processes, clock, secureRandom, clipboard, application});

    // A web view in its own window, registered with the delegate's handler.
    std::shared_ptr<platform::HeadlessWebView> makeWebView() {
        auto view = platform::HeadlessWebView::create();
        auto window = platform::HeadlessWindow::create(mainQueue);
        window->setContentWebView(view);
        view->setWindow(window);
        windows.push_back(window);
        view->addScriptMessageHandler("nativeWindow", delegate);
        return view;
    }
    std::vector<std::shared_ptr<platform::Window>> windows;

    ~HeadlessApp() {
        mainQueue.runUntilIdle();
        delegate.reset();
    }
};

} // namespace tavomac::testing
