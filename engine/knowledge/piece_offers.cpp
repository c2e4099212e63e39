/*
 * Scores one candidate move against a set of tactical and positional patterns: each recogniser
 * returns its fixed constant on a match and 0 otherwise. Every recogniser first filters cheaply on
 * the moving piece, rank bands and material counted over the 64-square board, and only then builds
 * positions after the move. Lines are searched by nesting some_legal_move over successive
 * positions (the enemy's reply, then the mover's answer), so the innermost test reads a position
 * two or three plies on. Probe positions are filled in place by probe_mover_moves_again or
 * probe_enemy_moves_first, and a false return from either yields 0. The recognisers share no state
 * and can be called in any order.
 */
#include "engine/knowledge/piece_offers.h"

#include "engine/board/attacks.h"
#include "engine/knowledge/capture_lines.h"
#include "engine/judges/forks.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

namespace {

// Each constant here except BishopSquaresGained and CoverNeedsPieces is a score returned on a
// match. Each recogniser returns one of these or 0, and only knight_forks_heavy_pieces_rook_backed
// chooses between two, by rank.
constexpr int KingGuardsShelterPawn      = 240;
constexpr int PawnLuresBishop            = 192;
// This is a threshold, not a score: the least rise in bishop_safe_squares_total over the position
// before the pawn push that counts as freeing the bishops.
constexpr int BishopSquaresGained        = 2;
constexpr int CheckingForkThreat         = 256;
constexpr int KnightOfferKeepsPair       = 336;
constexpr int KnightOfferWinsMinor       = 256;
constexpr int OfferYieldsConnectedPawns  = 336;
constexpr int RookRetakesOnOpenFile      = 272;
constexpr int DiscoveredRookAttack       = 288;
constexpr int SkewerQueenToRook          = 480;
constexpr int KingLeavesExchangeFile     = 160;
constexpr int HeavyForkOnSixth           = 416;
constexpr int HeavyForkBeyondSixth       = 448;
constexpr int OutpostJumpWithPair        = 512;
constexpr int CoversEnemyPawnAdvance     = 256;
// It is checked on the board before the knight moves, so the knight itself counts toward the four.
constexpr int CoverNeedsPieces           = 4;   // knights, bishops, rooks, queens of both sides
constexpr int RearKnightHitsBishop       = 192;
constexpr int UnblockedPawnHitsHeavy     = 288;

// The band is an inclusive range of relative_rank_number, which counts from the side's own back
// rank: a king on g1 or h2 passes band 1..2, and a white pawn on g3 is rank 3.
bool in_rank_band(int sq, bool white, int low, int high) {
    const int rel = relative_rank_number(sq, white);
    return rel >= low && rel <= high;
}

// The move takes what stands on its target square, or captures by flag.
bool takes(const Position& pos, const Move& r) { return (r.flags & MoveCapture) || pos.board[r.to]; }

// How many queens and rooks of the side's enemy the piece on `from` attacks.
int enemy_heavies_attacked(const Board& b, int from, bool white) {
    int heavies = 0;
    // Attacks are read on the board given, so callers pass the board after the move, where the
    // piece already stands on `from`; the side's own heavies never count.
    for (int sq = 0; sq < 64; ++sq)
        heavies += is_enemy_piece(b[sq], white) && (piece_kind(b[sq]) == 'q' || piece_kind(b[sq]) == 'r') &&
                   piece_attacks_square(b, from, sq);
    return heavies;
}

// An enemy pawn stands on one of the two squares diagonally in front of the
// side's pawn on `sq`.
bool enemy_pawn_diagonally_ahead(const Board& b, int sq, bool white) {
    // This is the rank one step toward the enemy; a pawn on the last rank has none and gets false.
    const int r = rank_of(sq) + (white ? 1 : -1);
    if (r < 0 || r > 7) return false;
    // f visits only file-1 and file+1, stepping by two over the pawn's own file; on an edge file
    // the missing neighbour is skipped.
    for (int f = file_of(sq) - 1; f <= file_of(sq) + 1; f += 2)
        if (f >= 0 && f < 8 && b[make_square(f, r)] == piece_of_side('p', !white)) return true;
    return false;
}

int pieces_on_board(const Board& b) {
    int n = 0;
    for (const char p : b) {
        const char k = piece_kind(p);
        n += k == 'n' || k == 'b' || k == 'r' || k == 'q';
    }
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int king_steps_to_guard_shelter_pawn(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "k")) return 0;
    const bool white = mover_is_white(pos, m);
    // Both the origin and the target must lie on the side's first two ranks, so a king already up
    // the board or stepping out of the shelter is turned away.
    if (!in_rank_band(m.from, white, 1, 2) || !in_rank_band(m.to, white, 1, 2)) return 0;
    const Board& b = pos.board;
    // Each side needs at least one queen; with either queen gone the step scores 0.
    if (!count_letter(b, piece_of_side('q', white)) || !count_letter(b, piece_of_side('q', !white))) return 0;
    for (int pawn = 0; pawn < 64; ++pawn) {
        if (b[pawn] != piece_of_side('p', white) || relative_rank_number(pawn, white) != 3) continue;
        // The king must newly touch the pawn: it ends within one square of it and started more
        // than one away. For g1h2 with the pawn on g3 the distances are 1 and 2; for h2g2 the
        // origin h2 already touches g3, so the move fails.
        if (square_distance(pawn, m.to) > 1 || square_distance(pawn, m.from) <= 1) continue;
        // Any enemy bishop that attacks the pawn is enough; an enemy knight in its place does not
        // count.
        for (int bishop = 0; bishop < 64; ++bishop)
            if (b[bishop] == piece_of_side('b', !white) && piece_attacks_square(b, bishop, pawn))
                return KingGuardsShelterPawn;
    }
    return 0;
}

