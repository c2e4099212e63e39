/*
 * Tests screen captures at three levels on a headless platform: the capture arithmetic called
 * directly, the picker view fed mouse and key events, and the bridge actions posted as page
 * messages to a fixture app with two screens. Posting runs the main queue until idle, and each
 * reply is read back as a call of a page function on the main web view. As read here, the headless
 * screenshots carry each pixel's column in the first channel and the low byte of its row in the
 * second, so a crop's corner pixel shows where it was cut.
 */
#include "app/capture/capture.h"

#include "app/platform/base64.h"
#include "app/tests/app_fixture.h"
#include "app/tests/page_calls.h"
#include "app/tests/png_pixels.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

using nlohmann::json;
using platform::Frame;
using platform::Point;
using platform::Screen;

// Two screens side by side: a primary 1440 x 900 one at scale 2 and a
// 1920 x 1080 one to its right, bottoms aligned.
std::vector<Screen> twoScreens() {
    // Display numbers 1 and 7 and the scales 2 and 1 recur in the expectations below: a rectangle
    // on the screen at x 0 has its pixel sizes doubled.
    return {Screen{Frame{0, 0, 1440, 900}, 1u, 2.0}, Screen{Frame{1440, 0, 1920, 1080}, 7u, 1.0}};
}

// Every post goes through the main web view, which is also the delegate's, so replies are read
// from it.
struct CaptureApp : testing::HeadlessApp {
    std::shared_ptr<platform::HeadlessWebView> main = makeWebView();
    CaptureApp() {
        delegate->webView = main;
        screens.screenList = twoScreens();
    }
    void post(const json& body) {
        main->postMessage("nativeWindow", body);
        // Running until idle lets handlers that hop to the main queue reply before the test looks.
        mainQueue.runUntilIdle();
    }
    std::vector<json> replies(const char* fn) const { return testing::pageCalls(*main, fn); }
    std::shared_ptr<platform::HeadlessScreenService::Overlay> overlay() const { return screens.lastOverlay(); }
};

