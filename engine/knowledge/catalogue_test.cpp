// Robustness of the catalogue, the move heuristic and prior and the motif
// detector: over positions of random games (from the start and from sparse
// endings, so that the ending tests run) and over boards that lack a king,
// every recogniser and detect_motifs answer without reading off the board
// (the sanitizer build checks that) and give the same answer when asked
// twice; the heuristic and the prior stay within their bounds.

#include "engine/knowledge/catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/judges/judge_test_support.h"
#include "engine/board/movegen.h"
#include "engine/knowledge/motifs/motifs.h"
#include "engine/knowledge/move_heuristic.h"
#include "engine/board/move_words.h"

namespace tavofish {
namespace {

using namespace testing_support;

// Sparse ending seeds along with the start and a middlegame, so the random games from them reach
// the ending recognisers and the ending motif steps.
constexpr const char* Seeds[] = {
    StartFen,
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "8/8/4k3/8/2P5/8/3K4/8 w - - 0 1",
    "8/5k2/8/1p1p4/1P1P4/8/5K2/8 w - - 0 1",
    "4k3/ppp5/8/PPP5/8/8/8/4K3 w - - 0 1",
    "7K/8/8/8/p7/8/8/1k2N3 w - - 0 1",
    "6k1/8/8/7P/4B3/2K5/8/8 b - - 0 1",
    "8/1p6/8/P7/8/7k/K3b3/8 w - - 0 1",
    "4k3/2b5/8/7p/p7/6P1/8/4KB2 w - - 0 1",
    "4k3/3b4/8/7p/p7/6P1/8/4KB2 w - - 0 1",
    "n6k/8/3pp3/8/4N3/8/8/K7 w - - 0 1",
    "k7/3N4/1K6/8/2B5/8/8/8 w - - 0 1",
    "3rk3/3q4/8/8/8/3Q4/8/3R2K1 w - - 0 1",
    // Queen endings, heavy piece against lighter, rook endings, king attack.
    "3q2k1/7p/8/P7/8/8/8/3Q2K1 w - - 0 1",
    "8/8/4k3/8/3r4/8/8/4K2Q w - - 0 1",
    "8/8/4k3/2n5/8/8/8/R3K3 b - - 0 1",
    "7K/7Q/8/8/8/8/2p5/1k6 b - - 0 1",
    "2K5/2P1k3/8/8/8/8/7r/3R4 w - - 0 1",
    "7r/4k3/8/4P3/4K3/8/8/R7 b - - 0 1",
    "R7/6k1/P7/3K4/8/8/8/7r b - - 0 1",
    "6k1/5ppp/8/3N4/8/8/6Q1/4R1K1 w - - 0 1",
    "r5k1/5ppp/8/4N3/2Q5/8/5PPP/6K1 w - - 0 1",
};

// One position per motif kind or two: together they make every step of
// the detector speak.
constexpr const char* EveryKind[] = {
    "8/8/8/8/4P3/8/8/k3K3 w - - 0 1",            // 0, 2
    "k7/8/8/8/4P3/8/8/4K3 w - - 0 1",            // 1
    "8/4k3/8/8/4K3/8/8/1N6 w - - 0 1",           // 3
    "4k3/ppp5/8/PPP5/8/8/8/4K3 w - - 0 1",       // 4
    "4k3/p6p/8/8/8/8/P2P3P/4K3 w - - 0 1",       // 5
    "7K/8/8/8/p7/8/8/1k2N3 w - - 0 1",           // 6
    "7K/8/8/8/3p4/8/8/k5N1 w - - 0 1",           // 7
    "6k1/8/8/7P/4B3/2K5/8/8 b - - 0 1",          // 8
    "4k3/2b5/8/7p/p7/6P1/8/4KB2 w - - 0 1",      // 9
    "4k3/3b4/8/7p/p7/6P1/8/4KB2 w - - 0 1",      // 10, 12
    "n6k/8/3pp3/8/4N3/8/8/K7 w - - 0 1",         // 11
    "k7/3N4/1K6/8/2B5/8/8/8 w - - 0 1",          // 13
    "3q2k1/8/8/8/8/8/8/1Q4K1 w - - 0 1",         // 14
    "6k1/8/8/8/8/8/8/1Q1q2K1 w - - 0 1",         // 15
    "8/8/4k3/8/3r4/8/8/4K2Q w - - 0 1",          // 16
    "8/8/4k3/2n5/8/8/8/R3K3 w - - 0 1",          // 17
    "8/8/4k3/2b5/8/8/8/R3K3 w - - 0 1",          // 18
    "8/8/8/8/8/8/3pk3/6QK w - - 0 1",            // 19
    "7K/7Q/8/8/8/8/2p5/1k6 b - - 0 1",           // 20
    "2K5/2P1k3/8/8/8/8/7r/3R4 w - - 0 1",        // 21, 25, 26
    "7r/4k3/8/4P3/4K3/8/8/R7 b - - 0 1",         // 22, 27
    "R7/6k1/P7/3K4/8/8/8/7r b - - 0 1",          // 23
    "6k1/R7/8/4r3/4P3/4K3/8/8 b - - 0 1",        // 24
    "6k1/5ppp/8/3Q4/4RN2/8/8/6K1 w - - 0 1",     // 28, 29, 31
    "6k1/5ppp/8/8/8/8/8/3R2K1 w - - 0 1",        // 30
    "6k1/5ppp/8/3N4/8/8/6Q1/4R1K1 w - - 0 1",    // 32
    "r5k1/5Npp/8/8/2Q5/8/8/6K1 w - - 0 1",       // 33
    "r5k1/5ppp/8/4N3/2Q5/8/5PPP/6K1 w - - 0 1",  // 34
};

// Each seed is kept, then six games of up to 24 random legal plies are played from it, keeping
// every third ply. With 22 seeds that is at most 22 × (1 + 6 × 8) = 1078 positions; a game stops
// early when its side to move has no legal move.
std::vector<Position> random_positions() {
    std::vector<Position> out;
    // A fixed seed makes every run play the same games, so a failure repeats.
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    for (const char* fen : Seeds) {
        const Position seed = from_fen(fen);
        out.push_back(seed);
        for (int game = 0; game < 6; ++game) {
            Position pos = seed;
            for (int ply = 0; ply < 24; ++ply) {
                MoveList moves;
                generate_legal(pos, moves);
                if (moves.empty()) break;
                // An xorshift step mixes the state before a move is picked.
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                // The state modulo the move count lies in [0, size), and the empty list has
                // already been left, so the modulo never divides by zero.
                make_move(pos, moves[int(state % std::uint64_t(moves.size()))]);
                // ply % 3 == 2 keeps plies 2, 5, …, 23: eight positions from a full game.
                if (ply % 3 == 2) out.push_back(pos);
            }
        }
    }
    return out;
}

// The position without one side's king: the letter removed and the king
// field cleared, as a board edited by hand would be.
Position without_king(Position pos, bool white) {
    // Every king letter of that side is cleared, so a board holding two of them loses both.
    for (char& p : pos.board)
        if (p == (white ? 'K' : 'k')) p = 0;
    (white ? pos.white_king : pos.black_king) = -1;
    // The board's derived data is rebuilt from the edited letters so the two agree.
    pos.rebuild_bits();
    return pos;
}

// Moves that are not moves of the position: squares off the board, a move
// from an empty square, a move of the side not to move.
std::vector<Move> foreign_moves(const Position& pos) {
    // Squares 64, 100 and 200 lie above the 0..63 range and -1 below it.
    std::vector<Move> out = {Move(64, 12), Move(12, 64), Move(-1, 12), Move(12, -1), Move(100, 200)};
    for (int sq = 0; sq < 64; ++sq)
        if (!pos.board[sq]) {
            // From the first empty square; (sq + 9) & 63 keeps the target in 0..63, e.g. 60 gives
            // 69 & 63 = 5.
            out.emplace_back(sq, (sq + 9) & 63);
            break;
        }
    // The first piece of the side not to move gives two moves; sq ^ 8 and sq ^ 1 stay within
    // 0..63.
    for (int sq = 0; sq < 64; ++sq)
        if (pos.board[sq] && piece_is_side(pos.board[sq], !pos.white_to_move)) {
            out.emplace_back(sq, sq ^ 8);
            // This one carries a promotion and a capture flag, so judges that read those fields
            // see them on a move that is not legal.
            out.emplace_back(sq, sq ^ 1, 'q', MoveCapture);
            break;
        }
    // At most eight moves; fewer when the board has no empty square or no piece of the side not to
    // move.
    return out;
}

// Kind, side, confidence and the moves in UCI form, joined into one string so that two detector
// runs compare in one expectation and a mismatch prints both.
std::string motif_summary(const std::vector<Motif>& motifs) {
    std::string s;
    for (const Motif& m : motifs) {
        s += std::to_string(m.kind) + "/" + std::to_string(m.side) + "/" + std::to_string(m.confidence) + ":";
        for (const Move& mv : m.moves) s += move_to_uci(mv) + " ";
        s += ";";
    }
    return s;
}

// The trace names the position in any failure message.
void check_position(const Position& pos) {
    SCOPED_TRACE(position_to_fen(pos));
    // The FEN taken before any call is compared after them all, so a judge, the detector, the
    // heuristic or the prior that changed the position shows up.
    const std::string fen_before = position_to_fen(pos);
    EXPECT_EQ(motif_summary(detect_motifs(pos)), motif_summary(detect_motifs(pos)));

    std::vector<Move> moves = legal_moves(pos);
    const std::vector<Move> foreign = foreign_moves(pos);
    moves.insert(moves.end(), foreign.begin(), foreign.end());
    for (const RecogniserEntry& r : recogniser_catalogue())
        for (const Move& m : moves) {
            // Each judge is called twice on the same move and must give the same value.
            const int first = r.judge(pos, m);
            EXPECT_EQ(r.judge(pos, m), first) << r.name << " " << m.from << "-" << m.to;
            // Only moves that is_real_move rejects must score 0; the empty-square and wrong-side
            // moves need only repeat their answer.
            if (!is_real_move(m)) {
                EXPECT_EQ(first, 0) << r.name << " " << m.from << "-" << m.to;
            }
        }
    // The heuristic and the prior over the same moves: in range, and 0 for
    // a move off the board.
    for (const Move& m : moves) {
        const int h = move_heuristic_score(pos, m);
        // The heuristic must lie in [-120, 120], the prior in [-80, 220].
        EXPECT_TRUE(h >= -120 && h <= 120) << m.from << "-" << m.to;
        // The prior is asked with an empty third argument.
        const int p = move_prior_score(pos, m, {});
        EXPECT_TRUE(p >= -80 && p <= 220) << m.from << "-" << m.to;
        if (!is_real_move(m)) {
            EXPECT_EQ(h, 0);
            EXPECT_EQ(p, 0);
        }
    }
    EXPECT_EQ(position_to_fen(pos), fen_before);
}

// Every recogniser the search names, under its own name or the one the
// search's name map gives it (the motif detector, the forced mate search,
// the prior, the check and x-ray tests and the outpost term are services
// of their own, not catalogue rows).
constexpr const char* SearchRecognisers[] = {
    "knight_fork_after_move", "attacked_bishop_escapes_with_safe_check", "attacked_bishop_retreats_keeping_pair",
    "bishop_attacks_restricted_enemy_bishop", "bishop_capture_controls_colour_centre",
    "bishop_hits_knight_guarding_knight_target", "bishop_joins_pawn_near_enemy_king",
    "bishop_move_to_better_diagonal", "bishop_offers_trade_to_bishop_pair",
    "bishop_prepares_attack_on_outpost_guard", "bishop_takes_knight_near_king",
    "bishop_trade_lets_rook_recapture_on_open_file", "bishop_trade_offer_with_pawn_recapture",
    "bishop_trade_pawn_recapture_uncovers_enemy_rook", "bishop_unblocks_pawn_and_forms_battery",
    "bishop_vs_knight_pawn_fixing_push", "central_pawn_advance_score", "central_pawn_capture_opens_minor_lines",
    "central_pawn_exchange_opens_file_for_rook", "central_pawn_push_exchange_line_with_queen",
    "central_pawn_push_exchange_sequence", "central_pawn_push_gains_outposts", "central_pawn_push_invites_exchange",
    "central_pawn_push_unmasks_bishop", "central_pawn_push_with_bishop_and_knight",
    "central_pawn_step_to_fourth_rank", "checking_knight_trade_bishop_line", "doubled_pawn_push_seeks_exchange",
    "even_trade_recapture_damage_score", "exchange_sacrifice_pawn_recapture_score",
    "exchange_structure_balance_score", "f_g_pawn_push_near_king_penalty", "flank_double_push_beside_enemy_pawn",
    "flank_pawn_captures_toward_centre", "flank_pawn_push_exposes_minor",
    "flank_pawn_push_eyes_unmoved_central_pawn", "flank_pawn_push_penalty", "flank_pawn_storm_push",
    "harassed_early_queen_penalty", "heavy_piece_supports_pawn_lever", "isolated_pawn_push_attacks_pawn",
    "king_activity_delta_ending", "king_centralisation_in_queenless_ending", "king_cover_pawn_push_score",
    "king_steps_off_file_before_pawn_exchange", "king_steps_to_corner_under_attack",
    "king_steps_to_guard_shelter_pawn", "knight_advance_survives_queen_reply",
    "knight_approaches_outpost_with_targets", "knight_attacks_castled_king_shelter",
    "knight_attacks_undefendable_pawn", "knight_controls_passer_stop_square",
    "knight_development_trade_opens_rook_file", "knight_eyes_square_near_castled_king",
    "knight_forks_heavy_pieces_rook_backed", "knight_forks_rooks", "knight_move_attacks_pawns_and_minor",
    "knight_move_prepares_fork", "knight_move_prepares_rook_mate", "knight_move_threatens_checking_fork",
    "knight_move_to_outpost_queenless", "knight_offer_opens_line", "knight_offer_to_bishop_keeps_pair",
    "knight_offer_to_pawn_then_bishop_wins_minor", "knight_outpost_jump_with_bishop_pair",
    "knight_prepares_outpost_jump_queenless", "knight_retreat_frees_own_bishop",
    "knight_retreat_unblocks_bishop_pawn", "knight_route_to_pawn_chain_support",
    "knight_supports_bishop_trade_offer", "knight_takes_minor_keeping_bishop_pair", "kp_ending_breakthrough_push",
    "kp_ending_king_to_corner_square", "kp_ending_rook_pawn_home_king_route", "kp_ending_rook_pawn_king_route",
    "late_minor_development_bonus", "lone_knight_edge_retreat_stops_pawns", "minor_capture_attacks_loose_pawns",
    "minor_decoy_followed_by_checking_capture", "minor_exchange_answered_by_pawn_fork",
    "minor_exchange_sequence_wins_protected_passer", "minor_for_pawn_rook_recapture_creates_passer",
    "minor_grabs_pawn_with_recapture_support", "minor_move_attacks_outpost_guard",
    "minor_move_denies_knight_squares", "minor_move_discovers_rook_attack", "minor_move_eval_gain",
    "minor_offer_to_pawn_yields_connected_pawns", "minor_takes_bishop_checking_castled_king",
    "minor_takes_pawn_regained_by_pawn_fork", "minor_trade_draws_queen_recapture",
    "minor_trade_draws_rook_recapture", "minor_trade_forces_doubled_pawns", "minor_trade_forces_isolated_pawn",
    "minor_trade_lures_queen_into_knight_attack", "multi_pattern_middlegame_bonus",
    "opening_check_blocked_by_minor", "opening_early_queen_raid", "opening_knight_stops_central_pawn_advance",
    "opening_minor_development_bonus", "opening_minor_develops_before_queen", "opening_minor_takes_central_pawn",
    "opening_move_bonus", "opening_pawn_push_instead_of_development", "outpost_pawn_push_vs_uncastled_king",
    "pawn_capture_frees_outpost_for_knight", "pawn_capture_half_opens_rook_file", "pawn_capture_improves_storm",
    "pawn_double_push_blocks_enemy_pawn", "pawn_double_push_forms_ram", "pawn_ending_split_passers_double_step",
    "pawn_exchange_answers_recapture_with_lever", "pawn_leaves_centre_penalty",
    "pawn_lever_damages_enemy_structure", "pawn_lever_two_pawns_or_king_shelter",
    "pawn_lever_with_doubled_rooks_behind", "pawn_move_blocks_enemy_push", "pawn_move_builds_advanced_outpost",
    "pawn_move_knight_outpost_gain", "pawn_move_supports_rook_outpost", "pawn_play_patterns_bonus",
    "pawn_push_attacks_pawn_chain", "pawn_push_attacks_piece_or_opens_line", "pawn_push_creates_passer",
    "pawn_push_denies_minor_squares", "pawn_push_gains_outpost_for_minor", "pawn_push_hits_restricted_bishop",
    "pawn_push_in_opposite_colour_bishops", "pawn_push_lures_bishop_into_trade",
    "pawn_push_prepares_knight_outpost_support", "pawn_push_supports_neighbour_advance",
    "pawn_ram_push_knight_outpost_score", "pawn_takes_minor_opens_file_for_rook", "piece_move_frees_pawn_advance",
    "premature_move_before_castling_penalty", "queen_approaches_enemy_king_zone",
    "queen_forms_battery_or_double_attack", "queen_joins_rook_battery", "queen_move_threatens_fork",
    "queen_regroups_on_back_rank", "queen_trade_bishop_recapture_knight_follow_up",
    "queen_trade_rook_recapture_allows_rook_check", "queen_trade_spoils_recapturing_structure",
    "queenless_pawn_push_attacks_minor", "rear_knight_chosen_attacks_bishop", "repeated_minor_move_penalty",
    "rook_advance_in_rook_ending", "rook_advances_on_file_with_rook_backing", "rook_attacks_minor_defending_pawn",
    "rook_behind_advanced_passed_pawn", "rook_joins_rook_on_open_file", "rook_moves_behind_own_pawn",
    "rook_offers_trade_with_recapture", "rook_open_file_attack_on_minor", "rook_open_file_cuts_king",
    "rook_pawn_double_push_away_from_king", "rook_pawn_push_threatens_poor_knight",
    "rook_sacrifice_yields_passed_pawn", "rook_takes_minor_sequence_holds_material",
    "rook_takes_pawn_allows_rook_trade", "rook_takes_pawn_then_queen_wins_minor", "rook_to_open_file_connected",
    "rook_to_outpost_square", "rook_trade_leads_to_back_rank_entry", "rook_trade_queen_recapture_met_by_rook",
    "slider_move_pins_piece", "slider_skewers_queen_to_rook", "two_pawns_vs_one_ending_move_score",
    "wing_majority_pawn_advance", "wing_pawn_push_with_stable_centre",
};

TEST(CatalogueRobustness, EverySearchNameResolves) {
    // Every name the search uses must resolve, whether it is a row's own name or a search name in
    // the map.
    for (const char* name : SearchRecognisers) EXPECT_NE(recogniser_named(name), nullptr) << name;
    // The map is one to one and leads to rows of other names.
    std::set<std::string> targets;
    for (const SearchName& s : SearchNameMap) {
        SCOPED_TRACE(s.search_name);
        // insert reports false for a target already present, so two search names leading to one
        // recogniser fail here.
        EXPECT_TRUE(targets.insert(s.recogniser).second);
        const RecogniserEntry* row = recogniser_named(s.search_name);
        ASSERT_NE(row, nullptr);
        // Looking up a search name must return the mapped row, not some other row.
        EXPECT_STREQ(row->name, s.recogniser);
        bool own_row = false;
        // The scan keeps own_row true once any row bears the search name itself.
        for (const RecogniserEntry& r : recogniser_catalogue()) own_row |= std::string(r.name) == s.search_name;
        EXPECT_FALSE(own_row);
    }
    // An unknown name yields null rather than a row.
    EXPECT_EQ(recogniser_named("no_such_recogniser"), nullptr);
}

TEST(CatalogueRobustness, NamesAreUnique) {
    std::set<std::string> names;
    // A repeated row name fails at the row that repeats it.
    for (const RecogniserEntry& r : recogniser_catalogue()) EXPECT_TRUE(names.insert(r.name).second) << r.name;
    // The catalogue must hold at least 29 rows.
    EXPECT_GE(names.size(), 29u);
}

// Families must tile the index: each begins where the previous one ended, compared as pointers,
// and the sizes sum to the row count. Families of 3 and 5 rows must start at rows.data() and
// rows.data() + 3 and cover 8 rows.
TEST(CatalogueRobustness, FamiliesCoverTheIndexInOrder) {
    const std::span<const RecogniserEntry> rows = recogniser_catalogue();
    std::size_t next = 0;
    for (const RecogniserFamily& f : recogniser_families()) {
        SCOPED_TRACE(f.name);
        // An empty family ends the test at once, since its start pointer would prove nothing.
        ASSERT_FALSE(f.members.empty());
        EXPECT_EQ(f.members.data(), rows.data() + next);
        next += f.members.size();
    }
    EXPECT_EQ(next, rows.size());
}

TEST(CatalogueRobustness, RandomPositionsAndMissingKings) {
    const std::vector<Position> positions = random_positions();
    int endings_with_motifs = 0;
    for (const Position& pos : positions) {
        check_position(pos);
        // A position counts when the detector reports any motif at all.
        endings_with_motifs += !detect_motifs(pos).empty();
    }
    // The sparse seeds keep the ending tests busy.
    EXPECT_GT(endings_with_motifs, 20);

    // Every fourth position is edited twice, once without each king.
    for (std::size_t i = 0; i < positions.size(); i += 4)
        for (const bool white : {true, false}) {
            const Position edited = without_king(positions[i], white);
            check_position(edited);
            // The ending tests read both kings: without one they add nothing.
            // The active rook reads the enemy king alone, the king attack
            // tests the king they attack.
            for (const Motif& m : detect_motifs(edited))
                EXPECT_TRUE(m.kind == MotifActiveRookCutsKing || m.kind >= MotifKingAttackConcentration)
                    << motif_name(m.kind);
        }
}

// The union of kinds found over these positions must cover every kind from 0 to MotifKindCount -
// 1.
TEST(CatalogueRobustness, EveryStepOfTheDetectorSpeaks) {
    std::set<int> kinds;
    for (const char* fen : EveryKind) {
        const Position pos = from_fen(fen);
        check_position(pos);
        for (const Motif& m : detect_motifs(pos)) kinds.insert(m.kind);
        // The kingless edits are checked for robustness, but their motifs are not added to the
        // covered kinds.
        for (const bool white : {true, false}) check_position(without_king(pos, white));
    }
    for (int kind = 0; kind < MotifKindCount; ++kind) EXPECT_TRUE(kinds.count(kind)) << kind << " " << motif_name(kind);
}

}  // namespace
}  // namespace tavofish
