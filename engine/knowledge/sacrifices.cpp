/*
 * Scores capture and sacrifice moves by playing the following plies out. Each recogniser first
 * filters the move with is_trade or a piece check, applies it with position_after_move, then lists
 * the replies with generate_legal and follows only those that land on or near the capture square,
 * sometimes two to four plies deep. The score is chosen from what those lines show: material kept
 * according to material_balance, pawn damage measured by recapture_damage, checks given, or a new
 * passed pawn. Several recognisers keep the highest score over all lines, while
 * even_trade_recapture_damage_score keeps the least damaging recapture, since the enemy chooses
 * it.
 */
#include "engine/knowledge/sacrifices.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/eval/outposts.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

namespace {

// Loose pawns left by a minor trade: base, per pawn hit, per loose pawn, cap.
constexpr int LoosePawnsBase             = 72;
// Worked example: two pawns hit with one loose gives 72 + 24 + 8 = 104. Three hit with two loose
// would give 124 and is cut to 112.
constexpr int LoosePawnsPerPawn          = 12;
constexpr int LoosePawnsPerLoose         = 8;
constexpr int LoosePawnsCap              = 112;

// Returned whole when the four-ply rook line ends no more than the slack below the mover's
// starting balance: a balance of 0 sets the floor at -20.
constexpr int RookLineHoldsMaterial      = 220;
constexpr int RookLineMaterialSlack      = 20;

// Even trade: recapture damages. Per doubled enemy pawn; a pawn that stops
// in front of an own pawn in the centre while the enemy keeps a bishop; a
// hole left for an own knight; a file opened for an own rook; a queen
// recapture that lets ours take a central pawn; the bishop-for-knight extra.
constexpr int EvenTradeValueSlack        = 20;
// Any legal capture worth at least the traded piece plus this value makes the trade score 0.
constexpr int EvenTradeBiggerTarget      = 500;
constexpr int DamagePerDoubledPawn       = 88;
constexpr int DamageRamInCentre          = 144;
constexpr int DamageKnightHole           = 128;
constexpr int DamageOpenFileForRook      = 88;
constexpr int DamageQueenDraggedOut      = 144;
constexpr int DamageBishopForKnight      = 104;
// Every recapture on the trade square must do at least this much damage, and the least one is then
// capped at 240. Recaptures of 88 and 176 give 88, while one recapture of 40 gives 0.
constexpr int DamageMinimum              = 72;
constexpr int DamageCap                  = 240;

constexpr int PawnRecaptureUncoversRook  = 360;

// Decoy then capture: with check on the decoy square, with check elsewhere,
// without check; a rook landing on the seventh or eighth; a piece taken.
constexpr int DecoyCheckOnSquare         = 272;
// Worked example: a rook capture on the seventh that gives check elsewhere and takes a queen makes
// 256 + 64 + 48 = 368, which is cut to 336.
constexpr int DecoyCheckElsewhere        = 256;
constexpr int DecoyQuietRecapture        = 208;
constexpr int DecoyRookOnSeventh         = 64;
constexpr int DecoyTakesPiece            = 48;
constexpr int DecoyCap                   = 336;

// Exchange sacrifice: a bishop given for the pair's sake; a queen retake; a
// pawn retake, with a neighbour pawn, with the bishop pair; cap.
constexpr int SacrificeForBishopPair     = 320;
// A pawn retake with a neighbour, plus the bishop pair, makes 352 + 32 = 384, exactly the cap.
constexpr int SacrificeQueenRetakes      = 128;
constexpr int SacrificePawnRetakes       = 288;
constexpr int SacrificePawnWithNeighbour = 352;
constexpr int SacrificeBishopPair        = 32;
constexpr int SacrificeCap               = 384;

constexpr int SacrificeMakesPasser       = 304;
constexpr int SacrificeThenMinorTakes    = 240;

// The mover's pieces minus the enemy's, kings left out.
int material_balance(const Board& b, bool white) {
    // Each occupied square that does not hold a king adds its piece_value for the mover and
    // subtracts it for the enemy.
    int sum = 0;
    for (const char p : b) {
        if (!p || piece_kind(p) == 'k') continue;
        sum += piece_is_side(p, white) ? piece_value(p) : -piece_value(p);
    }
    return sum;
}

// Sum over the files of max(1, the side's pawns there): grows by one for
// each pawn that joins another on a file.
int doubled_file_sum(const Board& b, bool white) {
    int sum = 0;
    // Empty files and files with one pawn both count 1, so the sum is 8 plus the pawns beyond the
    // first on each file: pawns on c6, c5 and e4 give 9.
    for (int f = 0; f < 8; ++f) sum += std::max(1, pawns_on_file(b, f, piece_of_side('p', white)));
    return sum;
}

// A move of `pos` that takes a piece standing on its target square.
bool takes_a_piece(const Position& pos, const Move& r) { return r.from >= 0 && pos.board[r.to] != 0; }

// The damage one recapture of the even trade does to the enemy.
int recapture_damage(const Position& before, const Move& m, const Position& after, const Move& r, bool white) {
    // The recapturer is read before r is played, while it still stands on r.from.
    const char recapturer = piece_kind(after.board[r.from]);
    const Position next = position_after_move(after, r);
    const Board& b = next.board;
    int score = 0;
    if (recapturer == 'p') {
        // Each pawn the recapture doubles on an enemy file, compared with the enemy's files before
        // the trade, adds 88. A recapture that undoubles counts as 0, not as a negative.
        score = DamagePerDoubledPawn * std::max(0, doubled_file_sum(b, !white) - doubled_file_sum(before.board, !white));
        // front is the square ahead of the recapturing pawn, seen from the enemy's side. An own
        // pawn there rams it, which counts only on a central file while the enemy keeps a bishop;
        // the range test keeps the index on the board.
        const int front = m.to + forward_step(!white);
        if (on_central_file(m.to) && front >= 0 && front < 64 && b[front] == piece_of_side('p', white) &&
            count_letter(b, piece_of_side('b', !white)) > 0)
            score += DamageRamInCentre;
        // A hole needs three things: no enemy pawn attacks the square the pawn left, an own knight
        // attacks it, and pawn_can_challenge_square answers no for the mover's side.
        bool knight_sees_hole = false;
        for (int sq = 0; sq < 64; ++sq)
            knight_sees_hole |= b[sq] == piece_of_side('n', white) && piece_attacks_square(b, sq, r.from);
        if (!pawn_attacks_square(b, r.from, !white) && knight_sees_hole && !pawn_can_challenge_square(b, r.from, white))
            score += DamageKnightHole;
        // On the file the recapturing pawn left, an own rook anywhere and no remaining enemy pawn
        // count as a file opened for that rook.
        const int file = file_of(r.from);
        bool rook_on_file = false;
        for (int rank = 0; rank < 8; ++rank) rook_on_file |= b[make_square(file, rank)] == piece_of_side('r', white);
        if (rook_on_file && pawns_on_file(b, file, piece_of_side('p', !white)) == 0) score += DamageOpenFileForRook;
    } else if (recapturer == 'q') {
        MoveList answers;
        generate_legal(next, answers);
        for (const Move& a : answers)
            if (piece_kind(b[a.from]) == 'q' && b[a.to] == piece_of_side('p', !white) && on_central_file(a.to) &&
                relative_rank_number(a.to, white) >= 4) {
                score = DamageQueenDraggedOut;
                break;
            }
    }
    // Whatever piece recaptured, a bishop taking a knight adds 104 when enemy pawns stand on both
    // halves of the board (files a to d and e to h), an own knight remains and the enemy keeps a
    // bishop.
    if (piece_kind(before.board[m.from]) == 'b' && piece_kind(before.board[m.to]) == 'n') {
        bool west = false, east = false;
        for (int sq = 0; sq < 64; ++sq)
            if (b[sq] == piece_of_side('p', !white)) (file_of(sq) <= 3 ? west : east) = true;
        if (count_letter(b, piece_of_side('n', white)) > 0 && count_letter(b, piece_of_side('b', !white)) > 0 && west &&
            east)
            score += DamageBishopForKnight;
    }
    return score;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int minor_capture_attacks_loose_pawns(const Position& pos, const Move& m) {
    // b is the board before the capture, so the piece still on m.to is the enemy minor about to be
    // taken.
    if (!is_trade(pos, m, "nb", "nb")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    const char enemy_pawn = piece_of_side('p', !white);
    // The captured piece on the to-square was their guard: the pawns it
    // watched, by its own movement.
    int hit = 0, loose = 0;
    for (int sq = 0; sq < 64; ++sq) {
        // Only enemy pawns past their second relative rank that the taken minor attacks from m.to
        // are counted.
        if (b[sq] != enemy_pawn || relative_rank_number(sq, !white) <= 2 || !piece_attacks_square(b, m.to, sq)) continue;
        ++hit;
        bool neighbour = false;
        // f steps by two, so only the two neighbouring files are searched, on the pawn's rank and
        // the ranks either side. A pawn with no such neighbour is loose.
        for (int f = file_of(sq) - 1; f <= file_of(sq) + 1; f += 2)
            for (int r = rank_of(sq) - 1; r <= rank_of(sq) + 1; ++r)
                if (on_board(f, r) && b[make_square(f, r)] == enemy_pawn) neighbour = true;
        loose += !neighbour;
    }
    // At least two pawns must be hit and at least one of them loose, else 0.
    if (hit < 2 || loose < 1) return 0;
    return std::min(LoosePawnsCap, LoosePawnsBase + LoosePawnsPerPawn * hit + LoosePawnsPerLoose * loose);
}

int rook_takes_minor_sequence_holds_material(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "r", "nb")) return 0;
    const bool white = mover_is_white(pos, m);
    const int floor = material_balance(pos.board, white) - RookLineMaterialSlack;
    // Four plies are tried, each from generate_legal for the side then to move: an enemy pawn
    // retakes on m.to, an own rook retakes there, a rook then takes a minor anywhere, and a pawn
    // retakes on that square. The first such line that keeps the floor returns 220.
    const Position p1 = position_after_move(pos, m);
    MoveList l1;
    generate_legal(p1, l1);
    for (const Move& a : l1) {
        if (!recaptures_with(p1, a, m.to, 'p')) continue;
        const Position p2 = position_after_move(p1, a);
        MoveList l2;
        generate_legal(p2, l2);
        for (const Move& b : l2) {
            if (!recaptures_with(p2, b, m.to, 'r')) continue;
            const Position p3 = position_after_move(p2, b);
            MoveList l3;
            generate_legal(p3, l3);
            for (const Move& c : l3) {
                if (piece_kind(p3.board[c.from]) != 'r' || !is_minor(p3.board[c.to])) continue;
                const Position p4 = position_after_move(p3, c);
                MoveList l4;
                generate_legal(p4, l4);
                for (const Move& d : l4)
                    if (recaptures_with(p4, d, c.to, 'p') &&
                        material_balance(position_after_move(p4, d).board, white) >= floor)
                        return RookLineHoldsMaterial;
            }
        }
    }
    return 0;
}

int even_trade_recapture_damage_score(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "nbq", "nbq")) return 0;
    const char taker = moving_piece(pos, m), taken = pos.board[m.to];
    // Only near-equal trades pass: the two piece values may differ by at most 20.
    if (std::abs(piece_value(taker) - piece_value(taken)) > EvenTradeValueSlack) return 0;
    const bool white = mover_is_white(pos, m);
    // With something much bigger to take, the trade is not the move.
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& x : moves) {
        if (!is_capture(pos, x)) continue;
        // An en passant capture lands on an empty square, so it is valued as a pawn.
        const int value = (x.flags & MoveEnPassant) ? piece_value('p') : piece_value(pos.board[x.to]);
        if (value >= piece_value(taken) + EvenTradeBiggerTarget) return 0;
    }
    const Position after = position_after_move(pos, m);
    // A trade that gives check scores 0.
    if (in_check(after)) return 0;

    MoveList replies;
    generate_legal(after, replies);
    // least stays -1 until a recapture onto m.to is seen. Replies to other squares are ignored,
    // and with no recapture at all the score is 0.
    int least = -1;
    for (const Move& r : replies) {
        if (r.to != m.to) continue;
        const int score = recapture_damage(pos, m, after, r, white);
        // One weak recapture is open to the enemy, so the whole trade scores 0.
        if (score < DamageMinimum) return 0;
        least = least < 0 ? score : std::min(least, score);
    }
    return least < 0 ? 0 : std::min(DamageCap, least);
}

