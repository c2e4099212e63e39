/*
 * Recognises tactical patterns on a board: move kinds, double attacks by a moved piece or through
 * a line it opens, discovered attacks from a vacated square, pawn captures that lead to a second
 * hit, and rooks and queens stacked against a pawn in front of the enemy king. The judges read
 * positions returned by position_after_move and position_after_null_move. The null move lets the
 * same side play twice, which asks what it threatens next. Line geometry goes through
 * first_occupied, walking each of four directions both ways from a square.
 * pawn_capture_wins_material and opponent_pawn_fork_gain_after_move both start from
 * pawn_capture_threatens_followup, and pawn_move_prepares_fork tries creates_double_attack on
 * nearby pawn moves.
 */
#include "engine/judges/tactics.h"

#include <algorithm>
#include <cstdlib>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/board/movegen.h"

namespace tavofish {

namespace {

// The four line directions through a square, each walked both ways: east,
// north, north-east, south-east. The first two belong to rooks, the last two
// to bishops; queens slide along all four.
constexpr int LineFile[4] = {+1, 0, +1, +1};
constexpr int LineRank[4] = {0, +1, +1, -1};

// Indices 2 and 3 are the diagonals and 0 and 1 the rank and file; negating a pair gives the
// opposite direction.
bool is_diagonal_line(int d) { return d >= 2; }

// The nearest occupied square from `square` stepping (df, dr), or -1.
int first_occupied(const Board& b, int square, int df, int dr) {
    // The walk starts one step away, so whatever stands on `square` itself never stops it.
    int f = file_of(square) + df, r = rank_of(square) + dr;
    while (on_board(f, r)) {
        int s = make_square(f, r);
        if (b[s]) return s;
        f += df;
        r += dr;
    }
    return -1;
}

// A piece that slides along lines of direction d.
bool is_slider_of_line(char p, int d) {
    // A queen fits every line. Otherwise a diagonal needs a bishop and a straight line a rook, so
    // a rook on d = 2 answers false.
    char k = piece_kind(p);
    if (k == 'q') return true;
    return is_diagonal_line(d) ? k == 'b' : k == 'r';
}

// An empty square (0) is never an enemy, so callers may pass any board entry.
bool is_enemy_of(char p, bool white) { return p && piece_is_side(p, !white); }

// Knights, bishops, rooks, queens and kings: what a pawn fork can win.
bool is_piece_not_pawn(char p) { return p && piece_kind(p) != 'p'; }

// The squares diagonally ahead of `square` for a colour, those on the board.
int squares_diagonally_ahead(int square, bool white, int out[2]) {
    // Example: a square on the a-file yields only the b-file square one rank ahead. A square on
    // the last rank in the colour's direction yields none and returns 0.
    int r = rank_of(square) + (white ? 1 : -1), f = file_of(square), n = 0;
    if (r < 0 || r > 7) return 0;
    if (f > 0) out[n++] = make_square(f - 1, r);
    if (f < 7) out[n++] = make_square(f + 1, r);
    return n;
}

// The piece a capture takes; en passant takes a pawn of the other colour.
char captured_piece(const Position& pos, const Move& m) {
    // The en passant target square is empty, so the board cannot name the victim: it is the pawn
    // of the side not to move.
    if (m.flags & MoveEnPassant) return pos.white_to_move ? 'p' : 'P';
    return pos.board[m.to];
}

// Returns -1, 0 or 1, so step directions between squares can be compared.
int sign(int x) { return (x > 0) - (x < 0); }

}  // namespace

// ---------------------------------------------------------------------------
// Move kinds
// ---------------------------------------------------------------------------

bool is_quiet_move(const Position& pos, const Move& m) {
    // A square outside 0..63 makes a move not quiet, and this check also guards the board index
    // below.
    if (m.from < 0 || m.to < 0 || m.from > 63 || m.to > 63) return false;
    return !(m.flags & MoveCapture) && !pos.board[m.to] && !m.promotion;
}

bool is_capture_or_promotion(const Position& pos, const Move& m) {
    // A capture flag or a promotion counts even without a valid target; the board is read only for
    // a target inside 0..63.
    return (m.flags & MoveCapture) || (m.to >= 0 && m.to < 64 && pos.board[m.to]) || m.promotion;
}

bool recaptures_on(const Position& pos, const Move& m, int square) {
    // `pos` is the position before the move, so an occupied `square` means the move takes whatever
    // stands there.
    return m.to == square && ((m.flags & MoveCapture) || pos.board[square]);
}

int material_without_kings(const Board& board, bool white) {
    // Sums piece_value over the side's pieces, skipping its king.
    int sum = 0;
    for (char p : board)
        if (p && piece_is_side(p, white) && piece_kind(p) != 'k') sum += piece_value(p);
    return sum;
}

// ---------------------------------------------------------------------------
// Double attacks and lines
// ---------------------------------------------------------------------------

bool creates_double_attack(const Position& pos, const Move& m) {
    // After the move, at least two enemy non-pawn pieces (the king included) must be attacked by
    // the moved piece or through the square it left, and at least one of them must be newly
    // attacked. Example: a knight that lands attacking a king and a rook counts 2, both new, and
    // answers true.
    if (m.from < 0 || m.to < 0) return false;
    const Board& before = pos.board;
    const char mover = before[m.from];
    if (!mover) return false;
    const bool white = is_white_piece(mover);
    const Position after_pos = position_after_move(pos, m);
    const Board& after = after_pos.board;

    // Castling moves a second piece: the rook joins the attack.
    int rook_from = -1, rook_to = -1;
    // Castling also moves a rook, rebuilt here from the king's move: king side from file 7 to file
    // 5, queen side from file 0 to file 3, on the king's rank.
    if ((m.flags & MoveCastling) && piece_kind(mover) == 'k') {
        const int rank = rank_of(m.from);
        const bool king_side = file_of(m.to) > file_of(m.from);
        rook_from = make_square(king_side ? 7 : 0, rank);
        rook_to = make_square(king_side ? 5 : 3, rank);
    }

    // marked counts each enemy square once, across this loop and the line loop below.
    bool marked[64] = {};
    int count = 0;
    bool new_attack = false;

    for (int i = 0; i < 64; ++i) {
        const char p = after[i];
        if (!is_enemy_of(p, white) || piece_kind(p) == 'p') continue;
        // now asks whether the moved piece attacks i on the board after the move; was asks whether
        // it attacked i from its old square on the board before.
        bool now = piece_attacks_square(after, m.to, i);
        bool was = piece_attacks_square(before, m.from, i);
        if (rook_to >= 0) {
            now = now || piece_attacks_square(after, rook_to, i);
            was = was || piece_attacks_square(before, rook_from, i);
        }
        if (now && !marked[i]) {
            marked[i] = true;
            ++count;
            if (!was) new_attack = true;
        }
    }

    // The vacated square may open a line from one of our sliders.
    for (int d = 0; d < 4; ++d) {
        // Finds the nearest piece on each side of the emptied square along line d. When our slider
        // of that line sits at one end and an enemy non-pawn at the other, the two are now
        // connected, and that attack always counts as new.
        const int fwd = first_occupied(after, m.from, LineFile[d], LineRank[d]);
        const int back = first_occupied(after, m.from, -LineFile[d], -LineRank[d]);
        // A line that runs off the board on either side cannot join an attacker to a target.
        if (fwd < 0 || back < 0) continue;
        const char pf = after[fwd], pb = after[back];
        if (piece_is_side(pf, white) && is_slider_of_line(pf, d) && is_enemy_of(pb, white) &&
            piece_kind(pb) != 'p' && !marked[back]) {
            marked[back] = true;
            ++count;
            new_attack = true;
        }
        if (piece_is_side(pb, white) && is_slider_of_line(pb, d) && is_enemy_of(pf, white) &&
            piece_kind(pf) != 'p' && !marked[fwd]) {
            marked[fwd] = true;
            ++count;
            new_attack = true;
        }
    }
    // A single new attack fails, and so do several attacks that all existed before the move.
    return new_attack && count >= 2;
}

// Looks through `square` for our slider of the line at one end and, at the other, an enemy piece
// other than a king worth at least 320. The square's own content is never read.
bool vacated_square_unmasks_attack(bool white, const Position& pos, int square) {
    if (square < 0 || square > 63) return false;
    const Board& b = pos.board;
    auto is_target = [&](char p) {
        return is_enemy_of(p, white) && piece_kind(p) != 'k' && piece_value(p) >= 320;
    };
    for (int d = 0; d < 4; ++d) {
        const int fwd = first_occupied(b, square, LineFile[d], LineRank[d]);
        const int back = first_occupied(b, square, -LineFile[d], -LineRank[d]);
        if (fwd < 0 || back < 0) continue;
        const char pf = b[fwd], pb = b[back];
        if (piece_is_side(pf, white) && is_slider_of_line(pf, d) && is_target(pb)) return true;
        if (piece_is_side(pb, white) && is_slider_of_line(pb, d) && is_target(pf)) return true;
    }
    return false;
}

// Needs a pawn push to an empty square, with no capture flag and no promotion. The push must both
// open a line onto a target through its old square and stand diagonally behind an enemy piece
// other than a king (pawns count).
bool pawn_push_discovers_and_attacks(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0 || m.promotion || (m.flags & MoveCapture)) return false;
    if (pos.board[m.to] || piece_kind(pos.board[m.from]) != 'p') return false;
    const Position after = position_after_move(pos, m);
    // The line check reads the board after the push, where m.from is empty.
    if (!vacated_square_unmasks_attack(pos.white_to_move, after, m.from)) return false;
    int ahead[2];
    const int n = squares_diagonally_ahead(m.to, pos.white_to_move, ahead);
    for (int i = 0; i < n; ++i) {
        const char p = after.board[ahead[i]];
        if (is_enemy_of(p, pos.white_to_move) && piece_kind(p) != 'k') return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Pawn forks and pawn captures
// ---------------------------------------------------------------------------

bool pawn_move_prepares_fork(const Position& pos, const Move& m) {
    // Any pawn move except a promotion counts, captures included.
    if (m.from < 0 || m.to < 0 || m.promotion) return false;
    if (piece_kind(pos.board[m.from]) != 'p') return false;
    const Position after = position_after_move(pos, m);
    if (in_check(after)) return false;  // checks are judged elsewhere
    // The null move gives us a second move in a row: could one of our pawns now hit two pieces?
    const Position again = position_after_null_move(after);
    MoveList moves;
    generate_legal(again, moves);
    for (const Move& x : moves) {
        if (piece_kind(again.board[x.from]) != 'p') continue;
        // Only pawns on the pushed pawn's file or an adjacent file are tried, the pushed pawn
        // among them.
        if (std::abs(file_of(x.from) - file_of(m.to)) > 1) continue;
        if (creates_double_attack(again, x)) return true;
    }
    return false;
}

bool pawn_capture_threatens_followup(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0 || m.promotion) return false;
    if (!is_capture(pos, m) || piece_kind(pos.board[m.from]) != 'p') return false;
    // The pawn capture must not lose by exchange. Given a second move, the same pawn must take a
    // non-pawn piece and then attack another enemy non-pawn piece, a king included. `white` is
    // fixed from pos because the later positions change who moves.
    if (static_exchange_value(pos, m) < 0) return false;
    const bool white = pos.white_to_move;
    const Position again = position_after_null_move(position_after_move(pos, m));
    MoveList moves;
    generate_legal(again, moves);
    for (const Move& x : moves) {
        // Only captures by the same pawn, from the square it just took on.
        if (x.from != m.to || !is_capture(again, x)) continue;
        if (!is_piece_not_pawn(captured_piece(again, x))) continue;
        const Position next = position_after_move(again, x);
        int ahead[2];
        const int n = squares_diagonally_ahead(x.to, white, ahead);
        for (int i = 0; i < n; ++i) {
            const char p = next.board[ahead[i]];
            if (is_enemy_of(p, white) && is_piece_not_pawn(p)) return true;
        }
    }
    return false;
}

bool pawn_capture_wins_material(const Position& pos, const Move& m) {
    if (!pawn_capture_threatens_followup(pos, m)) return false;
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    // Each opponent recapture on m.to that does not lose by exchange must still leave us a best
    // capture gain of at least 101. Replies that do not recapture are not examined, and with no
    // such recapture the answer is true.
    for (const Move& r : replies) {
        if (!recaptures_on(after, r, m.to)) continue;
        if (static_exchange_value(after, r) < 0) continue;
        if (best_capture_gain(position_after_move(after, r)) < 101) return false;
    }
    return true;
}

int opponent_pawn_fork_gain_after_move(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0 || m.promotion) return 0;
    // From here on, "we" played m, and the replies are the opponent's, so
    // pawn_capture_threatens_followup is asked from the opponent's side.
    const bool white = pos.white_to_move;  // "we"
    const Position after = position_after_move(pos, m);
    if (in_check(after)) return 0;

