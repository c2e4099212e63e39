// The desktop platform under a real window manager (openbox, started by
// run_desktop_tests.sh --window-manager): the states the window manager
// announces for our windows, their stacking order, and alerts that are
// transient for their window and answered from the keyboard, and blocking
// alerts placed over their window or in the middle of the screen.
#include "app/platform/desktop/desktop_platform.h"
#include "app/platform/desktop/gtk_widgets.h"

#include "app/tests/gtk_dialogs.h"
#include "app/tests/x11_tools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <functional>
#include <memory>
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

// The whole frame of a window, title bar and borders included, on the
// 1280 x 800 screen: x, y, width, height of the window manager's frame.
struct OuterFrame {
    int x = 0, y = 0, width = 0, height = 0;
    int titleBar = 0;
};

std::optional<OuterFrame> outerFrame(const std::string& windowId) {
    const std::string info = testing::runProgram("/usr/bin/xwininfo", {"-id", windowId}).out;
    const std::string extents = testing::windowProperty(windowId, "_NET_FRAME_EXTENTS");
    int left = 0, right = 0, top = 0, bottom = 0;
    const auto equals = extents.find("= ");
    if (equals == std::string::npos ||
        std::sscanf(extents.c_str() + equals + 2, "%d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
        return std::nullopt;
    const auto value = [&](const std::string& name) {
        const auto at = info.find(name + ":");
        return at == std::string::npos ? -100000 : std::atoi(info.c_str() + at + name.size() + 1);
    };
    // The content's place on the screen, and the frame around it.
    const int x = value("Absolute upper-left X"), y = value("Absolute upper-left Y");
    const int width = value("Width"), height = value("Height");
    if (width <= 0 || height <= 0) return std::nullopt;
    return OuterFrame{x - left, y - top, width + left + right, height + top + bottom, top};
}

// A frame is the whole window: one that fills the visible screen keeps its
// title bar and its bottom on the screen, one centred on it is centred with
// its title bar, and the frame read back is the frame set (so that a saved
// frame does not shrink from one start to the next).
TEST(ManagedDesktopWindow, AFrameHoldsTheTitleBarAndTheBorders) {
    runScenario("local.lumen.tavosela.managedframes", [](DesktopApplication& application, GlibMainQueue&) {
        const Frame visible = DesktopWindow::workArea();
        ASSERT_EQ(visible.width, 1280);
        ASSERT_EQ(visible.height, 800);
        struct Case {
            const char* title;
            Frame frame;
            bool centre;
        };
        const Case cases[] = {
            {"Fenêtre pleine", visible, false},
            {"Fenêtre centrée", {0, 0, 700, 500}, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.title);
            auto window = application.createWindow(c.frame);
            window->setTitle(c.title);
            if (c.centre) window->center();
            window->makeKeyAndOrderFront();
            std::string id;
            std::optional<OuterFrame> outer;
            const int expectedX = c.centre ? 290 : 0, expectedY = c.centre ? 150 : 0;
            const int expectedWidth = static_cast<int>(c.frame.width);
            const int expectedHeight = static_cast<int>(c.frame.height);
            const bool placed = spinUntil(
                [&] {
                    if (id.empty()) id = testing::windowTitled(c.title);
                    if (id.empty()) return false;
                    outer = outerFrame(id);
                    // The toolkit learns its new size a moment after the display.
                    const Frame back = window->frame();
                    return outer && outer->x == expectedX && outer->y == expectedY && outer->width == expectedWidth &&
                           outer->height == expectedHeight && back.width == c.frame.width &&
                           back.height == c.frame.height;
                },
                15s);
            ASSERT_TRUE(outer.has_value()) << testing::describeWindows();
            EXPECT_TRUE(placed) << outer->x << "," << outer->y << " " << outer->width << "x" << outer->height;
            EXPECT_GT(outer->titleBar, 0); // the window manager did frame it
            const Frame back = window->frame();
            EXPECT_EQ(back.width, c.frame.width);
            EXPECT_EQ(back.height, c.frame.height);
            window->close();
        }
    });
}

// A blocking alert given a window stands over it (transient for it); one
// given none goes to the middle of the screen, not to a corner. Each is
// looked at from inside its own loop, then answered.
TEST(ManagedDesktopDialogs, ABlockingAlertStandsOverItsWindowOrInTheMiddleOfTheScreen) {
    runScenario("local.lumen.tavosela.managedmodal", [](DesktopApplication& application, GlibMainQueue& queue) {
        DesktopDialogs dialogs(queue);
        auto host = application.createWindow({60, 60, 500, 360});
        host->setTitle("Fenêtre principale");
        host->makeKeyAndOrderFront();
        std::string hostId;
        ASSERT_TRUE(spinUntil([&] { return !(hostId = testing::windowTitled("Fenêtre principale")).empty(); }, 10s));
        AlertSpec alert;
        alert.messageText = "TavoSela";
        alert.informativeText = "Le serveur interne ne répond pas.";
        for (const bool withWindow : {true, false}) {
            SCOPED_TRACE(withWindow);
            std::string dialogId;
            std::optional<OuterFrame> outer;
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            auto look = std::make_shared<std::function<void()>>();
            *look = [&, weak = std::weak_ptr<std::function<void()>>(look)] {
                dialogId = withWindow ? testing::dialogOf(hostId) : testing::windowTitled("TavoSela");
                if (!dialogId.empty()) {
                    // Placed once mapped; a moment for the window manager.
                    spinUntil([] { return false; }, 500ms);
                    outer = outerFrame(dialogId);
                }
                if (!dialogId.empty() || std::chrono::steady_clock::now() > deadline)
                    testing::answerShownDialogs();
                else if (auto next = weak.lock())
                    queue.asyncAfter(100ms, *next);
            };
            queue.asyncAfter(100ms, *look);
            const AlertResponse answer = dialogs.runModalAlert(alert, withWindow ? host : nullptr);
            EXPECT_EQ(answer.button, 0);
            ASSERT_FALSE(dialogId.empty()) << testing::describeWindows();
            if (withWindow) continue; // found as the host's dialog
            // The middle of the 1280 x 800 screen, give or take the frame.
            ASSERT_TRUE(outer.has_value()) << testing::describeWindows();
            EXPECT_NEAR(outer->x + outer->width / 2, 640, 20) << outer->x << " " << outer->width;
            EXPECT_NEAR(outer->y + outer->height / 2, 400, 20) << outer->y << " " << outer->height;
        }
        host->close();
    });
}

} // namespace
} // namespace tavomac::platform
