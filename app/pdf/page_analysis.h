// Photographed or scanned pages of chess books: the text lines found on a
// page image and the chessboard diagrams found on it, each cut out as a PNG
// image. A first pass looks at the whole page; when it is not conclusive a
// second pass looks at nine overlapping windows.
#pragma once

#include "app/pdf/pdf_context.h"
#include "app/platform/page_image_types.h"
#include "app/platform/page_image_analysis.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr const char* PageImageUnreadable = "Cette page JPG ou PNG ne peut pas être lue.";
inline constexpr const char* PageAnalysisFailurePrefix = "Analyse de la page impossible : ";

// The image bytes of a data URL: everything after the first comma, decoded
// as base64 with characters outside its alphabet ignored; nothing without a
// comma.
std::optional<std::string> pageImageBytesFromDataUrl(const std::string& dataUrl);

// Whether a box (fractions of a page of `pageWidth` × `pageHeight` pixels)
// is large and square enough to be a diagram: shorter side at least 220
// pixels, shorter ÷ longer at least 0.7.
bool passesDiagramSizeTest(const NormalizedRect& box, double pageWidth, double pageHeight);

// The area of the intersection of two boxes over the smaller box's area.
double overlapOfSmallerBox(const NormalizedRect& a, const NormalizedRect& b);

// The whole analysis of a decoded page (stored orientation `orientation`):
// the success payload without "requestId" and "fileName". Throws
// platform::PageAnalysisError when the first pass fails.
nlohmann::json analyzePageImage(platform::PageImageAnalyzer& analyzer, const std::shared_ptr<platform::PageImage>& image,
                                int orientation);

void handleAnalyzeChessBookPageImage(PdfContext self, const nlohmann::json& body);

} // namespace tavomac