int bishop_trade_pawn_recapture_uncovers_enemy_rook(const Position& pos, const Move& m) {
    if (!is_trade(pos, m, "b", "b")) return 0;
    const bool white = mover_is_white(pos, m);
    // The mover must hold two bishops before the trade and have its king on its first rank, on a
    // central file.
    if (count_letter(pos.board, piece_of_side('b', white)) < 2) return 0;
    int king = -1;
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == piece_of_side('k', white)) king = sq;
    if (king < 0 || relative_rank_number(king, white) != 1 || !on_central_file(king)) return 0;
    const Position after = position_after_move(pos, m);
    if (in_check(after)) return 0;
    MoveList replies;
    generate_legal(after, replies);
    // Behind the pawn's old square, seen from the enemy: toward its own
    // first rank.
    const int back = white ? 1 : -1;
    // For each enemy pawn recapture, the file the pawn leaves is walked from its old square toward
    // the enemy's home. The first piece met must be an enemy rook, which the recapture then
    // uncovers.
    for (const Move& r : replies) {
        if (!recaptures_with(after, r, m.to, 'p')) continue;
        const Board b = position_after_move(after, r).board;
        for (int rank = rank_of(r.from) + back; rank >= 0 && rank < 8; rank += back) {
            const char p = b[make_square(file_of(r.from), rank)];
            if (!p) continue;
            if (p == piece_of_side('r', !white)) return PawnRecaptureUncoversRook;
            break;
        }
    }
    return 0;
}

