// The native scoring core: three plain functions over plain
// values. No exceptions, no heap allocation, no global state; callable from
// any thread.
#pragma once

#include <cstdint>

namespace tavomac::core {

// Core identity, as every successful score and clock answer names it.
inline constexpr const char* NativeCoreName = "tavomac-cpp";

// The failure value of score_diagram.
inline constexpr double DiagramScoreFailure = -9999.0;

// Largest clock value in seconds (seven days) and largest elapsed time
// deducted, in milliseconds.
inline constexpr double MaximumClockSeconds = 604800.0;
inline constexpr std::int64_t MaximumElapsedMilliseconds = 604800000;

// The start position as a DiagramString (row by row from a8 to h1).
inline constexpr const char StartDiagram[] =
    "rnbqkbnrpppppppp................................PPPPPPPPRNBQKBNR";

// The core's version: 2.
std::int32_t native_core_version();

// The plausibility score of a DiagramString: 64 characters of
// "KQRBNPkqrbnp." followed by a NUL. -9999 for a null pointer or any other
// character among the first 64 (a NUL before the 64th included). Characters
// after the 64th are never read.
double score_diagram(const char* diagram);

// Remaining milliseconds of both clocks: 1 after writing both
// outputs, 0 without writing either (null outputs, or a side whose seconds and
// the fallback are both negative or not finite).
// side: 1 White, 2 Black, anything else none; running: non-zero for true.
std::int32_t normalize_clock(double whiteSeconds, double blackSeconds, double fallbackSeconds,
                             std::int64_t elapsedMilliseconds, std::int32_t side, std::int32_t running,
                             std::int64_t* whiteMilliseconds, std::int64_t* blackMilliseconds);

} // namespace tavomac::core
