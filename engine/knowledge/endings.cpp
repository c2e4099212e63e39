#include "engine/knowledge/endings.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/eval/eval_context.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

namespace {

// Knights, bishops, rooks and queens of both sides together; above this the
// back rank is rarely the whole story.
constexpr int CutOffMaterialLimit = 1200;
constexpr int CutOffBase = 44;
constexpr int CutOffPerFile = 4;      // per file between the rook and the king
constexpr int CutOffFileBonusCap = 20;

// Pawn off or onto the lone bishop's colour, and the material below which
// the bishop's colour matters
constexpr int PawnOffBishopColour        = 10;
constexpr int PawnOntoBishopColour       = -8;
constexpr int BishopColourMaterial       = 1700;

// King moves in pawn endings: per king move kept (at most eight counted)
// and per step away from the nearest enemy pawn
constexpr int PerKingMoveKept            = 4;
constexpr int KingMovesCounted           = 8;
constexpr int PerStepFromEnemyPawn       = 6;

// One pawn against two
constexpr int PawnPushWithoutLever       = -160;
constexpr int KingIntoPawnCheck          = 160;
constexpr int PerStepNearerPawnPath      = 28;

constexpr int KingToCornerSquare         = 260;
constexpr int RookPawnKingRoute          = 240;
constexpr int RookPawnHomeKingRoute      = 220;
constexpr int BreakthroughPush           = 280;

// Majorities on both wings: a king move that keeps its mobility, any other
// king move, and a pawn move that gives up a wing
constexpr int MajorityKingKeepsMoves     = 12;
constexpr int MajorityKingMove           = 4;
constexpr int MajorityWingGivenUp        = -14;

constexpr int SplitPassersDoubleStep     = 144;
constexpr int SplitPassersKingFiles      = 3;    // the enemy king at least this many files away
constexpr int DoubleStepWeakness         = -48;

// Exchange leaving a passed pawn: base, per rank beyond the second, cap
constexpr int ExchangePasserBase         = 24;
constexpr int ExchangePasserPerRank      = 6;
constexpr int ExchangePasserCap          = 60;

constexpr int ActivityDeltaCap           = 64;

// The men of a board: kings and pawns only or not, how many, and each
// side's pawns and pieces.
struct Men {
    bool pawns_and_kings = true;
    int total = 0;
    int pawns[2] = {};   // [0] White, [1] Black
    int minors = 0;
    bool heavy = false;  // a rook or queen
};

Men count_men(const Board& b) {
    Men men;
    for (const char p : b) {
        if (!p) continue;
        ++men.total;
        const char k = piece_kind(p);
        if (k == 'p') ++men.pawns[is_white_piece(p) ? 0 : 1];
        if (k != 'p' && k != 'k') men.pawns_and_kings = false;
        if (k == 'n' || k == 'b') ++men.minors;
        if (k == 'r' || k == 'q') men.heavy = true;
    }
    return men;
}

constexpr int side_index(bool white) { return white ? 0 : 1; }

// An enemy pawn (for `white`) stands ahead of the square on its file or a
// neighbouring one: the pawn there would not be passed.
bool enemy_pawn_ahead(const Board& b, int sq, bool white) { return !pawn_is_passed(b, sq, white); }

int nearest_enemy_pawn(const Board& b, int sq, bool white) {
    int d = 8;
    for (int p = 0; p < 64; ++p)
        if (b[p] == piece_of_side('p', !white)) d = std::min(d, square_distance(sq, p));
    return d;
}

// ---------------------------------------------------------------------------
// The fixed king manoeuvres, drawn for White to move (S upper case, O lower
// case), rank 8 at the top. '*' marks a square the king may go to. For
// Black to move the picture is read upside down (rank r becomes rank
// 9 - r), with the colours swapped.
// ---------------------------------------------------------------------------

using Picture = const char* [8];

// King g2 to h1, and b2 to a1, out of the reach of O's two pawns.
constexpr Picture CornerKingside = {
    "........",
    "........",
    "........",
    "....p.p.",
    "........",
    ".....P..",
    "......K.",
    "...k...*",
};
constexpr Picture CornerQueenside = {
    "........",
    "........",
    "........",
    ".p.p....",
    "........",
    "..P.....",
    ".K......",
    "*...k...",
};

// The king goes home in front of its rook pawn while O's king stands in
// front of O's b- or g-pawn. The rook pawns of both sides, not drawn, may
// stand on any rank of their file.
constexpr Picture HomeQueenside = {
    "........",
    "........",
    "........",
    ".p......",
    ".k......",
    "........",
    ".K......",
    "**......",
};
constexpr Picture HomeKingside = {
    "........",
    "........",
    "........",
    "......p.",
    "......k.",
    "........",
    "......K.",
    "......**",
};

// The board as seen by S: for Black to move, ranks flipped and colours
// swapped, so that the pictures need drawing once.
Board seen_by(const Board& b, bool white) {
    if (white) return b;
    Board out{};
    for (int sq = 0; sq < 64; ++sq) {
        const char p = b[sq ^ 56];
        out[sq] = is_white_piece(p) ? char(p - 'A' + 'a') : is_black_piece(p) ? char(p - 'a' + 'A') : p;
    }
    return out;
}

// The board matches the picture's men and the king's target is a marked
// square. Only the drawn men are checked: the gates fix how many there are.
bool matches(const Picture& pic, const Board& b, int from, int to) {
    for (int row = 0; row < 8; ++row)
        for (int f = 0; f < 8; ++f) {
            const int sq = make_square(f, 7 - row);
            const char c = pic[row][f];
            if (c == '*') continue;
            if (c != '.' && b[sq] != c) return false;
            if (c == 'K' && sq != from) return false;
        }
    const int row = 7 - rank_of(to);
    return pic[row][file_of(to)] == '*';
}

bool pawn_on_file(const Board& b, int file, char pawn) { return pawns_on_file(b, file, pawn) > 0; }

// The gate of the three manoeuvres: a quiet king move of the side to move
// in a five-man pawn ending, S with one pawn and O with two.
bool one_against_two(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "k")) return false;
    const Men men = count_men(pos.board);
    const bool s = pos.white_to_move;
    return men.pawns_and_kings && men.total == 5 && king_square(pos.board, true) >= 0 &&
           king_square(pos.board, false) >= 0 && men.pawns[side_index(s)] == 1 && men.pawns[side_index(!s)] == 2;
}

