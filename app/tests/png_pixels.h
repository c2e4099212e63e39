// PNG images decoded back into pixels, for the tests that check what was
// drawn, rendered or captured.
#pragma once

#include "app/platform/pdf_canvas.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavomac::testing {

struct RgbPixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    // The red, green and blue of the pixel at (x, y).
    std::array<std::uint8_t, 3> at(int x, int y) const {
        const std::size_t offset = (static_cast<std::size_t>(y) * width + x) * 3;
        return {rgb[offset], rgb[offset + 1], rgb[offset + 2]};
    }
};
// Decodes PNG data of any colour type as RGB (libpng); nothing when it is
// not a readable PNG.
std::optional<RgbPixels> decodePng(std::string_view png);

// The pixels of a PNG image as colours, for checks of drawn pages.
struct DecodedImage {
    int width = 0, height = 0;
    std::vector<platform::PdfColor> pixels; // row by row from the top left
    const platform::PdfColor& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
// Decodes PNG data through cairo, drawn on white; nothing when cairo cannot
// read it.
std::optional<DecodedImage> decodePng(const std::string& png);

} // namespace tavomac::testing