int minor_decoy_followed_by_checking_capture(const Position& pos, const Move& m) {
    // Only a non-promoting minor move onto an empty square or an enemy pawn counts as a decoy. A
    // piece other than a pawn on the target ends the check.
    if (!is_real_move(m) || m.promotion || !is_minor(moving_piece(pos, m))) return 0;
    const char target = pos.board[m.to];
    if (target && piece_kind(target) != 'p') return 0;
    if (is_own_piece(target, mover_is_white(pos, m))) return 0;
    const bool took_pawn = target != 0;
    const bool white = mover_is_white(pos, m);
    // The balance before the decoy is used only by the quiet case.
    const int balance = material_balance(pos.board, white);

    // before_moves is filled lazily, at most once, the first time an off-square check needs
    // comparing.
    MoveList before_moves;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    int best = 0;
    bool before_listed = false;
    for (const Move& x : replies) {
        // Only enemy recaptures by king or pawn on the decoy square are followed.
        if (x.to != m.to || !(recaptures_with(after, x, m.to, 'k') || recaptures_with(after, x, m.to, 'p'))) continue;
        const Position p2 = position_after_move(after, x);
        MoveList answers;
        generate_legal(p2, answers);
        for (const Move& r : answers) {
            if (!takes_a_piece(p2, r)) continue;
            const char by = piece_kind(p2.board[r.from]), got = piece_kind(p2.board[r.to]);
            const Position p3 = position_after_move(p2, r);
            const bool check = in_check(p3);
            const bool on_square = r.to == m.to;
            bool qualifies = false;
            if (check) {
                qualifies = true;
                if (!on_square) {
                    // Elsewhere, the check must be one the decoy created.
                    if (!took_pawn) {
                        qualifies = false;
                    } else {
                        if (!before_listed) {
                            generate_legal(pos, before_moves);
                            before_listed = true;
                        }
                        for (const Move& o : before_moves)
                            if (o == r && is_capture(pos, o) && gives_check(pos, o)) qualifies = false;
                    }
                }
            } else {
                // Without check, a minor of the mover must retake a pawn on the decoy square
                // itself, on a central file at relative rank 4 or 5. The decoy must also have
                // taken a pawn, and the mover must not have been behind before it.
                qualifies = on_square && took_pawn && got == 'p' && balance >= 0 && (by == 'n' || by == 'b') &&
                            on_central_file(m.to) && relative_rank_number(m.to, white) >= 4 &&
                            relative_rank_number(m.to, white) <= 5;
            }
            if (!qualifies) continue;
            int score = check ? (on_square ? DecoyCheckOnSquare : DecoyCheckElsewhere) : DecoyQuietRecapture;
            if (by == 'r' && relative_rank_number(r.to, white) >= 7) score += DecoyRookOnSeventh;
            if (got == 'b' || got == 'r' || got == 'q') score += DecoyTakesPiece;
            // Each qualifying line is capped on its own, and the best over all recaptures and
            // answers is kept.
            best = std::max(best, std::min(score, DecoyCap));
        }
    }
    return best;
}