int pawn_push_lures_bishop_into_trade(const Position& pos, const Move& m) {
    // Only quiet pawn pushes that land on files 1 to 6 (b to g) qualify.
    if (!is_quiet_move_of(pos, m, "p") || file_of(m.to) < 1 || file_of(m.to) > 6) return 0;
    const bool white = mover_is_white(pos, m);
    // The push must start on the side's fourth rank or beyond, so d3d4 is rejected.
    if (relative_rank_number(m.from, white) < 4) return 0;
    // This is the bishops' safe-square total before the push, the baseline that the gain is
    // measured from.
    const int base = bishop_safe_squares_total(white, pos);
    const Position after = position_after_move(pos, m);
    // The enemy reply must be a bishop taking the pushed pawn on m.to. The own answer is any own
    // bishop move after which the safe-square total is at least base + BishopSquaresGained.
    const bool line = some_legal_move(after, [&](const Move& r) {
        if (!recaptures_with(after, r, m.to, 'b')) return false;
        const Position p2 = position_after_move(after, r);
        return some_legal_move(p2, [&](const Move& a) {
            return p2.board[a.from] == piece_of_side('b', white) &&
                   bishop_safe_squares_total(white, position_after_move(p2, a)) >= base + BishopSquaresGained;
        });
    });
    return line ? PawnLuresBishop : 0;
}

