/*
 * Scores single quiet moves of rooks, queens and pawns for file and pawn-lever ideas. Each
 * recogniser first rejects anything but a quiet move of its piece letter. It then takes the board
 * or position after the move and scans squares or files for its pattern, returning one of the
 * constants below or 0. Most read only the board after the move. The trade, open-file and
 * lever-damage recognisers also walk legal replies through some_legal_move, and the open-file one
 * walks the answer to the reply as well. rook_offers_trade_with_recapture runs
 * queenless_pawn_push_attacks_minor over every legal move of the position.
 */
#include "engine/knowledge/rook_files.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/eval/outposts.h"
#include "engine/knowledge/capture_lines.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/predicates.h"

namespace tavofish {

namespace {

// Rook facing a rook on an open file: with the entry square covered, or not.
constexpr int RookChallengeCovered       = 384;
constexpr int RookChallenge              = 192;

constexpr int QueenRookBattery           = 160;
constexpr int AdvancedOutpostBuilt       = 288;

// Neighbour's advance prepared: with one heavy piece on the lever file, or more.
constexpr int NeighbourAdvanceOne        = 192;
constexpr int NeighbourAdvanceMore       = 224;

constexpr int RookAdvanceBacked          = 256;
constexpr int QueenlessPushHitsMinor     = 448;
// A limit, not a bonus: the knights, bishops and rooks of both colours allowed after the push.
constexpr int QueenlessPiecesAtMost      = 8;
constexpr int LeverDoubledRooks          = 336;
constexpr int RookTradeOffered           = 512;
constexpr int OpenFileRookMeetsRook      = 352;

// Lever damage: base, per point of structure damage, cap.
constexpr int LeverDamageBase            = 240;
constexpr int LeverDamagePerPoint        = 32;
// Worked: a rise of 2 gives 240 + 64 = 304. A rise of 6 would give 432 and is held to 400.
constexpr int LeverDamageCap             = 400;

constexpr int BlocksByDoublePush         = 320;
constexpr int BlocksBySinglePush         = 288;
constexpr int RookBehindOwnPawn          = 240;

// Rook behind a passed pawn: 120 + 40 per relative rank above the first.
constexpr int BehindPasserBase           = 120;
// Only pawns on relative rank 6 or 7 qualify, giving 120 + 40 x 5 = 320 or 120 + 40 x 6 = 360.
constexpr int BehindPasserPerRank        = 40;

// Flank storm: base, a rook on the file, a lever made; the advanced lever
// alone.
constexpr int StormBase                  = 192;
constexpr int StormRookBehind            = 32;
constexpr int StormLever                 = 48;
// The advanced lever is not added to StormBase. It is the whole value when a queen is on the board
// and no own rook is on the file.
constexpr int StormAdvancedLever         = 240;

// Letters of one kind on the file (the pawn count works for any letter).
int pieces_on_file(const Board& b, int file, char letter) { return pawns_on_file(b, file, letter); }

// A file of either colour's pawns is closed here. The rook recognisers treat a file as open only
// when this is false.
bool file_has_pawns(const Board& b, int file) {
    return pawns_on_file(b, file, 'P') + pawns_on_file(b, file, 'p') > 0;
}

// The rook on `square` attacks some enemy piece of a kind in `kinds`.
bool attacks_enemy_kind(const Board& b, int square, bool white, const char* kinds) {
    // The attacker is the piece standing on `square` of b, so callers pass the board after the
    // move, where the rook has arrived. `kinds` is a zero-ended list of lowercase letters such as
    // "r" or "nb".
    for (int sq = 0; sq < 64; ++sq) {
        if (!is_enemy_piece(b[sq], white) || !piece_attacks_square(b, square, sq)) continue;
        for (const char* k = kinds; *k; ++k)
            if (piece_kind(b[sq]) == *k) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Recognisers, in header order
// ---------------------------------------------------------------------------

int rook_challenges_rook_on_open_file(const Position& pos, const Move& m) {
    // Only sideways rook moves count, onto a file left with no pawns where the rook then faces an
    // enemy rook.
    if (!is_quiet_move_of(pos, m, "r") || file_of(m.from) == file_of(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    if (file_has_pawns(b, file_of(m.to)) || !attacks_enemy_kind(b, m.to, white, "r")) return 0;
    // The entry square is the mover's eighth rank on the new file.
    const int entry = make_square(file_of(m.to), rank_index_of(8, white));
    // Own rooks are left out of the cover test, so a second rook guarding the entry does not make
    // it covered. Any other own piece does.
    for (int sq = 0; sq < 64; ++sq)
        if (is_own_piece(b[sq], white) && piece_kind(b[sq]) != 'r' && piece_attacks_square(b, sq, entry))
            return RookChallengeCovered;
    return RookChallenge;
}

int queen_joins_rook_battery(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "q")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    int rooks = 0;
    // A rook counts only if it shares the queen's file or rank and the queen attacks its square,
    // so nothing stands between them. Two rooks stacked on one file behind the queen count once,
    // and the bonus needs two.
    for (int sq = 0; sq < 64; ++sq)
        rooks += b[sq] == piece_of_side('r', white) &&
                 (file_of(sq) == file_of(m.to) || rank_of(sq) == rank_of(m.to)) && piece_attacks_square(b, m.to, sq);
    return rooks >= 2 ? QueenRookBattery : 0;
}

int pawn_move_builds_advanced_outpost(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "p")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const char own_pawn = piece_of_side('p', white);
    auto guards = [&](const Board& board, int s) {
        int n = 0;
        for (int sq = 0; sq < 64; ++sq) n += board[sq] == own_pawn && piece_attacks_square(board, sq, s);
        return n;
    };
    // `back` steps toward the mover's first rank, used to look behind the outpost square.
    const int back = white ? -1 : 1;
    for (int s = 0; s < 64; ++s) {
        // Candidate squares are empty, off the edge files 0 and 7, and on the mover's fifth rank
        // or higher.
        if (b[s] || file_of(s) < 1 || file_of(s) > 6 || relative_rank_number(s, white) < 5) continue;
        // The push must raise the pawn guard from at most one before the move to two or more after
        // it. The square is also rejected when pawn_can_challenge_square holds.
        if (guards(pos.board, s) > 1 || guards(b, s) < 2 || pawn_can_challenge_square(b, s, white)) continue;
        // Walking back down the file, the first piece met decides: an own rook scores, and
        // anything else ends the walk for this square.
        for (int r = rank_of(s) + back; r >= 0 && r < 8; r += back) {
            const char p = b[make_square(file_of(s), r)];
            if (!p) continue;
            if (p == piece_of_side('r', white)) return AdvancedOutpostBuilt;
            break;
        }
    }
    return 0;
}

int pawn_push_supports_neighbour_advance(const Position& pos, const Move& m) {
    // Only single-step pushes pass: the move must span exactly one forward_step of the mover.
    if (!is_quiet_move_of(pos, m, "p") || m.to - m.from != forward_step(mover_is_white(pos, m))) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const char own_pawn = piece_of_side('p', white);
    const int forward = white ? 1 : -1;
    for (int p = 0; p < 64; ++p) {
        if (p == m.to || b[p] != own_pawn) continue;
        const int front_rank = rank_of(p) + forward;
        if (front_rank < 0 || front_rank > 7) continue;
        const int front = make_square(file_of(p), front_rank);
        // Another own pawn P qualifies when its front square is empty and the pushed pawn now
        // guards it.
        if (b[front] || !piece_attacks_square(b, m.to, front)) continue;
        // The enemy pawn that guards the advance square stands two ranks in
        // front of P on a neighbouring file; that file is the lever's file.
        for (const int f : {file_of(p) - 1, file_of(p) + 1}) {
            const int r = rank_of(p) + 2 * forward;
            if (f < 0 || f > 7 || r < 0 || r > 7 || b[make_square(f, r)] != piece_of_side('p', !white)) continue;
            const int heavy = pieces_on_file(b, f, piece_of_side('r', white)) + pieces_on_file(b, f, piece_of_side('q', white));
            // The lever file needs no own pawn and at least one own rook or queen. Exactly one
            // such piece gives the smaller bonus.
            if (pawns_on_file(b, f, own_pawn) == 0 && heavy >= 1)
                return heavy == 1 ? NeighbourAdvanceOne : NeighbourAdvanceMore;
        }
    }
    return 0;
}

int rook_advances_on_file_with_rook_backing(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "r") || file_of(m.from) != file_of(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const int file = file_of(m.to);
    // The file must be half-open: no own pawn, at least one enemy pawn.
    if (pawns_on_file(b, file, piece_of_side('p', white)) > 0 || pawns_on_file(b, file, piece_of_side('p', !white)) == 0)
        return 0;
    bool queen_in_line = false;
    // The own queen must be on the same file with nothing between it and the rook, on either side.
    for (int r = 0; r < 8; ++r) {
        const int sq = make_square(file, r);
        queen_in_line |= b[sq] == piece_of_side('q', white) && piece_attacks_square(b, m.to, sq);
    }
    if (!queen_in_line) return 0;
    // A second own rook must attack the square the rook just left. That can be along the file or
    // along the rank.
    for (int sq = 0; sq < 64; ++sq)
        if (sq != m.to && b[sq] == piece_of_side('r', white) && piece_attacks_square(b, sq, m.from))
            return RookAdvanceBacked;
    return 0;
}

int queenless_pawn_push_attacks_minor(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "p")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    if (has_queen(b)) return 0;
    int pieces = 0;
    // piece_kind makes the count colour-blind, so both sides' knights, bishops and rooks add up.
    // Kings and pawns are left out.
    for (const char p : b) pieces += piece_kind(p) == 'n' || piece_kind(p) == 'b' || piece_kind(p) == 'r';
    if (pieces > QueenlessPiecesAtMost || !other_piece_attacks(b, m.to, white, m.to)) return 0;
    // The enemy minor must be hit by the pawn after the push, and must also have attacked the
    // from-square on the board before it.
    for (int sq = 0; sq < 64; ++sq)
        if (is_enemy_piece(b[sq], white) && is_minor(b[sq]) && piece_attacks_square(b, m.to, sq) &&
            piece_attacks_square(pos.board, sq, m.from))
            return QueenlessPushHitsMinor;
    return 0;
}

int pawn_lever_with_doubled_rooks_behind(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "p")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const char enemy_pawn = piece_of_side('p', !white);
    for (int e = 0; e < 64; ++e) {
        if (b[e] != enemy_pawn || !piece_attacks_square(b, m.to, e)) continue;
        for (int d = 0; d < 64; ++d) {
            if (d == e || b[d] != enemy_pawn || !piece_attacks_square(b, d, e)) continue;
            // The lever hits enemy pawn e, and enemy pawn d defends e. The bonus needs d's file to
            // hold no own pawn and at least two own rooks.
            if (pawns_on_file(b, file_of(d), piece_of_side('p', white)) == 0 &&
                pieces_on_file(b, file_of(d), piece_of_side('r', white)) >= 2)
                return LeverDoubledRooks;
        }
    }
    return 0;
}

int rook_offers_trade_with_recapture(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "r") || file_of(m.from) == file_of(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    // Any legal move that scores queenless_pawn_push_attacks_minor cancels the offer. This runs
    // that recogniser once for every legal move here.
    if (some_legal_move(pos, [&](const Move& x) { return queenless_pawn_push_attacks_minor(pos, x) > 0; })) return 0;
    const Position after = position_after_move(pos, m);
    // After the move the enemy must have two rooks on the to-file, and recapture_line_exists must
    // hold for the to-square with "rr".
    if (pieces_on_file(after.board, file_of(m.to), piece_of_side('r', !white)) < 2) return 0;
    return recapture_line_exists(after, m.to, "rr") ? RookTradeOffered : 0;
}

int rook_open_file_attack_on_minor(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "r") || file_of(m.from) == file_of(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    const int file = file_of(m.to);
    if (file_has_pawns(after.board, file)) return 0;
    const bool hits_minor = attacks_enemy_kind(after.board, m.to, white, "nb");
    bool reaches = false;
    // The walk stops at the eighth-rank index, so it only starts below that rank. Squares strictly
    // between the rook and the eighth rank must be empty, and the eighth-rank square itself is not
    // read. From the seventh rank nothing is read, and reaches is true.
    if (relative_rank_number(m.to, white) < 8) {
        reaches = true;
        const int step = white ? 1 : -1, last = rank_index_of(8, white);
        for (int r = rank_of(m.to) + step; r != last; r += step) reaches &= !after.board[make_square(file, r)];
    }
    if (!hits_minor && !reaches) return 0;
    // The enemy must have a quiet rook move to an empty square on the file that attacks our rook,
    // and we must then have a rook capture from m.to onto that square.
    const bool line = some_legal_move(after, [&](const Move& x) {
        if (after.board[x.from] != piece_of_side('r', !white) || (x.flags & MoveCapture) || after.board[x.to] ||
            file_of(x.to) != file)
            return false;
        const Position p2 = position_after_move(after, x);
        if (!piece_attacks_square(p2.board, x.to, m.to)) return false;
        return some_legal_move(p2, [&](const Move& y) {
            return y.from == m.to && y.to == x.to && piece_kind(p2.board[y.from]) == 'r' &&
                   ((y.flags & MoveCapture) || p2.board[y.to]);
        });
    });
    return line ? OpenFileRookMeetsRook : 0;
}

int pawn_lever_damages_enemy_structure(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "p")) return 0;
    const bool white = mover_is_white(pos, m);
    const Position after = position_after_move(pos, m);
    if (!pawn_on_square_attacks_enemy_pawn(after.board, white, m.to)) return 0;
    // base is the enemy's pawn_structure_counts before the lever. Only pawn recaptures on the
    // to-square are weighed against it.
    const int base = pawn_structure_counts(pos, !white);
    int best = 0;
    // The lambda always returns false, so the walk does not stop at the first match and every
    // legal reply is tried.
    some_legal_move(after, [&](const Move& r) {
        if (!recaptures_with(after, r, m.to, 'p')) return false;
        const int rise = pawn_structure_counts(position_after_move(after, r), !white) - base;
        // A reply that raises the count by 1 gives 240 + 32 = 272. With no pawn recapture at all,
        // the lever scores 0.
        if (rise > 0) best = std::max(best, std::min(LeverDamageCap, LeverDamageBase + LeverDamagePerPoint * rise));
        return false;
    });
    return best;
}

