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
constexpr std::uint64_t ReplyMateNodes = 100'000;
constexpr std::int64_t ReplyMateMinMovetimeMs = 1500;

bool allowed(const MoveVector& searchmoves, const Move& m) {
    return searchmoves.empty() || std::find(searchmoves.begin(), searchmoves.end(), m) != searchmoves.end();
}

char kind_on(const Position& pos, int sq) { return sq >= 0 ? piece_kind(pos.board[sq]) : 0; }

bool captures_on(const Position& pos, const Move& r, int square) {
    return r.to == square && ((r.flags & MoveCapture) || pos.board[square] != 0);
}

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
    bool any = false;
    for (const Move& r : legal_moves(child)) {
        if (!captures_on(child, r, square)) continue;
        any = true;
        const Position after = position_after_move(child, r);
        bool threat = false;
        for (const Move& ours : legal_moves(after))
            if (analyse_move_tactics(after, ours).threatens_mate) {
                threat = true;
                break;
            }
        if (!threat) return false;
    }
    return any;
}

// After a recapture the side to move (us) checks so that every reply still
// leaves a capture worth `need`, or mates.
bool check_regains(const Position& pos, int need) {
    for (const Move& l : legal_moves(pos)) {
        const Position after = position_after_move(pos, l);
        if (!in_check(after)) continue;
        const MoveVector replies = legal_moves(after);
        if (replies.empty()) return true;
        if (replies.size() > 4) continue;
        bool all = true;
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
    const Position child = position_after_move(root, m);
    const char mover = kind_on(root, m.from);
    const int need = -f.see;
    bool any = false;
    for (const Move& r : legal_moves(child)) {
        if (!captures_on(child, r, m.to)) continue;
        any = true;
        const Position after = position_after_move(child, r);
        const bool heavy_regain = (mover == 'q' || mover == 'r') && best_capture_gain(after) >= need;
        if (heavy_regain) continue;
        if (!in_check(after) && check_regains(after, need)) continue;
        return false;
    }
    return any;
}

// Another own piece of the mover's kind stands two relative ranks above the
// from-square, on relative rank 4 or more.
bool queen_trap_backed(const Position& root, const Move& m) {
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
    switch (motif.kind) {
        case MotifProvenMatePicture:
        case MotifNamedMatePicture:
        case MotifBackRankMate: return 1;
        case MotifBackRankMateInTwo: return 2;
        case MotifForcedMatingNet: return motif.value;
        default: return 0;
    }
}

std::optional<RootProvenMate> find_root_proven_mate(const std::vector<Motif>& motifs, const Position& root,
                                                    const MoveVector& legal, const MoveVector& searchmoves) {
    const std::uint8_t side = root.white_to_move ? 1 : 0;
    std::optional<RootProvenMate> best;
    int best_distance = NoMateDistance;
    for (const Motif& motif : motifs) {
        const int d = motif_mate_distance(motif);
        if (d < 1 || d >= best_distance || motif.side != side) continue;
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
    if (piece_kind(root.board[m.from]) != 'p') return false;
    const bool takes_pawn =
        (m.flags & MoveEnPassant) || (is_capture(root, m) && piece_kind(root.board[m.to]) == 'p');
    return takes_pawn && static_exchange_value(root, m) >= 0;
}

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
        if (k == 'n' || k == 'b' || k == 'r' || k == 'q') ctx.non_pawn_material += piece_value(p);
        if (k == 'q') ctx.no_queens = false;
        if (k == 'b') (own ? ctx.own_bishops : ctx.enemy_bishops)++;
        if (k == 'n') (own ? ctx.own_knights : ctx.enemy_knights)++;
        if (!own && (k == 'q' || k == 'r')) ++ctx.enemy_heavy;
    }
    ctx.minor_balance_ok = !(ctx.own_bishops == 1 && ctx.own_knights >= 1) || ctx.enemy_bishops < 2;
    ctx.heavy_ending = ctx.non_pawn_material < 1801 && ctx.enemy_heavy >= 2 && ctx.no_queens;
    ctx.pawn_storm = pawn_storm_score(root, !white);
    ctx.storm_margin = ctx.pawn_storm - 36;
}

// ---------------------------------------------------------------------------
// Trap tests
// ---------------------------------------------------------------------------

