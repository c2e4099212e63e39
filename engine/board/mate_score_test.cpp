/*
 * Checks the mate bands: is_mate_score on either side of each bound, that the reported bound is
 * the default and lies below the search bound, and that the transposition table shifts only
 * search-band mates by the ply.
 */
#include "engine/board/mate_score.h"

#include <gtest/gtest.h>

#include "engine/search/transposition_table.h"

namespace tavofish {
namespace {

struct MateCase {
    const char* label;
    int score;
    int bound;
    bool mate;
};

// SearchMateBound is MateScore - 96, so the longest search mate is 96 plies. ReportedMateBound
// lies below it, so that score is a mate only when judged against its own bound.
TEST(MateScore, ScoresAtOrBeyondTheBoundAreMates) {
    const MateCase cases[] = {
        {"mate in one from the root", MateScore - 1, SearchMateBound, true},
        {"mated in one from the root", -(MateScore - 1), SearchMateBound, true},
        {"longest search mate", SearchMateBound, SearchMateBound, true},
        {"just short of the search band", SearchMateBound - 1, SearchMateBound, false},
        {"a reported mate below the search band", ReportedMateBound, SearchMateBound, false},
        {"the same score in the reported band", ReportedMateBound, ReportedMateBound, true},
        {"a reported loss", -ReportedMateBound, ReportedMateBound, true},
        {"the highest ordinary score", ReportedMateBound - 1, ReportedMateBound, false},
        {"a draw", 0, ReportedMateBound, false},
    };
    for (const MateCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The comparisons include the bound itself, so a score equal to the bound counts as a mate
        // for either sign.
        EXPECT_EQ(is_mate_score(c.score, c.bound), c.mate);
    }
}

TEST(MateScore, ReportedBandIsTheDefaultAndWiderThanTheSearchBand) {
    EXPECT_LT(ReportedMateBound, SearchMateBound);
    EXPECT_LT(SearchMateBound, MateScore);
    // Called with no bound, is_mate_score uses ReportedMateBound, as this pair of checks pins
    // down.
    EXPECT_TRUE(is_mate_score(ReportedMateBound));
    EXPECT_FALSE(is_mate_score(ReportedMateBound - 1));
}

TEST(MateScore, TableStoresSearchMatesAsDistancesFromTheNode) {
    // A mate in five from the root, met at ply 3, is a mate in two from there.
    EXPECT_EQ(score_to_tt(MateScore - 5, 3), MateScore - 2);
    // Reading back at the same ply reverses the shift: 29998 at ply 3 becomes 29995 again.
    EXPECT_EQ(score_from_tt(MateScore - 2, 3), MateScore - 5);
    // A loss is shifted by the same 3 plies in the negative direction: -29995 becomes -29998.
    EXPECT_EQ(score_to_tt(-(MateScore - 5), 3), -(MateScore - 2));
    // Scores below the search band, reported mates among them, pass unchanged.
    EXPECT_EQ(score_to_tt(ReportedMateBound, 3), ReportedMateBound);
    // 29903 sits one below the search band and comes back unchanged even at ply 3.
    EXPECT_EQ(score_from_tt(SearchMateBound - 1, 3), SearchMateBound - 1);
}

}  // namespace
}  // namespace tavofish
