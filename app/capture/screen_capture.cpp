#include "app/capture/screen_capture.h"


#include <algorithm>
#include <array>
#include <cmath>

namespace tavomac {

namespace {

// Smallest crop edge in points (as made integral) and in pixels.
constexpr double MinimumCaptureEdge = 4;
constexpr int MinimumCropPixels = 1;

double area(const std::optional<Frame>& rect) { return rect ? rect->width * rect->height : 0; }

// The index of the screen for `rect` among `frames`: the first that holds
// its midpoint, else the one it overlaps most, the earlier on ties.
std::optional<std::size_t> chooseFrame(const Frame& rect, const std::vector<Frame>& frames) {
    if (frames.empty()) return std::nullopt;
    const platform::Point middle = rectMidpoint(rect);
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (rectContainsPoint(frames[i], middle)) return i;
    std::size_t best = 0;
    double bestArea = -1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double overlap = area(intersectionRect(frames[i], rect));
        if (overlap > bestArea) {
            best = i;
            bestArea = overlap;
        }
    }
    return best;
}

} // namespace

Frame standardizedRect(const Frame& rect) {
    Frame out = rect;
    if (out.width < 0) {
        out.x += out.width;
        out.width = -out.width;
    }
    if (out.height < 0) {
        out.y += out.height;
        out.height = -out.height;
    }
    return out;
}

Frame integralRect(const Frame& rect) {
    const Frame r = standardizedRect(rect);
    const double minX = std::floor(r.x), minY = std::floor(r.y);
    const double maxX = std::ceil(r.x + r.width), maxY = std::ceil(r.y + r.height);
    return Frame{minX, minY, maxX - minX, maxY - minY};
}

std::optional<Frame> intersectionRect(const Frame& a, const Frame& b) {
    const Frame x = standardizedRect(a), y = standardizedRect(b);
    const double minX = std::max(x.x, y.x), minY = std::max(x.y, y.y);
    const double maxX = std::min(x.x + x.width, y.x + y.width), maxY = std::min(x.y + x.height, y.y + y.height);
    if (maxX < minX || maxY < minY) return std::nullopt;
    return Frame{minX, minY, maxX - minX, maxY - minY};
}