// The pixels of a PNG data URL.
testing::RgbPixels decodedDataURL(const std::string& url) {
    auto bytes = platform::dataURLBytes(url);
    EXPECT_TRUE(bytes);
    if (!bytes) return {};
    // Failures are reported and give an empty image, so a later check fails instead of crashing.
    auto image = testing::decodePng(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    EXPECT_TRUE(image);
    return image.value_or(testing::RgbPixels{});
}

// ---- The capture arithmetic ---------------------------------------------------

TEST(ScreenCapture, CropsInPixelsFromTheDisplaysBottomLeft) {
    platform::HeadlessScreenService screens;
    screens.screenList = twoScreens();
    // 100 x 50 points at the bottom left of the scale-2 screen.
    const auto outcome = captureScreenRegionNow(&screens, Frame{0, 0, 100, 50}, std::nullopt);
    ASSERT_TRUE(outcome.image);
    EXPECT_EQ(outcome.image->width, 200);
    EXPECT_EQ(outcome.image->height, 100);
    ASSERT_EQ(screens.screenshotCalls.size(), 1u);
    EXPECT_EQ(screens.screenshotCalls[0].displayId, 1u);
    EXPECT_EQ(screens.screenshotCalls[0].pixelWidth, 2880);
    EXPECT_EQ(screens.screenshotCalls[0].pixelHeight, 1800);
    // The crop's top row is row 1800 - 100 of the screenshot; its left column 0.
    EXPECT_EQ(outcome.image->pixel(0, 0)[1], (1800 - 100) & 0xff);
    EXPECT_EQ(outcome.image->pixel(0, 0)[0], 0);
    // cropRectInPixels takes the rectangle, the screen's frame, its scale and the screenshot's
    // pixel size.
    EXPECT_EQ(cropRectInPixels(Frame{0, 0, 100, 50}, Frame{0, 0, 1440, 900}, 2, 2880, 1800),
              (PixelRect{0, 1700, 200, 100}));
}

TEST(ScreenCapture, SizeLimitsDisplayChoiceAndErrors) {
    struct Case {
        const char* label;
        Frame rect;
        std::optional<std::uint32_t> preferred;
        int errorCode;                       // 0: an image
        std::optional<std::uint32_t> display; // the display shot
    };
    // Error codes as exercised here: 1 for a rectangle too small once made integral, 2 for no
    // display, and 3 when the rectangle does not overlap the display chosen; none of them takes a
    // screenshot.
    const Case cases[] = {
        {"4.4 points wide becomes 5 once integral", {10, 10, 4.4, 100}, std::nullopt, 0, 1u},
        {"4 points wide is too small", {10, 10, 4, 100}, std::nullopt, 1, std::nullopt},
        {"negative sizes are standardised first", {110, 110, -100, -100}, std::nullopt, 0, 1u},
        // The preferred display is chosen although the rectangle is not on it.
        {"the preferred display wins over the midpoint", {100, 100, 200, 200}, 7u, 3, std::nullopt},
        {"an unknown preferred display falls back to the midpoint", {1500, 100, 200, 200}, 99u, 0, 7u},
        {"off every screen: the first screen, no overlap", {-5000, -5000, 100, 100}, std::nullopt, 3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::HeadlessScreenService screens;
        screens.screenList = twoScreens();
        const auto outcome = captureScreenRegionNow(&screens, c.rect, c.preferred);
        if (c.errorCode == 0) {
            EXPECT_FALSE(outcome.error);
            EXPECT_TRUE(outcome.image);
        } else {
            ASSERT_TRUE(outcome.error);
            EXPECT_EQ(outcome.error->domain, "TavoselaCapture");
            EXPECT_EQ(outcome.error->code, c.errorCode);
            // The description checked is the one captureError gives for the same code.
            EXPECT_EQ(outcome.error->description, captureError(c.errorCode).description);
        }
        if (c.display) {
            ASSERT_EQ(screens.screenshotCalls.size(), 1u);
            EXPECT_EQ(screens.screenshotCalls[0].displayId, *c.display);
        } else {
            EXPECT_TRUE(screens.screenshotCalls.empty());
        }
    }
    // No display at all.
    platform::HeadlessScreenService none;
    // An empty screen service and a null one both give code 2.
    EXPECT_EQ(captureScreenRegionNow(&none, Frame{0, 0, 100, 100}, std::nullopt).error->code, 2);
    EXPECT_EQ(captureScreenRegionNow(nullptr, Frame{0, 0, 100, 100}, std::nullopt).error->code, 2);
}

// Worked: the screens cover 0..1000 and 1100..2100. A rectangle 500..1600 has its midpoint at
// 1050, in the gap, with 500 points on each screen, so the tie goes to the first. A rectangle
// 700..1600 overlaps 300 and 500 and goes to screen 2, and 500..1400 overlaps 500 and 300 and goes
// to screen 1.
TEST(ScreenCapture, AMidpointInAGapGoesToTheLargerOverlap) {
    // Two screens with a 100-point gap between them.
    const std::vector<Screen> screens = {Screen{Frame{0, 0, 1000, 800}, 1u, 1},
                                         Screen{Frame{1100, 0, 1000, 800}, 2u, 1}};
    // 300 on the first, 100 in the gap, 500 on the second: midpoint 1050.
    EXPECT_EQ(screenContainingRect(Frame{700, 100, 900, 100}, screens), 2u);
    // 500 on the first, 100 in the gap, 300 on the second.
    EXPECT_EQ(screenContainingRect(Frame{500, 100, 900, 100}, screens), 1u);
    // Equal overlaps: the earlier screen.
    EXPECT_EQ(screenContainingRect(Frame{500, 100, 1100, 100}, screens), 1u);
    // With no screens there is no number to give.
    EXPECT_EQ(screenContainingRect(Frame{600, 100, 100, 100}, {}), std::nullopt);
    // A screen without a number gives no number.
    EXPECT_EQ(screenContainingRect(Frame{10, 10, 10, 10}, {Screen{Frame{0, 0, 100, 100}, std::nullopt, 1}}),
              std::nullopt);
}

TEST(ScreenCapture, ScreenshotErrorsAndMissingImagesPassOn) {
    platform::HeadlessScreenService screens;
    screens.screenList = twoScreens();
    // The screenshot's error text becomes the outcome's description unchanged.
    screens.screenshotHandler = [](std::uint32_t, int, int) { return platform::ScreenshotResult{{}, "refusé"}; };
    auto outcome = captureScreenRegionNow(&screens, Frame{0, 0, 100, 100}, std::nullopt);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->description, "refusé");
    // A screenshot with neither an image nor an error gives an outcome with neither, which
    // encodeCapture answers with its no-image text.
    screens.screenshotHandler = [](std::uint32_t, int, int) { return platform::ScreenshotResult{}; };
    outcome = captureScreenRegionNow(&screens, Frame{0, 0, 100, 100}, std::nullopt);
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(outcome.image);
}

// ---- The picker's view ------------------------------------------------------------

struct ViewProbe {
    // The view under test, with its completions and cancellations recorded by the probe.
    ScreenRegionSelectionView view;
    std::vector<Frame> completed;
    int cancelled = 0;
    ViewProbe() {
        view.onComplete = [this](const Frame& rect) { completed.push_back(rect); };
        view.onCancel = [this] { ++cancelled; };
    }
    // Sends one drag event at the halfway point between the press and the release.
    void drag(Point from, Point to) {
        view.overlayMouseDown(from);
        view.overlayMouseDragged(Point{(from.x + to.x) / 2, (from.y + to.y) / 2});
        view.overlayMouseUp(to);
    }
};

TEST(ScreenRegionSelectionView, DragsKeysAndTheSmallestSelection) {
    {
        SCOPED_TRACE("80 x 80 is accepted");
        ViewProbe probe;
        // An 80-point square is just large enough to complete.
        probe.drag({100, 100}, {180, 180});
        ASSERT_EQ(probe.completed.size(), 1u);
        EXPECT_EQ(probe.completed[0], (Frame{100, 100, 80, 80}));
        EXPECT_EQ(probe.cancelled, 0);
    }
    {
        SCOPED_TRACE("79.5 x 200 is cancelled");
        ViewProbe probe;
        // A width of 79.5 cancels, although the height of 200 is ample.
        probe.drag({100, 100}, {179.5, 300});
        EXPECT_TRUE(probe.completed.empty());
        EXPECT_EQ(probe.cancelled, 1);
    }
    {
        SCOPED_TRACE("a reverse drag gives the same rectangle");
        ViewProbe probe;
        // Dragging from (400, 50) to (100, 350) and the reverse both give the rectangle whose
        // corner has the smaller x and the smaller y.
        probe.drag({400, 50}, {100, 350});
        ViewProbe forward;
        forward.drag({100, 350}, {400, 50});
        ASSERT_EQ(probe.completed.size(), 1u);
        ASSERT_EQ(forward.completed.size(), 1u);
        EXPECT_EQ(probe.completed[0], (Frame{100, 50, 300, 300}));
        EXPECT_EQ(probe.completed[0], forward.completed[0]);
    }
    {
        SCOPED_TRACE("Escape after the mouse-up is ignored; other keys are harmless");
        ViewProbe probe;
        probe.view.overlayMouseDown({0, 0});
        probe.view.overlayKeyDown(36); // Return
        probe.view.overlayKeyDown(0);  // "a"
        probe.view.overlayMouseDragged({100, 100});
        probe.view.overlayMouseUp({200, 200});
        // Once the mouse is up the selection is done: a later Escape cancels nothing, and a second
        // press and release completes nothing more.
        probe.view.overlayKeyDown(platform::EscapeKeyCode);
        probe.view.overlayMouseDown({0, 0});
        probe.view.overlayMouseUp({500, 500});
        ASSERT_EQ(probe.completed.size(), 1u);
        EXPECT_EQ(probe.completed[0], (Frame{0, 0, 200, 200}));
        EXPECT_EQ(probe.cancelled, 0);
    }
    {
        SCOPED_TRACE("a mouse-up without a mouse-down cancels; Escape cancels once");
        ViewProbe probe;
        // A release with no press cancels at once.
        probe.view.overlayMouseUp({200, 200});
        EXPECT_EQ(probe.cancelled, 1);
        ViewProbe escaped;
        escaped.view.overlayMouseDown({0, 0});
        escaped.view.overlayKeyDown(platform::EscapeKeyCode);
        // The second Escape and the release after the first are ignored, which leaves one
        // cancellation and no completion.
        escaped.view.overlayKeyDown(platform::EscapeKeyCode);
        escaped.view.overlayMouseUp({300, 300});
        EXPECT_EQ(escaped.cancelled, 1);
        EXPECT_TRUE(escaped.completed.empty());
    }
}

// ---- "pickBoardRegion" ---------------------------------------------------------------

TEST(PickBoardRegion, ReportsTheGlobalRectangleWithItsDisplay) {
    CaptureApp app;
    app.post({{"action", "pickBoardRegion"}, {"requestId", "p1"}});
    auto overlay = app.overlay();
    ASSERT_TRUE(overlay);
    // The overlay spans both screens: 1440 + 1920 = 3360 points wide, and as tall as the taller
    // one, 1080.
    EXPECT_EQ(overlay->frame(), (Frame{0, 0, 3360, 1080}));
    ASSERT_TRUE(app.delegate->capture.screenPicker);
    // Across the border between the screens; midpoint on the second.
    overlay->mouseDown({1300, 200});
    overlay->mouseDragged({1500, 300});
    // During the drag, the overlay shows the rectangle from the press to the last dragged point.
    EXPECT_EQ(overlay->selection(), (Frame{1300, 200, 200, 100}));
    // Released at (1700, 500), the rectangle is 400 x 300 from (1300, 200); its midpoint x of 1500
    // lies on the second screen, so displayId is 7.
    overlay->mouseUp({1700, 500});
    EXPECT_TRUE(overlay->isClosed());
    EXPECT_TRUE(app.replies(BoardRegionResultFunction).empty()); // a later turn
    // The reply is sent and the picker cleared only after this run.
    app.mainQueue.runUntilIdle();
    const auto replies = app.replies(BoardRegionResultFunction);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], (json{{"requestId", "p1"}, {"ok", true}, {"error", ""}, {"x", 1300.0}, {"y", 200.0},
                                {"width", 400.0}, {"height", 300.0}, {"displayId", 7}}));
    EXPECT_FALSE(app.delegate->capture.screenPicker);
}

