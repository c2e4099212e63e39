/*
 * Scores single candidate moves for dangers to the mover's king and for trading the last rooks
 * while behind, and gives two bonuses for guarding pieces and pawns near the king. Each judge
 * first rejects moves by cheap board tests such as the kind of the moving piece, where the king
 * stands and how many pieces of a kind each side has. It then builds positions with
 * position_after_move and generates the opponent's legal replies, and sometimes our answers to
 * those, looking a few plies ahead. In the four penalty judges the first reply that fits the
 * pattern decides the score, so the order of move generation matters when several fit. Nothing is
 * cached between calls.
 */
#include "engine/judges/king_safety_moves.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/movegen.h"
#include "engine/judges/tactics.h"
#include "engine/board/move_words.h"

namespace tavofish {

namespace {

// minor_capture_opens_line_to_own_king
constexpr int PawnRecaptureOpensKingFile = 220;
constexpr int PawnRecaptureRookHitsPawn = 192;
constexpr int PawnRecaptureRookReachesFile = 64;

// move_leaves_king_side_piece_to_queen, by the piece the queen takes.
constexpr int QueenTakesGuardedRook = 320;
constexpr int QueenTakesGuardedBishop = 275;
constexpr int QueenTakesGuardedKnight = 260;

// move_allows_rook_to_second_rank: base and step per piece the rook attacks.
constexpr int RookOnSecondRankBase = 192;
constexpr int RookOnSecondRankPerTarget = 16;
constexpr int RookOnSecondRankTargetCap = 3;

// rook_trade_penalty_when_behind
constexpr int RookTradeDeficit = -80;  // material balance at or below which a trade hurts
constexpr int RookTradeQueenRecapture = 180;
constexpr int RookTradeEvenDeficit = 180;  // a small deficit, the rooks trade at once

// move_defends_king_zone
constexpr int ZoneGuardPerPiece = 44;
constexpr int ZoneGuardNearer = 8;
constexpr int ZoneGuardCap = 64;

// move_guards_king_shelter_pawn
constexpr int ShelterGuardPerPawn = 88;
constexpr int ShelterGuardByKing = 16;
constexpr int ShelterGuardCap = 120;

// Used by two judges to keep king and pawn moves out.
bool is_minor_or_heavy(char k) { return k == 'n' || k == 'b' || k == 'r' || k == 'q'; }

// Number of the side's pieces of one kind.
int count_of(const Board& b, char kind, bool white) {
    // Kinds are lower-case letters and a white piece is the same letter in upper case, so 'r'
    // counts black rooks and 'R' white ones.
    const char letter = white ? char(kind - 'a' + 'A') : kind;
    return int(std::count(b.begin(), b.end(), letter));
}

// Pieces of either colour count; this is used to tell a pure rook ending apart.
bool any_knight_or_bishop(const Board& b) {
    return std::any_of(b.begin(), b.end(), [](char p) { return piece_kind(p) == 'n' || piece_kind(p) == 'b'; });
}

// Some legal move of the side to move captures on `square` and satisfies
// `accept` for the piece that makes it.
template <class Accept>
bool has_capture_on(const Position& pos, int square, Accept accept) {
    // The moves are those of the side to move in pos, which is the answering side. A move counts
    // when recaptures_on accepts it for square, and accept sees the letter of the piece on its
    // from square.
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& x : moves)
        if (recaptures_on(pos, x, square) && accept(pos.board[x.from])) return true;
    return false;
}

bool has_any_capture_on(const Position& pos, int square) {
    return has_capture_on(pos, square, [](char) { return true; });
}

}  // namespace

// ---------------------------------------------------------------------------
// Penalties
// ---------------------------------------------------------------------------

