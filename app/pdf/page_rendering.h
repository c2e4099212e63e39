// Pages and regions of the current interactive PDF document as PNG images,
// with the page's text lines and, while the document's text carries no
// diagram markers, its raw content text.
#pragma once

#include "app/pdf/pdf_context.h"

#include <cstdint>

#include <nlohmann/json.hpp>

namespace tavomac {

inline constexpr const char* NoInteractivePdfOpen = "Aucun PDF vivant n’est ouvert.";
inline constexpr const char* PageCannotBeShown = "Cette page du PDF ne peut pas être affichée.";
inline constexpr const char* RegionCannotBeRendered = "Le diagramme haute définition ne peut pas être rendu.";
inline constexpr const char* RegionCannotBeEncoded = "Le diagramme haute définition ne peut pas être encodé.";

// The quality tiers of a page image: widths in pixels.
struct PageWidthTier {
    double minimum, standard, maximum;
};
inline constexpr PageWidthTier VisualOnlyTier{520, 720, 960};
inline constexpr PageWidthTier FastPreviewTier{1400, 1800, 2400};
inline constexpr PageWidthTier FullTier{1800, 2400, 3200};

// The tier of a request's flags (visual-only wins over fast).
const PageWidthTier& pageWidthTier(bool fastPreview, bool visualOnlyPreview);
// The image width: `targetWidth` when positive, else the tier's default,
// held within the tier.
double pageImageWidth(const PageWidthTier& tier, double targetWidth);

// A region's bitmap size and fractions, after the limits.
struct RegionGeometry {
    double x = 0, y = 0, widthFraction = 0, heightFraction = 0;
    int pixelWidth = 0, pixelHeight = 0;
};
RegionGeometry regionGeometry(double x, double y, double width, double height, std::int64_t targetWidth,
                              double pageWidth, double pageHeight);

void handleRenderInteractivePdfPage(PdfContext self, const nlohmann::json& body);
void handleRenderInteractivePdfRegion(PdfContext self, const nlohmann::json& body);

} // namespace tavomac
