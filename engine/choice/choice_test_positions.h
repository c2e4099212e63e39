#pragma once

// Positions shared by the final choice's tests.

namespace tavofish::choice_test {

// An Italian opening, White to move (White may castle).
inline constexpr char Italian[] = "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

}  // namespace tavofish::choice_test
