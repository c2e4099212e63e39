/*
 * Decodes PNG and JPEG bytes into 8-bit BGR OpenCV matrices, reads their EXIF orientation, turns
 * images upright, recognises text lines, finds rectangular outlines, and crops regions back to
 * PNG. SystemPageImageAnalyzer ties these together: decode checks the magic bytes and the size
 * announced by the header against MaximumPageImagePixels before any pixel is decompressed, then
 * hands off to the libpng or libjpeg routines, whose errors come back by long jump as an empty
 * matrix. Every later method reaches the matrix through a static downcast, so it must only receive
 * PageImage objects made by this analyzer. Text and rectangle results are normalised to the image
 * or area with a lower-left origin.
 */
#include "app/platform/page_image_analysis.h"

#include "app/base/text.h"

#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <png.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <mutex>

namespace tavomac::platform {

namespace {

// ---- Headers ------------------------------------------------------------------

std::uint32_t bigEndian32(const unsigned char* p) {
    // Reads four bytes most significant first: 00 00 01 00 gives 256.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool isPng(const std::string& bytes) {
    return bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0;
}

bool isJpeg(const std::string& bytes) {
    // A JPEG starts with the start-of-image marker FF D8, followed by the FF of the next marker.
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// The size in a JPEG's first start-of-frame segment.
std::optional<std::pair<int, int>> jpegSize(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Skips the two start-of-image bytes; each pass of the loop reads one marker.
    std::size_t i = 2;
    while (i + 4 <= bytes.size()) {
        // Every segment must begin with FF; anything else ends the walk with nothing rather than
        // searching on.
        if (data[i] != 0xFF) return std::nullopt;
        const unsigned char marker = data[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        // Start-of-image, TEM and the restart markers RST0 to RST7 carry no length field, so only
        // their two marker bytes are skipped.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        // The length counts its own two bytes but not the marker, hence the step of 2 + length
        // below: an APP0 of length 16 at offset 2 moves the walk to 20.
        const std::size_t length = (std::size_t(data[i + 2]) << 8) | data[i + 3];
        if (length < 2) return std::nullopt;
        // Start-of-frame markers are C0 to CF except C4 (Huffman tables), C8 and CC (arithmetic
        // conditioning).
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // Frame layout after FF and the marker: length (2), precision (1), height (2), width
            // (2), so nine bytes from `i` are needed.
            if (i + 9 > bytes.size()) return std::nullopt;
            const int height = (data[i + 5] << 8) | data[i + 6];
            const int width = (data[i + 7] << 8) | data[i + 8];
            return std::make_pair(width, height);
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt; // end or scan before any frame
        i += 2 + length;
    }
    return std::nullopt;
}

// ---- Images -----------------------------------------------------------------

struct MatImage final : PageImage {
    // Width and height are the matrix's columns and rows.
    explicit MatImage(cv::Mat m) : mat(std::move(m)) {}
    int width() const override { return mat.cols; }
    int height() const override { return mat.rows; }
    cv::Mat mat; // 8-bit BGR
};

// Precondition: `image` was made by this analyzer, since nothing checks the cast.
const cv::Mat& matOf(const PageImage& image) {
    return static_cast<const MatImage&>(image).mat;
}

// Intersects the requested area with the image bounds: {30, 20, 50, 50} on a 37 × 23 image gives
// {30, 20, 7, 3}; an area wholly outside gives an empty rectangle.
cv::Rect clipped(const PixelRect& area, const cv::Mat& mat) {
    return cv::Rect(area.x, area.y, area.width, area.height) & cv::Rect(0, 0, mat.cols, mat.rows);
}

// ---- PNG through libpng -------------------------------------------------------

struct PngSource {
    // Held by reference: the bytes must outlive the reader that reads from them.
    const std::string& bytes;
    std::size_t offset = 0;
};

void readFromPngSource(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Checks what is left before copying, so a short file raises a libpng error (a long jump
    // through leavePng) instead of reading past the string; `offset` never exceeds the size, so
    // the subtraction cannot wrap.
    if (length > source->bytes.size() - source->offset) png_error(png, "PNG data cut short");
    std::memcpy(data, source->bytes.data() + source->offset, length);
    source->offset += length;
}

// libpng reports errors by a long jump back into the reading or writing
// function; neither errors nor warnings (unknown or damaged ancillary chunks)
// are printed.
[[noreturn]] void leavePng(png_structp png, png_const_charp) {
    // Jumps to the setjmp point in decodePngBgr, pngExif or encodePngBgr, which then return their
    // empty result.
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

struct PngReader {
    // If either structure cannot be created, ok() is false and no reading function is installed.
    explicit PngReader(const std::string& bytes) : source{bytes} {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, leavePng, ignorePngWarning);
        if (png) info = png_create_info_struct(png);
        if (info) png_set_read_fn(png, &source, readFromPngSource);
    }
    // The reader lives in the frame that calls setjmp, so after a long jump that function still
    // returns through this destructor and both structures are released.
    ~PngReader() {
        // The info structure is passed only when it was created.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    bool ok() const { return info != nullptr; }

    PngSource source;
    png_structp png = nullptr;
    png_infop info = nullptr;
};

// Whether a chunk of this type comes after the image data: the chunk list is
// walked by its lengths, without reading the data.
bool pngChunkFollowsImageData(const std::string& bytes, const char* type) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    bool afterImageData = false;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = bigEndian32(data + at);
        if (bytes.compare(at + 4, 4, "IDAT") == 0) afterImageData = true;
        else if (bytes.compare(at + 4, 4, type) == 0) return afterImageData;
        if (bytes.compare(at + 4, 4, "IEND") == 0) return false;
        at += std::size_t(length) + 12;
    }
    return false;
}

// A PNG decoded to 8-bit BGR the way OpenCV's reader does it for a colour
// image, so that every later step sees the same pixels: 16-bit samples keep
// their high byte, alpha and transparency are dropped (not composed), palettes
// and low-depth grey are expanded, grey is repeated in the three channels.
cv::Mat decodePngBgr(const std::string& bytes) {
    PngReader reader(bytes);
    if (!reader.ok()) return {};
    cv::Mat image;
    std::vector<png_bytep> rows;
    png_structp png = reader.png;
    png_infop info = reader.info;
    // Any libpng error from here on returns an empty matrix, which decode treats as a refused
    // image.
    if (setjmp(png_jmpbuf(png))) return {};
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
    // Checked again on the decoded header values, before any row buffer is allocated.
    if (width == 0 || height == 0 || static_cast<std::int64_t>(width) * height > MaximumPageImagePixels) return {};
    if (depth == 16) png_set_strip_16(png);
    png_set_strip_alpha(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Grey below eight bits becomes 8-bit grey first, and is then repeated into three channels
    // below; palettes are expanded to RGB and then reordered as BGR.
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0 && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (colourType & PNG_COLOR_MASK_COLOR) png_set_bgr(png);
    else png_set_gray_to_rgb(png);
    // Lets png_read_image assemble interlaced images across all their passes.
    png_set_interlace_handling(png);
    // Applies the transforms so the following queries describe the rows as they will be delivered.
    png_read_update_info(png, info);
    // Anything other than three 8-bit channels per pixel after the transforms is refused rather
    // than copied into a mismatched matrix.
    if (png_get_channels(png, info) != 3 || png_get_bit_depth(png, info) != 8 ||
        png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 3)
        return {};
    image.create(static_cast<int>(height), static_cast<int>(width), CV_8UC3);
    rows.resize(height);
    // Rows point straight into the matrix, so libpng decodes in place without a second copy.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.ptr(static_cast<int>(y));
    png_read_image(png, rows.data());
    // Reads the chunks after the image data; an error raised there also discards the image.
    png_read_end(png, info);
    return image;
}

// The EXIF block of a PNG's eXIf chunk (a TIFF header and its directories),
// wherever the chunk stands; empty when there is none.
std::string pngExif(const std::string& bytes) {
    PngReader reader(bytes);
    if (!reader.ok()) return {};
    std::vector<png_byte> row;
    std::string exif;
    png_structp png = reader.png;
    png_infop info = reader.info;
    // Any libpng error yields no EXIF block, which orientation reads as 1.
    if (setjmp(png_jmpbuf(png))) return {};
    png_read_info(png, info);
    png_uint_32 length = 0;
    png_bytep data = nullptr;
    // png_read_info only sees chunks before the image data, so a later eXIf is found by decoding
    // every row and then reading the end.
    if (!png_get_eXIf_1(png, info, &length, &data) && pngChunkFollowsImageData(bytes, "eXIf")) {
        // A chunk after the image data is reached only through the rows.
        png_uint_32 width = 0, height = 0;
        int depth = 0, colourType = 0;
        png_get_IHDR(png, info, &width, &height, &depth, &colourType, nullptr, nullptr, nullptr);
        // The same pixel limit as decoding, applied before the row loop.
        if (static_cast<std::int64_t>(width) * height > MaximumPageImagePixels) return {};
        // The number of passes is 7 for an Adam7 image and 1 otherwise, and every pass reads
        // `height` rows into the one buffer.
        const int passes = png_set_interlace_handling(png);
        png_read_update_info(png, info);
        row.resize(png_get_rowbytes(png, info));
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
        png_read_end(png, info);
        // Queried again now that the chunks after the image data have been read.
        png_get_eXIf_1(png, info, &length, &data);
    }
    // Copied before returning, because `data` belongs to libpng's info structure, which the
    // reader's destructor frees.
    if (data && length > 0) exif.assign(reinterpret_cast<const char*>(data), length);
    return exif;
}

// `piece` (8-bit BGR) as PNG, written the way OpenCV's writer does by default
// (the fastest zlib level with run-length matching, one row filter).
std::optional<std::string> encodePngBgr(const cv::Mat& piece) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, leavePng, ignorePngWarning);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    std::string out;
    // One pointer per row through ptr(), because `piece` may be a view into a larger image whose
    // rows are not contiguous.
    std::vector<png_bytep> rows(static_cast<std::size_t>(piece.rows));
    for (int y = 0; y < piece.rows; ++y) rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(piece.ptr(y));
    // One cleanup path serves a missing info structure and every later libpng error; both
    // structures are destroyed and nothing is returned.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    // The output callback appends each block to `out`; the flush callback does nothing.
    png_set_write_fn(png, &out, [](png_structp p, png_bytep data, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), length);
    }, [](png_structp) {});
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, Z_RLE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(piece.cols), static_cast<png_uint_32>(piece.rows), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // The rows are stored BGR, so libpng swaps them to the RGB order declared in the header as it
    // writes them.
    png_set_bgr(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// ---- JPEG through libjpeg -------------------------------------------------------

struct JpegFailure {
    // The error manager must stay the first member: leaveJpeg casts libjpeg's `err` pointer back
    // to the whole JpegFailure.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void leaveJpeg(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
}

// Warnings and other messages are dropped.
void ignoreJpegMessage(j_common_ptr) {}

// A JPEG decoded to 8-bit BGR the way OpenCV's reader does it for a colour
// image: grey and YCbCr through libjpeg's own conversion, CMYK (four
// components, Adobe's or plain) by OpenCV's formula.
cv::Mat decodeJpegBgr(const std::string& bytes) {
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    // Replaces libjpeg's default error exit, which would end the program, with a jump back into
    // decodeJpegBgr.
    failure.manager.error_exit = leaveJpeg;
    failure.manager.output_message = ignoreJpegMessage;
    cv::Mat image;
    std::vector<unsigned char> cmykRow;
    // Every libjpeg error after this point arrives here and releases the decompressor.
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // The pixel limit is checked on the header before decompression starts.
    if (info.image_width == 0 || info.image_height == 0 ||
        static_cast<std::int64_t>(info.image_width) * info.image_height > MaximumPageImagePixels) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    // Four components are read as CMYK and converted by hand; any other count asks libjpeg for BGR
    // directly.
    const bool cmyk = info.num_components == 4;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    // A component count other than the one requested is refused.
    if (info.output_components != (cmyk ? 4 : 3)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    image.create(static_cast<int>(info.output_height), static_cast<int>(info.output_width), CV_8UC3);
    if (cmyk) cmykRow.resize(static_cast<std::size_t>(info.output_width) * 4);
    // BGR scanlines are decoded straight into the matrix row; CMYK scanlines go through `cmykRow`
    // and are converted into the same row.
    while (info.output_scanline < info.output_height) {
        unsigned char* bgr = image.ptr(static_cast<int>(info.output_scanline));
        JSAMPROW row = cmyk ? cmykRow.data() : bgr;
        jpeg_read_scanlines(&info, &row, 1);
        if (!cmyk) continue;
        for (JDIMENSION x = 0; x < info.output_width; ++x, bgr += 3) {
            const unsigned char* p = cmykRow.data() + std::size_t(x) * 4;
            // Each channel is k − ((255 − c)·k >> 8), which always lies between 0 and k, so the
            // cast cannot wrap: with k = 200 and c = 100, red is 200 − (155·200 >> 8) = 200 − 121
            // = 79. The first component goes to red, the third to blue.
            const int k = p[3];
            bgr[2] = static_cast<unsigned char>(k - ((255 - p[0]) * k >> 8));
            bgr[1] = static_cast<unsigned char>(k - ((255 - p[1]) * k >> 8));
            bgr[0] = static_cast<unsigned char>(k - ((255 - p[2]) * k >> 8));
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

// The orientation entry of an EXIF block in any of the forms libexif reads
// (a JPEG file, or "Exif\0\0" and a TIFF header); 1 when there is none.
int exifOrientation(const unsigned char* data, std::size_t size) {
    // A block libexif cannot parse counts as orientation 1.
    ExifData* exif = exif_data_new_from_data(data, static_cast<unsigned int>(size));
    if (!exif) return 1;
    int value = 1;
    if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION)) {
        // The entry is read in the byte order that the block declares; values outside 1 to 8 keep
        // the default 1.
        const int read = exif_get_short(entry->data, exif_data_get_byte_order(exif));
        if (read >= 1 && read <= 8) value = read;
    }
    // Released only after the entry's value has been read, since the entry belongs to this data.
    exif_data_unref(exif);
    return value;
}

// ---- Text ------------------------------------------------------------------------

// One tesseract engine per thread, started on first use (loading the French
// and English models takes a noticeable moment, so it is kept).
tesseract::TessBaseAPI* threadTextEngine() {
    // Both are per thread: a failed Init is remembered and not retried on that thread, which then
    // always gets null.
    thread_local std::unique_ptr<tesseract::TessBaseAPI> engine;
    thread_local bool failed = false;
    if (!engine && !failed) {
        // The recogniser runs its inner loops on OpenMP teams whose threads
        // spin while they wait; on a busy machine (several recognitions at
        // once, or other programs) that costs a hundredfold. Each recognition
        // runs on one thread instead: teams are turned off for this thread
        // (the setting belongs to each thread).
        omp_set_max_active_levels(0);
        auto created = std::make_unique<tesseract::TessBaseAPI>();
        if (created->Init(nullptr, "fra+eng", tesseract::OEM_LSTM_ONLY) == 0) {
            // A page of a book: columns of text with figures between them.
            created->SetPageSegMode(tesseract::PSM_AUTO);
            engine = std::move(created);
        } else {
            failed = true;
        }
    }
    return engine.get();
}

std::string trimmedLine(const char* text) {
    // A line without text becomes empty; spaces, tabs and line ends around the reading are
    // removed.
    return trimmingCharacters(text ? text : "", " \t\r\n");
}

// ---- Rectangles ---------------------------------------------------------------

double cornerAngleDegrees(const cv::Point& previous, const cv::Point& corner, const cv::Point& next) {
    // The angle between the two sides meeting at `corner`, from their dot product: neighbours at
    // (10, 0) and (0, 10) around (0, 0) give 90. A zero-length side gives 0, which is 90 away from
    // a right angle.
    const cv::Point2d a = previous - corner, b = next - corner;
    const double norms = std::hypot(a.x, a.y) * std::hypot(b.x, b.y);
    if (norms <= 0) return 0;
    // The clamp keeps rounding just past ±1 from making acos return NaN.
    return std::acos(std::clamp((a.x * b.x + a.y * b.y) / norms, -1.0, 1.0)) * 180 / CV_PI;
}

struct Quad {
    // In pixels of the grey image that was searched.
    cv::Rect bounds;
    double confidence = 0;
};

// Intersection area over the smaller rectangle's area: 1 when one contains the other, 0 when the
// smaller one is empty.
double overlapOfSmaller(const cv::Rect& a, const cv::Rect& b) {
    const double smaller = std::min(a.area(), b.area());
    return smaller > 0 ? (a & b).area() / smaller : 0;
}

// Convex four-corner outlines of `gray`: edges, closed contours, polygons
// of four corners each within the tolerance of a right angle, with the
// aspect and size bounds. The confidence is how much of its bounding box the
// outline fills, scaled by how square its corners are.
std::vector<Quad> findQuads(const cv::Mat& gray, const RectangleDetectionSettings& settings) {
    cv::Mat blurred, edges;
    cv::GaussianBlur(gray, blurred, cv::Size(5, 5), 0);
    cv::Canny(blurred, edges, 40, 120);
    // Dilating the edges closes one-pixel gaps, so the outline of a frame becomes one closed
    // contour.
    cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    std::vector<std::vector<cv::Point>> contours;
    // RETR_LIST keeps nested contours too, so both edges of a drawn frame line appear; they are
    // merged below.
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    const double smallerDimension = std::min(gray.cols, gray.rows);
    std::vector<Quad> quads;
    for (const auto& contour : contours) {
        const cv::Rect bounds = cv::boundingRect(contour);
        const double shortSide = std::min(bounds.width, bounds.height);
        const double longSide = std::max(bounds.width, bounds.height);
        // With minimumSize 0.2 on a 1000 × 800 image, a bounding box whose short side is under 160
        // pixels is dropped.
        if (longSide <= 0 || shortSide < settings.minimumSize * smallerDimension) continue;
        const double aspect = shortSide / longSide;
        if (aspect < settings.minimumAspectRatio || aspect > settings.maximumAspectRatio) continue;
        std::vector<cv::Point> polygon;
        // The contour is simplified with a tolerance of 2% of its perimeter; only convex results
        // with exactly four corners go on.
        cv::approxPolyDP(contour, polygon, 0.02 * cv::arcLength(contour, true), true);
        if (polygon.size() != 4 || !cv::isContourConvex(polygon)) continue;
        double worstCorner = 0;
        for (int i = 0; i < 4; ++i) {
            // Index (i + 3) % 4 is the corner before `i`, closing the loop.
            const double angle = cornerAngleDegrees(polygon[(i + 3) % 4], polygon[i], polygon[(i + 1) % 4]);
            worstCorner = std::max(worstCorner, std::abs(angle - 90));
        }
        if (worstCorner > settings.quadratureToleranceDegrees) continue;
        // An upright rectangle fills about all of its box, a square turned 45° only half; max(1,
        // …) avoids dividing by zero.
        const double fill = std::abs(cv::contourArea(polygon)) / std::max(1, bounds.area());
        // A worst corner 9° from square gives 0.9, so a fill of 0.95 yields a confidence of 0.855.
        const double squareness = 1 - worstCorner / 90;
        const double confidence = std::clamp(fill * squareness, 0.0, 1.0);
        if (confidence < settings.minimumConfidence) continue;
        quads.push_back({bounds, confidence});
    }
    // Best first; an outline found twice (the inner and outer edge of one
    // frame line) is kept once.
    std::stable_sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) {
        // Confidences within 1e-6 count as equal and the larger box goes first; the stable sort
        // keeps contour order for full ties.
        if (std::abs(a.confidence - b.confidence) > 1e-6) return a.confidence > b.confidence;
        return a.bounds.area() > b.bounds.area();
    });
    std::vector<Quad> kept;
    for (const auto& quad : quads) {
        // Stops once maximumObservations are kept; zero or a negative value keeps nothing.
        if (static_cast<int>(kept.size()) >= settings.maximumObservations) break;
        const bool same = std::any_of(kept.begin(), kept.end(), [&](const Quad& other) {
            // Duplicates nearly contain one another and have similar areas: a 100 × 100 box inside
            // a 105 × 105 one overlaps fully, and 10000 > 0.8 × 11025, so it is dropped.
            return overlapOfSmaller(quad.bounds, other.bounds) > 0.9 &&
                   std::min(quad.bounds.area(), other.bounds.area()) > 0.8 * std::max(quad.bounds.area(), other.bounds.area());
        });
        if (!same) kept.push_back(quad);
    }
    return kept;
}

class SystemPageImageAnalyzer final : public PageImageAnalyzer {
public:
    std::shared_ptr<PageImage> decode(const std::string& bytes) override {
        // Only PNG and JPEG signatures are accepted.
        if (!isPng(bytes) && !isJpeg(bytes)) return nullptr;
        // The size the header announces is checked before any decoding, so an oversized image is
        // refused without allocating its pixels.
        auto size = imageHeaderSize(bytes);
        if (!size || size->first <= 0 || size->second <= 0) return nullptr;
        if (static_cast<std::int64_t>(size->first) * size->second > MaximumPageImagePixels) return nullptr;
        try {
            cv::Mat mat = isPng(bytes) ? decodePngBgr(bytes) : decodeJpegBgr(bytes);
            if (mat.empty()) return nullptr;
            return std::make_shared<MatImage>(std::move(mat));
        } catch (const cv::Exception&) {
            return nullptr;
        }
    }

    int orientation(const std::string& bytes) override {
        if (isPng(bytes)) {
            // libexif finds EXIF in JPEG markers only: a PNG's block is
            // handed over behind the header that names it.
            const std::string exif = pngExif(bytes);
            if (exif.empty()) return 1;
            // The two NUL bytes are kept because the string is built with an explicit length of 6.
            const std::string block = std::string("Exif\0\0", 6) + exif;
            return exifOrientation(reinterpret_cast<const unsigned char*>(block.data()), block.size());
        }
        // Any other bytes, JPEG included, are handed to libexif whole.
        return exifOrientation(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }

    std::shared_ptr<PageImage> oriented(const std::shared_ptr<PageImage>& image, int orientation) override {
        const cv::Mat& mat = matOf(*image);
        cv::Mat turned;
        // EXIF orientations: 2 mirrors left to right, 3 turns 180°, 4 mirrors top to bottom, 5
        // transposes, 6 turns clockwise, 7 transposes and turns 180°, 8 turns counterclockwise. A
        // stored 400 × 300 image with orientation 6 becomes 300 × 400.
        switch (orientation) {
        case 2: cv::flip(mat, turned, 1); break;
        case 3: cv::rotate(mat, turned, cv::ROTATE_180); break;
        case 4: cv::flip(mat, turned, 0); break;
        case 5: cv::transpose(mat, turned); break;
        case 6: cv::rotate(mat, turned, cv::ROTATE_90_CLOCKWISE); break;
        case 7:
            cv::transpose(mat, turned);
            cv::rotate(turned, turned, cv::ROTATE_180);
            break;
        case 8: cv::rotate(mat, turned, cv::ROTATE_90_COUNTERCLOCKWISE); break;
        // Orientation 1 or any unknown value returns the same shared image, with no copy.
        default: return image;
        }
        return std::make_shared<MatImage>(std::move(turned));
    }

    std::vector<TextObservation> recognizeText(const PageImage& image, const TextRecognitionSettings& settings) override {
        tesseract::TessBaseAPI* engine = threadTextEngine();
        if (!engine) throw PageAnalysisError("La reconnaissance du texte n’est pas disponible.");
        cv::Mat gray;
        // Recognition runs on one 8-bit grey channel, with the matrix's row step as the bytes per
        // line.
        cv::cvtColor(matOf(image), gray, cv::COLOR_BGR2GRAY);
        const double width = gray.cols, height = gray.rows;
        engine->SetImage(gray.data, gray.cols, gray.rows, 1, static_cast<int>(gray.step));
        engine->SetSourceResolution(300);
        if (engine->Recognize(nullptr) != 0) {
            // The engine is cleared before throwing, so the thread can reuse it for the next page.
            engine->Clear();
            throw PageAnalysisError("La reconnaissance du texte a échoué.");
        }
        std::vector<TextObservation> lines;
        std::unique_ptr<tesseract::ResultIterator> it(engine->GetIterator());
        if (it) {
            do {
                int left = 0, top = 0, right = 0, bottom = 0;
                // Inside a do-while loop, continue goes to the condition, so the iterator still
                // advances past a line without a box.
                if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
                // With minimumTextHeight 0.01 on an image 3000 pixels high, lines under 30 pixels
                // are left out.
                if ((bottom - top) < settings.minimumTextHeight * height) continue;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                TextObservation line;
                // The y axis is flipped to a lower-left origin: on a 1000 × 2000 image, a box from
                // (100, 200) to (600, 260) gives x 0.1, y 1 − 0.13 = 0.87, width 0.5, height 0.03.
                line.box = {left / width, 1 - bottom / height, (right - left) / width, (bottom - top) / height};
                const std::string reading = trimmedLine(text.get());
                // An empty reading leaves `text` unset instead of holding an empty string.
                if (!reading.empty()) line.text = reading;
                // Tesseract's 0 to 100 scale becomes 0 to 1.
                line.confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0, 0.0, 1.0);
                lines.push_back(std::move(line));
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        // Clearing drops this page's image and results, so the next call on this thread starts
        // fresh.
        engine->Clear();
        return lines;
    }

    std::vector<ChessBookRectangleCandidate> detectRectangles(const PageImage& image, const PixelRect& area,
                                                              const RectangleDetectionSettings& settings) override {
        const cv::Mat& mat = matOf(image);
        // An area lying wholly outside the image is an error here, whereas croppedPng returns
        // nothing.
        const cv::Rect window = clipped(area, mat);
        if (window.width <= 0 || window.height <= 0) throw PageAnalysisError("La zone analysée est vide.");
        cv::Mat gray;
        try {
            cv::cvtColor(mat(window), gray, cv::COLOR_BGR2GRAY);
            std::vector<ChessBookRectangleCandidate> found;
            const double width = window.width, height = window.height;
            for (const auto& quad : findQuads(gray, settings)) {
                const cv::Rect& r = quad.bounds;
                // Normalised to the window with a lower-left origin: in a 400 × 300 window, bounds
                // {40, 30, 200, 150} give x 0.1, y 1 − 180/300 = 0.4, width 0.5, height 0.5.
                found.push_back({{r.x / width, 1 - (r.y + r.height) / height, r.width / width, r.height / height},
                                 static_cast<float>(quad.confidence)});
            }
            return found;
        } catch (const cv::Exception&) {
            // The library's text is English and technical: the page gets a
            // French sentence instead.
            throw PageAnalysisError("La recherche des diagrammes a échoué.");
        }
    }

    std::optional<std::string> croppedPng(const PageImage& image, const PixelRect& area, int maximumSide) override {
        const cv::Mat& mat = matOf(image);
        const cv::Rect cut = clipped(area, mat);
        if (cut.width <= 0 || cut.height <= 0) return std::nullopt;
        try {
            cv::Mat piece = mat(cut);
            // A 2000 × 1000 cut with maximumSide 500 is scaled by 0.25 to 500 × 250; neither side
            // drops below one pixel. Area interpolation averages the pixels being merged.
            const int longer = std::max(cut.width, cut.height);
            if (longer > maximumSide) {
                const double scale = static_cast<double>(maximumSide) / longer;
                cv::Mat smaller;
                cv::resize(piece, smaller,
                           cv::Size(std::max(1, static_cast<int>(std::lround(cut.width * scale))),
                                    std::max(1, static_cast<int>(std::lround(cut.height * scale)))),
                           0, 0, cv::INTER_AREA);
                piece = smaller;
            }
            return encodePngBgr(piece);
        } catch (const cv::Exception&) {
            return std::nullopt;
        }
    }
};

} // namespace

std::optional<std::pair<int, int>> imageHeaderSize(const std::string& bytes) {
    if (isPng(bytes)) {
        // The IHDR chunk comes first: length, "IHDR", width, height.
        if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return std::nullopt;
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        const std::uint32_t width = bigEndian32(data + 16), height = bigEndian32(data + 20);
        // Values above the largest int are refused, so the cast keeps the value.
        if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
        return std::make_pair(static_cast<int>(width), static_cast<int>(height));
    }
    if (isJpeg(bytes)) return jpegSize(bytes);
    return std::nullopt;
}

PageImageAnalyzer& systemPageImageAnalyzer() {
    // One analyzer for the program, created on first call; the language makes that initialisation
    // thread-safe.
    static SystemPageImageAnalyzer analyzer;
    return analyzer;
}

} // namespace tavomac::platform