int exchange_sacrifice_pawn_recapture_score(const Position& pos, const Move& m) {
    // A rook takes a bishop, knight or pawn. Both sides' bishops are counted before the move.
    if (!is_trade(pos, m, "r", "bnp")) return 0;
    const bool white = mover_is_white(pos, m);
    const char took = piece_kind(pos.board[m.to]);
    const int enemy_bishops = count_letter(pos.board, piece_of_side('b', !white));
    const int own_bishops = count_letter(pos.board, piece_of_side('b', white));
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    int best = 0;
    for (const Move& x : replies) {
        if (x.to != m.to) continue;
        const char by = piece_kind(after.board[x.from]);
        // Worked example: Rxb, a pawn retakes, and both sides held two bishops, which gives 320 at
        // once, before any answer.
        if (took == 'b' && by == 'p' && enemy_bishops >= 2 && own_bishops >= 2) best = std::max(best, SacrificeForBishopPair);
        const Position p2 = position_after_move(after, x);
        MoveList answers;
        generate_legal(p2, answers);
        for (const Move& y : answers) {
            // After a pawn retook a minor, the mover's queen retaking on m.to gives 128.
            if (recaptures_with(p2, y, m.to, 'q')) {
                if (by == 'p' && (took == 'b' || took == 'n')) best = std::max(best, SacrificeQueenRetakes);
            } else if (recaptures_with(p2, y, m.to, 'p') && took == 'p' && (by == 'b' || by == 'n')) {
                const Board b = position_after_move(p2, y).board;
                int score = SacrificePawnRetakes;
                // An own pawn on a neighbouring file, one rank either side of m.to and at relative
                // rank 4 or higher, raises 288 to 352.
                for (int f = file_of(m.to) - 1; f <= file_of(m.to) + 1; f += 2)
                    for (int r = rank_of(m.to) - 1; r <= rank_of(m.to) + 1; ++r)
                        if (on_board(f, r) && b[make_square(f, r)] == piece_of_side('p', white) &&
                            relative_rank_number(make_square(f, r), white) >= 4)
                            score = SacrificePawnWithNeighbour;
                if (own_bishops >= 2) score += SacrificeBishopPair;
                best = std::max(best, std::min(score, SacrificeCap));
            }
        }
    }
    return best;
}