int knight_move_threatens_checking_fork(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    const bool white = mover_is_white(pos, m);
    // A move that gives check at once scores 0; only the threat of a later check counts.
    if (in_check(position_after_move(pos, m))) return 0;
    Position probe;
    // probe holds the position in which the mover plays again with the knight on m.to; when it
    // cannot be built the move scores 0.
    if (!probe_mover_moves_again(pos, m, probe)) return 0;
    bool fork = false, minor_capture = false;
    // The visitor always answers false, so every legal move of the probe is visited and both flags
    // can be set in one pass.
    some_legal_move(probe, [&](const Move& x) {
        const char p = probe.board[x.from];
        if (!is_own_piece(p, white)) return false;
        // Moves of the moved knight can only set the fork flag, and only if they check and fork.
        // Any other own minor capturing an enemy knight or bishop sets the capture flag.
        if (x.from == m.to && piece_kind(p) == 'n') {
            if (!fork && in_check(position_after_move(probe, x)) && knight_fork_after_move(probe, x)) fork = true;
        } else if (is_minor(p) && takes(probe, x) && is_enemy_piece(probe.board[x.to], white) &&
                   is_minor(probe.board[x.to])) {
            minor_capture = true;
        }
        return false;
    });
    // Both flags must hold, so a fork threat with no minor to take scores 0.
    return fork && minor_capture ? CheckingForkThreat : 0;
}

int knight_offer_to_bishop_keeps_pair(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    // At least two own bishops are required, counted before the knight moves.
    if (count_letter(pos.board, piece_of_side('b', mover_is_white(pos, m))) < 2) return 0;
    const Position after = position_after_move(pos, m);
    // The letters name the pieces that capture in turn on m.to after the knight arrives. The test
    // line Nd5 Bxd5 exd5 Rxd5 matches "bpr", and removing the rook gives 0.
    const bool line = recapture_line_exists(after, m.to, "bpr");
    return line ? KnightOfferKeepsPair : 0;
}

int knight_offer_to_pawn_then_bishop_wins_minor(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    const bool line = some_legal_move(after, [&](const Move& r) {
        // The enemy reply must be a pawn taking the knight on m.to; the own answer is then a
        // bishop capture of an enemy minor.
        if (!recaptures_with(after, r, m.to, 'p')) return false;
        const Position p2 = position_after_move(after, r);
        return some_legal_move(p2, [&](const Move& a) {
            if (p2.board[a.from] != piece_of_side('b', white) || !takes(p2, a)) return false;
            if (!is_enemy_piece(p2.board[a.to], white) || !is_minor(p2.board[a.to])) return false;
            // The capture must be new: not already on offer before the knight moved.
            return !some_legal_move(pos, [&](const Move& o) {
                // Legal moves before the knight moved are compared by squares only. With the
                // knight on a3, Bb2xf6 was already legal and fails; with the knight on d4 the
                // b2-f6 diagonal was blocked, so the capture is new.
                return o.from == a.from && o.to == a.to && takes(pos, o);
            });
        });
    });
    return line ? KnightOfferWinsMinor : 0;
}

int minor_offer_to_pawn_yields_connected_pawns(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "nb")) return 0;
    const bool white = mover_is_white(pos, m);
    const char own_pawn = piece_of_side('p', white);
    const Position after = position_after_move(pos, m);
    const bool line = some_legal_move(after, [&](const Move& r) {
        // An enemy pawn takes the piece on m.to, then an own pawn takes back on the same square,
        // as in Bd5 cxd5 cxd5.
        if (!recaptures_with(after, r, m.to, 'p')) return false;
        const Position p2 = position_after_move(after, r);
        return some_legal_move(p2, [&](const Move& a) {
            if (!recaptures_with(p2, a, m.to, 'p')) return false;
            const Board b = position_after_move(p2, a).board;
            // A pawn fits when it is own, stands on the side's fifth rank or beyond, and has no
            // enemy pawn diagonally ahead of it; an enemy pawn on f6 spoils e5.
            auto fits = [&](int sq) {
                return b[sq] == own_pawn && relative_rank_number(sq, white) >= 5 &&
                       !enemy_pawn_diagonally_ahead(b, sq, white);
            };
            for (int j = 0; j < 64; ++j) {
                if (!fits(j)) continue;
                // k starts after j, so each unordered pair of squares is tried once.
                for (int k = j + 1; k < 64; ++k) {
                    const int df = file_of(k) - file_of(j), dr = rank_of(k) - rank_of(j);
                    // Connected means adjacent files and ranks at most one apart: d5 and e5 give
                    // df 1 and dr 0.
                    if (!fits(k) || (df != 1 && df != -1) || dr < -1 || dr > 1) continue;
                    // One passed pawn in the pair suffices. With an enemy pawn on f7, e5 is not
                    // passed but d5 is, so the move still scores 336.
                    if (pawn_is_passed(b, j, white) || pawn_is_passed(b, k, white)) return true;
                }
            }
            return false;
        });
    });
    return line ? OfferYieldsConnectedPawns : 0;
}