TEST(PickBoardRegion, CancelsNoScreensAndANewPickAnswersTheOldOne) {
    CaptureApp app;
    app.post({{"action", "pickBoardRegion"}, {"requestId", "a"}});
    auto first = app.overlay();
    // A second pick closes the first overlay and answers the first request as cancelled.
    app.post({{"action", "pickBoardRegion"}, {"requestId", "b"}});
    auto second = app.overlay();
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(second->isClosed());
    // The second picker stays in place after the first's answer.
    EXPECT_TRUE(app.delegate->capture.screenPicker);
    second->mouseDown({10, 10});
    // Escape while pressing cancels the second pick too, and both answers carry the cancellation
    // text and no rectangle.
    second->keyDown(platform::EscapeKeyCode);
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(app.replies(BoardRegionResultFunction),
              (std::vector<json>{{{"requestId", "a"}, {"ok", false}, {"error", "Sélection annulée."}},
                                 {{"requestId", "b"}, {"ok", false}, {"error", "Sélection annulée."}}}));
    EXPECT_FALSE(app.delegate->capture.screenPicker);

    // With no screens, the pick fails with its own text, and the answer arrives within the post's
    // run.
    app.screens.screenList.clear();
    app.post({{"action", "pickBoardRegion"}, {"requestId", "c"}});
    EXPECT_EQ(app.replies(BoardRegionResultFunction).back(),
              (json{{"requestId", "c"}, {"ok", false}, {"error", "Aucun écran détecté."}}));
}

