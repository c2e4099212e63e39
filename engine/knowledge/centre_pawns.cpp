/*
 * Scores pawn moves, plus one rook or queen move, by playing the move on a copied position or
 * board and testing which squares and pieces the moved unit then attacks or shields. Most
 * recognisers return one fixed value or 0; the ram and central-advance scores are computed and
 * capped. The shared helpers narrow the move kind first, and a few recognisers search short trees
 * of legal replies with generate_legal and position_after_move. central_pawn_advance_score adds
 * flank_pawn_push_eyes_unmoved_central_pawn to its own terms. No recogniser changes the position
 * it is given.
 */
#include "engine/knowledge/centre_pawns.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/eval/eval_context.h"
#include "engine/eval/king_safety.h"
#include "engine/eval/pieces.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

namespace {

// The values returned when a recogniser fires, mixed with the thresholds some of them compare
// against: PoorKnightSafeSquares, FullPositionSquares, ForkedMaterialMinimum, RamMinimumPawns and
// MiddlegameMaterial.
constexpr int RookPawnHitsPoorKnight     = 400;
// A knight counts as poor only with strictly fewer than 7 safe squares.
constexpr int PoorKnightSafeSquares      = 7;
constexpr int PushInvitesExchange        = 416;
constexpr int LeavesLoneBishopColour     = 256;
constexpr int PushFacesBishopAndKnight   = 448;
// Fewer than 16 occupied squares makes the bishop-and-knight push score 0.
constexpr int FullPositionSquares        = 16;
constexpr int UnmaskedBishopHitsRook     = 576;
constexpr int UnmaskedBishopHitsMinor    = 512;
constexpr int PushHitsPawnChain          = 320;
constexpr int PushPreventsKnightFork     = 288;
// The forked pieces' piece_value sum must reach 420.
constexpr int ForkedMaterialMinimum      = 420;
constexpr int HeavyPieceBacksLever       = 120;
constexpr int IsolatedPawnHitsPawn       = 320;
constexpr int FlankPushExposesMinor      = 168;
constexpr int ExchangeSequenceWinsBack   = 280;

// Ram against a bad bishop: base and step per enemy pawn on its colour
constexpr int RamBase                    = 44;
// With h enemy pawns on the bishop's colour the ram scores min(44 + 8h, 104): 3 pawns give 68, 5
// give 84, and 8 give 108, which is capped to 104.
constexpr int RamPerPawn                 = 8;
constexpr int RamCap                     = 104;
constexpr int RamMinimumPawns            = 3;

constexpr int LeverAgainstTwoPawns       = 112;
constexpr int LeverAgainstShelter        = 96;

constexpr int EyesUnmovedCentralPawn     = 32;
// Below 1200 of piece_material the eyes and central-advance terms return 0.
constexpr int MiddlegameMaterial         = 1200;

// Central advance terms
constexpr int AdvanceHitsMinor           = 26;
constexpr int AdvanceHitsPawn            = 20;
constexpr int AdvanceHitsBoth            = 12;
constexpr int AdvanceFlankFile           = 8;
constexpr int AdvanceDoubleStepLever     = 12;
constexpr int AdvanceSupportedFifthRank  = 20;
constexpr int AdvanceDevelopmentCap      = 16;
// AdvanceCap bounds the whole central advance score, development bonus included.
constexpr int AdvanceCap                 = 72;

// Same file and quiet excludes captures; both the one- and two-square advance pass.
bool is_pawn_push(const Position& pos, const Move& m) {
    return is_real_move(m) && piece_kind(moving_piece(pos, m)) == 'p' && file_of(m.from) == file_of(m.to) &&
           is_quiet(pos, m);
}
// Only a from–to distance of 8 passes, which excludes the two-square push.
bool is_single_push(const Position& pos, const Move& m) {
    return is_pawn_push(pos, m) && std::abs(m.to - m.from) == 8;
}

// Counts one exact letter, so the letter's case picks the side.
int count_of(const Board& b, char letter) { return int(std::count(b.begin(), b.end(), letter)); }

// Enemy pawns beside this one: same rank, neighbouring file.
bool has_pawn_beside(const Board& b, int sq, char pawn, bool central_only) {
    for (const int df : {-1, 1}) {
        const int f = file_of(sq) + df;
        if (f < 0 || f > 7 || (central_only && (f < 2 || f > 5))) continue;
        if (b[make_square(f, rank_of(sq))] == pawn) return true;
    }
    return false;
}

// The exchange line after the enemy pawn took on `to`: our knight takes back
// there, their queen takes ours, the knight takes a piece with check, and
// after every reply a rook or the queen takes their queen back.
bool knight_check_wins_queen_back(const Position& taken, int to, bool white) {
    MoveList knight_takes;
    generate_legal(taken, knight_takes);
    for (const Move& n : knight_takes) {
        // Moves are generated for the side to move in `taken`, which is ours, so the piece kind
        // alone is tested.
        if (n.to != to || piece_kind(taken.board[n.from]) != 'n') continue;
        const Position p2 = position_after_move(taken, n);
        MoveList queen_takes;
        generate_legal(p2, queen_takes);
        for (const Move& q : queen_takes) {
            // The queen move must land on our queen, which is what makes it a queen capture.
            if (piece_kind(p2.board[q.from]) != 'q' || p2.board[q.to] != piece_of_side('q', white)) continue;
            const Position p3 = position_after_move(p2, q);
            MoveList checks;
            generate_legal(p3, checks);
            for (const Move& c : checks) {
                const char victim = piece_kind(p3.board[c.to]);
                // c.from == to keeps only the knight that recaptured.
                if (c.from != to || (victim != 'n' && victim != 'b' && victim != 'r' && victim != 'q')) continue;
                const Position p4 = position_after_move(p3, c);
                if (!in_check(p4)) continue;
                MoveList replies;
                generate_legal(p4, replies);
                bool every = true;
                for (const Move& r : replies) {
                    const Position p5 = position_after_move(p4, r);
                    MoveList answers;
                    generate_legal(p5, answers);
                    bool wins = false;
                    for (const Move& a : answers) {
                        const char k = piece_kind(p5.board[a.from]);
                        // The queen on q.to must still be theirs, so the answer really captures it
                        // back.
                        if (a.to == q.to && (k == 'r' || k == 'q') && p5.board[q.to] == piece_of_side('q', !white)) {
                            wins = true;
                            break;
                        }
                    }
                    if (!wins) {
                        every = false;
                        break;
                    }
                }
                // One checking capture that wins the queen back against every reply is enough.
                if (every) return true;
            }
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int rook_pawn_push_threatens_poor_knight(const Position& pos, const Move& m) {
    // Only pushes that end on file 0 or 7 are judged.
    if (!is_pawn_push(pos, m) || (file_of(m.to) != 0 && file_of(m.to) != 7)) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    // A push that leaves a check on the board is not scored.
    if (in_check(after)) return 0;
    if (!pawn_attacks_square(after.board, m.to, white)) return 0;
    const int next = m.to + forward_step(white);
    // The next step must be on the board and empty for the imagined second advance.
    if (next < 0 || next > 63 || after.board[next]) return 0;
    // The pawn is stepped forward once more on a copy, with no legality test, to see which knight
    // it would then hit.
    Board imagined = after.board;
    imagined[next] = imagined[m.to];
    imagined[m.to] = 0;
    const char enemy_knight = piece_of_side('n', !white);
    // Fires on the first enemy knight the advanced pawn would attack that has fewer than 7 safe
    // squares.
    for (int sq = 0; sq < 64; ++sq)
        if (imagined[sq] == enemy_knight && piece_attacks_square(imagined, next, sq) &&
            minor_piece_safe_squares(imagined, sq) < PoorKnightSafeSquares)
            return RookPawnHitsPoorKnight;
    return 0;
}

int central_pawn_push_invites_exchange(const Position& pos, const Move& m) {
    // Only pushes that land on the d or e file qualify; the answering pawn stands on file 2 for
    // file 3 and on file 5 otherwise.
    if (!is_pawn_push(pos, m) || !on_d_or_e_file(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    const int answer_file = file_of(m.to) == 3 ? 2 : 5;
    const Position after = position_after_move(pos, m);
    const char enemy_pawn = piece_of_side('p', !white), own_pawn = piece_of_side('p', white);
    MoveList replies;
    generate_legal(after, replies);
    bool captured = false;
    // Every enemy pawn capture on the pushed square must have an answer; one capture without an
    // answer gives 0.
    for (const Move& r : replies) {
        if (r.to != m.to || after.board[r.from] != enemy_pawn) continue;
        captured = true;
        const Position taken = position_after_move(after, r);
        MoveList answers;
        generate_legal(taken, answers);
        bool answered = false;
        for (const Move& a : answers) {
            // The answer must be a quiet one-step advance of our pawn from the answer file.
            if (taken.board[a.from] != own_pawn || file_of(a.from) != answer_file || !is_quiet(taken, a) ||
                a.to - a.from != forward_step(white))
                continue;
            const Board b = board_after_quiet_move(taken.board, a);
            for (int sq = 0; sq < 64 && !answered; ++sq)
                answered = sq != m.to && is_enemy_piece(b[sq], white) && piece_kind(b[sq]) != 'k' &&
                           piece_attacks_square(b, a.to, sq);
            if (answered) break;
        }
        if (!answered) return 0;
    }
    // When no enemy pawn can capture, the push invites nothing and scores 0.
    return captured ? PushInvitesExchange : 0;
}

int pawn_push_leaving_lone_bishop_colour(const Position& pos, const Move& m) {
    if (!is_single_push(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    // Applies only with no queen on the board and none of the mover's knights left.
    if (has_queen(b) || count_of(b, piece_of_side('n', white)) != 0) return 0;
    const char own_bishop = piece_of_side('b', white);
    if (count_of(b, own_bishop) != 1) return 0;
    const int bishop = int(std::find(b.begin(), b.end(), own_bishop) - b.begin());
    // The lone bishop must stand on the colour of the square the pawn leaves.
    if (square_colour(bishop) != square_colour(m.from)) return 0;
    // A push that itself attacks an enemy pawn always fires.
    if (pawn_move_attacks_enemy_pawn(pos, m)) return LeavesLoneBishopColour;
    // Another lever at hand is the better pawn move.
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& o : moves) {
        // The move being judged is skipped, matched on from, to and promotion.
        if (o.from == m.from && o.to == m.to && o.promotion == m.promotion) continue;
        if (b[o.from] != piece_of_side('p', white)) continue;
        // Any other pawn move that attacks an enemy pawn makes this push score 0.
        if (pawn_move_attacks_enemy_pawn(pos, o)) return 0;
    }
    return LeavesLoneBishopColour;
}

int central_pawn_push_with_bishop_and_knight(const Position& pos, const Move& m) {
    if (!is_single_push(pos, m) || !on_d_or_e_file(m.from)) return 0;
    const bool white = mover_is_white(pos, m);
    // Occupied squares are counted, kings and pawns included.
    if (std::count_if(pos.board.begin(), pos.board.end(), [](char p) { return p != 0; }) < FullPositionSquares)
        return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    const char enemy_bishop = piece_of_side('b', !white), enemy_knight = piece_of_side('n', !white);
    bool bishop = false, knight = false;
    for (int sq = 0; sq < 64; ++sq) {
        // The bishop test asks whether any enemy bishop attacks the pushed square.
        if (b[sq] == enemy_bishop) bishop |= piece_attacks_square(b, sq, m.to);
        if (b[sq] != enemy_knight) continue;
        // The knight test asks whether any enemy knight reaches one of the two squares diagonally
        // ahead of the pushed pawn.
        for (const int df : {-1, 1}) {
            const int f = file_of(m.to) + df, r = rank_of(m.to) + (white ? 1 : -1);
            if (on_board(f, r)) knight |= piece_attacks_square(b, sq, make_square(f, r));
        }
    }
    return bishop && knight ? PushFacesBishopAndKnight : 0;
}

int central_pawn_push_unmasks_bishop(const Position& pos, const Move& m) {
    if (!is_single_push(pos, m) || !on_d_or_e_file(m.from)) return 0;
    const bool white = mover_is_white(pos, m);
    // The pawn must start on relative rank 4 or beyond.
    if (relative_rank_number(m.from, white) < 4) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    const char own_bishop = piece_of_side('b', white);
    for (int s = 0; s < 64; ++s) {
        if (b[s] != own_bishop) continue;
        for (int e = 0; e < 64; ++e) {
            const char k = piece_kind(b[e]);
            if (!is_enemy_piece(b[e], white) || (k != 'b' && k != 'n' && k != 'r')) continue;
            // Only attacks that open by the push count: the bishop hits the piece after the move
            // but did not before it.
            if (piece_attacks_square(b, s, e) && !piece_attacks_square(pos.board, s, e))
                return k == 'r' ? UnmaskedBishopHitsRook : UnmaskedBishopHitsMinor;
        }
    }
    return 0;
}

int pawn_push_attacks_pawn_chain(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'p' || !is_quiet(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    // The pushed pawn must be guarded by another of our pieces; m.to is passed as the square to
    // leave out.
    if (!other_piece_attacks(b, m.to, white, m.to)) return 0;
    const char enemy_pawn = piece_of_side('p', !white);
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == enemy_pawn && piece_attacks_square(b, m.to, sq) && has_pawn_beside(b, sq, enemy_pawn, false))
            return PushHitsPawnChain;
    return 0;
}

int pawn_push_prevents_knight_fork(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'p' || !is_quiet(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const char enemy_knight = piece_of_side('n', !white);
    // Each square diagonally ahead of the pushed pawn is one the pawn now guards, so a knight fork
    // there is prevented.
    for (const int df : {-1, 1}) {
        const int f = file_of(m.to) + df, r = rank_of(m.to) + (white ? 1 : -1);
        if (!on_board(f, r)) continue;
        const int x = make_square(f, r);
        // An occupied square cannot receive the knight and is skipped.
        if (b[x]) continue;
        for (int n = 0; n < 64; ++n) {
            if (b[n] != enemy_knight || !piece_attacks_square(b, n, x)) continue;
            // The knight is moved onto x on a copy to count which of our non-king pieces it would
            // attack.
            Board imagined = b;
            imagined[x] = enemy_knight;
            imagined[n] = 0;
            int pieces = 0, value = 0;
            bool minor = false;
            for (int sq = 0; sq < 64; ++sq) {
                const char p = imagined[sq];
                if (!is_own_piece(p, white) || piece_kind(p) == 'k' || !piece_attacks_square(imagined, x, sq)) continue;
                ++pieces;
                value += piece_value(p);
                minor |= is_minor(p);
            }
            // A fork needs two or more targets, at least one minor, and a piece_value sum of at
            // least 420.
            if (pieces >= 2 && minor && value >= ForkedMaterialMinimum) return PushPreventsKnightFork;
        }
    }
    return 0;
}

int heavy_piece_supports_pawn_lever(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m)) return 0;
    const char k = piece_kind(moving_piece(pos, m));
    // Only quiet queen and rook moves are judged.
    if (k != 'q' && k != 'r') return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    const Board& b = after.board;
    const char enemy_pawn = piece_of_side('p', !white);
    for (int sq = 0; sq < 64; ++sq) {
        // The target enemy pawn must be on a central file and at relative rank 4 or more for its
        // own side.
        if (b[sq] != enemy_pawn || !on_central_file(sq) || relative_rank_number(sq, !white) < 4) continue;
        // It must share the mover's destination file and have an enemy pawn beside it on a central
        // file.
        if (file_of(sq) != file_of(m.to) || !has_pawn_beside(b, sq, enemy_pawn, true)) continue;
        // newly_attacks compares the positions before and after, so a rook or queen that already
        // hit the pawn scores nothing.
        if (newly_attacks(pos, after, m, sq)) return HeavyPieceBacksLever;
    }
    return 0;
}

int isolated_pawn_push_attacks_pawn(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'p' || !is_quiet(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const char own_pawn = piece_of_side('p', white), enemy_pawn = piece_of_side('p', !white);
    for (const int df : {-1, 1}) {
        const int f = file_of(m.from) + df;
        if (f < 0 || f > 7) continue;
        // Ranks 1 to 6 are searched; any own pawn on a neighbouring file means the pawn is not
        // isolated.
        for (int r = 1; r <= 6; ++r)
            if (pos.board[make_square(f, r)] == own_pawn) return 0;
    }
    const Board b = board_after_quiet_move(pos.board, m);
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == enemy_pawn && on_central_file(sq) && piece_attacks_square(b, m.to, sq)) return IsolatedPawnHitsPawn;
    return 0;
}

int flank_pawn_push_exposes_minor(const Position& pos, const Move& m) {
    // Only single pushes that start off the d and e files are judged.
    if (!is_single_push(pos, m) || on_d_or_e_file(m.from)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    int target = -1;
    // Only the first enemy minor the pushed pawn attacks, in square order, becomes the target.
    for (int sq = 0; sq < 64 && target < 0; ++sq)
        if (is_enemy_piece(b[sq], white) && is_minor(b[sq]) && piece_attacks_square(b, m.to, sq)) target = sq;
    if (target < 0) return 0;
    const char own_knight = piece_of_side('n', white);
    // An own knight that can reach the square the pawn left is stepped there on a copy; it fires
    // if the knight there also attacks the target.
    for (int n = 0; n < 64; ++n) {
        if (b[n] != own_knight || !piece_attacks_square(b, n, m.from)) continue;
        Board stepped = b;
        stepped[m.from] = own_knight;
        stepped[n] = 0;
        if (piece_attacks_square(stepped, m.from, target)) return FlankPushExposesMinor;
    }
    return 0;
}

int central_pawn_push_exchange_sequence(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'p' || !is_quiet(pos, m) || !on_central_file(m.to))
        return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    const char enemy_pawn = piece_of_side('p', !white);
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        if (r.to != m.to || after.board[r.from] != enemy_pawn) continue;
        // Each enemy pawn capture on the pushed square is tried, and one capture that leads into
        // the knight-check line is enough.
        if (knight_check_wins_queen_back(position_after_move(after, r), m.to, white)) return ExchangeSequenceWinsBack;
    }
    return 0;
}

int pawn_push_forms_ram_against_bad_bishop(const Position& pos, const Move& m) {
    if (!is_single_push(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    // The push must land on relative rank 5 directly in front of an enemy pawn, which forms the
    // ram.
    if (relative_rank_number(m.to, white) != 5) return 0;
    const int blocker = m.to + forward_step(white);
    const char enemy_pawn = piece_of_side('p', !white);
    if (pos.board[blocker] != enemy_pawn) return 0;
    const Board b = board_after_quiet_move(pos.board, m);
    // No queen on the board, and the mover keeps at least one knight.
    if (has_queen(b) || count_of(b, piece_of_side('n', white)) < 1) return 0;
    const char enemy_bishop = piece_of_side('b', !white);
    // The enemy has no knight and exactly one bishop.
    if (count_of(b, piece_of_side('n', !white)) != 0 || count_of(b, enemy_bishop) != 1) return 0;
    // The pushed pawn must not be attackable by an enemy pawn.
    if (pawn_attacks_square(b, m.to, !white)) return 0;
    const int colour = square_colour(int(std::find(b.begin(), b.end(), enemy_bishop) - b.begin()));
    // The blocking pawn must stand on the colour of the enemy bishop's square.
    if (square_colour(blocker) != colour) return 0;
    int h = 0;
    // h counts enemy pawns on the bishop's colour; fewer than three scores 0.
    for (int sq = 0; sq < 64; ++sq) h += b[sq] == enemy_pawn && square_colour(sq) == colour;
    if (h < RamMinimumPawns) return 0;
    return std::min(RamBase + RamPerPawn * h, RamCap);
}

int pawn_lever_two_pawns_or_king_shelter(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(moving_piece(pos, m)) != 'p' || !is_quiet(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const char enemy_pawn = piece_of_side('p', !white);
    int hit[2], n = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == enemy_pawn && piece_attacks_square(b, m.to, sq) && n < 2) hit[n++] = sq;
    if (!n) return 0;
    // Without queens it needs both attacked pawns and a pawn guard on the pushed square, else 0.
    if (!has_queen(b)) return n >= 2 && pawn_attacks_square(b, m.to, white) ? LeverAgainstTwoPawns : 0;

    // With queens: a lever against the shelter of a king castled on the
    // push's wing, with a rook ready for the file.
    const int king = king_square(b, !white);
    // The enemy king must be on the board, off the d and e files, and on the same half of the
    // board as the push: files 0–3 or files 4–7.
    if (king < 0 || on_d_or_e_file(king) || (file_of(king) <= 3) != (file_of(m.to) <= 3)) return 0;
    bool near = false;
    // One attacked pawn must be within distance 2 of that king.
    for (int i = 0; i < n; ++i) near |= square_distance(hit[i], king) <= 2;
    if (!near) return 0;
    const char own_rook = piece_of_side('r', white);
    const int file = file_of(m.to);
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] != own_rook) continue;
        // A rook already on the push's file qualifies at once.
        if (file_of(sq) == file) return LeverAgainstShelter;
        const int step = file > file_of(sq) ? 1 : -1;
        bool clear = true;
        // Otherwise the squares along the rook's rank are walked up to and including the push's
        // file, all of which must be empty.
        for (int f = file_of(sq) + step; clear; f += step) {
            clear = !b[make_square(f, rank_of(sq))];
            if (f == file) break;
        }
        if (clear) return LeverAgainstShelter;
    }
    return 0;
}

int flank_pawn_push_eyes_unmoved_central_pawn(const Position& pos, const Move& m) {
    if (!is_pawn_push(pos, m) || (file_of(m.to) != 2 && file_of(m.to) != 5)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    if (piece_material(b) < MiddlegameMaterial) return 0;
    // File 2 goes with central file 3 and file 5 with central file 4.
    const int central = file_of(m.to) == 2 ? 3 : 4;
    const int step = white ? 1 : -1;
    for (const int ahead : {1, 2}) {
        const int r = rank_of(m.to) + step * ahead;
        // The two squares ahead on that central file must be empty; running off the board also
        // gives 0.
        if (r < 0 || r > 7 || b[make_square(central, r)]) return 0;
    }
    const int home = make_square(central, white ? 6 : 1);
    // The enemy pawn must still be on its home square of that file.
    return b[home] == piece_of_side('p', !white) ? EyesUnmovedCentralPawn : 0;
}

int central_pawn_advance_score(const Position& pos, const Move& m) {
    // Captures count too; only promotions are excluded, and the pawn must land on a central file.
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'p' || !on_central_file(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    const int rel = relative_rank_number(m.to, white);
    // Only relative ranks 3 to 5 are scored.
    if (rel < 3 || rel > 5) return 0;
    const Position after = position_after_move(pos, m);
    const Board& b = after.board;
    if (piece_material(b) < MiddlegameMaterial) return 0;

    // The eyes term is 0 unless this is a non-capturing push to file 2 or 5.
    const int t = flank_pawn_push_eyes_unmoved_central_pawn(pos, m);
    int pawns_hit = 0, minors_hit = 0;
    for (const int df : {-1, 1}) {
        const int f = file_of(m.to) + df, r = rank_of(m.to) + (white ? 1 : -1);
        if (!on_board(f, r)) continue;
        const int sq = make_square(f, r);
        const char p = b[sq];
        if (!is_enemy_piece(p, white)) continue;
        // A hit pawn counts only on a central file and on rank 2 to 5.
        if (piece_kind(p) == 'p' && on_central_file(sq) && r >= 2 && r <= 5) ++pawns_hit;
        else if (is_minor(p)) ++minors_hit;
    }
    const bool protected_push = other_piece_attacks(b, m.to, white, m.to);

    // Example: an advance from relative rank 2 to 4 on the d or e file hitting one central pawn
    // gives 20, then 32 with the lever step; a development lead of 9 makes 41, below the cap of
    // 72.
    int a = t + AdvanceHitsMinor * minors_hit + AdvanceHitsPawn * pawns_hit;
    if (minors_hit && pawns_hit) a += AdvanceHitsBoth;
    if ((file_of(m.to) == 2 || file_of(m.to) == 5) && (pawns_hit || t)) a += AdvanceFlankFile;
    // The lever bonus and the supported fifth-rank bonus exclude each other; the fifth-rank bonus
    // needs a positive total so far.
    if (pawns_hit && on_d_or_e_file(m.to) && rel == 4 && relative_rank_number(m.from, white) == 2)
        a += AdvanceDoubleStepLever;
    else if (protected_push && on_d_or_e_file(m.to) && rel == 5 && a > 0)
        a += AdvanceSupportedFifthRank;
    // The development lead, capped at 16, is added only when some other term already scored.
    if (a > 0) a += std::min(development_lead_against_central_king(pos, white), AdvanceDevelopmentCap);
    return std::min(a, AdvanceCap);
}

}  // namespace tavofish
