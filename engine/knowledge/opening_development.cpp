#include "engine/knowledge/opening_development.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/board/squares.h"
#include "engine/board/move_words.h"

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

// --- Development order --------------------------------------------------------
constexpr int KnightGuardsMinor         = 76;   // developing with a guard of an attacked minor
constexpr int BishopGuardsMinor         = 88;
constexpr int GuardFromF1               = 8;
constexpr int MinorBeforeQueenCentral   = 176;  // to the c- to f-files
constexpr int MinorBeforeQueenWing      = 152;
constexpr int MinorBeforeQueenBishop    = 16;
constexpr int PushInsteadOfDevelopment  = 176;

// A minor moving twice: the first figure under the opening gate, the second
// on a crowded board after it.
struct RepeatValues {
    int from_home_ranks;     // from relative rank 1 or 2
    int from_advanced;       // from relative rank 3 or higher
    int backwards;           // to a lower relative rank
    int blocks_home_bishop;  // onto a square an own home bishop watches
    int two_minors_home;     // H >= 2
};
constexpr RepeatValues OpeningRepeat{76, 28, 24, 40, 12};
constexpr RepeatValues CrowdedRepeat{96, 64, 32, 40, 16};

// --- The early queen ------------------------------------------------------------
constexpr int HarassedQueenOneMinor     = 100;  // H = 1
constexpr int HarassedQueenMinors       = 120;  // H >= 2
constexpr int QueenBackAlongFirstRank   = 112;
constexpr int QueenBackToFirstRank      = 80;
constexpr int MinOccupiedForRegroup     = 18;
constexpr int KingToCorner              = 72;
constexpr int RaidBase                  = 180;
constexpr int RaidPerMinor              = 80;
constexpr int RaidPerWingPawn           = 40;   // b7/f7 (b2/f2)
constexpr int RaidCap                   = 320;

// --- Development after the opening ----------------------------------------------
constexpr int LateMinorCentral          = 48;   // to the c- to f-files
constexpr int LateMinorWing             = 40;
constexpr int LateKingKnightCentral     = 52;
constexpr int LateKingKnightWing        = 44;
constexpr int MinOccupiedCrowded        = 20;
constexpr int MinPawnsCrowded           = 8;

// --- Minor takes a centre pawn ------------------------------------------------
constexpr int MinorTakesPawn            = 84;
constexpr int MinorTakesPawnOnDE        = 12;
constexpr int MinorTakesPawnOnThird     = -12;

// --- Pawn moves that leave the minors at home -----------------------------------
constexpr int FlankPushBase             = 4;
constexpr int FlankPushPerHomeMinor     = 8;
constexpr int FlankPushAdvanced         = 32;   // the pawn had moved before
constexpr int ChasePerHomeMinor         = 48;
constexpr int ChaseFromAdvanced         = 48;   // from relative rank 3 or higher
constexpr int ChaseFromHome             = -32;  // from relative rank 1 or 2
constexpr int ChaseWithFgPawn           = 48;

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

// The piece leaves the square it starts the game on: b1/g1 for a knight,
// c1/f1 for a bishop (b8, g8, c8, f8 for Black).
bool leaves_minor_home_square(char piece, int from) {
    if (!piece) return false;
    const bool white = is_white_piece(piece);
    switch (piece_kind(piece)) {
        case 'n': return from == own_square(B1, white) || from == own_square(G1, white);
        case 'b': return from == own_square(C1, white) || from == own_square(F1, white);
        default: return false;
    }
}

bool is_home_minor_square(int sq, bool white) {
    for (int s : {B1, C1, F1, G1})
        if (sq == own_square(s, white)) return true;
    return false;
}

// The middlegame has begun but few men are gone yet.
bool crowded_board_gate(const Board& b) {
    const int pawns = int(std::count_if(b.begin(), b.end(), [](char p) { return piece_kind(p) == 'p'; }));
    return occupied_squares(b) >= MinOccupiedCrowded && pawns >= MinPawnsCrowded;
}

