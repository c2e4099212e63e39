/*
 * Recognises knight and bishop ideas: outpost squares a knight can reach, forks a knight move
 * prepares, lines a knight offer opens, and minor trades whose pawn recapture is punished or
 * doubles pawns. Each recogniser that takes a move returns 0 unless it is a real move of the
 * wanted kind, then compares the board before and after the move or walks legal replies and
 * answers through copies made by position_after_move, so the given position is only read. Helpers
 * that place a piece to test a square take their Board by value and work on that copy.
 */
#include "engine/knowledge/minor_pieces.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/eval/outposts.h"
#include "engine/eval/pieces.h"
#include "engine/board/geometry.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"
#include "engine/judges/minor_exchanges.h"

namespace tavofish {

namespace {

// Knight outpost term
constexpr int OutpostSquareBase          = 12;
constexpr int OutpostCentreFile          = 3;
constexpr int OutpostKnightOnEdge        = 6;
constexpr int OutpostSingleJump          = 9;
constexpr int OutpostCrampedKnightStep   = 2;   // per safe square short of four
constexpr int OutpostCrampedKnightLimit  = 4;
constexpr int OutpostAdvancedRank        = 3;
constexpr int OutpostPathDepth           = 2;

// Attack on an outpost guard
constexpr int GuardAttackBase            = 22;
constexpr int GuardAttackCentreFile      = 4;
constexpr int GuardAttackFourthRank      = -4;
constexpr int GuardAttackByNewKnight     = 4;

constexpr int BishopPairTradeOffer       = 44;
constexpr int BishopPairTradeOfferCentre = 52;

// Fork preparation: weights of the forked pieces
constexpr int ForkWeightKing             = 4;
constexpr int ForkWeightQueen            = 3;
constexpr int ForkWeightRook             = 2;
constexpr int ForkPreparationBase        = 32;
constexpr int ForkPreparationPerWeight   = 5;
constexpr int ForkPreparationTopWeight   = 8;
constexpr int ForkPreparationTop         = 72;

// Knight offer opening a line onto
constexpr int OfferUncoversKing          = 84;
constexpr int OfferUncoversQueen         = 72;
constexpr int OfferUncoversRook          = 48;

constexpr int PawnForkAnswersExchange    = 232;

// Freed pawn advance, by the enemy knights hit (two, three, four or more)
constexpr int FreedAdvanceHitsTwo        = 256;
constexpr int FreedAdvanceHitsThree      = 280;
constexpr int FreedAdvanceHitsFour       = 288;

constexpr int TradeDoublesPawns          = 304;

// Asks pawn_attacks_square about the side's own pawns; is_outpost_square pairs it with the same
// call for the other side.
bool own_pawn_supports(const Board& b, int sq, bool white) { return pawn_attacks_square(b, sq, white); }

// A non-promoting capture of an enemy knight or bishop by a knight or bishop.
bool is_minor_for_minor(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion) return false;
    const char piece = moving_piece(pos, m), target = pos.board[m.to];
    // The target's colour is judged against the moving piece's own colour, so the test works for
    // either side without reading whose turn it is.
    return is_minor(piece) && is_minor(target) && is_enemy_piece(target, is_white_piece(piece));
}

// ---------------------------------------------------------------------------
// Knight outpost term
// ---------------------------------------------------------------------------

// An empty square of files c-f, the side's relative ranks 3-5, held by an own
// pawn, out of reach of every enemy pawn now and later.
bool is_outpost_square(const Board& b, int x, bool white) {
    if (b[x] || !on_central_file(x)) return false;
    const int rel = relative_rank_number(x, white);
    if (rel < 3 || rel > 5) return false;
    return own_pawn_supports(b, x, white) && !pawn_attacks_square(b, x, !white) &&
           !pawn_can_challenge_square(b, x, white);
}

// Adds bonuses to a base of 12; worked: a d- or e-file square on relative rank 5, reached in one
// jump by a knight off the edge with two safe squares, scores 12+3+9+2*(4-2)+3 = 31.
int outpost_square_value(const Board& b, int x, int knight, int distance, bool white) {
    const int rel = relative_rank_number(x, white);
    int v = OutpostSquareBase;
    if (on_d_or_e_file(x)) v += OutpostCentreFile;
    if (on_edge_square(knight)) v += OutpostKnightOnEdge;
    if (distance == 1) v += OutpostSingleJump;
    // A knight with four or more safe squares gets nothing here; one with none gets 2*4 = 8.
    v += OutpostCrampedKnightStep * std::max(0, OutpostCrampedKnightLimit - minor_piece_safe_squares(b, knight));
    if (rel == 4 || rel == 5) v += OutpostAdvancedRank;
    return v;
}

// ---------------------------------------------------------------------------
// Fork preparation
// ---------------------------------------------------------------------------

int fork_weight(char p) {
    switch (piece_kind(p)) {
        case 'k': return ForkWeightKing;
        case 'q': return ForkWeightQueen;
        case 'r': return ForkWeightRook;
        default: return 0;
    }
}

// The knight, moved on `b` to `x`, forks king, queen and rook of the enemy:
// the value of that fork square, or 0.
int fork_square_value(Board b, int knight, int x, bool white) {
    // Read before the knight overwrites the square: a non-empty x is a capture, which the only
    // caller limits to an enemy pawn.
    const bool pawn_there = b[x] != 0;
    // b is a by-value copy, so moving the knight here leaves the caller's board as it was.
    b[x] = b[knight];
    b[knight] = 0;
    int weight = 0, pieces = 0;
    bool king = false, heavy = false;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = b[sq];
        // Only king, queen and rook carry a fork weight, so pawns and minors attacked from x are
        // ignored.
        if (!is_enemy_piece(p, white) || !fork_weight(p) || !piece_attacks_square(b, x, sq)) continue;
        weight += fork_weight(p);
        ++pieces;
        king |= piece_kind(p) == 'k';
        // heavy is set by a queen or rook, the only other pieces with weight.
        heavy |= piece_kind(p) != 'k';
    }
    // A single attacked target is no fork.
    if (pieces < 2) return 0;
    // On the seventh rank or on a pawn the knight can be taken or has used
    // up its jump: only a covered royal fork counts there.
    if (relative_rank_number(x, white) == 7 || pawn_there) {
        if (!king || !heavy) return 0;
        if (!other_piece_attacks(b, x, white, x)) return 0;
    }
    // Worked: a king and rook fork weighs 4+2 = 6 and scores 32+5*6 = 62; a weight of 8 or more,
    // such as king, queen and rook at 9, is capped at 72.
    return weight >= ForkPreparationTopWeight ? ForkPreparationTop
                                              : ForkPreparationBase + ForkPreparationPerWeight * weight;
}

