#include "engine/board/position.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <sstream>

#include "engine/board/attacks.h"
#include "engine/board/zobrist.h"

namespace tavofish {

namespace {

// Move numbers far beyond any game are clamped on reading so that counting
// plies or adding moves can never overflow.
constexpr long long MaxMoveNumber = 1'000'000'000;

bool is_piece_letter(char c) {
    switch (c) {
        case 'P': case 'N': case 'B': case 'R': case 'Q': case 'K':
        case 'p': case 'n': case 'b': case 'r': case 'q': case 'k':
            return true;
        default:
            return false;
    }
}

bool read_placement(const std::string& text, Board& board, int& white_king, int& black_king) {
    board.fill(0);
    if (text.empty()) return false;
    int rank = 7, count = 0, white_kings = 0, black_kings = 0;
    for (char c : text) {
        if (c == '/') {
            if (count != 8 || rank == 0) return false;
            --rank;
            count = 0;
        } else if (c >= '1' && c <= '8') {
            count += c - '0';
            if (count > 8) return false;
        } else if (is_piece_letter(c)) {
            if (count >= 8) return false;
            int sq = rank * 8 + count;
            board[sq] = c;
            if (c == 'K') { white_king = sq; ++white_kings; }
            if (c == 'k') { black_king = sq; ++black_kings; }
            ++count;
        } else {
            return false;
        }
    }
    return rank == 0 && count == 8 && white_kings == 1 && black_kings == 1;
}

// Whether a double step can have left `sq` as the en passant square: the
// side not to move has a pawn just past it, and both the square and the one
// that pawn came from are empty.
bool en_passant_square_possible(const Board& board, bool white_to_move, int sq) {
    if (rank_of(sq) != (white_to_move ? 5 : 2)) return false;
    const int toward_pawn = white_to_move ? -8 : 8;
    return !board[sq] && !board[sq - toward_pawn] && board[sq + toward_pawn] == (white_to_move ? 'p' : 'P');
}

}  // namespace

std::string square_name(int sq) {
    if (sq < 0 || sq > 63) return "-";
    return std::string{char('a' + file_of(sq)), char('1' + rank_of(sq))};
}

Position::Position() { set_fen(*this, StartFen); }

bool set_fen(Position& pos, const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side, castling, ep;
    if (!(in >> placement >> side >> castling >> ep)) return false;

    // The clocks read like stream numbers: a missing clock keeps the defaults,
    // text that is not a number reads as 0 and stops further reading, and a
    // number out of range saturates (then clamped below).
    long long halfmove = 0, fullmove = 1;
    if (in >> halfmove) in >> fullmove;

    Board board{};
    int white_king = -1, black_king = -1;
    if (!read_placement(placement, board, white_king, black_king)) return false;

    if (side != "w" && side != "b") return false;
    bool white_to_move = side == "w";

    std::uint8_t rights = 0;
    if (castling != "-") {
        for (char c : castling) {
            switch (c) {
                case 'K': rights |= WhiteKingSide; break;
                case 'Q': rights |= WhiteQueenSide; break;
                case 'k': rights |= BlackKingSide; break;
                case 'q': rights |= BlackQueenSide; break;
                default: return false;
            }
        }
    }

    int en_passant = -1;
    if (ep != "-") {
        if (ep.size() < 2 || ep[0] < 'a' || ep[0] > 'h' || ep[1] < '1' || ep[1] > '8') return false;
        en_passant = (ep[1] - '1') * 8 + (ep[0] - 'a');
        int r = rank_of(en_passant);
        if (r != 2 && r != 5) return false;
        // A square no double step can have left is ignored, so that no
        // pawn takes onto it and the key is that of the same position
        // without it. A square where no pawn can take is kept.
        if (!en_passant_square_possible(board, white_to_move, en_passant)) en_passant = -1;
    }

    // A position where the side that just moved is still in check cannot
    // arise in a game; accepting it would let a king be captured.
    int exposed_king = white_to_move ? black_king : white_king;
    if (is_square_attacked(board, exposed_king, white_to_move)) return false;

    pos.board = board;
    pos.white_to_move = white_to_move;
    pos.castling = rights;
    pos.en_passant = en_passant;
    pos.halfmove_clock = int(halfmove < 0 ? 0 : (halfmove > MaxMoveNumber ? MaxMoveNumber : halfmove));
    pos.fullmove_number = int(fullmove < 2 ? 1 : (fullmove > MaxMoveNumber ? MaxMoveNumber : fullmove));
    pos.white_king = white_king;
    pos.black_king = black_king;
    pos.key = compute_key(pos);
    pos.key_history.fill(0);
    pos.reset_history();
    pos.last_move_forced = false;
    pos.bits = BoardBits(board);
    return true;
}

std::string position_to_fen(const Position& pos) {
    std::string s;
    s.reserve(90);
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            char p = pos.board[rank * 8 + file];
            if (!p) {
                ++empty;
                continue;
            }
            if (empty) s += char('0' + empty);
            empty = 0;
            s += p;
        }
        if (empty) s += char('0' + empty);
        if (rank) s += '/';
    }
    s += pos.white_to_move ? " w " : " b ";
    if (pos.castling & WhiteKingSide) s += 'K';
    if (pos.castling & WhiteQueenSide) s += 'Q';
    if (pos.castling & BlackKingSide) s += 'k';
    if (pos.castling & BlackQueenSide) s += 'q';
    if (!(pos.castling & 15)) s += '-';
    s += ' ';
    s += (pos.en_passant >= 0 && pos.en_passant < 64) ? square_name(pos.en_passant) : "-";
    s += ' ';
    s += std::to_string(pos.halfmove_clock);
    s += ' ';
    s += std::to_string(pos.fullmove_number);
    return s;
}

