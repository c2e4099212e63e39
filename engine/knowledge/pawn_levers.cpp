/*
 * Scores pawn-lever and pawn-structure ideas for a candidate move. Each public recogniser checks
 * the move's shape (capture or push, file, rank), builds the board or position after it, and
 * returns one constant from the table below or 0. Several look further ahead: they generate the
 * enemy's legal replies with generate_legal, play them with position_after_move and sometimes
 * generate the mover's answers too. The helpers in the anonymous namespace classify moves, count
 * pawns, walk a file to value an opened line, and compare an own piece's lines before and after a
 * hypothetical capture in uncovered_worth.
 */
#include "engine/knowledge/pawn_levers.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/eval/pawns.h"
#include "engine/eval/pieces.h"
#include "engine/board/movegen.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// Central exchange opening a file
constexpr int OpenFileForRook            = 96;
// The queen values are higher than the rook values. The PastMinor pair applies when one own minor
// stands on the file and has a legal move off it.
constexpr int OpenFileForQueen           = 112;
constexpr int OpenFileRookPastMinor      = 80;
constexpr int OpenFileQueenPastMinor     = 96;

// Tense centre
constexpr int TenseCentreMaterial        = 2400;
// Below TenseCentreMaterial of piece_material the tense-centre recogniser returns 0. A capture
// whose pawn then hits another central enemy pawn scores 216; otherwise 192 when any legal reply
// lands on the capture square.
constexpr int TenseCaptureHitsPawn       = 216;
constexpr int TenseCaptureRecaptured     = 192;

// Push attacking a piece, by the piece and whether the push is guarded
constexpr int PushHitsCentralMinorGuarded = 272;
// Guarded means another own piece covers the pushed pawn, and central means the attacked minor
// stands on the d- or e-file: a guarded push hitting an e-file knight scores 272, an unguarded one
// hitting a c-file bishop 144.
constexpr int PushHitsCentralMinor       = 160;
constexpr int PushHitsMinorGuarded       = 224;
constexpr int PushHitsMinor              = 144;
constexpr int PushHitsQueen              = 136;
// PastChain replaces PushHitsQueen when the enemy pawn directly ahead of the pushed pawn defends
// another enemy pawn.
constexpr int PushHitsQueenPastChain     = 320;
constexpr int PushHitsRook               = 112;
// The Uncovers values apply when the pushed pawn, by taking an enemy pawn it attacks, would open
// an own line onto a king, queen or rook.
constexpr int PushCaptureUncoversKing    = 220;
constexpr int PushCaptureUncoversQueen   = 192;
constexpr int PushCaptureUncoversRook    = 160;
// A guarded push that hits both a minor and a central pawn is set to 320 for a double push and to
// 0 for a single step, whatever the larger hit value was.
constexpr int DoublePushForksInCentre    = 320;
constexpr int CentralDoublePushBesidePair = 288;
constexpr int FlankPushRecapturedByPiece = 288;

// Wing majority
constexpr int WingMajorityPush           = 112;
// The queenless bonus is added on top, so a guarded push with no queens on the board gives 144 +
// 32 = 176.
constexpr int WingMajorityPushGuarded    = 144;
constexpr int WingMajorityQueenless      = 32;

// Storm gain
constexpr int StormGainBase              = 64;
// Storm score is 64 + 8 × gain, capped at 192: a gain of 10 gives 144, and any gain of 16 or more
// gives 192.
constexpr int StormGainPerPoint          = 8;
constexpr int StormGainCap               = 192;

// Restraining an enemy pawn on its relative rank 1 or 2 gives 256; one on rank 3 or 4 gives 224.
constexpr int RestrainsHomePawn          = 256;
constexpr int RestrainsAdvancedPawn      = 224;
constexpr int DoubledPawnHitsPawn        = 288;
constexpr int DoubledPawnInvitesLever    = 240;
constexpr int RecaptureUndoublesEnemy    = 176;
constexpr int PushHitsRestrictedBishop   = 368;
// A bishop with fewer safe squares than this, by minor_piece_safe_squares, counts as restricted.
constexpr int RestrictedBishopSquares    = 7;

