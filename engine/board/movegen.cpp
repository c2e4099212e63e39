#include "engine/board/movegen.h"

#include <cassert>

#include "engine/board/attacks.h"
#include "engine/board/board_bits.h"
#include "engine/board/geometry.h"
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

inline bool is_enemy(char p, bool white) { return white ? is_black_piece(p) : is_white_piece(p); }

// `pushes` holds the squares a push may land on (a promotion's square
// stands for its four moves); every capture is made.
void add_pawn_moves(const Position& pos, int sq, bool white, Bitboard pushes, MoveList& out) {
    const Board& b = pos.board;
    const int f = file_of(sq), r = rank_of(sq);
    const int dir = white ? 1 : -1;
    const int tr = r + dir;
    if (tr < 0 || tr > 7) return;
    const bool promotes = tr == (white ? 7 : 0);

    if (pushes) {
        int to = tr * 8 + f;
        if (!b[to]) {
            if (promotes) {
                if (pushes >> to & 1)
                    for (char pr : PromotionOrder) out.push(Move(sq, to, pr, 0));
            } else {
                if (pushes >> to & 1) out.push(Move(sq, to, 0, 0));
                if (r == (white ? 1 : 6)) {
                    int to2 = to + dir * 8;
                    if (!b[to2] && (pushes >> to2 & 1)) out.push(Move(sq, to2, 0, MoveDoublePush));
                }
            }
        }
    }
    for (int df : {-1, +1}) {
        int tf = f + df;
        if (tf < 0 || tf > 7) continue;
        int to = tr * 8 + tf;
        if (to == pos.en_passant) {
            // Only a real en passant capture: the target is empty and the
            // enemy pawn that just double-stepped stands behind it. A FEN may
            // name any square of the third or sixth rank.
            int behind = to - dir * 8;
            if (!b[to] && b[behind] == (white ? 'p' : 'P'))
                out.push(Move(sq, to, 0, MoveCapture | MoveEnPassant));
            else if (is_enemy(b[to], white))
                out.push(Move(sq, to, 0, MoveCapture));
        } else if (is_enemy(b[to], white)) {
            if (promotes) {
                for (char pr : PromotionOrder) out.push(Move(sq, to, pr, MoveCapture));
            } else {
                out.push(Move(sq, to, 0, MoveCapture));
            }
        }
    }
}

