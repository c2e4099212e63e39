/*
 * Judges each root move and records the verdicts in per-move tables of s.root, indexed by
 * from-square and to-square. For one move, apply_root_tactical_rules builds a TacticalMove, runs
 * it through a fixed list of rules (each reads what earlier ones marked) and returns
 * RootMoveVerdicts. apply_root_knowledge needs those verdicts for the same move: it runs its own
 * fixed steps, asking the recognisers and settling the knowledge bonus, tactical adjustment and
 * order bonus. After the last move, finish_root_tactics thins the strong-tactic marks and clears
 * both sacrifice tables unless exactly one move was counted. find_root_proven_mate and
 * count_root_material supply the shortest motif mate and the material context the rules read.
 */
#include "engine/search/root/forced_lines.h"

#include <algorithm>

#include "engine/board/attacks.h"
#include "engine/eval/king_safety.h"
#include "engine/eval/pawns.h"
#include "engine/board/exchange.h"
#include "engine/judges/king_safety_moves.h"
#include "engine/judges/look_ahead.h"
#include "engine/judges/material_loss.h"
#include "engine/board/movegen.h"
#include "engine/judges/safety.h"
#include "engine/judges/tactics.h"
#include "engine/knowledge/centre_pawns.h"
#include "engine/knowledge/centre_pins.h"
#include "engine/knowledge/endings.h"
#include "engine/knowledge/forced_mate.h"
#include "engine/knowledge/middlegame_patterns.h"
#include "engine/knowledge/minor_pieces.h"
#include "engine/knowledge/move_heuristic.h"
#include "engine/board/move_words.h"
#include "engine/knowledge/opening_development.h"
#include "engine/knowledge/outpost_squares.h"
#include "engine/search/root/bonus_rules.h"
#include "engine/search/root/features.h"

