#include "app/core/scoring_core.h"

#include <cmath>
#include <cstdlib>

namespace tavomac::core {

namespace {

// Diagram score terms.
constexpr double HalfStep             = 1.1;   // a piece in its own half (+) or the other half (-)
constexpr double HalfWeight           = 4.0;   // weight of the half sum H
constexpr double BackRankPawn         = -35.0; // a pawn of either colour on rank 8 or rank 1
constexpr double OneKing              = 30.0;  // exactly one king of a colour
constexpr double KingCountMiss        = -80.0; // per king more or fewer than one
constexpr double PlausibleCount       = 12.0;  // 2 to 32 pieces on the board
constexpr double ImplausibleCount     = -90.0;
constexpr double SideWithinSixteen    = 6.0;   // a side with at most 16 pieces
constexpr double StartExact           = 260.0;
constexpr double StartCaseBlind       = 130.0;
constexpr double ReversedExact        = -220.0;
constexpr double ReversedCaseBlind    = -110.0;
constexpr int    CrowdedBoard         = 23;    // more pieces than this: intruders cost more
constexpr double IntruderCrowded      = 70.0;
constexpr double IntruderSparse       = 18.0;

constexpr bool is_white_piece(char c) {
    return c == 'K' || c == 'Q' || c == 'R' || c == 'B' || c == 'N' || c == 'P';
}
constexpr bool is_black_piece(char c) {
    return c == 'k' || c == 'q' || c == 'r' || c == 'b' || c == 'n' || c == 'p';
}
constexpr char folded(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

double king_term(int count) {
    return count == 1 ? OneKing : KingCountMiss * std::abs(count - 1);
}

double side_term(int count) {
    return count <= 16 ? SideWithinSixteen : 320.0 - 20.0 * count;
}

// Exact match gives `exact`, case-blind match `caseBlind`, else 0.
double reference_term(const char* diagram, const char* reference, double exact, double caseBlind) {
    bool same = true;
    for (int i = 0; i < 64 && same; ++i) same = diagram[i] == reference[i];
    if (same) return exact;
    for (int i = 0; i < 64; ++i)
        if (folded(diagram[i]) != folded(reference[i])) return 0.0;
    return caseBlind;
}

// The clock of one side in milliseconds, or -1 when neither value is usable.
std::int64_t side_milliseconds(double seconds, double fallback) {
    // Negative zero compares equal to zero and is taken.
    double value = (std::isfinite(seconds) && !(seconds < 0.0)) ? seconds : fallback;
    if (!std::isfinite(value) || value < 0.0) return -1;
    if (value > MaximumClockSeconds) value = MaximumClockSeconds;
    return static_cast<std::int64_t>(std::llround(value * 1000.0)); // halves away from zero
}

} // namespace

std::int32_t native_core_version() { return 2; }

double score_diagram(const char* diagram) {
    if (diagram == nullptr) return DiagramScoreFailure;

    int pieces = 0, white = 0, black = 0, whiteKings = 0, blackKings = 0, intruders = 0;
    double half = 0.0;  // H, accumulated in index order
    double terms = 0.0; // D
    for (int i = 0; i < 64; ++i) {
        const char c = diagram[i];
        if (c == '.') continue;
        const bool isWhite = is_white_piece(c);
        if (!isWhite && !is_black_piece(c)) return DiagramScoreFailure; // NUL included: never reads on
        ++pieces;
        if (isWhite) {
            ++white;
            if (c == 'K') ++whiteKings;
        } else {
            ++black;
            if (c == 'k') ++blackKings;
        }
        // White's half is indices 32 to 63 (ranks 4 to 1), Black's 0 to 31.
        const bool ownHalf = isWhite ? i >= 32 : i < 32;
        half += ownHalf ? HalfStep : -HalfStep;
        // A piece on the opponent's first two ranks.
        if ((isWhite && i < 16) || (!isWhite && i >= 48)) ++intruders;
        if ((c == 'P' || c == 'p') && (i < 8 || i >= 56)) terms += BackRankPawn;
    }

    terms += king_term(whiteKings);
    terms += king_term(blackKings);
    terms += (pieces >= 2 && pieces <= 32) ? PlausibleCount : ImplausibleCount;
    terms += side_term(white);
    terms += side_term(black);
    terms += reference_term(diagram, StartDiagram, StartExact, StartCaseBlind);

    // The start position turned by 180 degrees, built in a 64-byte scratch copy.
    char reversed[64];
    for (int i = 0; i < 64; ++i) reversed[i] = StartDiagram[63 - i];
    terms += reference_term(diagram, reversed, ReversedExact, ReversedCaseBlind);

    const double intruderCost = pieces > CrowdedBoard ? IntruderCrowded : IntruderSparse;
    // 4 x H is exact, so 4 x H + D is rounded once; then the intruders are subtracted.
    const double score = (HalfWeight * half + terms) - intruders * intruderCost;
    return score;
}

std::int32_t normalize_clock(double whiteSeconds, double blackSeconds, double fallbackSeconds,
                             std::int64_t elapsedMilliseconds, std::int32_t side, std::int32_t running,
                             std::int64_t* whiteMilliseconds, std::int64_t* blackMilliseconds) {
    if (whiteMilliseconds == nullptr || blackMilliseconds == nullptr) return 0;
    std::int64_t whiteMs = side_milliseconds(whiteSeconds, fallbackSeconds);
    if (whiteMs < 0) return 0;
    std::int64_t blackMs = side_milliseconds(blackSeconds, fallbackSeconds);
    if (blackMs < 0) return 0;

    std::int64_t elapsed = elapsedMilliseconds;
    if (elapsed < 0) elapsed = 0;
    if (elapsed > MaximumElapsedMilliseconds) elapsed = MaximumElapsedMilliseconds;

    if (running != 0 && side == 1) whiteMs = whiteMs > elapsed ? whiteMs - elapsed : 0;
    if (running != 0 && side == 2) blackMs = blackMs > elapsed ? blackMs - elapsed : 0;

    *whiteMilliseconds = whiteMs;
    *blackMilliseconds = blackMs;
    return 1;
}

} // namespace tavomac::core
