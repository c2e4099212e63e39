#pragma once

// The root pass before the first iteration: the facts of every root move,
// the root assessment and motifs, the proven-mate shortcut, the values of the
// root that the later rules read, and the tactical rules of each move (forced
// lines, traps, mate replies, material left en prise, sacrifices) that fill
// the root tables and the tactical adjustment. The knowledge features, the
// knowledge bonus and the order bonus of each move follow its tactical rules.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/judges/assessment.h"
#include "engine/judges/move_facts.h"
#include "engine/knowledge/motifs/motifs.h"
#include "engine/search/searcher.h"

namespace tavofish {

// ---------------------------------------------------------------------------
// Proven mates among the root motifs
// ---------------------------------------------------------------------------

// The mate length in moves a motif proves: 1 for the mates in one, 2 for the
// back-rank mate in two, the value of a mating net; 0 for other kinds.
int motif_mate_distance(const Motif& motif);

struct RootProvenMate {
    Move move;
    int distance = 0;  // in moves
};

// The shortest proven mate of the side to move among the motifs, the first
// on ties, played with the first recommended move that is a legal root move
// and allowed by `searchmoves` (empty: all). Motifs of the other side never
// count: their moves are not ours to play.
std::optional<RootProvenMate> find_root_proven_mate(const std::vector<Motif>& motifs, const Position& root,
                                                    const MoveVector& legal, const MoveVector& searchmoves);

// ---------------------------------------------------------------------------
// The values of the root
// ---------------------------------------------------------------------------

struct RootPassContext {
    CriticalAssessment assessment;
    bool mate_motif = false;  // some motif proves a mate (a proven mating picture up to a forced mating net)
    int pawn_storm = 0;       // pawn_storm_score of the side not to move
    int storm_margin = 0;     // pawn_storm - 36
    int non_pawn_material = 0;
    bool no_queens = false;
    int own_bishops = 0, enemy_bishops = 0, own_knights = 0, enemy_knights = 0, enemy_heavy = 0;
    bool minor_balance_ok = true;
    bool king_activity_available = false;
    bool checking_tactic_available = false;
    bool quiet_tactic_available = false;
    bool safe_pawn_trade_available = false;
    bool trap_available = false;
    bool heavy_ending = false;
    bool no_rook_file_opened = true;
};

// The piece counts and material values of the root; the availability flags
// that scan the moves are left to the caller.
void count_root_material(const Position& root, RootPassContext& ctx);

// A pawn takes a pawn (en passant too) and loses nothing by exchange: one
// such root move makes a safe pawn trade available.
bool is_safe_pawn_trade(const Position& root, const Move& m);

// ---------------------------------------------------------------------------
// The trap tests
// ---------------------------------------------------------------------------

// A knight takes a pawn, safely, and then attacks the enemy queen and a
// bishop, both sides keeping two bishops.
bool knight_pawn_capture_forks_queen_bishop(const Position& root, const RootPassContext& ctx, const Move& m,
                                            const MoveFacts& f);
// An attacked knight takes a bishop where it can be taken back.
bool knight_takes_bishop_recapture_test(const Position& root, const RootPassContext& ctx, const Move& m,
                                        const MoveFacts& f);
// A knight or bishop takes a pawn, and some recapture leaves a drawn king
// and pawn ending.
bool minor_takes_pawn_recapture_draw(const Position& pos, const Move& m);

// ---------------------------------------------------------------------------
// The tactical rules of one root move
// ---------------------------------------------------------------------------

// What the later rules of the same move read.
struct RootMoveVerdicts {
    bool exchange_rewarded = false;
    bool tactical = false;
    std::int32_t pawn_fork_regain = 0;  // minor_takes_pawn_regained_by_pawn_fork
    std::int32_t pawn_play = 0;         // pawn_play_patterns_bonus
    std::int32_t queen_trap = 0;
    std::int32_t pawn_recapture_loss = 0;  // minor_move_pawn_recapture_loss
    std::int32_t central_advance = 0;      // central_pawn_advance_score
    bool check_sacrifice = false;          // marked in root.check_sacrifice
    bool king_attack_sacrifice = false;    // marked in root.king_attack_sacrifice
};

// Runs the tactical rules of moves[index] (facts[index]) on the searcher's
// tables. `motifs` are the root motifs.
RootMoveVerdicts apply_root_tactical_rules(Searcher& s, const Position& root, std::span<const Move> moves,
                                           std::span<const MoveFacts> facts, int index,
                                           const RootPassContext& ctx);

// The knowledge of moves[index] after its tactical rules: the recognisers,
// the feature levels, the outpost, shelter and sound flags, the knowledge
// bonus with its rules, the closing rules and the order bonus. Keeps the
// recognisers' results for alpha-beta in the searcher's root records.
void apply_root_knowledge(Searcher& s, const Position& root, const Move& m, const MoveFacts& f,
                          const RootPassContext& ctx, const RootMoveVerdicts& verdicts);

// After the last root move: the strong-tactic marks reduced to the best and
// its siblings on one square, and the sacrifice marks kept only when one
// root move alone carries them (the counts are of marked root moves).
void finish_root_tactics(Searcher& s, std::span<const Move> moves, std::span<const MoveFacts> facts,
                         int check_sacrifices, int king_attack_sacrifices);

}  // namespace tavofish
