#pragma once

// Recognisers of pawn pushes, levers and the centre, and of queen and rook
// moves that back a lever: what a push attacks, fixes or provokes, and how
// it holds the centre.

#include "engine/board/position.h"

namespace tavofish {

// A supported rook pawn whose next step would hit a knight with fewer than
// seven safe squares. 400.
int rook_pawn_push_threatens_poor_knight(const Position& pos, const Move& m);

// A central push whose every pawn capture is met by a c- or f-pawn push
// hitting something. 416.
int central_pawn_push_invites_exchange(const Position& pos, const Move& m);

// With a lone bishop and no knight or queens, a pawn leaves the bishop's
// colour, hitting a pawn or with no other lever at hand. 256.
int pawn_push_leaving_lone_bishop_colour(const Position& pos, const Move& m);

// A central push onto a square an enemy bishop eyes, next to squares an
// enemy knight covers, in a full position. 448.
int central_pawn_push_with_bishop_and_knight(const Position& pos, const Move& m);

// An advanced central push that opens an own bishop's diagonal onto an enemy
// rook (576) or minor (512).
int central_pawn_push_unmasks_bishop(const Position& pos, const Move& m);

// A supported push hitting a pawn that has a neighbour beside it. 320.
int pawn_push_attacks_pawn_chain(const Position& pos, const Move& m);

// A push that takes away the square from which an enemy knight would fork
// two own pieces. 288. (No caller: a table test.)
int pawn_push_prevents_knight_fork(const Position& pos, const Move& m);

// A queen or rook moves onto the file of an advanced enemy pawn pair member,
// backing a lever against it. 120.
int heavy_piece_supports_pawn_lever(const Position& pos, const Move& m);

// An isolated pawn steps up to hit a central enemy pawn. 320.
int isolated_pawn_push_attacks_pawn(const Position& pos, const Move& m);

// A flank pawn chases an enemy minor toward a square where an own knight,
// stepping into the pawn's place, hits it again. 168.
int flank_pawn_push_exposes_minor(const Position& pos, const Move& m);

// A push that starts a pawn, knight and queen exchange ending in a knight's
// check that wins the enemy queen's square back. 280.
int central_pawn_push_exchange_sequence(const Position& pos, const Move& m);

// Without queens, a push to the fifth rank that rams a pawn on the colour of
// the enemy's lone bad bishop. 68 to 104.
int pawn_push_forms_ram_against_bad_bishop(const Position& pos, const Move& m);

// A lever against two pawns (112, without queens and supported) or against
// the shelter of a wing king with a rook ready (96).
int pawn_lever_two_pawns_or_king_shelter(const Position& pos, const Move& m);

// A c- or f-pawn push that leaves the central pawn next to it unopposed while
// the enemy's own central pawn has not moved. 32.
int flank_pawn_push_eyes_unmoved_central_pawn(const Position& pos, const Move& m);

// The worth of a central pawn advance: enemy pawns and minors hit, support,
// and the lead in development against a central king. At most 72.
int central_pawn_advance_score(const Position& pos, const Move& m);

}  // namespace tavofish
