#pragma once

// Recognisers of knights and bishops: the outposts a side's knights can
// reach, manoeuvres that prepare a fork or win an outpost, knight and bishop
// offers that open lines, and trades of minor pieces judged by the replies
// they allow.

#include "engine/board/position.h"
#include "engine/judges/minor_exchanges.h"

namespace tavofish {

// The outpost term of one side's knights (not a recogniser): the best empty,
// pawn-supported, unchallengeable square on files c-f, relative ranks 3-5,
// that a knight reaches in one or two safe jumps, plus half the second best.
int knight_outpost_potential(const Position& pos, bool white);

// A quiet pawn move that raises the ENEMY's knight outpost term: by how much.
// The move heuristic charges twice this rise.
int pawn_move_raises_knight_outpost_potential(const Position& pos, const Move& m);

// A quiet minor move that newly attacks the enemy knight or bishop guarding
// an outpost the own knights already eye. 18 to 30.
int minor_move_attacks_outpost_guard(const Position& pos, const Move& m);

// A bishop leaves an unchallengeable central square, offering itself to an
// enemy bishop of a pair, while an own knight can take the vacated square.
// Worth 44, or 52 from the d or e file.
int bishop_offers_trade_to_bishop_pair(const Position& pos, const Move& m);

// A quiet knight move after which one more jump to a safe square would fork
// two of king, queen and rook. 52 to 72.
int knight_move_prepares_fork(const Position& pos, const Move& m);

// A knight offered to an enemy pawn whose capture would uncover an own line
// piece on the enemy king (84), queen (72) or rook (48).
int knight_offer_opens_line(const Position& pos, const Move& m);

// A minor trade whose every pawn recapture is met by a central pawn push
// that hits an enemy minor with three pawns abreast. 232.
int minor_exchange_answered_by_pawn_fork(const Position& pos, const Move& m);

// A piece steps off the square in front of an own pawn, which can then
// advance to where two or more enemy knights are attacked. 256 to 288.
int piece_move_frees_pawn_advance(const Position& pos, const Move& m);

// An even minor trade, without check, that the enemy can only answer by a
// pawn recapture doubling its pawns. 304.
int minor_trade_forces_doubled_pawns(const Position& pos, const Move& m);

}  // namespace tavofish
