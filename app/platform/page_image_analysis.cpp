#include "app/platform/page_image_analysis.h"

#include <libexif/exif-data.h>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace tavomac::platform {

namespace {

// ---- Headers ------------------------------------------------------------------

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool isPng(const std::string& bytes) {
    return bytes.size() >= 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0;
}

bool isJpeg(const std::string& bytes) {
    return bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// The size in a JPEG's first start-of-frame segment.
std::optional<std::pair<int, int>> jpegSize(const std::string& bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 2;
    while (i + 4 <= bytes.size()) {
        if (data[i] != 0xFF) return std::nullopt;
        const unsigned char marker = data[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;
            continue;
        }
        const std::size_t length = (std::size_t(data[i + 2]) << 8) | data[i + 3];
        if (length < 2) return std::nullopt;
        const bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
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
    explicit MatImage(cv::Mat m) : mat(std::move(m)) {}
    int width() const override { return mat.cols; }
    int height() const override { return mat.rows; }
    cv::Mat mat; // 8-bit BGR
};

const cv::Mat& matOf(const PageImage& image) {
    return static_cast<const MatImage&>(image).mat;
}

cv::Rect clipped(const PixelRect& area, const cv::Mat& mat) {
    return cv::Rect(area.x, area.y, area.width, area.height) & cv::Rect(0, 0, mat.cols, mat.rows);
}

// ---- Text ------------------------------------------------------------------------

// One tesseract engine per thread, started on first use (loading the French
// and English models takes a noticeable moment, so it is kept).
tesseract::TessBaseAPI* threadTextEngine() {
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
    std::string line = text ? text : "";
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

// ---- Rectangles ---------------------------------------------------------------

double cornerAngleDegrees(const cv::Point& previous, const cv::Point& corner, const cv::Point& next) {
    const cv::Point2d a = previous - corner, b = next - corner;
    const double norms = std::hypot(a.x, a.y) * std::hypot(b.x, b.y);
    if (norms <= 0) return 0;
    return std::acos(std::clamp((a.x * b.x + a.y * b.y) / norms, -1.0, 1.0)) * 180 / CV_PI;
}

struct Quad {
    cv::Rect bounds;
    double confidence = 0;
};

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
    cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(edges, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    const double smallerDimension = std::min(gray.cols, gray.rows);
    std::vector<Quad> quads;
    for (const auto& contour : contours) {
        const cv::Rect bounds = cv::boundingRect(contour);
        const double shortSide = std::min(bounds.width, bounds.height);
        const double longSide = std::max(bounds.width, bounds.height);
        if (longSide <= 0 || shortSide < settings.minimumSize * smallerDimension) continue;
        const double aspect = shortSide / longSide;
        if (aspect < settings.minimumAspectRatio || aspect > settings.maximumAspectRatio) continue;
        std::vector<cv::Point> polygon;
        cv::approxPolyDP(contour, polygon, 0.02 * cv::arcLength(contour, true), true);
        if (polygon.size() != 4 || !cv::isContourConvex(polygon)) continue;
        double worstCorner = 0;
        for (int i = 0; i < 4; ++i) {
            const double angle = cornerAngleDegrees(polygon[(i + 3) % 4], polygon[i], polygon[(i + 1) % 4]);
            worstCorner = std::max(worstCorner, std::abs(angle - 90));
        }
        if (worstCorner > settings.quadratureToleranceDegrees) continue;
        const double fill = std::abs(cv::contourArea(polygon)) / std::max(1, bounds.area());
        const double squareness = 1 - worstCorner / 90;
        const double confidence = std::clamp(fill * squareness, 0.0, 1.0);
        if (confidence < settings.minimumConfidence) continue;
        quads.push_back({bounds, confidence});
    }
    // Best first; an outline found twice (the inner and outer edge of one
    // frame line) is kept once.
    std::stable_sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) {
        if (std::abs(a.confidence - b.confidence) > 1e-6) return a.confidence > b.confidence;
        return a.bounds.area() > b.bounds.area();
    });
    std::vector<Quad> kept;
    for (const auto& quad : quads) {
        if (static_cast<int>(kept.size()) >= settings.maximumObservations) break;
        const bool same = std::any_of(kept.begin(), kept.end(), [&](const Quad& other) {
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
        if (!isPng(bytes) && !isJpeg(bytes)) return nullptr;
        auto size = imageHeaderSize(bytes);
        if (!size || size->first <= 0 || size->second <= 0) return nullptr;
        if (static_cast<std::int64_t>(size->first) * size->second > MaximumPageImagePixels) return nullptr;
        try {
            const cv::Mat buffer(1, static_cast<int>(bytes.size()), CV_8U, const_cast<char*>(bytes.data()));
            cv::Mat mat = cv::imdecode(buffer, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
            if (mat.empty()) return nullptr;
            return std::make_shared<MatImage>(std::move(mat));
        } catch (const cv::Exception&) {
            return nullptr;
        }
    }

    int orientation(const std::string& bytes) override {
        ExifData* exif = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                 static_cast<unsigned int>(bytes.size()));
        if (!exif) return 1;
        int value = 1;
        if (ExifEntry* entry = exif_data_get_entry(exif, EXIF_TAG_ORIENTATION)) {
            const int read = exif_get_short(entry->data, exif_data_get_byte_order(exif));
            if (read >= 1 && read <= 8) value = read;
        }
        exif_data_unref(exif);
        return value;
    }

    std::shared_ptr<PageImage> oriented(const std::shared_ptr<PageImage>& image, int orientation) override {
        const cv::Mat& mat = matOf(*image);
        cv::Mat turned;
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
        default: return image;
        }
        return std::make_shared<MatImage>(std::move(turned));
    }

    std::vector<TextObservation> recognizeText(const PageImage& image, const TextRecognitionSettings& settings) override {
        tesseract::TessBaseAPI* engine = threadTextEngine();
        if (!engine) throw PageAnalysisError("La reconnaissance du texte n’est pas disponible.");
        cv::Mat gray;
        cv::cvtColor(matOf(image), gray, cv::COLOR_BGR2GRAY);
        const double width = gray.cols, height = gray.rows;
        engine->SetImage(gray.data, gray.cols, gray.rows, 1, static_cast<int>(gray.step));
        engine->SetSourceResolution(300);
        if (engine->Recognize(nullptr) != 0) {
            engine->Clear();
            throw PageAnalysisError("La reconnaissance du texte a échoué.");
        }
        std::vector<TextObservation> lines;
        std::unique_ptr<tesseract::ResultIterator> it(engine->GetIterator());
        if (it) {
            do {
                int left = 0, top = 0, right = 0, bottom = 0;
                if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
                if ((bottom - top) < settings.minimumTextHeight * height) continue;
                std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                TextObservation line;
                line.box = {left / width, 1 - bottom / height, (right - left) / width, (bottom - top) / height};
                const std::string reading = trimmedLine(text.get());
                if (!reading.empty()) line.text = reading;
                line.confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0, 0.0, 1.0);
                lines.push_back(std::move(line));
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        engine->Clear();
        return lines;
    }

    std::vector<ChessBookRectangleCandidate> detectRectangles(const PageImage& image, const PixelRect& area,
                                                              const RectangleDetectionSettings& settings) override {
        const cv::Mat& mat = matOf(image);
        const cv::Rect window = clipped(area, mat);
        if (window.width <= 0 || window.height <= 0) throw PageAnalysisError("La zone analysée est vide.");
        cv::Mat gray;
        try {
            cv::cvtColor(mat(window), gray, cv::COLOR_BGR2GRAY);
            std::vector<ChessBookRectangleCandidate> found;
            const double width = window.width, height = window.height;
            for (const auto& quad : findQuads(gray, settings)) {
                const cv::Rect& r = quad.bounds;
                found.push_back({{r.x / width, 1 - (r.y + r.height) / height, r.width / width, r.height / height},
                                 static_cast<float>(quad.confidence)});
            }
            return found;
        } catch (const cv::Exception& error) {
            throw PageAnalysisError(error.what());
        }
    }

    std::optional<std::string> croppedPng(const PageImage& image, const PixelRect& area, int maximumSide) override {
        const cv::Mat& mat = matOf(image);
        const cv::Rect cut = clipped(area, mat);
        if (cut.width <= 0 || cut.height <= 0) return std::nullopt;
        try {
            cv::Mat piece = mat(cut);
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
            std::vector<unsigned char> png;
            if (!cv::imencode(".png", piece, png)) return std::nullopt;
            return std::string(png.begin(), png.end());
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
        if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
        return std::make_pair(static_cast<int>(width), static_cast<int>(height));
    }
    if (isJpeg(bytes)) return jpegSize(bytes);
    return std::nullopt;
}

PageImageAnalyzer& systemPageImageAnalyzer() {
    static SystemPageImageAnalyzer analyzer;
    return analyzer;
}

} // namespace tavomac::platform