    int best = 0;
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& q : replies) {
        if (!pawn_capture_threatens_followup(after, q)) continue;
        const Position forked = position_after_move(after, q);
        // If we mate in one after the opponent's pawn capture, that fork is ignored.
        if (!find_mate_in_one(forked).is_none()) continue;  // we mate first

        // A recapture that keeps the material and leaves the opponent no
        // second capture answers the fork.
        bool answered = false;
        MoveList ours;
        generate_legal(forked, ours);
        for (const Move& r : ours) {
            if (!recaptures_on(forked, r, q.to) || static_exchange_value(forked, r) < 0) continue;
            if (best_capture_gain(position_after_move(forked, r)) <= 100) {
                answered = true;
                break;
            }
        }
        if (answered) continue;

        // e is what the opponent's pawn capture wins, floored at 0. With the opponent moving
        // again, its pawn takes a non-pawn piece, and t is the highest value among our pieces
        // diagonally ahead of it in the opponent's direction.
        const int e = std::max(static_exchange_value(after, q), 0);
        const Position again = position_after_null_move(forked);
        MoveList takes;
        generate_legal(again, takes);
        for (const Move& s : takes) {
            if (s.from != q.to || !is_capture(again, s)) continue;
            const char victim = captured_piece(again, s);
            if (!is_piece_not_pawn(victim)) continue;
            const Position next = position_after_move(again, s);
            int ahead[2];
            const int n = squares_diagonally_ahead(s.to, !white, ahead);
            int t = 0;
            for (int i = 0; i < n; ++i) {
                const char p = next.board[ahead[i]];
                if (p && piece_is_side(p, white)) t = std::max(t, piece_value(p));
            }
            // A fork scores only when t reaches 320, and the second hit counts for at most the
            // victim's value. Example: e = 100, victim 330 and t = 500 give 100 + 330 = 430.
            if (t >= 320) best = std::max(best, e + std::min(t, piece_value(victim)));
        }
    }
    // Capped at 900; 0 when no unanswered fork exists.
    return std::min(best, 900);
}