// The move's squares as S sees them.
int seen_square(int sq, bool white) { return white ? sq : sq ^ 56; }

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int pawn_move_off_own_bishop_colour(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "p")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    if (has_queen(b) || piece_material(b) > BishopColourMaterial) return 0;
    int bishops = 0, bishop = -1;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == piece_of_side('b', white)) {
            ++bishops;
            bishop = sq;
        }
    if (bishops != 1 || pawn_push_creates_passer(pos, m)) return 0;
    const int colour = square_colour(bishop);
    const bool from_on = square_colour(m.from) == colour, to_on = square_colour(m.to) == colour;
    if (from_on && !to_on) return PawnOffBishopColour;
    if (to_on && !from_on) return PawnOntoBishopColour;
    return 0;
}

int king_move_in_pawn_ending_score(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'k') return 0;
    if ((m.flags & MoveCapture) || pos.board[m.to]) return 0;
    const Board& b = pos.board;
    const Men men = count_men(b);
    const int pawns = men.pawns[0] + men.pawns[1];
    if (!men.pawns_and_kings || pawns <= 2) return 0;
    bool rammed = false;  // a white pawn with a black pawn right above it
    for (int sq = 0; sq < 56 && !rammed; ++sq) rammed = b[sq] == 'P' && b[sq + 8] == 'p';
    const bool crowded = men.total >= 6 && men.total <= 9 && pawns >= 4 && rammed;
    if (!crowded && !(men.total >= 3 && men.total <= 5)) return 0;

    const bool white = mover_is_white(pos, m);
    const Position next = position_after_move(pos, m);
    MoveList replies;
    generate_legal(next, replies);
    if (replies.empty()) return 0;
    int fewest = KingMovesCounted;
    for (const Move& r : replies) {
        const Position answered = position_after_move(next, r);
        MoveList own;
        generate_legal(answered, own);
        int king_moves = 0;
        for (const Move& k : own) king_moves += piece_kind(answered.board[k.from]) == 'k';
        fewest = std::min(fewest, king_moves);
    }
    const int d0 = nearest_enemy_pawn(b, m.from, white), d1 = nearest_enemy_pawn(next.board, m.to, white);
    return PerKingMoveKept * fewest - PerStepFromEnemyPawn * std::max(0, d1 - d0);
}

