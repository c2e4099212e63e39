/*
 * Turns the four capture actions into screen captures answered as JSON replies. The board-region
 * and scan-screen handlers read the body where they are called, then hop to the main queue with
 * performOnMain to choose a rectangle and a display and call captureScreenRegion. Its callback
 * encodes the outcome as a PNG data URL and sends it with sendNativeReply. Pick-and-capture first
 * runs the region picker, then waits SelectionCaptureDelay before the same capture. Failures are
 * answered under the request's identifier with ok false, an empty data URL and zero sizes.
 */
#include "app/capture/capture.h"

#include "app/bridge/request_fields.h"
#include "app/platform/base64.h"

#include <limits>

namespace tavomac {

namespace {

using Json = nlohmann::json;

constexpr const char* PngDataURLPrefix = "data:image/png;base64,";
// Board rectangles of the page must be wider and higher than this, in points.
constexpr double MinimumBoardEdge = 10;

// The texts of one action when the capture gives no image or no PNG.
struct CaptureTexts {
    const char* noImage;
    const char* notEncoded;
};
// The first text is used when the capture reports neither an error nor an image, the second when
// PNG encoding fails.
constexpr CaptureTexts SelectionTexts = {"Capture de la sélection impossible.", "Encodage de la sélection impossible."};
constexpr CaptureTexts BoardTexts = {"Capture de l'échiquier impossible.", "Encodage image impossible."};
constexpr CaptureTexts ScreenTexts = {"Capture de l'écran impossible.", "Encodage image impossible."};

// What a finished capture gives: a data URL with its size, or the failure text.
struct EncodedCapture {
    bool ok = false;
    std::string dataUrl;
    int width = 0, height = 0;
    std::string error;
};

// Checks run in order: a capture error passes its own description on, then a missing image, then a
// failed PNG encoding. The sizes are the image's pixels, so 300 x 300 points at scale 2 give 600 x
// 600.
EncodedCapture encodeCapture(const CaptureOutcome& outcome, const CaptureTexts& texts) {
    if (outcome.error) return {false, "", 0, 0, outcome.error->description};
    if (!outcome.image) return {false, "", 0, 0, texts.noImage};
    const auto png = platform::encodePng(*outcome.image);
    if (!png) return {false, "", 0, 0, texts.notEncoded};
    return {true, PngDataURLPrefix + platform::base64Encode(*png), outcome.image->width, outcome.image->height, ""};
}

// Every capture reply carries all six keys, so the page gets the same shape for success and for
// failure.
void replyCapture(CaptureContext self, const std::string& requestId, const EncodedCapture& capture) {
    self.app.sendNativeReply(CaptureResultFunction, {{"requestId", requestId},
                                                 {"ok", capture.ok},
                                                 {"dataUrl", capture.dataUrl},
                                                 {"width", capture.width},
                                                 {"height", capture.height},
                                                 {"error", capture.error}});
}

void replyCaptureFailure(CaptureContext self, const std::string& requestId, const std::string& error) {
    replyCapture(self, requestId, EncodedCapture{false, "", 0, 0, error});
}

void startSelectionCapture(CaptureContext self, const Frame& rect, std::optional<std::uint32_t> display,
                           const std::string& requestId) {
    // The identifier is copied into the callback because the callback runs after this call
    // returns, with the context it is handed then.
    captureScreenRegion(self, rect, display, [requestId](CaptureContext later, const CaptureOutcome& outcome) {
        replyCapture(later, requestId, encodeCapture(outcome, SelectionTexts));
    });
}

void startBoardRegionCapture(CaptureContext self, const Frame& rect, std::optional<std::uint32_t> requested,
                             const std::string& requestId) {
    // A requested display wins; otherwise the screen under the rectangle is chosen by
    // screenContainingRect.
    const auto display = requested ? requested : screenContainingRect(rect, self);
    captureScreenRegion(self, rect, display, [requestId](CaptureContext later, const CaptureOutcome& outcome) {
        replyCapture(later, requestId, encodeCapture(outcome, BoardTexts));
    });
}

void startScreenScanCapture(CaptureContext self, std::optional<std::uint32_t> requested, const std::string& requestId) {
    const ScanScreenChoice choice = chooseScanScreen(self, requested);
    captureScreenRegion(self, choice.rect, choice.preferredDisplayId,
                        [requestId, choice](CaptureContext later, const CaptureOutcome& outcome) {
                            const EncodedCapture capture = encodeCapture(outcome, ScreenTexts);
                            Json reply = {{"requestId", requestId},
                                          {"ok", capture.ok},
                                          {"dataUrl", capture.dataUrl},
                                          {"pixelWidth", capture.width},
                                          {"pixelHeight", capture.height},
                                          {"screenX", choice.rect.x},
                                          {"screenY", choice.rect.y},
                                          {"screenWidth", choice.rect.width},
                                          {"screenHeight", choice.rect.height},
                                          {"error", capture.error}};
                            // displayId is added only when a display is known, so a scan with no
                            // screen omits it.
                            if (choice.preferredDisplayId) reply["displayId"] = *choice.preferredDisplayId;
                            later.app.sendNativeReply(ScreenCaptureResultFunction, reply);
                        });
}

} // namespace

std::optional<std::uint32_t> requestedDisplayId(const Json& body) {
    // The value is taken as a whole number and kept only within 0..4294967295, so -1 and
    // 4294967296 both give nothing.
    const auto value = wholeNumberMember(body, "displayId");
    if (!value || *value < 0 || *value > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

ScanScreenChoice chooseScanScreen(CaptureContext self, std::optional<std::uint32_t> requested) {
    // An unknown requested number matches no screen and falls through to the steps below, yet it
    // is still returned as the preferred display.
    const auto screens = delegateScreens(self);
    // A requested display number wins: the screen that carries it.
    if (requested)
        for (const auto& screen : screens)
            if (screen.displayId == requested) return {screen.frame, requested};
    // Otherwise the first that exists of: the screen under the pointer, the
    // one under the main window's centre, the main window's screen, the first
    // screen (the primary one). Without a main window the two choices that
    // measure it are skipped.
    std::optional<Frame> rect;
    const auto& screenService = self.app.services.screens;
    // Without a screen service there is no pointer location, and the pointer step is skipped.
    const auto mouse = screenService != nullptr ? screenService->mouseLocation() : std::nullopt;
    if (mouse)
        for (const auto& screen : screens)
            if (!rect && rectContainsPoint(screen.frame, *mouse)) rect = screen.frame;
    // The main window: the host window of no web view.
    const WindowRef mainWindow = self.app.hostWindow(nullptr);
    // A closed main window counts as none, and its frame is then left empty.
    const bool hasWindow = mainWindow && !mainWindow->isClosed();
    const Frame windowFrame = hasWindow ? mainWindow->frame() : Frame{};
    if (!rect && hasWindow) {
        const platform::Point centre = rectMidpoint(windowFrame);
        for (const auto& screen : screens)
            if (!rect && rectContainsPoint(screen.frame, centre)) rect = screen.frame;
        // The window's screen: the one it overlaps most, if any.
        std::optional<Frame> windowScreen;
        // Starting at 0 with a strict test means only a real overlap counts, and a tie keeps the
        // earlier screen. Example: a window at (1300, -550) sized 800 x 600 overlaps the first
        // screen by 140 x 50 = 7000 and the second by 660 x 50 = 33000, so the second is chosen.
        double largest = 0;
        for (const auto& screen : screens) {
            const auto overlap = intersectionRect(screen.frame, windowFrame);
            const double area = overlap ? overlap->width * overlap->height : 0;
            if (area > largest) {
                largest = area;
                windowScreen = screen.frame;
            }
        }
        if (!rect) rect = windowScreen;
    }
    if (!rect && !screens.empty()) rect = screens.front().frame;
    // With no screens at all, the window's frame is used, or an empty frame when there is no
    // window; no display is then known and the capture fails.
    if (!rect) rect = windowFrame;
    // The preferred display: the requested one, else the chosen screen's.
    return {*rect, requested ? requested : screenContainingRect(*rect, screens)};
}

void handlePickAndCaptureBoardRegion(CaptureContext self, const std::string& requestId) {
    presentScreenRegionPicker(self, requestId, completeScreenRegionCapture);
}

void completeScreenRegionCapture(CaptureContext self, const std::optional<Frame>& rect,
                                 const std::optional<std::string>& error, const std::string& requestId) {
    // The picker was forgotten and its overlay closed before this runs.
    if (!rect) {
        // With no rectangle, the picker's error is answered, or SelectionCancelledText when it
        // gave none.
        replyCaptureFailure(self, requestId, error.value_or(SelectionCancelledText));
        return;
    }
    const auto display = screenContainingRect(*rect, self);
    // Holding the host weakly lets the delayed task do nothing if the host has gone by then.
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    const Frame picked = *rect;
    // The rectangle and the identifier are copied into the task, since this call's arguments are
    // gone when the task runs 80 ms later.
    self.app.services.mainQueue.asyncAfter(SelectionCaptureDelay, [weak, self, picked, display, requestId] {
        if (auto host = weak.lock()) startSelectionCapture(self, picked, display, requestId);
    });
}

void handleCaptureBoardRegion(CaptureContext self, const Json& body) {
    // The identifier is read first, so that even a refused rectangle is answered under it.
    const std::string requestId = stringMemberOr(body, "requestId");
    // Each coordinate must be a JSON number. The size test below reads !(size > 10), so exactly 10
    // is refused, and a width of -200 fails there although standardising would make it 200.
    const auto x = realMember(body, "x"), y = realMember(body, "y");
    const auto width = realMember(body, "width"), height = realMember(body, "height");
    // The sizes are tested as sent, before the rectangle is standardised.
    if (!x || !y || !width || !height || !(*width > MinimumBoardEdge) || !(*height > MinimumBoardEdge)) {
        replyCaptureFailure(self, requestId, "Zone échiquier invalide.");
        return;
    }
    const Frame rect = standardizedRect(Frame{*x, *y, *width, *height});
    const auto requested = requestedDisplayId(body);
    self.app.performOnMain([self, rect, requested, requestId] {
        startBoardRegionCapture(self, rect, requested, requestId);
    });
}

void handleCaptureBoardScanScreen(CaptureContext self, const Json& body) {
    const std::string requestId = stringMemberOr(body, "requestId");
    const auto requested = requestedDisplayId(body);
    self.app.performOnMain(
        [self, requested, requestId] { startScreenScanCapture(self, requested, requestId); });
}

void registerCaptureActions(ActionRegistry& registry, CaptureContext capture) {
    // The two picking actions are added with addOnMain, while the other two reach the main queue
    // themselves through performOnMain. Each last argument matches the page function that the
    // action's replies call.
    ContextActions actions(registry, capture);
    actions.addOnMain("pickBoardRegion", handlePickBoardRegion, "receiveNativeBoardRegionResult");
    actions.addOnMain("pickAndCaptureBoardRegion", handlePickAndCaptureBoardRegion, "receiveNativeCaptureResult");
    actions.add("captureBoardRegion", handleCaptureBoardRegion, "receiveNativeCaptureResult");
    actions.add("captureBoardScanScreen", handleCaptureBoardScanScreen, "receiveNativeScreenCaptureResult");
}

} // namespace tavomac