// Line moves from the occupancy: along each direction the empty squares
// nearest first, then the first piece when it is an enemy.
// `allowed` limits the target squares (a piece that must answer a check).
// The piece's attack set holds, on each direction's ray, the empty squares up
// to the first piece and that piece: the ray splits it by direction.
void add_slider_moves(int sq, int dir_first, int dir_end, Bitboard occupied, Bitboard enemy,
                      bool captures_only, Bitboard allowed, MoveList& out) {
    Bitboard attacks = 0;
    if (dir_first < RookDirEnd) attacks |= rook_attacks(sq, occupied);
    if (dir_end > BishopDirFirst) attacks |= bishop_attacks(sq, occupied);
    const Bitboard captures = attacks & enemy & allowed;
    const Bitboard quiet = captures_only ? 0 : attacks & ~occupied & allowed;
    if (!(captures | quiet)) return;
    for (int d = dir_first; d < dir_end; ++d) {
        const Bitboard ray = EvalTab.ray[d][sq];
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

void add_step_moves(const Board& b, int sq, bool white, const SquareList& steps,
                    bool captures_only, Bitboard allowed, MoveList& out) {
    for (int i = 0; i < steps.count; ++i) {
        int to = steps.squares[i];
        if (!(allowed >> to & 1)) continue;
        char p = b[to];
        if (!p) {
            if (!captures_only) out.push(Move(sq, to, 0, 0));
        } else if (is_enemy(p, white)) {
            out.push(Move(sq, to, 0, MoveCapture));
        }
    }
}

void add_castling(const Position& pos, bool white, MoveList& out) {
    const Board& b = pos.board;
    if (in_check(pos)) return;
    if (white) {
        if (b[4] != 'K') return;
        if ((pos.castling & WhiteKingSide) && b[7] == 'R' && !b[5] && !b[6] &&
            !is_square_attacked(pos, 5, false) && !is_square_attacked(pos, 6, false))
            out.push(Move(4, 6, 0, MoveCastling));
        if ((pos.castling & WhiteQueenSide) && b[0] == 'R' && !b[1] && !b[2] && !b[3] &&
            !is_square_attacked(pos, 3, false) && !is_square_attacked(pos, 2, false))
            out.push(Move(4, 2, 0, MoveCastling));
    } else {
        if (b[60] != 'k') return;
        if ((pos.castling & BlackKingSide) && b[63] == 'r' && !b[61] && !b[62] &&
            !is_square_attacked(pos, 61, true) && !is_square_attacked(pos, 62, true))
            out.push(Move(60, 62, 0, MoveCastling));
        if ((pos.castling & BlackQueenSide) && b[56] == 'r' && !b[57] && !b[58] && !b[59] &&
            !is_square_attacked(pos, 59, true) && !is_square_attacked(pos, 58, true))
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

// With a legality test, the moves of a knight or line piece that is neither
// pinned nor standing on the king's square are generated only onto the
// squares where such a move is legal (all of them out of check): the list
// then holds every legal move the full list holds, in the same order, and
// fewer illegal ones.
void generate(const Position& pos, MoveList& out, GenMode mode, const LegalityTest* legality = nullptr) {
    out.clear();
    CheckTargets checks{};
    if (mode == GenMode::Checks && !read_check_targets(pos, checks)) mode = GenMode::All;
    const bool captures_only = mode == GenMode::Captures || mode == GenMode::Tactical;
    const bool check_mode = mode == GenMode::Checks;
    const Board& b = pos.board;
    const BoardBits& bits = pos.bits;
    const bool white = pos.white_to_move;
    const int c = white ? 0 : 1;
    Bitboard own = bits.pieces(c);
    const Bitboard enemy = bits.pieces(c ^ 1);
    const Bitboard occ = bits.occupied;
    // Without quiet moves, a piece with nothing to take (and a pawn with no
    // promotion to make) adds nothing and is passed over.
    Bitboard targets = enemy;
    if (pos.en_passant >= 0 && pos.en_passant < 64) targets |= square_bb(pos.en_passant);
    const Bitboard promoting = mode == GenMode::Tactical ? rank_bb(white ? 6 : 1) : 0;
    // Where a pawn's pushes may land.
    const Bitboard pushes = mode == GenMode::All        ? ~Bitboard(0)
                            : mode == GenMode::Tactical ? rank_bb(white ? 7 : 0)
                            : check_mode                ? checks.kind[SlotPawn]
                                                        : 0;
    while (own) {
        const int sq = pop_lsb(own);
        const Bitboard here = square_bb(sq);
        if (captures_only) {
            if ((bits.kinds[SlotPawn] & here) && !(EvalTab.pawn_attacks[c][sq] & targets) && !(promoting & here))
                continue;
            if ((bits.kinds[SlotKnight] & here) && !(EvalTab.knight[sq] & enemy)) continue;
            if ((bits.kinds[SlotKing] & here) && !(EvalTab.king[sq] & enemy)) continue;
        }
        Bitboard allowed = legality ? legality->free_piece_targets(sq) : ~Bitboard(0);
        // Where this piece's moves may take, promote or check.
        const bool discovers = check_mode && (checks.discovering & here);
        auto may_check = [&](int kind) { return check_mode && !discovers ? checks.kind[kind] : ~Bitboard(0); };
        switch (piece_kind(b[sq])) {
            case 'r':
                allowed &= may_check(SlotRook);
                add_slider_moves(sq, RookDirFirst, RookDirEnd, occ, enemy, captures_only, allowed, out);
                break;
            case 'b':
                allowed &= may_check(SlotBishop);
                add_slider_moves(sq, BishopDirFirst, BishopDirEnd, occ, enemy, captures_only, allowed, out);
                break;
            case 'q':
                allowed &= may_check(SlotQueen);
                add_slider_moves(sq, 0, 8, occ, enemy, captures_only, allowed, out);
                break;
            case 'n':
                allowed &= may_check(SlotKnight);
                add_step_moves(b, sq, white, Geo.knight[sq], captures_only, allowed, out);
                break;
            case 'k':
                add_step_moves(b, sq, white, Geo.king[sq], captures_only, may_check(SlotKing), out);
                if (!captures_only) add_castling(pos, white, out);
                break;
            case 'p':
                add_pawn_moves(pos, sq, white, discovers ? ~Bitboard(0) : pushes, out);
                break;
            default: break;
        }
    }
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
    const Bitboard diagonal_sliders = bits_.pieces(e, SlotBishop) | bits_.pieces(e, SlotQueen);
    const Bitboard straight_sliders = bits_.pieces(e, SlotRook) | bits_.pieces(e, SlotQueen);
    const Bitboard diagonal = bishop_attacks(king_, occ), straight = rook_attacks(king_, occ);
    const Bitboard checkers = (EvalTab.pawn_attacks[c][king_] & bits_.pieces(e, SlotPawn)) |
                              (EvalTab.knight[king_] & bits_.pieces(e, SlotKnight)) |
                              (EvalTab.king[king_] & bits_.pieces(e, SlotKing)) |
                              (diagonal & diagonal_sliders) | (straight & straight_sliders);
    const Bitboard own = bits_.pieces(c);
    // A pinned piece is the first on a line from the king, with an enemy
    // line piece of that line's kind next behind it: the king's attacks
    // with its own first pieces lifted reach that piece, and the piece's
    // attacks meet the king's lines only between the two, on the pinned one.
    for (Bitboard p = rook_attacks(king_, occ & ~(straight & own)) & ~straight & straight_sliders; p;)
        pinned_ |= rook_attacks(pop_lsb(p), occ) & straight & own;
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
    // Generated in place, then compacted: the legal moves keep their order.
    const LegalityTest test(pos);
    generate(pos, out, GenMode::All, &test);
    test.keep_legal(out);
}

void generate_legal_tactical(const Position& pos, MoveList& out) {
    const LegalityTest test(pos);
    generate(pos, out, GenMode::Tactical, &test);
    test.keep_legal(out);
}

int count_legal_moves(const Position& pos) {
    MoveList list;
    generate_legal(pos, list);
    return list.size();
}

bool has_legal_move(const Position& pos) {
    const LegalityTest test(pos);
    // A king that can step away (or take) answers at once: it is among the
    // generated moves (the king's steps onto empty or enemy squares).
    const bool white = pos.white_to_move;
    const int king = pos.king_of(white);
    if (king >= 0 && king < 64 && pos.board[king] == (white ? 'K' : 'k')) {
        const SquareList& steps = Geo.king[king];
        for (int i = 0; i < steps.count; ++i) {
            const int to = steps.squares[i];
            const char p = pos.board[to];
            if (p && !is_enemy(p, white)) continue;
            if (test.legal(Move(king, to, 0, p ? MoveCapture : 0))) return true;
        }
    }
    MoveList list;
    generate(pos, list, GenMode::All, &test);
    for (const Move& m : list)
        if (test.legal(m)) return true;
    return false;
}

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
    const char moving = b[m.from];
    const char target = b[m.to];
    const bool white = is_white_piece(moving);

    init_zobrist_keys_once();
    std::uint64_t key = pos.key ^ side_key() ^ castling_key(pos.castling);
    if (pos.en_passant >= 0) key ^= en_passant_key(pos.en_passant);
    key ^= piece_square_key(moving, m.from);
    if (target) key ^= piece_square_key(target, m.to);

    // Every letter written goes through here, so that the bitboards follow
    // the board.
    BoardBits& bits = pos.bits;
    auto write = [&](int sq, char letter) {
        if (b[sq]) bits.toggle(sq, b[sq]);
        if (letter) bits.toggle(sq, letter);
        b[sq] = letter;
    };
    write(m.from, 0);

    bool captured = target != 0;
    if (m.flags & MoveEnPassant) {
        int behind = white ? m.to - 8 : m.to + 8;
        if (b[behind]) {
            key ^= piece_square_key(b[behind], behind);
            write(behind, 0);
        }
        captured = true;
    }

    if (m.flags & MoveCastling) {
        const CastlingRookMove rook_move = CastlingRookByKingTarget[m.to];
        const int corner = rook_move.from, rook_to = rook_move.to;
        if (corner >= 0 && b[corner]) {
            char rook = b[corner];
            key ^= piece_square_key(rook, corner) ^ piece_square_key(rook, rook_to);
            write(rook_to, rook);
            write(corner, 0);
        }
    }

    char placed = moving;
    if (m.promotion) {
        char promo = piece_kind(m.promotion);
        placed = white ? char(promo - 'a' + 'A') : promo;
    }
    write(m.to, placed);

    if (moving == 'K') {
        pos.castling &= std::uint8_t(~(WhiteKingSide | WhiteQueenSide));
        pos.white_king = m.to;
    } else if (moving == 'k') {
        pos.castling &= std::uint8_t(~(BlackKingSide | BlackQueenSide));
        pos.black_king = m.to;
    }
    auto touches = [&](int sq) { return m.from == sq || m.to == sq; };
    if (touches(0)) pos.castling &= std::uint8_t(~WhiteQueenSide);
    if (touches(7)) pos.castling &= std::uint8_t(~WhiteKingSide);
    if (touches(56)) pos.castling &= std::uint8_t(~BlackQueenSide);
    if (touches(63)) pos.castling &= std::uint8_t(~BlackKingSide);

    pos.en_passant = (m.flags & MoveDoublePush) ? (white ? m.from + 8 : m.from - 8) : -1;

    key ^= piece_square_key(placed, m.to) ^ castling_key(pos.castling);
    if (pos.en_passant >= 0) key ^= en_passant_key(pos.en_passant);

    if (piece_kind(moving) == 'p' || captured)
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