// ---- The capture actions --------------------------------------------------------------

TEST(PickAndCaptureBoardRegion, CapturesThePickedRegionAfterTheOverlayWent) {
    CaptureApp app;
    app.post({{"action", "pickAndCaptureBoardRegion"}, {"requestId", "c1"}});
    auto overlay = app.overlay();
    ASSERT_TRUE(overlay);
    overlay->mouseDown({100, 100});
    overlay->mouseUp({400, 400});
    app.mainQueue.runUntilIdle();
    EXPECT_TRUE(app.screens.screenshotCalls.empty()); // waits 0.08 s
    // runUntilIdle does not move the clock; only advance does, and 79 ms is still short of the
    // delay.
    app.mainQueue.advance(std::chrono::milliseconds(79));
    EXPECT_TRUE(app.screens.screenshotCalls.empty());
    app.mainQueue.advance(std::chrono::milliseconds(1));
    app.mainQueue.runUntilIdle();
    // Worked: a drag from (100, 100) to (400, 400) is 300 points square, which at scale 2 is 600
    // pixels, cut at column 200 and, counting rows from the top, at row 1800 - 400 x 2.
    const auto replies = app.replies(CaptureResultFunction);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["ok"], true);
    EXPECT_EQ(replies[0]["error"], "");
    // 300 x 300 points at scale 2.
    EXPECT_EQ(replies[0]["width"], 600);
    EXPECT_EQ(replies[0]["height"], 600);
    const auto image = decodedDataURL(replies[0]["dataUrl"]);
    EXPECT_EQ(image.width, 600);
    // Top left of the crop: x 200, y 1800 - 800 in the screenshot.
    EXPECT_EQ(image.at(0, 0)[0], 200);
    EXPECT_EQ(image.at(0, 0)[1], (1800 - 800) & 0xff);

    app.post({{"action", "pickAndCaptureBoardRegion"}, {"requestId", "c2"}});
    // Escape cancels, and the failure reply has the full capture shape with an empty data URL and
    // zero sizes.
    app.overlay()->keyDown(platform::EscapeKeyCode);
    app.mainQueue.runUntilIdle();
    EXPECT_EQ(app.replies(CaptureResultFunction).back(),
              (json{{"requestId", "c2"}, {"ok", false}, {"dataUrl", ""}, {"width", 0}, {"height", 0},
                    {"error", "Sélection annulée."}}));
}

