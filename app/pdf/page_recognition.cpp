/*
 * Reads the text lines of an encoded page image. It decodes the bytes, runs the recogniser with
 * its default settings and keeps only observations that carry text. It then sorts them into
 * reading order with sortRecognizedTextLines and joins them with line feeds. Empty or undecodable
 * bytes, and a recognition error, all give the empty text.
 */
#include "app/pdf/page_recognition.h"

#include "app/documents/sort_orders.h"
#include "app/platform/page_image_analysis.h"

namespace tavomac {

std::string recognizePageText(const platform::PdfBitmap& bitmap) {
    return recognizePageText(platform::systemPageImageAnalyzer(), bitmap.png);
}

std::string recognizePageText(platform::PageImageAnalyzer& analyzer, const std::string& imageBytes) {
    // Empty bytes never reach decode and give the empty text at once.
    auto image = imageBytes.empty() ? nullptr : analyzer.decode(imageBytes);
    if (!image) return {};
    std::vector<platform::TextObservation> observations;
    try {
        // The recogniser's default line height: every line counts.
        observations = analyzer.recognizeText(*image, {});
    } catch (const platform::PageAnalysisError&) {
        return {};
    }
    std::vector<RecognizedTextLine> lines;
    for (auto& observation : observations)
        if (observation.text) lines.push_back({observation.box, *observation.text, observation.confidence});
    sortRecognizedTextLines(lines);
    std::string text;
    for (const auto& line : lines) {
        // A line feed goes before every line except the first, so the text neither starts nor ends
        // with one.
        if (&line != &lines.front()) text += '\n';
        text += line.text;
    }
    return text;
}

} // namespace tavomac