int pawn_move_blocks_enemy_push(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "p")) return 0;
    Position probe;
    // The search runs in the probe position filled by probe_enemy_moves_first. The move scores 0
    // when it cannot be built.
    if (!probe_enemy_moves_first(pos, m, probe)) return 0;
    // The match is an enemy pawn's quiet, non-promoting move on the same file onto the square this
    // pawn is going to.
    const bool blocks = some_legal_move(probe, [&](const Move& x) {
        return piece_kind(probe.board[x.from]) == 'p' && !x.promotion && !(x.flags & MoveCapture) &&
               !probe.board[x.to] && x.to == m.to && file_of(x.from) == file_of(m.from);
    });
    if (!blocks) return 0;
    const int step = m.to - m.from;
    // A from-to difference of 16 either way picks the double-push bonus, and anything else the
    // single-push one.
    return step == 16 || step == -16 ? BlocksByDoublePush : BlocksBySinglePush;
}

int rook_moves_behind_own_pawn(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "r") || file_of(m.from) == file_of(m.to)) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    if (count_letter(b, piece_of_side('r', white)) < 2) return 0;
    // With several pawns of a colour on the file, the highest rank index wins. That is the most
    // advanced pawn for White and the rearmost for Black.
    int own = -1, enemy = -1;
    for (int r = 0; r < 8; ++r) {
        const int sq = make_square(file_of(m.to), r);
        if (b[sq] == piece_of_side('p', white)) own = sq;
        if (b[sq] == piece_of_side('p', !white)) enemy = sq;
    }
    // The enemy pawn must be on the mover's fifth rank or lower. The rook, own pawn and enemy pawn
    // must then rise strictly in that order.
    if (own < 0 || enemy < 0 || relative_rank_number(enemy, white) > 5) return 0;
    const int to = relative_rank_number(m.to, white), o = relative_rank_number(own, white),
              e = relative_rank_number(enemy, white);
    return to < o && o < e ? RookBehindOwnPawn : 0;
}