TEST(CaptureBoardRegion, RefusesBadRectanglesAndCapturesGoodOnes) {
    const json invalid = {{"ok", false}, {"dataUrl", ""}, {"width", 0}, {"height", 0},
                          {"error", "Zone échiquier invalide."}};
    struct Case {
        const char* label;
        json body;
    };
    // Each refused body gets its own app, is answered with the invalid-zone text and takes no
    // screenshot: a width of exactly 10 is not more than 10, a text is not a number, and -200 is
    // checked before standardising.
    const Case refused[] = {
        {"width 10", {{"x", 0}, {"y", 0}, {"width", 10}, {"height", 300}}},
        {"width as a string", {{"x", 0}, {"y", 0}, {"width", "300"}, {"height", 300}}},
        {"width -200, tested before standardising", {{"x", 500}, {"y", 0}, {"width", -200}, {"height", 300}}},
        {"x missing", {{"y", 0}, {"width", 300}, {"height", 300}}},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        CaptureApp app;
        json body = c.body;
        body["action"] = "captureBoardRegion";
        body["requestId"] = "r";
        app.post(body);
        json expected = invalid;
        expected["requestId"] = "r";
        EXPECT_EQ(app.replies(CaptureResultFunction), std::vector<json>{expected});
        EXPECT_TRUE(app.screens.screenshotCalls.empty());
    }
    CaptureApp app;
    // displayId 4294967296 is one past the largest 32-bit value and counts as absent. The
    // rectangle 1500..1800 lies on the second screen, at scale 1, so the image is 300 x 200
    // pixels.
    app.post({{"action", "captureBoardRegion"}, {"requestId", "ok"}, {"x", 1500}, {"y", 100}, {"width", 300},
              {"height", 200}, {"displayId", 4294967296.0}});
    const auto replies = app.replies(CaptureResultFunction);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["ok"], true);
    EXPECT_EQ(replies[0]["width"], 300);
    EXPECT_EQ(replies[0]["height"], 200);
    // A display number out of range counts as absent: the midpoint's screen.
    EXPECT_EQ(app.screens.screenshotCalls.at(0).displayId, 7u);
    // A given number is preferred.
    app.post({{"action", "captureBoardRegion"}, {"requestId", "pref"}, {"x", 100}, {"y", 100}, {"width", 300},
              {"height", 200}, {"displayId", 1}});
    EXPECT_EQ(app.screens.screenshotCalls.at(1).displayId, 1u);
}