int first_square_of(const Board& b, char letter) {
    for (int s = 0; s < 64; ++s)
        if (b[s] == letter) return s;
    return -1;
}

// Some legal move of the position scores above 0 under the recogniser: the
// side to move had a better move at hand.
bool some_legal_move_scores(const Position& pos, int (*recogniser)(const Position&, const Move&)) {
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& mv : moves)
        if (recogniser(pos, mv) > 0) return true;
    return false;
}

// The enemy queen is out: rank 1, then ranks 2-7, then rank 8 are searched
// and the first part holding an enemy queen decides; it must not be the
// enemy's own back rank.
bool enemy_queen_has_left_home(const Board& b, bool white) {
    const char queen = piece_of_side('q', !white);
    const int enemy_back_rank = rank_index_of(1, !white);
    constexpr int Parts[3][2] = {{0, 0}, {1, 6}, {7, 7}};
    for (const auto& part : Parts)
        for (int s = make_square(0, part[0]); s <= make_square(7, part[1]); ++s)
            if (b[s] == queen) return !(part[0] == enemy_back_rank && part[1] == enemy_back_rank);
    return false;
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

// Developing a minor so that it guards an own minor already attacked keeps
// the development going and answers the threat with the same move.
int opening_minor_development_bonus(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (!leaves_minor_home_square(piece, m.from) || !opening_gate_holds(pos)) return 0;
    const bool white = is_white_piece(piece);
    const Board& before = pos.board;
    const Board after = board_after_quiet_move(before, m);
    for (int s = 0; s < 64; ++s) {
        if (s == m.from || !is_own_piece(before[s], white) || !is_minor(before[s])) continue;
        if (relative_rank_number(s, white) < 3) continue;
        if (is_square_attacked(before, s, !white) && piece_attacks_square(after, m.to, s)) {
            const int value = piece_kind(piece) == 'n' ? KnightGuardsMinor : BishopGuardsMinor;
            return value + (m.from == own_square(F1, white) ? GuardFromF1 : 0);
        }
    }
    return 0;
}

// With the enemy queen already out, each developed minor may gain a tempo on
// it later; developing towards the centre is the move to make.
int opening_minor_develops_before_queen(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (!leaves_minor_home_square(piece, m.from) || !opening_gate_holds(pos)) return 0;
    const bool white = is_white_piece(piece);
    if (!enemy_queen_has_left_home(pos.board, white)) return 0;
    const int to_rank = relative_rank_number(m.to, white), to_file = file_of(m.to);
    if (to_rank < 2 || to_rank > 5 || to_file == 0 || to_file == 7) return 0;
    const int value = to_file >= FileC && to_file <= FileF ? MinorBeforeQueenCentral : MinorBeforeQueenWing;
    return value + (piece_kind(piece) == 'b' ? MinorBeforeQueenBishop : 0);
}

// A quiet pawn step while a minor could come out against the enemy queen
// wastes the tempo, unless the pawn itself attacks the queen.
int opening_pawn_push_instead_of_development(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (piece_kind(piece) != 'p' || std::abs(m.to - m.from) != 8) return 0;
    const bool white = is_white_piece(piece);
    const Board& b = pos.board;
    if (relative_rank_number(m.from, white) != 2 || !king_on_home_square(b, white)) return 0;
    if (!opening_gate_holds(pos)) return 0;
    const int queen = first_square_of(b, piece_of_side('q', !white));
    if (queen < 0 || !some_legal_move_scores(pos, opening_minor_develops_before_queen)) return 0;
    if (piece_attacks_square(board_after_quiet_move(b, m), m.to, queen)) return 0;
    return PushInsteadOfDevelopment;
}

// Moving a developed minor again costs the tempo the minors still at home
// need; the worst is a retreat, or blocking an own home bishop's diagonal.
// Running from an attack is excused only when no developing move could
// guard it instead.
int repeated_minor_move_penalty(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (!is_minor(piece)) return 0;
    const bool white = is_white_piece(piece);
    const Board& b = pos.board;
    const bool opening = opening_gate_holds(pos);
    if (!opening && !crowded_board_gate(b)) return 0;
    if (is_home_minor_square(m.from, white)) return 0;
    const int home_minors = home_minor_count(b, white);
    if (home_minors < 1) return 0;
    if (is_square_attacked(b, m.from, !white) && !some_legal_move_scores(pos, opening_minor_development_bonus))
        return 0;

    const RepeatValues& v = opening ? OpeningRepeat : CrowdedRepeat;
    const int from_rank = relative_rank_number(m.from, white);
    int penalty = from_rank <= 2 ? v.from_home_ranks : v.from_advanced;
    if (relative_rank_number(m.to, white) < from_rank) penalty += v.backwards;
    const char bishop = piece_of_side('b', white);
    for (int home : {C1, F1}) {
        const int s = own_square(home, white);
        if (b[s] == bishop && piece_attacks_square(b, s, m.to)) {
            penalty += v.blocks_home_bishop;
            break;
        }
    }
    if (home_minors >= 2) penalty += v.two_minors_home;
    return penalty;
}

// A queen out early and chased by enemy pieces loses a tempo with every
// flight while the minors wait at home.
int harassed_early_queen_penalty(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (piece_kind(piece) != 'q') return 0;
    const bool white = is_white_piece(piece);
    const int home = own_square(D1, white);
    if (m.from == home || m.to == home || !opening_gate_holds(pos)) return 0;
    const Board& b = pos.board;
    if (!king_on_home_square(b, white) || !is_square_attacked(b, m.from, !white)) return 0;
    const int home_minors = home_minor_count(b, white);
    if (home_minors < 1) return 0;
    return home_minors == 1 ? HarassedQueenOneMinor : HarassedQueenMinors;
}

// An attacked queen that goes back to its first rank is out of reach of the
// enemy pieces; best when it only slides along that rank.
int queen_regroups_on_back_rank(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (piece_kind(piece) != 'q') return 0;
    const bool white = is_white_piece(piece);
    const bool from_first_rank = relative_rank_number(m.from, white) == 1;
    if (relative_rank_number(m.to, white) != 1) return 0;
    if (m.to == own_square(D1, white) && !from_first_rank) return 0;
    const Board& b = pos.board;
    if (!has_piece(b, piece_of_side('q', !white)) || occupied_squares(b) < MinOccupiedForRegroup) return 0;
    if (!is_square_attacked(b, m.from, !white) || leaves_enemy_in_check(pos, m)) return 0;
    return from_first_rank ? QueenBackAlongFirstRank : QueenBackToFirstRank;
}

// Kg1-h1 (Kg8-h8) takes the king off a square the enemy already hits while
// its queen is still there to join the attack.
int king_steps_to_corner_under_attack(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (piece_kind(piece) != 'k') return 0;
    const bool white = is_white_piece(piece);
    if (m.from != own_square(G1, white) || m.to != own_square(H1, white)) return 0;
    const Board& b = pos.board;
    if (!has_piece(b, piece_of_side('q', !white)) || !is_square_attacked(b, m.from, !white)) return 0;
    if (leaves_enemy_in_check(pos, m)) return 0;
    return KingToCorner;
}

// An early queen move is worth it when, backed by another piece, it hits the
// weak b7 or f7 (b2, f2) pawn and more besides.
int opening_early_queen_raid(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (piece_kind(piece) != 'q') return 0;
    const bool white = is_white_piece(piece);
    if (m.from != own_square(D1, white) || !opening_gate_holds(pos)) return 0;
    const Board after = board_after_quiet_move(pos.board, m);
    bool backed = false;
    for (int s = 0; s < 64 && !backed; ++s)
        backed = s != m.to && is_own_piece(after[s], white) && piece_attacks_square(after, s, m.to);
    if (!backed) return 0;

    const char enemy_pawn = piece_of_side('p', !white);
    int wing_pawns = 0, minors = 0;
    for (int s : {B7, F7}) {
        const int sq = own_square(s, white);
        wing_pawns += after[sq] == enemy_pawn && piece_attacks_square(after, m.to, sq);
    }
    for (int s = 0; s < 64; ++s)
        minors += is_enemy_piece(after[s], white) && is_minor(after[s]) && piece_attacks_square(after, m.to, s);
    if (wing_pawns < 1 || wing_pawns + minors < 2) return 0;
    return std::min(RaidBase + RaidPerMinor * minors + RaidPerWingPawn * wing_pawns, RaidCap);
}

// Out of the opening with the board still full, a minor at home is a piece
// missing from the game; bringing it out is welcome.
int late_minor_development_bonus(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (!leaves_minor_home_square(piece, m.from)) return 0;
    const Board& b = pos.board;
    if (opening_gate_holds(pos) || !crowded_board_gate(b)) return 0;
    const bool white = is_white_piece(piece);
    const int to_file = file_of(m.to);
    if (to_file == 0 || to_file == 7 || relative_rank_number(m.to, white) == 1) return 0;
    const bool central = to_file >= FileC && to_file <= FileF;
    if (m.from == own_square(G1, white)) return central ? LateKingKnightCentral : LateKingKnightWing;
    return central ? LateMinorCentral : LateMinorWing;
}

// A minor that takes a centre pawn in the opening wins material and develops
// at once; on the d- and e-files most, on the third rank least.
int opening_minor_takes_central_pawn(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion) return 0;
    const char piece = moving_piece(pos, m);
    if (!is_minor(piece)) return 0;
    const bool white = is_white_piece(piece);
    // A pawn taken en passant is not on the to-square and does not count.
    if (pos.board[m.to] != piece_of_side('p', !white) || !opening_gate_holds(pos)) return 0;
    const int from_rank = relative_rank_number(m.from, white);
    const int to_rank = relative_rank_number(m.to, white), to_file = file_of(m.to);
    if (from_rank > 3 || to_file < FileC || to_file > FileF || to_rank < 3 || to_rank > 5) return 0;
    int value = MinorTakesPawn;
    if (to_file == FileD || to_file == FileE) value += MinorTakesPawnOnDE;
    if (to_rank == 3) value += MinorTakesPawnOnThird;
    return value;
}

