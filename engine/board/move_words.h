#pragma once

// The words every move recogniser is written in: who moves, who the enemy
// is, which moves are quiet, relative ranks, and the one predicate all of
// them share, gives_check. A family file uses these and never re-derives
// them, so that "quiet move" or "relative rank" mean one thing throughout
// the catalogue.
//
// Recognisers take a position and a move, read them only, and answer 0 (or
// false) when the move's from- or to-square is negative. The mover is the
// colour of the piece on the from-square; a recogniser does not check that
// it is the side to move.

#include <array>
#include <cstdint>

#include "engine/board/movegen.h"
#include "engine/board/position.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Mover and enemy
// ---------------------------------------------------------------------------

// Both squares on the board. Every recogniser starts with this guard.
constexpr bool is_real_move(const Move& m) {
    return m.from >= 0 && m.from < 64 && m.to >= 0 && m.to < 64;
}

inline char moving_piece(const Position& pos, const Move& m) { return pos.board[m.from]; }

// The mover's colour, read from the letter on the from-square.
inline bool mover_is_white(const Position& pos, const Move& m) {
    return is_white_piece(pos.board[m.from]);
}

constexpr bool is_own_piece(char p, bool mover_white) { return p && piece_is_side(p, mover_white); }
constexpr bool is_enemy_piece(char p, bool mover_white) {
    return p && piece_is_side(p, !mover_white);
}

// One rank forward for the side, as a square step.
constexpr int forward_step(bool white) { return white ? 8 : -8; }

// A knight or a bishop, of either colour.
constexpr bool is_minor(char p) { return piece_kind(p) == 'n' || piece_kind(p) == 'b'; }

// The letter of a piece kind ('n', 'q', ...) in the colour of a side.
constexpr char piece_of_side(char kind, bool white) {
    return white ? char(kind - 'a' + 'A') : kind;
}

// ---------------------------------------------------------------------------
// Move gates
// ---------------------------------------------------------------------------

// Capture flag clear, empty to-square, no promotion letter.
inline bool is_quiet(const Position& pos, const Move& m) {
    return !(m.flags & MoveCapture) && !pos.board[m.to] && !m.promotion;
}

// A real, quiet move of a piece whose kind is in `kinds` (letters such as
// "nb").
bool is_quiet_move_of(const Position& pos, const Move& m, const char* kinds);

// ---------------------------------------------------------------------------
// Ranks seen from a side
// ---------------------------------------------------------------------------

// The relative rank as the recognisers count it: 1 on the side's own first
// rank up to 8 on the enemy's first rank. (The evaluation's relative_rank
// counts the same ranks from 0.)
constexpr int relative_rank_number(int square, bool white) {
    return white ? rank_of(square) + 1 : 8 - rank_of(square);
}

// Board rank index (0..7) of a side's relative rank (1..8).
constexpr int rank_index_of(int relative, bool white) { return white ? relative - 1 : 8 - relative; }

// The square lies on the side's relative ranks `low` to `high`.
constexpr bool on_relative_ranks(int square, bool white, int low, int high) {
    return relative_rank_number(square, white) >= low && relative_rank_number(square, white) <= high;
}

// ---------------------------------------------------------------------------
// Files and squares
// ---------------------------------------------------------------------------

// The central files c, d, e and f.
constexpr bool on_central_file(int sq) { return file_of(sq) >= 2 && file_of(sq) <= 5; }
// The d and e files, the centre squares' files.
constexpr bool on_d_or_e_file(int sq) { return file_of(sq) == 3 || file_of(sq) == 4; }
// A square on the board's rim: file a or h, rank 1 or 8.
constexpr bool on_edge_square(int sq) {
    return file_of(sq) == 0 || file_of(sq) == 7 || rank_of(sq) == 0 || rank_of(sq) == 7;
}

// A queen of either side stands on the board.
bool has_queen(const Board& b);

// How many times the letter stands on the board.
int count_letter(const Board& b, char letter);

// Pawns of that letter on the file.
int pawns_on_file(const Board& b, int file, char pawn);

// The letters after a quiet move that is neither castling nor en passant:
// the piece simply changes squares. Cheaper than a position copy where only
// the letters are asked about.
Board board_after_quiet_move(const Board& b, const Move& m);

// Some piece of the side, other than the one on `except`, attacks the square
// (a piece "supported" by the rest of its army).
bool other_piece_attacks(const Board& b, int square, bool white, int except);

// The moved piece on its to-square attacks `target` after the move, and did
// not from its from-square before it.
bool newly_attacks(const Position& before, const Position& after, const Move& m, int target);

// ---------------------------------------------------------------------------
// Captures and recaptures
// ---------------------------------------------------------------------------

// A capture without promotion of an enemy piece whose kind is in `targets`
// (letters such as "nb"), made by a piece whose kind is in `movers`. En
// passant captures an empty square and so never matches a target kind.
bool is_trade(const Position& pos, const Move& m, const char* movers, const char* targets);

// A move of `pos` that captures on the square with a piece of that kind.
bool recaptures_with(const Position& pos, const Move& r, int square, char kind);

