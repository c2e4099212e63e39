// The screen-region picker: one overlay over every screen in which the user
// drags a rectangle. `ScreenRegionSelectionView` turns the overlay's events
// into one rectangle (or a cancel); `ScreenRegionPicker` owns the overlay and
// completes exactly once, always in a later main-queue turn, after the
// overlay has gone.
#pragma once

#include "app/capture/screen_capture.h"
#include "app/platform/main_queue.h"
#include "app/platform/screens.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavomac {


// Smallest accepted selection, in points on both axes.
inline constexpr double MinimumSelectionEdge = 80;
inline constexpr const char* SelectionCancelledText = "Sélection annulée.";
inline constexpr const char* NoScreenText = "Aucun écran détecté.";
// The overlay window's identifier.
inline constexpr const char* ScreenRegionPickerIdentifier = "TavoMacScreenRegionPicker";

class ScreenRegionSelectionView final : public platform::ScreenOverlayEvents {
public:
    // The selected rectangle, in view coordinates.
    std::function<void(const Frame&)> onComplete;
    std::function<void()> onCancel;
    std::optional<platform::Point> startPoint;
    std::optional<platform::Point> currentPoint;
    // Once true, every mouse event and Escape are ignored.
    bool didFinishSelection = false;
    // The overlay that shows the view (redisplay, pointer pass-through).
    std::weak_ptr<platform::ScreenOverlay> window;

    // The rectangle between the two points; nothing until both exist.
    std::optional<Frame> selectionRect() const;

    void beginSelection(platform::Point location);
    void continueSelection(platform::Point location);
    void finishSelection(platform::Point location);
    void handleKey(int keyCode);

    void overlayMouseDown(platform::Point location) override { beginSelection(location); }
    void overlayMouseDragged(platform::Point location) override { continueSelection(location); }
    void overlayMouseUp(platform::Point location) override { finishSelection(location); }
    void overlayKeyDown(int keyCode) override { handleKey(keyCode); }

private:
    void redisplay();
    void ignoreMouseEvents();
};

class ScreenRegionPicker final : public std::enable_shared_from_this<ScreenRegionPicker> {
public:
    // The rectangle (global points) or the error text; exactly one is present.
    using Completion = std::function<void(const std::optional<Frame>&, const std::optional<std::string>&)>;

    ScreenRegionPicker(platform::ScreenService* screens, platform::MainQueue& mainQueue);

    std::shared_ptr<platform::ScreenOverlay> overlayWindow;
    Completion completion;
    bool didFinish = false;
    std::shared_ptr<ScreenRegionSelectionView> view;

    // Shows the overlay over the union of the screens; without a usable
    // screen it finishes with "Aucun écran détecté.".
    void begin(Completion completion);
    // Completes once; later calls do nothing.
    void finish(const std::optional<Frame>& rect, const std::optional<std::string>& error);

private:
    platform::ScreenService* screens_;
    platform::MainQueue& mainQueue_;
};

// The union of the screens' frames; nothing without a screen.
std::optional<Frame> screensUnion(const std::vector<platform::Screen>& screens);

// What a pick hands its action: the rectangle or the error, with the delegate.
using PickCompletion = std::function<void(CaptureContext, const std::optional<Frame>&, const std::optional<std::string>&,
                                          const std::string& requestId)>;
// A new picker in `capture.screenPicker`. A picker still running is finished first
// with "Sélection annulée.", so its request is answered and its overlay goes.
void presentScreenRegionPicker(CaptureContext self, const std::string& requestId, PickCompletion completion);
// Forgets the delegate's picker when it is `picker` (a newer one stays).
void forgetScreenPicker(CaptureContext self, const ScreenRegionPicker* picker);

// "pickBoardRegion" (main queue) and its reply.
void handlePickBoardRegion(CaptureContext self, const std::string& requestId);
void replyBoardRegionPick(CaptureContext self, const std::optional<Frame>& rect, const std::optional<std::string>& error,
                          const std::string& requestId);

inline constexpr const char* BoardRegionResultFunction = "receiveNativeBoardRegionResult";

} // namespace tavomac