int bishop_trade_lets_rook_recapture_on_open_file(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "b")) return 0;
    const bool white = mover_is_white(pos, m);
    // The target file must hold no own pawn; enemy pawns on it do not matter.
    if (pawns_on_file(pos.board, file_of(m.to), piece_of_side('p', white)) > 0) return 0;
    // The bishop must land on the side's fifth rank or beyond, so c2d3 fails.
    if (relative_rank_number(m.to, white) < 5) return 0;
    bool king_near = false;
    // Any enemy king within two files of m.to sets the flag, and ranks are not compared. A king on
    // g8 is one file from f5; a king on a8 is five.
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] == piece_of_side('k', !white)) {
            const int df = file_of(sq) - file_of(m.to);
            king_near |= df >= -2 && df <= 2;
        }
    if (!king_near) return 0;
    const Position after = position_after_move(pos, m);
    // An enemy bishop must take on m.to and an own rook take back, as in Bf5 Bxf5 Rxf5.
    const bool line = recapture_line_exists(after, m.to, "br");
    return line ? RookRetakesOnOpenFile : 0;
}

int minor_move_discovers_rook_attack(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "nb")) return 0;
    const bool white = mover_is_white(pos, m);
    // This board is after the move and is used for the new attacks of both the minor and the rook.
    const Board b = board_after_quiet_move(pos.board, m);
    // From m.to the moved minor must hit at least one enemy queen or rook.
    if (enemy_heavies_attacked(b, m.to, white) == 0) return 0;
    // Every square of the file the minor left is tried for an own rook.
    for (int r = 0; r < 8; ++r) {
        const int rook = make_square(file_of(m.from), r);
        if (b[rook] != piece_of_side('r', white)) continue;
        // The enemy minor must sit on the side's seventh or eighth rank. The rook must attack it
        // after the move but not on the board before, so only an attack the move uncovered counts,
        // such as Re1 on e7 once Ne4 leaves.
        for (int sq = 0; sq < 64; ++sq)
            if (is_enemy_piece(b[sq], white) && is_minor(b[sq]) && relative_rank_number(sq, white) >= 7 &&
                !piece_attacks_square(pos.board, rook, sq) && piece_attacks_square(b, rook, sq))
                return DiscoveredRookAttack;
    }
    return 0;
}

int slider_skewers_queen_to_rook(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "brq")) return 0;
    const bool white = mover_is_white(pos, m);
    // The kind decides which lines are accepted below; a queen passes both line checks.
    const char kind = piece_kind(moving_piece(pos, m));
    const Board b = board_after_quiet_move(pos.board, m);
    for (int q = 0; q < 64; ++q) {
        // Only enemy queens that the slider attacks from m.to on the board after the move are
        // considered.
        if (b[q] != piece_of_side('q', !white) || !piece_attacks_square(b, m.to, q)) continue;
        const int df = file_of(q) - file_of(m.to), dr = rank_of(q) - rank_of(m.to);
        // A bishop needs a diagonal (|df| equal to |dr|); a rook needs a shared rank or file.
        if (kind == 'b' && df != dr && df != -dr) continue;
        if (kind == 'r' && df != 0 && dr != 0) continue;
        // sf and sr are the signs of df and dr, the unit step from the slider through the queen.
        // Bg5 to e7 gives df -2 and dr 2, so sf is -1, sr is 1, and the walk starts on d8.
        const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
        for (int f = file_of(q) + sf, r = rank_of(q) + sr; on_board(f, r); f += sf, r += sr) {
            const char p = b[make_square(f, r)];
            // Empty squares are passed over. The first piece found ends the walk, and only an
            // enemy rook scores, so a king behind the queen gives 0.
            if (!p) continue;
            if (p == piece_of_side('r', !white)) return SkewerQueenToRook;
            break;
        }
    }
    return 0;
}