bool knight_pawn_capture_forks_queen_bishop(const Position& root, const RootPassContext& ctx, const Move& m,
                                            const MoveFacts& f) {
    if (!f.is_capture || f.gives_check || m.promotion != 0 || kind_on(root, m.from) != 'n') return false;
    const bool pawn_taken = (m.flags & MoveEnPassant) || kind_on(root, m.to) == 'p';
    if (!pawn_taken || f.see < 0 || f.best_enemy_capture_after > 100) return false;
    if (ctx.own_bishops < 2 || ctx.enemy_bishops < 2) return false;
    const Position after = position_after_move(root, m);
    const bool white = root.white_to_move;
    bool bishop = false, queen = false;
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
    if (!f.is_capture || f.gives_check || m.promotion != 0 || kind_on(root, m.from) != 'n') return false;
    if (kind_on(root, m.to) != 'b' || f.see < -20) return false;
    if (ctx.own_bishops < 2 || ctx.enemy_bishops < 2 || ctx.enemy_knights < 1) return false;
    const bool white = root.white_to_move;
    bool attacked = false;
    for (int sq = 0; sq < 64 && !attacked; ++sq) {
        const char p = root.board[sq];
        attacked = p && !piece_is_side(p, white) && piece_attacks_square(root, sq, m.from);
    }
    if (!attacked) return false;
    const Position child = position_after_move(root, m);
    for (const Move& r : legal_moves(child))
        if (captures_on(child, r, m.to)) return true;
    return false;
}

