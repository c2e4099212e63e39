// The desktop platform under a real window manager (openbox, started by
// run_desktop_tests.sh --window-manager): the states the window manager
// announces for our windows, their stacking order, and alerts that are
// transient for their window and answered from the keyboard.
#include "app/platform/desktop/desktop_platform.h"
#include "app/platform/desktop/gtk_widgets.h"

#include "app/tests/x11_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace tavomac::platform {
namespace {

using namespace std::chrono_literals;

// Works the main loop until `done` holds or `limit` passes.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {}
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct Launched final : ApplicationDelegate {
    std::function<void()> launched;
    void applicationDidFinishLaunching() override {
        if (launched) launched();
    }
};

// Runs `scenario` inside a launched desktop application, then ends it.
void runScenario(const char* id, const std::function<void(DesktopApplication&, GlibMainQueue&)>& scenario) {
    GlibMainQueue queue;
    DesktopApplication application(queue, {id, nullptr, false});
    auto lifecycle = std::make_shared<Launched>();
    lifecycle->launched = [&] {
        scenario(application, queue);
        application.terminate();
    };
    application.setDelegate(lifecycle);
    application.run();
}

TEST(ManagedDesktopWindow, MinimiseZoomFullScreenAndOrderBackReachTheWindowManager) {
    runScenario("local.lumen.tavosela.managedwindow", [](DesktopApplication& application, GlibMainQueue&) {
        auto back = application.createWindow({100, 100, 400, 300});
        back->setTitle("Fenêtre du fond");
        back->makeKeyAndOrderFront();
        auto front = application.createWindow({150, 150, 400, 300});
        front->setTitle("Fenêtre de devant");
        front->makeKeyAndOrderFront();
        std::string backId, frontId;
        ASSERT_TRUE(spinUntil(
            [&] {
                backId = testing::windowTitled("Fenêtre du fond");
                frontId = testing::windowTitled("Fenêtre de devant");
                return !backId.empty() && !frontId.empty() && testing::stackingIndex(backId) >= 0 &&
                       testing::stackingIndex(frontId) >= 0;
            },
            10s));

        front->miniaturize();
        EXPECT_TRUE(spinUntil([&] { return testing::hasWindowState(frontId, "_NET_WM_STATE_HIDDEN"); }, 5s))
            << testing::windowState(frontId);
        front->deminiaturize();
        front->makeKeyAndOrderFront();
        EXPECT_TRUE(spinUntil([&] { return !testing::hasWindowState(frontId, "_NET_WM_STATE_HIDDEN"); }, 5s));

        front->zoom();
        EXPECT_TRUE(spinUntil(
            [&] {
                return testing::hasWindowState(frontId, "_NET_WM_STATE_MAXIMIZED_VERT") &&
                       testing::hasWindowState(frontId, "_NET_WM_STATE_MAXIMIZED_HORZ");
            },
            5s))
            << testing::windowState(frontId);
        front->zoom();
        EXPECT_TRUE(spinUntil([&] { return !testing::hasWindowState(frontId, "_NET_WM_STATE_MAXIMIZED_VERT"); }, 5s));

        front->toggleFullScreen();
        EXPECT_TRUE(spinUntil([&] { return testing::hasWindowState(frontId, "_NET_WM_STATE_FULLSCREEN"); }, 5s));
        front->toggleFullScreen();
        EXPECT_TRUE(spinUntil([&] { return !testing::hasWindowState(frontId, "_NET_WM_STATE_FULLSCREEN"); }, 5s));

        // The front window goes behind the other one, and stays shown.
        front->makeKeyAndOrderFront();
        ASSERT_TRUE(spinUntil([&] { return testing::stackingIndex(frontId) > testing::stackingIndex(backId); }, 5s));
        front->orderBack();
        EXPECT_TRUE(spinUntil([&] { return testing::stackingIndex(frontId) < testing::stackingIndex(backId); }, 5s));
        EXPECT_TRUE(front->isVisible());
        front->close();
        back->close();
    });
}

TEST(ManagedDesktopDialogs, AnAlertIsTransientForItsWindowAndItsFieldTakesTheTypedText) {
    runScenario("local.lumen.tavosela.manageddialogs", [](DesktopApplication& application, GlibMainQueue& queue) {
        DesktopDialogs dialogs(queue);
        auto host = application.createWindow({100, 100, 600, 400});
        host->setTitle("Fenêtre hôte");
        host->makeKeyAndOrderFront();
        std::string hostId;
        ASSERT_TRUE(spinUntil([&] { return !(hostId = testing::windowTitled("Fenêtre hôte")).empty(); }, 10s));

        AlertSpec alert;
        alert.messageText = "TavoSela";
        alert.informativeText = "Nom de la partie ?";
        alert.buttons = {"OK", "Annuler"};
        AlertAccessory field;
        field.text = "Texte par défaut";
        field.width = 360;
        field.height = 24;
        alert.accessories = {field};
        std::optional<AlertResponse> answer;
        dialogs.beginAlertSheet(alert, host, [&](const AlertResponse& response) { answer = response; });
        std::string dialogId;
        ASSERT_TRUE(spinUntil([&] { return !(dialogId = testing::dialogOf(hostId)).empty(); }, 15s));
        EXPECT_NE(testing::windowProperty(dialogId, "WM_NAME").find("\"TavoSela\""), std::string::npos);
        // The default text is selected: typing replaces it.
        ASSERT_TRUE(testing::focusWindow(dialogId));
        spinUntil([] { return false; }, 300ms);
        ASSERT_TRUE(testing::typeText("Finale 1972"));
        ASSERT_TRUE(testing::typeKeys({"Return"}));
        ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }, 10s));
        EXPECT_EQ(answer->button, 0);
        ASSERT_EQ(answer->accessories.size(), 1u);
        EXPECT_EQ(answer->accessories[0].text, "Finale 1972");
        host->close();
    });
}

} // namespace
} // namespace tavomac::platform
