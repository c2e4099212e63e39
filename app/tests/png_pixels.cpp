/*
 * Decodes PNG data for pixel checks in two ways. The string_view overload uses libpng's simplified
 * API and yields packed 8-bit RGB. The const std::string& overload reads through cairo, flattens
 * onto white and yields PdfColor values between 0 and 1. A std::string argument binds directly to
 * the reference overload and so takes the cairo path.
 */
#include "app/tests/png_pixels.h"

#include <cairo.h>
#include <png.h>

#include <cstring>

namespace tavomac::testing {

namespace {

// Read cursor for the cairo stream; it refers to the caller's string, which must outlive it.
struct PngReader {
    const std::string& bytes;
    std::size_t offset = 0;
};

// Copies exactly `length` bytes or fails: with 10 bytes left and 16 asked, it returns a read
// error, which cairo then reports through the surface status.
cairo_status_t readFromString(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    // Written as a subtraction because offset never passes size, so it cannot wrap the way offset
    // + length could.
    if (reader->bytes.size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::optional<RgbPixels> decodePng(std::string_view png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    // Set after begin_read so libpng converts any colour type to 3 bytes a pixel; PNG_IMAGE_SIZE
    // then gives width × height × 3, e.g. 640 × 400 → 768000 bytes.
    image.format = PNG_FORMAT_RGB;
    RgbPixels pixels{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    pixels.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 makes libpng pack rows tightly, which matches the index used by
    // RgbPixels::at.
    if (!png_image_finish_read(&image, nullptr, pixels.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return pixels;
}

std::optional<DecodedImage> decodePng(const std::string& png) {
    PngReader reader{png};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readFromString, &reader);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    // Drawn into a known format, whatever the PNG's own.
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(rgb);
    // White is painted first so transparent areas come out white, since RGB24 keeps no alpha.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Flushed so the pending drawing is in the buffer before it is read directly.
    cairo_surface_flush(rgb);
    DecodedImage image{width, height, {}};
    image.pixels.reserve(static_cast<std::size_t>(width) * height);
    const unsigned char* data = cairo_image_surface_get_data(rgb);
    const int stride = cairo_image_surface_get_stride(rgb);
    for (int y = 0; y < height; ++y) {
        // Rows are addressed by stride, which may exceed width × 4; each RGB24 pixel is a native
        // 32-bit word with red in bits 16–23.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x)
            image.pixels.push_back(platform::PdfColor{((row[x] >> 16) & 0xFF) / 255.0, ((row[x] >> 8) & 0xFF) / 255.0,
                                            (row[x] & 0xFF) / 255.0});
    }
    cairo_surface_destroy(rgb);
    cairo_surface_destroy(surface);
    return image;
}

} // namespace tavomac::testing
