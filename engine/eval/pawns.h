#pragma once

// Evaluation terms: pawn structure and drawn endings. Every
// term is a value for one side S (White when `white`); the evaluation
// adds White's values and subtracts Black's. The context forms
// read the evaluation's shared context; the Position forms build one.

#include <cstddef>
#include <cstdint>

#include "engine/eval/eval_context.h"
#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Drawn endings and the king path
// ---------------------------------------------------------------------------

// King and one pawn against king that the defending king holds.
bool is_king_pawn_draw(const Position& pos);

// S has a rook pawn and a bishop that does not control its promotion
// square, the opponent only a king in the corner. The caller has checked
// that no queen, rook or knight is on the board.
bool is_wrong_bishop_rook_pawn_draw(const SideScan& white_side, const SideScan& black_side,
                                    const Position& pos, bool white);

// King steps from `from` to `to` never entering a square that holds a pawn
// of the named colour; 0 when from equals to, 16 when `to` is unreachable or
// either square is off the board.
int king_path_distance(const Board& board, int from, int to, bool white_pawns_block);
int king_path_distance(const Position& pos, int from, int to, bool white_pawns_block);
// The same distance with the blocking pawns given as a set of squares.
int king_path_distance(Bitboard blockers, int from, int to);

// ---------------------------------------------------------------------------
// Structure terms
// ---------------------------------------------------------------------------

// A pawn on rr 5 flanked by pawns on rr 4 that meet enemy pawns on rr 6.
bool advanced_pawn_wedge(const Position& pos, bool white);
bool advanced_pawn_wedge(const EvalContext& x, bool white);

// Pawn majority on a wing, scaled by how far the pieces are thinned out (0..36).
int wing_pawn_majority_score(const Position& pos, bool white);
int wing_pawn_majority_score(const EvalContext& x, bool white);

// Adds 4 per backward pawn of the side to the middlegame sum for Black and
// subtracts it for White.
void backward_pawn_penalty(const Position& pos, int& middlegame_sum, const PieceSquares& pawns,
                           bool white);
void backward_pawn_penalty(const Board& board, int& middlegame_sum, const PieceSquares& pawns, bool white);

// Blocked White pawns, 25 on files c to f and 10 elsewhere, capped at 100;
// one number for both sides.
int closedness(const EvalContext& x);

// Empty squares of S's fifth and sixth ranks that S's pawns support and no
// opponent pawn attacks.
int outpost_square_count(const EvalContext& x, bool white);

// Doubled and isolated pawns of S, file by file, as a penalty.
MgEg doubled_isolated_penalty(const EvalContext& x, bool white);

// A pawn's own values: connection, support, blockage, centre and, when it
// is passed, the passed-pawn values (for the pawn's side).
MgEg pawn_square_value(const EvalContext& x, int sq);

// ---------------------------------------------------------------------------
// The pawn structure, computed once per structure
// ---------------------------------------------------------------------------

// What the evaluation reads of the pawns alone. A search meets few pawn
// structures among many positions, so each is computed once and remembered
// per thread (a fixed table allocated on the thread's first evaluation).
// One entry fills one cache line.
struct alignas(64) PawnStructure {
    Bitboard pawns[2];             // the structure itself, White's and Black's
    Bitboard unconnected[2];       // pawns with no own pawn beside them
    Bitboard passed[2];
    MgEg fixed;                    // White's minus Black's: wedges, doubled, isolated
                                   // and backward pawns, and the pawns' own values
                                   // as far as they read pawns alone
    std::int8_t closedness;        // 0..100
    std::int8_t wing_advance[2][2];  // [colour][wing]: ranks the wing's pawns off the
                                     // back ranks stand beyond the second (at most 60)
    std::uint8_t wing_majority;      // bit 2 * colour + wing: that colour has more than one
                                     // pawn on the wing and more than the other colour
};
static_assert(sizeof(PawnStructure) == 64);

// Asks the processor to start loading the structure's entry, so that the
// lookup a little later finds it near; no effect on any value.
void prefetch_pawn_structure(Bitboard white_pawns, Bitboard black_pawns);

// Makes storage for `count` threads' pawn memos ready beforehand, so that a
// thread that starts evaluating later does not wait for fresh memory; what a
// memo remembers is unchanged.
void keep_pawn_memos_ready(std::size_t count);

// How many memos' storage waits ready for a thread.
std::size_t ready_pawn_memo_count();

// The structure of the context's pawns; the reference holds until this
// thread's next call.
const PawnStructure& pawn_structure(const EvalContext& x);

// The pawn terms (wedges, doubled and isolated, backward, pawn_square_value
// of every pawn), White's minus Black's: the
// remembered part plus what reads the pieces and the kings.
MgEg pawn_structure_value(const EvalContext& x, const PawnStructure& ps);

// wing_pawn_majority_score with the structure already looked up.
int wing_pawn_majority_score(const EvalContext& x, const PawnStructure& ps, bool white);

// No opponent pawn forward of the pawn on its file or an adjacent file.
inline bool is_passed_pawn(const EvalContext& x, int sq, bool white) {
    return (x.pawns[colour_index(!white)] & EvalTab.passed_span[colour_index(white)][sq]) == 0;
}

}  // namespace tavofish
