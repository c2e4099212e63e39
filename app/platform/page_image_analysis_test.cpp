// Page images decoded through libpng and libjpeg give the very pixels that
// OpenCV's own readers give (colour order, grey, alpha, palettes, 16-bit,
// interlacing, CMYK), and crops are written as OpenCV writes them.
#include "app/platform/page_image_analysis.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <png.h>

#include <csetjmp>
#include <functional>
#include <string>
#include <vector>

namespace tavomac::platform {
namespace {

// A sample that differs from pixel to pixel and channel to channel.
unsigned sample(int x, int y, int channel) {
    // Multiplying with unsigned wraparound and then shifting gives neighbouring pixels and
    // channels unrelated values; callers mask or cast them to the bit depth they need.
    return static_cast<unsigned>((x * 37 + y * 91 + channel * 53 + x * y * 7) * 2654435761u >> 7);
}

struct PngSpec {
    const char* name;
    int colourType;
    int depth;
    // `interlaced` selects Adam7; `transparency` adds a tRNS chunk.
    bool interlaced = false;
    bool transparency = false;
};

// A 37 × 23 PNG of the given kind written through libpng.
std::string writePng(const PngSpec& spec) {
    constexpr int Width = 37, Height = 23;
    // No error handlers are installed, so libpng errors jump back to the setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
    }, [](png_structp) {});
    png_set_IHDR(png, info, Width, Height, spec.depth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    // Two to the depth entries, capped at 256: depth 2 gives 4 entries, depth 16 gives 256, unused
    // unless the type is a palette.
    const int paletteSize = 1 << std::min(spec.depth, 8);
    std::vector<png_color> palette(static_cast<std::size_t>(paletteSize));
    std::vector<png_byte> alphas(static_cast<std::size_t>(paletteSize));
    if (spec.colourType == PNG_COLOR_TYPE_PALETTE) {
        for (int i = 0; i < paletteSize; ++i) {
            palette[i] = {static_cast<png_byte>(sample(i, 1, 0)), static_cast<png_byte>(sample(i, 2, 1)),
                          static_cast<png_byte>(sample(i, 3, 2))};
            // Palette alphas are only written when the spec asks for transparency.
            alphas[i] = static_cast<png_byte>(sample(i, 4, 3));
        }
        png_set_PLTE(png, info, palette.data(), paletteSize);
    }
    png_color_16 transparent{};
    // Level 5 is the transparent value for grey and red; it is valid even at 4 bits.
    transparent.gray = transparent.red = 5;
    if (spec.transparency)
        png_set_tRNS(png, info, alphas.data(), spec.colourType == PNG_COLOR_TYPE_PALETTE ? paletteSize : 0,
                     &transparent);
    png_write_info(png, info);
    // Taken from the written header (4 for RGBA, 2 for grey with alpha) so the rows match the
    // declared type.
    const int channels = png_get_channels(png, info);
    // Samples are masked to the depth: depth 4 keeps 0 to 15, and a palette index at depth 2 stays
    // within its 4 entries.
    const int maximum = (1 << spec.depth) - 1;
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<std::vector<png_byte>> rows(Height, std::vector<png_byte>(rowBytes));
    for (int y = 0; y < Height; ++y) {
        auto& row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < channels; ++c) {
                const unsigned value = sample(x, y, c) & static_cast<unsigned>(maximum);
                const std::size_t index = static_cast<std::size_t>(x) * channels + c;
                if (spec.depth == 16) {
                    // 16-bit samples are stored high byte first.
                    row[index * 2] = static_cast<png_byte>(value >> 8);
                    row[index * 2 + 1] = static_cast<png_byte>(value);
                } else if (spec.depth == 8) {
                    row[index] = static_cast<png_byte>(value);
                } else { // packed, the leftmost pixel in the high bits
                    // Bits are packed into zero-filled rows: at depth 2, sample index 5 starts at
                    // bit 10, so it goes into byte 1 shifted left by 8 − 2 − 2 = 4.
                    const std::size_t bit = index * spec.depth;
                    row[bit / 8] |= static_cast<png_byte>(value << (8 - spec.depth - bit % 8));
                }
            }
    }
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct JpegSpec {
    const char* name;
    int components;
    J_COLOR_SPACE space;
    bool progressive = false;
};

// The manager stays first so the error callback can cast libjpeg's `err` pointer back to the whole
// struct.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// A 45 × 29 JPEG of the given kind written through libjpeg.
std::string writeJpeg(const JpegSpec& spec) {
    constexpr int Width = 45, Height = 29;
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    // A lambda without captures converts to the function pointer libjpeg expects.
    error.manager.error_exit = [](j_common_ptr common) { std::longjmp(reinterpret_cast<JpegError*>(common->err)->jump, 1); };
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<unsigned char> row(static_cast<std::size_t>(Width) * spec.components);
    // On error the compressor and any buffer jpeg_mem_dest has allocated are both released.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = Width;
    info.image_height = Height;
    info.input_components = spec.components;
    info.in_color_space = spec.space;
    jpeg_set_defaults(&info);
    // Quality 90 with baseline-compatible tables.
    jpeg_set_quality(&info, 90, TRUE);
    if (spec.progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < Width; ++x)
            for (int c = 0; c < spec.components; ++c)
                row[static_cast<std::size_t>(x) * spec.components + c] =
                    static_cast<unsigned char>(sample(x / 3, static_cast<int>(info.next_scanline) / 3, c));
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copied into the string before the library buffer is freed.
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

cv::Mat openCvDecoded(const std::string& bytes) {
    // Wraps the bytes as a 1 × N matrix without copying them.
    const cv::Mat buffer(1, static_cast<int>(bytes.size()), CV_8U, const_cast<char*>(bytes.data()));
    // Orientation is ignored to match decode, which returns the image as stored.
    return cv::imdecode(buffer, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
}

// The decoded image's pixels, read back from the crop of the whole image
// (a lossless PNG), compared with OpenCV's reading of the same bytes.
void expectSamePixelsAsOpenCv(const std::string& bytes) {
    ASSERT_FALSE(bytes.empty());
    const cv::Mat expected = openCvDecoded(bytes);
    ASSERT_FALSE(expected.empty());
    auto& analyzer = systemPageImageAnalyzer();
    auto image = analyzer.decode(bytes);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width(), expected.cols);
    ASSERT_EQ(image->height(), expected.rows);
    // A limit of 10000 is far above the image sizes used, so the crop is never scaled and
    // round-trips the decoded pixels losslessly.
    auto whole = analyzer.croppedPng(*image, {0, 0, image->width(), image->height()}, 10000);
    ASSERT_TRUE(whole);
    const cv::Mat actual = openCvDecoded(*whole);
    ASSERT_EQ(actual.type(), CV_8UC3);
    ASSERT_EQ(actual.size(), expected.size());
    // An infinity norm of 0 means every channel of every pixel is equal.
    EXPECT_EQ(cv::norm(actual, expected, cv::NORM_INF), 0);
}

TEST(PageImageDecoding, PngOfEveryKindGivesOpenCvsPixels) {
    const PngSpec cases[] = {
        {"rgb", PNG_COLOR_TYPE_RGB, 8},
        {"rgb with a transparent colour", PNG_COLOR_TYPE_RGB, 8, false, true},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {"grey", PNG_COLOR_TYPE_GRAY, 8},
        {"grey with alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"grey 1-bit", PNG_COLOR_TYPE_GRAY, 1},
        {"grey 4-bit with a transparent level", PNG_COLOR_TYPE_GRAY, 4, false, true},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8},
        {"palette with alphas", PNG_COLOR_TYPE_PALETTE, 8, false, true},
        {"palette 2-bit", PNG_COLOR_TYPE_PALETTE, 2},
        {"rgb 16-bit", PNG_COLOR_TYPE_RGB, 16},
        {"rgba 16-bit", PNG_COLOR_TYPE_RGB_ALPHA, 16},
        {"grey 16-bit", PNG_COLOR_TYPE_GRAY, 16},
        {"grey with alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        {"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, true},
        {"palette interlaced", PNG_COLOR_TYPE_PALETTE, 4, true},
    };
    for (const auto& spec : cases) {
        SCOPED_TRACE(spec.name);
        expectSamePixelsAsOpenCv(writePng(spec));
    }
}

TEST(PageImageDecoding, JpegOfEveryKindGivesOpenCvsPixels) {
    const JpegSpec cases[] = {
        {"colour", 3, JCS_RGB},
        {"colour progressive", 3, JCS_RGB, true},
        {"grey", 1, JCS_GRAYSCALE},
        {"cmyk", 4, JCS_CMYK},
    };
    for (const auto& spec : cases) {
        SCOPED_TRACE(spec.name);
        expectSamePixelsAsOpenCv(writeJpeg(spec));
    }
}

TEST(PageImageDecoding, DamagedImagesAreRefused) {
    auto& analyzer = systemPageImageAnalyzer();
    const std::string png = writePng({"rgb", PNG_COLOR_TYPE_RGB, 8});
    const std::string jpeg = writeJpeg({"colour", 3, JCS_RGB});
    // The first 40 bytes still hold the signature and the whole IHDR (33 bytes), so that case
    // passes the header checks and must be refused by the decoder itself.
    for (const std::string& bytes : {png.substr(0, png.size() / 2), png.substr(0, 40), jpeg.substr(0, 200)}) {
        SCOPED_TRACE(bytes.size());
        EXPECT_FALSE(analyzer.decode(bytes));
    }
    // A PNG whose image data is corrupt.
    std::string corrupt = png;
    const auto data = corrupt.find("IDAT");
    ASSERT_NE(data, std::string::npos);
    // Flips bits in 32 bytes just inside the first image-data chunk, leaving the header intact so
    // the failure comes from decompression.
    for (std::size_t i = data + 8; i < data + 40; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    EXPECT_FALSE(analyzer.decode(corrupt));
}

// Crops are compared byte for byte with cv::imencode, so encodePngBgr's filter, zlib level and
// strategy must give identical output.
TEST(PageImageDecoding, CropsAreWrittenAsOpenCvWritesThem) {
    auto& analyzer = systemPageImageAnalyzer();
    const std::string bytes = writePng({"rgb", PNG_COLOR_TYPE_RGB, 8});
    auto image = analyzer.decode(bytes);
    ASSERT_TRUE(image);
    const cv::Mat decoded = openCvDecoded(bytes);
    struct Case {
        PixelRect area;
        cv::Rect cut;
    };
    for (const Case& c : {Case{{0, 0, 37, 23}, {0, 0, 37, 23}}, Case{{5, 3, 20, 11}, {5, 3, 20, 11}},
                          Case{{30, 20, 50, 50}, {30, 20, 7, 3}}}) {
        SCOPED_TRACE(c.cut);
        auto png = analyzer.croppedPng(*image, c.area, 1000);
        ASSERT_TRUE(png);
        std::vector<unsigned char> expected;
        ASSERT_TRUE(cv::imencode(".png", decoded(c.cut), expected));
        EXPECT_EQ(*png, std::string(expected.begin(), expected.end()));
    }
}

} // namespace
} // namespace tavomac::platform
