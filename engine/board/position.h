#pragma once

// The position value type and the move record on which the whole engine is
// built. A Position is a flat value with no owned storage: consumers copy it
// and apply moves to the copy; nothing is ever unmade.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavofish {

// ---------------------------------------------------------------------------
// Squares and pieces
// ---------------------------------------------------------------------------

// square = rank * 8 + file; a1 = 0, h1 = 7, a8 = 56, h8 = 63.
constexpr int file_of(int sq) { return sq & 7; }
constexpr int rank_of(int sq) { return sq >> 3; }
constexpr int make_square(int file, int rank) { return rank * 8 + file; }
// Rank counted from a side's own back rank (0) to the opponent's (7).
constexpr int relative_rank(int sq, bool white) { return white ? (sq >> 3) : 7 - (sq >> 3); }
// King steps between two squares: the larger of the file and rank distances.
constexpr int square_distance(int a, int b) {
    const int df = (a & 7) - (b & 7), dr = (a >> 3) - (b >> 3);
    const int af = df < 0 ? -df : df, ar = dr < 0 ? -dr : dr;
    return af > ar ? af : ar;
}
constexpr bool on_board(int file, int rank) {
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

// Pieces are their ASCII letters: upper case White, lower case Black, 0 empty.
constexpr bool is_white_piece(char p) { return p >= 'A' && p <= 'Z'; }
constexpr bool is_black_piece(char p) { return p >= 'a' && p <= 'z'; }
constexpr char piece_kind(char p) { return is_white_piece(p) ? char(p - 'A' + 'a') : p; }
constexpr bool piece_is_side(char p, bool white) {
    return white ? is_white_piece(p) : is_black_piece(p);
}

// Centipawn values by letter of either case; the engine's one scale of material.
constexpr int piece_value(char p) {
    switch (piece_kind(p)) {
        case 'p': return 100;
        case 'n': return 320;
        case 'b': return 335;
        case 'r': return 500;
        case 'q': return 900;
        case 'k': return 20000;
        default: return 0;
    }
}

// Text of a square ("e4"); "-" outside 0..63.
std::string square_name(int sq);

constexpr char StartFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Castling mask bits.
enum CastlingRight : std::uint8_t {
    WhiteKingSide = 1,
    WhiteQueenSide = 2,
    BlackKingSide = 4,
    BlackQueenSide = 8,
};

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------

enum MoveFlag : std::uint8_t {
    MoveCapture = 1,
    MoveEnPassant = 2,
    MoveCastling = 4,
    MoveDoublePush = 8,
};

struct Move {
    std::int32_t from = -1;
    std::int32_t to = -1;
    char promotion = 0;       // lower-case "q", "r", "b", "n", or 0
    std::uint8_t flags = 0;   // OR of MoveFlag bits

    constexpr Move() = default;
    constexpr Move(int f, int t, char promo = 0, std::uint8_t fl = 0)
        : from(f), to(t), promotion(promo), flags(fl) {}

    constexpr bool is_none() const { return from < 0 || to < 0; }

    // Flags take no part in equality: a move is its squares and promotion.
    friend constexpr bool operator==(const Move& a, const Move& b) {
        return a.from == b.from && a.to == b.to && a.promotion == b.promotion;
    }
};

constexpr Move NoMove{};

using MoveVector = std::vector<Move>;

// The most pseudo-legal moves a board can give its side to move. Boards that
// are accepted on purpose (more than eight pawns, promoted pieces, a side of
// queens) go far beyond the 218 of a real game, so the bound is the smaller of
// two that hold for any n pieces of the mover, its king included:
//  - by piece: a queen has at most 27 moves and no other piece more (a king 8
//    and two castlings, a pawn three squares times four promotions), so
//    27 (n - 1) + 10;
//  - by target: a move ends on one of the 64 - n squares without an own
//    piece and comes from one of 8 directions (from the nearest piece that
//    way: sliders do not jump, pawns and kings step, a double push or a
//    castling passes an empty square) or one of 8 knight jumps, so at most
//    16 (64 - n), plus three more letters for each of at most 24 promoting
//    moves (three ways onto each of the 8 last-rank squares).
constexpr int max_pseudo_legal_moves() {
    int most = 0;
    for (int n = 1; n <= 64; ++n) {
        const int by_piece = 27 * (n - 1) + 10;
        const int by_target = 16 * (64 - n) + 3 * 24;
        const int bound = by_piece < by_target ? by_piece : by_target;
        if (bound > most) most = bound;
    }
    return most;
}

// Fixed-capacity move list for the hot paths (generation, search), large
// enough for any board; only the entries in use are ever touched.
class MoveList {
public:
    static constexpr int Capacity = max_pseudo_legal_moves();

    // The storage is left uninitialised: a list is built at every node and
    // only its first size() entries are ever read.
    MoveList() {}
    MoveList(const MoveList& other) : size_(other.size_) {
        for (int i = 0; i < size_; ++i) moves_[i] = other.moves_[i];
    }
    MoveList& operator=(const MoveList& other) {
        size_ = other.size_;
        for (int i = 0; i < size_; ++i) moves_[i] = other.moves_[i];
        return *this;
    }

    void push(const Move& m) { moves_[size_++] = m; }
    void clear() { size_ = 0; }
    int size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Move& operator[](int i) const { return moves_[i]; }
    Move& operator[](int i) { return moves_[i]; }
    const Move* begin() const { return moves_; }
    const Move* end() const { return moves_ + size_; }
    Move* begin() { return moves_; }
    Move* end() { return moves_ + size_; }
    void truncate(int n) { size_ = n; }

private:
    union {
        Move moves_[Capacity];
    };
    int size_ = 0;
};

// ---------------------------------------------------------------------------
// Position
// ---------------------------------------------------------------------------

// The 64 board letters, indexed by square.
using Board = std::array<char, 64>;

// Knights, bishops, rooks and queens of both sides together, by value.
inline int piece_material(const Board& board) {
    int sum = 0;
    for (char p : board) {
        const char k = piece_kind(p);
        if (k == 'n' || k == 'b' || k == 'r' || k == 'q') sum += piece_value(p);
    }
    return sum;
}

// Kind index of the bitboards: pawns, knights, bishops, rooks, queens, kings.
enum PieceSlot { SlotPawn, SlotKnight, SlotBishop, SlotRook, SlotQueen, SlotKing };

namespace board_bits_detail {

// Letter to slot: White's pieces 0..5, Black's 6..11, any other letter 12,
// an empty square 13.
constexpr std::array<std::uint8_t, 256> build_letter_slots() {
    std::array<std::uint8_t, 256> t{};
    for (auto& v : t) v = 12;
    t[0] = 13;
    const char letters[12] = {'P', 'N', 'B', 'R', 'Q', 'K', 'p', 'n', 'b', 'r', 'q', 'k'};
    for (int i = 0; i < 12; ++i) t[static_cast<unsigned char>(letters[i])] = std::uint8_t(i);
    return t;
}

inline constexpr std::array<std::uint8_t, 256> LetterSlots = build_letter_slots();

}  // namespace board_bits_detail

// The slot of a letter: 0..5 White, 6..11 Black (the kind is the slot less
// 6 times the colour), 12 another letter, 13 empty.
inline int letter_slot(char p) { return board_bits_detail::LetterSlots[static_cast<unsigned char>(p)]; }

// Bitboards of a board of letters (bit n is square n, a1 = 0): the squares
// of each kind and of each colour (0 White, 1 Black), and every square that
// holds a letter. A letter that is no piece (only boards built by hand in
// tests hold one) is in `occupied` alone: it belongs to no kind or colour
// and still blocks lines.
struct BoardBits {
    std::uint64_t kinds[6];
    std::uint64_t colours[2];
    std::uint64_t occupied;

    BoardBits() : kinds{}, colours{}, occupied(0) {}
    explicit BoardBits(const Board& b);

    // Pieces of colour c of a kind (a PieceSlot), and all of colour c.
    std::uint64_t pieces(int c, int kind) const { return kinds[kind] & colours[c]; }
    std::uint64_t pieces(int c) const { return colours[c]; }

    // Takes `letter` (not 0) off `sq`, where it stands, or puts it on `sq`,
    // which is empty.
    void toggle(int sq, char letter) {
        const std::uint64_t b = std::uint64_t(1) << sq;
        occupied ^= b;
        const int slot = letter_slot(letter);
        if (slot < 12) {
            const int black = slot >= 6;
            kinds[slot - 6 * black] ^= b;
            colours[black] ^= b;
        }
    }

    friend bool operator==(const BoardBits& a, const BoardBits& b) {
        for (int k = 0; k < 6; ++k)
            if (a.kinds[k] != b.kinds[k]) return false;
        return a.colours[0] == b.colours[0] && a.colours[1] == b.colours[1] && a.occupied == b.occupied;
    }
};

constexpr int KeyHistorySize = 101;

struct Position {
    Board board{};
    bool white_to_move = true;
    std::uint8_t castling = 0;
    std::int32_t en_passant = -1;
    std::int32_t halfmove_clock = 0;
    std::int32_t fullmove_number = 1;
    std::int32_t white_king = -1;
    std::int32_t black_king = -1;
    std::uint64_t key = 0;
    // Keys of the positions since the history was last reset. Stored as a
    // ring so that a move on a full history writes one key instead of
    // shifting a hundred: read it through history_key(), oldest first.
    // Only the history_count keys from history_start on are ever read, so
    // only they are copied (the search copies a position at every node).
    std::array<std::uint64_t, KeyHistorySize> key_history;
    std::int32_t history_count = 0;
    std::int32_t history_start = 0;  // ring index of the oldest key
    bool last_move_forced = false;
    // Derived from `board` like the king fields, kept in step by set_fen and
    // make_move, so that the attack questions of a node need no build.
    BoardBits bits;

    // The start position.
    Position();

    Position(const Position& other)
        : board(other.board),
          white_to_move(other.white_to_move),
          castling(other.castling),
          en_passant(other.en_passant),
          halfmove_clock(other.halfmove_clock),
          fullmove_number(other.fullmove_number),
          white_king(other.white_king),
          black_king(other.black_king),
          key(other.key),
          history_count(other.history_count),
          history_start(other.history_start),
          last_move_forced(other.last_move_forced),
          bits(other.bits) {
        copy_history(other);
    }

    Position& operator=(const Position& other) {
        if (this == &other) return *this;
        board = other.board;
        white_to_move = other.white_to_move;
        castling = other.castling;
        en_passant = other.en_passant;
        halfmove_clock = other.halfmove_clock;
        fullmove_number = other.fullmove_number;
        white_king = other.white_king;
        black_king = other.black_king;
        key = other.key;
        history_count = other.history_count;
        history_start = other.history_start;
        last_move_forced = other.last_move_forced;
        bits = other.bits;
        copy_history(other);
        return *this;
    }

    std::uint64_t get_key() const { return key; }

    // i-th key of the history, 0 the oldest, history_count - 1 the current.
    std::uint64_t history_key(int i) const {
        int idx = history_start + i;
        if (idx >= KeyHistorySize) idx -= KeyHistorySize;
        return key_history[idx];
    }

    // Resets the history to the current key alone.
    void reset_history() {
        history_start = 0;
        history_count = 1;
        key_history[0] = key;
    }

    // Appends the current key, dropping the oldest when 101 are held.
    void push_history() {
        if (history_count < KeyHistorySize) {
            int idx = history_start + history_count;
            if (idx >= KeyHistorySize) idx -= KeyHistorySize;
            key_history[idx] = key;
            ++history_count;
        } else {
            key_history[history_start] = key;
            if (++history_start == KeyHistorySize) history_start = 0;
        }
    }

    char piece_on(int sq) const { return board[sq]; }

    int king_of(bool white) const { return white ? white_king : black_king; }

    // Builds `bits` again from `board`, for code that has written letters
    // into `board` by hand.
    void rebuild_bits() { bits = BoardBits(board); }

    // `bits` describe `board` (the self-check of debug builds).
    bool bits_match_board() const { return bits == BoardBits(board); }

private:
    // The live keys of `other`'s ring, at the same ring indices.
    void copy_history(const Position& other) {
        int count = other.history_count;
        if (count <= 0) return;
        if (count > KeyHistorySize) count = KeyHistorySize;
        int start = other.history_start;
        if (start < 0 || start >= KeyHistorySize) start = 0;
        const int first = count < KeyHistorySize - start ? count : KeyHistorySize - start;
        for (int i = 0; i < first; ++i) key_history[start + i] = other.key_history[start + i];
        for (int i = 0; i < count - first; ++i) key_history[i] = other.key_history[i];
    }
};

// ---------------------------------------------------------------------------
// FEN in and out
// ---------------------------------------------------------------------------

// All or nothing: false leaves the position untouched.
bool set_fen(Position& pos, const std::string& fen);
// Whether the men of the board can stand there after a game: per side at
// most sixteen men and eight pawns, no pawn on the first or last rank, and
// no more promoted pieces (queens beyond one, rooks, bishops and knights
// beyond two) than pawns missing. set_fen also reads boards that fail it,
// which tests and benchmarks build on purpose; a position from outside is
// refused when it fails.
bool material_can_arise(const Position& pos);
std::string position_to_fen(const Position& pos);
// FEN cut before its second blank: placement, a blank, the side letter. The
// opening books store positions under this text.
std::string fen_placement_and_side(const Position& pos);

// ---------------------------------------------------------------------------
// Move text and small facts
// ---------------------------------------------------------------------------

std::string move_to_uci(const Move& m);
int plies_played(const Position& pos);
bool is_opening_phase(const Position& pos);

// A board holding at least this many queens (both sides counted), as only
// promotions far beyond those of games bring about. Among so many queens
// nearly every move captures or checks, so the searches and look-aheads
// that follow captures and checks cut their lines short there.
constexpr int CrowdedBoardQueens = 5;
bool is_crowded_board(const Position& pos);

}  // namespace tavofish