int minor_capture_opens_line_to_own_king(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion || !is_capture(pos, m)) return 0;
    const char mover = pos.board[m.from];
    if (piece_kind(mover) != 'n' && piece_kind(mover) != 'b') return 0;
    const bool white = is_white_piece(mover);
    const Board& b = pos.board;

    const int king = king_square(b, white);
    if (king < 0) return 0;
    // Both queens, an enemy rook and an enemy knight or bishop must all be on the board, otherwise
    // the score is 0.
    if (!count_of(b, 'q', white) || !count_of(b, 'q', !white) || !count_of(b, 'r', !white)) return 0;
    if (!count_of(b, 'n', !white) && !count_of(b, 'b', !white)) return 0;
    const int king_file = file_of(king);
    // The king must stand on our first rank off the d and e files, so a king on e1 or d1 gives 0.
    if (relative_rank(king, white) != 0 || king_file == 3 || king_file == 4) return 0;

    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    const int back_rank = white ? 0 : 7, enemy_back_rank = 7 - back_rank;
    const char own_pawn = white ? 'P' : 'p', enemy_rook = white ? 'r' : 'R';
    for (const Move& r : replies) {
        // Only an enemy pawn that takes back on the square of our capture counts.
        if (r.to != m.to || !recaptures_on(after, r, m.to) || piece_kind(after.board[r.from]) != 'p') continue;
        const int from_file = file_of(r.from);
        // The pawn must come from the king's file or a file next to it: with the king on g1, that
        // is an f-, g- or h-pawn.
        if (std::abs(from_file - king_file) > 1) continue;

        // The pawn must leave a file on which our shelter still has a pawn.
        bool shelter_pawn = false;
        // The file is read in pos, before the capture, at relative ranks 1 to 3, which is h2, h3
        // or h4 for White on the h-file.
        for (int rel = 1; rel <= 3; ++rel)
            if (b[make_square(from_file, white ? rel : 7 - rel)] == own_pawn) shelter_pawn = true;
        if (!shelter_pawn) continue;

        const Position opened = position_after_move(after, r);
        const Board& ob = opened.board;

        // The recapturing pawn now stands in front of our king with no pawn
        // of ours behind it, and an enemy rook or queen backs it up.
        const int to_rel = relative_rank(r.to, white);
        // Relative ranks 2 to 4 are ranks 3 to 5 for White, such as g5 in the tests.
        if (std::abs(file_of(r.to) - king_file) <= 1 && to_rel >= 2 && to_rel <= 4) {
            bool covered = false;
            const int step = white ? -1 : 1;
            // This walks from just behind the pawn toward our back rank and stops before it: for
            // White on g5 it reads g4, g3 and g2.
            for (int rank = rank_of(r.to) + step; rank != back_rank; rank += step)
                if (ob[make_square(file_of(r.to), rank)] == own_pawn) covered = true;
            const char enemy_queen = white ? 'q' : 'Q';
            bool backed = false;
            // The scan stops at the first enemy rook or queen that reaches the pawn's new square
            // in the opened position.
            for (int sq = 0; sq < 64 && !backed; ++sq)
                if (ob[sq] == enemy_rook || ob[sq] == enemy_queen)
                    backed = piece_attacks_square(opened, sq, r.to);
            if (!covered && backed) return PawnRecaptureOpensKingFile;
        }

        // The file the pawn left is open to a rook on the enemy back rank.
        const int x = make_square(from_file, enemy_back_rank);
        // x is the left file's square on the enemy back rank: h8 when the pawn left the h-file.
        if (ob[x] == enemy_rook) {
            // Our pawns on any rank of that file count if the rook on x attacks them, such as h2
            // once h6 has gone.
            for (int rank = 0; rank < 8; ++rank) {
                const int sq = make_square(from_file, rank);
                if (ob[sq] == own_pawn && piece_attacks_square(opened, x, sq))
                    return PawnRecaptureRookHitsPawn;
            }
        }
        // Only an empty x counts here, since a back-rank rook that attacks it can reach the file.
        if (!ob[x]) {
            for (int file = 0; file < 8; ++file) {
                const int sq = make_square(file, enemy_back_rank);
                if (ob[sq] == enemy_rook && piece_attacks_square(opened, sq, x))
                    return PawnRecaptureRookReachesFile;
            }
        }
    }
    return 0;
}