// In a full middlegame with minors still at home, a wing or f-pawn push
// does nothing for the development, unless it gains a tempo on a minor.
int flank_pawn_push_penalty(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    const int file = file_of(m.from);
    if (piece_kind(piece) != 'p' || (file >= FileC && file <= FileE)) return 0;
    const bool white = is_white_piece(piece);
    const Board& b = pos.board;
    if (opening_gate_holds(pos) || !crowded_board_gate(b)) return 0;
    const int home_minors = home_minor_count(b, white);
    if (home_minors < 2) return 0;
    // A quiet pawn move leaves the enemy men where they were.
    if (push_hits_enemy_minor(b, m.to, white)) return 0;
    int penalty = FlankPushBase + FlankPushPerHomeMinor * home_minors;
    if (relative_rank_number(m.from, white) != 2) penalty += FlankPushAdvanced;
    return penalty;
}

// Chasing an enemy minor with pawns while undeveloped and uncastled loosens
// the position and lets the minor jump to a better square with tempo.
int undeveloped_pawn_chase_penalty(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    if (piece_kind(piece) != 'p') return 0;
    const bool white = is_white_piece(piece);
    const Board& b = pos.board;
    if (!king_on_home_square(b, white) || !has_piece(b, piece_of_side('q', !white))) return 0;
    const int home_minors = home_minor_count(b, white);
    if (home_minors < 3) return 0;
    // A quiet pawn move leaves the enemy men where they were.
    if (!push_hits_enemy_minor(b, m.to, white) || leaves_enemy_in_check(pos, m)) return 0;
    int penalty = ChasePerHomeMinor * home_minors;
    penalty += relative_rank_number(m.from, white) >= 3 ? ChaseFromAdvanced : ChaseFromHome;
    if (file_of(m.from) == FileF || file_of(m.from) == FileG) penalty += ChaseWithFgPawn;
    return penalty;
}

}  // namespace tavofish
