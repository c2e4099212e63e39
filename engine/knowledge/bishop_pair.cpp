/*
 * Scores candidate knight and bishop moves for patterns around bishops and knights, and each
 * recogniser returns a bonus built from the constants below or 0. Each one starts with cheap
 * filters on the move and the mover, and only builds the board or position after the move once
 * those pass. Several then walk the legal replies and answers a few plies deep, looking for
 * captures on the destination or on the queen's square, and score the position that results. The
 * helpers in the anonymous namespace are shared, and no function keeps state between calls.
 */
#include "engine/knowledge/bishop_pair.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/eval/eval_context.h"
#include "engine/eval/outposts.h"
#include "engine/eval/pieces.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

namespace {

// Knight on the stop square of a passed pawn: with a second pawn to hit from
// there, or only holding the square.
constexpr int StopSquareWithTarget       = 112;
constexpr int StopSquareHeld             = 72;

// The only non-zero answer of knight_supports_bishop_trade_offer.
constexpr int KnightCoversTradeOffer     = 104;

// Bishop offered to a pawn recapture: base and weight of each knight jump
// the lost enemy bishop watched.
constexpr int TradeOfferBase             = 112;
// With a base of 112 and 16 per jump, one jump scores 128 and two reach the cap of 144, so any
// jump beyond the second adds nothing.
constexpr int TradeOfferPerJump          = 16;
constexpr int TradeOfferCap              = 144;

// Knight after the queen trade: an unchallengeable square one jump away, or
// two.
constexpr int SurvivorOneJump            = 144;
constexpr int SurvivorTwoJumps           = 112;

// Given when the lone bishop holds at least ColourCentreSquares central squares of its colour.
constexpr int ColourCentreControl        = 192;
constexpr int ColourCentreSquares        = 2;

// Hemmed-in enemy bishop: base, per own pawn of the bishop's colour, cap of
// that term; the pawns and safe squares that make it hemmed in.
constexpr int RestrictedBishopBase       = 120;
// Example: three pawns add 36 for a total of 156, while five would add 60 but the cap keeps that
// term at 56, for 176.
constexpr int RestrictedBishopPerPawn    = 12;
constexpr int RestrictedBishopPawnCap    = 56;
// A hemmed-in bishop needs both of these: at least this many enemy pawns on its square colour, and
// at most RestrictedBishopSquares safe squares.
constexpr int RestrictedBishopPawns      = 3;
constexpr int RestrictedBishopSquares    = 8;

constexpr int EscapeWithSafeCheck        = 176;

// A check blocked in the opening, by piece.
constexpr int CheckBlockedByKnight       = 240;
constexpr int CheckBlockedByBishop       = 192;

// Bishop retreat keeping the pair: base and weight per safe square.
constexpr int RetreatKeepingPairBase     = 176;
// 176 plus 6 per safe square reaches the cap of 224 at eight squares.
constexpr int RetreatPerSafeSquare       = 6;
constexpr int RetreatKeepingPairCap      = 224;

constexpr int RetreatFreesBishop         = 112;
constexpr int DevelopmentTradeOpensFile  = 208;

// Both bounds are included, and the rank is counted from the side's own point of view by
// relative_rank_number.
bool in_rank_band(int sq, bool white, int low, int high) {
    const int rel = relative_rank_number(sq, white);
    return rel >= low && rel <= high;
}

// The only square of the side's bishop, or -1 when the side has none or
// more than one.
int lone_bishop_square(const Board& b, bool white) {
    int found = -1;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == piece_of_side('b', white)) {
            // A second bishop of the side ends the search at once with -1.
            if (found >= 0) return -1;
            found = sq;
        }
    return found;
}

// Some enemy piece of a kind in `kinds` attacks the square.
bool attacked_by_kinds(const Board& b, int square, bool enemy_white, const char* kinds) {
    for (int sq = 0; sq < 64; ++sq) {
        const char p = b[sq];
        // enemy_white is the colour of the attackers, and empty squares and the other side's
        // pieces are skipped before any attack test.
        if (!p || !piece_is_side(p, enemy_white)) continue;
        for (const char* k = kinds; *k; ++k)
            if (piece_kind(p) == *k && piece_attacks_square(b, sq, square)) return true;
    }
    return false;
}

