#include "engine/choice/move_predicates.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "engine/board/attacks.h"
#include "engine/board/exchange.h"
#include "engine/judges/king_safety_moves.h"
#include "engine/judges/look_ahead.h"
#include "engine/judges/move_facts.h"
#include "engine/board/movegen.h"
#include "engine/board/squares.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/opening_development.h"

namespace tavofish {

namespace {

// Mate danger levels, larger is worse.
constexpr int DangerMateInOne = 100000;
constexpr int DangerMateByChecks = 75000;
constexpr int DangerCheckThenMate = 50000;
constexpr int DangerCheckThenThreat = 20000;
constexpr int DangerMateThreat = 10000;
// How many moves of checks the opponent gets against a king still at home.
constexpr int MateByChecksHorizon = 6;

// Answers to an enemy pawn on its seventh rank (index 6) or sixth (index 5).
constexpr int TakeSeventhRankPawn = 1200;
constexpr int TakeSixthRankPawn = 900;
constexpr int StopOnQueeningSquare = 1200;
constexpr int NewAttackOnPawn = 700;
constexpr int NewAttackOnQueeningSquare = 440;
// Taking an escort beside the pawn is worth the piece and more: the pawn
// usually falls next.
constexpr int EscortCaptureBonus = 1000;

// King regroup: per square of Manhattan distance gained, for a queen, and for
// arriving right beside the king.
constexpr int RegroupPerStep = 80;
constexpr int RegroupQueenBonus = 48;
constexpr int RegroupAdjacentBonus = 64;
constexpr int RegroupMaxDistance = 2;

// Rook guard of the king's neighbourhood against the queen: per step of king
// distance under three, and per square covered.
constexpr int RookGuardPerStep = 80;
constexpr int RookGuardPerSquare = 240;
constexpr int RookGuardReach = 3;

// A minor piece that hits an enemy queen or rook this close to our king.
constexpr int AttackerNearKingDistance = 3;
constexpr int HitQueenNearKing = 900;
constexpr int HitRookNearKing = 500;

int manhattan_distance(int a, int b) {
    return std::abs(file_of(a) - file_of(b)) + std::abs(rank_of(a) - rank_of(b));
}

// The legal move of `pos` that `m` names (squares and promotion), carrying
// the generator's flags; NoMove when `m` is off the board or not legal. The
// predicates below play the move, and a move read from outside (a book, a
// damaged file) must not reach the board code unless it is one.
Move legal_form(const Position& pos, const Move& m) {
    if (!is_real_move(m)) return NoMove;
    MoveList moves;
    generate_legal(pos, moves);
    for (const Move& x : moves)
        if (x == m) return x;
    return NoMove;
}

bool has_piece(const Board& b, char letter) { return std::find(b.begin(), b.end(), letter) != b.end(); }

// Every square strictly between two squares on one line is empty; false
// when they share no rank, file (and, with diagonals, no diagonal).
bool clear_line(const Board& b, int from, int to, bool diagonals) {
    const int df = file_of(to) - file_of(from), dr = rank_of(to) - rank_of(from);
    if (from == to) return false;
    const bool straight = df == 0 || dr == 0;
    const bool diagonal = std::abs(df) == std::abs(dr);
    if (!straight && !(diagonals && diagonal)) return false;
    const int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
    for (int sq = from + step; sq != to; sq += step)
        if (b[sq]) return false;
    return true;
}

// The side to move has a quiet move after which it would mate in one were
// the opponent to pass.
bool has_mate_threat(const Position& pos) {
    MoveList moves;
    generate_legal(pos, moves);
    return std::any_of(moves.begin(), moves.end(),
                       [&](const Move& x) { return move_threatens_mate_in_one(pos, x); });
}

// Most the opponent may win by a capture after a move we propose: one pawn.
constexpr int SafeCaptureGain = 100;
// A hanging piece the mover could take next counts as a purpose when it is
// worth about a minor piece.
constexpr int PurposefulThreat = 300;

// How much evaluation each developing step may give up against the chosen
// move: Nf3 little, the e2 knight much (it blocks the bishop), castling most.
constexpr int KingKnightMargin = 180;
constexpr int BlockingKnightMargin = 420;
constexpr int KingBishopMargin = 220;
constexpr int CastlingMargin = 260;
// Preference of the blocking knight for the centre files and for leaving the
// second rank.
constexpr int CentralFileBonus = 24;
constexpr int AdvancedSquareBonus = 16;

constexpr int MinPiecesForDevelopment = 20;
constexpr int MinPawnsForDevelopment = 8;

constexpr char own_letter(char kind, bool white) { return white ? char(kind - 'a' + 'A') : kind; }

// A move on the board. Book moves come from files, so a square outside the
// board must be refused before the board is indexed with it.
constexpr bool is_on_board_move(const Move& m) {
    return m.from >= 0 && m.from < 64 && m.to >= 0 && m.to < 64;
}

// The mover's evaluation of the position after `m`.
int evaluation_after(Searcher& searcher, const Position& pos, const Move& m) {
    return -searcher.evaluate(position_after_move(pos, m));
}

int capture_gain_after(const Position& pos, const Move& m) {
    return best_capture_gain(position_after_move(pos, m));
}

// A chosen move that already does something (checks, threatens mate, or
// leaves an enemy piece to take, or wins material) is not to be replaced.
bool is_weak_opening_move(const Position& pos, const Move& chosen) {
    const MoveFacts facts = analyse_move_tactics(pos, chosen);
    if (facts.gives_check || facts.threatens_mate) return false;
    if (facts.leaves_opponent_piece_hanging && facts.best_own_capture_after_null >= PurposefulThreat)
        return false;
    const char target = pos.board[chosen.to];
    if (target && piece_kind(target) != 'p' && static_exchange_value(pos, chosen) >= 0) return false;
    return true;
}

// A centre pawn that an enemy pawn attacks must move or be defended; its
// move is no waste of time.
bool is_attacked_centre_pawn_move(const Position& pos, const Move& chosen) {
    const char piece = pos.board[chosen.from];
    if (piece_kind(piece) != 'p') return false;
    const int file = file_of(chosen.from);
    if (file != 3 && file != 4) return false;
    return pawn_attacks_square(pos, chosen.from, !pos.white_to_move);
}

// The best non-capturing legal move of the piece on `from` that keeps the
// material, by `value(move) + evaluation after it`; NoMove when none.
template <class Value>
Move best_developing_move(Searcher& searcher, const Position& pos, const MoveList& moves, int from, int base,
                          int margin, Value value) {
    BestPick<int> pick;
    for (const Move& m : moves) {
        if (m.from != from || is_capture(pos, m)) continue;
        if (!reply_keeps_material(searcher, pos, base, m, margin)) continue;
        pick.offer(m, value(m) + evaluation_after(searcher, pos, m));
    }
    return pick.move;
}

}  // namespace

int mate_danger_after_move(const Position& pos, const Move& move) {
    MateByChecksMemo memo;
    return mate_danger_after_move(pos, move, memo);
}

int mate_danger_after_move(const Position& pos, const Move& move, MateByChecksMemo& memo) {
    const Move m = legal_form(pos, move);
    if (m.is_none()) return 0;
    const bool mover_white = pos.white_to_move;
    const Position after = position_after_move(pos, m);

    MoveList replies;
    generate_legal(after, replies);
    int level = 0;
    for (const Move& reply : replies) {
        const Position checked = position_after_move(after, reply);
        if (in_check(checked)) {
            MoveList answers;
            generate_legal(checked, answers);
            if (answers.empty()) return DangerMateInOne;
            // A check counts only when no answer escapes both the mate and
            // the threat of one.
            bool every_mate = true, every_threat = true;
            for (const Move& answer : answers) {
                const Position answered = position_after_move(checked, answer);
                if (!find_mate_in_one(answered).is_none()) continue;
                every_mate = false;
                if (!has_mate_threat(answered)) {
                    every_threat = false;
                    break;
                }
            }
            if (every_mate) return DangerCheckThenMate;
            if (every_threat) level = DangerCheckThenThreat;
        } else if (level < DangerMateThreat && move_threatens_mate_in_one(after, reply)) {
            // Once a threat is found, another one changes nothing.
            level = DangerMateThreat;
        }
    }

    // A king still at home with the enemy queen on can be hunted by checks
    // further than one move ahead.
    const int king = king_square(after.board, mover_white);
    if (king >= 0 && relative_rank(king, mover_white) <= 1 &&
        has_piece(after.board, piece_of_side('q', !mover_white)) &&
        has_forced_mate_by_checks(after, MateByChecksHorizon, memo))
        return DangerMateByChecks;
    return level;
}

namespace {

// The same position comes back through many orders of checks and replies,
// and each repeat would redo a whole subtree: the memo keeps what each
// position was judged to hold.
bool mate_by_checks(const Position& pos, int n, MateByChecksMemo& memo) {
    if (n <= 0) return false;
    {
        const MateByChecksMemo::Bounds& known = memo.at(pos.key);
        if (n >= known.shortest_with) return true;
        if (n <= known.longest_without) return false;
    }
    if (!memo.take_visit()) return false;
    bool found = false;
    MoveList moves;
    generate_legal(pos, moves);
    const CheckTest checks(pos);
    for (const Move& m : moves) {
        if (!checks.gives_check(m)) continue;
        const Position after = position_after_move(pos, m);
        // With one move left only a mate counts: a single legal reply
        // settles it.
        if (n == 1) {
            if (!has_legal_move(after)) {
                found = true;
                break;
            }
            continue;
        }
        MoveList replies;
        generate_legal(after, replies);
        if (replies.empty()) {
            found = true;
            break;
        }
        const bool forced = std::all_of(replies.begin(), replies.end(), [&](const Move& r) {
            const Position answered = position_after_move(after, r);
            return mate_by_checks(answered, n - 1, memo);
        });
        if (forced) {
            found = true;
            break;
        }
    }
    // The map may have grown (and moved its entries) during the search.
    MateByChecksMemo::Bounds& known = memo.at(pos.key);
    if (found)
        known.shortest_with = std::int8_t(std::min<int>(known.shortest_with, n));
    else
        known.longest_without = std::int8_t(std::max<int>(known.longest_without, n));
    return found;
}

}  // namespace

bool has_forced_mate_by_checks(const Position& pos, int n) {
    MateByChecksMemo memo;
    return has_forced_mate_by_checks(pos, n, memo);
}

bool has_forced_mate_by_checks(const Position& pos, int n, MateByChecksMemo& memo) {
    memo.limit_visits_if_crowded(pos);
    return mate_by_checks(pos, n, memo);
}

int forced_mate_by_checks_length(const Position& pos, int n) {
    MateByChecksMemo memo;
    return forced_mate_by_checks_length(pos, n, memo);
}

int forced_mate_by_checks_length(const Position& pos, int n, MateByChecksMemo& memo) {
    // The fewest moves of a mate by checks (the defender delaying it as long
    // as he can) is the smallest length within which one exists: deepen one
    // move at a time, the searches sharing what they have judged.
    memo.limit_visits_if_crowded(pos);
    for (int length = 1; length <= n; ++length)
        if (mate_by_checks(pos, length, memo)) return length;
    return 0;
}

int promotion_threat_answer_score(const Position& pos, const Move& move) {
    const Move m = legal_form(pos, move);
    if (m.is_none()) return 0;
    const bool white = pos.white_to_move;
    const Board& b = pos.board;
    const char mover = b[m.from];
    const char enemy_pawn = piece_of_side('p', !white);
    // A king taking the pawn walks into the queen's checks: it is no answer.
    const bool king_with_queens = piece_kind(mover) == 'k' && has_piece(b, piece_of_side('q', !white));
    const Position after = position_after_move(pos, m);
    const char target = b[m.to];

    int best = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (b[sq] != enemy_pawn) continue;
        const int rank = relative_rank(sq, !white);
        if (rank != 5 && rank != 6) continue;
        int value = 0;
        if (m.to == sq && !king_with_queens && static_exchange_value(pos, m) >= 0)
            value = rank == 6 ? TakeSeventhRankPawn : TakeSixthRankPawn;
        if (rank == 6) {
            const int queening = make_square(file_of(sq), white ? 0 : 7);
            if (m.to == queening && (piece_kind(mover) == 'k' || !is_square_attacked(after, queening, !white)))
                value += StopOnQueeningSquare;
            if (after.board[sq] == enemy_pawn && is_square_attacked(after, sq, white) &&
                !is_square_attacked(pos, sq, white))
                value += NewAttackOnPawn;
            if (is_square_attacked(after, queening, white) && !is_square_attacked(pos, queening, white))
                value += NewAttackOnQueeningSquare;
            if (is_enemy_piece(target, white) && square_distance(m.to, sq) <= 1) {
                const char kind = piece_kind(target);
                // Escorts at their plain worth: a bishop counts as a knight here.
                const int escort = kind == 'n' || kind == 'b' ? 320 : kind == 'r' ? 500 : kind == 'q' ? 900 : 0;
                if (escort) value += escort + EscortCaptureBonus;
            }
        }
        best = std::max(best, value);
    }
    return best;
}