int rook_sacrifice_yields_passed_pawn(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'r') return 0;
    const bool white = mover_is_white(pos, m);
    // The rook may land on an empty square or take an enemy piece. took_minor records whether a
    // minor was taken.
    if (is_own_piece(pos.board[m.to], white)) return 0;
    const bool took_minor = is_enemy_piece(pos.board[m.to], white) && is_minor(pos.board[m.to]);
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    int best = 0;
    for (const Move& x : replies) {
        if (x.to != m.to) continue;
        const char by = piece_kind(after.board[x.from]);
        const Position p2 = position_after_move(after, x);
        MoveList answers;
        generate_legal(p2, answers);
        for (const Move& y : answers) {
            if (!is_capture(p2, y)) continue;
            const char own = piece_kind(p2.board[y.from]);
            // A pawn retaking on m.to after a minor recapture scores 304 when m.to is at relative
            // rank 7 or higher and the pawn is passed afterwards.
            if (own == 'p' && y.to == m.to && (by == 'n' || by == 'b') && relative_rank_number(m.to, white) >= 7 &&
                pawn_is_passed(position_after_move(p2, y).board, m.to, white))
                best = std::max(best, SacrificeMakesPasser);
            // If the rook took a minor and a pawn retook, a minor of the mover capturing an enemy
            // pawn on a central file elsewhere scores 240.
            if (took_minor && by == 'p' && (own == 'n' || own == 'b') && y.to != m.to &&
                p2.board[y.to] == piece_of_side('p', !white) && on_central_file(y.to))
                best = std::max(best, SacrificeThenMinorTakes);
        }
    }
    return best;
}

}  // namespace tavofish