int move_leaves_king_side_piece_to_queen(const Position& pos, const Move& m) {
    // is_quiet_move keeps captures out, and the mover must be a knight, bishop, rook or queen.
    if (!is_real_move(m) || !is_quiet_move(pos, m)) return 0;
    const char mover = pos.board[m.from];
    if (!mover || !is_minor_or_heavy(piece_kind(mover))) return 0;
    const bool white = is_white_piece(mover);
    if (!count_of(pos.board, 'r', !white)) return 0;
    const int king = king_square(pos.board, white);
    if (king < 0 || relative_rank(king, white) != 0 || file_of(king) == 3 || file_of(king) == 4) return 0;

    const Position after = position_after_move(pos, m);
    // after has the enemy to move, so in_check means our move gave check, and such moves score 0.
    if (in_check(after)) return 0;
    MoveList replies;
    generate_legal(after, replies);
    const char enemy_queen = white ? 'q' : 'Q';
    for (const Move& q : replies) {
        if (after.board[q.from] != enemy_queen) continue;
        const char target = after.board[q.to];
        if (!target || !piece_is_side(target, white)) continue;
        int result = 0;
        // Pawns, queens and kings fall to default, which goes on to the next reply.
        switch (piece_kind(target)) {
            case 'r': result = QueenTakesGuardedRook; break;
            case 'b': result = QueenTakesGuardedBishop; break;
            case 'n': result = QueenTakesGuardedKnight; break;
            default: continue;
        }
        // Near the king, and guarded by the piece that just left.
        if (square_distance(q.to, king) > 2 || !piece_attacks_square(pos, m.from, q.to)) continue;
        // After the queen's capture it is our move. With no capture of ours on that square the
        // score for the taken piece is returned at once.
        if (!has_any_capture_on(position_after_move(after, q), q.to)) return result;
    }
    return 0;
}

int move_allows_rook_to_second_rank(const Position& pos, const Move& m) {
    // Promotions give 0, and the mover's colour picks our second rank: index 1 for White, 6 for
    // Black.
    if (!is_real_move(m) || m.promotion || !pos.board[m.from]) return 0;
    const bool white = is_white_piece(pos.board[m.from]);
    const int second_rank = white ? 1 : 6;
    const char enemy_rook = white ? 'r' : 'R', own_pawn = white ? 'P' : 'p';

    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& q : replies) {
        if (after.board[q.from] != enemy_rook || after.board[q.to] != own_pawn) continue;
        if (rank_of(q.to) != second_rank) continue;
        const Position invaded = position_after_move(after, q);
        // Taken back by anything but the queen, the raid fails.
        if (has_capture_on(invaded, q.to, [](char p) { return piece_kind(p) != 'q'; })) continue;
        // This counts our knights, bishops and pawns attacked from q.to. A rook on d2 with knights
        // on c2 and e2 and a bishop on d1 gives 3, so 192 + 16 × 3 = 240.
        int targets = 0;
        for (int sq = 0; sq < 64; ++sq) {
            const char p = invaded.board[sq];
            if (!p || !piece_is_side(p, white)) continue;
            const char k = piece_kind(p);
            if ((k == 'n' || k == 'b' || k == 'p') && piece_attacks_square(invaded, q.to, sq)) ++targets;
        }
        // The cap of 3 keeps the score at 240 at most, so four targets still give 240.
        targets = std::min(targets, RookOnSecondRankTargetCap);
        // The first enemy rook capture that is not retaken decides the score, and later ones are
        // not compared.
        return RookOnSecondRankBase + RookOnSecondRankPerTarget * targets;
    }
    return 0;
}