bool is_edge_pawn_push_with_queens(const Position& pos, const Move& m) {
    if (!is_real_move(m) || is_capture(pos, m) || m.promotion) return false;
    const char piece = pos.board[m.from];
    if (piece_kind(piece) != 'p') return false;
    const int file = file_of(m.from);
    if (file != 0 && file != 7) return false;
    if (relative_rank(m.from, is_white_piece(piece)) <= 1) return false;
    return has_piece(pos.board, 'Q') || has_piece(pos.board, 'q');
}

int king_regroup_score(const Position& pos, const Move& move) {
    const Move m = legal_form(pos, move);
    if (m.is_none() || is_capture(pos, m) || m.promotion) return 0;
    const char kind = piece_kind(pos.board[m.from]);
    if (kind == 'k' || kind == 'n' || kind == 'p') return move_guards_king_shelter_pawn(pos, m);
    const int king = king_square(pos.board, pos.white_to_move);
    if (king < 0) return 0;
    const int before = manhattan_distance(m.from, king), now = manhattan_distance(m.to, king);
    if (now >= before || now > RegroupMaxDistance) return 0;
    if (capture_gain_after(pos, m) > SafeCaptureGain) return 0;
    return RegroupPerStep * (before - now) + (kind == 'q' ? RegroupQueenBonus : 0) +
           (now <= 1 ? RegroupAdjacentBonus : 0) + move_guards_king_shelter_pawn(pos, m) +
           move_defends_king_zone(pos, m);
}