// A pawn move straight up its file.
bool is_pawn_push(const Position& pos, const Move& m) {
    // Pawn captures change file, so any same-file pawn move is a push, double pushes included.
    return piece_kind(moving_piece(pos, m)) == 'p' && file_of(m.from) == file_of(m.to);
}

// A non-promoting pawn capture of an enemy pawn that stands on the to-square:
// an en passant capture lands on an empty square and does not count.
bool takes_pawn_with_pawn(const Position& pos, const Move& m) {
    // The is_real_move test comes first, so no board square is read for a move that is not real.
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'p') return false;
    const char target = pos.board[m.to];
    return piece_kind(target) == 'p' && is_enemy_piece(target, mover_is_white(pos, m));
}

// Pawns of the side on the files first..last.
int pawns_on_files(const Board& b, bool white, int first, int last) {
    const char pawn = piece_of_side('p', white);
    int n = 0;
    // Scans all 64 squares, so a range with first greater than last counts 0.
    for (int sq = 0; sq < 64; ++sq) n += b[sq] == pawn && file_of(sq) >= first && file_of(sq) <= last;
    return n;
}

// The worth of a line target: king, queen, rook; 0 for anything else.
int line_target_worth(char p) {
    switch (piece_kind(p)) {
        case 'k': return 1200;
        case 'q': return 900;
        case 'r': return 500;
        default: return 0;
    }
}

// The largest worth of an enemy king, queen or rook that an own bishop, rook
// or queen sees on `opened` and not on `board`.
int uncovered_worth(const Board& board, const Board& opened, bool white) {
    // Every pair of own line piece and enemy target is tested, 64 × 64 in all. A target counts
    // only if the piece sees it on `opened` but not on `board`, so lines open before the capture
    // add nothing. Keeping the maximum means one newly seen king gives 1200 whatever else opens.
    int worth = 0;
    for (int s = 0; s < 64; ++s) {
        const char k = piece_kind(opened[s]);
        if (!is_own_piece(opened[s], white) || (k != 'b' && k != 'r' && k != 'q')) continue;
        for (int t = 0; t < 64; ++t) {
            const int w = is_enemy_piece(opened[t], white) ? line_target_worth(opened[t]) : 0;
            // The cheap w > worth test runs first, skipping both attack lookups for targets that
            // cannot raise the result.
            if (w > worth && !piece_attacks_square(board, s, t) && piece_attacks_square(opened, s, t)) worth = w;
        }
    }
    return worth;
}

// Walks the file from an own rook or queen toward the enemy over the squares
// strictly before `stop_rank`: the value of the opened line, or 0.
int file_line_value(const Position& pos, int piece_sq, int stop_rank, bool white) {
    const bool queen = piece_kind(pos.board[piece_sq]) == 'q';
    const int step = white ? 1 : -1;
    int blocker = -1;
    // The walk starts one rank past the piece and stops before stop_rank or at the board edge. A
    // white rook on d1 (rank index 0) with stop_rank 4 looks at ranks 1, 2 and 3.
    for (int r = rank_of(piece_sq) + step; r != stop_rank && r >= 0 && r < 8; r += step) {
        const int sq = make_square(file_of(piece_sq), r);
        const char p = pos.board[sq];
        if (!p) continue;
        // A second blocker, any enemy piece or an own non-minor (pawn, rook, queen) ends the line
        // at 0.
        if (blocker >= 0 || !is_own_piece(p, white) || !is_minor(p)) return 0;
        blocker = sq;
    }
    if (blocker < 0) return queen ? OpenFileForQueen : OpenFileForRook;
    // One own minor in the way: it must be able to leave the file.
    MoveList moves;
    // The caller passes the position after the enemy recapture, where the mover is to move again,
    // so these legal moves are the mover's and show whether the blocker can step off the file.
    generate_legal(pos, moves);
    for (const Move& a : moves)
        if (a.from == blocker && file_of(a.to) != file_of(blocker))
            return queen ? OpenFileQueenPastMinor : OpenFileRookPastMinor;
    return 0;
}