int rook_trade_penalty_when_behind(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion) return 0;
    const char mover = pos.board[m.from];
    if (piece_kind(mover) != 'r') return 0;
    const bool white = is_white_piece(mover);
    const Board& b = pos.board;
    // Exactly one rook each is needed, counted before the move.
    if (count_of(b, 'r', white) != 1 || count_of(b, 'r', !white) != 1) return 0;
    // balance is our material minus the enemy's before the move, so a pawn this move captures does
    // not improve it.
    const int balance = material_without_kings(b, white) - material_without_kings(b, !white);
    // Only a balance of -80 or less scores: -80 goes on, while -79 gives 0.
    if (balance > RookTradeDeficit) return 0;

    const bool capture = is_capture(pos, m);
    const char target = b[m.to];
    const bool no_queens = !count_of(b, 'q', true) && !count_of(b, 'q', false);
    // A pure rook ending has no queens and no knights or bishops of either colour, though pawns
    // may remain.
    const bool pure_rook_ending = no_queens && !any_knight_or_bishop(b);
    const char enemy_rook = white ? 'r' : 'R', own_rook = white ? 'R' : 'r';
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);

    // Taking something else in a pure rook ending: an enemy rook check
    // after which every answer of ours drops our rook.
    if (capture && piece_kind(target) != 'r' && pure_rook_ending) {
        for (const Move& q : replies) {
            if (after.board[q.from] != enemy_rook) continue;
            const Position checked = position_after_move(after, q);
            if (!in_check(checked)) continue;
            MoveList answers;
            generate_legal(checked, answers);
            // A check we cannot answer at all is skipped rather than scored.
            if (answers.empty()) continue;
            // This holds when every answer of ours leads to a position where some enemy rook move
            // lands on our rook.
            const bool rook_always_lost = std::all_of(answers.begin(), answers.end(), [&](const Move& o) {
                const Position next = position_after_move(checked, o);
                MoveList hits;
                generate_legal(next, hits);
                return std::any_of(hits.begin(), hits.end(), [&](const Move& h) {
                    return next.board[h.from] == enemy_rook && next.board[h.to] == own_rook;
                });
            });
            // The value 160 - balance is kept between 320 and 520: a balance of -200 gives 360,
            // -100 is raised to 320, and -400 is cut to 520.
            if (rook_always_lost) return std::min(std::max(160 - balance, 320), 520);
        }
    }

    if (capture && piece_kind(target) == 'r') {
        // If no reply takes back on the square, the rook is won rather than traded, and the score
        // is 0.
        if (std::none_of(replies.begin(), replies.end(),
                         [&](const Move& r) { return recaptures_on(after, r, m.to); }))
            return 0;
        // A deficit under 200 gives 180. From 200 the score is 80 plus half the deficit, up to
        // 320: a balance of -300 gives 80 + 150 = 230.
        if (-balance < 200) return RookTradeEvenDeficit;
        return 80 + std::min(-balance / 2, 240);
    }
    // Any other capture of ours that the two branches above did not score gives 0.
    if (capture) return 0;

    // A quiet rook move the enemy rook can take, our king or queen retaking.
    const bool queens_each = count_of(b, 'q', true) && count_of(b, 'q', false);
    // A quiet offer is judged only in a pure rook ending or with a queen on each side.
    if (!pure_rook_ending && !queens_each) return 0;
    // In a pure rook ending only our king may take back; otherwise only our queen may.
    const char retaker = pure_rook_ending ? (white ? 'K' : 'k') : (white ? 'Q' : 'q');
    for (const Move& q : replies) {
        if (after.board[q.from] != enemy_rook || q.to != m.to) continue;
        const Position traded = position_after_move(after, q);
        if (!has_capture_on(traded, m.to, [&](char p) { return p == retaker; })) continue;
        // In a pure rook ending 160 - balance is kept between 240 and 360, so a balance of -100
        // gives 260; with queens the score is a fixed 180.
        return pure_rook_ending ? std::min(std::max(160 - balance, 240), 360) : RookTradeQueenRecapture;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Bonuses
// ---------------------------------------------------------------------------

int move_defends_king_zone(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet_move(pos, m)) return 0;
    const char mover = pos.board[m.from];
    if (!mover || !is_minor_or_heavy(piece_kind(mover))) return 0;
    const bool white = is_white_piece(mover);
    const int king = king_square(pos.board, white);
    // An enemy queen must be on the board, though nothing here asks that it attack the zone.
    if (king < 0 || !count_of(pos.board, 'q', !white)) return 0;

    // The zone reaches up to two files and two ranks either side of the king, clipped to the
    // board: for a king on g1 that is files e to h, ranks 1 to 3.
    const int file_lo = std::max(file_of(king) - 2, 0), file_hi = std::min(file_of(king) + 2, 7);
    const int rank_lo = std::max(rank_of(king) - 2, 0), rank_hi = std::min(rank_of(king) + 2, 7);

    // Some enemy knight, bishop or rook must bear on the zone.
    bool zone_attacked = false;
    // Enemy queens and pawns are not looked at here, and the scan stops at the first hit.
    for (int sq = 0; sq < 64 && !zone_attacked; ++sq) {
        const char p = pos.board[sq];
        if (!p || !piece_is_side(p, !white)) continue;
        const char k = piece_kind(p);
        if (k != 'n' && k != 'b' && k != 'r') continue;
        for (int f = file_lo; f <= file_hi && !zone_attacked; ++f)
            for (int r = rank_lo; r <= rank_hi && !zone_attacked; ++r)
                zone_attacked = piece_attacks_square(pos, sq, make_square(f, r));
    }
    if (!zone_attacked) return 0;

    const Position after = position_after_move(pos, m);
    // after has the enemy to move, so a check given by our move scores 0.
    if (in_check(after)) return 0;

    // Our attacked pieces in the zone that the move newly guards. The moving
    // piece is not among them: a slider that steps along a line still "sees"
    // the square it left, but nothing of ours stands there any more.
    int guarded = 0;
    for (int f = file_lo; f <= file_hi; ++f) {
        for (int r = rank_lo; r <= rank_hi; ++r) {
            const int sq = make_square(f, r);
            const char p = pos.board[sq];
            if (sq == m.from || !p || !piece_is_side(p, white) || piece_kind(p) == 'k') continue;
            // A piece counts only if the enemy attacks it in pos, the mover did not already see it
            // from m.from, and the mover sees it from m.to after the move.
            if (!is_square_attacked(pos, sq, !white)) continue;
            if (piece_attacks_square(pos, m.from, sq) || !piece_attacks_square(after, m.to, sq)) continue;
            ++guarded;
        }
    }
    if (guarded == 0) return 0;
    // One step nearer is enough for the 8: Nd5-e3 with the king on g1 gives 44 + 8 = 52.
    const int nearer = square_distance(m.to, king) < square_distance(m.from, king) ? 1 : 0;
    // Two guarded pieces reach 88 and are cut to 64.
    return std::min(ZoneGuardPerPiece * guarded + ZoneGuardNearer * nearer, ZoneGuardCap);
}