int rook_move_queen_king_score(const Position& pos, const Move& move) {
    const Move m = legal_form(pos, move);
    if (m.is_none() || in_check(pos) || is_capture(pos, m) || m.promotion) return 0;
    const bool white = pos.white_to_move;
    const Board& b = pos.board;
    if (piece_kind(b[m.from]) != 'r') return 0;
    const int king = king_square(b, white);
    const char enemy_queen = piece_of_side('q', !white);
    if (king < 0 || !has_piece(b, enemy_queen)) return 0;
    const int distance = square_distance(m.to, king);
    if (distance >= RookGuardReach) return 0;

    const Board after = position_after_move(pos, m).board;
    int covered = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (square_distance(sq, king) != 1 || is_own_piece(b[sq], white)) continue;
        bool queen_lands = false;
        for (int q = 0; q < 64 && !queen_lands; ++q)
            queen_lands = b[q] == enemy_queen && clear_line(b, q, sq, true);
        if (queen_lands && clear_line(after, m.to, sq, false)) ++covered;
    }
    if (covered == 0) return 0;
    return (RookGuardReach - distance) * RookGuardPerStep + RookGuardPerSquare * covered;
}

int minor_piece_move_king_score(const Position& pos, const Move& move) {
    const Move m = legal_form(pos, move);
    if (m.is_none() || is_capture(pos, m) || m.promotion) return 0;
    const bool white = pos.white_to_move;
    const Board& b = pos.board;
    const char kind = piece_kind(b[m.from]);
    if (kind != 'n' && kind != 'b') return 0;
    const int king = king_square(b, white);
    if (king < 0) return 0;
    const Position after = position_after_move(pos, m);
    int best = 0;
    for (int sq = 0; sq < 64; ++sq) {
        if (!is_enemy_piece(b[sq], white) || square_distance(sq, king) > AttackerNearKingDistance) continue;
        const char target = piece_kind(b[sq]);
        const int value = target == 'q' ? HitQueenNearKing : target == 'r' ? HitRookNearKing : 0;
        if (value > best && !is_square_attacked(pos, sq, white) && is_square_attacked(after, sq, white))
            best = value;
    }
    return best;
}

