#pragma once

// Positions shared by the final choice's tests.

namespace tavofish::choice_test {

// An Italian opening, White to move (White may castle).
inline constexpr char Italian[] = "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

// Black's queen on d5 stands free for the d1 rook.
inline constexpr char FreeQueen[] = "4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1";

// White's e5 pawn may take d5 en passant.
inline constexpr char EnPassant[] = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2";

// Behind and with a bare king, White can challenge the queen near it with
// Bf5.
inline constexpr char Challenge[] = "rr4k1/5ppp/8/8/8/7q/P1B5/6K1 w - - 0 30";

}  // namespace tavofish::choice_test