TEST(CaptureBoardScanScreen, ChoosesTheScreen) {
    struct Case {
        const char* label;
        std::optional<Point> mouse;
        std::optional<Frame> mainWindow;
        json displayId;
        Frame expectedRect;
        std::optional<std::uint32_t> expectedDisplay;
    };
    // Each case sets the pointer and the main window. The requested display beats the pointer, the
    // pointer beats the window's centre, the centre beats the window's largest overlap, and
    // without either the primary screen is used. An unknown or negative number picks no screen,
    // but 55 is still reported while -1 counts as absent.
    const Case cases[] = {
        {"the requested display", Point{10, 10}, std::nullopt, 7, {1440, 0, 1920, 1080}, 7u},
        {"the mouse on the second screen", Point{2000, 500}, Frame{100, 100, 800, 600}, nullptr,
         {1440, 0, 1920, 1080}, 7u},
        {"an unknown display: the mouse's screen, the requested number", Point{2000, 500}, std::nullopt, 55,
         {1440, 0, 1920, 1080}, 55u},
        {"no mouse: the main window's centre", std::nullopt, Frame{2000, 100, 800, 600}, nullptr,
         {1440, 0, 1920, 1080}, 7u},
        {"window centre off screen: the window's screen", std::nullopt, Frame{1300, -550, 800, 600}, nullptr,
         {1440, 0, 1920, 1080}, 7u},
        {"no mouse and no main window: the primary screen", std::nullopt, std::nullopt, nullptr,
         {0, 0, 1440, 900}, 1u},
        {"a negative display counts as absent", Point{2000, 500}, std::nullopt, -1, {1440, 0, 1920, 1080}, 7u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CaptureApp app;
        app.screens.mouse = c.mouse;
        if (c.mainWindow) {
            // The main window is created only for cases that have one; without it, the two window
            // steps are skipped.
            app.delegate->window = platform::HeadlessWindow::create(app.mainQueue);
            app.delegate->window->setFrame(*c.mainWindow);
        }
        json body = {{"action", "captureBoardScanScreen"}, {"requestId", "s"}};
        // A null displayId in the case means the body sends none.
        if (!c.displayId.is_null()) body["displayId"] = c.displayId;
        app.post(body);
        const auto replies = app.replies(ScreenCaptureResultFunction);
        ASSERT_EQ(replies.size(), 1u);
        const json& reply = replies[0];
        EXPECT_EQ(reply["screenX"], c.expectedRect.x);
        EXPECT_EQ(reply["screenY"], c.expectedRect.y);
        EXPECT_EQ(reply["screenWidth"], c.expectedRect.width);
        EXPECT_EQ(reply["screenHeight"], c.expectedRect.height);
        if (c.expectedDisplay)
            EXPECT_EQ(reply["displayId"], *c.expectedDisplay);
        else
            EXPECT_FALSE(reply.contains("displayId"));
        // A number that no screen carries falls back to the screen under the
        // rectangle's midpoint.
        EXPECT_EQ(reply["ok"], true);
        EXPECT_EQ(reply["error"], "");
        // The pixel width is the screen's width times its scale: 2 for the screen at x 0 and 1 for
        // the other.
        EXPECT_EQ(reply["pixelWidth"], c.expectedRect.width * (c.expectedRect.x == 0 ? 2 : 1));
    }
}

TEST(CaptureBoardScanScreen, WithoutScreensFailsWithErrorTwo) {
    // No screen (no X11 display): the main window's frame is captured, on no
    // display.
    CaptureApp app;
    // With no screens, chooseScanScreen falls back to the window's frame and no display, so the
    // capture fails, the pixel width is 0 and displayId is left out.
    app.screens.screenList.clear();
    app.delegate->window = platform::HeadlessWindow::create(app.mainQueue);
    app.delegate->window->setFrame(Frame{100, 100, 800, 600});
    app.post({{"action", "captureBoardScanScreen"}, {"requestId", "none"}});
    const auto replies = app.replies(ScreenCaptureResultFunction);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0]["ok"], false);
    EXPECT_EQ(replies[0]["error"], "Écran introuvable pour la capture.");
    EXPECT_EQ(replies[0]["pixelWidth"], 0);
    EXPECT_FALSE(replies[0].contains("displayId"));
}

} // namespace
} // namespace tavomac