int rook_behind_advanced_passed_pawn(const Position& pos, const Move& m) {
    if (!is_quiet_move_of(pos, m, "r")) return 0;
    const bool white = mover_is_white(pos, m);
    const Board b = board_after_quiet_move(pos.board, m);
    const int file = file_of(m.to);
    for (int r = 0; r < 8; ++r) {
        const int sq = make_square(file, r);
        if (b[sq] != piece_of_side('p', white)) continue;
        const int rel = relative_rank_number(sq, white);
        // The pawn must be on relative rank 6 or higher, strictly ahead of the rook, and passed on
        // the board after the move.
        if (rel < 6 || rel <= relative_rank_number(m.to, white) || !pawn_is_passed(b, sq, white)) continue;
        bool clear = true;
        const int step = white ? 1 : -1;
        // Every square strictly between the rook and the pawn must be empty.
        for (int between = rank_of(m.to) + step; between != r; between += step)
            clear &= !b[make_square(file, between)];
        if (clear) return BehindPasserBase + BehindPasserPerRank * (rel - 1);
    }
    return 0;
}

int flank_pawn_storm_push(const Position& pos, const Move& m) {
    // Only pawns starting on files 0 to 2 take part.
    if (!is_quiet_move_of(pos, m, "p") || file_of(m.from) > 2) return 0;
    const bool white = mover_is_white(pos, m);
    Board b = board_after_quiet_move(pos.board, m);
    const char own_pawn = piece_of_side('p', white);
    bool neighbour = false;
    // A supporting own pawn must stand on a neighbouring file within two ranks of the to-square.
    for (int sq = 0; sq < 64; ++sq) {
        const int df = file_of(sq) - file_of(m.to), dr = rank_of(sq) - rank_of(m.to);
        neighbour |= b[sq] == own_pawn && (df == 1 || df == -1) && dr >= -2 && dr <= 2;
    }
    if (!neighbour) return 0;
    const bool lever = pawn_on_square_attacks_enemy_pawn(b, white, m.to);
    const int front = m.to + forward_step(white);
    if (front >= 0 && front < 64 && !b[front]) {
        // The lever one step later: the pawn tried on the square in front.
        b[front] = own_pawn;
        b[m.to] = 0;
        const bool next = pawn_on_square_attacks_enemy_pawn(b, white, front);
        b[m.to] = own_pawn;
        b[front] = 0;
        if (!lever && !next) return 0;
    } else if (!lever) {
        return 0;
    }
    const bool rook = pieces_on_file(b, file_of(m.to), piece_of_side('r', white)) > 0;
    // With no queen on the board, or with an own rook on the file: 192, plus 32 for the rook, plus
    // 48 for an immediate lever. A rook and a lever give 272.
    if (!has_queen(b) || rook) return StormBase + (rook ? StormRookBehind : 0) + (lever ? StormLever : 0);
    // With a queen on and no own rook, only an immediate lever from relative rank 5 up scores.
    return lever && relative_rank_number(m.to, white) >= 5 ? StormAdvancedLever : 0;
}

}  // namespace tavofish