// Some reply of `after` captures on the square with a piece of a kind in
// `kinds`.
bool reply_takes_with(const Position& after, int square, const char* kinds) {
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies)
        for (const char* k = kinds; *k; ++k)
            if (recaptures_with(after, r, square, *k)) return true;
    return false;
}

// On the board of `b`, G and J share a diagonal with nothing between them.
bool bishop_reaches(const Board& b, int g, int j) {
    // df and dr are the file and rank distances, and a diagonal needs them equal in size. A df of
    // 0 also rejects g equal to j.
    const int df = file_of(j) - file_of(g), dr = rank_of(j) - rank_of(g);
    if (df == 0 || (df != dr && df != -dr)) return false;
    // Example: g = c1 (2) and j = f4 (29) give df = dr = 3 and a step of 8 + 1 = 9, so d2 (11) and
    // e3 (20) are checked before the loop stops at 29.
    const int step = (dr > 0 ? 8 : -8) + (df > 0 ? 1 : -1);
    for (int sq = g + step; sq != j; sq += step)
        if (b[sq]) return false;
    return true;
}

// The squares the knight standing on Q could reach after the queen trade,
// searched one jump and then two jumps away, each square once: 144 for a
// qualifying square one jump away, 112 two jumps away, else 0.
int survivor_jump_value(const Board& b, int q, bool white) {
    // A landing square must be empty, on the side's relative ranks 4 to 6, free of the pawn attack
    // that pawn_attacks_square reports for the enemy colour, and rejected by
    // pawn_can_challenge_square.
    auto qualifies = [&](int sq) {
        return !b[sq] && in_rank_band(sq, white, 4, 6) && !pawn_attacks_square(b, sq, !white) &&
               !pawn_can_challenge_square(b, sq, white);
    };
    // File offsets -2, -1, +1, +2; the negative rank offset first.
    constexpr int Jumps[8][2] = {{-2, -1}, {-2, 1}, {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {2, -1}, {2, 1}};
    // Marking q keeps the knight's own square from being scored, and each square is looked at once
    // across both levels.
    bool visited[64] = {};
    visited[q] = true;
    int level1[8];
    int count = 0;
    for (const auto& j : Jumps) {
        const int f = file_of(q) + j[0], r = rank_of(q) + j[1];
        if (!on_board(f, r) || visited[make_square(f, r)]) continue;
        const int sq = make_square(f, r);
        visited[sq] = true;
        level1[count++] = sq;
        // The first qualifying square one jump away returns 144 at once, so a square two jumps
        // away scores only when no such square qualifies.
        if (qualifies(sq)) return SurvivorOneJump;
    }
    // Second jumps start from every first-level square, occupied or not.
    for (int i = 0; i < count; ++i)
        for (const auto& j : Jumps) {
            const int f = file_of(level1[i]) + j[0], r = rank_of(level1[i]) + j[1];
            if (!on_board(f, r) || visited[make_square(f, r)]) continue;
            const int sq = make_square(f, r);
            visited[sq] = true;
            if (qualifies(sq)) return SurvivorTwoJumps;
        }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int knight_controls_passer_stop_square(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const char enemy_pawn = piece_of_side('p', !white);
    int best = 0;
    for (int p = 0; p < 64; ++p) {
        // Only enemy pawns on their relative rank 4 or beyond that pawn_is_passed accepts are
        // considered.
        if (b[p] != enemy_pawn || relative_rank_number(p, !white) < 4) continue;
        if (!pawn_is_passed(b, p, !white)) continue;
        // The stop square is the one directly in front of the pawn, and it must lie on the board
        // and be empty.
        const int stop = p + forward_step(!white);
        if (stop < 0 || stop > 63 || b[stop]) continue;
        // The knight must attack the stop square from its new square, and must not already have
        // attacked it from its old one on the board before the move.
        if (!piece_attacks_square(b, m.to, stop) || piece_attacks_square(pos.board, m.from, stop)) continue;
        // A neighbour pawn on the same rank would guard the stop square once
        // the pawn advanced past it.
        bool accompanied = false;
        for (int f = file_of(p) - 1; f <= file_of(p) + 1; f += 2)
            if (f >= 0 && f < 8 && b[make_square(f, rank_of(p))] == enemy_pawn) accompanied = true;
        if (accompanied) continue;

        // On a copy the knight is placed on the stop square itself. If from there it also attacks
        // another enemy pawn, the score rises from 72 to 112.
        Board on_stop = b;
        on_stop[stop] = on_stop[m.to];
        on_stop[m.to] = 0;
        int value = StopSquareHeld;
        for (int sq = 0; sq < 64; ++sq)
            if (sq != p && on_stop[sq] == enemy_pawn && piece_attacks_square(on_stop, stop, sq)) value = StopSquareWithTarget;
        // The best score over all qualifying passers is kept.
        best = std::max(best, value);
    }
    return best;
}

int knight_supports_bishop_trade_offer(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const char own_bishop = piece_of_side('b', white), enemy_bishop = piece_of_side('b', !white);
    // x is a square a bishop could be offered on: empty, off the d and e files, on relative rank 3
    // or higher, and newly attacked by the knight.
    for (int x = 0; x < 64; ++x) {
        if (b[x] || on_d_or_e_file(x) || relative_rank_number(x, white) < 3) continue;
        if (!piece_attacks_square(b, m.to, x) || piece_attacks_square(pos.board, m.from, x)) continue;
        for (int bishop = 0; bishop < 64; ++bishop) {
            // Each own bishop that attacks x is moved there on a copy. An enemy bishop must then
            // attack x and be attacked from it, and must not already have been attacked by that
            // bishop from its old square before the knight move.
            if (b[bishop] != own_bishop || !piece_attacks_square(b, bishop, x)) continue;
            Board offered = b;
            offered[x] = own_bishop;
            offered[bishop] = 0;
            for (int e = 0; e < 64; ++e)
                if (offered[e] == enemy_bishop && piece_attacks_square(offered, x, e) &&
                    piece_attacks_square(offered, e, x) && !piece_attacks_square(pos.board, bishop, e))
                    return KnightCoversTradeOffer;
        }
    }
    return 0;
}

int bishop_trade_offer_with_pawn_recapture(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "b")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        if (!recaptures_with(after, r, m.to, 'b')) continue;
        // g is the square of the enemy bishop that took on m.to, and it is kept for the count
        // below.
        const int g = r.from;
        const Position p2 = position_after_move(after, r);
        MoveList answers;
        generate_legal(p2, answers);
        for (const Move& a : answers) {
            // Only our pawn taking back on m.to completes the trade.
            if (!recaptures_with(p2, a, m.to, 'p')) continue;
            const Board b = position_after_move(p2, a).board;
            int count = 0;
            for (int k = 0; k < 64; ++k) {
                if (b[k] != piece_of_side('n', white)) continue;
                for (int j = 0; j < 64; ++j) {
                    // A square j counts once per own knight if it is empty, on relative ranks 4 to
                    // 6, other than g, attacked by that knight and not attacked by an enemy pawn.
                    // It also needs the enemy bishop on g to have reached j on the board before
                    // the move.
                    if (j == g || b[j] || !in_rank_band(j, white, 4, 6)) continue;
                    if (!piece_attacks_square(b, k, j) || pawn_attacks_square(b, j, !white)) continue;
                    count += bishop_reaches(pos.board, g, j);
                }
            }
            // The first reply and answer with a non-zero count return. For example, one square
            // gives 128 and two or more give the cap of 144.
            if (count > 0) return std::min(TradeOfferBase + TradeOfferPerJump * count, TradeOfferCap);
        }
    }
    return 0;
}

