/*
 * Turns a drag on one overlay spanning every screen into a rectangle in global points. The
 * selection view tracks mouse down, drag and up into a rectangle that it accepts only when both
 * edges reach the minimum; Escape cancels. The picker sizes the overlay to the union of the
 * screens and wires the view's callbacks to finish. finish runs once: it closes the overlay and
 * queues the completion for a later main-queue turn. presentScreenRegionPicker keeps one picker in
 * the capture context, and replyBoardRegionPick turns the outcome into a JSON reply.
 */
#include "app/capture/region_picker.h"


#include <cmath>

namespace tavomac {

// ---- The selection view ---------------------------------------------------------

std::optional<Frame> ScreenRegionSelectionView::selectionRect() const {
    // Edges are absolute differences, so any drag direction works: start (100,50) and current
    // (40,80) give {40,50,60,30}.
    if (!startPoint || !currentPoint) return std::nullopt;
    return standardizedRect(Frame{std::min(startPoint->x, currentPoint->x), std::min(startPoint->y, currentPoint->y),
                                  std::abs(startPoint->x - currentPoint->x), std::abs(startPoint->y - currentPoint->y)});
}

void ScreenRegionSelectionView::redisplay() {
    // The overlay is held weakly; once it is gone, the redraw is skipped.
    if (auto overlay = window.lock()) overlay->setSelection(selectionRect());
}

void ScreenRegionSelectionView::ignoreMouseEvents() {
    if (auto overlay = window.lock()) overlay->setIgnoresMouseEvents(true);
}

void ScreenRegionSelectionView::beginSelection(platform::Point location) {
    if (didFinishSelection) return;
    startPoint = location;
    // Both points start equal, so a click without a drag gives a zero-size rectangle, which
    // finishSelection cancels.
    currentPoint = location;
    redisplay();
}

void ScreenRegionSelectionView::continueSelection(platform::Point location) {
    if (didFinishSelection) return;
    currentPoint = location;
    redisplay();
}

void ScreenRegionSelectionView::finishSelection(platform::Point location) {
    if (didFinishSelection) return;
    // The flag is set before the callbacks run, so any event arriving during or after them is
    // dropped.
    didFinishSelection = true;
    ignoreMouseEvents();
    currentPoint = location;
    redisplay();
    const auto rect = selectionRect();
    // A mouse-up with no earlier mouse-down gives no rectangle and cancels. A 120×60 drag fails on
    // height and also cancels.
    if (rect && rect->width >= MinimumSelectionEdge && rect->height >= MinimumSelectionEdge) {
        if (onComplete) onComplete(*rect);
        return;
    }
    if (onCancel) onCancel();
}

void ScreenRegionSelectionView::handleKey(int keyCode) {
    // Any other key goes to the ordinary key handling, which does nothing here.
    if (keyCode != platform::EscapeKeyCode || didFinishSelection) return;
    didFinishSelection = true;
    ignoreMouseEvents();
    if (onCancel) onCancel();
}

// ---- The picker -------------------------------------------------------------------

std::optional<Frame> screensUnion(const std::vector<platform::Screen>& screens) {
    // With no screens the loop never runs, and the result stays empty.
    std::optional<Frame> all;
    for (const auto& screen : screens) {
        const Frame frame = standardizedRect(screen.frame);
        if (!all) {
            all = frame;
            continue;
        }
        const double minX = std::min(all->x, frame.x), minY = std::min(all->y, frame.y);
        const double maxX = std::max(all->x + all->width, frame.x + frame.width);
        const double maxY = std::max(all->y + all->height, frame.y + frame.height);
        // Screens {0,0,1440,900} and {1440,-200,1920,1080} give min (0,-200) and max (3360,880),
        // so {0,-200,3360,1080}.
        all = Frame{minX, minY, maxX - minX, maxY - minY};
    }
    return all;
}

ScreenRegionPicker::ScreenRegionPicker(platform::ScreenService* screens, platform::MainQueue& mainQueue)
    : screens_(screens), mainQueue_(mainQueue) {}

void ScreenRegionPicker::begin(Completion done) {
    completion = std::move(done);
    // The overlay spans the union of every screen; without one, no pick.
    const auto all = screensUnion(screens_ != nullptr ? screens_->screens() : std::vector<platform::Screen>{});
    // The negated comparisons also reject NaN sizes. A null service gives an empty list, so
    // screens_ is non-null past this check.
    if (!all || !(all->width > 0) || !(all->height > 0)) {
        finish(std::nullopt, std::string(NoScreenText));
        return;
    }
    // The selection view and the overlay that shows it.
    view = std::make_shared<ScreenRegionSelectionView>();
    overlayWindow = screens_->showOverlay(*all, view);
    if (!overlayWindow) {
        finish(std::nullopt, std::string(NoScreenText));
        return;
    }
    view->window = overlayWindow;
    // A selection goes to global coordinates by the overlay's origin.
    std::weak_ptr<ScreenRegionPicker> weakPicker = weak_from_this();
    std::weak_ptr<platform::ScreenOverlay> weakOverlay = overlayWindow;
    view->onComplete = [weakPicker, weakOverlay](const Frame& rect) {
        auto picker = weakPicker.lock();
        auto overlay = weakOverlay.lock();
        if (!picker || !overlay) return;
        // A view rectangle {10,20,200,100} on an overlay at origin (0,-200) becomes
        // {10,-180,200,100}.
        const Frame origin = overlay->frame();
        picker->finish(standardizedRect(Frame{rect.x + origin.x, rect.y + origin.y, rect.width, rect.height}),
                       std::nullopt);
    };
    // A cancel finishes without a rectangle.
    view->onCancel = [weakPicker] {
        if (auto picker = weakPicker.lock()) picker->finish(std::nullopt, std::string(SelectionCancelledText));
    };
}

void ScreenRegionPicker::finish(const std::optional<Frame>& rect, const std::optional<std::string>& error) {
    // A pick finishes once; later calls do nothing.
    if (didFinish) return;
    didFinish = true;
    // Moving the completion out and clearing it stops a second call and releases what it captured.
    Completion done = std::move(completion);
    completion = nullptr;
    // The view forgets its operations, so that no late event finishes again.
    if (view) {
        view->onComplete = nullptr;
        view->onCancel = nullptr;
    }
    // The overlay goes at once, before the completion runs.
    auto overlay = std::move(overlayWindow);
    overlayWindow.reset();
    if (overlay) {
        // The overlay stops taking the pointer before it closes, so no event reaches the view in
        // between.
        overlay->setIgnoresMouseEvents(true);
        overlay->close();
    }
    // The completion runs in a later turn, after the overlay has gone.
    mainQueue_.async([overlay, done = std::move(done), rect, error] {
        if (overlay) overlay->close();
        if (done) done(rect, error);
    });
}

void forgetScreenPicker(CaptureContext self, const ScreenRegionPicker* picker) {
    // The check compares identity, so a newer picker already stored here is kept.
    if (self.capture.screenPicker.get() == picker) self.capture.screenPicker.reset();
}

void presentScreenRegionPicker(CaptureContext self, const std::string& requestId, PickCompletion completion) {
    // A running pick is answered as cancelled before the new one replaces it.
    if (auto running = self.capture.screenPicker) running->finish(std::nullopt, std::string(SelectionCancelledText));
    auto picker = std::make_shared<ScreenRegionPicker>(self.app.services.screens, self.app.services.mainQueue);
    self.capture.screenPicker = picker;
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    // The pointer only identifies the picker; it is never dereferenced.
    const ScreenRegionPicker* identity = picker.get();
    picker->begin([weak, self, requestId, identity, completion = std::move(completion)](
                      const std::optional<Frame>& rect, const std::optional<std::string>& error) {
        auto host = weak.lock();
        // Once the host is gone, neither the forget nor the reply happens.
        if (!host) return;
        forgetScreenPicker(self, identity);
        completion(self, rect, error, requestId);
    });
}

void handlePickBoardRegion(CaptureContext self, const std::string& requestId) {
    presentScreenRegionPicker(self, requestId, replyBoardRegionPick);
}

void replyBoardRegionPick(CaptureContext self, const std::optional<Frame>& rect, const std::optional<std::string>& error,
                          const std::string& requestId) {
    if (!rect) {
        self.app.sendNativeReply(BoardRegionResultFunction, {{"requestId", requestId},
                                                         {"ok", false},
                                                         {"error", error.value_or(SelectionCancelledText)}});
        return;
    }
    nlohmann::json reply = {{"requestId", requestId}, {"ok", true},           {"error", ""},
                            {"x", rect->x},           {"y", rect->y},         {"width", rect->width},
                            {"height", rect->height}};
    // displayId is added only when a screen is found and it carries a display number.
    if (auto display = screenContainingRect(*rect, self)) reply["displayId"] = *display;
    self.app.sendNativeReply(BoardRegionResultFunction, reply);
}

} // namespace tavomac