// Reply replay: whether some legal move of `pos`, in generation order,
// satisfies `test` (called with the move; a test that looks deeper makes the
// move on a copy). Stops at the first.
template <class Test>
bool some_legal_move(const Position& pos, Test&& test) {
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& m : moves)
        if (test(m)) return true;
    return false;
}

// Keeps the best candidate of a scan: the first one offered, then any later
// one with a strictly greater value, so that ties keep the earlier move. A
// value is anything `<` orders; a pair ranks by its first field, then its
// second, and so carries a scan's tie-break.
template <class Value>
struct BestPick {
    Move move = NoMove;
    Value value{};

    bool empty() const { return move.is_none(); }
    bool offer(const Move& m, const Value& v) {
        if (!empty() && !(value < v)) return false;
        move = m;
        value = v;
        return true;
    }
};

// The usual scan: one whole-number value.
using CandidatePick = BestPick<int>;

// Whether recaptures on `square` by pieces of the kinds in `kinds` ("brp":
// a bishop, then a rook, then a pawn), side after side from `pos`, can all
// be played: at each step some legal recapture of that kind leads on.
// An empty `kinds` holds at once.
bool recapture_line_exists(const Position& pos, int square, const char* kinds);

// ---------------------------------------------------------------------------
// Side-swapped probe
// ---------------------------------------------------------------------------

// The position with the side to move overwritten through its FEN text, so
// that one side may move twice in a row. Castling rights, en passant square
// and clocks are those of the text; the key history restarts. False (the
// recogniser then answers 0) when the text is rejected, in particular when
// the side not to move would stand in check: its king could be taken, and
// no recogniser reasons about that.
bool side_swapped_probe(const Position& pos, bool white_to_move, Position& out);

// The two forms: after the move with the mover to move again, and before the
// move with the enemy to move first.
bool probe_mover_moves_again(const Position& pos, const Move& m, Position& out);
bool probe_enemy_moves_first(const Position& pos, const Move& m, Position& out);

// ---------------------------------------------------------------------------
// Check
// ---------------------------------------------------------------------------

// The move, played on a copy of the board letters, puts the enemy king in
// check: by the moved (or promoted) piece, by the castled rook, or along a
// line it opens, en passant included. Defined for real moves; legality is
// not tested. Called for every move of the tree search, so it copies only
// the letters and stops at the first checker.
bool gives_check(const Position& pos, const Move& m);

// gives_check for the moves of one position, the answer the same for every
// move: the enemy king's lines are read once, so that a move of the side to
// move is answered from its squares alone, and only a move off one of those
// lines that may uncover a check or an unusual one (en passant,
// castling, a board whose king fields do not match its letters, a line
// piece already seeing the enemy king) asks gives_check itself. The
// position must outlive the test.
namespace check_test_detail {

// The index into CheckTest's squares by kind of a letter of either case
// (0 for a letter that is no piece).
inline constexpr std::array<std::uint8_t, 256> KindIndex = [] {
    std::array<std::uint8_t, 256> t{};
    const char kinds[6] = {'p', 'n', 'b', 'r', 'q', 'k'};
    for (int i = 0; i < 6; ++i) {
        t[static_cast<unsigned char>(kinds[i])] = std::uint8_t(i + 1);
        t[static_cast<unsigned char>(kinds[i] - 'a' + 'A')] = std::uint8_t(i + 1);
    }
    return t;
}();

}  // namespace check_test_detail

class CheckTest {
public:
    explicit CheckTest(const Position& pos);
    // Inline: the search asks it of every move it scores.
    bool gives_check(const Move& m) const {
        if (!quick_ || !is_real_move(m) || m.to == king_ || (m.flags & (MoveEnPassant | MoveCastling)))
            return tavofish::gives_check(pos_, m);
        const char piece = pos_.board[m.from];
        if (!piece_is_side(piece, pos_.white_to_move)) return tavofish::gives_check(pos_, m);
        // The piece as it lands: the squares between a line's first piece
        // and the king were empty before the move and stay empty after it.
        const char lands = m.promotion ? m.promotion : piece;
        if (checks_from_[check_test_detail::KindIndex[static_cast<unsigned char>(lands)]] >> m.to & 1) return true;
        // Leaving a square that is the first piece on a line from the king
        // may open that line.
        if ((diagonal_ | straight_) >> m.from & 1) return leaves_line_checks(m);
        return false;
    }

private:
    // The answer for a move from the first square of one of the lines below.
    [[gnu::noinline]] bool leaves_line_checks(const Move& m) const;

    const Position& pos_;
    bool quick_ = false;            // the lines below were read
    int king_ = -1;                 // the enemy king
    std::uint64_t diagonal_ = 0;    // its diagonals up to and including the first piece
    std::uint64_t straight_ = 0;    // its files and ranks likewise
    // Where a piece of the mover checks from, by kind: nothing for a letter
    // that is no piece, then pawn, knight, bishop, rook, queen and king.
    std::uint64_t checks_from_[7] = {};
};

}  // namespace tavofish