int knight_advance_survives_queen_reply(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    const bool white = mover_is_white(pos, m);
    // The knight must land on relative ranks 4 to 6 and off the a and h files.
    if (!in_rank_band(m.to, white, 4, 6) || file_of(m.to) < 1 || file_of(m.to) > 6) return 0;
    const Position after = position_after_move(pos, m);
    // q ends as the last own queen in square order, and without a queen there is nothing to trade.
    int q = -1;
    for (int sq = 0; sq < 64; ++sq)
        if (after.board[sq] == piece_of_side('q', white)) q = sq;
    if (q < 0) return 0;

    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        if (!recaptures_with(after, r, q, 'q')) continue;
        const Position p2 = position_after_move(after, r);
        MoveList answers;
        generate_legal(p2, answers);
        for (const Move& a : answers) {
            // The trade is an enemy queen taking ours on q and then the moved knight, coming from
            // m.to, taking back there. The knight's score from q decides the answer.
            if (a.from != m.to || !recaptures_with(p2, a, q, 'n')) continue;
            const int value = survivor_jump_value(position_after_move(p2, a).board, q, white);
            if (value) return value;
        }
    }
    return 0;
}

int bishop_capture_controls_colour_centre(const Position& pos, const Move& m) {
    // Only a non-promoting capture by a bishop passes. That bishop must be the side's only one,
    // and the enemy must own a bishop on the same square colour.
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'b' || !is_capture(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    if (lone_bishop_square(b, white) != m.from) return 0;
    const int colour = square_colour(m.from);
    bool enemy_bishop_of_colour = false;
    for (int sq = 0; sq < 64; ++sq)
        enemy_bishop_of_colour |= b[sq] == piece_of_side('b', !white) && square_colour(sq) == colour;
    if (!enemy_bishop_of_colour) return 0;

    int held = 0;
    for (int x = 0; x < 64; ++x) {
        // Squares count if they are of the bishop's colour, on a central file, on relative ranks 3
        // to 4, and not held by an enemy piece. The bishop must attack them from m.from before the
        // capture. Squares that pawn_attacks_square reports for the mover's colour are left out.
        if (square_colour(x) != colour || !on_central_file(x) || !in_rank_band(x, white, 3, 4)) continue;
        if (is_enemy_piece(b[x], white) || !piece_attacks_square(b, m.from, x)) continue;
        held += !pawn_attacks_square(b, x, white);
    }
    return held >= ColourCentreSquares ? ColourCentreControl : 0;
}

int bishop_attacks_restricted_enemy_bishop(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "b")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const char enemy_bishop = piece_of_side('b', !white), enemy_pawn = piece_of_side('p', !white);
    // Exactly two enemy bishops are required, so both the attacked bishop e and the other bishop f
    // are always found.
    if (count_letter(b, enemy_bishop) != 2) return 0;
    for (int e = 0; e < 64; ++e) {
        // e must be newly attacked: by the bishop on m.to after the move, and not from m.from
        // before it.
        if (b[e] != enemy_bishop || !piece_attacks_square(b, m.to, e) || piece_attacks_square(pos.board, m.from, e))
            continue;
        int f = -1;
        for (int sq = 0; sq < 64; ++sq)
            if (sq != e && b[sq] == enemy_bishop) f = sq;
        int pawns = 0;
        // pawns counts the enemy pawns on the square colour of f, the bishop judged hemmed in.
        for (int sq = 0; sq < 64; ++sq) pawns += b[sq] == enemy_pawn && square_colour(sq) == square_colour(f);
        if (pawns >= RestrictedBishopPawns && minor_piece_safe_squares(b, f) <= RestrictedBishopSquares)
            return RestrictedBishopBase + std::min(RestrictedBishopPerPawn * pawns, RestrictedBishopPawnCap);
    }
    return 0;
}

