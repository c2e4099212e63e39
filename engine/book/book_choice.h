#pragma once

// Asking a book about a position: the moves it lists, and one legal move
// drawn among the most played, weighted by games and the variety setting.

#include <cstdint>
#include <random>
#include <vector>

#include "engine/board/position.h"
#include "engine/book/opening_book.h"

namespace tavofish {

// The book's moves for the position's key (placement and side), in the
// book's order; empty when the book does not know the position.
std::vector<BookMove> book_moves_for_position(const OpeningBook& book, const Position& pos);

// One legal book move, or NoMove. Variety 0 (or a single legal book move)
// plays the most frequent move; above 0 the move is drawn among the five
// most frequent (the first-move set at White's first move) with weights
// count^p, p falling from 2 towards 0.15 as the variety rises. Draws at most
// one value from `rng`, and none when there is nothing to choose between.
Move choose_book_move(const OpeningBook& book, const Position& pos, std::int32_t variety,
                      std::mt19937_64& rng);

}  // namespace tavofish