// ---------------------------------------------------------------------------
// Pawn counts
// ---------------------------------------------------------------------------

// The side's pawns beyond one per file: 0 without doubled pawns.
int surplus_doubled_pawns(const Board& b, bool white) {
    const char pawn = piece_of_side('p', white);
    int total = 0;
    for (int f = 0; f < 8; ++f) {
        int n = 0;
        for (int r = 0; r < 8; ++r) n += b[make_square(f, r)] == pawn;
        // Every file counts at least one, so empty files cannot cancel doubled ones; worked: two
        // pawns on the c-file and none elsewhere give 2+7-8 = 1, three on one file give 3+7-8 = 2.
        total += std::max(1, n);
    }
    return total - 8;
}

// Own pawns on files c-f, relative ranks 4-6: a central pawn front.
int advanced_central_pawns(const Board& b, bool white) {
    const char pawn = piece_of_side('p', white);
    int n = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] != pawn || !on_central_file(sq)) continue;
        const int rel = relative_rank_number(sq, white);
        n += rel >= 4 && rel <= 6;
    }
    return n;
}

// The side to move (the mover, after an enemy pawn recapture) has a straight
// pawn push to files c-f, relative rank 4 or 5, that hits an enemy minor
// with at least three central pawns abreast.
bool pawn_fork_answers(const Position& pos, bool white) {
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& a : moves) {
        // Only a quiet, non-promoting pawn move qualifies; the same-file test that follows keeps
        // it a straight step forward.
        if (piece_kind(pos.board[a.from]) != 'p' || a.promotion || is_capture(pos, a)) continue;
        if (file_of(a.from) != file_of(a.to) || !on_central_file(a.to)) continue;
        const int rel = relative_rank_number(a.to, white);
        if (rel != 4 && rel != 5) continue;
        const Position after = position_after_move(pos, a);
        // Counted after the push, so the pushed pawn can be one of the three; the count does not
        // require the pawns to stand side by side.
        if (advanced_central_pawns(after.board, white) < 3) continue;
        // Any enemy minor attacked by the pushed pawn ends the search with true; no second target
        // is needed.
        for (int sq = 0; sq < 64; ++sq)
            if (is_enemy_piece(after.board[sq], white) && is_minor(after.board[sq]) &&
                piece_attacks_square(after.board, a.to, sq))
                return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int knight_outpost_potential(const Position& pos, bool white) {
    // Returns 0 for a side without knights; otherwise the best outpost value plus half the second
    // best, over outpost squares some knight reaches within the search depth.
    const Board& b = pos.board;
    const char knight = piece_of_side('n', white);
    // An array of 64 has room for a knight on every square, so count cannot run past it.
    int knights[64], count = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == knight) knights[count++] = sq;
    if (!count) return 0;

    int best = 0, second = 0;
    for (int x = 0; x < 64; ++x) {
        if (!is_outpost_square(b, x, white)) continue;
        // distance starts one past the depth, so only a knight at distance 1 or 2 is chosen; on a
        // tie the earlier knight in square order is kept.
        int chosen = -1, distance = OutpostPathDepth + 1;
        for (int i = 0; i < count; ++i) {
            const int d = knight_path_distance(b, knights[i], x, white, OutpostPathDepth);
            if (d < distance) distance = d, chosen = knights[i];
        }
        // A distance below 1 is skipped as well, so only real jumps score.
        if (chosen < 0 || distance < 1) continue;
        const int v = outpost_square_value(b, x, chosen, distance, white);
        // Keeps the two largest values, a value equal to best going to second; worked: squares
        // worth 31, 24 and 20 give 31 + 24/2 = 43, halved in integers.
        if (v > best) second = best, best = v;
        else if (v > second) second = v;
    }
    return best + second / 2;
}