int two_pawns_vs_one_ending_move_score(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const Board& b = pos.board;
    const Men men = count_men(b);
    const bool s = pos.white_to_move;
    if (!men.pawns_and_kings || men.total != 5 || men.pawns[side_index(s)] != 1 || men.pawns[side_index(!s)] != 2)
        return 0;
    const char kind = piece_kind(moving_piece(pos, m));
    if (kind == 'p') {
        const Board after = position_after_move(pos, m).board;
        if (!enemy_pawn_ahead(after, m.to, s)) return 0;
        // Not passed: fine when an O pawn stands diagonally in front to
        // lever against; a lost pawn otherwise.
        const int r = rank_of(m.to) + (s ? 1 : -1);
        for (int f = file_of(m.to) - 1; f <= file_of(m.to) + 1; f += 2)
            if (on_board(f, r) && after[make_square(f, r)] == piece_of_side('p', !s)) return 0;
        return PawnPushWithoutLever;
    }
    if (kind != 'k') return 0;
    // A king two ranks in front of an O pawn, on a neighbouring file, walks
    // into the pawn's next step.
    int penalty = 0;
    const char o_pawn = piece_of_side('p', !s);
    const int o_step = s ? -8 : 8;
    for (int sq = 0; sq < 64 && !penalty; ++sq) {
        if (b[sq] != o_pawn) continue;
        const int front = sq + o_step;
        if (front < 0 || front > 63 || b[front]) continue;
        const int two_ahead = sq + 2 * o_step;
        if (two_ahead >= 0 && two_ahead < 64 && rank_of(m.to) == rank_of(two_ahead) &&
            std::abs(file_of(m.to) - file_of(sq)) == 1)
            penalty = KingIntoPawnCheck;
    }
    return PerStepNearerPawnPath * (nearest_pawn_distance(pos, m.from) - nearest_pawn_distance(pos, m.to)) - penalty;
}

int kp_ending_king_to_corner_square(const Position& pos, const Move& m) {
    if (!one_against_two(pos, m)) return 0;
    const bool s = pos.white_to_move;
    const Board b = seen_by(pos.board, s);
    const int from = seen_square(m.from, s), to = seen_square(m.to, s);
    return matches(CornerKingside, b, from, to) || matches(CornerQueenside, b, from, to) ? KingToCornerSquare : 0;
}

int kp_ending_rook_pawn_king_route(const Position& pos, const Move& m) {
    if (!one_against_two(pos, m)) return 0;
    const bool s = pos.white_to_move;
    const Board b = seen_by(pos.board, s);
    const int from = seen_square(m.from, s), to = seen_square(m.to, s);
    // Files of the two wings: the rook pawns, O's c- or f-pawn, O's king,
    // S's king and the file the king steps to.
    struct Route {
        int rook_file, pawn_file, o_king_file, king_file, to_file;
    };
    constexpr Route Routes[] = {{0, 2, 1, 2, 3}, {7, 5, 6, 5, 4}};
    for (const Route& route : Routes) {
        if (!pawn_on_file(b, route.rook_file, 'P') || !pawn_on_file(b, route.rook_file, 'p')) continue;
        if (file_of(from) != route.king_file || file_of(to) != route.to_file) continue;
        // S's king two ranks below O's pawn, O's king beside that pawn, and
        // the king's step one rank down.
        const int pawn = make_square(route.pawn_file, rank_of(from) + 2);
        if (rank_of(from) + 2 > 7 || b[pawn] != 'p') continue;
        if (b[make_square(route.o_king_file, rank_of(pawn))] != 'k') continue;
        if (rank_of(to) == rank_of(from) - 1) return RookPawnKingRoute;
    }
    return 0;
}

int kp_ending_rook_pawn_home_king_route(const Position& pos, const Move& m) {
    if (!one_against_two(pos, m)) return 0;
    const bool s = pos.white_to_move;
    const Board b = seen_by(pos.board, s);
    const int from = seen_square(m.from, s), to = seen_square(m.to, s);
    if (matches(HomeQueenside, b, from, to) && pawn_on_file(b, 0, 'P') && pawn_on_file(b, 0, 'p'))
        return RookPawnHomeKingRoute;
    if (matches(HomeKingside, b, from, to) && pawn_on_file(b, 7, 'P') && pawn_on_file(b, 7, 'p'))
        return RookPawnHomeKingRoute;
    return 0;
}

