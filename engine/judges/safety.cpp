/*
 * Judges whether a candidate move of the side to move is sound, mostly through short concrete
 * look-aheads. Legal replies are generated on copies made with position_after_move or
 * position_after_null_move, and captures are weighed with static_exchange_value or with the
 * MoveFacts record. Every judge that takes a move returns false or 0 for a move that is_real_move
 * turns away. The shared helpers find recaptures on a square; every_recapture_answered plays each
 * opponent recapture on the moved piece's square and asks a caller-supplied test whether the mover
 * has an answer.
 */
#include "engine/judges/safety.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/look_ahead.h"
#include "engine/board/movegen.h"
#include "engine/judges/tactics.h"
#include "engine/judges/forks.h"
#include "engine/board/move_words.h"
#include "engine/judges/material_loss.h"

namespace tavofish {

namespace {

// A capture threat on a centre pawn counts from this gain on.
constexpr int CentreThreatGain = 80;
// Added to the exchange value of a winning capture that also gives check, so a see of 100 with
// check scores 220.
constexpr int CheckingCaptureExtra = 120;
// Returned as the whole threat when, after the move, a queen can take the pawn with check and
// cannot be recaptured, while after a pass it could not.
constexpr int UnrecapturableQueenCheck = 220;

// move_passes_time_safety
constexpr int LosingCaptureLimit = -101;  // an exchange value at or below this is refused
// The opponent's capture gain after the move from which time_safety_holds demands a balancing
// threat; smaller gains are not weighed.
constexpr int HangingMaterial = 220;
// Our threat may fall short of the opponent's by up to 100: an enemy gain of 320 passes against
// our 220 but fails against 219.
constexpr int ThreatBalanceMargin = 100;
// Only an opponent quiet threat worth at least this much is weighed against our own threat.
constexpr int QuietThreatLimit = 400;

// Follow-ups after a sacrifice: a check that leaves fewer replies than this.
constexpr int ForcingCheckReplies = 5;

// recapture_meets_strong_tactic
constexpr int StrongTacticScore = 6199;
// The lower bar for a capture whose exchange value is not negative; any other answer must clear
// StrongTacticScore.
constexpr int StrongCaptureTacticScore = 4799;

// Stands in for a missing attacker in still_wins, so a quiet move that brings the first attacker
// onto s can pass the v < before test.
constexpr int NoAttacker = 32000;

// The side to move owns a piece of one of `kinds` ("qr", ...).
bool side_has(const Board& b, bool white, const char* kinds) {
    // Empty squares hold 0 and are skipped. The side tested is the one `white` names;
    // king_move_allows_safe_check passes the opponent's colour.
    for (char p : b)
        if (p && piece_is_side(p, white))
            for (const char* k = kinds; *k; ++k)
                if (piece_kind(p) == *k) return true;
    return false;
}

// Some legal move of the side to move recaptures on `square` with an
// exchange value of at least 0.
bool safe_recapture_exists(const Position& pos, int square) {
    // Called on a position where the opponent has just moved onto `square`, so the side to move is
    // the one that would recapture.
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& x : moves)
        if (recaptures_on(pos, x, square) && static_exchange_value(pos, x) >= 0) return true;
    return false;
}

// Like safe_recapture_exists, but any recapture counts, whatever it loses.
bool any_recapture_exists(const Position& pos, int square) {
    MoveList moves;
    generate_legal(pos, moves);
    return std::any_of(moves.begin(), moves.end(),
                       [&](const Move& x) { return recaptures_on(pos, x, square); });
}

// True when the opponent can recapture on the move's destination and every
// recapture is answered by some move of the mover that `answers` accepts.
template <class Answer>
bool every_recapture_answered(const Position& pos, const Move& m, Answer answers) {
    // The opponent is to move in `after`; each of its recaptures on m.to is played, and the
    // mover's legal moves in q are offered to `answers`.
    const Position after = position_after_move(pos, m);
    MoveList replies;
    generate_legal(after, replies);
    bool any_recapture = false;
    for (const Move& r : replies) {
        if (!recaptures_on(after, r, m.to)) continue;
        any_recapture = true;
        const Position q = position_after_move(after, r);
        MoveList moves;
        generate_legal(q, moves);
        // A single recapture without an accepted answer fails the whole move.
        if (std::none_of(moves.begin(), moves.end(), [&](const Move& g) { return answers(q, g); })) return false;
    }
    // A move that cannot be recaptured at all also fails, so callers only accept moves the
    // opponent can actually take back.
    return any_recapture;
}

}  // namespace

