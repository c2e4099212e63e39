#pragma once

// The candidate screen of the timed verification task: after the short first
// search, the moves worth a search in depth. The first search's ranking
// leaves room for fixed chess rules that nominate tactical strikes, king
// defence, answers to mate threats and promoting pawns, captures of advanced
// pawns, cheaper recaptures and checks in bad positions.

#include <vector>

#include "engine/board/position.h"
#include "engine/choice/choice_io.h"
#include "engine/search/searcher.h"

namespace tavofish::front {

// At most min(roots.size(), 5) distinct moves, best first. `roots` are the
// first search's root moves sorted by score (highest first); `searcher` is
// the task's private searcher (evaluations); with the engine's "Tavo
// Explain" on, each move that leaves a mate danger is reported on a
// "risque_mat" line when the first search's move does.
MoveVector screen_candidates(const ChoiceIo& io, Searcher& searcher, const Position& pos, const MoveVector& legal,
                             const std::vector<RootMove>& roots);

}  // namespace tavofish::front