int king_steps_off_file_before_pawn_exchange(const Position& pos, const Move& m) {
    // The king must start on files 1 to 6.
    if (!is_quiet_move_of(pos, m, "k") || file_of(m.from) < 1 || file_of(m.from) > 6) return 0;
    // The king must change file; a step straight along its file scores 0.
    if (file_of(m.to) == file_of(m.from)) return 0;
    const bool white = mover_is_white(pos, m);
    const int file = file_of(m.from);
    const Position after = position_after_move(pos, m);
    // After the king's step, the enemy reply must be a pawn taking an own pawn on the king's old
    // file.
    const bool line = some_legal_move(after, [&](const Move& x) {
        if (piece_kind(after.board[x.from]) != 'p' || after.board[x.to] != piece_of_side('p', white) ||
            file_of(x.to) != file)
            return false;
        const Position p2 = position_after_move(after, x);
        return some_legal_move(p2, [&](const Move& y) {
            // The own answer is any piece but the king taking back on the same square.
            if (y.to != x.to || piece_kind(p2.board[y.from]) == 'k') return false;
            // The line counts only if no own pawn is left on that file afterwards. With pawns on
            // g2 and g3, Nxg3 still leaves g2 on the file.
            return pawns_on_file(position_after_move(p2, y).board, file, piece_of_side('p', white)) == 0;
        });
    });
    return line ? KingLeavesExchangeFile : 0;
}

int knight_forks_heavy_pieces_rook_backed(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    const bool white = mover_is_white(pos, m);
    // This is the side-relative rank of the target. Only the sixth rank or beyond passes, and it
    // also picks the score on the last line.
    const int rank = relative_rank_number(m.to, white);
    if (rank < 6) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    // From m.to after the move, the knight must hit two or more enemy queens and rooks.
    if (enemy_heavies_attacked(b, m.to, white) < 2) return 0;
    const Position after = position_after_move(pos, m);
    // An enemy bishop must take the knight and an own rook take back.
    const bool line = recapture_line_exists(after, m.to, "br");
    if (!line) return 0;
    // Rank 6 gives 416; ranks 7 and 8 give 448.
    return rank == 6 ? HeavyForkOnSixth : HeavyForkBeyondSixth;
}

