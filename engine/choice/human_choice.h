#pragma once

// The limited-strength human choice: with the strength limit on, the last
// step of the guard cascade sometimes plays a slightly worse root move,
// drawn at random with weights that fall off with its score loss, and
// tolerates a move that leaves a little more material en prise than the
// best move (an error margin drawn per decision). Weaker ratings deviate
// more often and further. A veto keeps the best move when the drawn move
// walks into a strong quiet threat.
//
// Every call draws exactly two numbers from the engine's generator, or three
// when it reaches the weighted draw, so that a seeded engine replays its
// choices.

#include <random>
#include <span>

#include "engine/board/position.h"

namespace tavofish {

class RuleContext;

// The strength level of a rating: 1 at Elo 1000, 0 at 2600, linear between.
double strength_level(int elo);

// The error margin of one decision, from the rating and a uniform number u
// in [0, 1]: 350 or 120 centipawns for the lowest ratings, else 0.
int limited_strength_error_margin(int elo, double u);

// The score window below the top root move that the choice considers, and
// the scale of its weights exp(-loss / scale).
struct HumanWindow {
    int window = 0;
    double scale = 0;
};
HumanWindow human_window(int elo, int margin);

// One output of the generator as a double in [0, 1).
double uniform_draw(std::mt19937_64& rng);

// An index from 1 to n (n >= 2), drawn with one output in proportion to the
// weights.
int weighted_draw(std::mt19937_64& rng, std::span<const double> weights);

// The move a human of the engine's set rating would play among the root
// moves; the best move when the choice keeps it. Writes the choice's line
// or the veto's line when it plays or refuses another move.
Move limited_strength_choice(RuleContext& ctx);

}  // namespace tavofish