int kp_ending_breakthrough_push(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "p")) return 0;
    const Men men = count_men(pos.board);
    const bool s = pos.white_to_move;
    if (!men.pawns_and_kings || men.total != 5 || men.pawns[side_index(s)] != 2 || men.pawns[side_index(!s)] != 1)
        return 0;
    const Position pushed = position_after_move(pos, m);
    MoveList replies;
    generate_legal(pushed, replies);
    for (const Move& r : replies) {
        if (r.to != m.to || piece_kind(pushed.board[r.from]) != 'p') continue;
        const Position taken = position_after_move(pushed, r);
        MoveList own;
        generate_legal(taken, own);
        for (const Move& p : own) {
            if (piece_kind(taken.board[p.from]) != 'p' || !is_quiet(taken, p)) continue;
            const Position second = position_after_move(taken, p);
            MoveList answers;
            generate_legal(second, answers);
            for (const Move& a : answers) {
                if (a.to != p.to || piece_kind(second.board[a.from]) != 'p') continue;
                const Board end = position_after_move(second, a).board;
                // Only O's pawn is left, and S's king is within its square.
                int last = -1, count = 0;
                for (int sq = 0; sq < 64; ++sq)
                    if (piece_kind(end[sq]) == 'p') {
                        ++count;
                        last = sq;
                    }
                const int king = king_square(end, s);
                if (count != 1 || !piece_is_side(end[last], !s) || king < 0) continue;
                const int promotion = make_square(file_of(last), s ? 0 : 7);
                const int to_go = std::abs(rank_of(promotion) - rank_of(last));
                if (square_distance(king, promotion) <= to_go) return BreakthroughPush;
            }
        }
    }
    return 0;
}

namespace {

// The wings (files a-c, files f-h) on which S has a pawn that can still
// advance, faces an O pawn ahead and has not passed its fifth rank.
int wings_marked(const Board& b, bool s) {
    bool wing[2] = {};
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] != piece_of_side('p', s)) continue;
        const int f = file_of(sq);
        if (f == 3 || f == 4) continue;
        const int front = sq + forward_step(s);
        if (front < 0 || front > 63 || b[front]) continue;
        if (!enemy_pawn_ahead(b, sq, s) || relative_rank_number(sq, s) > 5) continue;
        wing[f <= 2 ? 0 : 1] = true;
    }
    return wing[0] + wing[1];
}

}  // namespace

int pawn_ending_majority_move_score(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const Men men = count_men(pos.board);
    if (!men.pawns_and_kings || men.total < 6 || men.total > 12 || men.pawns[0] + men.pawns[1] < 4) return 0;
    const bool s = pos.white_to_move;
    const int before = wings_marked(pos.board, s);
    if (before < 2) return 0;
    const char kind = piece_kind(moving_piece(pos, m));
    if (kind == 'k') return king_move_in_pawn_ending_score(pos, m) > 0 ? MajorityKingKeepsMoves : MajorityKingMove;
    if (kind != 'p') return 0;
    const Board after = position_after_move(pos, m).board;
    if (wings_marked(after, s) < before && !pawn_is_passed(after, m.to, s)) return MajorityWingGivenUp;
    return 0;
}

int pawn_ending_split_passers_double_step(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "p")) return 0;
    const Board& b = pos.board;
    const Men men = count_men(b);
    const bool s = pos.white_to_move;
    const int o_king = king_square(b, !s);
    if (!men.pawns_and_kings || o_king < 0 || men.pawns[side_index(s)] != 2) return 0;
    int pawns[2], n = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == piece_of_side('p', s)) pawns[n++] = sq;
    if (file_of(pawns[1]) - file_of(pawns[0]) != 2) return 0;
    if (file_of(pawns[0]) != 0 && file_of(pawns[1]) != 7) return 0;
    if (relative_rank_number(pawns[0], s) != 2 || relative_rank_number(pawns[1], s) != 2) return 0;
    const int inner = file_of(pawns[0]) == 0 ? pawns[1] : pawns[0];
    if (m.from != inner || std::abs(m.to - m.from) != 16) return 0;
    if (!pawn_is_passed(b, pawns[0], s) || !pawn_is_passed(b, pawns[1], s)) return 0;
    return std::abs(file_of(o_king) - file_of(inner)) >= SplitPassersKingFiles ? SplitPassersDoubleStep : 0;
}