namespace tavofish {

namespace {

// The mate distance no motif reaches; a candidate must be shorter.
constexpr int NoMateDistance = 97;
// The forced-mate probe after a heavy piece grabs a pawn in a heavy ending.
constexpr int ReplyMateMoves = 6;
// Node budget of the forced-mate probe in mark_mate_reply; if the probe runs out (aborted), no
// mark is made.
constexpr std::uint64_t ReplyMateNodes = 100'000;
// The probe runs only when no movetime is set (0) or the movetime is at least this many
// milliseconds.
constexpr std::int64_t ReplyMateMinMovetimeMs = 1500;

// An empty searchmoves list admits every move; otherwise the move must equal one of its entries.
bool allowed(const MoveVector& searchmoves, const Move& m) {
    return searchmoves.empty() || std::find(searchmoves.begin(), searchmoves.end(), m) != searchmoves.end();
}

// A negative square yields 0 (no piece), so callers never index the board with a negative value.
char kind_on(const Position& pos, int sq) { return sq >= 0 ? piece_kind(pos.board[sq]) : 0; }

// In the position after our move, the target square holds the piece that just arrived, so any
// reply landing there counts as a recapture through the occupancy test.
bool captures_on(const Position& pos, const Move& r, int square) {
    return r.to == square && ((r.flags & MoveCapture) || pos.board[square] != 0);
}

// En passant counts even though its destination square is empty.
bool takes_pawn(const Position& pos, const Move& m) {
    return (m.flags & MoveEnPassant) || (is_capture(pos, m) && kind_on(pos, m.to) == 'p');
}

// The opponent mates at once after the move.
bool opponent_mates_in_one(const Position& child) {
    for (const Move& r : legal_moves(child)) {
        const Position q = position_after_move(child, r);
        if (in_check(q) && count_legal_moves(q) == 0) return true;
    }
    return false;
}

// Every recapture on the destination of a queen or rook capture is met by a
// move of ours that threatens mate.
bool recaptures_meet_mate_threat(const Position& child, int square) {
    // any records whether at least one recapture exists. A piece nobody can recapture returns
    // false, so the test only passes when real recaptures exist and each one is answered.
    bool any = false;
    for (const Move& r : legal_moves(child)) {
        if (!captures_on(child, r, square)) continue;
        any = true;
        const Position after = position_after_move(child, r);
        bool threat = false;
        // Scans our moves in the position after the recapture and stops at the first one whose
        // tactics analysis reports a mate threat.
        for (const Move& ours : legal_moves(after))
            if (analyse_move_tactics(after, ours).threatens_mate) {
                threat = true;
                break;
            }
        // One recapture with no mate threat available to us is enough to fail the whole test.
        if (!threat) return false;
    }
    return any;
}

// After a recapture the side to move (us) checks so that every reply still
// leaves a capture worth `need`, or mates.
bool check_regains(const Position& pos, int need) {
    // Only our checking moves are tried; a quiet move never counts as a regain.
    for (const Move& l : legal_moves(pos)) {
        const Position after = position_after_move(pos, l);
        if (!in_check(after)) continue;
        const MoveVector replies = legal_moves(after);
        // A check with no replies is mate, which justifies the capture at once.
        if (replies.empty()) return true;
        // Checks leaving more than four replies are skipped, so only narrow checks are examined
        // reply by reply.
        if (replies.size() > 4) continue;
        bool all = true;
        // Every reply must still leave a capture gain of at least need; a single reply below it
        // rejects this check.
        for (const Move& r : replies)
            if (best_capture_gain(position_after_move(after, r)) < need) {
                all = false;
                break;
            }
        if (all) return true;
    }
    return false;
}

// A losing capture is justified when every recapture runs into a regain:
// a heavy piece wins the loss back at once, or a check forces it back.
bool losing_capture_justified(const Position& root, const Move& m, const MoveFacts& f) {
    // need is the material the exchange loses. For example, f.see of -200 gives need 200, and a
    // regain must gain at least that much.
    const Position child = position_after_move(root, m);
    const char mover = kind_on(root, m.from);
    const int need = -f.see;
    bool any = false;
    for (const Move& r : legal_moves(child)) {
        if (!captures_on(child, r, m.to)) continue;
        any = true;
        const Position after = position_after_move(child, r);
        // Only a queen or rook capture can be justified by winning the loss straight back.
        const bool heavy_regain = (mover == 'q' || mover == 'r') && best_capture_gain(after) >= need;
        if (heavy_regain) continue;
        // The checking regain is tried only when the recapture does not itself give check, because
        // check_regains assumes we are free to check.
        if (!in_check(after) && check_regains(after, need)) continue;
        // A recapture that is met by neither kind of regain refutes the capture.
        return false;
    }
    // With no recapture possible the function returns false, so an uncontested capture is never
    // called justified here.
    return any;
}

// Another own piece of the mover's kind stands two relative ranks above the
// from-square, on relative rank 4 or more.
bool queen_trap_backed(const Position& root, const Move& m) {
    // Matches the exact piece code, so the partner must be the same kind and the same colour. For
    // example, from relative rank 1 the partner must stand on 4 or higher; from rank 3 it must
    // stand on 5 or higher.
    const char piece = root.board[m.from];
    const bool white = is_white_piece(piece);
    const int from_rank = relative_rank(m.from, white);
    for (int sq = 0; sq < 64; ++sq) {
        if (sq == m.from || root.board[sq] != piece) continue;
        const int r = relative_rank(sq, white);
        if (r >= from_rank + 2 && r >= 4) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Proven mates
// ---------------------------------------------------------------------------

int motif_mate_distance(const Motif& motif) {
    // Returns 0 for any motif that proves no mate. Only the forced mating net takes its distance
    // from the motif's value.
    switch (motif.kind) {
        case MotifProvenMatePicture:
        case MotifNamedMatePicture:
        case MotifBackRankMate: return 1;
        case MotifBackRankMateInTwo: return 2;
        case MotifForcedMatingNet: return motif.value;
        default: return 0;
    }
}

// Picks the shortest mate over all motifs. A distance of 97 or more is never taken, and on equal
// distances the earlier motif stays because a later one must be strictly shorter.
std::optional<RootProvenMate> find_root_proven_mate(const std::vector<Motif>& motifs, const Position& root,
                                                    const MoveVector& legal, const MoveVector& searchmoves) {
    // Motif side uses 1 for white to move and 0 for black, the same encoding the tests use.
    const std::uint8_t side = root.white_to_move ? 1 : 0;
    std::optional<RootProvenMate> best;
    int best_distance = NoMateDistance;
    for (const Motif& motif : motifs) {
        const int d = motif_mate_distance(motif);
        // A distance below 1 rejects non-mate motifs and any mating net whose value is not
        // positive.
        if (d < 1 || d >= best_distance || motif.side != side) continue;
        // Takes the first recommended move that is legal and within searchmoves; the break ignores
        // the rest of that motif's moves.
        for (const Move& m : motif.moves) {
            if (std::find(legal.begin(), legal.end(), m) == legal.end() || !allowed(searchmoves, m)) continue;
            // The legal move itself carries the flags the tree needs.
            best = RootProvenMate{*std::find(legal.begin(), legal.end(), m), d};
            best_distance = d;
            break;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Root values
// ---------------------------------------------------------------------------

bool is_safe_pawn_trade(const Position& root, const Move& m) {
    // Accepts a pawn taking a pawn (en passant included) whose static exchange value is not
    // negative.
    if (piece_kind(root.board[m.from]) != 'p') return false;
    const bool takes_pawn =
        (m.flags & MoveEnPassant) || (is_capture(root, m) && piece_kind(root.board[m.to]) == 'p');
    return takes_pawn && static_exchange_value(root, m) >= 0;
}

// Resets every counter first, so a reused context carries nothing over from an earlier root.
void count_root_material(const Position& root, RootPassContext& ctx) {
    const bool white = root.white_to_move;
    ctx.non_pawn_material = 0;
    ctx.no_queens = true;
    ctx.own_bishops = ctx.enemy_bishops = ctx.own_knights = ctx.enemy_knights = ctx.enemy_heavy = 0;
    for (int sq = 0; sq < 64; ++sq) {
        const char p = root.board[sq];
        if (!p) continue;
        const char k = piece_kind(p);
        const bool own = piece_is_side(p, white);
        // non_pawn_material sums the minor and heavy pieces of both colours.
        if (k == 'n' || k == 'b' || k == 'r' || k == 'q') ctx.non_pawn_material += piece_value(p);
        if (k == 'q') ctx.no_queens = false;
        if (k == 'b') (own ? ctx.own_bishops : ctx.enemy_bishops)++;
        if (k == 'n') (own ? ctx.own_knights : ctx.enemy_knights)++;
        if (!own && (k == 'q' || k == 'r')) ++ctx.enemy_heavy;
    }
    // The minor balance fails only when we have exactly one bishop plus at least one knight while
    // the opponent holds two or more bishops.
    ctx.minor_balance_ok = !(ctx.own_bishops == 1 && ctx.own_knights >= 1) || ctx.enemy_bishops < 2;
    // For example, two enemy rooks, no queen on the board and under 1801 of non-pawn material make
    // a heavy ending; mark_mate_reply reads this flag.
    ctx.heavy_ending = ctx.non_pawn_material < 1801 && ctx.enemy_heavy >= 2 && ctx.no_queens;
    ctx.pawn_storm = pawn_storm_score(root, !white);
    // value_base_bonus counts a capture as a storm capture only if the storm score after it is at
    // most this margin. For example, a storm of 120 gives a margin of 84, so the capture must cut
    // the storm by at least 36.
    ctx.storm_margin = ctx.pawn_storm - 36;
}

// ---------------------------------------------------------------------------
// Trap tests
// ---------------------------------------------------------------------------

bool knight_pawn_capture_forks_queen_bishop(const Position& root, const RootPassContext& ctx, const Move& m,
                                            const MoveFacts& f) {
    // Only a quiet-in-check-terms knight capture qualifies: no check and no promotion.
    if (!f.is_capture || f.gives_check || m.promotion != 0 || kind_on(root, m.from) != 'n') return false;
    const bool pawn_taken = (m.flags & MoveEnPassant) || kind_on(root, m.to) == 'p';
    // The captured piece must be a pawn, the exchange must not lose, and the opponent's best
    // capture afterwards must be worth at most 100.
    if (!pawn_taken || f.see < 0 || f.best_enemy_capture_after > 100) return false;
    // Both sides must still hold at least two bishops each.
    if (ctx.own_bishops < 2 || ctx.enemy_bishops < 2) return false;
    const Position after = position_after_move(root, m);
    const bool white = root.white_to_move;
    bool bishop = false, queen = false;
    // Scans the opponent's pieces that the knight attacks from its new square after the capture;
    // it needs both a bishop and a queen among them.
    for (int sq = 0; sq < 64; ++sq) {
        const char p = after.board[sq];
        if (!p || piece_is_side(p, white) || !piece_attacks_square(after, m.to, sq)) continue;
        bishop |= piece_kind(p) == 'b';
        queen |= piece_kind(p) == 'q';
    }
    return bishop && queen;
}

bool knight_takes_bishop_recapture_test(const Position& root, const RootPassContext& ctx, const Move& m,
                                        const MoveFacts& f) {
    // Only a knight capture without check or promotion is tested.
    if (!f.is_capture || f.gives_check || m.promotion != 0 || kind_on(root, m.from) != 'n') return false;
    // The target must be a bishop, and an exchange loss of up to 20 is tolerated.
    if (kind_on(root, m.to) != 'b' || f.see < -20) return false;
    if (ctx.own_bishops < 2 || ctx.enemy_bishops < 2 || ctx.enemy_knights < 1) return false;
    const bool white = root.white_to_move;
    bool attacked = false;
    // Stops at the first enemy piece attacking the knight on its from-square; the test needs the
    // knight to be under attack before it moves.
    for (int sq = 0; sq < 64 && !attacked; ++sq) {
        const char p = root.board[sq];
        attacked = p && !piece_is_side(p, white) && piece_attacks_square(root, sq, m.from);
    }
    if (!attacked) return false;
    const Position child = position_after_move(root, m);
    // True as soon as any reply recaptures on the bishop's square.
    for (const Move& r : legal_moves(child))
        if (captures_on(child, r, m.to)) return true;
    return false;
}

bool minor_takes_pawn_recapture_draw(const Position& pos, const Move& m) {
    // A negative square means there is no move, so the test returns false.
    if (m.from < 0 || m.to < 0) return false;
    const char mover = kind_on(pos, m.from);
    if ((mover != 'n' && mover != 'b') || !takes_pawn(pos, m)) return false;
    const Position child = position_after_move(pos, m);
    for (const Move& r : legal_moves(child))
        if (captures_on(child, r, m.to) && is_king_pawn_draw(position_after_move(child, r))) return true;
    return false;
}

// ---------------------------------------------------------------------------
// The tactical rules of one move
// ---------------------------------------------------------------------------

namespace {

// One root move as its tactical rules read and mark it, with the judgements
// that later rules read from earlier ones.
struct TacticalMove {
    // The initialiser list follows the field declaration order. from, to, e, o and see read m and
    // f, so m and f must stay declared before them. The child position is built once and shared by
    // every rule.
    TacticalMove(const Position& root_, std::span<const Move> moves_, std::span<const MoveFacts> facts_, int index_,
                 const RootPassContext& ctx_)
        : root(root_), moves(moves_), facts(facts_), index(index_), ctx(ctx_), m(moves_[index_]), f(facts_[index_]),
          from(m.from), to(m.to), e(f.best_enemy_capture_after), o(f.best_own_capture_after_null), see(f.see),
          mover(kind_on(root_, m.from)), mover_value(piece_value(mover)), child(position_after_move(root_, m)) {}

    // root, ctx, and the move and facts referenced through the spans must outlive the
    // TacticalMove; only the fields are held, not copies of those objects.
    const Position& root;
    std::span<const Move> moves;
    std::span<const MoveFacts> facts;
    int index;
    const RootPassContext& ctx;
    const Move& m;
    const MoveFacts& f;
    int from, to;
    int e, o, see;  // best enemy capture after, best own capture after a null move, exchange value
    char mover;
    int mover_value;
    Position child;
    // Accumulates the verdicts that apply_root_tactical_rules returns to the caller.
    RootMoveVerdicts out;
    // These four flags pass judgements between rules within one move. They start false and are
    // read by later rules: losing_capture, unrefuted and minor_pawn_grab feed the final penalty.
    bool in_profitable_attack = false;
    bool minor_pawn_grab = false;
    bool losing_capture = false;
    bool unrefuted = false;
};

// A losing capture into a strong tactic, a mutual threat, a mating follow-up.
void mark_strong_tactic_and_counter_threat(Searcher& s, TacticalMove& t) {
    const MoveFacts& f = t.f;
    // Marked only for a losing capture (see below 0) whose tactic score reaches 2500; the value
    // comes from recapture_meets_strong_tactic. finish_root_tactics later keeps only the best such
    // move or moves.
    s.root.strong_tactic[t.from][t.to] =
        f.is_capture && t.see < 0 && tactic_score(f) >= 2500 ? recapture_meets_strong_tactic(t.root, t.m) : 0;
    // A quiet, non-checking, non-promoting move where both sides keep a capture of at least 320
    // afterwards (enemy directly, ours after a null move) is marked as a mutual threat.
    s.root.counter_threat[t.from][t.to] = !f.gives_check && !f.is_capture && !f.is_promotion && t.e >= 320 && t.o >= 320;
    s.root.mate_follow_up[t.from][t.to] = f.mating_follow_up;
}

// The knight traps.
void mark_knight_traps(Searcher& s, TacticalMove& t) {
    s.root.knight_pawn_fork[t.from][t.to] = knight_pawn_capture_forks_queen_bishop(t.root, t.ctx, t.m, t.f);
    s.root.knight_bishop_recapture[t.from][t.to] = knight_takes_bishop_recapture_test(t.root, t.ctx, t.m, t.f);
}

// The opponent mates at once, or a heavy piece's pawn grab runs into a forced mate.
void mark_mate_reply(Searcher& s, TacticalMove& t) {
    const MoveFacts& f = t.f;
    const Position& child = t.child;
    // Sets the mark from the mate-in-one test first; the probe below can only raise it to 1, never
    // clear it. The final-move rules never take a move marked here.
    s.root.mate_reply[t.from][t.to] = opponent_mates_in_one(child);
    // The probe is limited to a queen or rook taking a pawn or less, without check, in a heavy
    // ending, when time allows.
    if (t.ctx.heavy_ending && f.is_capture && f.captured_value <= 100 && (t.mover == 'q' || t.mover == 'r') &&
        !f.gives_check && (s.limits.movetime_ms == 0 || s.limits.movetime_ms >= ReplyMateMinMovetimeMs)) {
        bool checking_recapture = false;
        // The costly mate search runs only if some capture reply gives check.
        for (const Move& r : legal_moves(child))
            if (is_capture(child, r) && in_check(position_after_move(child, r))) {
                checking_recapture = true;
                break;
            }
        if (checking_recapture) {
            const MateSearchResult mate = find_forced_mate(child, ReplyMateMoves, ReplyMateNodes);
            // Only a mate that was found and not aborted marks the move.
            if (mate.value > 0 && !mate.aborted) s.root.mate_reply[t.from][t.to] = 1;
        }
    }
}

// Pawn pushes and captures.
void mark_pawn_pushes_and_captures(Searcher& s, TacticalMove& t) {
    s.root.pawn_push_hazard[t.from][t.to] = pawn_attack_on_minor_has_counter(t.root, t.m);
    s.root.pawn_discovered_attack[t.from][t.to] = t.f.pawn_push_uncovers_attack;
    // The material test runs only when the facts report a pawn-capture follow-up; otherwise the
    // cell is 0.
    s.root.pawn_capture_wins[t.from][t.to] = t.f.pawn_capture_follow_up ? pawn_capture_wins_material(t.root, t.m) : 0;
}

// A move of a profitable forced attack.
void note_profitable_attack(Searcher& s, TacticalMove& t) {
    // Set when the move belongs to any profitable forced-attack motif with a gain of at least 1;
    // note_losing_capture reads this flag.
    for (const Motif& motif : s.root.motifs)
        if (motif.kind == MotifProfitableForcedAttack && motif.gain >= 1 &&
            std::find(motif.moves.begin(), motif.moves.end(), t.m) != motif.moves.end())
            t.in_profitable_attack = true;
}

// A minor grabs a pawn at a loss without a follow-up.
void note_minor_pawn_grab(Searcher&, TacticalMove& t) {
    const MoveFacts& f = t.f;
    // A knight or bishop taking a pawn or less at an exchange loss of at least 100, with no check,
    // promotion, mate threat or follow-up of any kind.
    t.minor_pawn_grab = f.is_capture && f.captured_value <= 100 && (t.mover == 'n' || t.mover == 'b') &&
                        t.see <= -100 && !f.gives_check && !f.is_promotion && !f.threatens_mate &&
                        !f.has_follow_up && !f.mating_follow_up;
}

// Pawn forks that regain, pawn play, the queen trap.
void mark_pawn_forks_and_queen_trap(Searcher& s, TacticalMove& t) {
    const MoveFacts& f = t.f;
    // The regain value is kept in the verdicts, while the table holds only whether it is non-zero.
    t.out.pawn_fork_regain = minor_takes_pawn_regained_by_pawn_fork(t.root, t.m);
    s.root.pawn_fork_regain[t.from][t.to] = t.out.pawn_fork_regain != 0;
    t.out.pawn_play = pawn_play_patterns_bonus(t.root, t.m);
    s.root.pawn_play[t.from][t.to] = t.out.pawn_play;
    // The queen-trap check runs only for a quiet double attack where our best capture after a null
    // move is at least 900 and the enemy's best capture is at least 335.
    t.out.queen_trap = !f.is_capture && f.double_attack && t.o >= 900 && t.e >= 335
                           ? minor_move_queen_trap_check(t.root, t.m)
                           : 0;
    s.root.queen_trap[t.from][t.to] = t.out.queen_trap != 0;
}

// A capture that loses material with nothing to show for it; its penalty
// waits until the regains and justifications below are known.
void note_losing_capture(Searcher&, TacticalMove& t) {
    const MoveFacts& f = t.f;
    // A capture losing at least 100 in exchange by a piece worth more than what it takes. Any
    // promotion, mate threat, follow-up, profitable attack, winning forced recapture or mating
    // follow-up excuses it.
    t.losing_capture = f.is_capture && t.see <= -100 && t.mover_value > f.captured_value && !f.is_promotion &&
                       !f.threatens_mate && !f.has_follow_up && !t.in_profitable_attack &&
                       !f.forced_recapture_wins && !f.mating_follow_up;
}

// A sacrifice with a follow-up that no other root move outdoes. Its reward
// also softens the losing-capture penalty of a heavy piece below.
void reward_unique_sacrifice(Searcher& s, TacticalMove& t) {
    const MoveFacts& f = t.f;
    const char mover = t.mover;
    const int see = t.see;
    bool unique = true;
    // The sacrifice stops being unique if another move has a mating follow-up this one lacks, or
    // if another capture on the same square builds a battery on the shelter while this one does
    // not.
    for (int j = 0; j < int(t.moves.size()) && unique; ++j) {
        // Skips the move itself and any duplicate entry equal to it.
        if (j == t.index || t.moves[j] == t.m) continue;
        const MoveFacts& g = t.facts[j];
        if (g.mating_follow_up && !f.mating_follow_up) unique = false;
        if (g.is_capture && t.moves[j].to == t.to && g.battery_on_shelter && !f.battery_on_shelter) unique = false;
    }
    s.root.exchange_ok[t.from][t.to] = unique && heavy_piece_sacrifice_has_follow_up(t.root, t.m);
    if (s.root.exchange_ok[t.from][t.to]) {
        t.out.exchange_rewarded = true;
        int v = 0;
        if (f.is_capture && (mover == 'q' || mover == 'r')) {
            const bool f_ok = recaptures_meet_mate_threat(t.child, t.to);
            // Queen sacrifice: if every recapture is met by a mate threat, then when -2*see
            // exceeds 302 the reward is min(-2*see/3, 320), otherwise it is 100. For example, see
            // -300 gives 600 > 302, so 200; see -100 gives 200, so 100.
            if (mover == 'q')
                v = f_ok ? (-2 * see > 302 ? std::min(-2 * see / 3, 320) : 100) : 0;
            else
                v = f_ok ? std::min(f.captured_value, 320) + 30 : 0;
        } else if (f.is_capture) {
            v = std::min(f.captured_value, 320) + 30;
        } else if (mover == 'q' && f.gives_check) {
            // A quiet checking queen move with an approved follow-up earns 600.
            v = 600;
        }
        // The max only raises whatever the table already holds for this move.
        s.root.tactical_adjust[t.from][t.to] = std::max(s.root.tactical_adjust[t.from][t.to], v);
    }
}

// A losing capture whose every recapture walks into a regain is justified.
void note_unrefuted_losing_capture(Searcher&, TacticalMove& t) {
    // Set only for a losing capture that losing_capture_justified rejects;
    // penalise_unjustified_losing_capture requires it.
    t.unrefuted = t.losing_capture && !losing_capture_justified(t.root, t.m, t.f);
}

// A minor's pawn grab at a loss in a light ending.
void mark_minor_pawn_grab_in_light_ending(Searcher& s, TacticalMove& t) {
    // Marks the grab only when less than 901 of non-pawn material remains on the board.
    s.root.minor_pawn_grab[t.from][t.to] = t.ctx.non_pawn_material < 901 && t.minor_pawn_grab;
}

// Material left en prise. It may set the tactical adjustment outright, so
// it comes after the sacrifice reward; the penalties below only lower it.
void mark_material_left_en_prise(Searcher& s, TacticalMove& t) {
    const Position& root = t.root;
    const Move& m = t.m;
    const MoveFacts& f = t.f;
    const int e = t.e, o = t.o, see = t.see;
    const char mover = t.mover;
    // g is the capture gain given up by the move. c applies only to quiet checking knight or
    // bishop moves without a mate threat. r is the pawn-recapture loss of a minor move.
    const int g = forgone_capture_gain(root, m);
    const int c = !f.is_capture && f.gives_check && !f.is_promotion && (mover == 'n' || mover == 'b') &&
                          !f.threatens_mate
                      ? unanswered_material_loss_after_move(root, m)
                      : 0;
    const int r = minor_move_pawn_recapture_loss(root, m);
    t.out.pawn_recapture_loss = r;
    int h = 0, l = 0, mm = 0, x = 0;
    const bool light_capture_pass = t.ctx.no_queens && f.is_capture && f.captured_value <= 100 && see >= 0;
    // Checks and promotions never count as leaving material en prise. Neither does a move with an
    // enemy best capture of at most 219, unless it is a non-losing pawn capture in a queenless
    // position.
    if (f.gives_check || f.is_promotion || (e <= 219 && !light_capture_pass)) {
        h = l = mm = x = 0;
    } else if (f.is_capture) {
        // For captures: a pawn grab without queens uses the unanswered-loss test, taking more than
        // a pawn counts as nothing, and a pawn grab with queens on looks for a better capture
        // elsewhere unless it loses or has a mating follow-up.
        if (f.captured_value <= 100 && t.ctx.no_queens)
            h = unanswered_material_loss_after_move(root, m);
        else if (f.captured_value > 100)
            h = 0;
        else
            h = see < 0 ? 0 : (f.mating_follow_up ? 0 : best_capture_gain_elsewhere(root, m));
    } else {
        // For quiet moves the base loss is the enemy's best capture minus ours (0 for castling).
        // The mutual-threat, fork and counter-capture tests below can only raise it.
        h = (m.flags & MoveCastling) ? 0 : std::max(0, e - o);
        x = e >= 320 && o >= 320 ? unanswered_material_loss_after_move(root, m) : 0;
        h = std::max(h, x);
        if (f.knight_fork) {
            const int d = double_attack_gain(root, m);
            if (d >= 1) {
                // For a knight fork that gains d, the loss counted is whatever the enemy capture
                // exceeds that gain by.
                l = std::max(0, e - d);
                h = std::max(h, l);
            }
        }
        if (o >= 220) {
            mm = attacked_piece_counter_capture_gain(root, m);
            h = std::max(h, mm);
        }
    }
    // u is the largest loss found. k is non-zero only when one of the specific tests fired, and
    // then the threshold drops from 220 to 100.
    const int u = std::max({h, g, c, r});
    const int k = std::max({l, mm, x});
    const int threshold = k == 0 ? 220 : 100;
    // The gate admits only non-forcing moves (captures only as non-losing pawn grabs). It needs a
    // real enemy capture or a loss of 220 or more, and it excludes moves where our own
    // counter-capture exceeds 100 unless k fired or the forgone gain reaches the threshold.
    const bool gate = !f.gives_check && !f.is_promotion && !f.threatens_mate &&
                      (!f.is_capture || (f.captured_value <= 100 && see >= 0)) && (e > 219 || u >= 220) &&
                      (o <= 100 || k != 0 || g >= threshold);
    // Outside the gate, only a checking move whose unanswered loss exceeds 219 counts as losing
    // material.
    const bool lost = gate ? u >= threshold : (c > 219 && f.gives_check);
    // The penalty is the loss clamped between the threshold and 900. For example, u 350 with
    // threshold 220 gives -350; u 1200 gives -900; u 150 with threshold 100 gives -150.
    const std::int32_t penalty = -std::max(threshold, std::min(u, 900));
    if (lost) {
        s.root.material_loss[t.from][t.to] = 1;
        // This plain assignment can replace a sacrifice reward written earlier, which is why this
        // rule runs after reward_unique_sacrifice.
        if (!f.has_follow_up) s.root.tactical_adjust[t.from][t.to] = penalty;
    } else if (r > 79) {
        s.root.material_loss[t.from][t.to] = !f.threatens_mate;
        if (!f.threatens_mate && !f.has_follow_up) s.root.tactical_adjust[t.from][t.to] = penalty;
    } else {
        s.root.material_loss[t.from][t.to] = 0;
    }
}

// The penalty of an unjustified losing capture, now that the pawn-fork
// regain, the pawn play and the justification are known.
void penalise_unjustified_losing_capture(Searcher& s, TacticalMove& t) {
    // Penalises only a losing capture that is unrefuted, with no pawn-fork regain, no pawn play
    // and no shelter battery.
    if (t.losing_capture && t.out.pawn_fork_regain == 0 && t.unrefuted && t.out.pawn_play == 0 &&
        !t.f.battery_on_shelter) {
        // A queenless minor pawn grab whose recapture leads to a drawn king-and-pawn ending is
        // exempt.
        const bool drawn_grab =
            t.ctx.no_queens && t.minor_pawn_grab && minor_takes_pawn_recapture_draw(t.root, t.m);
        if (!drawn_grab) {
            const int see = t.see;
            // A mover worth under 500 pays 24 - see. A heavier piece pays 100 - see if its
            // sacrifice was rewarded, or 100 - 2*see if not. For example, see -200 gives 224 for a
            // minor and 500 for an unrewarded heavy piece.
            const int x = t.mover_value < 500 ? 24 - see : (t.out.exchange_rewarded ? 100 - see : 100 - 2 * see);
            const int p = std::max(100, std::min(x, 900));
            // The result is clamped to 100..900 and combined with min, so it only lowers the
            // adjustment.
            s.root.tactical_adjust[t.from][t.to] = std::min(s.root.tactical_adjust[t.from][t.to], -p);
        }
    }
}

// A capture that lets an enemy pawn fork.
void penalise_capture_allowing_pawn_fork(Searcher& s, TacticalMove& t) {
    const MoveFacts& f = t.f;
    if (f.is_capture && f.captured_value >= 320 && !f.gives_check && !f.threatens_mate) {
        // Applies to captures of at least 320 without check or mate threat. The penalty is three
        // quarters of the opponent's pawn-fork gain, capped at 420: a gain of 320 gives -240, and
        // a gain of 900 gives -420 instead of -675.
        const int w = opponent_pawn_fork_gain_after_move(t.root, t.m);
        if (w >= 1)
            s.root.tactical_adjust[t.from][t.to] = std::min(s.root.tactical_adjust[t.from][t.to], -std::min(3 * w / 4, 420));
    }
}

// Threats, follow-ups, checking sacrifices, rook and pawn lines.
void mark_threats_and_sacrifices(Searcher& s, TacticalMove& t) {
    const MoveFacts& f = t.f;
    s.root.mate_threat[t.from][t.to] = f.threatens_mate;
    s.root.follow_up_gain[t.from][t.to] = f.has_follow_up ? f.follow_up_capture_value : 0;
    s.root.single_reply_check[t.from][t.to] = f.single_reply_check;
    // A losing checking capture that leaves one to three replies and carries a fork, double
    // attack, discovery, pin or skewer. finish_root_tactics clears the whole table unless the
    // caller counted exactly one such move.
    const bool check_sacrifice = f.gives_check && f.is_capture && t.see < 0 && f.reply_count >= 1 &&
                                 f.reply_count <= 3 &&
                                 (f.knight_fork || f.double_attack || f.discovered_attack || f.creates_pin ||
                                  f.creates_skewer);
    s.root.check_sacrifice[t.from][t.to] = check_sacrifice;
    t.out.check_sacrifice = check_sacrifice;
    t.out.king_attack_sacrifice = sacrifice_backed_by_king_attack_motif(t.root, t.m);
    s.root.king_attack_sacrifice[t.from][t.to] = t.out.king_attack_sacrifice;
    s.root.rook_pawn_sequence[t.from][t.to] = rook_takes_pawn_sequence_check(t.root, t.m);
}

// Tactical: whether the move carries any tactic at all, which the central
// advance below and the knowledge of the move read.
void judge_tactical(Searcher& s, TacticalMove& t) {
    const MoveFacts& f = t.f;
    // Must run after mark_pawn_pushes_and_captures because it reads pawn_capture_wins.
    // mark_central_advance and the knowledge pass read the result.
    t.out.tactical = f.gives_check || f.threatens_mate || f.leaves_opponent_piece_hanging || f.discovered_attack ||
                     f.knight_fork || f.double_attack || f.prepares_pawn_fork || f.pawn_push_uncovers_attack ||
                     s.root.pawn_capture_wins[t.from][t.to] || f.creates_pin || f.creates_skewer || f.line_attack ||
                     f.forced_recapture_wins || f.has_follow_up || f.moved_piece_attacks || f.battery_on_shelter ||
                     (f.is_capture && t.see >= 0) || t.o >= 320;
}

// A quiet move creating a real threat.
void mark_forcing_threat(Searcher& s, TacticalMove& t) {
    const MoveFacts& f = t.f;
    const char mover = t.mover;
    const int o = t.o;
    // Stored in the verdicts for mark_central_advance and for the knowledge rules' central pawn
    // input.
    t.out.central_advance = central_pawn_advance_score(t.root, t.m);
    std::uint8_t forcing_threat = 0;
    // Only quiet, non-checking, non-promoting moves that leave the enemy a capture of at most 100
    // can be forcing threats.
    if (!f.is_capture && !f.gives_check && !f.is_promotion && t.e <= 100) {
        const bool threat_piece =
            mover == 'n' || (mover == 'q' && f.double_attack) ||
            (mover == 'p' && minor_move_eval_gain(t.root, t.m) >= 1 && t.out.central_advance >= 24 && o >= 220);
        // Leaving an enemy piece hanging with a threat piece counts if our capture after a null
        // move exceeds 99 or the move forks or double-attacks.
        if (f.leaves_opponent_piece_hanging && threat_piece && (o > 99 || f.knight_fork || f.double_attack))
            forcing_threat = 1;
        else if (mover == 'q' && f.creates_pin && !f.has_follow_up)
            forcing_threat = o >= 220;
    }
    s.root.forcing_threat[t.from][t.to] = forcing_threat;
}

// A central advance in a dynamic position. The shelter knight is cleared
// here and set later, with the outposts of the move's knowledge.
void mark_central_advance(Searcher& s, TacticalMove& t) {
    // Marked only for non-tactical moves scoring at least 40 in a dynamic position, and then only
    // if the enemy's best capture is at most 100.
    s.root.central_advance[t.from][t.to] =
        t.out.central_advance >= 40 && t.ctx.assessment.dynamic && !t.out.tactical ? t.e <= 100 : 0;
    // Cleared here so a move whose knowledge is never gathered keeps 0. mark_outposts_and_shelter
    // writes the real value.
    s.root.shelter_knight[t.from][t.to] = 0;
}

using TacticalRule = void (*)(Searcher&, TacticalMove&);

// The rules in run order: each may read what the ones before it marked.
constexpr TacticalRule TacticalRules[] = {
    mark_strong_tactic_and_counter_threat,
    mark_knight_traps,
    mark_mate_reply,
    mark_pawn_pushes_and_captures,
    note_profitable_attack,
    note_minor_pawn_grab,
    mark_pawn_forks_and_queen_trap,
    note_losing_capture,
    reward_unique_sacrifice,
    note_unrefuted_losing_capture,
    mark_minor_pawn_grab_in_light_ending,
    mark_material_left_en_prise,
    penalise_unjustified_losing_capture,
    penalise_capture_allowing_pawn_fork,
    mark_threats_and_sacrifices,
    judge_tactical,
    mark_forcing_threat,
    mark_central_advance,
};

}  // namespace

// facts must run parallel to moves, since facts[index] is read and reward_unique_sacrifice scans
// both by index. The returned verdicts belong to moves[index] and are what apply_root_knowledge
// expects for that move.
RootMoveVerdicts apply_root_tactical_rules(Searcher& s, const Position& root, std::span<const Move> moves,
                                           std::span<const MoveFacts> facts, int index,
                                           const RootPassContext& ctx) {
    TacticalMove t(root, moves, facts, index, ctx);
    for (const TacticalRule rule : TacticalRules) rule(s, t);
    return t.out;
}

// ---------------------------------------------------------------------------
// The knowledge of one move
// ---------------------------------------------------------------------------

namespace {

// One root move as its knowledge is gathered, with what later steps read
// from earlier ones.
struct KnowledgeMove {
    // root, m, f, ctx and verdicts are held by reference and must outlive the step run. The child
    // position is computed once for all steps.
    KnowledgeMove(const Position& root_, const Move& m_, const MoveFacts& f_, const RootPassContext& ctx_,
                  const RootMoveVerdicts& verdicts_)
        : root(root_), m(m_), f(f_), ctx(ctx_), verdicts(verdicts_), from(m_.from), to(m_.to),
          mover(kind_on(root_, m_.from)), white(root_.white_to_move), child(position_after_move(root_, m_)) {}

    const Position& root;
    const Move& m;
    const MoveFacts& f;
    const RootPassContext& ctx;
    const RootMoveVerdicts& verdicts;
    int from, to;
    char mover;
    bool white;
    Position child;
    RootMoveContext mc;
    RootMoveRecord record;
    RootRawValues raw;
    RootOutpostValues outposts;
    RootOutpostFlags flags;
    // candidate, bonus, adjust, in and second_rank are written by early steps and read by later
    // ones, up to the closing rules and the order bonus.
    int candidate = 0;
    std::int32_t bonus = 0;
    std::int32_t adjust = 0;
    RootRuleInputs in;
    int second_rank = 0;
};

// The recognisers, in order, under their call conditions.
void ask_recognisers(Searcher&, KnowledgeMove& t) {
    // Copies the assessment and tactical verdict into the move context. The recogniser results
    // filled here are read by every later step.
    const CriticalAssessment& a = t.ctx.assessment;
    RootMoveContext& mc = t.mc;
    mc.facts = t.f;
    mc.has_choice = a.has_choice;
    mc.dynamic = a.dynamic;
    mc.material = a.material;
    mc.quiet_tactic_available = t.ctx.quiet_tactic_available;
    mc.checking_tactic_available = t.ctx.checking_tactic_available;
    mc.safe_pawn_trade_available = t.ctx.safe_pawn_trade_available;
    mc.tactical = t.verdicts.tactical;
    t.record.move = t.m;
    ask_root_recognisers(t.root, t.m, mc, t.record.results);
    t.record.central_step = central_pawn_step_to_fourth_rank(t.root, t.m);
    t.record.centre_penalty = pawn_leaves_centre_penalty(t.root, t.m);
}

// The raw-value tables.
void mark_raw_values(Searcher& s, KnowledgeMove& t) {
    t.raw = root_raw_values(t.record.results);
    const RootRawValues& raw = t.raw;
    s.root.pawn_capture_lines[t.from][t.to] = raw.pawn_capture_lines;
    s.root.minor_exchange_fork[t.from][t.to] = raw.minor_exchange_fork;
    s.root.middlegame_patterns[t.from][t.to] = raw.middlegame_patterns;
    s.root.early_queen_raid[t.from][t.to] = raw.early_queen_raid;
    s.root.queen_trade_structure[t.from][t.to] = raw.queen_trade_structure;
}

// The feature levels.
void mark_feature_levels(Searcher& s, KnowledgeMove& t) {
    const RootFeatureSummary features = root_feature_summary(t.record.results);
    s.root.feature_level[t.from][t.to] = features.level;
    s.root.feature_fired[t.from][t.to] = features.fired;
    s.root.rook_file_trade[t.from][t.to] = features.rook_file_trade;
    s.root.queen_line_push[t.from][t.to] = features.queen_line_push;
}

// Outposts and shelter.
void mark_outposts_and_shelter(Searcher& s, KnowledgeMove& t) {
    // Sets shelter_knight, which mark_central_advance cleared during the tactical pass.
    t.outposts = root_outpost_values(t.record.results, t.m, t.white);
    t.flags = root_outpost_flags(t.record.results, t.outposts, t.f);
    const RootOutpostFlags& flags = t.flags;
    s.root.shelter_knight[t.from][t.to] = flags.shelter_knight;
    s.root.outpost_jump[t.from][t.to] = flags.outpost_jump;
    s.root.outpost_guard[t.from][t.to] = flags.outpost_guard;
    s.root.outpost_support[t.from][t.to] = flags.outpost_support;
    s.root.outpost_push[t.from][t.to] = flags.outpost_push;
}

// The sound move.
void mark_sound_move(Searcher& s, KnowledgeMove& t) {
    RootSoundMarks marks;
    marks.exchange_rewarded = t.verdicts.exchange_rewarded;
    // Reads the tactical-pass marks for this move, so the tactical rules must already have run on
    // it.
    marks.king_attack_sacrifice = s.root.king_attack_sacrifice[t.from][t.to];
    marks.rook_pawn_sequence = s.root.rook_pawn_sequence[t.from][t.to];
    marks.pawn_capture_wins = s.root.pawn_capture_wins[t.from][t.to];
    marks.pawn_fork_regain = t.verdicts.pawn_fork_regain;
    marks.queen_trap = t.verdicts.queen_trap;
    s.root.sound_move[t.from][t.to] = root_sound_move(t.record.results, t.mc, marks);
}

// The knowledge bonus: its base value.
void value_base_bonus(Searcher& s, KnowledgeMove& t) {
    const Position& root = t.root;
    const Move& m = t.m;
    const MoveFacts& f = t.f;
    const RootPassContext& ctx = t.ctx;
    const CriticalAssessment& a = ctx.assessment;
    // The candidate score is computed only when the position offers a choice and the move is not
    // forcing; otherwise it stays 0.
    const bool forcing = root_move_forcing(f);
    const bool candidate_counted = a.has_choice && !forcing;
    t.candidate = candidate_counted ? score_candidate(s.eval, root, m, f, a) : 0;
    RootBaseInputs base;
    base.facts = f;
    base.mate_motif = ctx.mate_motif;
    base.tactical = t.verdicts.tactical;
    base.forcing = forcing;
    base.style = s.style;
    base.quiet_queen_move = t.mover == 'q' && !f.is_capture && !f.gives_check;
    // The opening bonus is asked only for quiet queen moves, and not when a mate motif is present.
    if (base.quiet_queen_move && !ctx.mate_motif) base.opening_move_bonus = opening_move_bonus(root, m);
    base.early_queen_raid = t.raw.early_queen_raid;
    // A quiet pawn push has no capture flag, an empty destination and no promotion.
    base.quiet_pawn_push = t.mover == 'p' && !(m.flags & MoveCapture) && root.board[t.to] == 0 && m.promotion == 0;
    // Outpost potential and the prior score are filled only for non-tactical moves without a mate
    // motif; otherwise they keep their defaults.
    if (!ctx.mate_motif && !t.verdicts.tactical) {
        if (base.quiet_pawn_push) {
            // The enemy knights' outposts that the push hands over.
            base.outpost_potential_before = knight_outpost_potential(root, !t.white);
            base.outpost_potential_after = knight_outpost_potential(t.child, !t.white);
        }
        base.prior = move_prior_score(root, m, s.root.motifs);
    }
    base.candidate_counted = candidate_counted;
    base.candidate_score = t.candidate;
    base.has_choice = a.has_choice;
    base.dynamic = a.dynamic;
    base.simplify_when_ahead = a.simplify_when_ahead;
    base.queen_trade_welcome = a.queen_trade_welcome;
    base.material = a.material;
    base.queen_takes_queen = t.mover == 'q' && kind_on(root, t.to) == 'q';
    // A capture made during a pawn storm of 100 or more that loses no more than 120, and brings
    // the storm down to storm_margin or lower.
    base.storm_capture = f.is_capture && ctx.pawn_storm >= 100 && f.see >= -120 &&
                         pawn_storm_score(t.child, !t.white) <= ctx.storm_margin;
    base.shelter_capture_value = f.is_capture ? pawn_capture_near_own_king(root, m) : 0;
    base.pawn_capture_wins = s.root.pawn_capture_wins[t.from][t.to];
    t.bonus = root_base_value(base);
    // The adjustment starts from the value the tactical rules left, and the knowledge and closing
    // rules then modify it.
    t.adjust = s.root.tactical_adjust[t.from][t.to];
}

// The knowledge rules, on the inputs they read.
void apply_knowledge_rules(Searcher& s, KnowledgeMove& t) {
    const Position& root = t.root;
    const Move& m = t.m;
    const MoveFacts& f = t.f;
    const RootPassContext& ctx = t.ctx;
    const RootMoveVerdicts& verdicts = t.verdicts;
    const char mover = t.mover;
    RootRuleInputs& in = t.in;
    in.facts = f;
    in.mover = mover;
    // En passant records a pawn as captured even though its destination square is empty.
    in.captured = (m.flags & MoveEnPassant) ? 'p' : kind_on(root, t.to);
    in.promotion = m.promotion != 0;
    in.mate_motif = ctx.mate_motif;
    in.tactical = verdicts.tactical;
    in.knight_line = root_knight_line(t.record.results, f);
    in.has_choice = ctx.assessment.has_choice;
    in.no_rook_file_opened = ctx.no_rook_file_opened;
    in.king_activity_available = ctx.king_activity_available;
    in.trap_available = ctx.trap_available;
    in.no_queens = ctx.no_queens;
    in.minor_balance_ok = ctx.minor_balance_ok;
    in.style = s.style;
    in.queen_trap_backed = verdicts.queen_trap != 0 && queen_trap_backed(root, m);
    using X = RootOrderExtra;
    in[X::CentralPawnAdvanceScore] = verdicts.central_advance;
    in[X::PawnPlayPatternsBonus] = verdicts.pawn_play;
    in[X::CentralPawnStepToFourthRank] = t.record.central_step;
    in[X::OutpostJumpValue] = t.outposts.jump;
    in[X::OutpostGuardValue] = t.outposts.guard;
    in[X::OutpostSupportValue] = t.outposts.support;
    in[X::MinorCaptureOpensLineToOwnKing] = minor_capture_opens_line_to_own_king(root, m);
    in[X::MoveLeavesKingSidePieceToQueen] = move_leaves_king_side_piece_to_queen(root, m);
    in[X::RookTradePenaltyWhenBehind] = rook_trade_penalty_when_behind(root, m);
    in[X::CentralPawnThreatAfterMove] = central_pawn_threat_after_move(root, m);
    in[X::PawnForkRegain] = verdicts.pawn_fork_regain;
    in[X::QueenTrap] = verdicts.queen_trap;
    in[X::KnightPawnForkEntry] = s.root.knight_pawn_fork[t.from][t.to];
    in[X::KnightBishopRecaptureEntry] = s.root.knight_bishop_recapture[t.from][t.to];
    in[X::ForcingThreatEntry] = s.root.forcing_threat[t.from][t.to];
    in[X::ShelterKnightEntry] = t.flags.shelter_knight;
    in[X::CentralAdvanceEntry] = s.root.central_advance[t.from][t.to];
    in[X::OutpostJumpEntry] = t.flags.outpost_jump;
    in[X::OutpostGuardEntry] = t.flags.outpost_guard;
    in[X::OutpostSupportEntry] = t.flags.outpost_support;
    in[X::OutpostPushEntry] = t.flags.outpost_push;
    in[X::PawnPushHazardEntry] = s.root.pawn_push_hazard[t.from][t.to];
    in[X::FlankPawnPushEyesUnmovedCentralPawn] = flank_pawn_push_eyes_unmoved_central_pawn(root, m);
    // The minor evaluation gain is asked only for knight moves in queenless positions whose minor
    // balance failed.
    if (mover == 'n' && ctx.no_queens && !ctx.minor_balance_ok) in[X::MinorMoveEvalGain] = minor_move_eval_gain(root, m);
    in[X::ExchangeStructureBalanceScore] = exchange_structure_balance_score(root, m);
    t.second_rank = move_allows_rook_to_second_rank(root, m);
    in[X::MoveAllowsRookToSecondRank] = t.second_rank;
    // Our best capture after a null move from the child is computed only when the move lets a rook
    // onto the second rank.
    if (t.second_rank >= 1) in.second_rank_own_capture = best_capture_gain(position_after_null_move(t.child));
    in[X::KingMoveAllowsSafeCheck] = king_move_allows_safe_check(root, m);
    in[X::PawnPushAllowsKnightFork] = pawn_push_allows_knight_fork(root, m);
    in[X::MinorMovePawnRecaptureLoss] = verdicts.pawn_recapture_loss;
    in[X::MoveDefendsKingZone] = move_defends_king_zone(root, m);
    if (mover == 'k') {
        in[X::KingActivityDeltaEnding] = king_activity_delta_ending(root, m);
        in[X::TwoPawnsVsOneEndingMoveScore] = two_pawns_vs_one_ending_move_score(root, m);
    }
    if (ctx.king_activity_available) in[X::KingCatchesPassedPawn] = king_catches_passed_pawn(root, m);
    // The four king-and-pawn ending routes are summed only for non-tactical moves.
    if (!verdicts.tactical)
        in[X::KingPawnEndingManoeuvres] = kp_ending_king_to_corner_square(root, m) +
                                          kp_ending_rook_pawn_king_route(root, m) +
                                          kp_ending_rook_pawn_home_king_route(root, m) +
                                          kp_ending_breakthrough_push(root, m);
    in[X::PawnCaptureRecaptureHitsQueen] = pawn_capture_recapture_hits_queen(root, m);
    std::int32_t central_threat = 0;
    // The bonus and adjustment are updated in place, and the central pawn threat comes back
    // through the last argument.
    apply_root_knowledge_rules(t.record.results, in, t.bonus, t.adjust, central_threat);
    s.root.central_pawn_threat[t.from][t.to] = central_threat;
}

// The closing rules, which have the last word on the bonus and the
// adjustment.
void apply_closing_rules(Searcher& s, KnowledgeMove& t) {
    using enum RootRecogniser;
    const CriticalAssessment& a = t.ctx.assessment;
    RootClosingInputs closing;
    closing.has_choice = a.has_choice;
    closing.dynamic = a.dynamic;
    closing.king_shelter = a.king_shelter;
    // The two evaluations run only when the castling rule applies; otherwise the closing inputs
    // keep their defaults.
    if (root_castling_rule_applies(t.root, t.m, closing)) {
        closing.root_eval = s.evaluate(t.root);
        closing.child_eval = s.evaluate(t.child);
    }
    closing.rook_pawn_sequence = s.root.rook_pawn_sequence[t.from][t.to];
    closing.uncovers_enemy_rook = t.record.results[BishopTradePawnRecaptureUncoversEnemyRook];
    // The closing rules may change the material-loss mark, so it is read into a local, passed by
    // reference and written back.
    bool material_loss = s.root.material_loss[t.from][t.to];
    apply_root_closing_rules(t.root, t.m, t.f, closing, t.bonus, t.adjust, material_loss);
    s.root.material_loss[t.from][t.to] = material_loss;
    // These writes give the closing rules the last word: the knowledge bonus and tactical
    // adjustment in the tables are final after this step.
    s.root.knowledge_bonus[t.from][t.to] = t.bonus;
    s.root.tactical_adjust[t.from][t.to] = t.adjust;
}

// The order bonus.
void mark_order_bonus(Searcher& s, KnowledgeMove& t) {
    RootOrderInputs order;
    // Reads the extras filled by apply_knowledge_rules, so this step must come after it.
    order.extra = t.in.extra;
    order.candidate_score = t.candidate;
    order.rook_second_rank = t.second_rank;
    order.second_rank_own_capture = t.in.second_rank_own_capture;
    order.movetime_set = s.limits.movetime_ms > 0;
    order.pawn_push_threat = root_pawn_push_threat(t.root, t.m, t.f);
    order.rook_pawn_sequence = s.root.rook_pawn_sequence[t.from][t.to];
    order.knight_pawn_fork = s.root.knight_pawn_fork[t.from][t.to];
    order.knight_bishop_recapture = s.root.knight_bishop_recapture[t.from][t.to];
    order.forcing_threat = s.root.forcing_threat[t.from][t.to];
    order.pawn_push_hazard = s.root.pawn_push_hazard[t.from][t.to];
    s.root.order_bonus[t.from][t.to] = root_order_bonus_of(t.record.results, t.mc, order);
}

// Kept for alpha-beta at ply 0.
void keep_record(Searcher& s, KnowledgeMove& t) {
    // A slot stores the record index plus one, so 0 means no record. Only the first record for a
    // from/to pair gets a slot, though every call appends; with an empty list, the slot is 1 and
    // points at record 0.
    if (s.root.record_slot[t.from][t.to] == 0)
        s.root.record_slot[t.from][t.to] = std::uint16_t(s.root.records.size() + 1);
    s.root.records.push_back(t.record);
}

using KnowledgeStep = void (*)(Searcher&, KnowledgeMove&);

// The steps in run order: each reads what the ones before it gathered.
constexpr KnowledgeStep KnowledgeSteps[] = {
    ask_recognisers,
    mark_raw_values,
    mark_feature_levels,
    mark_outposts_and_shelter,
    mark_sound_move,
    value_base_bonus,
    apply_knowledge_rules,
    apply_closing_rules,
    mark_order_bonus,
    keep_record,
};

}  // namespace

// verdicts must be the result of apply_root_tactical_rules for this same move, because the steps
// also read the tables that pass wrote.
void apply_root_knowledge(Searcher& s, const Position& root, const Move& m, const MoveFacts& f,
                          const RootPassContext& ctx, const RootMoveVerdicts& verdicts) {
    KnowledgeMove t(root, m, f, ctx, verdicts);
    for (const KnowledgeStep step : KnowledgeSteps) step(s, t);
}

// ---------------------------------------------------------------------------
// After the last move
// ---------------------------------------------------------------------------

void finish_root_tactics(Searcher& s, std::span<const Move> moves, std::span<const MoveFacts> facts,
                         int check_sacrifices, int king_attack_sacrifices) {
    // The best strong tactic by its tactic score, the first on ties.
    std::vector<int> marked;
    // per_square counts the marked moves by destination square, so shared targets can be found.
    std::array<int, 64> per_square{};
    // The strict comparison keeps the first move when tactic scores tie.
    int best = -1, best_score = -32000;
    for (int i = 0; i < int(moves.size()); ++i) {
        const Move& m = moves[i];
        if (!s.root.strong_tactic[m.from][m.to]) continue;
        marked.push_back(i);
        ++per_square[m.to];
        const int t = tactic_score(facts[i]);
        if (t > best_score) {
            best_score = t;
            best = i;
        }
    }
    // Every mark is cleared first; only the winners below are set again.
    for (const int i : marked) s.root.strong_tactic[moves[i].from][moves[i].to] = 0;
    if (best >= 0) {
        const int square = moves[best].to;
        // Siblings on one square: whichever piece takes there, the tactic holds.
        if (per_square[square] >= 2) {
            for (const int i : marked)
                if (moves[i].to == square) s.root.strong_tactic[moves[i].from][square] = 1;
        } else {
            s.root.strong_tactic[moves[best].from][square] = 1;
        }
    }
    // The check-sacrifice table survives only when the caller counted exactly one such move; with
    // zero or several, every cell is cleared.
    if (check_sacrifices != 1)
        for (auto& row : s.root.check_sacrifice) row.fill(0);
    // The same rule applies to the king-attack sacrifice count.
    if (king_attack_sacrifices != 1)
        for (auto& row : s.root.king_attack_sacrifice) row.fill(0);
}

}  // namespace tavofish