int knight_outpost_jump_with_bishop_pair(const Position& pos, const Move& m) {
    // The knight must land on a file on_central_file accepts and, below, on the side's fifth or
    // sixth rank.
    if (!is_quiet_move_of(pos, m, "n") || !on_central_file(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    if (!in_rank_band(m.to, white, 5, 6)) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    // At least two own bishops are required, and no enemy pawn may attack the landing square.
    if (count_letter(b, piece_of_side('b', white)) < 2 || pawn_attacks_square(b, m.to, !white)) return 0;
    bool pawn = false, knight = false;
    for (int sq = 0; sq < 64; ++sq) {
        // From the landing square the knight must hit at least one enemy pawn and one enemy
        // knight, such as b6 and f6 from d5.
        if (!piece_attacks_square(b, m.to, sq)) continue;
        pawn |= b[sq] == piece_of_side('p', !white);
        knight |= b[sq] == piece_of_side('n', !white);
    }
    if (!pawn || !knight) return 0;
    // The knight leaves a file where an enemy rook bears on an own pawn.
    const int file = file_of(m.from);
    // The rook attack is read on the board after the move, so a knight that stood between (e3
    // between Re8 and e2) no longer blocks it. An attack that existed before the move counts too.
    for (int r = 0; r < 8; ++r) {
        const int own = make_square(file, r);
        if (b[own] != piece_of_side('p', white)) continue;
        for (int e = 0; e < 8; ++e) {
            const int rook = make_square(file, e);
            if (b[rook] == piece_of_side('r', !white) && piece_attacks_square(b, rook, own)) return OutpostJumpWithPair;
        }
    }
    return 0;
}

int knight_move_covers_enemy_pawn_advance(const Position& pos, const Move& m) {
    // Pieces are counted before the move; with fewer than four knights, bishops, rooks and queens
    // in all, the move scores 0.
    if (!is_quiet_move_of(pos, m, "n") || pieces_on_board(pos.board) < CoverNeedsPieces) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    bool marked[8] = {};
    bool any = false;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == piece_of_side('p', !white) && piece_attacks_square(b, m.to, sq)) marked[file_of(sq)] = any = true;
    if (!any) return 0;
    Position probe;
    // In probe the enemy moves first; if the probe cannot be built, the move scores 0.
    if (!probe_enemy_moves_first(pos, m, probe)) return 0;
    const bool covered = some_legal_move(probe, [&](const Move& x) {
        // Only plain enemy pawn steps to an empty square count; captures and promotions do not.
        if (piece_kind(probe.board[x.from]) != 'p' || x.promotion || (x.flags & MoveCapture) || probe.board[x.to])
            return false;
        // The knight on m.to, judged on the board after the move, must attack the square the pawn
        // steps to.
        if (!piece_attacks_square(b, m.to, x.to)) return false;
        // Some marked file must differ from the stepping pawn's file. Ne5 hits d7, and g7-g6 steps
        // into its reach from the g-file.
        for (int f = 0; f < 8; ++f)
            if (marked[f] && f != file_of(x.from)) return true;
        return false;
    });
    return covered ? CoversEnemyPawnAdvance : 0;
}

int rear_knight_chosen_attacks_bishop(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "n")) return 0;
    const bool white = mover_is_white(pos, m);
    // Matching this exact piece code below restricts the rival to an own knight.
    const char knight = moving_piece(pos, m);
    // Another own knight must also have a quiet legal move to m.to, starting two or more of the
    // side's ranks further up than m.from. A knight on e5 against one on e1 is four ranks ahead;
    // b2 against c1 is only one.
    const bool other = some_legal_move(pos, [&](const Move& o) {
        return o.from != m.from && o.to == m.to && pos.board[o.from] == knight && is_quiet(pos, o) &&
               relative_rank_number(o.from, white) - relative_rank_number(m.from, white) >= 2;
    });
    if (!other) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    // From m.to the chosen knight must hit an enemy bishop, such as f4 from d3.
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == piece_of_side('b', !white) && piece_attacks_square(b, m.to, sq)) return RearKnightHitsBishop;
    return 0;
}

int bishop_unblocks_pawn_attacking_heavy_piece(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "b")) return 0;
    const bool white = mover_is_white(pos, m);
    // This is the square one step behind the bishop from the side's view, e2 when the bishop
    // leaves e3; it must hold an own pawn.
    const int pawn = m.from - forward_step(white);
    // This guards against a square off the board when the bishop starts on the side's back rank.
    if (pawn < 0 || pawn > 63 || pos.board[pawn] != piece_of_side('p', white)) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    // From m.to the bishop must hit at least one enemy queen or rook.
    if (enemy_heavies_attacked(b, m.to, white) == 0) return 0;
    Position probe;
    // In probe the mover moves again; the move scores 0 when the probe cannot be built, as when
    // the bishop gives check.
    if (!probe_mover_moves_again(pos, m, probe)) return 0;
    // The pawn must have a legal step to an empty square; a pinned pawn has none.
    const bool advances = some_legal_move(probe, [&](const Move& x) {
        return x.from == pawn && !(x.flags & MoveCapture) && !probe.board[x.to];
    });
    return advances ? UnblockedPawnHitsHeavy : 0;
}

}  // namespace tavofish