// Enemy pawns on files c-f, the enemy's relative ranks 3-6: the tense centre.
bool in_enemy_centre(int sq, bool enemy_white) {
    // Relative ranks here are counted from the enemy's side, so the band is ranks 3 to 6 as the
    // enemy sees them.
    const int rel = relative_rank_number(sq, enemy_white);
    return on_central_file(sq) && rel >= 3 && rel <= 6;
}

// True for an enemy knight or bishop on a central file, on ranks 4 to 6 counted from the enemy's
// side.
bool is_central_enemy_minor(const Board& b, int sq, bool white) {
    if (!is_enemy_piece(b[sq], white) || !is_minor(b[sq]) || !on_central_file(sq)) return false;
    const int rel = relative_rank_number(sq, !white);
    return rel >= 4 && rel <= 6;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int central_pawn_exchange_opens_file_for_rook(const Position& pos, const Move& m) {
    // Only a pawn taking a pawn, starting on a central file.
    if (!takes_pawn_with_pawn(pos, m) || !on_central_file(m.from)) return 0;
    const bool white = mover_is_white(pos, m);
    const int rel = relative_rank_number(m.from, white);
    // The capture must start from the mover's relative rank 4 or 5.
    if (rel != 4 && rel != 5) return 0;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    const int file = file_of(m.from);
    const char enemy_pawn = piece_of_side('p', !white);
    // Only enemy pawn recaptures on the capture square are tried; each resulting position is
    // judged on its own, and the first that opens a line decides.
    for (const Move& r : replies) {
        if (r.to != m.to || after.board[r.from] != enemy_pawn) continue;
        const Position recaptured = position_after_move(after, r);
        const Board& b = recaptured.board;
        // An enemy rook or queen already owns the half-open file.
        bool enemy_heavy = false;
        for (int rk = 0; rk < 8; ++rk) {
            const char p = b[make_square(file, rk)];
            enemy_heavy |= is_enemy_piece(p, white) && (piece_kind(p) == 'r' || piece_kind(p) == 'q');
        }
        // A file held by an enemy rook or queen with no enemy pawn left on it belongs to the
        // enemy, so that recapture is skipped.
        if (enemy_heavy && pawns_on_file(b, file, enemy_pawn) == 0) continue;
        // Own rooks and queens behind the vacated square, rank 1 first.
        for (int rk = 0; rk < 8; ++rk) {
            const int sq = make_square(file, rk);
            const char p = b[sq];
            if (!is_own_piece(p, white) || (piece_kind(p) != 'r' && piece_kind(p) != 'q')) continue;
            // For black the scan runs from rank 1 toward rank 8, so the piece nearest the vacated
            // square is tried first. A piece blocked by another own rook or queen gets 0 from
            // file_line_value and the scan goes on to the next one.
            if (white ? rk >= rank_of(m.from) : rk <= rank_of(m.from)) continue;
            // The walk stops short of the rank the recapturing pawn came from.
            const int v = file_line_value(recaptured, sq, rank_of(r.from), white);
            if (v) return v;
        }
    }
    return 0;
}

int central_pawn_capture_in_tense_centre(const Position& pos, const Move& m) {
    // Both ends of the capture must lie on central files, and piece_material must reach
    // TenseCentreMaterial.
    if (!takes_pawn_with_pawn(pos, m) || !on_central_file(m.from) || !on_central_file(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    if (piece_material(b) < TenseCentreMaterial) return 0;

    const char enemy_pawn = piece_of_side('p', !white), own_pawn = piece_of_side('p', white);
    // Counts enemy pawns in the centre band, the captured pawn included. It also notes whether one
    // stands on an adjacent file within one rank of the capture square.
    int tense = 0;
    bool neighbour = false;
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] != enemy_pawn || !in_enemy_centre(sq, !white)) continue;
        ++tense;
        if (sq != m.to && std::abs(file_of(sq) - file_of(m.to)) == 1 && std::abs(rank_of(sq) - rank_of(m.to)) <= 1)
            neighbour = true;
    }
    // Needs at least two tense pawns, the captured pawn itself in the band on enemy rank 4 or
    // higher, and an enemy neighbour beside it.
    if (tense < 2 || !in_enemy_centre(m.to, !white) || relative_rank_number(m.to, !white) < 4 || !neighbour)
        return 0;

    // Whether the capturer has a central neighbour of its own, and whether
    // an enemy minor sits in the centre.
    bool supported = false, enemy_minor = false;
    for (int sq = 0; sq < 64; ++sq) {
        const int rel = relative_rank_number(sq, white);
        if (sq != m.from && b[sq] == own_pawn && on_central_file(sq) && std::abs(file_of(sq) - file_of(m.from)) == 1 &&
            std::abs(rank_of(sq) - rank_of(m.from)) <= 1 && rel >= 4 && rel <= 6)
            supported = true;
        enemy_minor |= is_central_enemy_minor(b, sq, white);
    }
    // A capturer with a central neighbour of its own scores nothing unless an enemy minor sits in
    // the centre.
    if (supported && !enemy_minor) return 0;
    if (enemy_minor) {
        // A pawn push hitting that minor is the better lever.
        MoveList moves;
        generate_legal(pos, moves);
        for (const Move& a : moves) {
            if (b[a.from] != own_pawn || is_capture(pos, a) || a.promotion || file_of(a.from) != file_of(a.to) ||
                !on_central_file(a.to))
                continue;
            // The push is tried on a board copy by moving the pawn between two squares; a quiet
            // push changes nothing else.
            Board pushed = b;
            pushed[a.to] = own_pawn;
            pushed[a.from] = 0;
            for (int sq = 0; sq < 64; ++sq)
                if (is_central_enemy_minor(pushed, sq, white) && piece_attacks_square(pushed, a.to, sq)) return 0;
        }
    }

    // The capture is then played for real. It scores 216 if the capturing pawn attacks another
    // central enemy pawn, otherwise 192 if any legal reply by any piece lands on the capture
    // square.
    const Position after = position_after_move(pos, m);
    for (int sq = 0; sq < 64; ++sq)
        if (after.board[sq] == enemy_pawn && on_central_file(sq) && piece_attacks_square(after.board, m.to, sq))
            return TenseCaptureHitsPawn;
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies)
        if (r.to == m.to) return TenseCaptureRecaptured;
    return 0;
}

