// Records of page-image analysis: the platform's analysis makes them, the PDF
// library keeps them, and the shared sort orders read them.
#pragma once

#include <string>

namespace tavomac {

// A rectangle in normalised image coordinates: 0 to 1 on both axes, origin at
// the lower left corner, y growing upwards.
struct NormalizedRect {
    double x = 0, y = 0, width = 0, height = 0;
    double minX() const { return x; }
    double midY() const { return y + height / 2; }
    double maxY() const { return y + height; }
};

// One line found by text recognition; only its box is read by the sort.
struct RecognizedTextLine {
    NormalizedRect boundingBox;
    std::string text;
    double confidence = 0; // 0 to 1
};

// A detected rectangle of a page image that may hold a chessboard.
struct ChessBookRectangleCandidate {
    NormalizedRect box;
    float confidence = 0;
};

} // namespace tavomac
