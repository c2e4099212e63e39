#include "engine/knowledge/opening_development.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/move_words.h"

namespace tavofish {

namespace {

// --- Opening move bonus ----------------------------------------------------
constexpr int BishopFromQueenSide       = 40;   // c1/c8: always a useful development
constexpr int BishopBeforeKnight        = 40;   // f1/f8 while the g-knight still waits
constexpr int BishopToItalianDiagonal   = 84;   // f1-c4 (f8-c5): the active diagonal
constexpr int BishopFromKingSide        = 60;
constexpr int CastlingBonus             = 70;
constexpr int KingWalkPenalty           = -40;
constexpr int EarlyQueenPenalty         = -55;
constexpr int CentralDoublePush         = 60;   // d- or e-pawn two squares
constexpr int CFileDoublePush           = 42;
constexpr int CentralPawnMove           = 30;
constexpr int OtherPawnMove             = 10;
constexpr int KingKnightToBestSquare    = 84;   // Nf3 (Nf6) against the open Sicilian set-up
constexpr int KingKnightAgainstSicilian = 68;
constexpr int KingKnightBase            = 50;
constexpr int QueenKnightBlockedCentre  = 20;   // both centre pawns still home
constexpr int QueenKnightBase           = 40;
constexpr int KnightToRimPenalty        = -38;
constexpr int EarlyRookPenalty          = -10;
constexpr int RookBeforeMinorsPenalty   = -80;
constexpr int RookToFileWithEnemyPawn   = 16;   // half-open for the rook
constexpr int RookToOpenFile            = 28;

// --- Premature moves before castling ----------------------------------------
constexpr int RookFromCornerPenalty     = 192;
constexpr int RookMovePenalty           = 160;
constexpr int WingDoublePushTwoMinors   = 32;   // only two minors left at home
constexpr int WingDoublePushPenalty     = 80;
constexpr int WingSinglePushTwoMinors   = 80;
constexpr int WingSinglePushPenalty     = 112;
constexpr int AdvancedPawnPenalty       = 112;  // from relative rank 3, plus the rank term
constexpr int AdvancedPawnPerRank       = 32;
constexpr int AdvancedPawnRankCap       = 64;
constexpr int KnightBackOrRimPenalty    = 128;

// --- King cover --------------------------------------------------------------
constexpr int CoverPushBase             = 128;
constexpr int CoverPushTwoRanks         = 64;
constexpr int CoverPushOnKingFile       = 32;
constexpr int CoverPushAdvancedPawn     = 48;   // from relative rank 3 or 4
constexpr int MinEnemyAttackers         = 3;    // knights, bishops, rooks and queens

constexpr int FgPushBase                = 252;
constexpr int FgPushPerHomeMinor        = 16;
constexpr int FgPushHomeMinorCap        = 48;
constexpr int FgPushFPawn               = 48;
constexpr int FgPushOneRank             = -72;  // a single step weakens less
constexpr int FgPushKingOffEFile        = 48;
constexpr int FgPushCap                 = 384;

// Squares named from White's side; `own_square` turns them for Black.
constexpr int A1 = 0, B1 = 1, C1 = 2, E1 = 4, F1 = 5, G1 = 6, H1 = 7;
constexpr int D2 = 11, E2 = 12, F3 = 21;
constexpr int C4 = 26, E4 = 28, C5 = 34, E5 = 36;
constexpr int C8 = 58, F8 = 61, G8 = 62, B8 = 57, F6 = 45;

constexpr int own_square(int white_square, bool white) {
    return white ? white_square : white_square ^ 56;
}

constexpr int FileC = 2, FileD = 3, FileE = 4, FileF = 5, FileG = 6;

int occupied_squares(const Board& b) {
    return int(std::count_if(b.begin(), b.end(), [](char p) { return p != 0; }));
}

int count_pieces(const Board& b, bool white, const char* kinds) {
    int n = 0;
    for (char p : b)
        if (is_own_piece(p, white))
            for (const char* k = kinds; *k; ++k) n += piece_kind(p) == *k;
    return n;
}

bool has_piece(const Board& b, char letter) {
    return std::find(b.begin(), b.end(), letter) != b.end();
}

bool king_on_home_square(const Board& b, bool white) {
    return b[own_square(E1, white)] == piece_of_side('k', white);
}

// An enemy knight or bishop on a square the pawn attacks from `to`: the push
// gains a tempo on it, so it is no waste of time.
bool push_hits_enemy_minor(const Board& b, int to, bool white) {
    const int rank = rank_of(to) + (white ? 1 : -1);
    if (rank < 0 || rank > 7) return false;
    for (int df : {-1, 1}) {
        const int file = file_of(to) + df;
        if (file < 0 || file > 7) continue;
        const char p = b[make_square(file, rank)];
        if (is_enemy_piece(p, white) && (piece_kind(p) == 'n' || piece_kind(p) == 'b')) return true;
    }
    return false;
}

// The last own king in square order; -1 when there is none.
int last_own_king(const Board& b, bool white) {
    const char king = piece_of_side('k', white);
    for (int s = 63; s >= 0; --s)
        if (b[s] == king) return s;
    return -1;
}

// The enemy can still attack a weakened king: its queen and at least three
// pieces other than pawns and king.
bool enemy_can_attack_king(const Board& b, bool white) {
    return has_piece(b, piece_of_side('q', !white)) &&
           count_pieces(b, !white, "nbrq") >= MinEnemyAttackers;
}

bool leaves_enemy_in_check(const Position& pos, const Move& m) {
    return in_check(position_after_move(pos, m));
}

int opening_bishop_bonus(const Board& b, const Move& m, bool white) {
    if (m.from == C1 || m.from == C8) return BishopFromQueenSide;
    if (m.from != F1 && m.from != F8) return 0;
    if (b[own_square(G1, white)] == piece_of_side('n', white)) return BishopBeforeKnight;
    return m.to == (white ? C4 : C5) ? BishopToItalianDiagonal : BishopFromKingSide;
}

int opening_pawn_bonus(const Move& m) {
    const int file = file_of(m.from);
    const bool central = file == FileD || file == FileE;
    if (std::abs(m.to - m.from) == 16) {
        if (central) return CentralDoublePush;
        if (file == FileC) return CFileDoublePush;
    }
    return central ? CentralPawnMove : OtherPawnMove;
}

int opening_knight_bonus(const Board& b, const Move& m) {
    int base = 0;
    if (m.from == G1) {
        if (b[E4] == 'P' && b[C5] == 'p')
            base = m.to == F3 ? KingKnightToBestSquare : KingKnightAgainstSicilian;
        else
            base = KingKnightBase;
    } else if (m.from == G8) {
        if (b[E5] == 'p' && b[C4] == 'P')
            base = m.to == F6 ? KingKnightToBestSquare : KingKnightAgainstSicilian;
        else
            base = KingKnightBase;
    } else if (m.from == B1) {
        base = b[D2] == 'P' && b[E2] == 'P' ? QueenKnightBlockedCentre : QueenKnightBase;
    } else if (m.from == B8) {
        base = b[own_square(D2, false)] == 'p' && b[own_square(E2, false)] == 'p'
                   ? QueenKnightBlockedCentre
                   : QueenKnightBase;
    }
    const int to_file = file_of(m.to), to_rank = rank_of(m.to);
    if (to_rank == 0 || to_rank == 7 || to_file == 0 || to_file == 7) base += KnightToRimPenalty;
    return base;
}

int opening_rook_bonus(const Board& b, const Move& m, bool white) {
    const char knight = piece_of_side('n', white), bishop = piece_of_side('b', white);
    const bool minors_home = b[own_square(B1, white)] == knight || b[own_square(G1, white)] == knight ||
                             b[own_square(C1, white)] == bishop || b[own_square(F1, white)] == bishop;
    int value = king_on_home_square(b, white) && minors_home ? RookBeforeMinorsPenalty : EarlyRookPenalty;

    bool own_pawn = false, enemy_pawn = false;
    for (int rank = 0; rank < 8; ++rank) {
        const char p = b[make_square(file_of(m.to), rank)];
        own_pawn |= p == piece_of_side('p', white);
        enemy_pawn |= p == piece_of_side('p', !white);
    }
    if (!own_pawn) value += enemy_pawn ? RookToFileWithEnemyPawn : RookToOpenFile;
    return value;
}

}  // namespace

int opening_ply_count(const Position& pos) {
    return 2 * pos.fullmove_number - 2 + (pos.white_to_move ? 0 : 1);
}

bool opening_gate_holds(const Position& pos) {
    const int plies = opening_ply_count(pos);
    return plies <= 19 && 32 - occupied_squares(pos.board) <= plies;
}

int home_minor_count(const Board& board, bool white) {
    int n = 0;
    for (int s : {B1, C1, F1, G1}) {
        const char p = board[own_square(s, white)];
        n += is_own_piece(p, white) && (piece_kind(p) == 'n' || piece_kind(p) == 'b');
    }
    return n;
}

// The development a teacher asks for in the first moves: centre pawns two
// squares, knights before bishops towards the centre, castle early, and keep
// the queen, the rooks and the king at home.
int opening_move_bonus(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return 0;
    const char piece = moving_piece(pos, m);
    if (!piece || !opening_gate_holds(pos)) return 0;
    const bool white = is_white_piece(piece);
    switch (piece_kind(piece)) {
        case 'b': return opening_bishop_bonus(pos.board, m, white);
        case 'k': return std::abs(file_of(m.to) - file_of(m.from)) == 2 ? CastlingBonus : KingWalkPenalty;
        case 'q': return EarlyQueenPenalty;
        case 'p': return opening_pawn_bonus(m);
        case 'n': return opening_knight_bonus(pos.board, m);
        case 'r': return opening_rook_bonus(pos.board, m, white);
        default: return 0;
    }
}

// Before castling, with minors still at home, a rook move, a wing pawn move
// or a knight going back or to the rim spends a tempo the development needs.
int premature_move_before_castling_penalty(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (!piece) return 0;
    const bool white = is_white_piece(piece);
    const Board& b = pos.board;
    if (!king_on_home_square(b, white)) return 0;
    const int home_minors = home_minor_count(b, white);

    int penalty = 0;
    switch (piece_kind(piece)) {
        case 'r':
            if (home_minors < 1) return 0;
            penalty = m.from == own_square(A1, white) || m.from == own_square(H1, white)
                          ? RookFromCornerPenalty
                          : RookMovePenalty;
            break;
        case 'p': {
            if (home_minors < 2) return 0;
            const int file = file_of(m.from);
            const int rank = relative_rank_number(m.from, white);
            const bool wing = file <= 1 || file >= FileG;
            const bool advanced_c_or_f = (file == FileC || file == FileF) && rank >= 3;
            if (!wing && !advanced_c_or_f) return 0;
            if (push_hits_enemy_minor(b, m.to, white)) return 0;
            if (rank == 2) {
                const bool double_push = std::abs(m.to - m.from) == 16;
                if (double_push)
                    penalty = home_minors == 2 ? WingDoublePushTwoMinors : WingDoublePushPenalty;
                else
                    penalty = home_minors == 2 ? WingSinglePushTwoMinors : WingSinglePushPenalty;
            } else {
                penalty = AdvancedPawnPenalty + std::min(AdvancedPawnPerRank * (rank - 3), AdvancedPawnRankCap);
            }
            break;
        }
        case 'n': {
            if (home_minors < 2) return 0;
            const bool from_home = m.from == own_square(B1, white) || m.from == own_square(G1, white);
            const bool to_home = m.to == own_square(B1, white) || m.to == own_square(G1, white);
            const bool to_rim = file_of(m.to) == 0 || file_of(m.to) == 7;
            if ((from_home && to_rim) || (!from_home && to_home)) penalty = KnightBackOrRimPenalty;
            break;
        }
        default: return 0;
    }
    // A checking move has a purpose of its own.
    if (penalty && leaves_enemy_in_check(pos, m)) return 0;
    return penalty;
}

// Pawns in front of a king castled short (g-file) or long (c-file) are its
// shelter; pushing them opens lines for an enemy that still has its queen
// and pieces to use them.
int king_cover_pawn_push_score(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (piece_kind(piece) != 'p') return 0;
    const bool white = is_white_piece(piece);
    const Board& b = pos.board;
    const int king = last_own_king(b, white);
    if (king < 0) return 0;
    const int king_file = file_of(king);
    if ((king_file != FileC && king_file != FileG) || relative_rank_number(king, white) > 2) return 0;
    if (!enemy_can_attack_king(b, white)) return 0;
    const int from_rank = relative_rank_number(m.from, white);
    const int to_rank = relative_rank_number(m.to, white);
    if (std::abs(file_of(m.from) - king_file) > 1 || from_rank > 4 || to_rank <= from_rank) return 0;

    int score = CoverPushBase;
    if (to_rank - from_rank == 2) score += CoverPushTwoRanks;
    if (file_of(m.from) == king_file) score += CoverPushOnKingFile;
    if (from_rank >= 3) score += CoverPushAdvancedPawn;
    return score;
}

// The f- and g-pawns guard the diagonals to a king still near the centre;
// pushing them, two squares above all, opens those diagonals.
int f_g_pawn_push_near_king_penalty(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    const int file = file_of(m.from);
    if (piece_kind(piece) != 'p' || (file != FileF && file != FileG)) return 0;
    const bool white = is_white_piece(piece);
    const Board& b = pos.board;
    const int king = last_own_king(b, white);
    if (king < 0) return 0;
    const int king_file = file_of(king);
    if (relative_rank_number(king, white) > 2 || king_file == FileC || king_file == FileG) return 0;
    if (!enemy_can_attack_king(b, white)) return 0;
    const int from_rank = relative_rank_number(m.from, white);
    const int to_rank = relative_rank_number(m.to, white);
    if (std::abs(file - king_file) > 2 || from_rank > 4 || to_rank <= from_rank) return 0;

    int penalty = FgPushBase + std::min(FgPushPerHomeMinor * home_minor_count(b, white), FgPushHomeMinorCap);
    if (file == FileF) penalty += FgPushFPawn;
    if (to_rank - from_rank == 1) penalty += FgPushOneRank;
    if (king_file != FileE) penalty += FgPushKingOffEFile;
    return std::min(penalty, FgPushCap);
}

}  // namespace tavofish