int pawn_double_step_weakness_penalty(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "p") || std::abs(m.to - m.from) != 16) return 0;
    const Board& b = pos.board;
    const Men men = count_men(b);
    if (!men.pawns_and_kings || men.total < 4 || men.total > 12) return 0;
    const bool white = mover_is_white(pos, m);
    if (!enemy_pawn_ahead(b, m.from, white)) return 0;
    const int passed_over = (m.from + m.to) / 2;
    if (find_legal_move_by_squares(pos, m.from, passed_over).is_none()) return 0;
    if (pawn_is_passed(position_after_move(pos, m).board, m.to, white)) return 0;
    const int r = rank_of(m.to) + (white ? 1 : -1);
    for (int f = file_of(m.to) - 1; f <= file_of(m.to) + 1; ++f)
        if (on_board(f, r) && b[make_square(f, r)] == piece_of_side('p', !white)) return 0;
    if (enemy_pawn_attacks_square(pos, white, passed_over) && !enemy_pawn_attacks_square(pos, white, m.to)) return 0;
    return DoubleStepWeakness;
}

int pawn_ending_exchange_creates_passer(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "p")) return 0;
    const Men men = count_men(pos.board);
    if (!men.pawns_and_kings || men.total < 6 || men.total > 14) return 0;
    const bool s = pos.white_to_move;
    const Position pushed = position_after_move(pos, m);
    MoveList replies;
    generate_legal(pushed, replies);
    int best = 0;
    for (const Move& r : replies) {
        if (r.to != m.to || piece_kind(pushed.board[r.from]) != 'p') continue;
        const Position taken = position_after_move(pushed, r);
        MoveList recaptures;
        generate_legal(taken, recaptures);
        for (const Move& rc : recaptures) {
            if (rc.to != m.to || piece_kind(taken.board[rc.from]) != 'p') continue;
            const Board after = position_after_move(taken, rc).board;
            if (enemy_pawn_ahead(after, m.to, s)) continue;
            best = std::max(best, ExchangePasserBase + ExchangePasserPerRank * (relative_rank_number(m.to, s) - 1));
        }
    }
    return std::min(best, ExchangePasserCap);
}

int king_activity_delta_ending(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "k")) return 0;
    const Men men = count_men(pos.board);
    if (men.heavy || men.pawns[0] + men.pawns[1] == 0 || men.total > 14) return 0;
    const bool white = mover_is_white(pos, m);
    if (men.minors == 0 && relative_rank_number(m.from, white) >= 7) return 0;
    const int delta = king_activity_score(pos, white, men.minors, m.to) - king_activity_score(pos, white, men.minors, m.from);
    return std::clamp(delta, -ActivityDeltaCap, ActivityDeltaCap);
}

int rook_open_file_cuts_king(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion) return 0;
    const char rook = moving_piece(pos, m);
    if (piece_kind(rook) != 'r') return 0;
    const bool white = is_white_piece(rook);
    const BoardBits& bits = pos.bits;

    // The cheap tests on the file and the back rank come first: move ordering
    // asks this of every rook move; the material count is the last gate.
    const int file = file_of(m.to);
    if (bits.kinds[SlotPawn] & file_bb(file)) return 0;

    const int back_rank = rank_index_of(8, white);  // the enemy's first rank
    if (rank_of(m.to) == back_rank) return 0;

    // The path up the file to (not onto) the enemy's back rank is clear; the
    // square the rook leaves counts as empty.
    const Bitboard ahead = white ? ~Bitboard(0) << (m.to + 1) : (Bitboard(1) << m.to) - 1;
    const Bitboard path = ahead & file_bb(file) & ~(Bitboard(0xFF) << (8 * back_rank));
    if (path & bits.occupied & ~square_bb(m.from)) return 0;

    const int enemy = colour_index(!white);
    const Bitboard kings = bits.pieces(enemy, SlotKing);
    if (!kings) return 0;
    const int king = lsb(kings);  // the first from a1
    if (rank_of(king) != back_rank) return 0;

    const int material = 320 * popcount(bits.kinds[SlotKnight]) + 335 * popcount(bits.kinds[SlotBishop]) +
                         500 * popcount(bits.kinds[SlotRook]) + 900 * popcount(bits.kinds[SlotQueen]);
    if (material > CutOffMaterialLimit) return 0;

    // The king is shut in: its own pieces fill the squares in front of it,
    // after the move (the rook's square then holds no enemy piece).
    const int second_rank = rank_index_of(7, white);
    const Bitboard front = (((Bitboard(7) << file_of(king)) >> 1) & 0xFF) << (8 * second_rank);
    if (front & ~(bits.colours[enemy] & ~square_bb(m.to))) return 0;
    return CutOffBase + std::min(CutOffPerFile * std::abs(file - file_of(king)), CutOffFileBonusCap);
}

}  // namespace tavofish