int attacked_bishop_escapes_with_safe_check(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "b")) return 0;
    const bool white = mover_is_white(pos, m);
    // The mover must keep at least two bishops, and its origin must be attacked by an enemy knight
    // or bishop.
    if (count_letter(pos.board, piece_of_side('b', white)) < 2) return 0;
    if (!attacked_by_kinds(pos.board, m.from, !white, "nb")) return 0;
    const Position after = position_after_move(pos, m);
    // The escape must give check and land where no enemy pawn, knight, bishop, rook or queen
    // attacks. Kings are not in that list.
    if (!in_check(after) || attacked_by_kinds(after.board, m.to, !white, "pnbrq")) return 0;
    return EscapeWithSafeCheck;
}

int opening_check_blocked_by_minor(const Position& pos, const Move& m) {
    // When in check, a legal quiet knight or bishop move can only interpose on the checking line.
    if (!is_quiet_move_of(pos, m, "nb") || !in_check(pos)) return 0;
    // At most nineteen plies played, and no more men missing than plies.
    if (!is_opening_phase(pos)) return 0;
    const bool white = mover_is_white(pos, m);
    // Both squares must lie on the side's relative ranks 1 to 4, and the blocking square must be
    // on a central file.
    if (!in_rank_band(m.from, white, 1, 4) || !in_rank_band(m.to, white, 1, 4) || !on_central_file(m.to)) return 0;
    const bool knight = piece_kind(moving_piece(pos, m)) == 'n';
    // Takers no dearer than the blocker: for a knight a pawn or a knight, for
    // a bishop also a bishop.
    if (reply_takes_with(position_after_move(pos, m), m.to, knight ? "pn" : "pnb")) return 0;
    return knight ? CheckBlockedByKnight : CheckBlockedByBishop;
}

