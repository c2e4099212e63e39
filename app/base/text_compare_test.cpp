// Text comparisons: the standard order, the file browser's order and
// lower-casing.
#include "app/base/text_compare.h"

#include <gtest/gtest.h>

namespace tavomac {
namespace {

TEST(TextCompare, CanonicalOrderIsCodePointsOfComposedText) {
    EXPECT_LT(compareCanonical("B", "a"), 0);
    EXPECT_LT(compareCanonical("b10", "b2"), 0);
    // "é" composed and decomposed are the same text.
    EXPECT_EQ(compareCanonical("\xC3\xA9", "e\xCC\x81"), 0);
    EXPECT_GT(compareCanonical("\xC3\xA9", "z"), 0);
}

TEST(TextCompare, LocalizedStandardComparesDigitRunsByValue) {
    EXPECT_LT(compareLocalizedStandard("/t/b2.pgn", "/t/b10.pgn"), 0);
    EXPECT_GT(compareLocalizedStandard("/t/b10.pgn", "/t/b2.pgn"), 0);
    EXPECT_LT(compareLocalizedStandard("a", "B"), 0); // locale-aware, not code points
    EXPECT_EQ(compareLocalizedStandard("x", "x"), 0);
}

TEST(TextCompare, UnicodeLowercasing) {
    EXPECT_EQ(unicodeLowercased("HATCH"), "hatch");
    EXPECT_EQ(unicodeLowercased("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9"); // ÉTÉ
}

} // namespace
} // namespace tavomac