// ---------------------------------------------------------------------------
// Centre pawns
// ---------------------------------------------------------------------------

int best_capture_threat_on_square(const Position& pos, int square) {
    // Only captures that land on `square` with a positive exchange value count; the best is kept,
    // and the result is 0 if there is none.
    MoveList moves;
    generate_legal(pos, moves);
    int best = 0;
    for (const Move& x : moves) {
        if (x.to != square || !is_capture(pos, x)) continue;
        const int see = static_exchange_value(pos, x);
        if (see < 1) continue;
        best = std::max(best, gives_check(pos, x) ? see + CheckingCaptureExtra : see);
    }
    return best;
}

// Only a queen capture on `square` that gives check counts, and only if the checked side then has
// no move back onto that square at all, whatever it would cost.
bool unrecapturable_queen_check_capture(const Position& pos, int square) {
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& x : moves) {
        if (x.to != square || piece_kind(pos.board[x.from]) != 'q' || !is_capture(pos, x)) continue;
        const Position after = position_after_move(pos, x);
        if (in_check(after) && !any_recapture_exists(after, square)) return true;
    }
    return false;
}

// Compares the opponent's capture threat on the mover's d- and e-pawns after the move with the
// threat after a pass; both positions have the opponent to move, so the difference is what the
// move gives away. The result is 0 if the mover is in check, if the move gives check, or if only
// kings and pawns are left.
int central_pawn_threat_after_move(const Position& pos, const Move& m) {
    if (!is_real_move(m) || in_check(pos)) return 0;
    if (!std::any_of(pos.board.begin(), pos.board.end(), [](char p) {
            const char k = piece_kind(p);
            return k == 'n' || k == 'b' || k == 'r' || k == 'q';
        }))
        return 0;
    const Position after = position_after_move(pos, m);
    if (in_check(after)) return 0;

    const bool white = pos.white_to_move;
    const Position passed = position_after_null_move(pos);
    const char own_pawn = white ? 'P' : 'p';
    // Ranks are counted from 0, like the files, so White's pawns are looked for on d4 and e4 and
    // Black's on d5 and e5.
    const int rank = white ? 3 : 4;
    int result = 0;
    for (int file : {3, 4}) {  // the d-pawn, then the e-pawn
        const int sq = make_square(file, rank);
        // The pawn must stand on its square both before and after, so a move of that pawn itself
        // is skipped.
        if (pos.board[sq] != own_pawn || after.board[sq] != own_pawn) continue;
        const int before_threat = best_capture_threat_on_square(passed, sq);
        const int after_threat = best_capture_threat_on_square(after, sq);
        if (unrecapturable_queen_check_capture(after, sq) &&
            !unrecapturable_queen_check_capture(passed, sq)) {
            result = std::max(result, UnrecapturableQueenCheck);
        } else if (after_threat >= CentreThreatGain && before_threat < CentreThreatGain) {
            result = std::max(result, after_threat - before_threat);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// King, queen and pawn moves
// ---------------------------------------------------------------------------

bool king_move_allows_safe_check(const Position& pos, const Move& m) {
    // Only quiet king moves are judged, and only while the opponent still owns a queen or rook.
    if (!is_real_move(m) || piece_kind(pos.board[m.from]) != 'k' || !is_quiet_move(pos, m)) return false;
    const bool white = pos.white_to_move;
    if (!side_has(pos.board, !white, "qr")) return false;

    const Position after = position_after_move(pos, m);
    MoveList checks;
    generate_legal(after, checks);
    for (const Move& p : checks) {
        const char k = piece_kind(after.board[p.from]);
        // Among the opponent's replies, only quiet bishop, rook and queen moves are tried, and the
        // next test keeps only those that give check.
        if ((k != 'b' && k != 'r' && k != 'q') || !is_quiet_move(after, p)) continue;
        const Position checked = position_after_move(after, p);
        if (in_check(checked) && !safe_recapture_exists(checked, p.to)) return true;
    }
    return false;
}

bool pawn_push_allows_knight_fork(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(pos.board[m.from]) != 'p' || !is_quiet_move(pos, m)) return false;
    const bool white = pos.white_to_move;
    const Position after = position_after_move(pos, m);
    MoveList jumps;
    generate_legal(after, jumps);
    for (const Move& p : jumps) {
        // The enemy knight must land on the square the pushed pawn just left.
        if (p.to != m.from || piece_kind(after.board[p.from]) != 'n' || !is_quiet_move(after, p)) continue;
        if (!knight_fork_after_move(after, p)) continue;
        const Position forked = position_after_move(after, p);
        // The fork must hit the queen and another piece worth guarding.
        bool queen = false, other = false;
        // Looks for mover's pieces that the knight attacks from p.to: a queen plus any non-pawn
        // piece, the king included, makes the fork count.
        for (int sq = 0; sq < 64; ++sq) {
            const char q = forked.board[sq];
            if (!q || !piece_is_side(q, white) || !piece_attacks_square(forked, p.to, sq)) continue;
            const char k = piece_kind(q);
            if (k == 'q') {
                queen = true;
            } else if (k != 'p') {
                other = true;
            }
        }
        if (!queen || !other) continue;
        // Even a qualifying fork is ignored when the mover can take the knight with a non-negative
        // exchange.
        if (!safe_recapture_exists(forked, p.to)) return true;
    }
    return false;
}

bool pawn_capture_recapture_hits_queen(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(pos.board[m.from]) != 'p' || !is_capture(pos, m)) return false;
    const bool white = pos.white_to_move;
    const Position after = position_after_move(pos, m);
    const char own_queen = white ? 'Q' : 'q';
    // With no queen the judge returns false; with several, only the first one in board order is
    // tested.
    const auto queen_at = std::find(after.board.begin(), after.board.end(), own_queen);
    if (queen_at == after.board.end()) return false;
    const int queen = int(queen_at - after.board.begin());

    const int enemy_back_rank = white ? 7 : 0;
    MoveList replies;
    generate_legal(after, replies);
    for (const Move& r : replies) {
        const char k = piece_kind(after.board[r.from]);
        // Only a knight or bishop still on the opponent's back rank can be the recapturer; its
        // attack on the queen is tested from its new square.
        if ((k != 'n' && k != 'b') || rank_of(r.from) != enemy_back_rank) continue;
        if (!recaptures_on(after, r, m.to)) continue;
        if (piece_attacks_square(position_after_move(after, r), r.to, queen)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Material
// ---------------------------------------------------------------------------

bool time_safety_holds(const MoveFacts& f, int opponent_quiet_threat) {
    // A losing capture without a mate behind it.
    if (f.is_capture && f.see <= LosingCaptureLimit && !f.mating_follow_up) return false;
    // Material left hanging that no threat of ours balances.
    if (f.best_enemy_capture_after >= HangingMaterial &&
        f.best_own_capture_after_null + ThreatBalanceMargin < f.best_enemy_capture_after && !f.threatens_mate)
        return false;
    // A strong quiet threat left to the opponent.
    if (opponent_quiet_threat >= QuietThreatLimit &&
        f.best_own_capture_after_null + ThreatBalanceMargin < opponent_quiet_threat && !f.threatens_mate &&
        !f.has_follow_up)
        return false;
    // Example: a capture with see -101 fails unless mating_follow_up is set; an enemy gain of 320
    // against our 200 fails (300 < 320) unless a mate is threatened; an opponent quiet threat of
    // 500 against our 350 fails unless a mate threat or a follow-up is at hand.
    return true;
}

bool move_passes_time_safety(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return false;
    const MoveFacts facts = analyse_move_tactics(pos, m);
    if (!time_safety_holds(facts, 0)) return false;  // the cheap tests first
    // The opponent's best quiet threat is measured in the position after the move, where the
    // opponent is to move.
    return time_safety_holds(facts, best_quiet_move_threat_gain(position_after_move(pos, m)));
}

bool minor_move_queen_trap_check(const Position& pos, const Move& m) {
    if (!is_real_move(m) || !is_quiet_move(pos, m)) return false;
    const char mover = pos.board[m.from];
    if (piece_kind(mover) != 'n' && piece_kind(mover) != 'b') return false;
    const MoveFacts f = analyse_move_tactics(pos, m);
    // The facts must show a double attack, a gain of at least 900 were the opponent to pass, and
    // at least 335 for the opponent to take.
    if (!f.double_attack || f.best_own_capture_after_null < 900 || f.best_enemy_capture_after < 335)
        return false;

    // The minor pieces trade on the square, the opponent takes our queen and
    // we take theirs with a knight or bishop.
    auto minor = [](char p) { return piece_kind(p) == 'n' || piece_kind(p) == 'b'; };
    const Position after = position_after_move(pos, m);
    bool line_found = false;
    MoveList first;
    generate_legal(after, first);
    for (const Move& a : first) {
        if (line_found) break;
        if (!recaptures_on(after, a, m.to) || !minor(after.board[a.from])) continue;
        const Position p1 = position_after_move(after, a);
        MoveList second;
        generate_legal(p1, second);
        for (const Move& b : second) {
            if (line_found) break;
            if (!recaptures_on(p1, b, m.to) || !minor(p1.board[b.from])) continue;
            const Position p2 = position_after_move(p1, b);
            MoveList third;
            generate_legal(p2, third);
            for (const Move& c : third) {
                // The breaks matter: line_found is reassigned for every move c, so without them a
                // later c could turn a found line back to false.
                if (line_found) break;
                // The opponent is to move in p2, so any move that lands on a queen takes the
                // mover's queen.
                if (piece_kind(p2.board[c.to]) != 'q') continue;
                const Position p3 = position_after_move(p2, c);
                MoveList fourth;
                generate_legal(p3, fourth);
                line_found = std::any_of(fourth.begin(), fourth.end(), [&](const Move& d) {
                    return piece_kind(p3.board[d.to]) == 'q' && minor(p3.board[d.from]);
                });
            }
        }
    }
    if (!line_found) return false;
    // Even with the line found, the move is accepted only when no unanswered material loss and no
    // counter-capture gain remain.
    return unanswered_material_loss_after_move(pos, m) == 0 &&
           attacked_piece_counter_capture_gain(pos, m) == 0;
}

bool move_leaves_hanging_piece(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return false;
    return side_has_hanging_piece(position_after_move(pos, m));
}

bool rook_takes_pawn_sequence_check(const Position& pos, const Move& m) {
    // Only a rook capturing a pawn without promotion starts the sequence; s stays that pawn's
    // square throughout.
    if (!is_real_move(m) || m.promotion || piece_kind(pos.board[m.from]) != 'r') return false;
    if (!is_capture(pos, m) || piece_kind(pos.board[m.to]) != 'p') return false;
    const int s = m.to;
    const bool white = pos.white_to_move;
    auto heavy = [](char p) {
        const char k = piece_kind(p);
        return k == 'k' || k == 'q' || k == 'r';
    };

    // The mover, to move in d after three heavy recaptures, still wins on s.
    auto still_wins = [&](const Position& d) {
        const char held = d.board[s];
        if (!heavy(held)) return false;  // a rook, queen or king of the opponent holds s
        const int held_value = piece_value(held);
        MoveList moves;
        generate_legal(d, moves);
        const int lva = least_valuable_attacker(d, s, white);
        // The value of the cheapest mover piece already attacking s, or NoAttacker when none does.
        const int before = lva < 0 ? NoAttacker : piece_value(d.board[lva]);
        for (const Move& x : moves) {
            const char k = piece_kind(d.board[x.from]);
            if (recaptures_on(d, x, s)) {
                // Knights and pawns never count as the winning piece, neither here nor after a
                // quiet move.
                if ((k == 'b' || k == 'k' || k == 'q' || k == 'r') &&
                    piece_value(d.board[x.from]) < held_value)
                    return true;
                continue;
            }
            if (!is_quiet_move(d, x)) continue;
            const Position next = position_after_move(d, x);
            const int a = least_valuable_attacker(next, s, white);
            if (a < 0) continue;
            const char ak = piece_kind(next.board[a]);
            const int v = piece_value(next.board[a]);
            // Example: an opponent queen holds s and only our queen attacks it; a quiet move that
            // brings a rook to bear makes the rook the cheapest attacker, cheaper than both
            // queens, so the move counts.
            if ((ak == 'b' || ak == 'k' || ak == 'q' || ak == 'r') && v < before && v < held_value)
                return true;
        }
        return false;
    };

    // Plies 2 to 4 of the sequence: heavy recaptures on s, in turn.
    auto search = [&](auto&& self, const Position& p, int plies_left) -> bool {
        // Three plies (opponent, mover, opponent), each a heavy piece taking on s; any branch that
        // ends in still_wins is enough.
        if (plies_left == 0) return still_wins(p);
        MoveList moves;
        generate_legal(p, moves);
        for (const Move& x : moves) {
            if (!recaptures_on(p, x, s) || !heavy(p.board[x.from])) continue;
            if (self(self, position_after_move(p, x), plies_left - 1)) return true;
        }
        return false;
    };
    return search(search, position_after_move(pos, m), 3);
}

bool heavy_piece_sacrifice_has_follow_up(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion) return false;
    const char mover = pos.board[m.from];
    // An empty source square gives kind 0 and is turned away.
    const char kind = mover ? piece_kind(mover) : 0;
    if (kind != 'k' && kind != 'q' && kind != 'r') return false;
    const MoveFacts f = analyse_move_tactics(pos, m);
    // The captured value must be at least 320 but below the capturing piece's value, and the
    // exchange must lose at least 100.
    const bool losing_capture =
        f.is_capture && f.captured_value >= 320 && f.captured_value < piece_value(mover) && f.see <= -100;
    // Otherwise a non-capturing king or queen check that leaves at most four replies.
    const bool forcing_check =
        (kind == 'k' || kind == 'q') && !f.is_capture && f.gives_check && f.reply_count < ForcingCheckReplies;
    if (!losing_capture && !forcing_check) return false;

    return every_recapture_answered(pos, m, [&](const Position& q, const Move& g) {
        const MoveFacts gf = analyse_move_tactics(q, g);
        // Forcing checks and mate threats answer either kind of sacrifice; for the checking kind,
        // nothing else does.
        if (gf.gives_check && gf.reply_count < ForcingCheckReplies) return true;
        if (gf.threatens_mate) return true;
        if (forcing_check) return false;
        // A capture must win back at least what the sacrifice lost, and never less than 100: after
        // a see of -300 it needs 300.
        if (gf.is_capture && gf.see >= std::max(-f.see, 100)) return true;
        // Otherwise a fork or a hanging enemy piece counts, with at most 100 for the opponent to
        // take, at most 40 replies, and a threat worth at least the material first taken.
        return (gf.knight_fork || gf.leaves_opponent_piece_hanging) && gf.best_enemy_capture_after <= 100 &&
               gf.reply_count <= 40 && gf.best_own_capture_after_null >= f.captured_value;
    });
}

bool recapture_meets_strong_tactic(const Position& pos, const Move& m) {
    if (!is_real_move(m) || m.promotion) return false;
    const char mover = pos.board[m.from];
    // Promotions, pawn moves and empty source squares are turned away.
    if (!mover || piece_kind(mover) == 'p') return false;

    return every_recapture_answered(pos, m, [](const Position& q, const Move& g) {
        const MoveFacts gf = analyse_move_tactics(q, g);
        const bool motif = gf.knight_fork || gf.double_attack || gf.discovered_attack || gf.creates_pin ||
                           gf.creates_skewer || gf.line_attack;
        if (!motif) return false;
        const int score = tactic_score(gf);
        // Each answer needs one of the six motifs and a score of at least 6200, or at least 4800
        // if it is a capture that does not lose on the exchange.
        return score > StrongTacticScore || (gf.is_capture && gf.see >= 0 && score > StrongCaptureTacticScore);
    });
}

bool pawn_attack_on_minor_has_counter(const Position& pos, const Move& m) {
    if (!is_real_move(m) || piece_kind(pos.board[m.from]) != 'p' || !is_quiet_move(pos, m)) return false;
    const bool white = pos.white_to_move;
    const Position after = position_after_move(pos, m);
    // The rank ahead of the pushed pawn, where the two squares it attacks lie; when it is off the
    // board there is nothing to attack.
    const int ahead = rank_of(m.to) + (white ? 1 : -1);
    if (ahead < 0 || ahead > 7) return false;

    MoveList replies;
    generate_legal(after, replies);
    const int enemy_seventh = white ? 1 : 6;                   // the rank before the enemy pawns promote
    for (int file : {file_of(m.to) - 1, file_of(m.to) + 1}) {  // towards the a-file first
        if (file < 0 || file > 7) continue;
        const int target = make_square(file, ahead);
        const char piece = after.board[target];
        const char kind = piece_kind(piece);
        if (!piece || piece_is_side(piece, white) || (kind != 'n' && kind != 'b')) continue;
        // Once an enemy minor is attacked, any enemy pawn move that promotes or reaches rank index
        // enemy_seventh counts as counterplay, whichever pawn makes it.
        for (const Move& r : replies) {
            if (piece_kind(after.board[r.from]) == 'p' && (r.promotion || rank_of(r.to) == enemy_seventh))
                return true;
        }
        for (const Move& r : replies) {
            // Otherwise the attacked piece itself must make a capture with a non-negative exchange
            // value, and taking the pushed pawn does not count.
            if (r.from != target || r.to == m.to || !is_capture(after, r)) continue;
            if (static_exchange_value(after, r) >= 0) return true;
        }
    }
    return false;
}

}  // namespace tavofish