bool rectContainsPoint(const Frame& rect, platform::Point point) {
    const Frame r = standardizedRect(rect);
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

platform::Point rectMidpoint(const Frame& rect) {
    const Frame r = standardizedRect(rect);
    return {r.x + r.width / 2, r.y + r.height / 2};
}

std::optional<std::uint32_t> screenDisplayID(const platform::Screen& screen) { return screen.displayId; }

std::optional<std::size_t> screenIndexForRect(const Frame& rect, const std::vector<platform::Screen>& screens) {
    std::vector<Frame> frames;
    for (const auto& screen : screens) frames.push_back(screen.frame);
    return chooseFrame(rect, frames);
}

std::optional<std::uint32_t> screenContainingRect(const Frame& rect, const std::vector<platform::Screen>& screens) {
    const auto index = screenIndexForRect(rect, screens);
    if (!index) return std::nullopt;
    return screenDisplayID(screens[*index]);
}

std::vector<platform::Screen> delegateScreens(CaptureContext self) {
    const auto& services = self.app.services;
    return services.screens != nullptr ? services.screens->screens() : std::vector<platform::Screen>{};
}

std::optional<std::uint32_t> screenContainingRect(const Frame& rect, CaptureContext self) {
    return screenContainingRect(rect, delegateScreens(self));
}

AppError captureError(int code) {
    static constexpr std::array<const char*, 6> Descriptions = {
        "Zone de capture trop petite.",
        "Écran introuvable pour la capture.",
        "La zone choisie n'est pas sur l'écran courant.",
        "Capture écran non disponible sur cette version de macOS.",
        "Contenu partageable introuvable.",
        "La zone recadrée sort de l'écran capturé.",
    };
    const std::size_t index = static_cast<std::size_t>(std::clamp(code, 1, 6) - 1);
    return AppError{CaptureErrorDomain, code, Descriptions[index]};
}

PixelRect cropRectInPixels(const Frame& cropArea, const Frame& displayFrame, double scale, int imageWidth,
                           int imageHeight) {
    const double x = scale * (cropArea.x - displayFrame.x);
    const double yFromBottom = scale * (cropArea.y - displayFrame.y);
    const double w = scale * cropArea.width;
    const double h = scale * cropArea.height;
    const double left = std::max(0.0, std::floor(x));
    const double top = std::max(0.0, std::floor(imageHeight - yFromBottom - h));
    const double width = std::max(1.0, std::min(std::ceil(w), imageWidth - left));
    const double height = std::max(1.0, std::min(std::ceil(h), imageHeight - top));
    const Frame integral = integralRect(Frame{left, top, width, height});
    return PixelRect{static_cast<int>(integral.x), static_cast<int>(integral.y), static_cast<int>(integral.width),
                     static_cast<int>(integral.height)};
}

CaptureOutcome captureScreenRegionNow(platform::ScreenService* service, const Frame& requested,
                                      std::optional<std::uint32_t> preferredDisplayId) {
    // The rectangle, standardised and made integral, must be larger than the
    // smallest edge.
    const Frame rect = integralRect(requested);
    if (!(rect.width > MinimumCaptureEdge) || !(rect.height > MinimumCaptureEdge)) return {{}, captureError(1)};
    // The displays: the screens that carry a display number.
    std::vector<platform::Screen> displays;
    if (service != nullptr)
        for (const auto& screen : service->screens())
            if (screen.displayId) displays.push_back(screen);
    if (displays.empty()) return {{}, captureError(2)};
    // The preferred display, else the one under the midpoint, else the
    // largest overlap.
    std::optional<std::size_t> chosen;
    if (preferredDisplayId)
        for (std::size_t i = 0; i < displays.size() && !chosen; ++i)
            if (displays[i].displayId == preferredDisplayId) chosen = i;
    if (!chosen) chosen = screenIndexForRect(rect, displays);
    const platform::Screen& display = displays[*chosen];
    // The crop area: the rectangle's part on that display.
    const auto crop = intersectionRect(display.frame, rect);
    if (!crop || !(crop->width > MinimumCaptureEdge) || !(crop->height > MinimumCaptureEdge))
        return {{}, captureError(3)};
    // The scale and the size of the whole display in pixels.
    const double scale = std::max(1.0, display.scale);
    const int pixelWidth = std::max(1, static_cast<int>(scale * display.frame.width));
    const int pixelHeight = std::max(1, static_cast<int>(scale * display.frame.height));
    // One screenshot of the whole display.
    platform::ScreenshotResult shot = service->screenshot(*display.displayId, pixelWidth, pixelHeight);
    if (!shot.error.empty()) return {{}, AppError{"ScreenCapture", 0, shot.error}};
    if (!shot.image || shot.image->width <= 0 || shot.image->height <= 0) return {};
    // The crop in pixels, measured on the image the screenshot returned.
    const PixelRect pixels = cropRectInPixels(*crop, display.frame, scale, shot.image->width, shot.image->height);
    if (!(pixels.width > MinimumCropPixels) || !(pixels.height > MinimumCropPixels)) return {{}, captureError(6)};
    // The crop never leaves the image: its left and top edges are inside and
    // its size is held to what remains (an image that is smaller than the
    // display asked for is cut to what it holds).
    if (pixels.left >= shot.image->width || pixels.top >= shot.image->height) return {{}, captureError(6)};
    const int width = std::min(pixels.width, shot.image->width - pixels.left);
    const int height = std::min(pixels.height, shot.image->height - pixels.top);
    if (!(width > MinimumCropPixels) || !(height > MinimumCropPixels)) return {{}, captureError(6)};
    // A crop of the whole screenshot keeps its pixels without a copy.
    if (pixels.left == 0 && pixels.top == 0 && width == shot.image->width && height == shot.image->height)
        return {std::move(shot.image), std::nullopt};
    return {platform::croppedImage(*shot.image, pixels.left, pixels.top, width, height), std::nullopt};
}

void captureScreenRegion(CaptureContext self, const Frame& rect, std::optional<std::uint32_t> preferredDisplayId,
                         std::function<void(CaptureContext, const CaptureOutcome&)> completion) {
    // A task on the main queue holding the application weakly.
    std::weak_ptr<BridgeHost> weak = self.app.sharedHost();
    self.app.services.mainQueue.async([weak, self, rect, preferredDisplayId, completion = std::move(completion)] {
        auto host = weak.lock();
        if (!host) return;
        const CaptureOutcome outcome = captureScreenRegionNow(self.app.services.screens, rect, preferredDisplayId);
        completion(self, outcome);
    });
}

} // namespace tavomac
