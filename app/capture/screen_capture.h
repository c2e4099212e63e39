// Screen captures: the screen chosen for a rectangle, one screenshot of one
// display cropped to a rectangle in global points, and the capture errors
// (domain "TavoselaCapture"). The arithmetic is portable; the screens and
// their screenshots come from the platform's screen service.
#pragma once

#include "app/capture/capture_context.h"
#include "app/platform/screens.h"
#include "app/base/app_error.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tavomac {


using platform::Frame;

// ---- Rectangle geometry (the interface's conventions) -----------------------
// Positive width and height, the origin moved to the smaller corner.
Frame standardizedRect(const Frame& rect);
// The smallest rectangle with integer edges that holds `rect` (standardised).
Frame integralRect(const Frame& rect);
// The overlap of two rectangles; nothing when they do not meet (touching
// edges give an empty overlap, not nothing).
std::optional<Frame> intersectionRect(const Frame& a, const Frame& b);
// Minimum edges inside, maximum edges outside.
bool rectContainsPoint(const Frame& rect, platform::Point point);
platform::Point rectMidpoint(const Frame& rect);

// ---- Screens ------------------------------------------------------------------
std::optional<std::uint32_t> screenDisplayID(const platform::Screen& screen);
// The screen whose frame holds the midpoint of `rect`, else the one that
// overlaps it most (the earlier one on equal areas, so the first screen with
// no overlap at all); nothing without screens.
std::optional<std::size_t> screenIndexForRect(const Frame& rect, const std::vector<platform::Screen>& screens);
// The display number of that screen, for the delegate's screens.
std::optional<std::uint32_t> screenContainingRect(const Frame& rect, const std::vector<platform::Screen>& screens);
std::optional<std::uint32_t> screenContainingRect(const Frame& rect, CaptureContext self);
// The delegate's screens: none without a screen service.
std::vector<platform::Screen> delegateScreens(CaptureContext self);

// ---- Capturing ----------------------------------------------------------------
inline constexpr const char* CaptureErrorDomain = "TavoselaCapture";
AppError captureError(int code);

// The crop of a screenshot in pixels (origin at the top left).
struct PixelRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};
// The pixels of `cropArea` (global points) in a screenshot of the display at
// `displayFrame` with `scale` pixels per point, `imageWidth` x `imageHeight`.
PixelRect cropRectInPixels(const Frame& cropArea, const Frame& displayFrame, double scale, int imageWidth,
                           int imageHeight);

// An image, or no image (the screenshot or the crop gave none), or an error.
struct CaptureOutcome {
    std::optional<platform::RgbaImage> image;
    std::optional<AppError> error;
};

// One screenshot of the display chosen for `rect` (the preferred one when a
// screen carries that number), cropped to `rect`. Synchronous, main thread.
CaptureOutcome captureScreenRegionNow(platform::ScreenService* screens, const Frame& rect,
                                      std::optional<std::uint32_t> preferredDisplayId);
// The same as a task on the main queue: the completion runs in a later turn,
// never inside this call, and not at all once the delegate is gone.
void captureScreenRegion(CaptureContext self, const Frame& rect, std::optional<std::uint32_t> preferredDisplayId,
                         std::function<void(CaptureContext, const CaptureOutcome&)> completion);

} // namespace tavomac