int pawn_move_raises_knight_outpost_potential(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'p' || !is_quiet(pos, m)) return 0;
    // The potential measured belongs to the opponent: the result is how much this pawn move adds
    // to the enemy knights' best outposts.
    const bool enemy = !mover_is_white(pos, m);
    const int before = knight_outpost_potential(pos, enemy);
    const int after = knight_outpost_potential(position_after_move(pos, m), enemy);
    // Worked: an enemy potential of 20 before and 35 after gives 15; any drop gives 0.
    return std::max(0, after - before);
}

int minor_move_attacks_outpost_guard(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_minor(moving_piece(pos, m)) || !is_quiet(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const bool knight_moves = piece_kind(moving_piece(pos, m)) == 'n';
    const Board& b = pos.board;
    const Position after = position_after_move(pos, m);
    const char own_knight = piece_of_side('n', white);

    int best = 0;
    for (int x = 0; x < 64; ++x) {
        // x must be empty both before and after the move, so the moving minor neither starts nor
        // lands on it.
        if (b[x] || after.board[x] || !on_central_file(x)) continue;
        const int rel = relative_rank_number(x, white);
        // Unlike is_outpost_square, ranks 4-6 are used and a present enemy pawn attack on x is not
        // tested; support by an own pawn and no later enemy pawn challenge are.
        if (rel < 4 || rel > 6 || !own_pawn_supports(b, x, white) || pawn_can_challenge_square(b, x, white)) continue;
        // The outpost must already be eyed by an own knight other than the
        // piece that moves away.
        bool other_knight = false, mover_guards = false;
        for (int sq = 0; sq < 64; ++sq) {
            if (b[sq] != own_knight || !piece_attacks_square(b, sq, x)) continue;
            // Only a knight can set mover_guards, since b[sq] must be an own knight; a moving
            // bishop always leaves it false.
            if (sq == m.from) mover_guards = true;
            else other_knight = true;
        }
        if (!other_knight) continue;
        int value = GuardAttackBase;
        if (on_d_or_e_file(x)) value += GuardAttackCentreFile;
        // Worked: e5 for White, relative rank 5, is worth 22+4 = 26, and c4, rank 4, is worth 22-4
        // = 18; a knight mover that did not already eye x adds 4 more.
        if (rel == 4) value += GuardAttackFourthRank;
        for (int e = 0; e < 64; ++e) {
            // e ranges over enemy knights and bishops that cover x on the board before the move,
            // and each must also pass newly_attacks for this move.
            if (!is_enemy_piece(b[e], white) || !is_minor(b[e]) || !piece_attacks_square(b, e, x)) continue;
            if (!newly_attacks(pos, after, m, e)) continue;
            // Only the best over all squares and defenders is kept, so several qualifying guards
            // do not add up.
            best = std::max(best, knight_moves && !mover_guards ? value + GuardAttackByNewKnight : value);
        }
    }
    return best;
}

int bishop_offers_trade_to_bishop_pair(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'b' || !is_quiet(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const int rel = relative_rank_number(m.from, white);
    // The bishop must leave a c-f square on relative rank 3-5.
    if (!on_central_file(m.from) || rel < 3 || rel > 5) return 0;
    const Position after = position_after_move(pos, m);
    const Board& b = after.board;
    const char enemy_bishop = piece_of_side('b', !white), own_knight = piece_of_side('n', white);

    int enemy_bishops = 0;
    bool facing = false;
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] != enemy_bishop) continue;
        ++enemy_bishops;
        // facing needs an enemy bishop and the moved bishop to attack each other on the new board,
        // so a bishop trade is on offer.
        facing |= piece_attacks_square(b, sq, m.to) && piece_attacks_square(b, m.to, sq);
    }
    // Fewer than two enemy bishops leaves no pair to break; the vacated square must also be out of
    // reach of a later enemy pawn challenge on the new board.
    if (enemy_bishops < 2 || !facing || pawn_can_challenge_square(b, m.from, white)) return 0;

    // An own knight takes over the vacated square in one jump, or in two
    // over an empty square.
    bool reached = false;
    // Works on the board after the move, where m.from is empty; the middle square of a two-jump
    // route, taken from Geo.knight, must be empty too.
    for (int n = 0; n < 64 && !reached; ++n) {
        if (b[n] != own_knight) continue;
        const SquareList& first = Geo.knight[n];
        for (int i = 0; i < first.count && !reached; ++i) {
            const int step = first.squares[i];
            if (step == m.from) reached = true;
            else if (!b[step]) {
                const SquareList& second = Geo.knight[step];
                for (int j = 0; j < second.count && !reached; ++j) reached = second.squares[j] == m.from;
            }
        }
    }
    if (!reached) return 0;
    // Worked: leaving d3 or e4 scores 52, leaving c5 or f4 scores 44.
    return on_d_or_e_file(m.from) ? BishopPairTradeOfferCentre : BishopPairTradeOffer;
}

