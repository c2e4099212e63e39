#pragma once

// The final move choice after every search: the move to play and its ponder
// move, the extra info line when it is not the searched best move and the
// last explain lines. The front end answers with the move.

#include "engine/board/position.h"
#include "engine/choice/choice_io.h"
#include "engine/search/searcher.h"

namespace tavofish {

// The move to play (NoMove when there is none) and the move expected in
// reply (NoMove when none is offered).
struct FinalChoice {
    Move move = NoMove;
    Move ponder = NoMove;
};

// Decides the move to play and writes every line between the search and the
// answer. `forced` is a move imposed by the caller (the first book
// candidate), or NoMove.
FinalChoice choose_final_move(const ChoiceIo& io, const Position& pos, const SearchResult& result, const Move& forced);

// The listed score of a move: its root score when the search scored it,
// otherwise minus the static evaluation after it.
int root_move_score(Searcher& searcher, const Position& pos, const SearchResult& result, const Move& m);

}  // namespace tavofish