int pawn_push_attacks_piece_or_opens_line(const Position& pos, const Move& m) {
    // Only a quiet push landing on the mover's relative rank 3, 4 or 5.
    if (!is_real_move(m) || !is_quiet(pos, m) || !is_pawn_push(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const int rel = relative_rank_number(m.to, white);
    if (rel < 3 || rel > 5) return 0;
    const Position after = position_after_move(pos, m);
    const Board& b = after.board;
    const bool guarded = other_piece_attacks(b, m.to, white, m.to);
    // A two-square push moves the square index by 16.
    const bool double_push = std::abs(m.to - m.from) == 16;
    const char enemy_pawn = piece_of_side('p', !white);

    int result = 0;
    bool minor_hit = false, central_pawn_hit = false, pawn_pair = false;
    // Each enemy piece the pushed pawn attacks gets a value by its kind, and the largest is kept.
    for (int e = 0; e < 64; ++e) {
        const char p = b[e];
        if (!is_enemy_piece(p, white) || !piece_attacks_square(b, m.to, e)) continue;
        int v = 0;
        switch (piece_kind(p)) {
            case 'n':
            case 'b':
                minor_hit = true;
                v = on_d_or_e_file(e) ? (guarded ? PushHitsCentralMinorGuarded : PushHitsCentralMinor)
                                      : (guarded ? PushHitsMinorGuarded : PushHitsMinor);
                break;
            case 'q': {
                v = PushHitsQueen;
                // The pawn in front of the pusher holds a chain link.
                const int front = m.to + forward_step(white);
                if (front >= 0 && front < 64 && b[front] == enemy_pawn)
                    for (int t = 0; t < 64; ++t)
                        if (t != front && b[t] == enemy_pawn && piece_attacks_square(b, front, t)) v = PushHitsQueenPastChain;
                break;
            }
            case 'r': v = PushHitsRook; break;
            case 'p': {
                // The hit pawn counts as central on a central file and rank index 2 to 5. A pair
                // means another enemy pawn stands beside it on the same rank.
                if (on_central_file(e) && rank_of(e) >= 2 && rank_of(e) <= 5) central_pawn_hit = true;
                for (const int df : {-1, 1}) {
                    const int f = file_of(e) + df;
                    if (f >= 0 && f < 8 && b[make_square(f, rank_of(e))] == enemy_pawn) pawn_pair = true;
                }
                // Plays the pawn taking the hit pawn on a board copy; a line newly opened onto an
                // enemy king, queen or rook gives 220, 192 or 160.
                Board taken = b;
                taken[m.to] = p;
                taken[e] = 0;
                const int worth = uncovered_worth(b, taken, white);
                v = worth == 1200 ? PushCaptureUncoversKing : worth == 900 ? PushCaptureUncoversQueen
                  : worth == 500 ? PushCaptureUncoversRook : 0;
                break;
            }
            default: break;
        }
        result = std::max(result, v);
    }
    // This overrides the maximum found above, so such a single push returns 0 even if it also hit
    // a queen.
    if (guarded && minor_hit && central_pawn_hit) result = double_push ? DoublePushForksInCentre : 0;
    // Pushes on the d- or e-file end here. Only a double push from the second rank that hits one
    // of two side-by-side enemy pawns lifts the result to at least 288.
    if (on_d_or_e_file(m.to)) {
        if (relative_rank_number(m.from, white) == 2 && pawn_pair && double_push)
            result = std::max(result, CentralDoublePushBesidePair);
        return result;
    }

    // A c- or f-pawn offered to a central pawn of an uncastled king, where a
    // piece takes back on the square.
    if (file_of(m.to) != 2 && file_of(m.to) != 5) return result;
    const int enemy_king = pos.king_of(!white), own_king = pos.king_of(white);
    // The range check guards the square lookup, and the callers below also confirm the square
    // holds that side's king.
    auto home_centre = [](int k, bool side) {
        return k >= 0 && k < 64 && relative_rank_number(k, side) == 1 && on_d_or_e_file(k);
    };
    // Needs the enemy king on its home d- or e-square while the own king is not on its own.
    if (!home_centre(enemy_king, !white) || pos.board[enemy_king] != piece_of_side('k', !white) ||
        (home_centre(own_king, white) && pos.board[own_king] == piece_of_side('k', white)))
        return result;
    MoveList replies;
    generate_legal(after, replies);
    // An enemy d- or e-pawn from at most the mover's relative rank 4 takes the pushed pawn.
    // Another enemy pawn must then stand on an adjacent file within one rank of the square.
    for (const Move& r : replies) {
        if (r.to != m.to || b[r.from] != enemy_pawn || !on_d_or_e_file(r.from)) continue;
        if (relative_rank_number(r.from, white) > 4) continue;
        const Position taken = position_after_move(after, r);
        bool companion = false;
        for (const int df : {-1, 0, 1})
            for (const int dr : {-1, 0, 1}) {
                if (df == 0) continue;
                const int f = file_of(m.to) + df, rk = rank_of(m.to) + dr;
                companion |= on_board(f, rk) && taken.board[make_square(f, rk)] == enemy_pawn;
            }
        if (!companion) continue;
        MoveList answers;
        generate_legal(taken, answers);
        for (const Move& a : answers) {
            const char k = piece_kind(taken.board[a.from]);
            // Any own piece other than a pawn or king retaking returns 288 outright, replacing the
            // result found earlier.
            if (a.to == m.to && k != 'p' && k != 'k') return FlankPushRecapturedByPiece;
        }
    }
    return result;
}

int wing_majority_pawn_advance(const Position& pos, const Move& m) {
    // Only a single-step quiet pawn push, index distance 8.
    if (!is_real_move(m) || !is_quiet(pos, m) || piece_kind(moving_piece(pos, m)) != 'p') return 0;
    if (std::abs(m.to - m.from) != 8) return 0;
    const bool white = mover_is_white(pos, m);
    const Board& b = pos.board;
    // The wing is files a-d when the pawn starts on a-d, otherwise e-h.
    const int first = file_of(m.from) <= 3 ? 0 : 4, last = first + 3;
    const int own = pawns_on_files(b, white, first, last);
    // Needs at least three own pawns on the wing and more than the enemy has there: 3 against 2
    // passes, 3 against 3 fails.
    if (own < 3 || own <= pawns_on_files(b, !white, first, last)) return 0;
    int pairs = 0;
    // Counts adjacent file pairs that both hold own pawns; pawns on a, b and c give two pairs and
    // pass.
    for (int f = first; f < last; ++f)
        pairs += pawns_on_files(b, white, f, f) > 0 && pawns_on_files(b, white, f + 1, f + 1) > 0;
    if (pairs < 2) return 0;
    const char own_king = piece_of_side('k', white);
    // An own king on that wing on relative rank 1 or 2 stops the advance.
    for (int sq = 0; sq < 64; ++sq)
        if (b[sq] == own_king && file_of(sq) >= first && file_of(sq) <= last && relative_rank_number(sq, white) <= 2)
            return 0;

    const Position after = position_after_move(pos, m);
    // A pushed pawn that an enemy pawn can take scores 0.
    if (pawn_attacks_square(after.board, m.to, !white)) return 0;
    int v = other_piece_attacks(after.board, m.to, white, m.to) ? WingMajorityPushGuarded : WingMajorityPush;
    bool queens = false;
    // Queens of either colour count.
    for (const char p : after.board) queens |= piece_kind(p) == 'q';
    if (!queens) v += WingMajorityQueenless;
    return v;
}

int pawn_capture_improves_storm(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return 0;
    const char piece = moving_piece(pos, m), target = pos.board[m.to];
    const char k = piece_kind(piece);
    if (k != 'b' && k != 'n' && k != 'p') return 0;
    // The side comes from the moving piece's colour, and the capture must take an enemy pawn.
    const bool white = is_white_piece(piece);
    if (piece_kind(target) != 'p' || !is_enemy_piece(target, white)) return 0;
    const Position after = position_after_move(pos, m);
    // The gain is the mover's change in wing_pawn_majority_score minus the enemy's change.
    const int gain = (wing_pawn_majority_score(after, white) - wing_pawn_majority_score(pos, white)) -
                     (wing_pawn_majority_score(after, !white) - wing_pawn_majority_score(pos, !white));
    if (gain <= 0) return 0;
    return std::min(StormGainBase + StormGainPerPoint * gain, StormGainCap);
}

int pawn_push_restrains_enemy_pawn(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet(pos, m) || !is_pawn_push(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    // Only a quiet push reaching the mover's relative rank 4 or higher.
    if (relative_rank_number(m.to, white) < 4) return 0;
    const Board& b = pos.board;
    Board after = b;
    after[m.to] = after[m.from];
    after[m.from] = 0;
    const char enemy_pawn = piece_of_side('p', !white);
    for (int sq = 0; sq < 64; ++sq) {
        // Looks at enemy pawns up to their own relative rank 4. The first qualifying pawn decides.
        if (b[sq] != enemy_pawn || relative_rank_number(sq, !white) > 4) continue;
        // The square in front of it, one rank toward the mover.
        const int stop = sq - forward_step(white);
        if (stop < 0 || stop > 63 || after[stop]) continue;
        // The stop square must be empty and attacked from the new square but not from the old one.
        // White e4-e5 newly attacks d6 in front of a d7 pawn, rank 2 for black, giving 256.
        if (!piece_attacks_square(after, m.to, stop) || piece_attacks_square(b, m.from, stop)) continue;
        return relative_rank_number(sq, !white) <= 2 ? RestrainsHomePawn : RestrainsAdvancedPawn;
    }
    return 0;
}

int doubled_pawn_push_seeks_exchange(const Position& pos, const Move& m) {
    // A single-step quiet pawn push that starts from the mover's relative rank 3 or higher.
    if (!is_real_move(m) || !is_quiet(pos, m) || piece_kind(moving_piece(pos, m)) != 'p') return 0;
    if (std::abs(m.to - m.from) != 8) return 0;
    const bool white = mover_is_white(pos, m);
    if (relative_rank_number(m.from, white) < 3) return 0;
    const Board& b = pos.board;
    const char own_pawn = piece_of_side('p', white), enemy_pawn = piece_of_side('p', !white);
    // The front pawn of two or more on its file.
    bool rear = false;
    // Any own pawn ahead of the pusher on its file gives 0, and at least one must stand behind it,
    // so the pusher is the front pawn of a doubled group.
    for (int r = 0; r < 8; ++r) {
        const int sq = make_square(file_of(m.from), r);
        if (sq == m.from || b[sq] != own_pawn) continue;
        if (relative_rank_number(sq, white) > relative_rank_number(m.from, white)) return 0;
        rear = true;
    }
    if (!rear) return 0;
    Board after = b;
    after[m.to] = own_pawn;
    after[m.from] = 0;
    // Scores 288 if the pushed pawn attacks an enemy pawn at once. Otherwise it scores 240 if an
    // enemy pawn on an adjacent file can step one empty square forward and attack it.
    for (int sq = 0; sq < 64; ++sq)
        if (after[sq] == enemy_pawn && piece_attacks_square(after, m.to, sq)) return DoubledPawnHitsPawn;
    // An enemy pawn on a neighbouring file steps up to attack it.
    for (int sq = 0; sq < 64; ++sq) {
        if (after[sq] != enemy_pawn || std::abs(file_of(sq) - file_of(m.to)) != 1) continue;
        const int step = white ? sq - 8 : sq + 8;
        if (step < 0 || step > 63 || after[step]) continue;
        Board stepped = after;
        stepped[step] = enemy_pawn;
        stepped[sq] = 0;
        if (piece_attacks_square(stepped, step, m.to)) return DoubledPawnInvitesLever;
    }
    return 0;
}

int pawn_capture_lets_enemy_undouble(const Position& pos, const Move& m) {
    // Only a non-promoting pawn capture.
    if (!is_real_move(m) || m.promotion || piece_kind(moving_piece(pos, m)) != 'p' || !is_capture(pos, m)) return 0;
    const bool white = mover_is_white(pos, m);
    const char enemy_pawn = piece_of_side('p', !white);
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    // Scores 176 when an enemy pawn from another file can retake, and that file held two or more
    // enemy pawns before the move, so the recapture undoubles them.
    for (const Move& r : replies)
        if (r.to == m.to && after.board[r.from] == enemy_pawn && file_of(r.from) != file_of(m.to) &&
            pawns_on_file(pos.board, file_of(r.from), enemy_pawn) >= 2)
            return RecaptureUndoublesEnemy;
    return 0;
}

int pawn_push_hits_restricted_bishop(const Position& pos, const Move& m) {
    // Only a quiet push landing on the b- to g-files on relative rank 3 to 5.
    if (!is_real_move(m) || !is_quiet(pos, m) || !is_pawn_push(pos, m)) return 0;
    if (file_of(m.to) == 0 || file_of(m.to) == 7) return 0;
    const bool white = mover_is_white(pos, m);
    const int rel = relative_rank_number(m.to, white);
    if (rel < 3 || rel > 5) return 0;
    Board after = board_after_quiet_move(pos.board, m);
    const char own_pawn = piece_of_side('p', white), enemy_bishop = piece_of_side('b', !white);
    // After the push an own pawn must stand on an adjacent file on relative rank 3 or lower.
    bool chain = false;
    for (int sq = 0; sq < 64; ++sq)
        chain |= after[sq] == own_pawn && std::abs(file_of(sq) - file_of(m.to)) == 1 &&
                 relative_rank_number(sq, white) <= 3;
    if (!chain) return 0;
    // The first enemy bishop the pushed pawn attacks with fewer than RestrictedBishopSquares safe
    // squares gives 368.
    for (int sq = 0; sq < 64; ++sq)
        if (after[sq] == enemy_bishop && piece_attacks_square(after, m.to, sq) &&
            minor_piece_safe_squares(after, sq) < RestrictedBishopSquares)
            return PushHitsRestrictedBishop;
    return 0;
}

}  // namespace tavofish