// ---------------------------------------------------------------------------
// King shelter
// ---------------------------------------------------------------------------

bool capture_builds_battery_on_king_shelter(const Position& pos, const Move& m) {
    if (m.from < 0 || m.to < 0 || (m.flags & MoveEnPassant)) return false;
    const Board& b = pos.board;
    const bool white = pos.white_to_move;
    const char victim = b[m.to];
    if (!victim || piece_is_side(victim, white)) return false;
    // A queen capturing anything, or any piece capturing a pawn; en passant is excluded above.
    if (piece_kind(b[m.from]) != 'q' && piece_kind(victim) != 'p') return false;

    // The enemy king's square; a board without one answers false.
    const int king = king_square(b, !white);
    if (king < 0) return false;

    const Position after_pos = position_after_move(pos, m);
    const Board& after = after_pos.board;
    auto is_heavy = [&](int s) {
        const char p = after[s];
        return p && piece_is_side(p, white) && (piece_kind(p) == 'r' || piece_kind(p) == 'q');
    };

    for (int p = 0; p < 64; ++p) {
        // Takes the opponent's pawns, other than the victim, within one file and three ranks of
        // its king, and keeps only those the victim guarded from m.to on the board before the
        // move.
        if (p == m.to || b[p] != (white ? 'p' : 'P')) continue;
        if (std::abs(file_of(p) - file_of(king)) > 1 || std::abs(rank_of(p) - rank_of(king)) > 3)
            continue;
        if (!piece_attacks_square(b, m.to, p)) continue;  // the victim guarded this pawn
        for (int j = 0; j < 64; ++j) {
            // j is our rook or queen attacking that pawn after the capture. k is a second one that
            // attacks j. The capturing piece on m.to is excluded as both.
            if (j == m.to || !is_heavy(j) || !piece_attacks_square(after, j, p)) continue;
            // Example: k on d1, j on d3 and the pawn on d6 give file signs 0 and 0 and rank signs
            // +1 and +1, so the pair counts.
            for (int k = 0; k < 64; ++k) {
                if (k == j || k == m.to || !is_heavy(k) || !piece_attacks_square(after, k, j)) continue;
                // The back piece must stand behind the front one on the same line.
                if (sign(file_of(j) - file_of(k)) == sign(file_of(p) - file_of(j)) &&
                    sign(rank_of(j) - rank_of(k)) == sign(rank_of(p) - rank_of(j)))
                    return true;
            }
        }
    }
    return false;
}

}  // namespace tavofish