bool minor_takes_pawn_recapture_draw(const Position& pos, const Move& m) {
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

RootMoveVerdicts apply_root_tactical_rules(Searcher& s, const Position& root, std::span<const Move> moves,
                                           std::span<const MoveFacts> facts, int index,
                                           const RootPassContext& ctx) {
    const Move& m = moves[index];
    const MoveFacts& f = facts[index];
    const int from = m.from, to = m.to;
    const int e = f.best_enemy_capture_after, o = f.best_own_capture_after_null, see = f.see;
    const char mover = kind_on(root, from);
    const int mover_value = piece_value(mover);
    const Position child = position_after_move(root, m);
    RootMoveVerdicts out;

    // A losing capture into a strong tactic, a mutual threat, a mating follow-up.
    s.root.strong_tactic[from][to] =
        f.is_capture && see < 0 && tactic_score(f) >= 2500 ? recapture_meets_strong_tactic(root, m) : 0;
    s.root.counter_threat[from][to] = !f.gives_check && !f.is_capture && !f.is_promotion && e >= 320 && o >= 320;
    s.root.mate_follow_up[from][to] = f.mating_follow_up;

    // The knight traps.
    s.root.knight_pawn_fork[from][to] = knight_pawn_capture_forks_queen_bishop(root, ctx, m, f);
    s.root.knight_bishop_recapture[from][to] = knight_takes_bishop_recapture_test(root, ctx, m, f);

    // The opponent mates at once, or a heavy piece's pawn grab runs into a forced mate.
    s.root.mate_reply[from][to] = opponent_mates_in_one(child);
    if (ctx.heavy_ending && f.is_capture && f.captured_value <= 100 && (mover == 'q' || mover == 'r') &&
        !f.gives_check && (s.limits.movetime_ms == 0 || s.limits.movetime_ms >= ReplyMateMinMovetimeMs)) {
        bool checking_recapture = false;
        for (const Move& r : legal_moves(child))
            if (is_capture(child, r) && in_check(position_after_move(child, r))) {
                checking_recapture = true;
                break;
            }
        if (checking_recapture) {
            const MateSearchResult mate = find_forced_mate(child, ReplyMateMoves, ReplyMateNodes);
            if (mate.value > 0 && !mate.aborted) s.root.mate_reply[from][to] = 1;
        }
    }

    // Pawn pushes and captures.
    s.root.pawn_push_hazard[from][to] = pawn_attack_on_minor_has_counter(root, m);
    s.root.pawn_discovered_attack[from][to] = f.pawn_push_uncovers_attack;
    s.root.pawn_capture_wins[from][to] = f.pawn_capture_follow_up ? pawn_capture_wins_material(root, m) : 0;

    // A move of a profitable forced attack.
    bool in_profitable_attack = false;
    for (const Motif& motif : s.root.motifs)
        if (motif.kind == MotifProfitableForcedAttack && motif.gain >= 1 &&
            std::find(motif.moves.begin(), motif.moves.end(), m) != motif.moves.end())
            in_profitable_attack = true;

    // A minor grabs a pawn at a loss without a follow-up.
    const bool minor_pawn_grab = f.is_capture && f.captured_value <= 100 && (mover == 'n' || mover == 'b') &&
                                 see <= -100 && !f.gives_check && !f.is_promotion && !f.threatens_mate &&
                                 !f.has_follow_up && !f.mating_follow_up;

    // Pawn forks that regain, pawn play, the queen trap.
    out.pawn_fork_regain = minor_takes_pawn_regained_by_pawn_fork(root, m);
    s.root.pawn_fork_regain[from][to] = out.pawn_fork_regain != 0;
    out.pawn_play = pawn_play_patterns_bonus(root, m);
    s.root.pawn_play[from][to] = out.pawn_play;
    out.queen_trap = !f.is_capture && f.double_attack && o >= 900 && e >= 335 ? minor_move_queen_trap_check(root, m)
                                                                               : 0;
    s.root.queen_trap[from][to] = out.queen_trap != 0;

    // A capture that loses material with nothing to show for it; its penalty
    // waits until the regains and justifications below are known.
    const bool losing_capture = f.is_capture && see <= -100 && mover_value > f.captured_value && !f.is_promotion &&
                                !f.threatens_mate && !f.has_follow_up && !in_profitable_attack &&
                                !f.forced_recapture_wins && !f.mating_follow_up;

    // A sacrifice with a follow-up that no other root move outdoes. Its reward
    // also softens the losing-capture penalty of a heavy piece below.
    bool unique = true;
    for (int j = 0; j < int(moves.size()) && unique; ++j) {
        if (j == index || moves[j] == m) continue;
        const MoveFacts& g = facts[j];
        if (g.mating_follow_up && !f.mating_follow_up) unique = false;
        if (g.is_capture && moves[j].to == to && g.battery_on_shelter && !f.battery_on_shelter) unique = false;
    }
    s.root.exchange_ok[from][to] = unique && heavy_piece_sacrifice_has_follow_up(root, m);
    if (s.root.exchange_ok[from][to]) {
        out.exchange_rewarded = true;
        int v = 0;
        if (f.is_capture && (mover == 'q' || mover == 'r')) {
            const bool f_ok = recaptures_meet_mate_threat(child, to);
            if (mover == 'q')
                v = f_ok ? (-2 * see > 302 ? std::min(-2 * see / 3, 320) : 100) : 0;
            else
                v = f_ok ? std::min(f.captured_value, 320) + 30 : 0;
        } else if (f.is_capture) {
            v = std::min(f.captured_value, 320) + 30;
        } else if (mover == 'q' && f.gives_check) {
            v = 600;
        }
        s.root.tactical_adjust[from][to] = std::max(s.root.tactical_adjust[from][to], v);
    }

    // A losing capture whose every recapture walks into a regain is justified.
    const bool unrefuted = losing_capture && !losing_capture_justified(root, m, f);

    // A minor's pawn grab at a loss in a light ending.
    s.root.minor_pawn_grab[from][to] = ctx.non_pawn_material < 901 && minor_pawn_grab;

    // Material left en prise. It may set the tactical adjustment outright, so
    // it comes after the sacrifice reward; the penalties below only lower it.
    {
        const int g = forgone_capture_gain(root, m);
        const int c = !f.is_capture && f.gives_check && !f.is_promotion && (mover == 'n' || mover == 'b') &&
                              !f.threatens_mate
                          ? unanswered_material_loss_after_move(root, m)
                          : 0;
        const int r = minor_move_pawn_recapture_loss(root, m);
        out.pawn_recapture_loss = r;
        int h = 0, l = 0, mm = 0, x = 0;
        const bool light_capture_pass = ctx.no_queens && f.is_capture && f.captured_value <= 100 && see >= 0;
        if (f.gives_check || f.is_promotion || (e <= 219 && !light_capture_pass)) {
            h = l = mm = x = 0;
        } else if (f.is_capture) {
            if (f.captured_value <= 100 && ctx.no_queens)
                h = unanswered_material_loss_after_move(root, m);
            else if (f.captured_value > 100)
                h = 0;
            else
                h = see < 0 ? 0 : (f.mating_follow_up ? 0 : best_capture_gain_elsewhere(root, m));
        } else {
            h = (m.flags & MoveCastling) ? 0 : std::max(0, e - o);
            x = e >= 320 && o >= 320 ? unanswered_material_loss_after_move(root, m) : 0;
            h = std::max(h, x);
            if (f.knight_fork) {
                const int d = double_attack_gain(root, m);
                if (d >= 1) {
                    l = std::max(0, e - d);
                    h = std::max(h, l);
                }
            }
            if (o >= 220) {
                mm = attacked_piece_counter_capture_gain(root, m);
                h = std::max(h, mm);
            }
        }
        const int u = std::max({h, g, c, r});
        const int k = std::max({l, mm, x});
        const int t = k == 0 ? 220 : 100;
        const bool gate = !f.gives_check && !f.is_promotion && !f.threatens_mate &&
                          (!f.is_capture || (f.captured_value <= 100 && see >= 0)) && (e > 219 || u >= 220) &&
                          (o <= 100 || k != 0 || g >= t);
        const bool lost = gate ? u >= t : (c > 219 && f.gives_check);
        const std::int32_t penalty = -std::max(t, std::min(u, 900));
        if (lost) {
            s.root.material_loss[from][to] = 1;
            if (!f.has_follow_up) s.root.tactical_adjust[from][to] = penalty;
        } else if (r > 79) {
            s.root.material_loss[from][to] = !f.threatens_mate;
            if (!f.threatens_mate && !f.has_follow_up) s.root.tactical_adjust[from][to] = penalty;
        } else {
            s.root.material_loss[from][to] = 0;
        }
    }

    // The penalty of an unjustified losing capture, now that the pawn-fork
    // regain, the pawn play and the justification are known.
    if (losing_capture && out.pawn_fork_regain == 0 && unrefuted && out.pawn_play == 0 && !f.battery_on_shelter) {
        const bool drawn_grab = ctx.no_queens && minor_pawn_grab && minor_takes_pawn_recapture_draw(root, m);
        if (!drawn_grab) {
            const int x = mover_value < 500 ? 24 - see : (out.exchange_rewarded ? 100 - see : 100 - 2 * see);
            const int p = std::max(100, std::min(x, 900));
            s.root.tactical_adjust[from][to] = std::min(s.root.tactical_adjust[from][to], -p);
        }
    }

    // A capture that lets an enemy pawn fork.
    if (f.is_capture && f.captured_value >= 320 && !f.gives_check && !f.threatens_mate) {
        const int w = opponent_pawn_fork_gain_after_move(root, m);
        if (w >= 1) s.root.tactical_adjust[from][to] = std::min(s.root.tactical_adjust[from][to], -std::min(3 * w / 4, 420));
    }

    // Threats, follow-ups, checking sacrifices, rook and pawn lines.
    s.root.mate_threat[from][to] = f.threatens_mate;
    s.root.follow_up_gain[from][to] = f.has_follow_up ? f.follow_up_capture_value : 0;
    s.root.single_reply_check[from][to] = f.single_reply_check;
    const bool check_sacrifice = f.gives_check && f.is_capture && see < 0 && f.reply_count >= 1 &&
                                 f.reply_count <= 3 &&
                                 (f.knight_fork || f.double_attack || f.discovered_attack || f.creates_pin ||
                                  f.creates_skewer);
    s.root.check_sacrifice[from][to] = check_sacrifice;
    out.check_sacrifice = check_sacrifice;
    out.king_attack_sacrifice = sacrifice_backed_by_king_attack_motif(root, m);
    s.root.king_attack_sacrifice[from][to] = out.king_attack_sacrifice;
    s.root.rook_pawn_sequence[from][to] = rook_takes_pawn_sequence_check(root, m);

    // Tactical: whether the move carries any tactic at all, which the central
    // advance below and the knowledge of the move read.
    out.tactical = f.gives_check || f.threatens_mate || f.leaves_opponent_piece_hanging || f.discovered_attack ||
                   f.knight_fork || f.double_attack || f.prepares_pawn_fork || f.pawn_push_uncovers_attack ||
                   s.root.pawn_capture_wins[from][to] || f.creates_pin || f.creates_skewer || f.line_attack ||
                   f.forced_recapture_wins || f.has_follow_up || f.moved_piece_attacks || f.battery_on_shelter ||
                   (f.is_capture && see >= 0) || o >= 320;

    // A quiet move creating a real threat.
    out.central_advance = central_pawn_advance_score(root, m);
    std::uint8_t forcing_threat = 0;
    if (!f.is_capture && !f.gives_check && !f.is_promotion && e <= 100) {
        const bool threat_piece =
            mover == 'n' || (mover == 'q' && f.double_attack) ||
            (mover == 'p' && minor_move_eval_gain(root, m) >= 1 && out.central_advance >= 24 && o >= 220);
        if (f.leaves_opponent_piece_hanging && threat_piece && (o > 99 || f.knight_fork || f.double_attack))
            forcing_threat = 1;
        else if (mover == 'q' && f.creates_pin && !f.has_follow_up)
            forcing_threat = o >= 220;
    }
    s.root.forcing_threat[from][to] = forcing_threat;

    // A central advance in a dynamic position. The shelter knight is cleared
    // here and set later, with the outposts of the move's knowledge.
    s.root.central_advance[from][to] =
        out.central_advance >= 40 && ctx.assessment.dynamic && !out.tactical ? e <= 100 : 0;
    s.root.shelter_knight[from][to] = 0;
    return out;
}

// ---------------------------------------------------------------------------
// The knowledge of one move
// ---------------------------------------------------------------------------

void apply_root_knowledge(Searcher& s, const Position& root, const Move& m, const MoveFacts& f,
                          const RootPassContext& ctx, const RootMoveVerdicts& verdicts) {
    using enum RootRecogniser;
    const int from = m.from, to = m.to;
    const char mover = kind_on(root, from);
    const bool white = root.white_to_move;
    const CriticalAssessment& a = ctx.assessment;
    const Position child = position_after_move(root, m);

    // The recognisers, in order, under their call conditions.
    RootMoveContext mc;
    mc.facts = f;
    mc.has_choice = a.has_choice;
    mc.dynamic = a.dynamic;
    mc.material = a.material;
    mc.quiet_tactic_available = ctx.quiet_tactic_available;
    mc.checking_tactic_available = ctx.checking_tactic_available;
    mc.safe_pawn_trade_available = ctx.safe_pawn_trade_available;
    mc.tactical = verdicts.tactical;
    RootMoveRecord record;
    record.move = m;
    RootRecogniserResults& r = record.results;
    ask_root_recognisers(root, m, mc, r);
    record.central_step = central_pawn_step_to_fourth_rank(root, m);
    record.centre_penalty = pawn_leaves_centre_penalty(root, m);

    // The raw-value tables.
    const RootRawValues raw = root_raw_values(r);
    s.root.pawn_capture_lines[from][to] = raw.pawn_capture_lines;
    s.root.minor_exchange_fork[from][to] = raw.minor_exchange_fork;
    s.root.middlegame_patterns[from][to] = raw.middlegame_patterns;
    s.root.early_queen_raid[from][to] = raw.early_queen_raid;
    s.root.queen_trade_structure[from][to] = raw.queen_trade_structure;

    // The feature levels.
    const RootFeatureSummary features = root_feature_summary(r);
    s.root.feature_level[from][to] = features.level;
    s.root.feature_fired[from][to] = features.fired;
    s.root.rook_file_trade[from][to] = features.rook_file_trade;
    s.root.queen_line_push[from][to] = features.queen_line_push;

    // Outposts and shelter.
    const RootOutpostValues outposts = root_outpost_values(r, m, white);
    const RootOutpostFlags flags = root_outpost_flags(r, outposts, f);
    s.root.shelter_knight[from][to] = flags.shelter_knight;
    s.root.outpost_jump[from][to] = flags.outpost_jump;
    s.root.outpost_guard[from][to] = flags.outpost_guard;
    s.root.outpost_support[from][to] = flags.outpost_support;
    s.root.outpost_push[from][to] = flags.outpost_push;

    // The sound move.
    RootSoundMarks marks;
    marks.exchange_rewarded = verdicts.exchange_rewarded;
    marks.king_attack_sacrifice = s.root.king_attack_sacrifice[from][to];
    marks.rook_pawn_sequence = s.root.rook_pawn_sequence[from][to];
    marks.pawn_capture_wins = s.root.pawn_capture_wins[from][to];
    marks.pawn_fork_regain = verdicts.pawn_fork_regain;
    marks.queen_trap = verdicts.queen_trap;
    s.root.sound_move[from][to] = root_sound_move(r, mc, marks);

    // The knowledge bonus: its base value.
    const bool forcing = root_move_forcing(f);
    const bool candidate_counted = a.has_choice && !forcing;
    const int candidate = candidate_counted ? score_candidate(s.eval, root, m, f, a) : 0;
    RootBaseInputs base;
    base.facts = f;
    base.mate_motif = ctx.mate_motif;
    base.tactical = verdicts.tactical;
    base.forcing = forcing;
    base.style = s.style;
    base.quiet_queen_move = mover == 'q' && !f.is_capture && !f.gives_check;
    if (base.quiet_queen_move && !ctx.mate_motif) base.opening_move_bonus = opening_move_bonus(root, m);
    base.early_queen_raid = raw.early_queen_raid;
    base.quiet_pawn_push = mover == 'p' && !(m.flags & MoveCapture) && root.board[to] == 0 && m.promotion == 0;
    if (!ctx.mate_motif && !verdicts.tactical) {
        if (base.quiet_pawn_push) {
            // The enemy knights' outposts that the push hands over.
            base.outpost_potential_before = knight_outpost_potential(root, !white);
            base.outpost_potential_after = knight_outpost_potential(child, !white);
        }
        base.prior = move_prior_score(root, m, s.root.motifs);
    }
    base.candidate_counted = candidate_counted;
    base.candidate_score = candidate;
    base.has_choice = a.has_choice;
    base.dynamic = a.dynamic;
    base.simplify_when_ahead = a.simplify_when_ahead;
    base.queen_trade_welcome = a.queen_trade_welcome;
    base.material = a.material;
    base.queen_takes_queen = mover == 'q' && kind_on(root, to) == 'q';
    base.storm_capture = f.is_capture && ctx.pawn_storm >= 100 && f.see >= -120 &&
                         pawn_storm_score(child, !white) <= ctx.storm_margin;
    base.shelter_capture_value = f.is_capture ? pawn_capture_near_own_king(root, m) : 0;
    base.pawn_capture_wins = s.root.pawn_capture_wins[from][to];
    std::int32_t bonus = root_base_value(base);
    std::int32_t adjust = s.root.tactical_adjust[from][to];

    // The rules.
    RootRuleInputs in;
    in.facts = f;
    in.mover = mover;
    in.captured = (m.flags & MoveEnPassant) ? 'p' : kind_on(root, to);
    in.promotion = m.promotion != 0;
    in.mate_motif = ctx.mate_motif;
    in.tactical = verdicts.tactical;
    in.knight_line = root_knight_line(r, f);
    in.has_choice = a.has_choice;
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
    in[X::CentralPawnStepToFourthRank] = record.central_step;
    in[X::OutpostJumpValue] = outposts.jump;
    in[X::OutpostGuardValue] = outposts.guard;
    in[X::OutpostSupportValue] = outposts.support;
    in[X::MinorCaptureOpensLineToOwnKing] = minor_capture_opens_line_to_own_king(root, m);
    in[X::MoveLeavesKingSidePieceToQueen] = move_leaves_king_side_piece_to_queen(root, m);
    in[X::RookTradePenaltyWhenBehind] = rook_trade_penalty_when_behind(root, m);
    in[X::CentralPawnThreatAfterMove] = central_pawn_threat_after_move(root, m);
    in[X::PawnForkRegain] = verdicts.pawn_fork_regain;
    in[X::QueenTrap] = verdicts.queen_trap;
    in[X::KnightPawnForkEntry] = s.root.knight_pawn_fork[from][to];
    in[X::KnightBishopRecaptureEntry] = s.root.knight_bishop_recapture[from][to];
    in[X::ForcingThreatEntry] = s.root.forcing_threat[from][to];
    in[X::ShelterKnightEntry] = flags.shelter_knight;
    in[X::CentralAdvanceEntry] = s.root.central_advance[from][to];
    in[X::OutpostJumpEntry] = flags.outpost_jump;
    in[X::OutpostGuardEntry] = flags.outpost_guard;
    in[X::OutpostSupportEntry] = flags.outpost_support;
    in[X::OutpostPushEntry] = flags.outpost_push;
    in[X::PawnPushHazardEntry] = s.root.pawn_push_hazard[from][to];
    in[X::FlankPawnPushEyesUnmovedCentralPawn] = flank_pawn_push_eyes_unmoved_central_pawn(root, m);
    if (mover == 'n' && ctx.no_queens && !ctx.minor_balance_ok) in[X::MinorMoveEvalGain] = minor_move_eval_gain(root, m);
    in[X::ExchangeStructureBalanceScore] = exchange_structure_balance_score(root, m);
    const int second_rank = move_allows_rook_to_second_rank(root, m);
    in[X::MoveAllowsRookToSecondRank] = second_rank;
    if (second_rank >= 1) in.second_rank_own_capture = best_capture_gain(position_after_null_move(child));
    in[X::KingMoveAllowsSafeCheck] = king_move_allows_safe_check(root, m);
    in[X::PawnPushAllowsKnightFork] = pawn_push_allows_knight_fork(root, m);
    in[X::MinorMovePawnRecaptureLoss] = verdicts.pawn_recapture_loss;
    in[X::MoveDefendsKingZone] = move_defends_king_zone(root, m);
    if (mover == 'k') {
        in[X::KingActivityDeltaEnding] = king_activity_delta_ending(root, m);
        in[X::TwoPawnsVsOneEndingMoveScore] = two_pawns_vs_one_ending_move_score(root, m);
    }
    if (ctx.king_activity_available) in[X::KingCatchesPassedPawn] = king_catches_passed_pawn(root, m);
    if (!verdicts.tactical)
        in[X::KingPawnEndingManoeuvres] = kp_ending_king_to_corner_square(root, m) +
                                          kp_ending_rook_pawn_king_route(root, m) +
                                          kp_ending_rook_pawn_home_king_route(root, m) +
                                          kp_ending_breakthrough_push(root, m);
    in[X::PawnCaptureRecaptureHitsQueen] = pawn_capture_recapture_hits_queen(root, m);
    std::int32_t central_threat = 0;
    apply_root_knowledge_rules(r, in, bonus, adjust, central_threat);
    s.root.central_pawn_threat[from][to] = central_threat;

    // The closing rules.
    RootClosingInputs closing;
    closing.has_choice = a.has_choice;
    closing.dynamic = a.dynamic;
    closing.king_shelter = a.king_shelter;
    if (root_castling_rule_applies(root, m, closing)) {
        closing.root_eval = s.evaluate(root);
        closing.child_eval = s.evaluate(child);
    }
    closing.rook_pawn_sequence = s.root.rook_pawn_sequence[from][to];
    closing.uncovers_enemy_rook = r[BishopTradePawnRecaptureUncoversEnemyRook];
    bool material_loss = s.root.material_loss[from][to];
    apply_root_closing_rules(root, m, f, closing, bonus, adjust, material_loss);
    s.root.material_loss[from][to] = material_loss;
    s.root.knowledge_bonus[from][to] = bonus;
    s.root.tactical_adjust[from][to] = adjust;

    // The order bonus.
    RootOrderInputs order;
    order.extra = in.extra;
    order.candidate_score = candidate;
    order.rook_second_rank = second_rank;
    order.second_rank_own_capture = in.second_rank_own_capture;
    order.movetime_set = s.limits.movetime_ms > 0;
    order.pawn_push_threat = root_pawn_push_threat(root, m, f);
    order.rook_pawn_sequence = s.root.rook_pawn_sequence[from][to];
    order.knight_pawn_fork = s.root.knight_pawn_fork[from][to];
    order.knight_bishop_recapture = s.root.knight_bishop_recapture[from][to];
    order.forcing_threat = s.root.forcing_threat[from][to];
    order.pawn_push_hazard = s.root.pawn_push_hazard[from][to];
    s.root.order_bonus[from][to] = root_order_bonus_of(r, mc, order);

    // Kept for alpha-beta at ply 0.
    if (s.root.record_slot[from][to] == 0) s.root.record_slot[from][to] = std::uint16_t(s.root.records.size() + 1);
    s.root.records.push_back(record);
}

// ---------------------------------------------------------------------------
// After the last move
// ---------------------------------------------------------------------------

void finish_root_tactics(Searcher& s, std::span<const Move> moves, std::span<const MoveFacts> facts,
                         int check_sacrifices, int king_attack_sacrifices) {
    // The best strong tactic by its tactic score, the first on ties.
    std::vector<int> marked;
    std::array<int, 64> per_square{};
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
    if (check_sacrifices != 1)
        for (auto& row : s.root.check_sacrifice) row.fill(0);
    if (king_attack_sacrifices != 1)
        for (auto& row : s.root.king_attack_sacrifice) row.fill(0);
}

}  // namespace tavofish