int attacked_bishop_retreats_keeping_pair(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "b")) return 0;
    const bool white = mover_is_white(pos, m);
    if (count_letter(pos.board, piece_of_side('b', white)) < 2) return 0;
    // The bishop must be attacked by a pawn, knight or bishop before the move, and no such piece
    // may take it on m.to afterwards.
    if (!attacked_by_kinds(pos.board, m.from, !white, "pnb")) return 0;
    const Position after = position_after_move(pos, m);
    if (reply_takes_with(after, m.to, "pnb")) return 0;
    // Example: 5 safe squares give 176 + 30 = 206, and eight or more reach 224.
    return std::min(RetreatKeepingPairCap,
                    RetreatKeepingPairBase + RetreatPerSafeSquare * minor_piece_safe_squares(after.board, m.to));
}

int knight_retreat_frees_own_bishop(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    const bool white = mover_is_white(pos, m);
    // The knight must come from a central file on relative ranks 5 to 8 and land on ranks 3 to 4,
    // off the a and h files.
    if (!on_central_file(m.from) || !in_rank_band(m.from, white, 5, 8)) return 0;
    if (!in_rank_band(m.to, white, 3, 4) || file_of(m.to) == 0 || file_of(m.to) == 7) return 0;
    // The side must own exactly one bishop, and that bishop's safe squares are compared before and
    // after the move.
    const int bishop = lone_bishop_square(pos.board, white);
    if (bishop < 0) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    // From its new square the knight must attack the square it left, and no enemy pawn may attack
    // it there.
    if (!piece_attacks_square(b, m.to, m.from) || pawn_attacks_square(b, m.to, !white)) return 0;
    if (minor_piece_safe_squares(b, bishop) < minor_piece_safe_squares(pos.board, bishop)) return 0;
    return RetreatFreesBishop;
}

int knight_development_trade_opens_rook_file(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    const bool white = mover_is_white(pos, m);
    const int home_rank = white ? 0 : 7;
    // Only a knight leaving the b or g file of its home rank qualifies.
    if (rank_of(m.from) != home_rank || (file_of(m.from) != 1 && file_of(m.from) != 6)) return 0;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        // The line followed is an enemy knight taking on m.to, our pawn taking back, then an enemy
        // bishop taking on m.to. file is the file the recapturing pawn left.
        if (!recaptures_with(after, r, m.to, 'n')) continue;
        const Position p2 = position_after_move(after, r);
        MoveList answers;
        generate_legal(p2, answers);
        for (const Move& a : answers) {
            if (!recaptures_with(p2, a, m.to, 'p')) continue;
            const int file = file_of(a.from);
            const Position p3 = position_after_move(p2, a);
            MoveList thirds;
            generate_legal(p3, thirds);
            for (const Move& t : thirds) {
                if (!recaptures_with(p3, t, m.to, 'b')) continue;
                const Board b = position_after_move(p3, t).board;
                const int base = make_square(file, home_rank);
                // Example: Nb1-c3, Nxc3, bxc3, Bxc3 leaves the b-file without a white pawn and b1
                // empty, so a rook on a1 scores 208.
                if (pawns_on_file(b, file, piece_of_side('p', white)) > 0 || b[base]) continue;
                for (int f = 0; f < 8; ++f) {
                    const int sq = make_square(f, home_rank);
                    if (b[sq] == piece_of_side('r', white) && piece_attacks_square(b, sq, base))
                        return DevelopmentTradeOpensFile;
                }
            }
        }
    }
    return 0;
}

}  // namespace tavofish
