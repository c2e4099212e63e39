#pragma once

// The final move choice after every search: the move to play, the extra info
// line when it is not the searched best move, and the "bestmove" line.

#include "engine/board/position.h"
#include "engine/choice/choice_io.h"
#include "engine/search/searcher.h"

namespace tavofish {

// Decides the move to play and writes every line that follows the search.
// `forced` is a move imposed by the caller (the first book candidate), or
// NoMove.
void choose_final_move(const ChoiceIo& io, const Position& pos, const SearchResult& result, const Move& forced);

// The listed score of a move: its root score when the search scored it,
// otherwise minus the static evaluation after it.
int root_move_score(Searcher& searcher, const Position& pos, const SearchResult& result, const Move& m);

}  // namespace tavofish