std::string fen_placement_and_side(const Position& pos) {
    std::string fen = position_to_fen(pos);
    auto first = fen.find(' ');
    if (first == std::string::npos) return fen;
    auto second = fen.find(' ', first + 1);
    if (second == std::string::npos) return fen;
    return fen.substr(0, second);
}

std::string move_to_uci(const Move& m) {
    if (m.from < 0 || m.to < 0) return "0000";
    std::string s = square_name(m.from) + square_name(m.to);
    if (m.promotion) s += char(m.promotion >= 'A' && m.promotion <= 'Z' ? m.promotion - 'A' + 'a' : m.promotion);
    return s;
}

bool material_can_arise(const Position& pos) {
    constexpr std::uint64_t FirstAndLastRanks = 0xFF000000000000FFull;
    for (int colour = 0; colour < 2; ++colour) {
        const auto count = [&](int slot) { return std::popcount(pos.bits.pieces(colour, slot)); };
        if (pos.bits.pieces(colour, SlotPawn) & FirstAndLastRanks) return false;
        const int pawns = count(SlotPawn);
        const int promoted = std::max(count(SlotQueen) - 1, 0) + std::max(count(SlotRook) - 2, 0) +
                             std::max(count(SlotBishop) - 2, 0) + std::max(count(SlotKnight) - 2, 0);
        if (std::popcount(pos.bits.pieces(colour)) > 16 || pawns > 8 || promoted > 8 - pawns) return false;
    }
    return true;
}

bool is_crowded_board(const Position& pos) {
    return std::popcount(pos.bits.kinds[SlotQueen]) >= CrowdedBoardQueens;
}

int plies_played(const Position& pos) {
    return 2 * pos.fullmove_number + (pos.white_to_move ? 0 : 1) - 2;
}

bool is_opening_phase(const Position& pos) {
    int plies = plies_played(pos);
    if (plies > 19) return false;
    int occupied = 0;
    for (char p : pos.board) occupied += p != 0;
    return 32 - occupied <= plies;
}

}  // namespace tavofish
