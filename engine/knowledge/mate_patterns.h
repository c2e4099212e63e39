#pragma once

// The named mating pictures: 22 classical mates, each a few pieces on fixed
// squares, written for Black being mated and matched under the 8 symmetries
// of the board. A mated position is named by the pictures it shows; a
// position short of mate is measured by how near it comes to one.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// The table
// ---------------------------------------------------------------------------

// Number of a named picture, 0 to 21.
using MatePatternId = std::uint8_t;
constexpr int MatePatternIdCount = 22;

// One table entry: the picture's id and its text of triples ("kg8 Rd8"):
// piece letter, file, rank. Upper case for the mating side, lower case for
// the mated side; exactly one "k" triple, the mated king.
struct MatePattern {
    MatePatternId id;
    std::string_view text;
};

constexpr int MatePatternCount = 24;
extern const MatePattern MatePatterns[MatePatternCount];

// A picture found in a mated position; hits are sorted by count (pieces of
// the picture found) descending, then id ascending.
struct PatternHit {
    std::uint8_t id = 0;
    std::uint8_t mating_side = 0;  // 1 when White mates
    std::int32_t count = 0;
};

// Board symmetries 0 to 7: the identity, the three reflections and
// rotations of the files and ranks, and the four with files and ranks swapped.
constexpr int BoardSymmetryCount = 8;

// The board square of a text square (file and rank 1 to 8) under a symmetry.
int map_pattern_square(int file, int rank, int symmetry);

// ---------------------------------------------------------------------------
// Matching
// ---------------------------------------------------------------------------

// The pictures a checkmated side to move shows (empty when it is not mated).
std::vector<PatternHit> find_mate_patterns(const Position& pos);

// How close the position is to the picture under the symmetry, for the
// attacker's colour: 40 for the mated king in place, 6 per further piece in
// place (10 for an attacking one), a little for attackers near their
// squares; -100000 when the picture's king square does not hold the
// defender's king.
int mate_pattern_match_score(const Position& pos, const MatePattern& pattern, int symmetry,
                             bool attacker_is_white);

// Records a hit; a second hit of the same id keeps the larger count and the
// first side.
void add_pattern_hit(std::vector<PatternHit>& hits, std::uint8_t id, bool white_mates, std::int32_t count);

// The piece on `from` of the bare letters attacks `to`; false for equal
// squares, an empty from-square or a square off the board.
bool board_piece_attacks_square(const Board& board, int from, int to);

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

// The picture's French name; "Tableau inconnu" outside 0 to 21.
std::string_view mate_pattern_name(int id);

// The ids 0 to 21 in order.
std::vector<int> all_mate_pattern_ids();

// 700000 when the move mates, else 0.
int mate_in_one_score(const Position& pos, const Move& m);

}  // namespace tavofish