bool reply_keeps_material(Searcher& searcher, const Position& pos, int base, const Move& m, int margin) {
    if (!is_on_board_move(m)) return false;
    if (analyse_move_tactics(pos, m).best_enemy_capture_after > SafeCaptureGain) return false;
    if (capture_gain_after(pos, m) > SafeCaptureGain) return false;
    return evaluation_after(searcher, pos, m) >= base - margin;
}

Move safe_pawn_capture_instead_of_push(Searcher& searcher, const Position& pos, const Move& chosen) {
    if (!is_on_board_move(chosen) || is_capture(pos, chosen)) return NoMove;
    const char pawn = pos.board[chosen.from];
    if (piece_kind(pawn) != 'p' || relative_rank(chosen.to, is_white_piece(pawn)) != 6) return NoMove;
    if (capture_gain_after(pos, chosen) < SafeCaptureGain) return NoMove;

    MoveList moves;
    generate_legal(pos, moves);
    BestPick<int> pick;
    for (const Move& m : moves) {
        if (m.from != chosen.from) continue;
        const char target = pos.board[m.to];
        if (!target || piece_kind(target) != 'p') continue;
        if (static_exchange_value(pos, m) < 0 || capture_gain_after(pos, m) > SafeCaptureGain) continue;
        pick.offer(m, evaluation_after(searcher, pos, m));
    }
    return pick.move;
}

