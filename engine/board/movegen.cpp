#include "engine/board/movegen.h"

#include <array>
#include <cassert>

#include "engine/board/attacks.h"
#include "engine/board/board_bits.h"
#include "engine/board/geometry.h"
#include "engine/board/move_key.h"
#include "engine/board/squares.h"
#include "engine/board/zobrist.h"

namespace tavofish {

namespace {

constexpr char PromotionOrder[4] = {'q', 'r', 'b', 'n'};

// What a generation pass emits: every move, captures alone, captures and
// promotions (quiescence's moves), or those and every move that may give
// check (quiescence's moves with quiet checks). Every mode keeps the full
// list's order.
enum class GenMode { All, Captures, Tactical, Checks };

// The en passant square as a bitboard (none when it is off the board).
inline Bitboard en_passant_bb(const Position& pos) {
    return pos.en_passant >= 0 && pos.en_passant < 64 ? square_bb(pos.en_passant) : 0;
}

// A pawn's moves: its push (a promotion's square stands for its four
// moves), its double push, then its captures toward the a-file and toward
// the h-file (the lower target first for either colour). `pushes` holds the
// squares a push may land on; `allowed` limits every target but the en
// passant capture's.
template <bool White>
inline void add_pawn_moves(const Board& b, int sq, Bitboard pushes, Bitboard allowed, Bitboard occ, Bitboard enemy,
                           Bitboard ep, MoveList& out) {
    const int r = rank_of(sq);
    if (r == (White ? 7 : 0)) return;
    const int to = White ? sq + 8 : sq - 8;
    const bool promotes = r == (White ? 6 : 1);
    pushes &= allowed;
    if (pushes && !(occ >> to & 1)) {
        if (promotes) {
            if (pushes >> to & 1)
                for (char pr : PromotionOrder) out.push(Move(sq, to, pr, 0));
        } else {
            if (pushes >> to & 1) out.push(Move(sq, to, 0, 0));
            if (r == (White ? 1 : 6)) {
                const int to2 = White ? to + 8 : to - 8;
                if (!(occ >> to2 & 1) && (pushes >> to2 & 1)) out.push(Move(sq, to2, 0, MoveDoublePush));
            }
        }
    }
    Bitboard captures = EvalTab.pawn_attacks[White ? 0 : 1][sq] & ((enemy & allowed) | ep);
    while (captures) {
        const int target = pop_lsb(captures);
        if (square_bb(target) & ep) {
            // Only a real en passant capture: the target is empty and the
            // enemy pawn that just double-stepped stands behind it. A FEN may
            // name any square of the third or sixth rank.
            const int behind = White ? target - 8 : target + 8;
            if (!(occ >> target & 1) && b[behind] == (White ? 'p' : 'P'))
                out.push(Move(sq, target, 0, MoveCapture | MoveEnPassant));
            else if (enemy & allowed & square_bb(target))
                out.push(Move(sq, target, 0, MoveCapture));
        } else if (promotes) {
            for (char pr : PromotionOrder) out.push(Move(sq, target, pr, MoveCapture));
        } else {
            out.push(Move(sq, target, 0, MoveCapture));
        }
    }
}

inline void add_pawn_moves(const Position& pos, int sq, int c, Bitboard pushes, Bitboard allowed, Bitboard occ,
                           Bitboard enemy, Bitboard ep, MoveList& out) {
    if (c == 0)
        add_pawn_moves<true>(pos.board, sq, pushes, allowed, occ, enemy, ep, out);
    else
        add_pawn_moves<false>(pos.board, sq, pushes, allowed, occ, enemy, ep, out);
}

// Line moves from the attack set: along each direction the empty squares
// nearest first, then the first piece when it is an enemy. `allowed` limits
// the target squares (a piece that must answer a check). The piece's attack
// set holds, on each direction's ray, the empty squares up to the first
// piece and that piece: the ray splits it by direction.
void add_slider_moves(int sq, int dir_first, int dir_end, Bitboard attacks, Bitboard occupied, Bitboard enemy,
                      bool captures_only, Bitboard allowed, MoveList& out) {
    const Bitboard captures = attacks & enemy & allowed;
    const Bitboard quiet = captures_only ? 0 : attacks & ~occupied & allowed;
    const Bitboard moves = captures | quiet;
    if (!moves) return;
    if (!(moves & (moves - 1))) {
        // One move: no order to keep.
        const int to = lsb(moves);
        out.push(Move(sq, to, 0, (captures & moves) ? MoveCapture : 0));
        return;
    }
    for (int d = dir_first; d < dir_end; ++d) {
        const Bitboard ray = EvalTab.ray[d][sq];
        if (!(moves & ray)) continue;
        Bitboard empty = quiet & ray;
        if ((d & 1) == 0) {
            // Toward higher squares: nearest is lowest.
            while (empty) out.push(Move(sq, pop_lsb(empty), 0, 0));
        } else {
            while (empty) {
                const int to = msb(empty);
                empty ^= square_bb(to);
                out.push(Move(sq, to, 0, 0));
            }
        }
        if (const Bitboard capture = captures & ray) out.push(Move(sq, lsb(capture), 0, MoveCapture));
    }
}

// A knight's or king's moves onto `targets` (empty or enemy squares), in
// the order of its steps.
inline void add_step_moves(int sq, const SquareList& steps, Bitboard targets, Bitboard enemy, MoveList& out) {
    if (!targets) return;
    if (!(targets & (targets - 1))) {
        const int to = lsb(targets);
        out.push(Move(sq, to, 0, std::uint8_t(enemy >> to & 1)));
        return;
    }
    for (int i = 0; i < steps.count; ++i) {
        const int to = steps.squares[i];
        if (targets >> to & 1) out.push(Move(sq, to, 0, std::uint8_t(enemy >> to & 1)));
    }
}

// The conditions read from the board come first: whether the king is in
// check is asked only when a castling is otherwise possible.
void add_castling(const Position& pos, bool white, Bitboard occ, MoveList& out) {
    const Board& b = pos.board;
    if (white) {
        if (!(pos.castling & (WhiteKingSide | WhiteQueenSide)) || b[4] != 'K') return;
        const bool king_side = (pos.castling & WhiteKingSide) && b[7] == 'R' && !(occ & 0x60);
        const bool queen_side = (pos.castling & WhiteQueenSide) && b[0] == 'R' && !(occ & 0x0E);
        if (!(king_side || queen_side) || in_check(pos)) return;
        if (king_side && !is_square_attacked(pos, 5, false) && !is_square_attacked(pos, 6, false))
            out.push(Move(4, 6, 0, MoveCastling));
        if (queen_side && !is_square_attacked(pos, 3, false) && !is_square_attacked(pos, 2, false))
            out.push(Move(4, 2, 0, MoveCastling));
    } else {
        if (!(pos.castling & (BlackKingSide | BlackQueenSide)) || b[60] != 'k') return;
        const bool king_side = (pos.castling & BlackKingSide) && b[63] == 'r' && !(occ & (Bitboard(0x60) << 56));
        const bool queen_side = (pos.castling & BlackQueenSide) && b[56] == 'r' && !(occ & (Bitboard(0x0E) << 56));
        if (!(king_side || queen_side) || in_check(pos)) return;
        if (king_side && !is_square_attacked(pos, 61, true) && !is_square_attacked(pos, 62, true))
            out.push(Move(60, 62, 0, MoveCastling));
        if (queen_side && !is_square_attacked(pos, 59, true) && !is_square_attacked(pos, 58, true))
            out.push(Move(60, 58, 0, MoveCastling));
    }
}

// Where the side to move's pieces may land for a move that takes, promotes
// or gives check, by kind (a PieceSlot): onto an enemy piece, and onto the
// squares from which that kind attacks the enemy king (a pawn's pushes: those
// and the promotion rank). A piece that alone stands between one of its own
// line pieces and the enemy king may check by leaving, whatever its target:
// it is `discovering`. Castling and en passant are always made.
//
// Every other move leaves the enemy king unattacked: the moved piece does
// not attack it from its target, and another piece could only do so after
// the move through the square the mover left (the target blocks, it does not
// open), which takes a line piece behind it with nothing else between. False
// when that reading does not hold: the enemy has no king or more than one,
// or its king is attacked already (any move may then be a check).
struct CheckTargets {
    Bitboard kind[6];
    Bitboard discovering;
};

bool read_check_targets(const Position& pos, CheckTargets& t) {
    const BoardBits& bits = pos.bits;
    const int c = colour_index(pos.white_to_move), e = c ^ 1;
    const Bitboard kings = bits.pieces(e, SlotKing);
    if (!kings || (kings & (kings - 1))) return false;
    const int king = lsb(kings);
    const Bitboard occ = bits.occupied;
    if (is_attacked_by(bits, king, c, occ)) return false;
    const Bitboard own = bits.pieces(c), enemy = bits.pieces(e);
    const Bitboard diagonal = bishop_attacks(king, occ), straight = rook_attacks(king, occ);
    const Bitboard queens = bits.kinds[SlotQueen];
    t.kind[SlotPawn] = rank_bb(c == 0 ? 7 : 0) | EvalTab.pawn_attacks[e][king];
    t.kind[SlotKnight] = enemy | EvalTab.knight[king];
    t.kind[SlotBishop] = enemy | diagonal;
    t.kind[SlotRook] = enemy | straight;
    t.kind[SlotQueen] = enemy | diagonal | straight;
    t.kind[SlotKing] = enemy | EvalTab.king[king];
    // As for pins: the king's lines with its own first pieces lifted reach
    // the line pieces behind them, whose attacks meet the king's lines on
    // the piece between.
    t.discovering = 0;
    const Bitboard straight_sliders = (bits.kinds[SlotRook] | queens) & own;
    const Bitboard diagonal_sliders = (bits.kinds[SlotBishop] | queens) & own;
    for (Bitboard p = rook_attacks(king, occ & ~(straight & own)) & ~straight & straight_sliders; p;)
        t.discovering |= rook_attacks(pop_lsb(p), occ) & straight & own;
    for (Bitboard p = bishop_attacks(king, occ & ~(diagonal & own)) & ~diagonal & diagonal_sliders; p;)
        t.discovering |= bishop_attacks(pop_lsb(p), occ) & diagonal & own;
    return true;
}

// The squares colour c attacks through the occupancy `occ`: a square is
// in the set exactly when is_attacked_by(bits, square, c, occ, square)
// holds, since no piece attacks its own square.
Bitboard attacked_squares(const BoardBits& bits, int c, Bitboard occ) {
    const Bitboard side = bits.colours[c];
    const Bitboard pawns = bits.kinds[SlotPawn] & side;
    Bitboard attacked = c == 0 ? ((pawns & ~FileABb) << 7) | ((pawns & ~file_bb(7)) << 9)
                               : ((pawns & ~FileABb) >> 9) | ((pawns & ~file_bb(7)) >> 7);
    for (Bitboard p = bits.kinds[SlotKnight] & side; p;) attacked |= EvalTab.knight[pop_lsb(p)];
    for (Bitboard p = bits.kinds[SlotKing] & side; p;) attacked |= EvalTab.king[pop_lsb(p)];
    const Bitboard queens = bits.kinds[SlotQueen];
    for (Bitboard p = (bits.kinds[SlotBishop] | queens) & side; p;) attacked |= bishop_attacks(pop_lsb(p), occ);
    for (Bitboard p = (bits.kinds[SlotRook] | queens) & side; p;) attacked |= rook_attacks(pop_lsb(p), occ);
    return attacked;
}

// The king's steps onto `steps` that legal() accepts, when the king stands
// on `sq`, the test's king square: those onto squares the enemy does not
// attack once the king has left `sq`. Worth the attack set only for
// several steps; one is asked of the test.
inline Bitboard safe_king_steps(const LegalityTest& test, const BoardBits& bits, int sq, int c, Bitboard steps) {
    if (!(steps & (steps - 1))) {
        if (steps && !test.legal(Move(sq, lsb(steps), 0, 0))) return 0;
        return steps;
    }
    return steps & ~attacked_squares(bits, c ^ 1, bits.occupied & ~square_bb(sq));
}

// Keeps the moves from `start` on that the test finds legal, in order.
inline void keep_legal_from(const LegalityTest& test, MoveList& out, int start) {
    int kept = start;
    for (int i = start; i < out.size(); ++i) {
        const Move m = out[i];
        if (test.legal(m)) out[kept++] = m;
    }
    out.truncate(kept);
}

constexpr CheckTargets NoCheckTargets{};

// One pass over the side to move's pieces, a1 to h8, each piece's moves in
// its own order. With `Legal`, only the legal moves are kept: those of a
// knight or line piece that is neither pinned nor standing on the king's
// square, and of such a pawn, are generated only onto the squares where
// they are legal (all of them out of check); every other piece's moves are
// generated and then tested one by one.
template <GenMode Mode, bool Legal>
void generate_moves(const Position& pos, MoveList& out, const CheckTargets& checks, const LegalityTest* legality) {
    out.clear();
    if (Legal && !legality->has_king()) return;  // nothing is legal
    constexpr bool captures_only = Mode == GenMode::Captures || Mode == GenMode::Tactical;
    constexpr bool check_mode = Mode == GenMode::Checks;
    const BoardBits& bits = pos.bits;
    const bool white = pos.white_to_move;
    const int c = white ? 0 : 1;
    Bitboard own = bits.pieces(c);
    const Bitboard enemy = bits.pieces(c ^ 1);
    const Bitboard occ = bits.occupied;
    // Where a knight, line piece or king may land.
    const Bitboard landing = captures_only ? enemy : ~occ | enemy;
    const Bitboard ep = en_passant_bb(pos);
    // Without quiet moves, a pawn with nothing to take and no promotion to
    // make adds nothing and is passed over.
    const Bitboard targets = enemy | ep;
    const Bitboard promoting = Mode == GenMode::Tactical ? rank_bb(white ? 6 : 1) : 0;
    // Where a pawn's pushes may land.
    const Bitboard pushes = Mode == GenMode::All        ? ~Bitboard(0)
                            : Mode == GenMode::Tactical ? rank_bb(white ? 7 : 0)
                            : check_mode                ? checks.kind[SlotPawn]
                                                        : 0;
    const Bitboard per_move = Legal ? legality->tested_pieces() : 0;
    if (captures_only) {
        // The pawns that attack no target (the squares from which a pawn
        // attacks one are those an enemy pawn on it would attack) and make
        // no promotion are passed over at once.
        const Bitboard left = targets & ~FileABb, right = targets & ~file_bb(7);
        const Bitboard attackers = white ? (left >> 9) | (right >> 7) : (left << 7) | (right << 9);
        own &= ~(bits.kinds[SlotPawn] & ~(attackers | promoting));
    }
    while (own) {
        const int sq = pop_lsb(own);
        const Bitboard here = square_bb(sq);
        const int kind = letter_slot(pos.board[sq]) - 6 * c;
        const bool tested = Legal && (per_move & here);
        const Bitboard allowed = Legal && !tested ? legality->free_targets() : ~Bitboard(0);
        // Where this piece's moves may take, promote or check.
        const bool discovers = check_mode && (checks.discovering & here);
        auto may_check = [&](int k) { return check_mode && !discovers ? checks.kind[k] : ~Bitboard(0); };
        const int start = out.size();
        switch (kind) {
            case SlotRook:
                add_slider_moves(sq, RookDirFirst, RookDirEnd, rook_attacks(sq, occ), occ, enemy, captures_only,
                                 allowed & may_check(SlotRook), out);
                break;
            case SlotBishop:
                add_slider_moves(sq, BishopDirFirst, BishopDirEnd, bishop_attacks(sq, occ), occ, enemy,
                                 captures_only, allowed & may_check(SlotBishop), out);
                break;
            case SlotQueen:
                add_slider_moves(sq, 0, 8, rook_attacks(sq, occ) | bishop_attacks(sq, occ), occ, enemy,
                                 captures_only, allowed & may_check(SlotQueen), out);
                break;
            case SlotKnight:
                add_step_moves(sq, Geo.knight[sq], EvalTab.knight[sq] & landing & allowed & may_check(SlotKnight),
                               enemy, out);
                break;
            case SlotKing: {
                Bitboard steps = EvalTab.king[sq] & landing & may_check(SlotKing);
                const bool own_king = Legal && sq == legality->king_square();
                if (own_king) steps = safe_king_steps(*legality, bits, sq, c, steps);
                add_step_moves(sq, Geo.king[sq], steps, enemy, out);
                const int castling_start = out.size();
                if (!captures_only) add_castling(pos, white, occ, out);
                if (Legal) keep_legal_from(*legality, out, own_king ? castling_start : start);
                break;
            }
            case SlotPawn:
                add_pawn_moves(pos, sq, c, discovers ? ~Bitboard(0) : pushes, allowed, occ, enemy, ep, out);
                if (Legal && !tested && (EvalTab.pawn_attacks[c][sq] & ep)) keep_legal_from(*legality, out, start);
                break;
            default: break;
        }
        if (tested && kind != SlotKing) keep_legal_from(*legality, out, start);
    }
}

// The capture modes' pass: each kind's pieces are looked at together, and
// only the pieces with something to take or a promotion to make are then
// visited a1 to h8 and emit their moves as generate_moves does, in the same
// order and with the same legality.
template <GenMode Mode, bool Legal>
void generate_captures(const Position& pos, MoveList& out, const LegalityTest* legality) {
    static_assert(Mode == GenMode::Captures || Mode == GenMode::Tactical);
    out.clear();
    if (Legal && !legality->has_king()) return;  // nothing is legal
    const BoardBits& bits = pos.bits;
    const bool white = pos.white_to_move;
    const int c = white ? 0 : 1;
    const Bitboard own = bits.pieces(c);
    const Bitboard enemy = bits.pieces(c ^ 1);
    const Bitboard occ = bits.occupied;
    const Bitboard ep = en_passant_bb(pos);
    const Bitboard promoting = Mode == GenMode::Tactical ? rank_bb(white ? 6 : 1) : 0;
    const Bitboard pushes = Mode == GenMode::Tactical ? rank_bb(white ? 7 : 0) : 0;
    const Bitboard per_move = Legal ? legality->tested_pieces() : 0;
    const Bitboard free_targets = Legal ? legality->free_targets() : ~Bitboard(0);
    const Bitboard free_takes = enemy & free_targets;

    // The captures of each knight, line piece and king (by square), and the
    // squares of the pieces that have moves.
    Bitboard takes[64];
    Bitboard movers = 0;
    {
        // Pawns that attack a target (the squares from which a pawn attacks
        // one are those an enemy pawn on it would attack) or promote.
        const Bitboard targets = enemy | ep;
        const Bitboard left = targets & ~FileABb, right = targets & ~file_bb(7);
        const Bitboard attackers = white ? (left >> 9) | (right >> 7) : (left << 7) | (right << 9);
        movers = own & bits.kinds[SlotPawn] & (attackers | promoting);
    }
    auto note = [&](int sq, Bitboard moves) {
        if (moves) {
            takes[sq] = moves;
            movers |= square_bb(sq);
        }
    };
    for (Bitboard p = own & bits.kinds[SlotKnight]; p;) {
        const int sq = pop_lsb(p);
        note(sq, EvalTab.knight[sq] & ((per_move >> sq & 1) ? enemy : free_takes));
    }
    for (Bitboard p = own & bits.kinds[SlotBishop]; p;) {
        const int sq = pop_lsb(p);
        note(sq, bishop_attacks(sq, occ) & ((per_move >> sq & 1) ? enemy : free_takes));
    }
    for (Bitboard p = own & bits.kinds[SlotRook]; p;) {
        const int sq = pop_lsb(p);
        note(sq, rook_attacks(sq, occ) & ((per_move >> sq & 1) ? enemy : free_takes));
    }
    for (Bitboard p = own & bits.kinds[SlotQueen]; p;) {
        const int sq = pop_lsb(p);
        note(sq, (rook_attacks(sq, occ) | bishop_attacks(sq, occ)) & ((per_move >> sq & 1) ? enemy : free_takes));
    }
    for (Bitboard p = own & bits.kinds[SlotKing]; p;) {
        const int sq = pop_lsb(p);
        note(sq, EvalTab.king[sq] & enemy);
    }

    while (movers) {
        const int sq = pop_lsb(movers);
        const int kind = letter_slot(pos.board[sq]) - 6 * c;
        const bool tested = Legal && (per_move >> sq & 1);
        const int start = out.size();
        switch (kind) {
            case SlotRook:
                add_slider_moves(sq, RookDirFirst, RookDirEnd, takes[sq], occ, enemy, true, ~Bitboard(0), out);
                break;
            case SlotBishop:
                add_slider_moves(sq, BishopDirFirst, BishopDirEnd, takes[sq], occ, enemy, true, ~Bitboard(0), out);
                break;
            case SlotQueen:
                add_slider_moves(sq, 0, 8, takes[sq], occ, enemy, true, ~Bitboard(0), out);
                break;
            case SlotKnight:
                add_step_moves(sq, Geo.knight[sq], takes[sq], enemy, out);
                break;
            case SlotKing: {
                Bitboard steps = takes[sq];
                const bool own_king = Legal && sq == legality->king_square();
                if (own_king) steps = safe_king_steps(*legality, bits, sq, c, steps);
                add_step_moves(sq, Geo.king[sq], steps, enemy, out);
                if (Legal && !own_king) keep_legal_from(*legality, out, start);
                break;
            }
            case SlotPawn:
                add_pawn_moves(pos, sq, c, pushes, tested ? ~Bitboard(0) : free_targets, occ, enemy, ep, out);
                if (Legal && !tested && (EvalTab.pawn_attacks[c][sq] & ep)) keep_legal_from(*legality, out, start);
                break;
            default: break;
        }
        if (tested && kind != SlotKing) keep_legal_from(*legality, out, start);
    }
}

void generate(const Position& pos, MoveList& out, GenMode mode) {
    switch (mode) {
        case GenMode::All: generate_moves<GenMode::All, false>(pos, out, NoCheckTargets, nullptr); break;
        case GenMode::Captures: generate_captures<GenMode::Captures, false>(pos, out, nullptr); break;
        case GenMode::Tactical: generate_captures<GenMode::Tactical, false>(pos, out, nullptr); break;
        case GenMode::Checks: {
            CheckTargets checks{};
            if (read_check_targets(pos, checks))
                generate_moves<GenMode::Checks, false>(pos, out, checks, nullptr);
            else
                generate_moves<GenMode::All, false>(pos, out, NoCheckTargets, nullptr);
            break;
        }
    }
}

inline int count_bits(Bitboard b) { return popcount(b); }

// The legal moves of `pos` counted (`AnyOnly`: 1 at the first one found, else
// 0), the same number the legal list holds. A knight or line piece that is
// neither pinned nor on the king's square has one legal move for each
// square of its attack set that it may land on and that answers the checks;
// such pawns likewise, counted for all of them at once from the shifted
// pawn set; every other piece's moves are generated and tested one by one.
template <bool AnyOnly>
int legal_move_count(const Position& pos) {
    const LegalityTest test(pos);
    if (!test.has_king()) return 0;
    const BoardBits& bits = pos.bits;
    const bool white = pos.white_to_move;
    const int c = white ? 0 : 1;
    const Bitboard own = bits.pieces(c);
    const Bitboard enemy = bits.pieces(c ^ 1);
    const Bitboard occ = bits.occupied;
    const Bitboard open = test.free_targets() & (~occ | enemy);
    const Bitboard ep = en_passant_bb(pos);
    const Bitboard free = own & ~test.tested_pieces();
    int count = 0;

    const Bitboard queens = bits.kinds[SlotQueen];
    for (Bitboard p = free & bits.kinds[SlotKnight]; p;) {
        count += count_bits(EvalTab.knight[pop_lsb(p)] & open);
        if (AnyOnly && count) return 1;
    }
    for (Bitboard p = free & (bits.kinds[SlotBishop] | queens); p;) {
        count += count_bits(bishop_attacks(pop_lsb(p), occ) & open);
        if (AnyOnly && count) return 1;
    }
    for (Bitboard p = free & (bits.kinds[SlotRook] | queens); p;) {
        count += count_bits(rook_attacks(pop_lsb(p), occ) & open);
        if (AnyOnly && count) return 1;
    }

    // Pawns that may take en passant are tested one by one.
    const Bitboard pawns = free & bits.kinds[SlotPawn] & ~(ep ? EvalTab.pawn_attacks[c ^ 1][lsb(ep)] : 0);
    if (pawns) {
        constexpr Bitboard NotFileA = ~FileABb, NotFileH = ~file_bb(7);
        const Bitboard empty = ~occ, allowed = test.free_targets(), takes = enemy & allowed;
        Bitboard one, two, left, right, last;
        if (white) {
            one = (pawns << 8) & empty;
            two = ((one & rank_bb(2)) << 8) & empty & allowed;
            left = ((pawns & NotFileA) << 7) & takes;
            right = ((pawns & NotFileH) << 9) & takes;
            last = rank_bb(7);
        } else {
            one = (pawns >> 8) & empty;
            two = ((one & rank_bb(5)) >> 8) & empty & allowed;
            left = ((pawns & NotFileA) >> 9) & takes;
            right = ((pawns & NotFileH) >> 7) & takes;
            last = rank_bb(0);
        }
        one &= allowed;
        if (AnyOnly && (one | two | left | right)) return 1;
        count += count_bits(one) + count_bits(two) + count_bits(left) + count_bits(right);
        // A promotion is four moves.
        if ((one | left | right) & last)
            count += 3 * (count_bits(one & last) + count_bits(left & last) + count_bits(right & last));
    }

    MoveList scratch;
    for (Bitboard p = own & ~(free & (bits.kinds[SlotKnight] | bits.kinds[SlotBishop] | bits.kinds[SlotRook] |
                                      queens | pawns));
         p;) {
        const int sq = pop_lsb(p);
        scratch.clear();
        switch (letter_slot(pos.board[sq]) - 6 * c) {
            case SlotRook:
                add_slider_moves(sq, RookDirFirst, RookDirEnd, rook_attacks(sq, occ), occ, enemy, false,
                                 ~Bitboard(0), scratch);
                break;
            case SlotBishop:
                add_slider_moves(sq, BishopDirFirst, BishopDirEnd, bishop_attacks(sq, occ), occ, enemy, false,
                                 ~Bitboard(0), scratch);
                break;
            case SlotQueen:
                add_slider_moves(sq, 0, 8, rook_attacks(sq, occ) | bishop_attacks(sq, occ), occ, enemy, false,
                                 ~Bitboard(0), scratch);
                break;
            case SlotKnight:
                add_step_moves(sq, Geo.knight[sq], EvalTab.knight[sq] & (~occ | enemy), enemy, scratch);
                break;
            case SlotKing: {
                Bitboard steps = EvalTab.king[sq] & (~occ | enemy);
                if (sq == test.king_square()) {
                    // Its safe steps are legal; only castling is tested.
                    steps = safe_king_steps(test, bits, sq, c, steps);
                    if (AnyOnly && steps) return 1;
                    count += count_bits(steps);
                    steps = 0;
                }
                add_step_moves(sq, Geo.king[sq], steps, enemy, scratch);
                add_castling(pos, white, occ, scratch);
                break;
            }
            case SlotPawn:
                add_pawn_moves(pos, sq, c, ~Bitboard(0), ~Bitboard(0), occ, enemy, ep, scratch);
                break;
            default: break;
        }
        for (const Move& m : scratch)
            if (test.legal(m)) {
                if (AnyOnly) return 1;
                ++count;
            }
    }
    return count;
}

}  // namespace

void generate_pseudo_legal(const Position& pos, MoveList& out, bool captures_only) {
    generate(pos, out, captures_only ? GenMode::Captures : GenMode::All);
}

void generate_pseudo_tactical(const Position& pos, MoveList& out) {
    generate(pos, out, GenMode::Tactical);
}

void generate_check_candidates(const Position& pos, MoveList& out) { generate(pos, out, GenMode::Checks); }

bool is_legal_pseudo_move(const Position& pos, const Move& m) {
    // The move played on the occupancy only: the mover leaves its square and
    // lands on the target, taking what stood there (or behind it, en
    // passant), and a castling rook moves. The rest of the position does not
    // matter for the king's safety.
    const bool white = pos.white_to_move;
    const BoardBits& bits = pos.bits;
    const Bitboard to = square_bb(m.to);
    Bitboard occ = (bits.occupied & ~square_bb(m.from)) | to;
    Bitboard taken = to;
    if (m.flags & MoveEnPassant) {
        const Bitboard behind = square_bb(white ? m.to - 8 : m.to + 8);
        occ &= ~behind;
        taken |= behind;
    }
    if (m.flags & MoveCastling) {
        const CastlingRookMove rook_move = CastlingRookByKingTarget[m.to];
        if (rook_move.from >= 0) {
            const Bitboard rook_to = square_bb(rook_move.to);
            occ = pos.board[rook_move.from] ? occ | rook_to : occ & ~rook_to;
            occ &= ~square_bb(rook_move.from);
            taken |= rook_to;
        }
    }
    const int ks = piece_kind(pos.board[m.from]) == 'k' ? m.to : pos.king_of(white);
    if (ks < 0) return false;
    return !is_attacked_by(bits, ks, colour_index(!white), occ, taken);
}

LegalityTest::LegalityTest(const Position& pos)
    : pos_(pos), bits_(pos.bits), king_(pos.king_of(pos.white_to_move)) {
    if (king_ < 0) return;
    // The king, pinned pieces and en passant (two pieces leave a line) are
    // decided by the board after the move; any other move by the checks
    // alone: out of check it is legal, in single check it must take the
    // checker or block its line, in double check it cannot help.
    const int c = pos.white_to_move ? 0 : 1, e = c ^ 1;
    const Bitboard occ = bits_.occupied;
    // Only the enemy line pieces on the king's lines can check or pin: the
    // king's attack sets are looked up only when there are some.
    const Bitboard diagonal_sliders =
        (bits_.pieces(e, SlotBishop) | bits_.pieces(e, SlotQueen)) & Lines.diagonal[king_];
    const Bitboard straight_sliders =
        (bits_.pieces(e, SlotRook) | bits_.pieces(e, SlotQueen)) & Lines.straight[king_];
    const Bitboard diagonal = diagonal_sliders ? bishop_attacks(king_, occ) : 0;
    const Bitboard straight = straight_sliders ? rook_attacks(king_, occ) : 0;
    const Bitboard checkers = checkers_ = (EvalTab.pawn_attacks[c][king_] & bits_.pieces(e, SlotPawn)) |
                              (EvalTab.knight[king_] & bits_.pieces(e, SlotKnight)) |
                              (EvalTab.king[king_] & bits_.pieces(e, SlotKing)) |
                              (diagonal & diagonal_sliders) | (straight & straight_sliders);
    const Bitboard own = bits_.pieces(c);
    // A pinned piece is the first on a line from the king, with an enemy
    // line piece of that line's kind next behind it: the king's attacks
    // with its own first pieces lifted reach that piece, and the piece's
    // attacks meet the king's lines only between the two, on the pinned one.
    if (straight_sliders)
        for (Bitboard p = rook_attacks(king_, occ & ~(straight & own)) & ~straight & straight_sliders; p;)
            pinned_ |= rook_attacks(pop_lsb(p), occ) & straight & own;
    if (diagonal_sliders)
        for (Bitboard p = bishop_attacks(king_, occ & ~(diagonal & own)) & ~diagonal & diagonal_sliders; p;)
            pinned_ |= bishop_attacks(pop_lsb(p), occ) & diagonal & own;
    // A single line piece's check: the squares between the king and the
    // checker (where their attack sets meet, the checker's stopped at the
    // king's square whatever stands there), and the checker.
    if (checkers && !(checkers & (checkers - 1))) {
        const Bitboard to_king = occ | square_bb(king_);
        if (checkers & straight & straight_sliders)
            targets_ = (straight & rook_attacks(lsb(checkers), to_king)) | checkers;
        else if (checkers & diagonal & diagonal_sliders)
            targets_ = (diagonal & bishop_attacks(lsb(checkers), to_king)) | checkers;
    }
    if (!checkers)
        targets_ = ~Bitboard(0);
    else if (checkers & (checkers - 1))
        targets_ = 0;
    else if (!(targets_ & checkers))
        targets_ = checkers;  // a knight's or a neighbour's check: only its capture
}

bool LegalityTest::in_check() const {
    // The checkers were read on the king field's square against the enemy's
    // pieces through the board's occupancy: in_check's own question when
    // that square holds the king it looks up.
    const Bitboard kings = bits_.pieces(colour_index(pos_.white_to_move), SlotKing);
    if (king_ >= 0 && kings && lsb(kings) == king_) return checkers_ != 0;
    return tavofish::in_check(pos_);
}

bool LegalityTest::legal(const Move& m) const {
    if (king_ < 0) return false;
    if (m.from == king_ && !(m.flags & MoveCastling) && (bits_.kinds[SlotKing] >> m.from & 1)) {
        // The king on its new square, the piece it takes gone.
        const Bitboard occ = (bits_.occupied & ~square_bb(m.from)) | square_bb(m.to);
        return !is_attacked_by(bits_, m.to, pos_.white_to_move ? 1 : 0, occ, square_bb(m.to));
    }
    if (m.from == king_ || (pinned_ >> m.from & 1) || (m.flags & MoveEnPassant)) return is_legal_pseudo_move(pos_, m);
    return (targets_ >> m.to & 1) != 0;
}

void LegalityTest::keep_legal(MoveList& moves) const {
    int kept = 0;
    for (int i = 0; i < moves.size(); ++i) {
        const Move m = moves[i];
        if (legal(m)) moves[kept++] = m;
    }
    moves.truncate(kept);
}

void keep_legal_moves(const Position& pos, MoveList& moves) { LegalityTest(pos).keep_legal(moves); }

void generate_legal(const Position& pos, MoveList& out) {
    const LegalityTest test(pos);
    generate_moves<GenMode::All, true>(pos, out, NoCheckTargets, &test);
}

void generate_legal_tactical(const Position& pos, MoveList& out) {
    const LegalityTest test(pos);
    generate_captures<GenMode::Tactical, true>(pos, out, &test);
}

void generate_legal(const LegalityTest& test, MoveList& out) {
    generate_moves<GenMode::All, true>(test.position(), out, NoCheckTargets, &test);
}

void generate_legal_tactical(const LegalityTest& test, MoveList& out) {
    generate_captures<GenMode::Tactical, true>(test.position(), out, &test);
}

void generate_legal_check_candidates(const LegalityTest& test, MoveList& out) {
    const Position& pos = test.position();
    CheckTargets checks{};
    if (read_check_targets(pos, checks))
        generate_moves<GenMode::Checks, true>(pos, out, checks, &test);
    else
        generate_moves<GenMode::All, true>(pos, out, NoCheckTargets, &test);
}

int count_legal_moves(const Position& pos) { return legal_move_count<false>(pos); }

bool has_legal_move(const Position& pos) { return legal_move_count<true>(pos) != 0; }

MoveVector pseudo_legal_moves(const Position& pos, bool captures_only) {
    MoveList list;
    generate_pseudo_legal(pos, list, captures_only);
    MoveVector v;
    v.reserve(96);
    v.assign(list.begin(), list.end());
    return v;
}

MoveVector legal_moves(const Position& pos) {
    MoveList list;
    generate_legal(pos, list);
    MoveVector v;
    v.reserve(96);
    v.assign(list.begin(), list.end());
    return v;
}

void make_move(Position& pos, const Move& m) {
    pos.last_move_forced = false;
    Board& b = pos.board;
    const int from = m.from, to = m.to;
    const char moving = b[from];
    const char target = b[to];
    const bool white = is_white_piece(moving);
    const int moving_slot = letter_slot(moving), target_slot = letter_slot(target);

    const std::uint64_t key = key_after_move(pos, m);

    BoardBits& bits = pos.bits;
    bool captured = target != 0;
    char placed = moving;
    if (!(m.flags & (MoveEnPassant | MoveCastling)) && !m.promotion && moving_slot < 12 && target_slot != 12) {
        // A piece's plain move or capture: it leaves `from` and replaces
        // the piece, if any, that stood on `to`.
        const Bitboard from_bb = square_bb(from), to_bb = square_bb(to), both = from_bb | to_bb;
        const int moving_black = moving_slot >= 6;
        bits.kinds[moving_slot - 6 * moving_black] ^= both;
        bits.colours[moving_black] ^= both;
        if (target) {
            const int target_black = target_slot >= 6;
            bits.kinds[target_slot - 6 * target_black] ^= to_bb;
            bits.colours[target_black] ^= to_bb;
            bits.occupied ^= from_bb;
        } else {
            bits.occupied ^= both;
        }
        b[from] = 0;
        b[to] = moving;
    } else {
        // Every letter written goes through here, so that the bitboards
        // follow the board.
        auto write = [&](int sq, char letter) {
            if (b[sq]) bits.toggle(sq, b[sq]);
            if (letter) bits.toggle(sq, letter);
            b[sq] = letter;
        };
        write(from, 0);

        if (m.flags & MoveEnPassant) {
            const int behind = white ? to - 8 : to + 8;
            if (b[behind]) write(behind, 0);
            captured = true;
        }

        if (m.flags & MoveCastling) {
            const CastlingRookMove rook_move = CastlingRookByKingTarget[to];
            const int corner = rook_move.from, rook_to = rook_move.to;
            if (corner >= 0 && b[corner]) {
                write(rook_to, b[corner]);
                write(corner, 0);
            }
        }

        if (m.promotion) {
            const char promo = piece_kind(m.promotion);
            placed = white ? char(promo - 'a' + 'A') : promo;
        }
        write(to, placed);
    }

    if (moving == 'K') pos.white_king = to;
    if (moving == 'k') pos.black_king = to;
    pos.castling = castling_after_move(pos.castling, moving, from, to);

    pos.en_passant = (m.flags & MoveDoublePush) ? (white ? from + 8 : from - 8) : -1;

    if (moving_slot == SlotPawn || moving_slot == SlotPawn + 6 || captured)
        pos.halfmove_clock = 0;
    else
        ++pos.halfmove_clock;
    if (!white) ++pos.fullmove_number;
    pos.white_to_move = !white;

    pos.key = key;
    pos.push_history();
    assert(pos.bits_match_board());
}

Position position_after_move(const Position& pos, const Move& m) {
    Position next = pos;
    make_move(next, m);
    return next;
}

Position position_after_null_move(const Position& pos) {
    Position next = pos;
    next.last_move_forced = false;
    init_zobrist_keys_once();
    if (next.en_passant >= 0) next.key ^= en_passant_key(next.en_passant);
    next.key ^= side_key();
    next.en_passant = -1;
    ++next.halfmove_clock;
    if (!next.white_to_move) ++next.fullmove_number;
    next.white_to_move = !next.white_to_move;
    // The board, and so its bitboards, stay as they were.
    // A null move cuts every repetition across it.
    next.reset_history();
    return next;
}

bool apply_uci_move(Position& pos, const std::string& text) {
    if (text.size() < 4) return false;
    const bool checked = in_check(pos);
    MoveList moves;
    generate_legal(pos, moves);
    const bool forced = moves.size() == 1 || (checked && moves.size() == 2);
    for (const Move& m : moves) {
        if (move_to_uci(m) == text) {
            make_move(pos, m);
            pos.last_move_forced = forced;
            return true;
        }
    }
    return false;
}

}  // namespace tavofish