int move_guards_king_shelter_pawn(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet_move(pos, m)) return 0;
    const char mover = pos.board[m.from];
    // Any piece but a pawn may move, the king included, and the king earns the extra 16.
    if (!mover || piece_kind(mover) == 'p') return 0;
    const bool white = is_white_piece(mover);
    const int king = king_square(pos.board, white);
    if (king < 0) return 0;
    // Without an enemy queen, rook or bishop no line piece can take a pawn, so the score is 0.
    if (!count_of(pos.board, 'q', !white) && !count_of(pos.board, 'r', !white) &&
        !count_of(pos.board, 'b', !white))
        return 0;

    // With the enemy to move first: which pawns near our king could a
    // bishop, rook or queen take for nothing?
    Position probe;
    // probe_enemy_moves_first fills probe, and when it returns false the judge gives 0.
    if (!probe_enemy_moves_first(pos, m, probe)) return 0;
    const char own_pawn = white ? 'P' : 'p';
    auto line_piece = [](char p) {
        const char k = piece_kind(p);
        return k == 'b' || k == 'r' || k == 'q';
    };
    bool marked[64] = {};
    bool any_marked = false;
    MoveList grabs;
    generate_legal(probe, grabs);
    for (const Move& x : grabs) {
        if (probe.board[x.to] != own_pawn || !line_piece(probe.board[x.from])) continue;
        // Only pawns within distance 2 of our king count, and each square is marked once.
        if (square_distance(x.to, king) > 2 || marked[x.to]) continue;
        // A grab we cannot answer with any capture marks that pawn as one the enemy could win.
        if (!has_any_capture_on(position_after_move(probe, x), x.to)) {
            marked[x.to] = true;
            any_marked = true;
        }
    }
    if (!any_marked) return 0;

    // After the move: every such grab is answered by a capture of ours.
    const Position after = position_after_move(pos, m);
    MoveList threats;
    generate_legal(after, threats);
    int saved = 0;
    for (int sq = 0; sq < 64; ++sq) {
        // A marked pawn that no longer stands on its square after our move is not counted.
        if (!marked[sq] || after.board[sq] != own_pawn) continue;
        const bool all_answered = std::all_of(threats.begin(), threats.end(), [&](const Move& x) {
            // Moves that are not line-piece captures of this pawn pass, so a marked pawn that no
            // line piece can take after our move also counts as saved.
            if (x.to != sq || !line_piece(after.board[x.from])) return true;
            return has_any_capture_on(position_after_move(after, x), sq);
        });
        if (all_answered) ++saved;
    }
    if (saved == 0) return 0;
    const int by_king = piece_kind(mover) == 'k' ? 1 : 0;
    // Kg1-g2 saving g3 gives 88 + 16 = 104, while two saved pawns reach 176 or more and are cut to
    // 120.
    return std::min(ShelterGuardPerPawn * saved + ShelterGuardByKing * by_king, ShelterGuardCap);
}

}  // namespace tavofish