Move opening_development_alternative(Searcher& searcher, const Position& pos, const Move& chosen) {
    // Gate: a real move, no promotion, not in check, the king still on its
    // home square, a full board and an enemy queen that can punish.
    if (!is_on_board_move(chosen) || chosen.promotion || in_check(pos)) return NoMove;
    const bool white = pos.white_to_move;
    const Board& b = pos.board;
    // Only a move of the side to move can be weighed against its replies.
    if (!piece_is_side(b[chosen.from], white)) return NoMove;
    if (b[own_square(E1, white)] != own_letter('k', white)) return NoMove;
    const int pieces = int(std::count_if(b.begin(), b.end(), [](char p) { return p != 0; }));
    const int pawns = int(std::count(b.begin(), b.end(), 'P') + std::count(b.begin(), b.end(), 'p'));
    if (pieces < MinPiecesForDevelopment || pawns < MinPawnsForDevelopment) return NoMove;
    if (std::find(b.begin(), b.end(), own_letter('q', !white)) == b.end()) return NoMove;

    if (is_attacked_centre_pawn_move(pos, chosen) || !is_weak_opening_move(pos, chosen)) return NoMove;

    const int base = evaluation_after(searcher, pos, chosen);
    MoveList moves;
    generate_legal(pos, moves);

    // The king's side is developed in order, knight, bishop, then castling,
    // since short castling needs the knight's and bishop's squares empty.
    // First, once both centre pawns have moved: the king's knight to f3 (f6).
    const char own_pawn = own_letter('p', white), own_knight = own_letter('n', white);
    if (b[own_square(D2, white)] != own_pawn && b[own_square(E2, white)] != own_pawn &&
        b[own_square(G1, white)] == own_knight) {
        const Move to_f3(own_square(G1, white), own_square(F3, white));
        for (const Move& m : moves)
            if (m == to_f3 && reply_keeps_material(searcher, pos, base, m, KingKnightMargin)) return m;
    }

    // Next, while the king's bishop is still home: first clear e2 (e7) of a
    // knight that shuts it in, else bring the bishop out.
    if (b[own_square(F1, white)] == own_letter('b', white)) {
        const int e2 = own_square(E2, white);
        if (b[e2] == own_knight) {
            const Move knight = best_developing_move(
                searcher, pos, moves, e2, base, BlockingKnightMargin, [white](const Move& m) {
                    const int file = file_of(m.to);
                    return (file >= 2 && file <= 5 ? CentralFileBonus : 0) +
                           (relative_rank(m.to, white) > 1 ? AdvancedSquareBonus : 0);
                });
            if (!knight.is_none()) return knight;
        }
        const Move bishop = best_developing_move(searcher, pos, moves, own_square(F1, white), base,
                                                 KingBishopMargin,
                                                 [&pos](const Move& m) { return opening_move_bonus(pos, m); });
        if (!bishop.is_none()) return bishop;
    }

    // Last, castle, when it neither drops material nor costs too much.
    for (const Move& m : moves) {
        if (!(m.flags & MoveCastling)) continue;
        if (analyse_move_tactics(pos, m).best_enemy_capture_after > SafeCaptureGain) continue;
        if (capture_gain_after(pos, m) > SafeCaptureGain) continue;
        if (evaluation_after(searcher, pos, m) >= base - CastlingMargin) return m;
    }
    return NoMove;
}

}  // namespace tavofish