int knight_move_prepares_fork(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'n' || !is_quiet(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    // Uses the board after the move, so fork targets are counted with the knight already on m.to.
    Board b = board_after_quiet_move(pos.board, m);

    int best = 0;
    const SquareList& jumps = Geo.knight[m.to];
    for (int i = 0; i < jumps.count; ++i) {
        const int x = jumps.squares[i];
        const char there = b[x];
        // The fork square must be empty or hold an enemy pawn the knight would capture; any other
        // occupant rules it out.
        if (there && there != piece_of_side('p', !white)) continue;
        const int rel = relative_rank_number(x, white);
        // Fork squares lie on relative ranks 3-7 and files b-g, and must not be covered by an
        // enemy pawn.
        if (rel < 3 || rel > 7 || file_of(x) == 0 || file_of(x) == 7) continue;
        if (pawn_attacks_square(b, x, !white)) continue;
        // fork_square_value works on its own copy of b, so every trial jump starts from the same
        // board; the best square's value wins.
        best = std::max(best, fork_square_value(b, m.to, x, white));
    }
    return best;
}

int knight_offer_opens_line(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'n' || !is_quiet(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const int rel = relative_rank_number(m.to, white);
    // The offered knight must land on files b-g, relative ranks 4-6.
    if (file_of(m.to) == 0 || file_of(m.to) == 7 || rel < 4 || rel > 6) return 0;
    Board after = board_after_quiet_move(pos.board, m);
    const char enemy_pawn = piece_of_side('p', !white);

    int worth = 0;
    for (int p = 0; p < 64; ++p) {
        // Each enemy pawn that attacks the knight's new square is tried as the recapturer.
        if (after[p] != enemy_pawn || !piece_attacks_square(after, p, m.to)) continue;
        // taken is the board after that pawn takes the knight, vacating p and perhaps opening a
        // line through it.
        Board taken = after;
        taken[m.to] = enemy_pawn;
        taken[p] = 0;
        for (int s = 0; s < 64; ++s) {
            const char k = piece_kind(after[s]);
            if (!is_own_piece(after[s], white) || (k != 'b' && k != 'r' && k != 'q')) continue;
            for (int t = 0; t < 64; ++t) {
                const char target = after[t];
                if (!is_enemy_piece(target, white)) continue;
                // These weights only rank king over queen over rook; any other target weighs 0 and
                // is never recorded.
                const int w = piece_kind(target) == 'k' ? 1200 : piece_kind(target) == 'q' ? 900
                            : piece_kind(target) == 'r' ? 500 : 0;
                // Targets no heavier than the best found so far are skipped, so worth only grows.
                if (w <= worth) continue;
                // A line counts as opened when s does not attack t after the knight move but does
                // after the pawn recapture.
                if (!piece_attacks_square(after, s, t) && piece_attacks_square(taken, s, t)) worth = w;
            }
        }
    }
    // Worked: a recapture that uncovers a bishop onto the enemy queen gives 900 and so 72.
    return worth == 1200 ? OfferUncoversKing : worth == 900 ? OfferUncoversQueen : worth == 500 ? OfferUncoversRook : 0;
}

int minor_exchange_answered_by_pawn_fork(const Position& pos, const Move& m) {
    if (!is_minor_for_minor(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const int rel = relative_rank_number(m.to, white);
    // The capture must land on files b-g, relative ranks 4-6.
    if (file_of(m.to) == 0 || file_of(m.to) == 7 || rel < 4 || rel > 6) return 0;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    bool recaptured = false;
    for (const Move& r : replies) {
        // Only pawn recaptures on m.to are checked; piece recaptures and other replies are
        // ignored.
        if (r.to != m.to || piece_kind(after.board[r.from]) != 'p') continue;
        recaptured = true;
        // Every pawn recapture must be met by a pawn fork for the mover; a single one that is not
        // makes the whole pattern give 0.
        if (!pawn_fork_answers(position_after_move(after, r), white)) return 0;
    }
    // Without any pawn recapture the result is 0.
    return recaptured ? PawnForkAnswersExchange : 0;
}

int piece_move_frees_pawn_advance(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char piece = moving_piece(pos, m);
    // Pawns and kings are excluded, and an empty from-square gives 0.
    if (!piece || piece_kind(piece) == 'p' || piece_kind(piece) == 'k') return 0;
    const bool white = mover_is_white(pos, m);
    // The own pawn must stand directly behind the vacated square on the same file; the 0-63 test
    // catches a step off the first or last rank.
    const int pawn_square = m.from - forward_step(white);
    if (pawn_square < 0 || pawn_square > 63 || pos.board[pawn_square] != piece_of_side('p', white)) return 0;

    // The mover moves again: the pawn steps onto the vacated square.
    Position probe;
    // If no such probe position can be made, the pattern gives 0.
    if (!probe_mover_moves_again(pos, m, probe)) return 0;
    MoveList moves;
    generate_legal(probe, moves);
    const Move* step = nullptr;
    for (const Move& a : moves)
        if (a.from == pawn_square && a.to == m.from && !is_capture(probe, a)) {
            // step points into moves, which stays alive until the function returns.
            step = &a;
            break;
        }
    if (!step) return 0;
    const Position advanced = position_after_move(probe, *step);
    const char enemy_knight = piece_of_side('n', !white);
    int hits = 0;
    for (const int df : {-1, 1}) {
        const int f = file_of(m.from) + df, r = rank_of(m.from) + (white ? 1 : -1);
        // Only the two squares diagonally ahead of m.from, where the advanced pawn attacks, are
        // checked; an off-board or occupied one is skipped.
        if (!on_board(f, r) || advanced.board[make_square(f, r)]) continue;
        for (int n = 0; n < 64; ++n)
            hits += advanced.board[n] == enemy_knight && piece_attacks_square(advanced.board, n, make_square(f, r));
    }
    if (hits < 2) return 0;
    // Worked: two hits give 256, three give 280, four or more give 288.
    return hits == 2 ? FreedAdvanceHitsTwo : hits == 3 ? FreedAdvanceHitsThree : FreedAdvanceHitsFour;
}

int minor_trade_forces_doubled_pawns(const Position& pos, const Move& m) {
    if (!is_minor_for_minor(pos, m)) return 0;
    // The traded pieces must be close in value, within EvenMinorTradeMargin.
    if (std::abs(piece_value(moving_piece(pos, m)) - piece_value(pos.board[m.to])) > EvenMinorTradeMargin) return 0;
    const Position after = position_after_move(pos, m);
    // A capture that gives check is excluded.
    if (in_check(after)) return 0;
    const bool enemy = !mover_is_white(pos, m);
    // Doubled pawns are measured for the opponent, the side that recaptures.
    const int doubled_before = surplus_doubled_pawns(pos.board, enemy);
    MoveList replies;
    generate_legal(after, replies);
    bool recaptured = false;
    for (const Move& r : replies) {
        if (r.to != m.to || !is_capture(after, r)) continue;
        // Any capture on m.to by a piece other than a pawn spoils the pattern.
        if (piece_kind(after.board[r.from]) != 'p') return 0;
        // Each pawn recapture must raise the opponent's surplus, e.g. from 0 to 1 when a b-pawn
        // takes on c and puts a second pawn on the c-file.
        if (surplus_doubled_pawns(position_after_move(after, r).board, enemy) <= doubled_before) return 0;
        recaptured = true;
    }
    // At least one qualifying pawn recapture is needed for 304.
    return recaptured ? TradeDoublesPawns : 0;
}

}  // namespace tavofish
