// The X server's screen as 0xRRGGBB pixels, read from its own dump (xwd),
// for the desktop tests.
#pragma once

#include "app/tests/test_support.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavomac::platform {

// The screen as 0xRRGGBB pixels, from the X server's own dump (xwd).
struct Screenshot {
    // Both stay 0 and `pixels` stays empty when `error` is set.
    int width = 0, height = 0;
    // Row by row from the top left, width × height entries.
    std::vector<std::uint32_t> pixels;
    // Empty on success.
    std::string error;
};

// Reads four bytes at `offset` as a big-endian value, e.g. 00 00 01 00 gives 256. The caller must
// keep offset + 4 within the data; takeScreenshot checks for 100 bytes before reading fields no
// further than offset 79.
inline std::uint32_t bigEndian32(const std::string& data, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(data[offset + i]);
    return value;
}

inline Screenshot takeScreenshot(const std::filesystem::path& file) {
    Screenshot shot;
    // xwd writes the dump to `file`, which is then read back, so the path must be writable.
    auto run = testing::runProgram("/usr/bin/xwd", {"-root", "-silent", "-out", file.string()});
    if (run.status != 0) {
        shot.error = "xwd failed: " + run.err;
        return shot;
    }
    const std::string data = testing::readText(file);
    // The header: big-endian 32-bit fields (X11's XWDFileHeader).
    if (data.size() < 100) {
        shot.error = "short dump";
        return shot;
    }
    const std::uint32_t headerSize = bigEndian32(data, 0);
    const std::uint32_t width = bigEndian32(data, 16), height = bigEndian32(data, 20);
    const std::uint32_t byteOrder = bigEndian32(data, 28), bitsPerPixel = bigEndian32(data, 44);
    const std::uint32_t bytesPerLine = bigEndian32(data, 48);
    const std::uint32_t redMask = bigEndian32(data, 56), greenMask = bigEndian32(data, 60), blueMask = bigEndian32(data, 64);
    const std::uint32_t colours = bigEndian32(data, 76);
    // Pixel data begins after the header and 12 bytes for each colour entry; a 100-byte header
    // with 256 colours gives 100 + 3072 = 3172.
    const std::size_t start = headerSize + colours * 12;
    const std::uint32_t bytesPerPixel = bitsPerPixel / 8;
    // Ensures every row lies inside the data before the loop indexes it byte by byte.
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || data.size() < start + std::size_t(bytesPerLine) * height) {
        shot.error = "unexpected dump format: " + std::to_string(bitsPerPixel) + " bits a pixel, " +
                     std::to_string(data.size()) + " bytes";
        return shot;
    }
    // Shifts the masked bits down to the mask's lowest set bit: mask 0xFF00 on pixel 0x123456
    // gives 0x34. The value is not rescaled to 8 bits.
    auto channel = [](std::uint32_t pixel, std::uint32_t mask) {
        if (mask == 0) return 0u;
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) ++shift;
        return (pixel & mask) >> shift;
    };
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = start + std::size_t(y) * bytesPerLine + std::size_t(x) * bytesPerPixel;
            std::uint32_t pixel = 0;
            for (std::uint32_t i = 0; i < bytesPerPixel; ++i) {
                // byteOrder 0 reads the pixel's bytes last to first, otherwise in order; 4 bytes
                // 56 34 12 00 in that first case give 0x00123456.
                const auto byte = static_cast<unsigned char>(data[at + (byteOrder == 0 ? bytesPerPixel - 1 - i : i)]);
                pixel = (pixel << 8) | byte;
            }
            shot.pixels.push_back(channel(pixel, redMask) << 16 | channel(pixel, greenMask) << 8 |
                                  channel(pixel, blueMask));
        }
    }
    return shot;
}

} // namespace tavomac::platform
