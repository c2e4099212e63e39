#pragma once

// Recognisers of pawn play: central exchanges that open a file or keep the
// tension, pushes that attack pieces or open lines, wing majorities, storm
// gains, restraint of enemy pawns, doubled pawns used and conceded, and
// pushes against a hemmed-in bishop.

#include "engine/board/position.h"

namespace tavofish {

// A central pawn exchange after whose pawn recapture an own rook or queen
// behind sees up the opened file: 96 / 112, or 80 / 96 past one own minor
// that can step aside.
int central_pawn_exchange_opens_file_for_rook(const Position& pos, const Move& m);

// A pawn takes in a tense, piece-rich centre where a pawn push could not hit
// the enemy's central minor instead. 216 when the capturer hits another
// central pawn, 192 when the enemy can recapture.
int central_pawn_capture_in_tense_centre(const Position& pos, const Move& m);

// A push that hits a piece (144 to 320) or a pawn whose capture would open a
// line onto the enemy king, queen or rook (160 to 220); a guarded central
// double push beside two enemy pawns 288.
int pawn_push_attacks_piece_or_opens_line(const Position& pos, const Move& m);

// A safe single push of a wing pawn majority away from the own king. 112, 144
// when guarded, 32 more without queens.
int wing_majority_pawn_advance(const Position& pos, const Move& m);

// A capture of a pawn that improves the mover's wing storm against the
// enemy's. 64 + 8 per point gained, at most 192.
int pawn_capture_improves_storm(const Position& pos, const Move& m);

// A push that newly guards the square in front of an enemy pawn in its own
// half. 256 for a pawn at home, 224 otherwise. (No caller: a table test.)
int pawn_push_restrains_enemy_pawn(const Position& pos, const Move& m);

// The front pawn of a doubled pair steps up to seek an exchange: 288 when it
// hits an enemy pawn, 240 when an enemy pawn can step up to hit it.
int doubled_pawn_push_seeks_exchange(const Position& pos, const Move& m);

// A pawn capture that lets an enemy pawn recapture from a doubled file (a
// penalty). 176.
int pawn_capture_lets_enemy_undouble(const Position& pos, const Move& m);

// A guarded push that hits an enemy bishop with fewer than seven safe
// squares. 368.
int pawn_push_hits_restricted_bishop(const Position& pos, const Move& m);

}  // namespace tavofish
