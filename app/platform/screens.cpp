/*
 * Crops RGBA buffers, builds coordinate-pattern images and encodes RGBA images to PNG bytes with
 * libpng. It also supplies a headless screen service that records every screenshot request and
 * overlay, and converts rectangles between a top-left origin and the lower-left global frame. In
 * the headless service, `showOverlay` hands out an `Overlay` and keeps it in `overlays`. The test
 * then plays mouse and key events on that overlay, which forwards them to the weakly held events
 * receiver until the overlay is closed.
 */
#include "app/platform/screens.h"

#include <csetjmp>
#include <cstring>

#include <png.h>

namespace tavomac::platform {

// Copies one row at a time: with no row padding, each row of the crop is `width * 4` contiguous
// bytes in both images. For a crop at left 10, top 5 of a 100-pixel-wide image, row 0 is read from
// byte (5 * 100 + 10) * 4 = 2040. Nothing here checks the rectangle, so the caller must keep it
// inside `image`.
RgbaImage croppedImage(const RgbaImage& image, int left, int top, int width, int height) {
    RgbaImage out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (int row = 0; row < height; ++row)
        std::memcpy(out.pixel(0, row), image.pixel(left, top + row), static_cast<std::size_t>(width) * 4);
    return out;
}

RgbaImage coordinatePatternImage(int width, int height, std::uint8_t blue) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixel(x, y);
            // Red and green wrap every 256 pixels: x = 300 gives red 300 & 0xff = 44.
            p[0] = static_cast<std::uint8_t>(x & 0xff);
            p[1] = static_cast<std::uint8_t>(y & 0xff);
            p[2] = blue;
            p[3] = 0xff;
        }
    return image;
}

// ---- Headless screens ------------------------------------------------------

void HeadlessScreenService::Overlay::mouseDown(Point at) {
    // Drops the event when the overlay is closed or lets the pointer through. Locking the weak
    // pointer means a receiver that has already been destroyed gets nothing, and the overlay never
    // keeps it alive.
    if (closed_ || ignoresMouse_) return;
    if (auto events = events_.lock()) events->overlayMouseDown(at);
}

void HeadlessScreenService::Overlay::mouseDragged(Point at) {
    if (closed_ || ignoresMouse_) return;
    if (auto events = events_.lock()) events->overlayMouseDragged(at);
}

void HeadlessScreenService::Overlay::mouseUp(Point at) {
    if (closed_ || ignoresMouse_) return;
    if (auto events = events_.lock()) events->overlayMouseUp(at);
}

void HeadlessScreenService::Overlay::keyDown(int keyCode) {
    // Only a closed overlay blocks keys, so key presses still arrive while mouse events pass
    // through.
    if (closed_) return;
    if (auto events = events_.lock()) events->overlayKeyDown(keyCode);
}

ScreenshotResult HeadlessScreenService::screenshot(std::uint32_t displayId, int pixelWidth, int pixelHeight) {
    // The call is recorded before the handler runs, so tests see every request whether or not they
    // installed a handler.
    screenshotCalls.push_back({displayId, pixelWidth, pixelHeight});
    if (screenshotHandler) return screenshotHandler(displayId, pixelWidth, pixelHeight);
    // Without a handler the answer is a pattern image with blue 0 and an empty error.
    return ScreenshotResult{coordinatePatternImage(pixelWidth, pixelHeight), {}};
}

std::shared_ptr<ScreenOverlay> HeadlessScreenService::showOverlay(const Frame& frame,
                                                                  std::weak_ptr<ScreenOverlayEvents> events) {
    auto overlay = std::make_shared<Overlay>(frame, std::move(events));
    // The service keeps its own reference, so `lastOverlay` still reaches an overlay that the
    // caller has dropped.
    overlays.push_back(overlay);
    return overlay;
}

// ---- PNG -------------------------------------------------------------------

namespace {

void appendToString(png_structp png, png_bytep data, png_size_t length) {
    // libpng write callback: the io pointer is the `std::string` registered by `png_set_write_fn`
    // in `encodePng`, and each chunk is appended to it.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void flushNothing(png_structp) {}

} // namespace

std::optional<std::string> encodePng(const RgbaImage& image) {
    // The buffer must hold exactly width * height * 4 bytes, because each row below is read as
    // `width * 4` bytes starting at `pixel(0, row)`.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        return std::nullopt;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    std::string out;
    // libpng jumps back to this `setjmp` on any later error. That path frees both structs and
    // returns nothing instead of a partial file.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, appendToString, flushNothing);
    // Screen images are large and compress well by the row difference alone:
    // the fastest zlib level with one filter keeps a full screen well under
    // a fifth of a second.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // Rows go out top to bottom, matching the row order of `RgbaImage` and the 8-bit RGBA header.
    for (int row = 0; row < image.height; ++row)
        png_write_row(png, const_cast<png_bytep>(image.pixel(0, row)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace tavomac::platform

namespace tavomac::platform {

Frame frameFromTopLeftOrigin(double x, double y, double width, double height, const Frame& primary) {
    // Flips y about the primary rectangle. With a primary at y 0 and height 1080, a rectangle at y
    // 100 and height 200 gets y = 1080 - (100 + 200) = 780.
    return Frame{x - primary.x, (primary.y + primary.height) - (y + height), width, height};
}

Frame topLeftOriginFromFrame(const Frame& frame, const Frame& primary) {
    // The y flip is its own inverse: 1080 - (780 + 200) = 100 again.
    return Frame{frame.x + primary.x, (primary.y + primary.height) - (frame.y + frame.height), frame.width,
                 frame.height};
}

} // namespace tavomac::platform
